#pragma once

#include "app/shelf/shelf_manual_visibility.h"
#include "app/shelf/shelf_panel_anchor.h"
#include "app/shelf/shelf_panel_placement.h"
#include "app/shelf/shelf_panel_position_store.h"
#include "app/shelf/shelf_window_platform.h"
#include "kit/vocabulary/shelf_transfer_mode.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QStringList>

#include <functional>

class QTimer;
#include <memory>
#include <optional>


namespace zelvo {

class CanvasView;
class Preferences;
class ShelfDropHostingView;
class ShelfGlobalFileDragMonitor;
class ShelfHoverPreviewController;
class ShelfPanelModel;
class ShelfPanelShadowView;
class ShelfPanelView;
class ShelfSelectionPanel;
struct ShelfFileDragDetectionEffect;
class MediaClock;

/// One screen as the shelf places itself on it, in the placement space (points, y up).
struct ShelfScreen
{
    /// The number a saved anchor names the screen by.
    std::optional<quint32> displayID;
    ShelfRect frame;
    /// The frame less panels and docks.
    ShelfRect visible;
    friend bool operator==(const ShelfScreen &, const ShelfScreen &) = default;
};

/// What the shelf panel controller reads of the desktop; tests replace it.
struct ShelfPanelEnvironment
{
    ShelfWindowPlatform platform = ShelfWindowPlatform::current();
    /// The screens in the system's order, the main screen first; by default Qt's.
    std::function<QList<ShelfScreen>()> screens;
    /// Whether motion is reduced: no animated moves of the panel.
    std::function<bool()> reduceMotion;
    /// Drives the panel's sprung moves and size changes; by default the monotonic clock.
    std::shared_ptr<MediaClock> clock;
    /// Makes the desktop-wide drag monitor; by default the running window system's.
    std::function<std::unique_ptr<ShelfGlobalFileDragMonitor>(
        Preferences &defaults, std::function<void(bool)> onEnabledChanged,
        std::function<void(const ShelfFileDragDetectionEffect &)> onEffect)>
        makeDragMonitor;
};

/// Owns the floating shelf panel and the click-through window behind it that draws its shadow. It decides whether
/// the shelf is on screen, on which screen, where and how large; it hands drops on the panel to the shelf model;
/// it starts and stops the model's watching of its files and the desktop-wide drag monitor; and it follows the
/// four things that bring the shelf up or put it away by itself: files dragged anywhere on the desktop, cards of
/// the open space dragged out of the main window, drags over the panel, and changes of the shelf's contents.
///
/// One per application, made by the application model the first time the shelf is needed while the feature is on
/// and kept for the rest of the run (also while no window is open). GUI thread only.
class ShelfPanelController final : public QObject
{
    Q_OBJECT
public:
    using Environment = ShelfPanelEnvironment;

    /// The panel's content size for the model's rows and notice, in points.
    static ShelfSize panelContentSize(const ShelfPanelModel &model);

    ShelfPanelController(std::unique_ptr<ShelfPanelModel> model, Preferences &defaults,
                         std::function<void(bool)> onVisibilityChanged, Environment environment = {});
    ~ShelfPanelController() override;

    ShelfPanelModel &model() const { return *m_model; }
    bool isStarted() const { return m_started; }
    ShelfManualVisibility manualVisibility() const { return m_manualVisibility; }
    /// Whether the panel is on screen.
    bool isPanelVisible() const;

    /// Starts the shelf: a reload, the watching of its files, the drag monitor, and the panel by the rule. Once.
    void start();
    /// Ends watching and monitoring, forgets every drag and the user's choice, and puts the panels away. Once.
    void stop();
    /// The user asked for the shelf (menu command or tray): it stays on screen while started.
    void showManually();
    /// The user put the shelf away: it stays hidden until something is added or a file drag reveals it.
    void hideManually();
    /// Shows, places or hides the panel by the rule, preferably on `preferredScreen` (an index into the screens).
    void syncVisibility(std::optional<int> preferredScreen = std::nullopt);
    /// Reloads the model and syncs.
    void reloadAndSync();
    /// The chosen files go onto the shelf through the external import; the shelf comes up when it started.
    void addExternalURLs(const QStringList &paths);
    /// Where a canvas drag at the screen point (Qt's global coordinates) may drop onto the shelf: the panel while
    /// it is on screen, else the strip at the screen edge where the hidden shelf would come up; a null rectangle
    /// when the shelf cannot take a canvas drop.
    QRectF canvasDropZone(QPointF screenPoint) const;
    /// A card drag of the open space left (true) or re-entered or ended (false) the main window, at a screen point
    /// when known.
    void setAcceptingCanvasDrag(bool accepting, std::optional<QPointF> screenPoint);

