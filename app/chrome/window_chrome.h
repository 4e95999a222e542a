#pragma once

#include <QAbstractButton>
#include <QObject>
#include <QPointer>
#include <QByteArray>
#include <QList>
#include <QRect>
#include <QTimer>

#include <array>
#include <functional>
#include <optional>

class QWidget;

namespace zelvo {

class Preferences;

/// Where the frameless main window's own buttons stand and which edges a point resizes.
namespace WindowChromeGeometry {

/// The name under which the main window's frame is saved.
inline constexpr const char *frameAutosaveName = "ZelvoMainWindow";
inline constexpr const char *windowIdentifier = "ai.zelvo.main-window";
inline constexpr int buttonOriginX = 26;
inline constexpr int buttonStep = 20;
/// The buttons' centre line below the top of the window's content.
inline constexpr int buttonCentreY = 36;
inline constexpr int buttonSize = 14;
/// How far in from the window's border a press resizes it.
inline constexpr int resizeMargin = 5;

/// The frame of button `index` (0 close, 1 minimise, 2 zoom) of that size, centred on the line 36 below `top`.
QRect buttonFrame(int index, QSize size, int top = 0);
/// The edges a press at `point` in a window of `size` resizes (none inside the border, or outside the window).
Qt::Edges edgesAt(QPointF point, QSize size, int margin = resizeMargin);

/// Where a frame saved by an earlier launch goes on the screens there are now, given each screen's available area
/// and which of them is the primary one: onto the screen that holds the most of it (the primary one when none holds
/// any), moved inside that screen's available area, and shrunk only where it is larger than that area. Unchanged
/// without screens.
QRect fitFrame(const QRect &frame, const QList<QRect> &availableAreas, qsizetype primary);
/// The window's own frame in bytes of `QWidget::saveGeometry` (the frame it had out of full screen and maximised
/// state), with the full-screen and maximised flags; none when the bytes are not such a record.
struct SavedFrame
{
    QRect frame;
    bool maximized = false;
    bool fullScreen = false;
};
std::optional<SavedFrame> savedFrame(const QByteArray &saved);

} // namespace WindowChromeGeometry

/// The window's full-screen state as the chrome sees it. The toolbar of the platform this design comes from has no
/// counterpart here, so it stays a model: present out of full screen, gone in it, reconciled once more 2 s after a
/// transition starts. A state is reported only when it changes.
class WindowFullScreenState final : public QObject
{
    Q_OBJECT

public:
    static constexpr int reconcileGraceMs = 2000;

    explicit WindowFullScreenState(QObject *parent = nullptr);

    std::optional<bool> lastReported() const { return m_lastReported; }
    bool toolbarPresent() const { return m_toolbarPresent; }
    bool reconcilePending() const { return m_watchdog.isActive(); }
    void setReconcileGrace(int ms) { m_watchdog.setInterval(ms); }

    /// The window's state now; `changed` only when it differs from the last one reported.
    void report(bool fullScreen);
    /// Transitions: the toolbar goes at once on entering and comes back on leaving; either way it is reconciled
    /// again after the grace.
    void willEnterFullScreen();
    void willExitFullScreen();
    /// The toolbar follows the last reported state.
    void reconcile();
    /// A new window: nothing reported yet.
    void reset();

Q_SIGNALS:
    void changed(bool fullScreen);

private:
    std::optional<bool> m_lastReported;
    bool m_toolbarPresent = true;
    QTimer m_watchdog;
};

/// One of the three window buttons: a small round button tinted by its role while the window is active.
class WindowChromeButton final : public QAbstractButton
{
    Q_OBJECT

public:
    enum class Role { close, minimize, zoom };

    WindowChromeButton(Role role, QWidget *parent = nullptr);
    Role role() const { return m_role; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    Role m_role;
    bool m_hovering = false;
};

/// Makes a top-level widget the application's frameless main window: no system title bar, its own close, minimise
/// and zoom buttons at x 26, 46 and 66 centred 36 below the top of `content`, edges that resize it, its frame saved
/// under "ZelvoMainWindow" in `preferences` and restored on the next launch (the first launch fills the available
/// area of its screen). Everything runs on the GUI thread; the configurator is the window's child.
class WindowChromeConfigurator final : public QObject
{
    Q_OBJECT

public:
    /// `window` must be a top-level widget; `preferences` must outlive it.
    WindowChromeConfigurator(QWidget *window, Preferences &preferences);
    ~WindowChromeConfigurator() override;

    /// The widget whose top the buttons are placed from (the window itself when none).
    void setContent(QWidget *content);
    /// Restores the saved frame inside the available area of the screen it was on (or of the primary screen when that
    /// one is gone), or fills the screen's available area when none was saved. Once per window.
    void applyLaunchFrame();
    /// Saves the frame now.
    void saveFrame();
    /// Places the buttons again (after a resize or a change of content).
    void placeButtons();

    WindowChromeButton *button(WindowChromeButton::Role role) const;
    WindowFullScreenState *fullScreen() const { return m_fullScreen; }
    bool launchFrameApplied() const { return m_launchFrameApplied; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handlePointer(QWidget *target, QEvent *event);
    void setEdgeCursor(Qt::Edges edges);

    QWidget *m_window;
    Preferences &m_preferences;
    QPointer<QWidget> m_content;
    std::array<WindowChromeButton *, 3> m_buttons{};
    WindowFullScreenState *m_fullScreen = nullptr;
    QTimer m_saveTimer;
    bool m_launchFrameApplied = false;
    bool m_applying = false;
    Qt::Edges m_cursorEdges;
};

} // namespace zelvo
