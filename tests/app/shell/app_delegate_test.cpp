// The presentation rules (window shown or running from the tray), the tray menu, the login item and the single
// instance.

#include "app/shell/activation_policy.h"
#include "app/shell/app_area_commands.h"
#include "app/shell/app_delegate.h"
#include "app/shell/app_menu_localization.h"
#include "app/shell/app_model.h"
#include "app/shell/login_item.h"
#include "app/shell/main_window.h"
#include "app/shell/single_instance.h"
#include "app/shell/tray_menu_model.h"
#include "kit/base/preferences.h"
#include "kit/base/version.h"
#include "kit/commands/command_registry.h"
#include "kit/database/database_error.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTranslator>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

#include <unistd.h>

namespace zelvo {
namespace {

using Policy = ActivationPolicy;

// Checks the shell's launch and lifetime rules, first as plain values and then on live objects.
// The policy table and the tray entries are pure results compared field by field. The fixture then
// drives an AppDelegate over a MainWindow: a preference is written, finishLaunching applies the
// policy at once, and the database opens later, so tests spin the event loop until a model or a
// Failed state appears. The remaining tests cover the autostart entry on disk, Qt's own
// translations and the socket through which a second launch reaches the first.
TEST(ActivationRules, FollowTheTable)
{
    struct Case
    {
        const char *name;
        PolicyOutcome outcome;
        PolicyOutcome expected;
    };
    // After the policy come three flags: hide the window, show the window, quit. Each constant
    // sets at most one of them, so a row that both hides and shows would match none of these.
    const PolicyOutcome accessoryHidden{Policy::Accessory, true, false, false};
    const PolicyOutcome regularShown{Policy::Regular, false, true, false};
    const PolicyOutcome regular{Policy::Regular, false, false, false};
    const PolicyOutcome accessory{Policy::Accessory, false, false, false};
    // Quitting carries no policy at all, so the current one is left as it was.
    // ClosingTheWindowKeepsRunningOnlyWithTheShelfInTheTray relies on this when it still reads
    // Regular after a quit.
    const PolicyOutcome quit{std::nullopt, false, false, true};
    // The launchFinished arguments are shelf on, login launch, app in front. A login launch wins
    // over being in front: (true, true, true) gives accessoryHidden, while (true, false, true)
    // shows the window. With the shelf off, even a login launch shows it. A default
    // PolicyOutcome{} means that nothing changes.
    const Case cases[] = {
        {"login launch, shelf on", ActivationRules::launchFinished(true, true, true), accessoryHidden},
        {"in the background, shelf on", ActivationRules::launchFinished(true, false, false), accessoryHidden},
        {"in front, shelf on", ActivationRules::launchFinished(true, false, true), regularShown},
        {"login launch, shelf off", ActivationRules::launchFinished(false, true, false), regularShown},
        {"last window closed, shelf on", ActivationRules::lastWindowClosed(true, true), accessory},
        {"last window closed, shelf off", ActivationRules::lastWindowClosed(true, false), quit},
        {"last window closed, no shelf runtime", ActivationRules::lastWindowClosed(false, true), quit},
        {"became active with the window visible", ActivationRules::becameActive(true), regular},
        {"became active without it", ActivationRules::becameActive(false), PolicyOutcome{}},
        {"window asked for", ActivationRules::openMainWindow(), regularShown},
        {"shelf off with a window", ActivationRules::shelfFeatureChanged(false, true), regular},
        {"shelf off with only panels", ActivationRules::shelfFeatureChanged(false, false), quit},
        {"shelf on", ActivationRules::shelfFeatureChanged(true, false), PolicyOutcome{}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.outcome, c.expected);
    }
}

// The first argument of trayMenuEntries says whether a model exists and the second whether the
// shelf is visible. Without a model the entry is disabled and offers to show the shelf, even when
// the second argument is true.
TEST(TrayMenu, ShelfEntryFollowsTheModel)
{
    // The titles below are compared with Chinese literals, so the interface language has to be
    // fixed for the whole test.
    test::ScopedChineseTexts chinese;
    using Action = TrayMenuEntry::Action;
    const QList<TrayMenuEntry> withoutModel = trayMenuEntries(false, true);
    // Stops the test here on a wrong size, because the at() calls below need five entries.
    ASSERT_EQ(withoutModel.size(), 5);
    EXPECT_EQ(withoutModel.at(0), (TrayMenuEntry{Action::ToggleShelf, QStringLiteral("显示暂存架"), false,
                                                 QStringLiteral("toggleShelf")}));
    EXPECT_EQ(withoutModel.at(1).action, Action::Separator);
    EXPECT_EQ(withoutModel.at(2), (TrayMenuEntry{Action::OpenMainWindow, QStringLiteral("打开 Zelvo Rozidedor"), true,
                                                 QStringLiteral("openMainWindow")}));
    EXPECT_EQ(withoutModel.at(3).action, Action::Separator);
    EXPECT_EQ(withoutModel.at(4),
              (TrayMenuEntry{Action::Quit, QStringLiteral("退出 Zelvo Rozidedor"), true, QStringLiteral("quit")}));

    // With a model the entry is enabled, and its title names the opposite of the present state: a
    // visible shelf offers to hide, a hidden one to show.
    EXPECT_EQ(trayMenuEntries(true, true).at(0),
              (TrayMenuEntry{Action::ToggleShelf, QStringLiteral("隐藏暂存架"), true, QStringLiteral("toggleShelf")}));
    EXPECT_EQ(trayMenuEntries(true, false).at(0),
              (TrayMenuEntry{Action::ToggleShelf, QStringLiteral("显示暂存架"), true, QStringLiteral("toggleShelf")}));
}

// Ties three things together: each command id in the menu must be in the app's registry, and
// running the entry through the host must reach the matching callback and no other.
TEST(TrayMenu, EntriesRunTheAppsRegisteredCommands)
{
    // The host's callbacks hold references to these counters, so they are declared before it and
    // outlive it.
    int opened = 0;
    int quits = 0;
    int toggles = 0;
    // The host reports no model although the entries below are built as if there were one. The
    // toggle count of 1 at the end shows that this does not stop the toggle entry from running.
    TrayCommandHost host({.hasModel = [] { return false; },
                          .openMainWindow = [&opened] { ++opened; },
                          .quit = [&quits] { ++quits; },
                          .toggleShelf = [&toggles] { ++toggles; }});
    const QList<TrayMenuEntry> entries = trayMenuEntries(true, false);
    for (const TrayMenuEntry &entry : entries) {
        // Entries without a command id have nothing to look up, so they are skipped.
        if (!entry.commandId.isEmpty())
            EXPECT_NE(appCommandRegistry().find(entry.commandId), nullptr) << entry.commandId.toStdString();
    }
    // The expected numbers are running totals, since the counters are not reset between rows.
    // OpenMainWindow brings opened to 1, and the Quit row still expects that 1 beside its own.
    // Changing the order of the rows means changing the numbers.
    const struct
    {
        TrayMenuEntry::Action action;
        int opened;
        int quits;
    } cases[] = {
        {TrayMenuEntry::Action::ToggleShelf, 0, 0},
        {TrayMenuEntry::Action::OpenMainWindow, 1, 0},
        {TrayMenuEntry::Action::Quit, 1, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.action));
        const auto entry = std::find_if(entries.cbegin(), entries.cend(),
                                        [&c](const TrayMenuEntry &e) { return e.action == c.action; });
        // Has to stop the test, as the next line dereferences the iterator.
        ASSERT_NE(entry, entries.cend());
        host.runEntry(*entry);
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(quits, c.quits);
    }
    // Checked once after the loop: the first row adds the one toggle, and the other two must not
    // add more.
    EXPECT_EQ(toggles, 1);
    // A tray without a way to quit offers nothing to run.
    TrayCommandHost bare({});
    EXPECT_FALSE(bare.offersAppCommand(QStringLiteral("quit")));
    // The last entry is Quit, for which this host has no callback. The call only has to return
    // without trying to use one.
    bare.runEntry(entries.last());
}

// Gives each test its own folder, preferences and window. The delegates are made in the test
// bodies, so they are destroyed before the window and the preferences they were given.
class AppDelegateTest : public ::testing::Test
{
protected:
    AppDelegateTest() : m_prefs(m_dir.filePath(QStringLiteral("prefs.conf"))) {}

