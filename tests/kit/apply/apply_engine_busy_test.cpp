// Two programs on one database: while a run goes on, another process (a second connection, as kitctl beside the
// application) holds a write transaction. Held briefly, the run waits and completes; held longer than the
// connection's wait, the run ends cleanly: what it did is recorded, the plan is partial and can be retried.

#include "tests/kit/apply/apply_engine_fixture.h"

#include "kit/base/clock.h"
#include "kit/fileref/own_file_operations.h"

#include <sqlite3.h>

#include <chrono>
#include <csignal>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace zelvo::test {
namespace {

using namespace std::chrono_literals;

/// A child process with its own connection that takes the database's write lock when told to and keeps it for
/// `hold`, or without one until it is told to let go.
class LockHolder
{
public:
    LockHolder(const QString &databasePath, std::optional<std::chrono::milliseconds> hold)
    {
        if (::pipe(m_go) != 0 || ::pipe(m_locked) != 0) {
            ADD_FAILURE() << "pipe";
            return;
        }
        m_pid = ::fork();
        if (m_pid == 0) {
            // The child keeps only its own ends: once the parent closes the go pipe, the child's reads see its end.
            ::close(m_go[1]);
            ::close(m_locked[0]);
            char byte = 0;
            sqlite3 *handle = nullptr;
            if (sqlite3_open(QFile::encodeName(databasePath).constData(), &handle) != SQLITE_OK
                || ::read(m_go[0], &byte, 1) != 1
                || sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
                ::_exit(2);
            [[maybe_unused]] const ssize_t told = ::write(m_locked[1], "L", 1);
            if (hold) {
                ::usleep(useconds_t(std::chrono::microseconds(*hold).count()));
            } else {
                [[maybe_unused]] const ssize_t released = ::read(m_go[0], &byte, 1);
            }
            ::_exit(sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK ? 0 : 3);
        }
        // The parent keeps only its own ends, so a child that dies early is seen as the end of its pipe.
        ::close(std::exchange(m_go[0], -1));
        ::close(std::exchange(m_locked[1], -1));
    }
    ~LockHolder()
    {
        if (m_pid > 0 && !m_waited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        for (int fd : {m_go[0], m_go[1], m_locked[0], m_locked[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
    }

    /// Tells the child to take the lock and waits until it has it.
    void lock()
    {
        char byte = 'G';
        ASSERT_EQ(::write(m_go[1], &byte, 1), 1);
        ASSERT_EQ(::read(m_locked[0], &byte, 1), 1);
    }
    /// Tells a child that holds its lock without a time to let go, without waiting for it.
    void release()
    {
        if (m_go[1] >= 0)
            ::close(std::exchange(m_go[1], -1));
    }
    /// The child's exit code once it committed and ended.
    int wait()
    {
        // The end of its pipe lets a child go, and ends one never told to lock.
        release();
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_waited = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    int m_go[2] = {-1, -1};
    int m_locked[2] = {-1, -1};
    pid_t m_pid = -1;
    bool m_waited = false;
};

class ApplyEngineBusyTest : public ApplyEngineFixture
{
public:
    /// A plan of a move, a trash and a move whose run meets the other process's lock right after its first rename.
    struct Run
    {
        QString planId;
        QString a, b, c;
        QString aTarget, cTarget;
        std::optional<ApplyEngine::ExecutionReport> report;
        std::optional<ApplyEngine::EngineError> error;
    };

    static constexpr std::chrono::milliseconds busyWait = 5000ms;

    /// How long the other process keeps its lock once the run has met it.
    enum class Hold {
        /// A fifth of a second, well within this connection's wait.
        Briefly,
        /// One and a half waits: the trash's write waits and fails, ending the run waits again and gets through.
        PastTheFirstWait,
        /// Until the run has ended.
        PastBothWaits,
    };

    Run runHeld(Hold hold)
    {
        Run run;
        const QString aRef = addFile(QStringLiteral("a.txt"), "a", &run.a);
        const QString bRef = addFile(QStringLiteral("b.txt"), "b", &run.b);
        const QString cRef = addFile(QStringLiteral("c.txt"), "c", &run.c);
        run.aTarget = work.filePath(QStringLiteral("d/a.txt"));
        run.cTarget = work.filePath(QStringLiteral("d/c.txt"));
        work.makeDir(QStringLiteral("d"));

        // This program's connection waits a few seconds for the other one, as the application's does. The other
        // process lets go at a point of the run rather than after a time (except the brief hold, far within the
        // wait): on a loaded machine the run may reach its writes, or the other process its commit, a good while
        // late.
        DatabaseQueue::Options options;
        options.busyTimeout = busyWait;
        const auto connection = DatabaseQueue::open(dbDir.filePath(QStringLiteral("db.sqlite")), options);
        // The engine's clock stands still, so no group of writes is committed for its age: however slow the run, the
        // first write that meets the lock is the trash's reservation.
        ApplyEngine busyEngine(connection, files, std::make_shared<ManualClock>(clockTime),
                               std::make_shared<OwnFileOperations>());
        SessionStore(connection).beginApplying(spaceId);
        const PlanRecord plan = busyEngine.freeze(
            draftOf({item(aRef, Op::Move, run.a, run.aTarget), item(bRef, Op::Trash, run.b, {}),
                     item(cRef, Op::Move, run.c, run.cTarget)}),
            spaceId, PlanRecord::Kind::Apply, at(1));
        run.planId = plan.id;

        // Past the first wait: the trash's write is on record before anything of it is on disk, so no file call
        // of the run comes between its failing write and the run's end. The other process lets go half a wait after
        // the first one failed; the run reaches that write within moments of the lock (a few stat calls).
        const std::optional<std::chrono::milliseconds> holdFor = hold == Hold::Briefly ? std::optional(200ms)
            : hold == Hold::PastTheFirstWait                                          ? std::optional(busyWait * 3 / 2)
                                                                                      : std::nullopt;
        LockHolder other(dbDir.filePath(QStringLiteral("db.sqlite")), holdFor);
        bool locked = false;
        faults->beforeCall = [&](Call call, const QString &path) {
            if (!locked && call == Call::RenameNoReplace && path == run.aTarget) {
                locked = true;
                other.lock();
            }
        };
        try {
            run.report = busyEngine.execute(plan.id, std::nullopt, 0, at(2));
        } catch (const ApplyEngine::EngineError &error) {
            run.error = error;
        }
        faults->beforeCall = nullptr;
        EXPECT_EQ(other.wait(), 0) << "the other process could not take or release its lock";
        // What every caller does when a run ends, however it ends.
        SessionStore(connection).endApplying(spaceId);
        return run;
    }
};

TEST_F(ApplyEngineBusyTest, LockHeldBrieflyByAnotherProcessOnlyDelaysTheRun)
{
    const Run run = runHeld(Hold::Briefly);
    ASSERT_FALSE(run.error) << run.error->what();
    ASSERT_TRUE(run.report);
    EXPECT_EQ(run.report->finalStatus, PlanStatus::Applied);
    EXPECT_EQ(run.report->done, 3);
    EXPECT_EQ(contentsOf(run.aTarget), QByteArray("a"));
    EXPECT_EQ(contentsOf(run.cTarget), QByteArray("c"));
    EXPECT_EQ(trashEntries(), QStringList{QStringLiteral("b.txt")});
    EXPECT_EQ(eventsOf(run.planId), QStringList({QStringLiteral("plan_frozen"), QStringLiteral("apply_started"),
                                                 QStringLiteral("apply_finished")}));
}

TEST_F(ApplyEngineBusyTest, LockHeldPastTheWaitEndsTheRunPartialWithTheSpaceActive)
{
    // The trash's reservation write waits and fails; ending the run waits again and gets through.
    const Run run = runHeld(Hold::PastTheFirstWait);
    ASSERT_TRUE(run.error);
    EXPECT_EQ(*run.error, ApplyEngine::EngineError::databaseBusy(run.planId, PlanStatus::Partial));
    EXPECT_NE(std::string(run.error->what()).find("in use by another program"), std::string::npos);

    EXPECT_EQ(plan(run.planId).status, PlanStatus::Partial);
    const std::vector<PlanItemRecord> items = itemsOf(run.planId);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].status, ItemStatus::Done); // the move before the lock is recorded
    EXPECT_EQ(items[1].status, ItemStatus::Pending);
    EXPECT_FALSE(items[1].trashedPath);
    EXPECT_EQ(items[2].status, ItemStatus::Pending);
    EXPECT_EQ(contentsOf(run.aTarget), QByteArray("a"));
    EXPECT_EQ(contentsOf(run.b), QByteArray("b"));
    EXPECT_EQ(contentsOf(run.c), QByteArray("c"));
    EXPECT_TRUE(trashEntries().isEmpty());
    EXPECT_TRUE(trashInfoEntries().isEmpty()) << "the reservation was given back";
    EXPECT_EQ(eventsOf(run.planId).last(), QStringLiteral("apply_finished"));
    const std::optional<SessionRecord> space
        = queue->read([&](Database &db) { return SessionRecord::fetchOne(db, spaceId); });
    EXPECT_EQ(space->status, SessionRecord::Status::Active);

    // Once the other program is done, a retry finishes the plan.
    EXPECT_EQ(engine->retryFailed(run.planId, 0, at(5)).finalStatus, PlanStatus::Applied);
    EXPECT_EQ(contentsOf(run.cTarget), QByteArray("c"));
    EXPECT_EQ(trashEntries(), QStringList{QStringLiteral("b.txt")});
}

TEST_F(ApplyEngineBusyTest, LockHeldPastBothWaitsLeavesThePlanToRecovery)
{
    const Run run = runHeld(Hold::PastBothWaits);
    ASSERT_TRUE(run.error);
    EXPECT_EQ(*run.error, ApplyEngine::EngineError::databaseBusy(run.planId, PlanStatus::Applying));
    EXPECT_EQ(plan(run.planId).status, PlanStatus::Applying);

    const ApplyEngine::RecoveryReport recovered = engine->recoverInterruptedRuns(at(6));
    ASSERT_EQ(recovered.closedPlans.size(), 1u);
    EXPECT_EQ(recovered.closedPlans[0].finalStatus, PlanStatus::Partial);
    const std::vector<PlanItemRecord> items = itemsOf(run.planId);
    EXPECT_EQ(items[0].status, ItemStatus::Done) << "judged by identity";
    EXPECT_EQ(ref(items[0].fileRefId).currentPath, run.aTarget);
    EXPECT_EQ(contentsOf(run.b), QByteArray("b"));
}

} // namespace
} // namespace zelvo::test
