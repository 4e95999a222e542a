// Snapshot reloads off the GUI thread: one follow-up for a burst of requests, only the newest snapshot delivered, the
// load on a worker and everything else on the GUI thread, and the coordinator never going back to an older snapshot.

#include "kit/database/database.h"
#include "kept_rows_checks.h"
#include "watching_fixture.h"

#include "kit/canvas_model/canvas_record_changes.h"
#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/coordinator/core/snapshot_reload.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/vocabulary/canvas_operation_kind.h"
#include "kit/coordinator/core/watch_work.h"
#include "tests/support/held_pool.h"

#include <QThread>

#include <atomic>
#include <semaphore>

namespace zelvo::test {
namespace {

/// Runs the event loop until `done` holds or 30 s have passed.
bool spinUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

/// A reloader whose loads wait for the test to let each one finish; the n-th load returns basis n.
class GatedReloader
{
public:
    GatedReloader()
        : reloader(&context,
                   [this]() -> SnapshotReloader::Load {
                       prepareThreads.push_back(QThread::currentThread());
                       const qint64 number = ++prepared;
                       return [this, number] {
                           loadOnGuiThread = loadOnGuiThread || QThread::currentThread() == guiThread;
                           gate.acquire();
                           LoadedSnapshot loaded;
                           loaded.basis = number;
                           ++loadsDone;
                           return loaded;
                       };
                   },
                   [this](const LoadedSnapshot &loaded, SnapshotReloadRequest &request) {
                       deliverOnOtherThread = deliverOnOtherThread || QThread::currentThread() != guiThread;
                       if (refuseNext) {
                           refuseNext = false;
                           return false;
                       }
                       delivered.push_back(loaded.basis);
                       requests.push_back(request.reason);
                       invalidated = request.invalidatedRefIds;
                       animate = request.animate;
                       return true;
                   })
    {
    }

    /// Lets the running load finish and waits until its result is handled on the GUI thread.
    bool finishOne()
    {
        const int before = loadsDone.load();
        const qint64 preparedBefore = prepared;
        const size_t deliveredBefore = delivered.size();
        gate.release();
        if (!spinUntil([&] { return loadsDone.load() > before; }))
            return false;
        // Handled: delivered, or a further load prepared, or (when dropped) nothing running any more.
        const bool handled = spinUntil([&] {
            return prepared > preparedBefore || delivered.size() > deliveredBefore || !reloader.isBusy();
        });
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
        return handled;
    }

    static SnapshotReloadRequest request(RebuildReason reason, QSet<QString> invalidated, int *settled,
                                         bool animate = false)
    {
        SnapshotReloadRequest r;
        r.reason = reason;
        r.invalidatedRefIds = std::move(invalidated);
        r.animate = animate;
        r.whenSettled.push_back([settled] {
            EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
            ++*settled;
        });
        return r;
    }

    QObject context;
    QThread *const guiThread = QThread::currentThread();
    std::counting_semaphore<> gate{0};
    std::atomic<int> loadsDone{0};
    std::atomic<bool> loadOnGuiThread{false};
    bool deliverOnOtherThread = false;
    bool refuseNext = false;
    qint64 prepared = 0;
    std::vector<QThread *> prepareThreads;
    std::vector<qint64> delivered;
    std::vector<RebuildReason> requests;
    QSet<QString> invalidated;
    bool animate = false;
    SnapshotReloader reloader;
};

class SnapshotReloaderTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Nothing may stay blocked on the gate.
        gated.gate.release(8);
        EXPECT_TRUE(spinUntil([&] { return gated.loadsDone.load() == gated.prepared; }));
    }
    GatedReloader gated;
};