    // Builds a delegate over the fixture's shared window and preferences. The tray is an option
    // here, so both cases can be tried whatever the platform offers, and the in-memory database
    // leaves no file behind. A test may call this several times, one delegate after the other.
    std::unique_ptr<AppDelegate> makeDelegate(bool tray)
    {
        AppDelegate::Options options;
        options.opener = [] { return DatabaseManager::makeInMemoryQueue(); };
        options.trayAvailable = tray;
        return std::make_unique<AppDelegate>(&m_window, m_prefs, options);
    }

    // The order matters: the preferences file lies in this folder, so the folder must be made
    // first and removed last.
    test::TempDir m_dir;
    Preferences m_prefs;
    MainWindow m_window;
};

// Launches with the login flag set and the app not in front, which is the accessoryHidden case of
// the table, then asks for the window and expects the regularShown case.
TEST_F(AppDelegateTest, LoginLaunchWithTheShelfRunsFromTheTrayAndTheWindowComesBackOnRequest)
{
    // Written before finishLaunching, whose choice of policy depends on it.
    m_prefs.setValue(QString::fromLatin1(AppModel::shelfEnabledKey), true);
    m_window.show();
    auto delegate = makeDelegate(true);
    delegate->finishLaunching(true, false);
    // Read straight after finishLaunching, before any event is processed: the policy does not wait
    // for the database.
    EXPECT_EQ(delegate->policy(), Policy::Accessory);
    // The offscreen platform has no tray: the window stays reachable and the policy is still kept.
    ASSERT_TRUE(test::spinUntil([&] { return delegate->model() != nullptr; }));
    EXPECT_EQ(delegate->trayMenu().at(0).enabled, true); // the model now exists

    delegate->openMainWindow();
    EXPECT_EQ(delegate->policy(), Policy::Regular);
    EXPECT_TRUE(m_window.isVisible());
}

// Goes through the delegate's own menu and runTrayEntry, so the path from an entry to its effect
// is covered as a whole and not only on a TrayCommandHost with test callbacks.
TEST_F(AppDelegateTest, TheTraysEntriesBringTheWindowBackAndQuit)
{
    m_prefs.setValue(QString::fromLatin1(AppModel::shelfEnabledKey), true);
    auto delegate = makeDelegate(true);
    delegate->finishLaunching(true, false);
    ASSERT_TRUE(test::spinUntil([&] { return delegate->model() != nullptr; }));
    int quits = 0;
    QObject::connect(delegate.get(), &AppDelegate::terminateRequested, [&quits] { ++quits; });
    // Hidden explicitly, so that the visible window checked below can only come from running the
    // entry.
    m_window.hide();

    const QList<TrayMenuEntry> entries = delegate->trayMenu();
    // Index 2 is the open entry and index 4 is Quit, in the order that ShelfEntryFollowsTheModel
    // fixes. A new menu entry would shift these numbers.
    delegate->runTrayEntry(entries.at(2));
    EXPECT_TRUE(m_window.isVisible());
    EXPECT_EQ(delegate->policy(), Policy::Regular);
    EXPECT_EQ(quits, 0);
    // Quitting is only a signal from the delegate, so the test process goes on and can count it.
    delegate->runTrayEntry(entries.at(4));
    EXPECT_EQ(quits, 1);
}

TEST_F(AppDelegateTest, ClosingTheWindowKeepsRunningOnlyWithTheShelfInTheTray)
{
    struct Case
    {
        bool shelf;
        bool tray;
        bool quits;
    };
    // Closing the last window keeps the app alive only if the shelf is on and a tray exists. Each
    // of the other two rows takes away one of these conditions and expects a quit.
    for (const Case c : {Case{true, true, false}, Case{false, true, true}, Case{true, false, true}}) {
        SCOPED_TRACE(testing::Message() << "shelf " << c.shelf << " tray " << c.tray);
        // The preferences are shared by the rows, so the value is set again before each delegate
        // is made.
        m_prefs.setValue(QString::fromLatin1(AppModel::shelfEnabledKey), c.shelf);
        auto delegate = makeDelegate(c.tray);
        int terminations = 0;
        QObject::connect(delegate.get(), &AppDelegate::terminateRequested, [&] { ++terminations; });
        delegate->finishLaunching(false, true);
        EXPECT_EQ(delegate->policy(), Policy::Regular);
        EXPECT_EQ(delegate->hasStatusItem(), c.shelf && c.tray);
        // Called directly, so the rule is tested without closing the shared window.
        delegate->lastWindowClosed();
        EXPECT_EQ(terminations, c.quits ? 1 : 0);
        // A quit leaves the policy from the launch in place. For shelf off and tray on,
        // terminations becomes 1 and the policy stays Regular; with both on, terminations stays 0
        // and the policy turns to Accessory.
        EXPECT_EQ(delegate->policy(), c.quits ? Policy::Regular : Policy::Accessory);
        // The checks above do not need the database, so it may still be opening. Waiting lets the
        // start settle before this row's delegate is destroyed.
        test::spinUntil([&] { return delegate->startup().state() != AppStartup::State::Launching; });
    }
}

TEST_F(AppDelegateTest, AFailedStartShowsTheFailureAndTheTrayShelfEntryStaysDisabled)
{
    AppDelegate::Options options;
    int attempts = 0;
    // Throws on the first attempt and succeeds on the second, so the same delegate goes through
    // failure and then recovery when the button starts another attempt.
    options.opener = [&attempts]() -> std::shared_ptr<DatabaseQueue> {
        if (++attempts == 1)
            throw std::runtime_error("disk I/O error");
        return DatabaseManager::makeInMemoryQueue();
    };
    AppDelegate delegate(&m_window, m_prefs, options);
    delegate.finishLaunching(false, true);
    ASSERT_TRUE(test::spinUntil([&] { return delegate.startup().state() == AppStartup::State::Failed; }));
    auto *failure = m_window.findChild<QWidget *>(QStringLiteral("databaseStartupFailure"));
    ASSERT_NE(failure, nullptr);
    EXPECT_FALSE(delegate.trayMenu().at(0).enabled);

    // "重试" is the default button: it recovers, and the window shows the empty state.
    auto *retry = failure->findChildren<QPushButton *>().last();
    // The button is picked by its position, so this confirms that it is the default one before it
    // is clicked.
    ASSERT_TRUE(retry->isDefault());
    retry->click();
    ASSERT_TRUE(test::spinUntil([&] { return delegate.model() != nullptr; }));
    // Lets the pending events replace the failure view. After this the failure and retry pointers
    // must not be used, which is why the view is looked up again by its name.
    test::drainEvents();
    EXPECT_EQ(m_window.findChild<QWidget *>(QStringLiteral("databaseStartupFailure")), nullptr);
    EXPECT_NE(m_window.findChild<QWidget *>(QStringLiteral("sessionWindow.emptyState")), nullptr);
    EXPECT_TRUE(delegate.trayMenu().at(0).enabled);
}

TEST_F(AppDelegateTest, TheFailureViewIsTitledForWhatWentWrong)
{
    test::ScopedChineseTexts chinese;
    // Filled with 8192 letters x, the file lacks the header of a SQLite database, so the first row
    // fails in the real opening code and not through an exception made here.
    const QString garbage = m_dir.writeFile(QStringLiteral("garbage.sqlite"), QByteArray(8192, 'x'));
    struct Case
    {
        const char *name;
        AppStartup::Opener opener;
        QString title;
    };
    // The kind of error decides the title: an unreadable file, a DatabaseError with code 5, and a
    // plain runtime_error each lead to a different text.
    const std::vector<Case> cases = {
        {"damaged", [garbage] { return DatabaseManager::makeQueue(garbage); }, QStringLiteral("无法打开数据库")},
        {"locked", []() -> std::shared_ptr<DatabaseQueue> { throw DatabaseError(5, "database is locked"); },
         QStringLiteral("数据库正被另一个程序使用")},
        {"upgrade", []() -> std::shared_ptr<DatabaseQueue> { throw std::runtime_error("disk I/O error"); },
         QStringLiteral("无法安全升级数据库")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new window for each row keeps findChild from returning the failure view of the row
        // before.
        MainWindow window;
        AppDelegate::Options options;
        options.opener = c.opener;
        AppDelegate delegate(&window, m_prefs, options);
        delegate.finishLaunching(false, true);
        ASSERT_TRUE(test::spinUntil([&] { return delegate.startup().state() == AppStartup::State::Failed; }));
        auto *failure = window.findChild<QWidget *>(QStringLiteral("databaseStartupFailure"));
        ASSERT_NE(failure, nullptr);
        auto *title = failure->findChild<QLabel *>(QStringLiteral("title"));
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), c.title);
    }
}

