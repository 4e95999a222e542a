/*
 * Tests the settings tab that shows the agent applications with an install status and a pin
 * switch, plus its button and line about the materials folder. The fixture feeds a table of
 * installed applications through a fake finder into an AgentDockState, and the tab is built on
 * that state. Lookups finish later than the calls that start them, so the tests call settle()
 * before they read labels and switches, which they find by object name. Pins travel both ways: a
 * click ends up in the preferences, and a change made on the state shows in the switch. The last
 * test saves pictures of the whole settings window and checks nothing.
 */
#include "app/settings/tool_dock_settings_tab.h"

#include "app/settings/settings_toggle.h"
#include "app/settings/settings_window.h"
#include "app/shell/app_model.h"
#include "kit/database/database_opening.h"
#include "kit/updates/app_update_controller.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/dock/agent_dock_application_finder.h"
#include "kit/dock/agent_dock_state.h"
#include "kit/vocabulary/settings_localization.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/pool_drain.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace zelvo {
namespace {

/// Answers from a table; counts the lookups.
class ToolDockTestFinder final : public AgentDockApplicationFinder
{
public:
    // A client missing from the table gives nullopt, which the tab shows as not installed. The
    // second argument plays no part in the answer. The count goes up before the lock is taken, so
    // a lookup that finds nothing counts too.
    std::optional<QString> installedApplication(AgentDockClient client, const QString &) const override
    {
        ++lookups;
        std::lock_guard lock(mutex);
        const auto found = installed.constFind(client);
        // The path is copied while the lock is held, so no iterator is used after install() may
        // have changed the table.
        return found == installed.constEnd() ? std::nullopt : std::optional(*found);
    }
    // Changes the table and tells nobody: a state that has already looked shows the new
    // application after its next refresh. A second call for the same client replaces the path.
    void install(AgentDockClient client, const QString &path)
    {
        std::lock_guard lock(mutex);
        installed.insert(client, path);
    }

    // Mutable, like the counter, because the finder's interface makes the lookup const.
    mutable std::mutex mutex;
    QHash<AgentDockClient, QString> installed;
    mutable std::atomic_int lookups = 0;
};

class ToolDockTabTest : public ::testing::Test
{
protected:
    // Waits up to 5 seconds for a running refresh, then lets the remaining events through. A
    // failed ASSERT_TRUE leaves this helper but not the calling test, which goes on to its own
    // checks.
    void settle(AgentDockState &state)
    {
        // Without a refresh under way there may be no signal to wait for, and the spy would run
        // into its timeout.
        if (state.isRefreshing()) {
            QSignalSpy finished(&state, &AgentDockState::refreshFinished);
            ASSERT_TRUE(finished.wait(5000));
        }
        test::settle();
    }
    static QString statusOf(ToolDockSettingsTab &tab, const char *client)
    {
        // A missing label gives "(none)", so a wrong object name can be told from a label with
        // empty text.
        auto *label = tab.findChild<QLabel *>(QStringLiteral("settings.toolDock.%1.status").arg(QLatin1String(client)));
        return label ? label->text() : QStringLiteral("(none)");
    }
    static SettingsToggle *pinOf(ToolDockSettingsTab &tab, const char *client)
    {
        return tab.findChild<SettingsToggle *>(QStringLiteral("settings.toolDock.%1.pin").arg(QLatin1String(client)));
    }

