// Taking the open space out of the archive through the commands: the status is written on a worker, the answer waits
// for it and says what the space is now, and a space released meanwhile is answered without.

#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/store/session_store.h"
#include "tests/kit/coordinator/watching_fixture.h"
#include "tests/support/held_pool.h"
#include "tests/support/statements_by_thread.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo::test {
namespace {

using nlohmann::json;

/// Lets background work finish as a script does between its steps.
class SettlingSpace final : public CommandSpace
{
public:
    using CommandSpace::CommandSpace;

    void settle() override
    {
        for (int round = 0; round < 20; ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            const bool idle = NamedPools::drain(500);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (idle && NamedPools::isIdle())
                return;
        }
    }
};

/// Each way to reactivate the open space, and how its answer reads.
struct ReactivationCommand
{
    const char *id;
    std::function<json(const QString &sessionId)> arguments;
    /// Whether the answer says the space is active again.
    std::function<bool(const json &answer)> saysActive;
};

class ReactivationCommandsTest : public WatchingFixture
{
protected:
    void SetUp() override
    {
        WatchingFixture::SetUp();
        coordinator = open();
        space = std::make_unique<SettlingSpace>(*coordinator);
        QCoro::waitFor(coordinator->watching().archiveCurrentSession());
        ASSERT_TRUE(coordinator->editGate().isArchived());
    }

    static const CommandSpec &command(const char *id)
    {
        const CommandSpec *found = spaceCommandRegistry().find(QString::fromLatin1(id));
        EXPECT_NE(found, nullptr) << id;
        return *found;
    }

    SessionRecord::Status storedStatus() { return SessionStore(queue).session(sessionId).status; }

    static std::vector<ReactivationCommand> commands()
    {
        return {
            {"reactivate", [](const QString &) { return json::object(); },
             [](const json &answer) { return answer.at("reactivated").get<bool>(); }},
            {"workspace.reactivate", [](const QString &id) { return json{{"space", id.toStdString()}}; },
             [](const json &answer) { return answer.at("space").at("status") == "active"; }},
        };
    }

    std::shared_ptr<SessionCoordinator> coordinator;
    std::unique_ptr<SettlingSpace> space;
};

// The commands of a script and of the window's menus: the status is written on a worker, and the answer comes once it
// is stored, with the space editable again and its folders watched.
TEST_F(ReactivationCommandsTest, TheStatusIsWrittenOffTheGuiThreadAndTheAnswerWaitsForIt)
{
    for (const ReactivationCommand &c : commands()) {
        SCOPED_TRACE(c.id);
        if (!coordinator->editGate().isArchived()) {
            coordinator->watching().stopWatching(false);
            QCoro::waitFor(coordinator->watching().archiveCurrentSession());
        }
        ASSERT_TRUE(coordinator->editGate().isArchived());
        StatementsByThread statements(queue, {QStringLiteral("sessions")});
        const json answer = CommandRegistry::run(command(c.id), *space, c.arguments(sessionId));
        statements.stop();

        EXPECT_TRUE(c.saysActive(answer)) << answer.dump();
        EXPECT_EQ(storedStatus(), SessionRecord::Status::Active);
        EXPECT_FALSE(coordinator->editGate().isArchived());
        EXPECT_TRUE(coordinator->editGate().orderChangeAvailability().isAvailable());
        const QStringList writesOnGui = statements.onGuiThread().filter(QStringLiteral("UPDATE"));
        EXPECT_TRUE(writesOnGui.isEmpty()) << writesOnGui.join(u'\n').toStdString();
        EXPECT_FALSE(statements.onWorkers().filter(QStringLiteral("UPDATE")).isEmpty());
        EXPECT_TRUE(waitFor([&] { return coordinator->watching().watcher() != nullptr; }));
    }
    // A script's answer waits for the folder watch as well.
    coordinator->watching().stopWatching(false);
    QCoro::waitFor(coordinator->watching().archiveCurrentSession());
    const json answer = CommandRegistry::run(command("reactivate"), *space, json::object());
    EXPECT_EQ(answer, (json{{"reactivated", true}, {"watching", true}}));
    coordinator->watching().stopWatching(false);
}

// A write that fails: the space stays archived, in the store as on screen, and the answer says so.
TEST_F(ReactivationCommandsTest, AFailedWriteLeavesTheSpaceArchivedAndTheAnswerSaysSo)
{
    execute("CREATE TRIGGER refuse_status BEFORE UPDATE ON sessions BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    for (const ReactivationCommand &c : commands()) {
        SCOPED_TRACE(c.id);
        const json answer = CommandRegistry::run(command(c.id), *space, c.arguments(sessionId));
        EXPECT_FALSE(c.saysActive(answer)) << answer.dump();
        EXPECT_TRUE(coordinator->editGate().isArchived());
        EXPECT_EQ(storedStatus(), SessionRecord::Status::Archived);
        EXPECT_FALSE(coordinator->watching().watcher());
        EXPECT_FALSE(coordinator->watching().isStartingWatch());
    }
    EXPECT_EQ(CommandRegistry::run(command("reactivate"), *space, json::object()),
              (json{{"reactivated", false}, {"watching", false}}));
}

// The space released while its status is written (the window closed): the write still lands, and the answer is made
// without the space.
TEST_F(ReactivationCommandsTest, ASpaceReleasedWhileItsStatusIsWrittenIsAnsweredWithoutIt)
{
    const std::vector<ReactivationCommand> all = commands();
    for (const ReactivationCommand &c : all) {
        SCOPED_TRACE(c.id);
        if (!coordinator) {
            execute("UPDATE sessions SET status = 'archived' WHERE id = ?", {sessionId});
            coordinator = open();
            space = std::make_unique<SettlingSpace>(*coordinator);
        }
        ASSERT_TRUE(coordinator->editGate().isArchived());
        std::optional<QCoro::Task<json>> running;
        {
            HeldPool held(spaceStatusPool());
            running.emplace(CommandRegistry::start(command(c.id), *space, c.arguments(sessionId)));
            coordinator.reset();
            processEvents(); // the space is gone before its write lands
        }
        const json answer = QCoro::waitFor(std::move(*running));
        if (QLatin1String(c.id) == QLatin1String("reactivate"))
            EXPECT_EQ(answer, (json{{"reactivated", false}, {"watching", false}}));
        else
            EXPECT_TRUE(c.saysActive(answer)) << answer.dump(); // the record as stored
        EXPECT_EQ(storedStatus(), SessionRecord::Status::Active);
    }
}

} // namespace
} // namespace zelvo::test
