#pragma once

#include "app/shell/activation_policy.h"
#include "app/shell/app_startup.h"
#include "app/shell/tray_menu_model.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace zelvo {

class AppModel;
class CrashReportChannel;
class MainWindow;
class Preferences;
class ShelfFeatureRuntime;

/// Finishes the launch and keeps the application's presentation in step: opens the database (through
/// `AppStartup`) and hands the launch model to the window, decides whether the main window shows or the
/// application runs from the tray, keeps the tray icon while the shelf feature is on and rebuilds its menu each
/// time it opens, answers a later launch by showing the window, and decides whether closing the window quits.
class AppDelegate final : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        /// Opens the database; empty: the data folder's.
        AppStartup::Opener opener;
        /// Whether the desktop has a tray; a tray icon exists only then.
        bool trayAvailable = false;
    };

    AppDelegate(MainWindow *window, Preferences &defaults, Options options, QObject *parent = nullptr);
    ~AppDelegate() override;

    /// The shelf feature's runtime (kept by the caller for the whole run): its switch reaches
    /// `shelfFeatureEnabledDidChange`, the launch starts it, and becoming active re-reads the login item's status.
    void setShelfFeatureRuntime(ShelfFeatureRuntime *runtime);

    /// The end of the launch: the presentation by the launch rules, then the start of the database opening.
    void finishLaunching(bool loginItemLaunch, bool isActive);

    ActivationPolicy policy() const { return m_policy; }
    bool launchedAsLoginItem() const { return m_launchedAsLoginItem; }
    bool hasStatusItem() const;
    bool shelfFeatureEnabled() const;
    const std::shared_ptr<AppModel> &model() const { return m_model; }
    AppStartup &startup() { return *m_startup; }

    /// From the tray menu or a later launch: the window shown and in front.
    void openMainWindow();
    /// The main window closed: keep running from the tray while the shelf feature is on, otherwise quit.
    void lastWindowClosed();
    void becameActive();
    void shelfFeatureEnabledDidChange(bool enabled);
    /// The tray menu as it would open now.
    QList<TrayMenuEntry> trayMenu() const;
    /// What choosing the entry does: it runs the entry's registered command, if it has one.
    void runTrayEntry(const TrayMenuEntry &entry);

    // The settings window
    /// Asks for the settings window as `AppModel::openSettings` does, also while there is no model (the database
    /// failed to open): stores a non-empty `tab` under "settings.selectedTab", then `settingsRequested`.
    void openSettings(const QString &tab = {});

Q_SIGNALS:
    void policyChanged(zelvo::ActivationPolicy policy);
    /// The rules ended the application.
    void terminateRequested();
    // The settings window
    /// The settings window is asked for, by the menus or by the model; the tab to show is already stored.
    void settingsRequested();
    /// The launch model exists now (`model()`): the settings window gains its model's tabs.
    void modelReady();

private:
    void apply(const PolicyOutcome &outcome);
    void setStatusItemEnabled(bool enabled);
    void rebuildTrayMenu();
    void startupReady();
    void startupFailed();
    void startTelemetry();

    QPointer<MainWindow> m_window;
    Preferences &m_defaults;
    Options m_options;
    std::unique_ptr<AppStartup> m_startup;
    std::shared_ptr<AppModel> m_model;
    ActivationPolicy m_policy = ActivationPolicy::Regular;
    bool m_launchedAsLoginItem = false;
    QSystemTrayIcon *m_tray = nullptr;
    QMenu *m_trayMenu = nullptr;
    /// What the tray's commands run against.
    std::unique_ptr<TrayCommandHost> m_trayCommands;
    QPointer<ShelfFeatureRuntime> m_shelfRuntime;
    /// The crash-report channel, made at launch only when a crash address is configured; shared with the pooled
    /// start-up step that hands it what crashed runs left.
    std::shared_ptr<CrashReportChannel> m_crashChannel;
};

} // namespace zelvo