    // The order of these members matters: the preferences file lies in dir, so dir must be built
    // before preferences and destroyed after it.
    test::TempDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.conf"))};
    // Shared with the state under test, so a test can still install applications and read the
    // count after the state is built.
    std::shared_ptr<ToolDockTestFinder> finder = std::make_shared<ToolDockTestFinder>();
    // The expected strings in the fixture's tests are Chinese; a test that needs English puts its
    // own ScopedKitTexts in front.
    test::ScopedKitTexts texts = test::ScopedKitTexts::chinese();
};

TEST_F(ToolDockTabTest, NothingInstalledShowsThreeDisabledRows)
{
    // Pinned before, but no longer found: on and disabled, so it cannot be unpinned from here.
    preferences.setValue(QStringLiteral("agentDock.pinned.chatgpt"), true);
    AgentDockState state(preferences, finder);
    ToolDockSettingsTab tab(state, {});
    settle(state);
    const struct
    {
        const char *client;
        const char *status;
        bool on;
    } rows[] = {{"claude", "Cowork · 未安装", false}, {"codex", "未安装", false}, {"chatgpt", "未安装 · 仅打开应用", true}};
    for (const auto &row : rows) {
        EXPECT_EQ(statusOf(tab, row.client), QString::fromUtf8(row.status)) << row.client;
        SettingsToggle *pin = pinOf(tab, row.client);
        // Ends the test on a missing switch, as the next lines dereference it.
        ASSERT_NE(pin, nullptr) << row.client;
        EXPECT_FALSE(pin->isEnabled()) << row.client;
        EXPECT_EQ(pin->isChecked(), row.on) << row.client;
    }
    // The row keyed "codex" is presented to the user as ChatGPT, so key and visible name must not
    // be taken for one another.
    EXPECT_EQ(pinOf(tab, "codex")->accessibleName(), QStringLiteral("固定 ChatGPT"));
}

TEST_F(ToolDockTabTest, StatusTexts)
{
    // status() is static and needs no tab or state. The table runs through both install states of
    // the three clients; the wording after the dot for ChatGPT differs between them, so it can't
    // be built from one shared suffix.
    const struct
    {
        AgentDockClient client;
        bool installed;
        const char *text;
    } cases[] = {
        {AgentDockClient::Claude, true, "Cowork · 已安装"},  {AgentDockClient::Claude, false, "Cowork · 未安装"},
        {AgentDockClient::Codex, true, "已安装"},            {AgentDockClient::Codex, false, "未安装"},
        {AgentDockClient::ChatGPT, true, "已安装 · 只能打开"}, {AgentDockClient::ChatGPT, false, "未安装 · 仅打开应用"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ToolDockSettingsTab::status(c.client, c.installed), QString::fromUtf8(c.text));
}

TEST_F(ToolDockTabTest, TheSwitchPinsThroughTheStateAndFollowsOutsideChanges)
{
    // Installed before the state exists, so that the first refresh already finds it and the switch
    // is enabled.
    finder->install(AgentDockClient::Codex, QStringLiteral("/apps/codex.desktop"));
    AgentDockState state(preferences, finder);
    ToolDockSettingsTab tab(state, {});
    tab.resize(480, 560);
    tab.show();
    // The clicks below are real mouse events and need the window on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tab));
    settle(state);
    EXPECT_EQ(statusOf(tab, "codex"), QStringLiteral("已安装"));
    SettingsToggle *pin = pinOf(tab, "codex");
    ASSERT_TRUE(pin->isEnabled());
    EXPECT_FALSE(pin->isChecked());

    QTest::mouseClick(pin, Qt::LeftButton, {}, pin->rect().center());
    EXPECT_TRUE(pin->isChecked());
    // The fallback is false, so true can come only from a stored value.
    EXPECT_TRUE(preferences.boolValue(QStringLiteral("agentDock.pinned.codex"), false));
    QTest::mouseClick(pin, Qt::LeftButton, {}, pin->rect().center());
    EXPECT_FALSE(pin->isChecked());
    // Unpinning stores false and keeps the key. The fallback of true on the next line would show
    // through if the key had been removed.
    ASSERT_TRUE(preferences.contains(QStringLiteral("agentDock.pinned.codex")));
    EXPECT_FALSE(preferences.boolValue(QStringLiteral("agentDock.pinned.codex"), true));

    // A pin changed elsewhere (a space's dock) shows at once; so does an application found by a later refresh.
    state.setPinned(true, AgentDockClient::Codex);
    EXPECT_TRUE(pin->isChecked());
    finder->install(AgentDockClient::Claude, QStringLiteral("/apps/claude.desktop"));
    // Taken after the new application is in the table, so the higher count below belongs to
    // lookups that could see it.
    const int before = finder->lookups;
    QTest::mouseClick(tab.findChild<QPushButton *>(QStringLiteral("settings.toolDock.recheck")), Qt::LeftButton);
    settle(state);
    EXPECT_GT(finder->lookups, before);
    EXPECT_EQ(statusOf(tab, "claude"), QStringLiteral("Cowork · 已安装"));
    EXPECT_TRUE(pinOf(tab, "claude")->isEnabled());
}

TEST_F(ToolDockTabTest, EachShowingLooksAgain)
{
    AgentDockState state(preferences, finder);
    ToolDockSettingsTab tab(state, {});
    settle(state);
    // Settled first, so lookups from building the state and the tab are not counted. From here one
    // refresh asks once for each of the three clients: +3 after the first showing, +6 after the
    // second.
    const int before = finder->lookups;
    tab.show();
    settle(state);
    EXPECT_EQ(finder->lookups, before + 3);
    // Showing a widget that is already visible does nothing in Qt, so it has to be hidden before
    // it can be shown again.
    tab.hide();
    tab.show();
    settle(state);
    EXPECT_EQ(finder->lookups, before + 6);
}

TEST_F(ToolDockTabTest, TheClassicApplicationCarriesItsBadgeInstalledOrNot)
{
    AgentDockState state(preferences, finder);
    ToolDockSettingsTab tab(state, {});
    settle(state);
    const auto corner = [&tab](const char *client) {
        auto *icon = tab.findChild<QLabel *>(QStringLiteral("settings.toolDock.%1.icon").arg(QLatin1String(client)));
        const QImage image = icon->pixmap().toImage();
        const qreal scale = image.devicePixelRatio();
        // pixelColor() counts device pixels while 19 is a logical position: at a ratio of 2 the
        // pixel read is (38, 38).
        return image.pixelColor(QPoint(int(19 * scale), int(19 * scale)));
    };
    // The finder's table is empty here, so the badge is there without the application. A limit of
    // 200 leaves room for soft edges, while the icon without a badge must be fully transparent at
    // this point.
    EXPECT_GT(corner("chatgpt").alpha(), 200);
    EXPECT_EQ(corner("claude").alpha(), 0);
}

TEST_F(ToolDockTabTest, ManageOpensTheMaterialsFolderOrRevealsDocuments)
{
    const QByteArray previousHome = qgetenv("HOME");
    const QByteArray previousConfig = qgetenv("XDG_CONFIG_HOME");
    // Both variables move into the temporary folder, since an XDG desktop can name another
    // documents folder in its configuration. This must happen before materialsFolder() is asked
    // and the button is clicked.
    qputenv("HOME", QFile::encodeName(dir.filePath(QStringLiteral("home"))));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("home/.config"))));
    const QString documents = dir.filePath(QStringLiteral("home/Documents"));
    QDir().mkpath(documents);
    QStringList opened;
    QStringList revealed;
    AgentDockState state(preferences, finder);
    // The two callbacks stand in for the desktop: the first opens a folder, the second reveals a
    // path. They record their argument, so no file manager starts.
    ToolDockSettingsTab tab(state, {[&opened](const QString &folder) { opened.append(folder); },
                                    [&revealed](const QString &path) { revealed.append(path); }});
    auto *manage = tab.findChild<QPushButton *>(QStringLiteral("settings.toolDock.manage"));
    const QString materials = ToolDockSettingsTab::materialsFolder();

    manage->click();
    // The callback may run after click() has returned, so the test waits for the list to fill.
    EXPECT_TRUE(test::settleUntil([&revealed] { return !revealed.isEmpty(); }));
    EXPECT_EQ(revealed, QStringList{documents});
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(materials)); // nothing is created

    // With the materials folder in place the same button opens it instead of falling back to the
    // documents folder.
    QDir().mkpath(materials);
    manage->click();
    EXPECT_TRUE(test::settleUntil([&opened] { return !opened.isEmpty(); }));
    EXPECT_EQ(opened, QStringList{documents + QStringLiteral("/Zelvo Materials")});
    qputenv("HOME", previousHome);
    qputenv("XDG_CONFIG_HOME", previousConfig);
    settle(state);
}