TEST_F(SnapshotReloaderTest, RequestsDuringARunningReloadYieldExactlyOneFollowUpAndOnlyTheNewestIsDelivered)
{
    int settled[4] = {0, 0, 0, 0};
    gated.reloader.request(GatedReloader::request(RebuildReason::PositionOnly, {"a"}, &settled[0]));
    ASSERT_TRUE(gated.reloader.isBusy());
    gated.reloader.request(GatedReloader::request(RebuildReason::PositionOnly, {"b"}, &settled[1]));
    gated.reloader.request(GatedReloader::request(RebuildReason::SearchSetMayChange, {}, &settled[2], true));
    gated.reloader.request(GatedReloader::request(RebuildReason::PositionOnly, {"c"}, &settled[3]));
    EXPECT_EQ(gated.prepared, 1);

    ASSERT_TRUE(gated.finishOne());
    // The first result is older than the requests that came after it: dropped, and one more load runs for all.
    EXPECT_TRUE(gated.delivered.empty());
    EXPECT_EQ(gated.prepared, 2);
    EXPECT_EQ(settled[0] + settled[1] + settled[2] + settled[3], 0);

    ASSERT_TRUE(gated.finishOne());
    EXPECT_EQ(gated.delivered, (std::vector<qint64>{2}));
    EXPECT_EQ(gated.requests, (std::vector<RebuildReason>{RebuildReason::SearchSetMayChange}));
    EXPECT_EQ(gated.invalidated, (QSet<QString>{"a", "b", "c"}));
    EXPECT_TRUE(gated.animate);
    for (int count : settled)
        EXPECT_EQ(count, 1);
    EXPECT_FALSE(gated.reloader.isBusy());
    EXPECT_EQ(gated.prepared, 2); // nothing further

    // Idle again: the next request loads at once and is delivered on its own.
    int later = 0;
    gated.reloader.request(GatedReloader::request(RebuildReason::PositionOnly, {}, &later));
    ASSERT_TRUE(gated.finishOne());
    EXPECT_EQ(gated.delivered, (std::vector<qint64>{2, 3}));
    EXPECT_EQ(later, 1);
}

TEST_F(SnapshotReloaderTest, TheLoadRunsOnAWorkerAndEverythingElseOnTheGuiThread)
{
    int settled = 0;
    gated.reloader.request(GatedReloader::request(RebuildReason::SearchSetMayChange, {}, &settled));
    ASSERT_TRUE(gated.finishOne());
    ASSERT_EQ(settled, 1);
    EXPECT_FALSE(gated.loadOnGuiThread.load());
    EXPECT_FALSE(gated.deliverOnOtherThread);
    for (QThread *thread : gated.prepareThreads)
        EXPECT_EQ(thread, gated.guiThread);
}

TEST_F(SnapshotReloaderTest, ARefusedDeliveryLoadsTheSameRequestAgain)
{
    int settled = 0;
    gated.refuseNext = true;
    gated.reloader.request(GatedReloader::request(RebuildReason::SearchSetMayChange, {"x"}, &settled));
    ASSERT_TRUE(gated.finishOne());
    EXPECT_TRUE(gated.delivered.empty());
    EXPECT_EQ(settled, 0);
    EXPECT_TRUE(gated.reloader.isBusy());
    ASSERT_TRUE(gated.finishOne());
    EXPECT_EQ(gated.delivered, (std::vector<qint64>{2}));
    EXPECT_EQ(gated.invalidated, (QSet<QString>{"x"}));
    EXPECT_EQ(settled, 1);
}

TEST_F(SnapshotReloaderTest, CancelDropsTheRunningResultAndSettlesItsRequestsOnce)
{
    int settled[2] = {0, 0};
    gated.reloader.request(GatedReloader::request(RebuildReason::SearchSetMayChange, {}, &settled[0]));
    gated.reloader.request(GatedReloader::request(RebuildReason::SearchSetMayChange, {}, &settled[1]));
    gated.reloader.cancel();
    EXPECT_EQ(settled[0], 1);
    EXPECT_EQ(settled[1], 1);
    EXPECT_FALSE(gated.reloader.isBusy());
    ASSERT_TRUE(gated.finishOne());
    EXPECT_TRUE(gated.delivered.empty());
    EXPECT_EQ(settled[0] + settled[1], 2);
}

TEST(SnapshotReloadRequestTest, ItsSettledFutureEndsWhetherTheRequestIsServedOrDropped)
{
    enum class End { Delivered, Cancelled, ReloaderGone };
    struct Case
    {
        const char *name;
        End end;
        bool cancelledFuture;
    };
    const Case table[] = {
        {"delivered", End::Delivered, false},
        {"the reloader cancels it", End::Cancelled, false},
        {"the reloader goes before it delivers", End::ReloaderGone, true},
    };
    for (const Case &row : table) {
        SCOPED_TRACE(row.name);
        std::optional<GatedReloader> gated;
        gated.emplace();
        SnapshotReloadRequest request;
        const QFuture<void> settled = request.settledFuture();
        gated->reloader.request(std::move(request));
        EXPECT_FALSE(settled.isFinished());
        switch (row.end) {
        case End::Delivered:
            ASSERT_TRUE(gated->finishOne());
            break;
        case End::Cancelled:
            gated->reloader.cancel();
            break;
        case End::ReloaderGone:
            break;
        }
        if (row.end != End::Delivered) {
            // The load ends on its worker without the event loop running: its result never reaches the GUI thread.
            gated->gate.release();
            while (gated->loadsDone.load() < 1)
                QThread::yieldCurrentThread();
            if (row.end == End::ReloaderGone)
                gated.reset();
        }
        EXPECT_TRUE(settled.isFinished());
        EXPECT_EQ(settled.isCanceled(), row.cancelledFuture);
        if (gated)
            EXPECT_TRUE(gated->delivered.size() == (row.end == End::Delivered ? 1u : 0u));
    }
}

