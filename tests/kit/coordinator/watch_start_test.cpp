// Starting the folder watch of an open space: its set-up is read on a worker, and a start that is stopped,
// restarted or whose space goes while that read is in flight publishes nothing stale.

#include "tests/support/held_pool.h"
#include "tests/support/statements_by_thread.h"
#include "watching_fixture.h"

#include "kit/coordinator/core/watch_work.h"

namespace zelvo::test {
namespace {

/// The watch pool held: a start's set-up read waits.
class HeldWatchPool : public HeldPool
{
public:
    HeldWatchPool() : HeldPool(watchUtilityPool()) {}
};

class WatchStartTest : public WatchingFixture
{
protected:
    /// Open, its own start-up work (heals, back-fills) done, so that only what a test does is recorded.
    std::shared_ptr<SessionCoordinator> openSettled(std::optional<PreparedWorkspaceCanvas> prepared = {})
    {
        auto coordinator = open(std::move(prepared));
        settle(coordinator);
        return coordinator;
    }
    void settle(const std::shared_ptr<SessionCoordinator> &coordinator)
    {
        EXPECT_TRUE(waitFor([&] {
            NamedPools::drain(5);
            return !coordinator->hasPendingWatchWork() && NamedPools::isIdle();
        }));
    }
    bool watched(const std::shared_ptr<SessionCoordinator> &coordinator)
    {
        return waitFor([&] { return coordinator->watching().watcher() && !coordinator->hasPendingWatchWork(); });
    }
};

class WatchStartPathsTest;

struct StartCase
{
    const char *name;
    /// Opens the space (with whatever it was prepared with) and brings it to the moment of the start.
    std::function<std::shared_ptr<SessionCoordinator>(WatchStartPathsTest &)> openForStart;
};

class WatchStartPathsTest : public WatchStartTest, public ::testing::WithParamInterface<StartCase>
{
public:
    using WatchStartTest::addFileWithCard;
    using WatchStartTest::dir;
    using WatchStartTest::openSettled;
    using WatchStartTest::queue;
    using WatchStartTest::sessionId;
    using WatchStartTest::settle;
    using WatchStartTest::waitPending;
    using WatchStartTest::watched;
};

PreparedWorkspaceCanvas preparedFor(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId)
{
    PreparedWorkspaceCanvas prepared;
    prepared.database = db;
    prepared.sessionId = sessionId;
    prepared.watch = WatchAndIngest::prepareWatch(db, sessionId);
    return prepared;
}

// Every way a watch starts reads the space's record, references, stamp and decisions on a worker only.
TEST_P(WatchStartPathsTest, TheStartRunsNoStatementOnTheGuiThread)
{
    addFileWithCard(dir.writeFile("source/a.txt", "a"));
    const auto coordinator = GetParam().openForStart(*this);
    StatementsByThread statements(queue);
    coordinator->watching().startWatching();
    EXPECT_TRUE(watched(coordinator));
    statements.stop();
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();
    EXPECT_FALSE(statements.onWorkers().isEmpty());

    // And it watches: a new file is offered.
    const QString file = dir.writeFile("source/new.txt", "n");
    EXPECT_TRUE(waitPending(coordinator, file));
    coordinator->watching().stopWatching(false);
}

INSTANTIATE_TEST_SUITE_P(
    Paths, WatchStartPathsTest,
    ::testing::Values(
        StartCase{"fresh", [](WatchStartPathsTest &self) { return self.openSettled(); }},
        StartCase{"preparedAndCurrent",
                  [](WatchStartPathsTest &self) {
                      return self.openSettled(preparedFor(self.queue, self.sessionId));
                  }},
        StartCase{"preparedAndStale",
                  [](WatchStartPathsTest &self) {
                      PreparedWorkspaceCanvas prepared = preparedFor(self.queue, self.sessionId);
                      self.addFileWithCard(self.dir.writeFile("source/b.txt", "b")); // written since
                      return self.openSettled(std::move(prepared));
                  }},
        // A restart with offers pending filters them against the decisions read afresh.
        StartCase{"restartWithOffersPending",
                  [](WatchStartPathsTest &self) {
                      auto coordinator = self.openSettled();
                      coordinator->watching().startWatching();
                      EXPECT_TRUE(self.watched(coordinator));
                      const QString offered = self.dir.writeFile("source/offered.txt", "o");
                      EXPECT_TRUE(self.waitPending(coordinator, offered));
                      coordinator->watching().stopWatching(false);
                      self.settle(coordinator);
                      return coordinator;
                  }}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(WatchStartTest, AStopWhileTheSetUpIsReadInstallsNothing)
{
    const auto coordinator = openSettled();
    {
        HeldWatchPool held;
        coordinator->watching().startWatching();
        EXPECT_TRUE(coordinator->watching().isStartingWatch());
        EXPECT_TRUE(coordinator->hasPendingWatchWork());
        EXPECT_FALSE(coordinator->watching().watcher());
        coordinator->watching().stopWatching(false);
        EXPECT_FALSE(coordinator->watching().isStartingWatch());
    }
    settle(coordinator);
    EXPECT_FALSE(coordinator->watching().watcher());
    const QString file = dir.writeFile("source/late.txt", "l");
    processEvents();
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());

    // The next start is not held back by the one that was stopped.
    coordinator->watching().startWatching();
    EXPECT_TRUE(watched(coordinator));
    EXPECT_TRUE(waitPending(coordinator, file)); // found by the start's walk
    coordinator->watching().stopWatching(false);
}

// A restart asked while the set-up is read may follow a change that read missed: it reads again.
TEST_F(WatchStartTest, ARestartWhileTheSetUpIsReadWatchesTheChangedSources)
{
    const QString other = dir.makeDir("other");
    const auto coordinator = openSettled();
    {
        HeldWatchPool held;
        coordinator->watching().startWatching();
        SessionStore(queue).setSourcePaths(sessionId, {source, other});
        coordinator->watching().restartWatching();
        EXPECT_TRUE(coordinator->watching().isStartingWatch());
    }
    EXPECT_TRUE(watched(coordinator));
    const QString file = dir.writeFile("other/new.txt", "n");
    EXPECT_TRUE(waitPending(coordinator, file));
    coordinator->watching().stopWatching(false);
}

TEST_F(WatchStartTest, ASpaceClosedWhileTheSetUpIsReadIsLeftAlone)
{
    auto coordinator = openSettled();
    const std::weak_ptr<SessionCoordinator> weak = coordinator;
    {
        HeldWatchPool held;
        coordinator->watching().startWatching();
        coordinator->watching().stopWatching(true);
        coordinator.reset();
    }
    NamedPools::drain();
    processEvents();
    EXPECT_TRUE(weak.expired());
}

TEST_F(WatchStartTest, ASpaceReleasedWhileTheSetUpIsReadIsLeftAlone)
{
    auto coordinator = openSettled();
    const std::weak_ptr<SessionCoordinator> weak = coordinator;
    {
        HeldWatchPool held;
        coordinator->watching().startWatching();
        coordinator.reset(); // gone without a stop: the read ends on its worker, and nothing resumes
        processEvents();
    }
    NamedPools::drain();
    processEvents();
    EXPECT_TRUE(weak.expired());
}

} // namespace
} // namespace zelvo::test