TEST_F(AppDelegateTest, AReadOnlyDataFolderIsSaidAsTheWindowOpens)
{
    test::ScopedChineseTexts chinese;
    const QString database = m_dir.filePath(QStringLiteral("db.sqlite"));
    // Creates the database and lets go of it at once. The read-only opener below does not create a
    // missing file, so one has to exist first.
    DatabaseManager::makeQueue(database).reset();
    AppDelegate::Options options;
    options.opener = [database] { return DatabaseQueue::open(database, {.readOnly = true, .createIfMissing = false}); };
    AppDelegate delegate(&m_window, m_prefs, options);
    delegate.finishLaunching(false, true);
    ASSERT_TRUE(test::spinUntil([&] { return delegate.model() != nullptr; }));
    // The model exists before the window has caught up, so pending events are run before its label
    // is looked for.
    test::drainEvents();
    // The notice ends with the folder's absolute path, not the path of the database file.
    EXPECT_EQ(delegate.model()->workspaceNotice(),
              QStringLiteral("数据文件夹是只读的，改动无法保存：") + QFileInfo(database).absolutePath());
    auto *notice = m_window.findChild<QLabel *>(QStringLiteral("workspaceNotice"));
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->text(), *delegate.model()->workspaceNotice());
}

TEST(LoginItem, WritesAnAutostartEntryWhoseExecMarksTheLoginLaunch)
{
    test::TempDir dir;
    // The path holds a space, double quotes and a dollar sign, all of which need care in an Exec
    // line.
    LoginItem item(QStringLiteral("/opt/My \"Apps\"/zelvo$1"), dir.filePath(QStringLiteral("autostart")));
    EXPECT_FALSE(item.isEnabled());
    ASSERT_TRUE(item.setEnabled(true));
    QFile file(item.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.startsWith(QStringLiteral("[Desktop Entry]\n")));
    // In the file, each inner quote and the dollar sign has two backslashes before it: one for
    // quoting inside Exec and one more because the value is itself an escaped string. The line
    // breaks at both ends of the pattern ensure that nothing else stands on the line.
    EXPECT_TRUE(text.contains(QStringLiteral("\nExec=\"/opt/My \\\\\"Apps\\\\\"/zelvo\\\\$1\" --login-launch\n")))
        << text.toStdString();
    ASSERT_TRUE(item.setEnabled(false));
    EXPECT_FALSE(item.isEnabled());

    EXPECT_TRUE(LoginItem::isLoginItemLaunch({QStringLiteral("zelvo"), QStringLiteral("--login-launch")}));
    EXPECT_FALSE(LoginItem::isLoginItemLaunch({QStringLiteral("--login-launch")})); // the program name is no flag
    EXPECT_FALSE(LoginItem::isLoginItemLaunch({QStringLiteral("zelvo")}));
}

