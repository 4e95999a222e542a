#include "app/preview/document_web_view.h"
#include "app/preview/media_preview_player.h"
#include "app/settings/app_update_dialog_presenter.h"
#include "app/settings/settings_window.h"
#include "app/shell/app_localization_smoke.h"
#include "app/shell/app_delegate.h"
#include "app/shell/app_menu_localization.h"
#include "app/shell/login_item.h"
#include "app/shell/main_window.h"
#include "app/shell/single_instance.h"
#include "app/shell/system_locale_follower.h"
#include "app/shell/system_shelf_login_item_service.h"
#include "app/widgets/first_use_warmup.h"
#include "app/shelf/shelf_feature_runtime.h"
#include "app/shelf/shelf_login_item_controller.h"
#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/ai_providers/client/model_key_queue.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/base/leak_check_at_exit.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/base/version.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/database/database_opening.h"
#include "kit/database/legacy_defaults_migration.h"
#include "kit/fileref/session_watcher_shutdown.h"
#include "kit/understanding/understanding_activity_center.h"
#include "kit/updates/app_update_controller.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTranslator>

int main(int argc, char *argv[])
{
    zelvo::checkLeaksBeforeLibraryExitHandlers();
    // The sample-text dump prints its JSON and ends here, before anything touches files, the display or the
    // single-instance socket.
    zelvo::AppLocalizationSmoke::exitIfRequested(argc, argv);
    // The document previews' scheme exists before the application object, as the web engine requires (the engine
    // itself starts only with the first document shown); the previews' media back end is chosen before any player.
    zelvo::DatabaseManager::configureSqliteForProcess();
    zelvo::DocumentWebView::prepareApplication();
    zelvo::MediaPreviewPlayer::prepareApplication();
    QApplication app(argc, argv);
    // Folder watchers still running once the windows and models have gone are stopped before `main` returns.
    const zelvo::SessionWatcherShutdown watcherShutdown;
    QApplication::setApplicationName(QString::fromLatin1(zelvo::kApplicationIdentifier));
    QApplication::setApplicationDisplayName(QString::fromUtf8(zelvo::kApplicationDisplayName));
    QApplication::setApplicationVersion(zelvo::applicationVersion());
    // Closing the window may leave the application running from the tray; the delegate decides.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's own dialogs (the folder picker's buttons) speak the interface's language.
    const std::unique_ptr<QTranslator> qtTexts = zelvo::AppMenuLocalization::installQtTranslations();
    // Texts keep the UI languages they found until the system says its locale changed.
    zelvo::SystemLocaleFollower localeFollower;
    app.installEventFilter(&localeFollower);

    // One instance: a later launch brings the running one's window to the front and ends.
    zelvo::SingleInstance instance;
    if (!instance.listen())
        return 0;

    zelvo::Preferences &defaults = zelvo::Preferences::standard();
    zelvo::LegacyDefaultsMigration::migrateIfNeeded(QString::fromLatin1(zelvo::LegacyDefaultsMigration::kLegacyDomain),
                                                    defaults);

    zelvo::MainWindow window;
    zelvo::AppDelegate::Options options;
    options.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    zelvo::AppDelegate delegate(&window, defaults, options);
    // The shelf feature and its login item: the autostart entry of this program.
    zelvo::ShelfLoginItemController shelfLoginItems(
        std::make_shared<zelvo::SystemShelfLoginItemService>(QCoreApplication::applicationFilePath()));
    zelvo::ShelfFeatureRuntime shelfRuntime(defaults, shelfLoginItems);
    delegate.setShelfFeatureRuntime(&shelfRuntime);
    QObject::connect(&delegate, &zelvo::AppDelegate::terminateRequested, &app, &QApplication::quit);
    QObject::connect(&window, &zelvo::MainWindow::quitRequested, &app, &QApplication::quit);
    // Background work ends before the windows and models it reports to go. The keychain's jobs run in this
    // thread's event loop, which ends here: the ones started finish first, and workers still asking are answered
    // with a failure rather than left waiting while the pools are drained. The tasks are asked to stop, and the
    // wait for them is bounded: the application always ends.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        // A key still being typed is stored as if the user had left its field.
        if (QWidget *focused = QApplication::focusWidget())
            focused->clearFocus();
        zelvo::ModelKeyQueue::finishAll();
        zelvo::KeychainSecretStore::closeAll();
        zelvo::NamedPools::drainForQuit(zelvo::NamedPools::kQuitWaitMs);
        // The preferences changed by the work just drained (or whose writer was given up on) reach the disk now.
        zelvo::Preferences::standard().sync();
    });
    QObject::connect(&window, &zelvo::MainWindow::closed, &delegate, &zelvo::AppDelegate::lastWindowClosed);
    QObject::connect(&instance, &zelvo::SingleInstance::showRequested, &delegate, &zelvo::AppDelegate::openMainWindow);
    QObject::connect(&app, &QGuiApplication::applicationStateChanged, &delegate, [&delegate](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            delegate.becameActive();
    });

    // The settings window: one for the whole run, made when first asked for, with the model's tabs once it exists.
    std::unique_ptr<zelvo::SettingsWindow> settingsWindow;
    const auto settingsContext = [&delegate, &shelfRuntime] {
        return zelvo::SettingsContext::application(delegate.model().get(), &shelfRuntime);
    };
    QObject::connect(&delegate, &zelvo::AppDelegate::settingsRequested, &delegate, [&] {
        if (!settingsWindow)
            settingsWindow = std::make_unique<zelvo::SettingsWindow>(settingsContext());
        settingsWindow->present();
    });
    QObject::connect(&delegate, &zelvo::AppDelegate::modelReady, &delegate, [&] {
        if (settingsWindow)
            settingsWindow->setContext(settingsContext());
    });

    // The frameless window with its own buttons, its frame restored or filling the screen.
    window.configureWindowChrome(defaults);
    // Checking for updates: the menu's check and the automatic ones (in a build that passes the checker's gate) show
    // their results in a dialog.
    zelvo::AppUpdateController &updates = zelvo::AppUpdateController::shared();
    updates.setPresenter(std::make_shared<zelvo::AppUpdateDialogPresenter>());
    window.setUpdates(&updates);
    updates.start();

    // AI status: whether a text model is available, probed at start (on a worker, the keychain may block).
    zelvo::AIStatusCenter::shared()->refreshAvailability();
    // File understanding: while any file is being understood, the AI content language may not change.
    QObject::connect(&zelvo::UnderstandingActivityCenter::shared(),
                     &zelvo::UnderstandingActivityCenter::activeFileCountChanged,
                     [](int count) { zelvo::SessionCoordinator::setUnderstandingActivityCount(count); });

    window.show();
    // What the first show of a panel would load in the user's turn (fonts with their fallbacks, widget classes) is
    // loaded at idle once the window is up.
    zelvo::FirstUseWarmup::start();
    // At this point the application has not yet been activated; a login launch counts as in the background.
    const bool loginLaunch = zelvo::LoginItem::isLoginItemLaunch(QCoreApplication::arguments());
    delegate.finishLaunching(loginLaunch, !loginLaunch);
    return app.exec();
}