    // What the windows and the drag monitor report (also for tests).

    /// The desktop-wide drag monitor's reveal or end of reveal.
    void handleGlobalFileDragEffect(const ShelfFileDragDetectionEffect &effect);
    /// The automatic-reveal switch changed.
    void handleAutomaticRevealChanged(bool enabled);
    /// A drag the panel accepts entered (true) or left or ended (false).
    void handleLocalDropSessionChanged(bool active);
    /// The title bar was let go after a press: snap to the nearer side edge and remember the place.
    void snapAndRememberPosition();

    // The windows, for tests and the screenshot tool.
    ShelfSelectionPanel *panel() const { return m_panel; }
    ShelfPanelShadowView *shadowPanel() const { return m_shadowPanel; }
    ShelfPanelView *panelView() const { return m_view; }
    ShelfDropHostingView *hostingView() const { return m_hostingView; }
    ShelfGlobalFileDragMonitor *dragMonitor() const { return m_globalFileDragMonitor.get(); }
    /// Whether the panel is still springing towards a new frame.
    bool isAnimatingFrame() const;
    /// One frame of that spring at the clock's time (the animation timer's tick); the panel arrives once the spring
    /// has settled.
    void stepFrameAnimation();
    /// The panel's frame in the placement space.
    ShelfRect panelFrame() const;
    bool isAcceptingCanvasDrag() const { return m_isAcceptingCanvasDrag; }
    bool isReceivingLocalDrop() const { return m_isReceivingLocalDrop; }
    bool automaticRevealActive() const { return m_automaticRevealActive; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void configurePanel();
    void handleEntriesChanged();
    void orderPanelsOut();
    void dismissPreview();
    void setPanelFrame(const ShelfRect &frame, bool animated);
    void followWithShadow();
    bool reduceMotion() const;
    QList<ShelfScreen> screens() const;
    std::optional<int> restoredScreen() const;
    /// The screen whose full frame holds the point (placement space).
    std::optional<int> screenContaining(QPointF point) const;
    /// The screen whose visible frame holds the rectangle's centre, else the one it overlaps most.
    std::optional<int> screenContaining(const ShelfRect &rect) const;
    /// The screen the visible panel is on.
    std::optional<int> currentPanelScreen() const;
    bool automaticRevealPreference() const;

    std::unique_ptr<ShelfPanelModel> m_model;
    Preferences &m_defaults;
    Environment m_environment;
    ShelfPanelPositionStore m_positionStore;
    std::function<void(bool)> m_onVisibilityChanged;

    // The two windows are the controller's; the view and the drop surface live inside the panel.
    ShelfSelectionPanel *m_panel = nullptr;
    ShelfPanelShadowView *m_shadowPanel = nullptr;
    ShelfPanelView *m_view = nullptr;
    ShelfDropHostingView *m_hostingView = nullptr;
    std::unique_ptr<ShelfHoverPreviewController> m_hoverPreview;
    /// The sprung move of the panel: from where it was, towards the frame it was given, since the clock's `start`.
    struct FrameAnimation
    {
        QRect from;
        QRect to;
        double start = 0;
    };
    void stopFrameAnimation();
    std::optional<FrameAnimation> m_frameAnimation;
    QTimer *m_frameTimer = nullptr;

    bool m_isAcceptingCanvasDrag = false;
    bool m_isReceivingLocalDrop = false;
    std::unique_ptr<ShelfGlobalFileDragMonitor> m_globalFileDragMonitor;
    bool m_automaticRevealEnabled = true;
    bool m_automaticRevealActive = false;
    std::optional<int> m_automaticRevealScreen;
    ShelfManualVisibility m_manualVisibility = ShelfManualVisibility::Automatic;
    qsizetype m_lastEntryCount = 0;
    bool m_started = false;
    /// Moves on at every start and stop: a watch start of an earlier run is dropped.
    quint64 m_runGeneration = 0;
};

} // namespace zelvo
