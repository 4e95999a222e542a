// The space operations through the registry: what each writes, what it refuses, how the open space follows its own
// records, and when all of them wait for the open space's placement.

#include "kit/commands/command_argument_error.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/base/clock.h"
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"
#include "kit/workspace/workspace_service.h"
#include "tests/kit/coordinator/coordinator_fixture.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>

namespace zelvo::test {
namespace {

using nlohmann::json;

// Works with two spaces: the one the coordinator has open (sessionId, named "Space") and a second
// one, other, that is only a record in the database. Commands go through a single CommandSpace
// over the open coordinator, while results are read back through a new SessionStore on the same
// queue, so a check does not rest on the command's own answer.
class WorkspaceCommandsTest : public CoordinatorFixture
{
protected:
    // The order matters: the base fixture comes first, the second space is created through its
    // queue, and the command space can only be built once there is a coordinator to refer to.
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        other = SessionStore(queue).createSession("Other", {}, at(0)).id;
        coordinator = open();
        space = std::make_unique<CommandSpace>(*coordinator);
    }

    // Exceptions from the command pass straight through, which the refusal tests rely on. Nothing
    // is drained afterwards, so the checks see the state as it is when the command returns.
    json run(const char *id, const json &arguments)
    {
        const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(id));
        EXPECT_NE(command, nullptr) << id;
        return CommandRegistry::run(*command, *space, arguments);
    }

    // Reads the database on every call, so a record fetched before a command does not show what
    // the command changed.
    SessionRecord record(const QString &id) const { return SessionStore(queue).session(id); }
    QStringList order() const
    {
        QStringList ids;
        for (const SessionRecord &session : SessionStore(queue).listSessions())
            ids.append(session.id);
        return ids;
    }

    QString other;
    std::shared_ptr<SessionCoordinator> coordinator;
    // Declared after the coordinator it was built from, so it is destroyed first.
    std::unique_ptr<CommandSpace> space;
};

TEST_F(WorkspaceCommandsTest, EachOperationWritesTheSpaceItNames)
{
    const std::string target = other.toStdString();
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString source = folder.path();
    // One command, its arguments, and what the stored record must look like afterwards.
    struct Case
    {
        const char *id;
        json arguments;
        // A std::function and not a plain function pointer, because the two source checks capture
        // the temporary folder's path.
        std::function<void(const SessionRecord &)> check;
    };
    // The cases run in order on the same space and build on each other: the description is set
    // before it is cleared, the source added before it is removed, the space archived before it is
    // reactivated. Swapped round, the removal would pass without having removed anything. The
    // rename also shows trimming: the outer spaces and the newline go, the space between the two
    // words stays.
    const Case cases[] = {
        {"workspace.rename", {{"space", target}, {"name", "  旅行 照片 \n"}},
         [](const SessionRecord &r) { EXPECT_EQ(r.name, QStringLiteral("旅行 照片")); }},
        {"workspace.setDescription", {{"space", target}, {"description", "notes"}},
         [](const SessionRecord &r) { EXPECT_EQ(r.spaceDescription, QStringLiteral("notes")); }},
        {"workspace.setDescription", {{"space", target}, {"description", nullptr}},
         [](const SessionRecord &r) { EXPECT_FALSE(r.spaceDescription); }},
        {"workspace.setColor", {{"space", target}, {"color", "#FF8800"}},
         [](const SessionRecord &r) { EXPECT_EQ(r.color, QStringLiteral("#FF8800")); }},
        {"workspace.setBaseDir", {{"space", target}, {"baseDir", "/data/base"}},
         [](const SessionRecord &r) { EXPECT_EQ(r.baseDir, QStringLiteral("/data/base")); }},
        {"workspace.addSource", {{"space", target}, {"path", source.toStdString()}},
         [&](const SessionRecord &r) { EXPECT_TRUE(r.sourcePaths.contains(source)); }},
        {"workspace.removeSource", {{"space", target}, {"path", source.toStdString()}},
         [&](const SessionRecord &r) { EXPECT_FALSE(r.sourcePaths.contains(source)); }},
        {"workspace.archive", {{"space", target}},
         [](const SessionRecord &r) { EXPECT_EQ(r.status, SessionRecord::Status::Archived); }},
        {"workspace.reactivate", {{"space", target}},
         [](const SessionRecord &r) { EXPECT_EQ(r.status, SessionRecord::Status::Active); }},
    };
    for (const Case &c : cases) {
        // Some command ids appear twice, so the arguments are part of the trace to tell the cases
        // apart.
        SCOPED_TRACE(std::string(c.id) + " " + c.arguments.dump());
        const json answer = run(c.id, c.arguments);
        const SessionRecord stored = record(other);
        c.check(stored);
        // The answer is the stored record.
        EXPECT_EQ(answer["space"]["id"], target);
        // Compared with the stored name, not the argument, so after the rename the answer must
        // carry the trimmed form.
        EXPECT_EQ(answer["space"]["name"], stored.name.toStdString());
    }
    // The open space is left as it was.
    EXPECT_EQ(record(sessionId).name, QStringLiteral("Space"));
    EXPECT_EQ(record(sessionId).status, SessionRecord::Status::Active);
}

