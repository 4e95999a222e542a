/*
 * Tests the background scan that detects relations between files, and the refresh that brings its
 * findings onto the canvas. A recorder replaces the detection pass, so tests can count passes, see
 * whether two overlap, hold one open and store findings from the worker. Requests made during a
 * scan fold into one follow-up, and a closed gate refuses them. After a pass, or after a placement
 * has ended, the relation groups are read on a worker and published without a GUI-thread read of
 * the relation tables. Where timing matters, tests wait for a scan generation and then compare
 * revisions, snapshots and the statements recorded per thread.
 */
#include "attachment_fake_view.h"
#include "coordinator_fixture.h"
#include "view_link_testing.h"

#include "tests/support/statements_by_thread.h"

#include "kit/fileref/file_ref_store.h"
#include "kit/relations/relation_store.h"

#include <atomic>
#include <mutex>

namespace zelvo::test {
namespace {

/// Counts the passes of every coordinator it is given to, and the most that ever ran at once.
struct PassRecorder
{
    // The counters are atomic because passes change them on worker threads while the test polls
    // them from its own.
    std::atomic<int> passes{0};
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    /// Optional work of each pass, on the worker thread.
    std::function<void(const std::shared_ptr<DatabaseQueue> &)> body;

    std::function<void(const std::shared_ptr<DatabaseQueue> &, const QDateTime &, const std::function<bool()> &)>
    pass()
    {
        // The returned function keeps a pointer to this recorder. The recorder must outlive each
        // coordinator it is given to, which is why the tests declare it first.
        return [this](const std::shared_ptr<DatabaseQueue> &db, const QDateTime &, const std::function<bool()> &) {
            const int now = ++running;
            int seen = mostAtOnce.load();
            // This raises the maximum without a lock. A failed exchange reloads the value seen,
            // and the loop ends once that value is no lower than this pass's count. With 1 stored
            // and a second pass entering, now is 2 and 2 gets written.
            while (now > seen && !mostAtOnce.compare_exchange_weak(seen, now)) {
            }
            QThread::msleep(15); // long enough that a second pass would overlap
            if (body)
                body(db);
            // The pass counts only after its body has run, so a test that sees the number rise can
            // rely on the body's work being done.
            ++passes;
            --running;
        };
    }
};

class RelationScanTest : public CoordinatorFixture
{
protected:
    std::shared_ptr<SessionCoordinator> openScanning(PassRecorder &recorder, const QString &space = {})
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.relationPass = recorder.pass();
        // An empty space means the fixture's own. The pass goes in through the services, so the
        // coordinator runs its normal scheduling around the recorder.
        return SessionCoordinator::create(queue, space.isEmpty() ? sessionId : space, at(0), services);
    }

    // The flow holds a task for as long as a scan is under way, so no task means idle.
    static bool idle(const SessionCoordinator &coordinator) { return !coordinator.related().relationScanFlow().task(); }

