/*
 * Checks how the login item controller turns the system's numeric status into the one it presents,
 * and when it asks the system to change. A fake service holds the system status, logs register and
 * unregister calls, and can be told to fail or to take a given status afterwards. Construction and
 * refreshPresentedStatus only read; reconcile records what the user wants, makes at most one call,
 * and presents the status found after it.
 */
#include "app/shelf/shelf_login_item_controller.h"

#include "tests/app_shelf/fake_shelf_login_item_service.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo {
namespace {

using Status = ShelfLoginItemStatus;
using Service = ShelfLoginItemServicing;
using test::FakeShelfLoginItemService;

TEST(ShelfLoginItemController, ANewControllerReadsTheStatusOnceAndShowsNotFoundAsNotRegistered)
{
    const std::pair<int, Status> cases[] = {
        {Service::statusNotRegistered, Status::NotRegistered},
        {Service::statusEnabled, Status::Enabled},
        {Service::statusRequiresApproval, Status::RequiresApproval},
        {Service::statusNotFound, Status::NotRegistered},
        {9, Status::NotRegistered},
    };
    // The value 9 matches none of the service's constants and is treated like not found. Before
    // any reconciliation, not found is presented as not registered, and the empty call log shows
    // that construction changes nothing in the system.
    for (const auto &[system, expected] : cases) {
        auto service = std::make_shared<FakeShelfLoginItemService>();
        service->systemStatus = system;
        ShelfLoginItemController controller(service);
        EXPECT_EQ(controller.status(), expected) << system;
        EXPECT_FALSE(controller.lastErrorDescription());
        EXPECT_TRUE(service->calls.isEmpty());
    }
}

TEST(ShelfLoginItemController, ReconcilingCallsTheSystemOnlyWhereTheStatusAsksForIt)
{
    struct Case
    {
        const char *name;
        bool wanted;
        int system;
        // The system status once the call has succeeded. It is given to both register and
        // unregister below, which is harmless because a case makes at most one of the two calls.
        std::optional<int> afterCall;
        std::optional<QString> failure;
        QStringList calls;
        // Not found is presented as such only when the item is wanted and registering did not
        // help; when it is not wanted, the same system value reads as not registered. Awaiting
        // approval is left alone if wanted, since the item is already registered, but is
        // unregistered if not.
        Status presented;
        std::optional<QString> error;
    };
    const QString refused = QStringLiteral("refused");
    const Case cases[] = {
        {"wanted, not registered", true, Service::statusNotRegistered, Service::statusEnabled, {}, {"register"},
         Status::Enabled, {}},
        {"wanted, enabled", true, Service::statusEnabled, {}, {}, {}, Status::Enabled, {}},
        {"wanted, awaiting approval", true, Service::statusRequiresApproval, {}, {}, {}, Status::RequiresApproval, {}},
        {"wanted, not found and still not found", true, Service::statusNotFound, Service::statusNotFound, {},
         {"register"}, Status::NotFound, {}},
        {"wanted, not found and refused", true, Service::statusNotFound, {}, refused, {"register"}, Status::NotFound,
         refused},
        {"wanted, an unknown value counts as not found", true, 7, Service::statusEnabled, {}, {"register"},
         Status::Enabled, {}},
        {"not wanted, enabled", false, Service::statusEnabled, Service::statusNotRegistered, {}, {"unregister"},
         Status::NotRegistered, {}},
        {"not wanted, awaiting approval", false, Service::statusRequiresApproval, Service::statusNotRegistered, {},
         {"unregister"}, Status::NotRegistered, {}},
        {"not wanted, removal refused", false, Service::statusEnabled, {}, refused, {"unregister"}, Status::Enabled,
         refused},
        {"not wanted, not found", false, Service::statusNotFound, {}, {}, {}, Status::NotRegistered, {}},
        {"not wanted, not registered", false, Service::statusNotRegistered, {}, {}, {}, Status::NotRegistered, {}},
    };
    for (const Case &c : cases) {
        auto service = std::make_shared<FakeShelfLoginItemService>();
        service->systemStatus = c.system;
        service->statusAfterRegister = c.afterCall;
        service->statusAfterUnregister = c.afterCall;
        service->registerFailure = c.failure;
        service->unregisterFailure = c.failure;
        ShelfLoginItemController controller(service);
        controller.reconcile(c.wanted);
        EXPECT_EQ(service->calls, c.calls) << c.name;
        EXPECT_EQ(controller.status(), c.presented) << c.name;
        EXPECT_EQ(controller.lastErrorDescription(), c.error) << c.name;
        EXPECT_EQ(controller.wantsEnabled(), c.wanted) << c.name;
    }
}

TEST(ShelfLoginItemController, AnErrorLastsUntilTheNextReconciliationAndOnlyChangesAreAnnounced)
{
    auto service = std::make_shared<FakeShelfLoginItemService>();
    service->registerFailure = QStringLiteral("no room");
    ShelfLoginItemController controller(service);
    QSignalSpy statusSpy(&controller, &ShelfLoginItemController::statusChanged);
    QSignalSpy errorSpy(&controller, &ShelfLoginItemController::lastErrorDescriptionChanged);

    // The refused call leaves the system at not registered, the status already presented, so only
    // the error is announced.
    controller.reconcile(true);
    EXPECT_EQ(controller.lastErrorDescription(), QStringLiteral("no room"));
    EXPECT_EQ(statusSpy.count(), 0); // still not registered
    EXPECT_EQ(errorSpy.count(), 1);

    // Re-reading the status neither registers nor clears the error.
    controller.refreshPresentedStatus();
    EXPECT_EQ(service->calls, QStringList{QStringLiteral("register")});
    EXPECT_EQ(controller.lastErrorDescription(), QStringLiteral("no room"));

    // An approval given outside shows up when the status is read again.
    service->systemStatus = Service::statusRequiresApproval;
    controller.refreshPresentedStatus();
    EXPECT_EQ(controller.status(), Status::RequiresApproval);
    EXPECT_EQ(statusSpy.count(), 1);

    service->registerFailure.reset();
    // Puts the system back where registering is needed; left at awaiting approval, reconcile would
    // make no call. With the failure removed the call succeeds, and clearing the old error is the
    // second error change.
    service->systemStatus = Service::statusNotRegistered;
    controller.reconcile(true);
    EXPECT_FALSE(controller.lastErrorDescription());
    EXPECT_EQ(controller.status(), Status::Enabled);
    EXPECT_EQ(errorSpy.count(), 2);
}

} // namespace
} // namespace zelvo