TEST(SingleInstance, ALaterLaunchAsksTheFirstToShowItsWindow)
{
    // A random name keeps the test apart from a running application and from other test runs on
    // the same machine.
    const QString name = QStringLiteral("zelvo-test-") + QUuid::createUuid().toString(QUuid::Id128);
    SingleInstance first(name);
    ASSERT_TRUE(first.listen());
    int requests = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++requests; });

    SingleInstance second(name);
    // The failed listen is also what tells the first instance to show itself; no other call is
    // made on second.
    EXPECT_FALSE(second.listen());
    // The request reaches the first instance through the event loop, so it has to be spun. One
    // request or more is accepted.
    ASSERT_TRUE(test::spinUntil([&] { return requests >= 1; }));
}

TEST(QtTranslations, QtsOwnDialogsSpeakTheInterfaceLanguage)
{
    {
        test::ScopedChineseTexts chinese;
        // The translator has to be kept: QTranslator removes itself from the application when
        // destroyed, so the end of this block also takes the Chinese texts away.
        const std::unique_ptr<QTranslator> installed = AppMenuLocalization::installQtTranslations();
        ASSERT_NE(installed, nullptr) << "Qt's Chinese catalog was not found";
        // The folder picker's buttons, as the add-folder panel shows them.
        QFileDialog picker(nullptr);
        // A native dialog would have no Qt button box to search, so Qt's own widgets are forced.
        picker.setOption(QFileDialog::DontUseNativeDialog);
        picker.setFileMode(QFileDialog::Directory);
        auto *buttons = picker.findChild<QDialogButtonBox *>();
        ASSERT_NE(buttons, nullptr);
        ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
        EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        // translate returns the source text when no translation is found, so any difference proves
        // that the catalog is in use.
        EXPECT_NE(QCoreApplication::translate("QFileDialog", "Find Directory"), QStringLiteral("Find Directory"));
    }
    // Qt's own texts are English: nothing to install, and nothing stays installed from before.
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Find Directory"), QStringLiteral("Find Directory"));
    // The override lasts until it is replaced, so the earlier languages are kept and put back at
    // the end for the tests that follow.
    const std::optional<QStringList> previous =
        KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en-US")});
    EXPECT_EQ(AppMenuLocalization::installQtTranslations(), nullptr);
    KitLocalization::replaceUiLanguagesForTesting(previous);
}

