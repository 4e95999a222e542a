#include "app/shell/app_delegate.h"

#include "app/chrome/zelvo_mark.h"
#include "app/shell/app_menu_localization.h"
#include "app/shell/app_menu_log.h"
#include "app/shell/app_model.h"
#include "app/shell/launch_model.h"
#include "app/shell/main_window.h"
#include "app/shell/settings_tab.h"
#include "app/shelf/shelf_feature_runtime.h"
#include "app/shelf/shelf_login_item_controller.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/dock/agent_dock_state.h"
#include "kit/dock/xdg_app_dock_system.h"
#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/base/version.h"
#include "kit/crash_reports/crash_capture.h"
#include "kit/crash_reports/crash_report_channel.h"
#include "kit/crash_reports/crash_spool.h"
#include "kit/database/zelvo_data_directory.h"
#include "kit/telemetry/analytics/usage_telemetry_controller.h"
#include "kit/telemetry/telemetry_preferences.h"
#include "kit/telemetry/usage_telemetry.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QThreadPool>
#include <QTimer>

namespace zelvo {

AppDelegate::AppDelegate(MainWindow *window, Preferences &defaults, Options options, QObject *parent)
    : QObject(parent)
    , m_window(window)
    , m_defaults(defaults)
    , m_options(std::move(options))
    , m_startup(std::make_unique<AppStartup>(m_options.opener))
    , m_trayCommands(std::make_unique<TrayCommandHost>(TrayCommandHost::Hooks{
          .hasModel = [this] { return m_model != nullptr; },
          .openMainWindow = [this] { openMainWindow(); },
          .quit = [this] { Q_EMIT terminateRequested(); },
          .toggleShelf =
              [this] {
                  if (m_model)
                      m_model->toggleShelf();
              },
      }))
{
    connect(m_startup.get(), &AppStartup::ready, this, &AppDelegate::startupReady);
    connect(m_startup.get(), &AppStartup::failed, this, &AppDelegate::startupFailed);
    // The settings window: the menus' Settings… and About items.
    if (m_window)
        connect(m_window, &MainWindow::settingsRequested, this, &AppDelegate::openSettings);
}

AppDelegate::~AppDelegate()
{
    // The tray menu has no parent widget: it goes with the icon.
    setStatusItemEnabled(false);
}

bool AppDelegate::shelfFeatureEnabled() const
{
    if (m_model)
        return m_model->shelfFeatureEnabled();
    return m_defaults.boolValue(QString::fromLatin1(AppModel::shelfEnabledKey), false);
}

bool AppDelegate::hasStatusItem() const
{
    return m_tray != nullptr;
}

void AppDelegate::setShelfFeatureRuntime(ShelfFeatureRuntime *runtime)
{
    m_shelfRuntime = runtime;
    if (!runtime)
        return;
    QPointer<AppDelegate> self(this);
    runtime->onFeatureEnabledChanged = [self](bool enabled) {
        if (self)
            self->shelfFeatureEnabledDidChange(enabled);
    };
}

void AppDelegate::finishLaunching(bool loginItemLaunch, bool isActive)
{
    // The runtime first: it brings the login item in line with the preferences before the presentation is chosen.
    if (m_shelfRuntime)
        m_shelfRuntime->start();
    m_launchedAsLoginItem = m_launchedAsLoginItem || loginItemLaunch;
    const bool featureEnabled = shelfFeatureEnabled();
    setStatusItemEnabled(featureEnabled);
    const PolicyOutcome outcome = ActivationRules::launchFinished(featureEnabled, m_launchedAsLoginItem, isActive);
    qCInfo(lcLaunch).noquote() << QStringLiteral("launch signals: loginItemEvent=%1 isActive=%2 featureEnabled=%3 mode=%4")
                                      .arg(int(m_launchedAsLoginItem))
                                      .arg(int(isActive))
                                      .arg(int(featureEnabled))
                                      .arg(activationPolicyName(*outcome.policy));
    apply(outcome);
    startTelemetry();
    m_startup->start();
}

namespace {

/// How long after launch the crash-report channel sends what earlier runs left.
constexpr int delegateCrashSweepDelayMs = 5000;

} // namespace

void AppDelegate::startTelemetry()
{
    // Once per process, whichever delegate launches first.
    static bool started = false;
    if (started)
        return;
    started = true;
    const QUrl crashEndpoint = CrashReportChannel::resolveEndpoint();
    // Without a crash address there is no channel and no handler: nothing of a crash is kept.
    if (!crashEndpoint.isEmpty()) {
        try {
            const QString dataFolder = ZelvoDataDirectory::resolve();
            CrashCapture::install(dataFolder);
            CrashReportChannel::Options options;
            options.directory = dataFolder;
            Preferences *defaults = &m_defaults;
            // Read at each step on the channel's thread: the store is safe to read from any thread.
            options.isSharingEnabled = [defaults] { return TelemetryPreferences::shareCrashDiagnostics(defaults); };
            options.identity = AppIdentity::fromMainBundle();
            options.endpoint = crashEndpoint;
            m_crashChannel = std::make_shared<CrashReportChannel>(std::move(options));
            std::weak_ptr<CrashReportChannel> channel = m_crashChannel;
            QTimer::singleShot(delegateCrashSweepDelayMs, this, [channel, dataFolder] {
                // Reading the spool is disk work: on a pool, then the channel's sweep on its own thread.
                NamedPools::start(NamedPools::utility(), [channel, dataFolder] {
                    const std::shared_ptr<CrashReportChannel> live = channel.lock();
                    if (!live)
                        return;
                    CrashSpool::deliverPending(dataFolder, *live, [channel](int) {
                        if (const std::shared_ptr<CrashReportChannel> still = channel.lock())
                            still->startupSweep();
                    });
                });
            });
        } catch (...) {
            logCaughtException(lcCrashReport(), "AppDelegate", QStringLiteral("crash reports not set up"));
        }
    }
    // Right after the channel and before the launch event, so that a consenting user's launch is counted.
    UsageTelemetryController::shared().start();
    UsageTelemetry::record(UsageEvent::appLaunched(UsageEvent::LaunchKind::Cold));
}

void AppDelegate::apply(const PolicyOutcome &outcome)
{
    if (outcome.terminate) {
        Q_EMIT terminateRequested();
        return;
    }
    if (outcome.policy && *outcome.policy != m_policy) {
        m_policy = *outcome.policy;
        Q_EMIT policyChanged(m_policy);
    }
    if (!m_window)
        return;
    // Without a tray icon a hidden window could not be brought back: it stays shown.
    if (outcome.hideMainWindow && hasStatusItem())
        m_window->hide();
    if (outcome.showMainWindow) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    }
}

