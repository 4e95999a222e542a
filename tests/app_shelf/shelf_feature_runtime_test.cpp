/*
 * Checks how two stored switches, one for the shelf and one for launch at login, turn into
 * registering or removing the login item. Each test writes preferences to a file in a temporary
 * directory, puts a fake service behind a real controller, hands both to the runtime and compares
 * the calls the service received. Building the runtime must leave the service alone; calls may
 * come from start and, later, from applyPreferences.
 */
#include "app/shelf/shelf_feature_runtime.h"

#include "app/shelf/shelf_login_item_controller.h"
#include "app/shelf/shelf_preferences.h"
#include "kit/base/preferences.h"
#include "tests/app_shelf/fake_shelf_login_item_service.h"
#include "tests/support/temp_dir.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace zelvo {
namespace {

using Service = ShelfLoginItemServicing;
using test::FakeShelfLoginItemService;

class ShelfFeatureRuntimeTest : public ::testing::Test
{
protected:
    // An empty value removes the key instead of writing false, so the defaults get tested too: a
    // missing shelf switch reads as off, a missing launch switch as on.
    void store(const char *key, std::optional<bool> value)
    {
        if (value)
            defaults.setValue(QString::fromLatin1(key), *value);
        else
            defaults.remove(QString::fromLatin1(key));
    }

    // Declared before defaults, whose file lives in it, so the directory outlives the preferences
    // object.
    test::TempDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("defaults.conf"))};
    std::shared_ptr<FakeShelfLoginItemService> service = std::make_shared<FakeShelfLoginItemService>();
};

TEST_F(ShelfFeatureRuntimeTest, TheLoginItemIsWantedOnlyWhileTheShelfAndLaunchAtLoginAreOn)
{
    struct Case
    {
        const char *name;
        std::optional<bool> enabled;
        std::optional<bool> launchAtLogin;
        int system;
        QStringList calls;
        ShelfLoginItemStatus presented;
    };
    // A call is expected only where the wanted state and the system's differ. Shelf on with launch
    // off and the item enabled gives one removal; the last row wants nothing, finds nothing
    // registered and makes no call.
    const Case cases[] = {
        {"shelf on, launch at login unset", true, {}, Service::statusNotRegistered, {"register"},
         ShelfLoginItemStatus::Enabled},
        {"shelf on, launch at login on", true, true, Service::statusNotRegistered, {"register"},
         ShelfLoginItemStatus::Enabled},
        {"shelf on, launch at login off", true, false, Service::statusEnabled, {"unregister"},
         ShelfLoginItemStatus::NotRegistered},
        {"shelf off, launch at login on, enabled", false, true, Service::statusEnabled, {"unregister"},
         ShelfLoginItemStatus::NotRegistered},
        {"shelf off, launch at login on, awaiting approval", false, true, Service::statusRequiresApproval,
         {"unregister"}, ShelfLoginItemStatus::NotRegistered},
        {"shelf never written", {}, {}, Service::statusNotRegistered, {}, ShelfLoginItemStatus::NotRegistered},
    };
    for (const Case &c : cases) {
        store(ShelfPreferenceKeys::enabled, c.enabled);
        store(ShelfPreferenceKeys::launchAtLogin, c.launchAtLogin);
        // A new fake for each case keeps the calls of one row out of the next.
        auto fake = std::make_shared<FakeShelfLoginItemService>();
        fake->systemStatus = c.system;
        ShelfLoginItemController controller(fake);
        ShelfFeatureRuntime runtime(defaults, controller);
        EXPECT_EQ(runtime.isEnabled(), c.enabled.value_or(false)) << c.name;
        EXPECT_EQ(runtime.launchAtLogin(), c.launchAtLogin.value_or(true)) << c.name;
        EXPECT_TRUE(fake->calls.isEmpty()) << c.name; // made, not started: the login item is left alone
        runtime.start();
        EXPECT_EQ(fake->calls, c.calls) << c.name;
        EXPECT_EQ(controller.status(), c.presented) << c.name;
    }
}

TEST_F(ShelfFeatureRuntimeTest, StartAppliesOnceAndASwitchIsReportedOnlyWhenTheFeatureChanged)
{
    // The system keeps saying "not registered", so every application of the preferences registers again.
    service->statusAfterRegister.reset();
    ShelfLoginItemController controller(service);
    ShelfFeatureRuntime runtime(defaults, controller);
    QList<bool> reported;
    // Set before start, because start itself reports the first change to true.
    runtime.onFeatureEnabledChanged = [&](bool enabled) { reported.append(enabled); };
    QSignalSpy enabledSpy(&runtime, &ShelfFeatureRuntime::isEnabledChanged);

    store(ShelfPreferenceKeys::enabled, true);
    runtime.start();
    // The service still says "not registered", so a second application would add another
    // "register". The single entry below shows that this call did nothing.
    runtime.start();
    EXPECT_TRUE(runtime.isStarted());
    EXPECT_EQ(service->calls, QStringList{QStringLiteral("register")});
    EXPECT_EQ(reported, QList<bool>{true});

    runtime.applyPreferences();
    EXPECT_EQ(reported, QList<bool>{true}); // unchanged: not reported again

    // This touches only the login item side. The shelf's own switch keeps its value, so the list
    // of reports must not grow.
    store(ShelfPreferenceKeys::launchAtLogin, false);
    runtime.applyPreferences();
    EXPECT_FALSE(runtime.launchAtLogin());
    EXPECT_EQ(reported, QList<bool>{true});

    store(ShelfPreferenceKeys::enabled, false);
    runtime.applyPreferences();
    EXPECT_EQ(reported, (QList<bool>{true, false}));
    // One signal for off to on and one for on to off; the applications in between, which left the
    // switch as it was, add none.
    EXPECT_EQ(enabledSpy.count(), 2);
}

} // namespace
} // namespace zelvo