// The materials live in the XDG documents folder, and the line under the rows names it as this desktop does.
TEST_F(ToolDockTabTest, TheMaterialsLineNamesTheDocumentsFolder)
{
    const std::pair<bool, const char *> cases[] = {
        {true, "材料清单保存在「文档 / Zelvo Materials」"},
        {false, "Material lists are saved in “Documents / Zelvo Materials”"},
    };
    for (const auto &[chinese, shown] : cases) {
        // Hides the fixture's member of the same name and must be in force before the tab is
        // built, so that its labels are made in this language.
        test::ScopedKitTexts texts = chinese ? test::ScopedKitTexts::chinese() : test::ScopedKitTexts::english();
        AgentDockState state(preferences, finder);
        ToolDockSettingsTab tab(state, {});
        QStringList lines;
        for (const QLabel *label : tab.findChildren<QLabel *>()) {
            if (label->text().contains(u"Zelvo Materials"))
                lines.append(label->text());
        }
        // Comparing whole lists also demands that exactly one label mentions the folder.
        EXPECT_EQ(lines, QStringList{QString::fromUtf8(shown)});
        settle(state);
    }
}

TEST(ToolDockTabTexts, EveryTextHasAnEnglishForm)
{
    test::ScopedKitTexts english = test::ScopedKitTexts::english();
    EXPECT_EQ(ToolDockSettingsTab::status(AgentDockClient::Codex, false), QStringLiteral("Not installed"));
    // The source texts are the Chinese ones, so a lookup that hands back its own input means the
    // English form is missing.
    for (const char *text : ToolDockSettingsTab::sourceTexts())
        EXPECT_NE(KitTextContext::current().text(text), QString::fromUtf8(text)) << text;
}

