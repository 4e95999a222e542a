// A group's requests through the registry: subdividing it by the model, renaming it by hand and by the model. Each
// takes the group it acts on, and none of them does anything in a space that takes no changes.

#include "kit/commands/command_argument_error.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "tests/kit/coordinator/coordinator_fixture.h"

#include <QDeadlineTimer>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <string_view>

namespace zelvo::test {
namespace {

using nlohmann::json;

class GroupRequestCommandsTest : public CoordinatorFixture
{
protected:
    static json run(SessionCoordinator &coordinator, const char *id, const json &arguments)
    {
        const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(id));
        EXPECT_NE(command, nullptr) << id;
        CommandSpace space(coordinator);
        return CommandRegistry::run(*command, space, arguments);
    }

    /// Serves events until the menu command was produced, organize chose its models and its run ended; drops what it
    /// proposed.
    static bool endOrganize(SessionCoordinator &coordinator)
    {
        Organize &part = organize(coordinator);
        QDeadlineTimer deadline(20000);
        const auto producing = [&coordinator] { return commandController(coordinator).menuCommandsInFlight() > 0; };
        while (!deadline.hasExpired() && (producing() || part.choosingModelsTask() || part.smartOrganizeRunning())) {
            NamedPools::drain(10);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        part.cancelProposal();
        return !producing() && !part.choosingModelsTask() && !part.smartOrganizeRunning();
    }

    static constexpr const char *requestIds[] = {"runSubdivideGroupTool", "requestGroupRename",
                                                 "requestGroupSmartRename"};
};

TEST_F(GroupRequestCommandsTest, EachRequestTakesExactlyItsGroup)
{
    const QString group = addGroup();
    const auto coordinator = open();
    processEvents();
    coordinator->showCanvasUndoHint(QStringLiteral("cleared"));
    const json wrong[] = {json::object(), {{"group", 7}}, {{"group", group.toStdString()}, {"stray", true}}};
    for (const char *id : requestIds) {
        for (const json &arguments : wrong) {
            SCOPED_TRACE(std::string(id) + " " + arguments.dump());
            EXPECT_THROW(run(*coordinator, id, arguments), CommandArgumentError);
        }
    }
    // Refused before anything ran.
    EXPECT_FALSE(coordinator->groupEditing().pendingGroupEdit());
    EXPECT_EQ(coordinator->canvasUndoHint(), QStringLiteral("cleared"));
}

TEST_F(GroupRequestCommandsTest, TheRequestsActOnTheGroupAndDoNothingInAnArchivedSpace)
{
    const QString group = addGroup();
    addCard(addRef(QStringLiteral("/f/a.txt")), group);
    const auto coordinator = open();
    processEvents();
    // Renaming by the model says, once its model was chosen on a worker, why no suggestion starts (the split before
    // it still holds the space, or no model is configured); splitting produces its command, which starts the model's
    // run.
    const auto hinted = [&] {
        const QDeadlineTimer deadline(10000);
        while (coordinator->canvasUndoHint() == QStringLiteral("cleared") && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return coordinator->canvasUndoHint() && coordinator->canvasUndoHint() != QStringLiteral("cleared");
    };
    // The split may have gone on to its run, or to its proposal, before the call returns.
    const auto splitting = [&] {
        const Organize &part = organize(*coordinator);
        return commandController(*coordinator).menuCommandsInFlight() > 0 || bool(part.choosingModelsTask())
            || part.smartOrganizeRunning() || part.organizeProposal().has_value();
    };
    const auto renaming = [&] { return coordinator->groupEditing().pendingGroupEdit() == GroupEdit::rename(group); };
    const struct
    {
        const char *id;
        std::function<bool()> happened;
    } requests[] = {
        {"runSubdivideGroupTool", splitting},
        {"requestGroupRename", renaming},
        {"requestGroupSmartRename", hinted},
    };
    const auto reset = [&] {
        coordinator->showCanvasUndoHint(QStringLiteral("cleared"));
        coordinator->groupEditing().cancelGroupEdit();
    };
    const json arguments{{"group", group.toStdString()}};
    for (const auto &request : requests) {
        SCOPED_TRACE(request.id);
        reset();
        run(*coordinator, request.id, arguments);
        EXPECT_TRUE(request.happened());
        // The split's run ends here, so that its end does not clear the hint the next request gives.
        if (std::string_view(request.id) == "runSubdivideGroupTool")
            ASSERT_TRUE(endOrganize(*coordinator));
    }
    // The model's subdivision of a group the space does not have says nothing.
    reset();
    run(*coordinator, "runSubdivideGroupTool", {{"group", "NO-SUCH"}});
    EXPECT_EQ(coordinator->canvasUndoHint(), QStringLiteral("cleared"));
    // The split that started ends, and its proposal goes, before the space is archived.
    ASSERT_TRUE(endOrganize(*coordinator));

    ASSERT_TRUE(QCoro::waitFor(coordinator->watching().archiveCurrentSession()));
    for (const auto &request : requests) {
        SCOPED_TRACE(request.id);
        reset();
        run(*coordinator, request.id, arguments);
        EXPECT_FALSE(request.happened());
        EXPECT_EQ(coordinator->canvasUndoHint(), QStringLiteral("cleared"));
    }
}

} // namespace
} // namespace zelvo::test