void AppDelegate::openMainWindow()
{
    apply(ActivationRules::openMainWindow());
}

void AppDelegate::lastWindowClosed()
{
    // Without a tray icon nothing would lead back to a hidden application: it quits as without the shelf.
    apply(ActivationRules::lastWindowClosed(hasStatusItem(), shelfFeatureEnabled()));
}

void AppDelegate::becameActive()
{
    // An approval or a removal made outside shows when the user comes back.
    if (m_shelfRuntime)
        m_shelfRuntime->loginItems().refreshPresentedStatus();
    // Applications installed, moved or removed meanwhile are noticed by every dock: the desktop's entries and
    // associations are read again when next asked for.
    XdgAppDockSystem().invalidateDefaultApplicationCache();
    if (m_model)
        m_model->agentDockState().refresh();
    // The open space's dock forgets what it learnt of the desktop and looks again.
    if (m_model && m_model->coordinator())
        m_model->coordinator()->appDock().refreshAppDockSystemState();
    apply(ActivationRules::becameActive(m_window && m_window->isVisible()));
}

void AppDelegate::shelfFeatureEnabledDidChange(bool enabled)
{
    if (m_model)
        m_model->refreshShelfFeature();
    setStatusItemEnabled(enabled);
    bool visibleWindow = false;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        // The window type, not a flag test: every window's flags share Qt::Tool's Qt::Window bit.
        const Qt::WindowType type = window->windowType();
        if (window->isVisible() && type != Qt::Tool && type != Qt::Popup && type != Qt::ToolTip) {
            visibleWindow = true;
            break;
        }
    }
    apply(ActivationRules::shelfFeatureChanged(enabled, visibleWindow));
}