    /// Stores a duplicate relation between the two files, as a detection pass would.
    static void storeDuplicate(const std::shared_ptr<DatabaseQueue> &db, const QString &a, const QString &b)
    {
        // The key depends only on the first file, so storing the same pair again describes the
        // same group and adds no second one.
        RelationStore(db).upsert(RelationGroupRecord::Kind::Duplicate, "dup:" + a, "same bytes", std::nullopt,
                                 {{a, std::nullopt}, {b, std::nullopt}}, at(1), [] { return true; });
    }
};

TEST_F(RelationScanTest, RequestsDuringARunningScanFoldIntoExactlyOneFollowUp)
{
    PassRecorder recorder;
    const auto coordinator = openScanning(recorder);

    // The first call starts a scan at once and the next three find it running. They only mark a
    // request as pending, so the flow's generation stays at 1 instead of reaching 4.
    coordinator->related().scheduleRelationScan();
    for (int i = 0; i < 3; ++i)
        coordinator->related().scheduleRelationScan();
    EXPECT_EQ(coordinator->related().relationScanFlow().generation(), 1);
    EXPECT_TRUE(coordinator->related().relationScanPending());

    // The flow's generation counts scans started, while this one moves when a scan has ended.
    // Waiting for idleness as well makes sure the follow-up is over.
    ASSERT_TRUE(waitUntil([&] { return coordinator->related().relationScanGeneration() == 2 && idle(*coordinator); }));
    // One more turn of the event loop gives an unwanted third pass the chance to show itself.
    processEvents();
    EXPECT_EQ(recorder.passes, 2);
    EXPECT_EQ(coordinator->related().relationScanFlow().generation(), 2);
    EXPECT_FALSE(coordinator->related().relationScanPending());
}

TEST_F(RelationScanTest, RefusedGateStartsNothingAndLeavesNoPendingRequest)
{
    struct Case
    {
        const char *name;
        std::function<void(SessionCoordinator &)> close;
    };
    const QList<Case> cases = {
        {"ingest placement", [](SessionCoordinator &c) { c.editGate().beginIngestPlacement(); }},
        {"archived", [](SessionCoordinator &c) { c.editGate().markArchived(); }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        PassRecorder recorder;
        const auto coordinator = openScanning(recorder);
        testCase.close(*coordinator);
        coordinator->related().scheduleRelationScan();
        EXPECT_FALSE(coordinator->related().relationScanFlow().task());
        // A refused request must not be remembered either, or it would start a scan later that
        // nobody asked for at that time.
        EXPECT_FALSE(coordinator->related().relationScanPending());
        EXPECT_EQ(coordinator->related().relationScanFlow().generation(), 0);
    }
}

TEST_F(RelationScanTest, PassesOfTwoSpacesNeverOverlap)
{
    const QString other = SessionStore(queue).createSession("Other", {}, at(0)).id;
    PassRecorder recorder;
    const auto first = openScanning(recorder);
    // Both coordinators share the recorder, so its maximum covers passes across the two spaces.
    const auto second = openScanning(recorder, other);

    first->related().scheduleRelationScan();
    second->related().scheduleRelationScan();
    first->related().scheduleRelationScan();

    // The first space makes two requests, the second of which becomes a follow-up, and the other
    // space makes one: three passes in all. A maximum of 1 proves that they took turns.
    ASSERT_TRUE(waitUntil([&] { return idle(*first) && idle(*second) && recorder.passes == 3; }));
    EXPECT_EQ(recorder.mostAtOnce, 1);
}

TEST_F(RelationScanTest, ScanThatChangesRelationsRedrawsOnceWithoutAnimation)
{
    const QString a = addRef("/files/a.txt");
    const QString b = addRef("/files/b.txt");
    addCard(a);
    addCard(b);
    PassRecorder recorder;
    recorder.body = [&](const std::shared_ptr<DatabaseQueue> &db) { storeDuplicate(db, a, b); };
    const auto coordinator = openScanning(recorder);
    FakeCanvasView view;
    // The view is put in place directly, and the single apply expected below is the one caused by
    // the scan.
    ViewLinkTesting::setCanvasView(coordinator->viewLink(), &view);
    ASSERT_TRUE(coordinator->publisher().snapshotStamp().has_value());
    const qint64 revision = coordinator->publisher().relatedFilesRevision();

    coordinator->related().scheduleRelationScan();
    ASSERT_TRUE(waitUntil([&] { return coordinator->related().relationScanGeneration() == 1; }));

    EXPECT_EQ(coordinator->publisher().relatedFilesRevision(), revision + 1);
    // The groups were replaced within the existing snapshot, so the old stamp no longer describes
    // it and is cleared.
    EXPECT_FALSE(coordinator->publisher().snapshotStamp().has_value());
    ASSERT_EQ(coordinator->publisher().snapshot().relationGroups.size(), 1);
    ASSERT_EQ(view.applied.size(), 1);
    EXPECT_FALSE(view.applied.first().animate);
    EXPECT_EQ(view.applied.first().snapshot.relationGroups, coordinator->publisher().snapshot().relationGroups);

    // The same findings again: nothing moves.
    coordinator->related().scheduleRelationScan();
    // The wait is for the second generation, so the pass has really run and the unchanged revision
    // is not merely early.
    ASSERT_TRUE(waitUntil([&] { return coordinator->related().relationScanGeneration() == 2; }));
    EXPECT_EQ(coordinator->publisher().relatedFilesRevision(), revision + 1);
    EXPECT_EQ(view.applied.size(), 1);
}

// The groups shown after a pass are read on its worker; a card placed while the pass ran is read for at its end.
TEST_F(RelationScanTest, TheGroupsAfterAPassAreReadOnItsWorkerUnlessTheCardsChangedMeanwhile)
{
    const QString a = addRef("/files/a.txt");
    const QString b = addRef("/files/b.txt");
    const QString c = addRef("/files/c.txt");
    const QString d = addRef("/files/d.txt");
    addCard(a);
    addCard(b);
    PassRecorder recorder;
    recorder.body = [&](const std::shared_ptr<DatabaseQueue> &db) {
        storeDuplicate(db, a, b);
        storeDuplicate(db, c, d);
    };
    const auto coordinator = openScanning(recorder);
    {
        // Only statements containing "relation_" are recorded, split by the thread that ran them,
        // so other reads on the GUI thread do not count here.
        StatementsByThread statements(queue, {QStringLiteral("relation_")});
        coordinator->related().scheduleRelationScan();
        ASSERT_TRUE(waitUntil([&] { return coordinator->related().relationScanGeneration() == 1; }));
        // Recording ends before the checks, so statements that follow cannot blur the result.
        statements.stop();
        EXPECT_EQ(statements.onGuiThread(), QStringList());
        EXPECT_FALSE(statements.onWorkers().isEmpty());
    }
    // The pass stored two groups, but c and d have no cards yet, so only the group of a and b is
    // shown.
    ASSERT_EQ(coordinator->publisher().snapshot().relationGroups.size(), 1);

    // Cards of c and d arrive while the next pass runs: the groups read for the old cards would miss theirs.
    std::atomic<bool> passStarted{false};
    std::atomic<bool> mayEnd{false};
    recorder.body = [&](const std::shared_ptr<DatabaseQueue> &) {
        passStarted = true;
        // The worker is held here until the test lets it go. Without the release further down, the
        // pass would never end.
        while (!mayEnd)
            QThread::msleep(1);
    };
    coordinator->related().scheduleRelationScan();
    // The cards may be added only once the pass has begun, or it would start with them already
    // present and the second read would not be tested.
    ASSERT_TRUE(waitUntil([&] { return passStarted.load(); }));
    addCard(c);
    addCard(d);
    // The rebuild publishes the new cards while the pass is still held, so the card list at its
    // end differs from the one it started with.
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    // They are read for again on a worker too.
    StatementsByThread statements(queue, {QStringLiteral("relation_")});
    mayEnd = true;
    ASSERT_TRUE(waitUntil([&] { return coordinator->related().relationScanGeneration() == 2; }));
    statements.stop();
    EXPECT_EQ(coordinator->publisher().snapshot().relationGroups.size(), 2);
    EXPECT_EQ(statements.onGuiThread(), QStringList());
    EXPECT_FALSE(statements.onWorkers().isEmpty());
}

// Cards published anew while a pass runs, holding the same files: the groups read at the pass's end serve them, and
// the comparison of the files is no GUI-thread work either.
TEST_F(RelationScanTest, TheGroupsAfterAPassServeCardsPublishedAnewWithTheSameFiles)
{
    const QString a = addRef("/files/a.txt");
    const QString b = addRef("/files/b.txt");
    addCard(a);
    addCard(b);
    std::atomic<bool> passStarted{false};
    std::atomic<bool> mayEnd{false};
    PassRecorder recorder;
    recorder.body = [&](const std::shared_ptr<DatabaseQueue> &db) {
        passStarted = true;
        while (!mayEnd)
            QThread::msleep(1);
        // The relation is stored only after the release, which comes later than the rebuild. The
        // group can therefore reach the snapshot only through the read at the end of the pass.
        storeDuplicate(db, a, b);
    };
    const auto coordinator = openScanning(recorder);
    // Keeping this copy holds the old list's data alive, so a snapshot that no longer shares it
    // must carry a newly published list, even when the cards are equal.
    const QList<CardRecord> before = coordinator->publisher().snapshot().cards;
    coordinator->related().scheduleRelationScan();
    ASSERT_TRUE(waitUntil([&] { return passStarted.load(); }));
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    // The release waits until the new list is out, since the case is about a list replaced during
    // the pass.
    ASSERT_TRUE(waitUntil([&] { return !coordinator->publisher().snapshot().cards.isSharedWith(before); }));
    StatementsByThread statements(queue, {QStringLiteral("relation_")});
    mayEnd = true;
    ASSERT_TRUE(waitUntil([&] { return coordinator->related().relationScanGeneration() == 1; }));
    statements.stop();
    ASSERT_EQ(coordinator->publisher().snapshot().relationGroups.size(), 1);
    EXPECT_EQ(coordinator->publisher().snapshot().relationGroups.first().members.size(), 2);
    EXPECT_EQ(statements.onGuiThread(), QStringList());
}

TEST_F(RelationScanTest, RefreshWaitsForIngestPlacementAndIsDroppedWhenTheIngestWasAbandoned)
{
    const QString a = addRef("/files/a.txt");
    const QString b = addRef("/files/b.txt");
    addCard(a);
    addCard(b);
    for (const bool abandoned : {false, true}) {
        SCOPED_TRACE(abandoned ? "abandoned" : "placed");
        execute("DELETE FROM relation_groups");
        const auto coordinator = open();
        QPromise<void> ingest;
        startStandInIngest(*coordinator, ingest);
        coordinator->editGate().beginIngestPlacement();
        // The relation is stored after opening, so the snapshot does not have it and only a
        // refresh can bring it in.
        storeDuplicate(queue, a, b);

        StatementsByThread statements(queue, {QStringLiteral("relation_")});
        // The returned task is not awaited here. It runs up to the point where it waits for the
        // ingest and goes on from there when the promise is finished.
        coordinator->related().refreshRelationGroupsSnapshot();
        EXPECT_TRUE(coordinator->publisher().snapshot().relationGroups.isEmpty());

        if (abandoned)
            coordinator->watching().ingestFlow().supersede(); // a newer ingest
        coordinator->editGate().endIngestPlacement();
        ingest.finish();
        // The refresh that follows the placement reads on a worker.
        if (!abandoned)
            EXPECT_TRUE(waitUntil([&] { return coordinator->publisher().snapshot().relationGroups.size() == 1; }));
        // In the abandoned case there is no event to wait for. Emptying the worker pools and then
        // the event queue lets a refresh that should have been dropped show up before the checks.
        NamedPools::drain();
        processEvents();
        statements.stop();
        EXPECT_EQ(coordinator->publisher().snapshot().relationGroups.size(), abandoned ? 0 : 1);
        EXPECT_EQ(coordinator->publisher().relatedFilesRevision(), abandoned ? 0 : 1);
        EXPECT_EQ(statements.onGuiThread(), QStringList());
    }
}

// A refresh of the relation groups (after a proposal was decided in the panel, or a placement ended) reads them on a
// worker and shows them when it comes back.
TEST_F(RelationScanTest, ARefreshReadsTheGroupsOnAWorker)
{
    const QString a = addRef("/files/a.txt");
    const QString b = addRef("/files/b.txt");
    addCard(a);
    addCard(b);
    const auto coordinator = open();
    storeDuplicate(queue, a, b);
    StatementsByThread statements(queue, {QStringLiteral("relation_")});
    // This runs an event loop until the task is done, so the worker's result has been published
    // when it returns.
    QCoro::waitFor(coordinator->related().refreshRelationGroupsSnapshot());
    statements.stop();
    EXPECT_EQ(coordinator->publisher().snapshot().relationGroups.size(), 1);
    EXPECT_EQ(coordinator->publisher().relatedFilesRevision(), 1);
    EXPECT_EQ(statements.onGuiThread(), QStringList());
    EXPECT_FALSE(statements.onWorkers().isEmpty());
}

TEST_F(RelationScanTest, FilesPlacedOnTheCanvasAreScannedOnceTheyStandThere)
{
    PassRecorder recorder;
    const auto coordinator = openScanning(recorder);
    // The file has a record but no card yet. Placing it creates the one card, and that placement,
    // not a direct request, is what must start the scan.
    const std::vector<FileRefRecord> refs = {FileRefStore(queue, sessionId).ref(addRef("/files/new.txt"))};
    ASSERT_EQ(coordinator->watching().placeIngestedRefs(refs, QPointF(0, 0), true).size(), 1);
    // Waiting for idleness too means that a follow-up pass would be included in the count below.
    ASSERT_TRUE(waitUntil([&] { return coordinator->related().relationScanGeneration() == 1 && idle(*coordinator); }));
    EXPECT_EQ(recorder.passes, 1);
}

} // namespace
} // namespace zelvo::test
