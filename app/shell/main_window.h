#pragma once

#include "app/shell/app_model_identity.h"
#include "app/shell/app_startup.h"
#include "app/window/source_picker.h"

#include <QMainWindow>

#include <functional>
#include <memory>

class QLabel;

namespace zelvo {

class AppMenuBar;
class AppModel;
class AppModelCommandHost;
class AppUpdateController;
class CanvasView;
class Preferences;
class WindowChromeConfigurator;
class SessionCoordinator;
class SessionWindow;
class SessionWindowModel;

/// The application's main window: the start-up failure while the database cannot be opened; once the model exists,
/// the session window (the empty state while no space is open, the open space's canvas otherwise).
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr const char *identifier = "main";

    /// `panels`: how the window asks for folders and files (file dialogs when none).
    explicit MainWindow(QWidget *parent = nullptr, std::optional<SourcePanelClient> panels = std::nullopt);
    ~MainWindow() override;

    AppMenuBar *menus() const { return m_menus; }
    /// None until the model is set.
    SessionWindow *sessionWindow() const { return m_sessionWindow; }

    /// Shows the failure view with the diagnostic text, titled for the kind of failure; its "重试" calls `retry`.
    void showStartupFailure(const QString &detail, std::function<void()> retry,
                            AppStartup::FailureKind kind = AppStartup::FailureKind::Upgrade);
    /// Shows the model's open space (or the empty state) and keeps the menus in step with it.
    void setModel(const std::shared_ptr<AppModel> &model);
    // Checking for updates
    /// The update checker behind the "check for updates" item; it outlives the window.
    void setUpdates(AppUpdateController *updates);

    // The window's own chrome, the identity island and the rail of spaces
    /// Makes the window frameless with its own buttons and edges, its frame saved in `preferences` (which must
    /// outlive the window). Called once, before the window is first shown.
    void configureWindowChrome(Preferences &preferences);
    /// None until `configureWindowChrome`.
    WindowChromeConfigurator *windowChrome() const { return m_windowChrome; }
    const WorkspaceChromeViews &workspaceChrome() const { return m_workspaceChrome; }

Q_SIGNALS:
    void quitRequested();
    /// The user closed the window (it is hidden, not destroyed).
    void closed();
    // The settings window
    /// "设置…" (an empty tab: the stored one) or "关于 Zelvo Rozidedor" ("about") was chosen.
    void settingsRequested(const QString &tab);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void refreshContent();
    /// The canvas view that shows the space now; null while another space (or none) is shown.
    CanvasView *canvasViewOf(const SessionCoordinator &space) const;
    void addToSpace(const std::shared_ptr<SessionCoordinator> &space, bool folder);

    AppMenuBar *m_menus = nullptr;
    std::shared_ptr<AppModelCommandHost> m_host;
    std::optional<SourcePanelClient> m_panels;
    std::weak_ptr<AppModel> m_model;
    /// The session window's view of the model; lives as long as the window.
    std::unique_ptr<SessionWindowModel> m_sessionModel;
    SessionWindow *m_sessionWindow = nullptr;
    QWidget *m_noticeBar = nullptr;
    QLabel *m_notice = nullptr;
    /// The open space's changes refresh the menus (its refusals, its name).
    const void *m_watchedCoordinator = nullptr;
    QMetaObject::Connection m_coordinatorWatch;
    // The window's own chrome, the identity island and the rail of spaces
    WindowChromeConfigurator *m_windowChrome = nullptr;
    std::unique_ptr<WorkspaceChromeModel> m_chromeModel;
    WorkspaceChromeViews m_workspaceChrome;
};

} // namespace zelvo