// Through the coordinator ------------------------------------------------------------------------------------------

class CoordinatorReloadTest : public WatchingFixture
{
protected:
    /// The card counts of the snapshots the coordinator publishes, in order.
    void recordPublished(const std::shared_ptr<SessionCoordinator> &coordinator)
    {
        // Whatever the opening started has settled first.
        EXPECT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
        processEvents();
        QObject::connect(&coordinator->publisher(), &SnapshotPublisher::fieldChanged, &probe,
                         [this, c = coordinator.get()](SnapshotPublisher::Field field) {
                             if (field == SnapshotPublisher::Field::snapshot)
                                 published.push_back(c->publisher().snapshot().cards.size());
                         });
    }
    QObject probe;
    std::vector<qsizetype> published;
};

TEST_F(CoordinatorReloadTest, ABurstOfWatcherBatchesIsOneReloadOffTheGuiThread)
{
    const QString a = dir.writeFile("source/a.txt", "a");
    const QString refId = addFileWithCard(a);
    auto coordinator = open();
    recordPublished(coordinator);
    addCard(addRef(dir.filePath("source/b.txt")));
    for (int i = 0; i < 5; ++i)
        coordinator->watching().handleChanges(
            {SessionWatcher::RefChanged{refId, FileRefStore::RefreshOutcome::contentChanged()}});
    // Nothing was read on the GUI thread: the snapshot is the old one until the reload is in.
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 1);
    EXPECT_TRUE(coordinator->hasPendingWatchWork());
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 2);
    EXPECT_EQ(published, (std::vector<qsizetype>{2}));
    // The published snapshot says which database state it shows.
    EXPECT_TRUE(coordinator->publisher().snapshotStamp());
}

TEST_F(CoordinatorReloadTest, AReloadNeverPublishesAnOlderSnapshotThanOnePublishedMeanwhile)
{
    auto coordinator = open();
    recordPublished(coordinator);
    addCard(addRef("/x/one.txt"));
    SnapshotReloadRequest request;
    request.reason = RebuildReason::SearchSetMayChange;
    coordinator->publisher().requestReload(std::move(request));
    // Before the reload's result reaches the GUI thread, a second card is written and published synchronously.
    addCard(addRef("/x/two.txt"));
    coordinator->publisher().rebuild(RebuildReason::SearchSetMayChange);
    ASSERT_TRUE(waitFor([&] { return !coordinator->publisher().isReloadPending(); }));
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 2);
    for (qsizetype count : published)
        EXPECT_EQ(count, 2) << "went back to an older snapshot";
}

TEST_F(CoordinatorReloadTest, AMergeDuringARunningReloadIsServedByOneFollowUpWithTheNewestSnapshot)
{
    const QString a = dir.writeFile("source/a.txt", "a");
    const QString refId = addFileWithCard(a);
    auto coordinator = open();
    recordPublished(coordinator);
    const QString b = dir.writeFile("source/b.txt", "b");
    const QString c = dir.writeFile("source/c.txt", "c");
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{b, c}}});
    ASSERT_EQ(coordinator->watching().pendingNewFilePaths().size(), 2);

    // A watcher batch starts a reload; the merge, written on its worker, asks for another while it runs.
    HeldPool loads(snapshotReloadPool());
    coordinator->watching().handleChanges(
        {SessionWatcher::RefChanged{refId, FileRefStore::RefreshOutcome::contentChanged()}});
    ASSERT_TRUE(coordinator->publisher().isReloadPending());
    coordinator->watching().mergeNewFiles();
    ASSERT_TRUE(waitFor([&] { return coordinator->watching().pendingNewFilePaths().isEmpty(); }));
    EXPECT_EQ(cardCount(), 3);
    loads.release();
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    // The first load may have missed the merge: it is dropped, and one follow-up publishes the newest snapshot.
    EXPECT_EQ(published, (std::vector<qsizetype>{3}));
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 3);
}