TEST_F(WorkspaceCommandsTest, RefusalsNameTheArgumentAndWriteNothing)
{
    const std::string target = other.toStdString();
    // In turn: a name of spaces only, a placement that is neither "before" nor "after", removal of
    // the space that is open, and a call without its required space.
    const json bad[][2] = {
        {"workspace.rename", {{"space", target}, {"name", "   "}}},
        {"workspace.move", {{"space", target}, {"target", sessionId.toStdString()}, {"placement", "above"}}},
        {"workspace.remove", {{"space", sessionId.toStdString()}}},
        {"workspace.archive", json::object()},
    };
    // Matched to the cases by index: a case added above needs its argument name at the same
    // position here.
    const char *names[] = {"name", "placement", "space", "space"};
    for (size_t i = 0; i < std::size(bad); ++i) {
        const std::string id = bad[i][0].get<std::string>();
        SCOPED_TRACE(id);
        // Only an argument error counts as a refusal here; any other exception escapes the loop
        // and fails the test.
        try {
            run(id.c_str(), bad[i][1]);
            ADD_FAILURE() << "not refused";
        } catch (const CommandArgumentError &error) {
            EXPECT_NE(std::string(error.what()).find(names[i]), std::string::npos) << error.what();
        }
    }
    EXPECT_EQ(record(other).name, QStringLiteral("Other"));
    EXPECT_EQ(record(other).status, SessionRecord::Status::Active);
    EXPECT_EQ(order().size(), 2);
}

TEST_F(WorkspaceCommandsTest, MovingAndRemovingChangeTheList)
{
    // The starting order is read, not assumed, so the test holds whichever of the two spaces is
    // listed first.
    const QStringList before = order();
    ASSERT_EQ(before.size(), 2);
    const QString first = before[0];
    const QString second = before[1];
    EXPECT_EQ(run("workspace.move", {{"space", second.toStdString()}, {"target", first.toStdString()},
                                     {"placement", "before"}})["moved"],
              true);
    EXPECT_EQ(order(), QStringList({second, first}));
    // An unknown target moves nothing.
    EXPECT_EQ(run("workspace.move", {{"space", second.toStdString()}, {"target", "nowhere"},
                                     {"placement", "after"}})["moved"],
              false);
    // The unknown target is answered with false and not with an exception, so the unchanged order
    // has to be checked separately.
    EXPECT_EQ(order(), QStringList({second, first}));

    // The second space is used because the open one cannot be removed, as the refusals above show.
    run("workspace.archive", {{"space", other.toStdString()}});
    // The archived-spaces sheet reads this list: the archived space alone.
    const std::vector<SessionRecord> archived = WorkspaceService(queue, Clock::system()).archivedSpaces();
    ASSERT_EQ(archived.size(), 1u);
    EXPECT_EQ(archived[0].id, other);
    EXPECT_EQ(run("workspace.remove", {{"space", other.toStdString()}})["removed"], other.toStdString());
    EXPECT_EQ(order(), QStringList({sessionId}));
    const json listed = run("workspace.list", json::object());
    ASSERT_EQ(listed["spaces"].size(), 1u);
    EXPECT_EQ(listed["spaces"][0]["id"], sessionId.toStdString());
}