TEST(SingleInstance, TheSocketLivesInTheUserRuntimeFolderWhereThereIsOne)
{
    test::TempDir runtime;
    // A bare name with the user's id at the end, so that for id 1000 it ends in -1000 and two
    // users do not share one.
    const QString fallback = QString::fromLatin1(kApplicationIdentifier) + QStringLiteral("-")
                             + QString::number(::getuid());
    struct Case
    {
        const char *label;
        std::optional<QByteArray> value;
        bool inRuntime;
    };
    // Only an absolute path to an existing folder counts. An empty value is a case of its own
    // beside an unset one, and both lead to the fallback name.
    const QList<Case> cases{
        {"a runtime folder", QFile::encodeName(runtime.path()), true},
        {"unset", std::nullopt, false},
        {"empty", QByteArray(), false},
        {"relative", QByteArrayLiteral("run/user"), false},
        {"a folder that does not exist", QFile::encodeName(runtime.filePath(QStringLiteral("gone"))), false},
    };
    for (const Case &item : cases) {
        test::ScopedEnv env;
        if (item.value)
            env.set("XDG_RUNTIME_DIR", *item.value);
        else
            env.unset("XDG_RUNTIME_DIR");
        const QString name = SingleInstance().name();
        // Only the folder is compared for a usable runtime folder, while the fallback has to match
        // in full.
        if (item.inRuntime)
            EXPECT_EQ(QFileInfo(name).absolutePath(), QFileInfo(runtime.path()).absoluteFilePath()) << item.label;
        else
            EXPECT_EQ(name, fallback) << item.label;
    }

    // Listening puts the socket there, and a later launch finds the first through it.
    test::ScopedEnv env;
    // Stays set to the end of the test, because both instances work out their name from it and
    // must arrive at the same socket.
    env.set("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    SingleInstance first;
    ASSERT_TRUE(first.listen());
    EXPECT_TRUE(QFileInfo::exists(first.name())) << first.name().toStdString();
    int requests = 0;
    QObject::connect(&first, &SingleInstance::showRequested, [&] { ++requests; });
    SingleInstance second;
    EXPECT_FALSE(second.listen());
    ASSERT_TRUE(test::spinUntil([&] { return requests >= 1; }));
}

} // namespace
} // namespace zelvo