TEST_F(CoordinatorReloadTest, TheRelatedFilesRevisionFollowsWhatTheReloadChanged)
{
    // Worked out on the worker against the snapshot that was published when the load began.
    struct Case
    {
        const char *name;
        std::function<void(const QString &cardId, const QString &refId)> write;
        bool related;
    };
    const Case cases[] = {
        {"a card moved", [&](const QString &cardId, const QString &) {
             queue->write([&](Database &db) {
                 db.execute("UPDATE cards SET x = 300, y = 400 WHERE id = ?", {cardId});
             });
         }, false},
        {"a file at a new path", [&](const QString &, const QString &refId) {
             queue->write([&](Database &db) {
                 db.execute("UPDATE file_refs SET current_path = ? WHERE id = ?", {"/x/renamed.txt", refId});
             });
         }, true},
        {"a file gone missing", [&](const QString &, const QString &refId) {
             queue->write([&](Database &db) {
                 db.execute("UPDATE file_refs SET status = 'missing' WHERE id = ?", {refId});
             });
         }, true},
        {"a card added", [&](const QString &, const QString &) { addCard(addRef("/x/more.txt")); }, true},
    };
    const QString refId = addRef("/x/one.txt");
    const QString cardId = addCard(refId);
    for (const Case &c : cases) {
        auto coordinator = open();
        EXPECT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
        const qint64 before = coordinator->publisher().relatedFilesRevision();
        c.write(cardId, refId);
        SnapshotReloadRequest request;
        request.reason = RebuildReason::SearchSetMayChange;
        coordinator->publisher().requestReload(std::move(request));
        ASSERT_TRUE(waitFor([&] { return !coordinator->publisher().isReloadPending(); })) << c.name;
        EXPECT_EQ(coordinator->publisher().relatedFilesRevision() != before, c.related) << c.name;
    }
}


TEST_F(CoordinatorReloadTest, EachPublicationNamesItsChangesAgainstTheSnapshotPublishedBeforeItOrNone)
{
    const QString movedRef = addRef("/x/one.txt");
    const QString moved = addCard(movedRef);
    addCard(addRef("/x/two.txt"));
    auto coordinator = open();
    EXPECT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    SnapshotPublisher &publisher = coordinator->publisher();
    quint64 previous = publisher.snapshot().serial;
    ASSERT_NE(previous, 0u);
    // Every snapshot stored gets a serial of its own; what it names is against the one stored just before it.
    int named = 0;
    QObject::connect(&publisher, &SnapshotPublisher::fieldChanged, &probe, [&](SnapshotPublisher::Field field) {
        if (field != SnapshotPublisher::Field::snapshot)
            return;
        const CanvasSnapshot &snapshot = publisher.snapshot();
        EXPECT_NE(snapshot.serial, previous);
        if (snapshot.recordChanges) {
            EXPECT_EQ(snapshot.recordChanges->basisSerial, previous);
            EXPECT_TRUE(snapshot.recordChanges->describes(snapshot, previous));
            ++named;
        }
        previous = snapshot.serial;
    });
    const auto reload = [&] {
        SnapshotReloadRequest request;
        request.reason = RebuildReason::SearchSetMayChange;
        publisher.requestReload(std::move(request));
        return waitFor([&] { return !publisher.isReloadPending(); });
    };

    queue->write([&](Database &db) { db.execute("UPDATE cards SET x = 300 WHERE id = ?", {moved}); });
    ASSERT_TRUE(reload());
    ASSERT_TRUE(publisher.snapshot().recordChanges);
    const CanvasRecordChanges &changes = *publisher.snapshot().recordChanges;
    ASSERT_EQ(changes.cardVisits.size(), 1);
    EXPECT_EQ(publisher.snapshot().cards[changes.cardVisits[0].index].id, moved);
    EXPECT_TRUE(changes.addedRefIds.isEmpty() && changes.changedRefIds.isEmpty() && changes.removedRefIds.isEmpty());

    queue->write([&](Database &db) {
        db.execute("UPDATE file_refs SET current_path = ? WHERE id = ?", {"/x/renamed.txt", movedRef});
    });
    ASSERT_TRUE(reload());
    ASSERT_TRUE(publisher.snapshot().recordChanges);
    EXPECT_EQ(publisher.snapshot().recordChanges->changedRefIds, QSet<QString>{movedRef});

    RelationGroupWithMembers found;
    found.group.id = "found";
    RelationMemberRecord member;
    member.groupId = "found";
    member.refId = movedRef;
    found.members = {member};
    ASSERT_TRUE(publisher.replaceRelationGroups({found}));
    ASSERT_TRUE(publisher.snapshot().recordChanges);
    EXPECT_FALSE(publisher.snapshot().recordChanges->relationGroupsKept);
    EXPECT_TRUE(publisher.snapshot().recordChanges->cardVisits.isEmpty());

    // A reload that a synchronous rebuild overtakes reads again against the rebuilt snapshot.
    addCard(addRef("/x/three.txt"));
    SnapshotReloadRequest overtaken;
    overtaken.reason = RebuildReason::SearchSetMayChange;
    publisher.requestReload(std::move(overtaken));
    publisher.rebuild(RebuildReason::SearchSetMayChange);
    EXPECT_FALSE(publisher.snapshot().recordChanges) << "a snapshot read on the GUI thread names nothing";
    ASSERT_TRUE(waitFor([&] { return !publisher.isReloadPending(); }));
    EXPECT_GE(named, 3);
}