// Pictures for looking at: the About and tool dock tabs in the settings window, light and dark, kept only with
// ZELVO_SCREENSHOT_DIR set (tools/settings_tabs_screenshot.sh).
TEST(SettingsTabsScreenshot, LightAndDark)
{
    const QString out = QString::fromLocal8Bit(qgetenv("ZELVO_SCREENSHOT_DIR"));
    if (out.isEmpty())
        GTEST_SKIP() << "ZELVO_SCREENSHOT_DIR is not set";
    QDir().mkpath(out);
    test::TempDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("prefs.conf")));
    const std::shared_ptr<AppModel> model = AppModel::create(DatabaseManager::makeInMemoryQueue(), preferences);
    AppUpdateBuildInfo build;
    AppUpdateController updates(preferences, build, std::make_shared<ManualClock>());
    SettingsContext context;
    // The context holds plain pointers, so model, preferences and updates are declared before the
    // windows and outlive them.
    context.model = model.get();
    context.preferences = &preferences;
    context.updates = &updates;
    context.bundle = SettingsLocalization::runningBundle();
    for (const bool dark : {false, true}) {
        test::ScopedAppearance appearance(dark);
        for (const char *tab : {"about", "toolDock"}) {
            // The window takes its tab from this preference, so it is written before the window is
            // built.
            preferences.setValue(QStringLiteral("settings.selectedTab"), QString::fromLatin1(tab));
            SettingsWindow window(context);
            window.present();
            // The result is ignored: if the refresh takes too long, the picture is still saved
            // with what is shown by then.
            test::settleUntil([&model] { return !model->agentDockState().isRefreshing(); });
            // Two appearances and two tabs give four files, such as settings-toolDock-dark.png.
            window.grab().toImage().save(QDir(out).filePath(
                QStringLiteral("settings-%1-%2.png").arg(QLatin1String(tab), dark ? QLatin1String("dark") : QLatin1String("light"))));
            window.close();
        }
    }
    // Work left in the pools finishes here, while the model and the preferences still exist.
    test::drainPoolsServingEvents();
    test::settle();
}

} // namespace
} // namespace zelvo
