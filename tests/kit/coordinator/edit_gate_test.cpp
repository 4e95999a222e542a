#include "kit/base/named_pools.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/watch_and_ingest_testing.h"

#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/read_only_gate_copy.h"
#include "kit/store/session_store.h"
#include "kit/coordinator/core/prepared_workspace_canvas.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "tests/support/statements_by_thread.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zelvo::test {
namespace {

class EditGateTest : public CoordinatorFixture
{
};

TEST_F(EditGateTest, PlacementComesBeforeArchive)
{
    SessionStore(queue).archive(sessionId, at(1));
    const auto coordinator = open();
    EXPECT_TRUE(coordinator->editGate().isArchived());
    EXPECT_EQ(coordinator->editGate().orderChangeAvailability(),
              ActionAvailability::unavailable(ReadOnlyGateCopy::archivedSpaceReadOnly()));
    EXPECT_EQ(ReadOnlyGateCopy::archivedSpaceReadOnly(), QString("已归档空间是只读的，不能改动"));
    coordinator->editGate().beginIngestPlacement();
    EXPECT_EQ(coordinator->editGate().orderChangeUnavailableReason(), CanvasFeedbackLocalization::ingestPlacing());
    EXPECT_EQ(CanvasFeedbackLocalization::ingestPlacing(), QString("正在放到画布…"));
    EXPECT_FALSE(coordinator->editGate().canCreateOrder());
    coordinator->editGate().endIngestPlacement();
    coordinator->editGate().markActive();
    EXPECT_TRUE(coordinator->editGate().canCreateOrder());
    EXPECT_EQ(coordinator->editGate().orderChangeAvailability(), ActionAvailability::available());
}

struct ArchiveReadCase
{
    const char *name;
    bool archivedFirst;
    /// The space opens from a canvas read ahead, and whether that read its record.
    bool prepared;
    bool recordReadAhead;
    /// The space is archived after the canvas was read ahead, before it opens.
    bool archivedAfterRead;
    bool opensArchived;
    /// Whether the opening may read the space's record on the GUI thread.
    bool readsOnGuiThread;
};

// An archived space opens read-only: from the state read ahead with its canvas while nothing was written since, read
// where it opens otherwise.
TEST_F(EditGateTest, AnArchivedSpaceOpensReadOnlyWhereverItsStateWasRead)
{
    const std::vector<ArchiveReadCase> cases = {
        {"archived, read ahead", true, true, true, false, true, false},
        {"active, read ahead", false, true, true, false, false, false},
        {"archived after the read ahead", false, true, true, true, true, true},
        {"archived, the record not read ahead", true, true, false, false, true, true},
        {"archived, nothing read ahead", true, false, false, false, true, true},
    };
    for (const ArchiveReadCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens on a free connection: a worker of the case before still writing would leave its canvas
        // unchecked, and the archive state would then be read only once the check lands.
        NamedPools::drain();
        processEvents();
        SessionStore(queue).reactivate(sessionId, at(0));
        if (c.archivedFirst)
            SessionStore(queue).archive(sessionId, at(1));
        std::optional<PreparedWorkspaceCanvas> prepared;
        if (c.prepared) {
            prepared.emplace();
            prepared->database = queue;
            prepared->sessionId = sessionId;
            prepared->stamp = DatabaseStamp::read(*queue);
            prepared->snapshot = SnapshotPublisher::loadSnapshot(queue, sessionId);
            prepared->standsInWhenStale = true;
            if (c.recordReadAhead)
                prepared->isArchived =
                    SessionStore(queue).session(sessionId).status == SessionRecord::Status::Archived;
        }
        if (c.archivedAfterRead)
            SessionStore(queue).archive(sessionId, at(2));

        StatementsByThread statements(queue, {QStringLiteral("sessions")});
        const auto coordinator = open(prepared);
        statements.stop();
        EXPECT_EQ(coordinator->editGate().isArchived(), c.opensArchived);
        EXPECT_EQ(coordinator->editGate().orderChangeAvailability(),
                  c.opensArchived ? ActionAvailability::unavailable(ReadOnlyGateCopy::archivedSpaceReadOnly())
                                  : ActionAvailability::available());
        if (!c.readsOnGuiThread)
            EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();
        processEvents();
    }
}

struct BusyCase
{
    const char *name;
    std::function<void(SessionCoordinator &)> makeBusy;
    bool blocks;
};

// Coordinators of one database block a language change while busy; one of another database never does, and only
// coordinators of the switched database rebuild afterwards.
TEST_F(EditGateTest, LanguageChangeGuardAcrossTwoDatabases)
{
    const auto otherQueue = DatabaseQueue::openInMemory();
    DatabaseManager::migrator().migrate(*otherQueue);
    const QString otherSpace = SessionStore(otherQueue).createSession("Other", {}, at(0)).id;

    const std::vector<BusyCase> cases = {
        {"idle", [](SessionCoordinator &) {}, false},
        {"audit dock", [](SessionCoordinator &c) { AuditTesting::setAuditSessionActive(c.audit(), true); }, true},
    };
    for (const BusyCase &c : cases) {
        SCOPED_TRACE(c.name);
        processEvents();
        const auto here = open();
        const auto there = open({}, otherQueue, otherSpace);
        c.makeBusy(*there);
        EXPECT_FALSE(SessionCoordinator::hasLanguageChangeBlocker(queue.get()));
        EXPECT_EQ(SessionCoordinator::hasLanguageChangeBlocker(otherQueue.get()), c.blocks);
        c.makeBusy(*here);
        EXPECT_EQ(SessionCoordinator::hasLanguageChangeBlocker(queue.get()), c.blocks);
    }
    processEvents(); // (each iteration's coordinators are released before the next)
}

TEST_F(EditGateTest, UnderstandingAnywhereBlocksTheLanguageChange)
{
    SessionCoordinator::setUnderstandingActivityCount(1);
    EXPECT_TRUE(SessionCoordinator::hasLanguageChangeBlocker(queue.get()));
    SessionCoordinator::setUnderstandingActivityCount(0);
    EXPECT_FALSE(SessionCoordinator::hasLanguageChangeBlocker(queue.get()));
}

TEST_F(EditGateTest, LanguageChangeRebuildsOnlyCoordinatorsOfThatDatabase)
{
    const auto otherQueue = DatabaseQueue::openInMemory();
    DatabaseManager::migrator().migrate(*otherQueue);
    const QString otherSpace = SessionStore(otherQueue).createSession("Other", {}, at(0)).id;
    const auto first = open();
    const auto second = open();
    const auto there = open({}, otherQueue, otherSpace);
    {
        const auto released = open();
    }
    processEvents(); // the released coordinator is deleted; the registry skips it

    SessionCoordinator::refreshAfterLanguageChange(queue.get());
    EXPECT_EQ(first->publisher().fileInfoRevision(), 1);
    EXPECT_EQ(second->publisher().fileInfoRevision(), 1);
    EXPECT_EQ(there->publisher().fileInfoRevision(), 0);
}

TEST_F(EditGateTest, SpaceNameFallsBackToTheGenericName)
{
    const auto coordinator = open();
    EXPECT_EQ(coordinator->spaceName(), "Space");
    const auto unknown = open({}, {}, "NO-SUCH-SPACE");
    EXPECT_EQ(unknown->spaceName(), QString("空间"));
}

// The name is read once per revision of the space's record: while a long write holds the database (a merge of new
// files), asking for it again does not wait; a rename, which bumps the revision, is read at the next ask.
TEST_F(EditGateTest, TheSpaceNameIsReadOncePerRevisionOfTheRecord)
{
    const auto coordinator = open();
    EXPECT_EQ(coordinator->spaceName(), "Space");

    std::mutex lock;
    std::condition_variable changed;
    bool holding = false;
    bool answered = false;
    bool holdTimedOut = false;
    std::thread writer([&] {
        queue->write([&](Database &) {
            std::unique_lock guard(lock);
            holding = true;
            changed.notify_all();
            // Held until the name is answered; a read that waits behind it ends the hold after the time-out.
            holdTimedOut = !changed.wait_for(guard, std::chrono::seconds(20), [&] { return answered; });
        });
    });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return holding; });
    }
    const QString duringTheWrite = coordinator->spaceName();
    {
        const std::lock_guard guard(lock);
        answered = true;
    }
    changed.notify_all();
    writer.join();
    EXPECT_EQ(duringTheWrite, "Space");
    EXPECT_FALSE(holdTimedOut) << "the name was read behind the running write";

    SessionStore(queue).setName(sessionId, "Renamed");
    EXPECT_EQ(coordinator->spaceName(), "Space");
    coordinator->publisher().bumpSpaceMetaRevision();
    EXPECT_EQ(coordinator->spaceName(), "Renamed");
}