// A write the GUI thread did not make (a merge landing on its worker, a watcher batch) leaves the rows kept for the
// next edit stale; the reload after it reads them too, so the drop that follows reads no whole space on the GUI
// thread and records the rows exactly as they stood. A write after that reload is never covered by its rows.
TEST_F(CoordinatorReloadTest, TheEditAfterABackgroundWriteStartsFromRowsReadWithItsReload)
{
    struct Case
    {
        const char *name;
        std::function<void(SessionCoordinator &, const QString &refId)> write;
        /// A write after the reload: its rows are stale and the edit reads the space itself.
        bool writtenAfterTheReload;
    };
    const Case cases[] = {
        {"a merge landed",
         [&](SessionCoordinator &c, const QString &) {
             const QString b = dir.writeFile("source/b.txt", "b");
             const QString d = dir.writeFile("source/d.txt", "d");
             c.watching().handleChanges({SessionWatcher::NewFilesDetected{{b, d}}});
             c.watching().mergeNewFiles();
         },
         false},
        {"a watcher batch",
         [&](SessionCoordinator &c, const QString &refId) {
             queue->write([&](Database &db) { db.execute("UPDATE file_refs SET status = 'missing' WHERE id = ?", {refId}); });
             c.watching().handleChanges(
                 {SessionWatcher::RefChanged{refId, FileRefStore::RefreshOutcome::contentChanged()}});
         },
         false},
        {"another write after the reload",
         [&](SessionCoordinator &c, const QString &refId) {
             c.watching().handleChanges(
                 {SessionWatcher::RefChanged{refId, FileRefStore::RefreshOutcome::contentChanged()}});
             ASSERT_TRUE(waitFor([&] { return !c.hasPendingWatchWork(); }));
             queue->write([&](Database &db) { db.execute("UPDATE cards SET x = 77, y = 66"); });
         },
         true},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        queue->write([](Database &db) { db.execute("DELETE FROM cards"); });
        const QString a = dir.writeFile("source/a.txt", "a");
        const QString refId = addFileWithCard(a);
        auto coordinator = open();
        EXPECT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
        processEvents();
        // The rows are kept as after an earlier edit, and then the background write makes them stale.
        coordinator->publisher().canvasRows().rows();
        testCase.write(*coordinator, refId);
        ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
        processEvents();

        const CanvasUndoSnapshot before =
            queue->read([&](Database &db) { return readCanvasUndoSnapshot(db, sessionId, QDateTime()); });
        ASSERT_FALSE(before.cards.isEmpty());
        const QString moved = before.cards.front().id;
        const EditFootprint footprint = footprintOf(
            *coordinator, queue,
            [&] {
                coordinator->cardEditing().applyCardMoves({{moved, 410, 220, 0}}, {}, std::nullopt, std::nullopt,
                                                          CanvasOperationKind::MoveCards, false);
            },
            false);
        if (testCase.writtenAfterTheReload)
            EXPECT_GT(footprint.wholeSpaceReads, 0) << "rows read before the last write were taken";
        else
            expectOnePublicationWithoutWholeSpaceReads(footprint);

        // The undo holds the rows as they stood before the drop, exactly.
        const auto undo = coordinator->history().canvasUndoStack();
        ASSERT_EQ(undo.size(), 1);
        EXPECT_EQ(undo.front().snapshot.groups, before.groups);
        EXPECT_EQ(undo.front().snapshot.cards, before.cards);
        EXPECT_EQ(undo.front().snapshot.associations, before.associations);
        expectPublishedEqualsReload(*coordinator, queue, sessionId);
        expectKeptRowsEqualAFullRead(*coordinator, queue, sessionId);
    }
}

} // namespace
} // namespace zelvo::test
