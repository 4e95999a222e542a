// How the menus and the model ask for the settings window: the tab is stored first, then one request.

#include "app/shell/app_delegate.h"
#include "app/shell/app_menu_bar.h"
#include "app/shell/app_model.h"
#include "app/shell/main_window.h"
#include "app/shell/settings_tab.h"
#include "kit/base/preferences.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/support/temp_dir.h"

#include <QAction>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// The key comes from SettingsTab itself, so the tests read the same preference that the menus and
// the model write.
const QString kSettingsTabKey = QString::fromLatin1(SettingsTab::storageKey);

class SettingsRequestTest : public ::testing::Test
{
protected:
    SettingsRequestTest() : m_prefs(m_dir.filePath(QStringLiteral("prefs.conf"))) {}

    std::unique_ptr<AppDelegate> makeDelegate(AppStartup::Opener opener)
    {
        AppDelegate::Options options;
        options.opener = std::move(opener);
        return std::make_unique<AppDelegate>(&m_window, m_prefs, options);
    }

    // The order of the members matters: m_prefs takes a path inside m_dir, so the folder has to be
    // constructed first, and it is destroyed last.
    test::TempDir m_dir;
    Preferences m_prefs;
    MainWindow m_window;
};

TEST_F(SettingsRequestTest, TheMenuItemsWorkWithoutAModel)
{
    // The opener throws, so the launch ends in failure and no model is ever made. The return type
    // is spelled out because a lambda that only throws would be deduced to return void.
    auto delegate = makeDelegate([]() -> std::shared_ptr<DatabaseQueue> { throw std::runtime_error("disk gone"); });
    QSignalSpy requested(delegate.get(), &AppDelegate::settingsRequested);
    QSignalSpy failed(&delegate->startup(), &AppStartup::failed);
    delegate->finishLaunching(false, true);
    ASSERT_TRUE(test::spinUntil([&] { return failed.size() > 0; }));
    ASSERT_TRUE(m_window.menus()->settingsAction()->isEnabled());
    ASSERT_TRUE(m_window.menus()->aboutAction()->isEnabled());

    // A tab other than "about" is stored first. Were the settings item to write a tab of its own,
    // the check below would no longer find "models".
    m_prefs.setValue(kSettingsTabKey, QStringLiteral("models"));
    m_window.menus()->settingsAction()->trigger();
    EXPECT_EQ(requested.size(), 1);
    EXPECT_EQ(m_prefs.stringValue(kSettingsTabKey), QStringLiteral("models")) << "Settings… opens the stored tab";

    // Unlike the settings item, this one replaces the stored tab before it asks, and the request
    // count goes from 1 to 2.
    m_window.menus()->aboutAction()->trigger();
    EXPECT_EQ(requested.size(), 2);
    EXPECT_EQ(m_prefs.stringValue(kSettingsTabKey), QStringLiteral("about"));
    EXPECT_EQ(delegate->model(), nullptr);
}

TEST_F(SettingsRequestTest, TheModelsRequestReachesTheDelegate)
{
    auto delegate = makeDelegate([] { return DatabaseManager::makeInMemoryQueue(); });
    QSignalSpy ready(delegate.get(), &AppDelegate::modelReady);
    QSignalSpy requested(delegate.get(), &AppDelegate::settingsRequested);
    delegate->finishLaunching(false, true);
    ASSERT_TRUE(test::spinUntil([&] { return delegate->model() != nullptr; }));
    EXPECT_EQ(ready.size(), 1);
    // The spy listens to the delegate, not the model, so a count of 1 shows that the model's
    // request was passed on.
    delegate->model()->openSettings(QStringLiteral("toolDock"));
    EXPECT_EQ(requested.size(), 1);
    EXPECT_EQ(m_prefs.stringValue(kSettingsTabKey), QStringLiteral("toolDock"));
    m_window.menus()->aboutAction()->trigger();
    EXPECT_EQ(requested.size(), 2);
    EXPECT_EQ(m_prefs.stringValue(kSettingsTabKey), QStringLiteral("about"));
}

} // namespace
} // namespace zelvo
