// The shelf feature's runtime as the application delegate uses it: started with the launch, its switch reaching the
// delegate's presentation rules, the login item's status re-read when the application becomes active.

#include "app/shelf/shelf_feature_runtime.h"
#include "app/shelf/shelf_login_item_controller.h"
#include "app/shelf/shelf_preferences.h"
#include "app/shell/app_delegate.h"
#include "app/shell/app_startup.h"
#include "app/shell/main_window.h"
#include "kit/base/preferences.h"
#include "kit/database/database_opening.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app_shelf/fake_shelf_login_item_service.h"
#include "tests/support/temp_dir.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo {
namespace {

using Service = ShelfLoginItemServicing;

class ShelfFeatureLaunchTest : public ::testing::Test
{
protected:
    ShelfFeatureLaunchTest() : m_prefs(m_dir.filePath(QStringLiteral("prefs.conf"))) {}

    std::unique_ptr<AppDelegate> makeDelegate()
    {
        AppDelegate::Options options;
        options.opener = [] { return DatabaseManager::makeInMemoryQueue(); };
        options.trayAvailable = true;
        auto delegate = std::make_unique<AppDelegate>(&m_window, m_prefs, options);
        // The delegate gets a plain pointer to the fixture's runtime. It has to be set before
        // finishLaunching, which is what starts the runtime, and the fixture's members outlive
        // each test's delegate.
        delegate->setShelfFeatureRuntime(&m_runtime);
        return delegate;
    }

    // Runs the event loop until the start-up has left Launching, by success or by failure, so that
    // a delegate is not destroyed in the middle of it. The result of the wait is dropped, so a
    // timeout here does not fail the test.
    static void settle(AppDelegate &delegate)
    {
        test::spinUntil([&] { return delegate.startup().state() != AppStartup::State::Launching; });
    }

    test::TempDir m_dir;
    Preferences m_prefs;
    MainWindow m_window;
    std::shared_ptr<test::FakeShelfLoginItemService> m_service = std::make_shared<test::FakeShelfLoginItemService>();
    // The controller holds the fake service and the runtime refers to both the preferences and the
    // controller, so these members have to stay in this order.
    ShelfLoginItemController m_loginItems{m_service};
    ShelfFeatureRuntime m_runtime{m_prefs, m_loginItems};
};

TEST_F(ShelfFeatureLaunchTest, TheLaunchStartsTheRuntimeAndBecomingActiveReadsTheLoginItemAgain)
{
    m_prefs.setValue(QString::fromLatin1(ShelfPreferenceKeys::enabled), true);
    auto delegate = makeDelegate();
    delegate->finishLaunching(true, false);
    EXPECT_TRUE(m_runtime.isStarted());
    // The whole list is compared, which proves a single registration and no other call during the
    // launch.
    EXPECT_EQ(m_service->calls, QStringList{QStringLiteral("register")});
    EXPECT_EQ(m_loginItems.status(), ShelfLoginItemStatus::Enabled);
    EXPECT_EQ(delegate->policy(), ActivationPolicy::Accessory);

    // Removed outside the application: shown when the user comes back, and not registered again on its own.
    m_service->systemStatus = Service::statusNotRegistered;
    delegate->becameActive();
    EXPECT_EQ(m_loginItems.status(), ShelfLoginItemStatus::NotRegistered);
    EXPECT_EQ(m_service->calls.size(), 1);
    settle(*delegate);
}

TEST_F(ShelfFeatureLaunchTest, SwitchingTheShelfOffQuitsUnlessTheMainWindowIsOpen)
{
    for (const bool windowOpen : {false, true}) {
        SCOPED_TRACE(windowOpen ? "main window open" : "only the tray");
        m_prefs.setValue(QString::fromLatin1(ShelfPreferenceKeys::enabled), true);
        // The runtime is shared by both rounds and the first one leaves the shelf off, so it is
        // switched on again here before the next delegate is made.
        m_runtime.applyPreferences();
        auto delegate = makeDelegate();
        int terminations = 0;
        QObject::connect(delegate.get(), &AppDelegate::terminateRequested, [&] { ++terminations; });
        delegate->finishLaunching(true, false);
        if (windowOpen)
            delegate->openMainWindow();
        else
            m_window.hide();
        // A floating panel (the shelf) is no reason to stay.
        QWidget panel(nullptr, Qt::Tool);
        // The panel is a visible top-level window, so a rule that counted visible windows would
        // keep the application running in the first round.
        panel.show();

        m_prefs.setValue(QString::fromLatin1(ShelfPreferenceKeys::enabled), false);
        m_runtime.applyPreferences();
        // With only the tray left, losing the shelf asks for one termination. With the main window
        // open it asks for none, and the application becomes a regular one without a status item.
        EXPECT_EQ(terminations, windowOpen ? 0 : 1);
        EXPECT_FALSE(delegate->hasStatusItem());
        if (windowOpen) {
            EXPECT_EQ(delegate->policy(), ActivationPolicy::Regular);
        }
        // Only the last call is checked, because the fake service is shared and its list keeps
        // growing over both rounds.
        EXPECT_EQ(m_service->calls.last(), QStringLiteral("unregister"));
        settle(*delegate);
    }
}

} // namespace
} // namespace zelvo