// The edit gate is state held by the coordinator, apart from the database row. Both are checked
// after each command, and they must agree as soon as the command returns.
TEST_F(WorkspaceCommandsTest, TheOpenSpaceFollowsItsOwnArchiveAndReactivation)
{
    const std::string self = sessionId.toStdString();
    run("workspace.archive", {{"space", self}});
    EXPECT_EQ(record(sessionId).status, SessionRecord::Status::Archived);
    // A store write alone would leave the open space editable.
    EXPECT_TRUE(coordinator->editGate().isArchived());
    EXPECT_FALSE(coordinator->editGate().orderChangeAvailability().isAvailable());

    run("workspace.reactivate", {{"space", self}});
    EXPECT_EQ(record(sessionId).status, SessionRecord::Status::Active);
    EXPECT_FALSE(coordinator->editGate().isArchived());
    EXPECT_TRUE(coordinator->editGate().orderChangeAvailability().isAvailable());
}

TEST_F(WorkspaceCommandsTest, ASpaceARunHoldsApplyingIsNotArchivedAndTheCallerIsTold)
{
    // The run that holds a space applying returns it to active when it ends: archived meanwhile, the run could not,
    // and its finished work would be reported as failed.
    for (const QString &id : {sessionId, other}) {
        SCOPED_TRACE(id == sessionId ? "the open space" : "another space");
        // Puts the space in the Applying status, as a run would, without starting one.
        SessionStore(queue).beginApplying(id);
        try {
            run("workspace.archive", {{"space", id.toStdString()}});
            ADD_FAILURE() << "not refused";
        } catch (const SessionStore::StoreError &error) {
            // The error is compared as a whole, including the id, so a refusal that names the
            // wrong space fails.
            EXPECT_EQ(error, SessionStore::StoreError::sessionApplying(id));
        }
        EXPECT_EQ(record(id).status, SessionRecord::Status::Applying);
        EXPECT_FALSE(record(id).archivedAt.has_value());
        // The gate belongs to the open space, so it must stay unarchived in both rounds, also when
        // the refused command named the other space.
        EXPECT_FALSE(coordinator->editGate().isArchived());
        // Has to be inside the loop: if the open space were still held, the archive after the loop
        // would be refused as well.
        SessionStore(queue).endApplying(id);
    }
    // The open space took changes again at once, and archives once the run is over.
    EXPECT_TRUE(coordinator->editGate().orderChangeAvailability().isAvailable());
    run("workspace.archive", {{"space", sessionId.toStdString()}});
    EXPECT_EQ(record(sessionId).status, SessionRecord::Status::Archived);
    EXPECT_TRUE(coordinator->editGate().isArchived());
}

TEST_F(WorkspaceCommandsTest, EveryWriteWaitsWhileTheOpenSpacePlacesNewFiles)
{
    coordinator->editGate().beginIngestPlacement();
    // Taken from the gate once and then expected of each write below, so the commands must pass on
    // the gate's own reason and not one of their own.
    const std::optional<QString> reason = coordinator->editGate().orderChangeAvailability().reason();
    ASSERT_TRUE(reason);
    // Walks the registry instead of a fixed list, so a command added to the Workspaces area is
    // covered at once. It is taken for a write unless its id is added to the reads below.
    for (const CommandSpec &command : spaceCommandRegistry().commands()) {
        if (command.area != CommandArea::Workspaces)
            continue;
        // Only asks whether the command may run; nothing is executed, so no arguments are needed.
        const ActionAvailability availability = CommandRegistry::availability(command, *coordinator);
        const bool reads = command.id == u"workspace.list" || command.id == u"workspace.ignored";
        SCOPED_TRACE(command.id.toStdString());
        if (reads)
            EXPECT_TRUE(availability.isAvailable());
        else
            EXPECT_EQ(availability.reason(), reason);
    }
    // With the placement over, the check widens from the Workspaces area to the whole registry: no
    // command may stay blocked.
    coordinator->editGate().endIngestPlacement();
    for (const CommandSpec &command : spaceCommandRegistry().commands())
        EXPECT_TRUE(CommandRegistry::availability(command, *coordinator).isAvailable()) << command.id.toStdString();
}

} // namespace
} // namespace zelvo::test