TEST_F(EditGateTest, SelectionKindAndSelectedGroups)
{
    const QString group = addGroup();
    const QString inGroup = addCard(addRef("/s/a.txt"), group);
    const QString alsoInGroup = addCard(addRef("/s/b.txt"), group);
    const QString loose = addCard(addRef("/s/c.txt"));
    const auto coordinator = open();

    coordinator->selection().selectCards({inGroup, alsoInGroup});
    EXPECT_EQ(coordinator->selection().selectedGroupIds(), QSet<QString>{group});
    EXPECT_EQ(coordinator->selection().kind().value,
              SelectionKind::Value(SelectionKind::MultiCard{{inGroup, alsoInGroup}}));
    coordinator->selection().selectCards({loose});
    EXPECT_TRUE(coordinator->selection().selectedGroupIds().isEmpty());
    coordinator->selection().selectGroup(group);
    coordinator->selection().selectAssociationId(QString("A"));
    EXPECT_EQ(coordinator->selection().kind().value, SelectionKind::Value(SelectionKind::Association{"A"}));
}

TEST_F(EditGateTest, AbandoningAnIngest)
{
    const auto coordinator = open();
    coordinator->watching().abandonInFlightIngest();
    EXPECT_EQ(coordinator->watching().ingestFlow().generation(), 0);

    QPromise<void> placement;
    const TaskHandle placing = startStandInIngest(*coordinator, placement);
    const qint64 begun = coordinator->watching().ingestFlow().generation(); // an ingest's start moves it on as well
    WatchAndIngestTesting::setIngestProgress(coordinator->watching(),
                                             IngestProgress{1, 3, IngestProgress::Phase::Placing, {}});
    coordinator->editGate().beginIngestPlacement();
    coordinator->watching().abandonInFlightIngest();
    EXPECT_EQ(coordinator->watching().ingestFlow().generation(), begun + 1);
    EXPECT_FALSE(coordinator->watching().ingestProgress());
    EXPECT_FALSE(placing.isCancelled());
    EXPECT_EQ(coordinator->watching().ingestFlow().task(), placing);

    coordinator->editGate().endIngestPlacement();
    coordinator->watching().abandonInFlightIngest();
    EXPECT_EQ(coordinator->watching().ingestFlow().generation(), begun + 2);
    EXPECT_TRUE(placing.isCancelled());
    EXPECT_FALSE(coordinator->watching().ingestFlow().task());
}

} // namespace
} // namespace zelvo::test