QList<TrayMenuEntry> AppDelegate::trayMenu() const
{
    return trayMenuEntries(m_model != nullptr, m_model && m_model->shelfIsVisible());
}

void AppDelegate::setStatusItemEnabled(bool enabled)
{
    if (enabled && !m_tray && m_options.trayAvailable) {
        // The brand mark in the panel's text colour: trays do not tint an icon.
        m_tray = new QSystemTrayIcon(ZelvoMark::statusItemIcon(QApplication::palette().color(QPalette::WindowText)), this);
        m_tray->setToolTip(QString::fromUtf8(kApplicationDisplayName));
        m_trayMenu = new QMenu;
        connect(m_trayMenu, &QMenu::aboutToShow, this, &AppDelegate::rebuildTrayMenu);
        m_tray->setContextMenu(m_trayMenu);
        rebuildTrayMenu();
        m_tray->show();
    } else if (!enabled && m_tray) {
        m_tray->hide();
        delete m_tray;
        m_tray = nullptr;
        delete m_trayMenu;
        m_trayMenu = nullptr;
    }
}

void AppDelegate::rebuildTrayMenu()
{
    if (!m_trayMenu)
        return;
    m_trayMenu->clear();
    for (const TrayMenuEntry &entry : trayMenu()) {
        if (entry.action == TrayMenuEntry::Action::Separator) {
            m_trayMenu->addSeparator();
            continue;
        }
        QAction *action = m_trayMenu->addAction(entry.title);
        action->setEnabled(entry.enabled && !entry.commandId.isEmpty());
        connect(action, &QAction::triggered, this, [this, entry] { runTrayEntry(entry); });
    }
}

void AppDelegate::runTrayEntry(const TrayMenuEntry &entry)
{
    try {
        m_trayCommands->runEntry(entry);
    } catch (...) {
        logCaughtException(lcMenus(), "AppDelegate", QStringLiteral("a tray command failed"));
    }
}

void AppDelegate::startupReady()
{
    m_model = makeLaunchModel(m_startup->database(), m_defaults);
    // The shelf panel runs from the launch on while the feature is on.
    m_model->startShelfPanel();
    m_model->inheritLegacyAgentDockPins();
    if (const QString folder = m_startup->readOnlyDataFolder(); !folder.isEmpty())
        m_model->setWorkspaceNotice(fillPlaceholders(
            AppMenuLocalization::text(QT_TRANSLATE_NOOP("AppMenu", "数据文件夹是只读的，改动无法保存：%@")), {folder}));
    if (m_window)
        m_window->setModel(m_model);
    // The settings window
    connect(m_model.get(), &AppModel::settingsRequested, this, &AppDelegate::settingsRequested);
    Q_EMIT modelReady();
}

void AppDelegate::openSettings(const QString &tab)
{
    if (m_model) {
        m_model->openSettings(tab);
        return;
    }
    if (!tab.isEmpty())
        m_defaults.setValue(QString::fromLatin1(SettingsTab::storageKey), tab);
    Q_EMIT settingsRequested();
}

void AppDelegate::startupFailed()
{
    if (m_window)
        m_window->showStartupFailure(m_startup->failureText(), [this] { m_startup->retry(); },
                                     m_startup->failureKind());
}

} // namespace zelvo
