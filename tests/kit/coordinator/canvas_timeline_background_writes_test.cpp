// Undo and redo asked for while something in the background writes the canvas: a heal written between a move's
// read and its write, and new files placed between the press and the move. The move is carried out once the write
// has landed, against what it left, or the person is told why not; it is never dropped without a word.

#include "tests/kit/coordinator/canvas_history_testing.h"
#include "tests/kit/coordinator/watching_fixture.h"

#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/database/database.h"
#include "kit/vocabulary/timeline_localization.h"

#include <qcoro/qcorotask.h>

#include <QElapsedTimer>

#include <atomic>

namespace zelvo::test {
namespace {

class CanvasTimelineBackgroundWritesTest : public WatchingFixture
{
protected:
    std::shared_ptr<SessionCoordinator> openWith(std::function<void()> beforeMoveWrite)
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.beforeHistoryMoveWrite = std::move(beforeMoveWrite);
        auto coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
        EXPECT_TRUE(waitForOpeningHeal(*coordinator));
        return coordinator;
    }

    /// Steps that each add one group; answers the group ids in order. Steps of a kind that keeps the cards' order
    /// (a toggle) may be undone while an edit writes in the background.
    QStringList recordGroups(SessionCoordinator &coordinator, int count,
                             CanvasOperationKind kind = CanvasOperationKind::CreateGroup)
    {
        QStringList ids;
        for (int i = 0; i < count; ++i) {
            coordinator.history().step(abortingStepRow(), [&] {
                ids << addGroup();
                return CanvasStepOutcome::recorded(QString("group %1").arg(i + 1), kind);
            });
        }
        return ids;
    }

    qint64 groupCount()
    {
        return queue->read([&](Database &db) {
            return qint64(db.fetchTexts("SELECT id FROM groups WHERE session_id = ?", {sessionId}).size());
        });
    }

    /// Starts the restore worker through the clock and serves its awaits until it ends.
    static void runWorker(SessionCoordinator &coordinator, ManualClock &clock)
    {
        QElapsedTimer waited;
        waited.start();
        while (coordinator.history().historyRestoreTask() && waited.elapsed() < 30'000) {
            clock.advance(std::chrono::milliseconds(0));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_FALSE(coordinator.history().historyRestoreTask()) << "the restore worker did not finish";
    }
};

TEST_F(CanvasTimelineBackgroundWritesTest, AFrameWrittenBetweenTheReadAndTheWriteIsReadAgainAndTheUndoIsDone)
{
    struct Case
    {
        const char *name;
        int racedWrites; // how many of the move's writes find the canvas written under them
        bool moved;
    };
    for (const Case c : {Case{"one heal lands", 1, true}, Case{"written under every attempt", 1000, false}}) {
        SCOPED_TRACE(c.name);
        std::atomic<int> writes = 0;
        QString healed;
        auto coordinator = openWith([&] {
            // As a heal does: a group frame written on a worker, behind the history's back.
            if (writes.fetch_add(1) < c.racedWrites)
                execute("UPDATE groups SET x = x + 7 WHERE id = ?", {healed});
        });
        const QStringList groups = recordGroups(*coordinator, 2);
        healed = groups.first();

        const bool moved = QCoro::waitFor(coordinator->history().undoCanvasMutation());
        EXPECT_EQ(moved, c.moved);
        if (c.moved) {
            EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 1);
            EXPECT_EQ(groupCount(), 1);
            EXPECT_EQ(writes.load(), 2) << "read again once, written once";
            EXPECT_NE(coordinator->canvasUndoHint(), std::optional(TimelineLocalization::canvasChangedMeanwhile()));
        } else {
            EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 2);
            EXPECT_EQ(groupCount(), 2);
            EXPECT_EQ(writes.load(), CanvasHistoryTesting::maxRacedMoveAttempts());
            EXPECT_EQ(coordinator->canvasUndoHint(), std::optional(TimelineLocalization::canvasChangedMeanwhile()));
        }
        coordinator.reset();
        execute("DELETE FROM groups");
    }
}

TEST_F(CanvasTimelineBackgroundWritesTest, AnUndoAskedForWhileNewFilesArePlacedIsDoneOnceTheyLanded)
{
    auto coordinator = openWith({});
    recordGroups(*coordinator, 2);
    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    // The files arrive and are placed before the worker takes the undo up.
    const QStringList paths = {dir.writeFile("source/a.txt", "x"), dir.writeFile("source/b.txt", "x")};
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{paths}});
    coordinator->watching().mergeNewFiles();
    ASSERT_TRUE(waitFor([&] { return coordinator->watching().pendingNewFilePaths().isEmpty()
                                     && !coordinator->editGate().isIngestPlacementInFlight(); }));
    EXPECT_EQ(coordinator->history().pendingHistoryTargets(), IntList({1})) << "held through the placement";

    runWorker(*coordinator, *clock);
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 1) << "done once, not dropped";
    EXPECT_EQ(groupCount(), 1);
    EXPECT_TRUE(coordinator->history().pendingHistoryTargets().isEmpty());
}

TEST_F(CanvasTimelineBackgroundWritesTest, ARedoThatThePlacementTookAwayIsDroppedWithAHint)
{
    auto coordinator = openWith({});
    recordGroups(*coordinator, 2);
    ASSERT_TRUE(QCoro::waitFor(coordinator->history().undoCanvasMutation()));
    ASSERT_TRUE(coordinator->history().canvasViewRedoCanvasMutation());
    // Loose cards end the redo region: the step to redo is gone once they landed.
    const QStringList paths = {dir.writeFile("source/a.txt", "x")};
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{paths}});
    coordinator->watching().mergeNewFiles();
    ASSERT_TRUE(waitFor([&] { return coordinator->watching().pendingNewFilePaths().isEmpty()
                                     && !coordinator->editGate().isIngestPlacementInFlight(); }));

    EXPECT_TRUE(coordinator->history().pendingHistoryTargets().isEmpty());
    EXPECT_FALSE(coordinator->history().historyRestoreTask());
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 1);
    EXPECT_EQ(groupCount(), 1);
    EXPECT_EQ(coordinator->canvasUndoHint(), std::optional(TimelineLocalization::canvasChangedMeanwhile()));
}

TEST_F(CanvasTimelineBackgroundWritesTest, AnUndoHeldThroughAWriteEndingInsideItsOwnStepIsNotDoneAgainstTheOldSteps)
{
    // Accepting suggestions ends its background edit inside the step that records it: the undo asked for meant the
    // last step then, which now lies under the accepted places. It is not carried out against the old steps.
    auto coordinator = openWith({});
    recordGroups(*coordinator, 2);
    EditGate &gate = coordinator->editGate();
    // Pressed just before the edit began: the worker takes it up while the edit writes.
    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    gate.beginBackgroundEdit();
    runWorker(*coordinator, *clock);
    ASSERT_EQ(coordinator->history().canvasTimelineCursor(), 2) << "held while the edit writes";

    coordinator->history().step(abortingStepRow(), [&] {
        gate.endBackgroundEdit();
        addGroup();
        return CanvasStepOutcome::recorded(QString("accepted"), CanvasOperationKind::CreateGroup);
    });
    runWorker(*coordinator, *clock);
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 3);
    EXPECT_EQ(groupCount(), 3) << "neither the accepted step nor the one asked for undone";
    EXPECT_EQ(coordinator->canvasUndoHint(), std::optional(TimelineLocalization::canvasChangedMeanwhile()));
}

TEST_F(CanvasTimelineBackgroundWritesTest, AnUndoHeldThroughAWriteThatRecordsNothingIsDoneOnceAfterIt)
{
    auto coordinator = openWith({});
    recordGroups(*coordinator, 2);
    EditGate &gate = coordinator->editGate();
    // Pressed just before the edit began: the worker takes it up while the edit writes.
    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    gate.beginBackgroundEdit();
    runWorker(*coordinator, *clock);
    coordinator->history().step(abortingStepRow(), [&] {
        gate.endBackgroundEdit();
        return CanvasStepOutcome::unchanged();
    });
    runWorker(*coordinator, *clock);
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 1);
    EXPECT_EQ(groupCount(), 1);
    EXPECT_NE(coordinator->canvasUndoHint(), std::optional(TimelineLocalization::canvasChangedMeanwhile()));
}

TEST_F(CanvasTimelineBackgroundWritesTest, AnUndoHeldThroughAGroupMadeInTheBackgroundIsNotDroppedWithoutAWord)
{
    auto coordinator = openWith({});
    const QString ref = addRef("/f/a.png");
    addCard(ref);
    recordGroups(*coordinator, 2);
    auto landed = std::make_shared<std::optional<ProposalMaterialization>>();
    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    materializeCreateGroupInBackground(*coordinator, "made", {ref},
                                       [landed](const ProposalMaterialization &result) { *landed = result; });
    ASSERT_TRUE(coordinator->editGate().isBackgroundEditInFlight());
    ASSERT_TRUE(waitFor([&] { return landed->has_value(); }));
    runWorker(*coordinator, *clock);

    ASSERT_EQ((*landed)->result, ProposalMaterialization::Result::Applied);
    EXPECT_EQ(coordinator->history().canvasTimeline().size(), 3) << "the group made is recorded on top";
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 3) << "never two steps undone for one press";
    EXPECT_EQ(groupCount(), 3);
    EXPECT_EQ(coordinator->canvasUndoHint(), std::optional(TimelineLocalization::canvasChangedMeanwhile()))
        << "the undo asked for was not carried out: the person is told";
}

TEST_F(CanvasTimelineBackgroundWritesTest, TwoUndosPressedDuringOneBackgroundWriteUndoTwoSteps)
{
    auto coordinator = openWith({});
    recordGroups(*coordinator, 3, CanvasOperationKind::ToggleCollapse);
    EditGate &gate = coordinator->editGate();
    gate.beginBackgroundEdit();
    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    runWorker(*coordinator, *clock);
    ASSERT_EQ(coordinator->history().canvasTimelineCursor(), 3) << "held while the edit writes";
    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    runWorker(*coordinator, *clock);
    EXPECT_EQ(coordinator->history().requestedHistoryCursor(), 1) << "the second counted from the first";
    gate.endBackgroundEdit();
    runWorker(*coordinator, *clock);
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 1);
    EXPECT_EQ(groupCount(), 1);
    EXPECT_NE(coordinator->canvasUndoHint(), std::optional(TimelineLocalization::canvasChangedMeanwhile()));
}

TEST_F(CanvasTimelineBackgroundWritesTest, AMoveRacedByABackgroundEditIsHeldWithoutAHintAndDoneAfterIt)
{
    // A background edit begins while the move reads, and writes the canvas under every read of it.
    std::shared_ptr<SessionCoordinator> coordinator;
    QString healed;
    std::atomic<bool> editing = false;
    std::atomic<int> raced = 0;
    coordinator = openWith([&] {
        if (raced.load() == 0)
            QMetaObject::invokeMethod(
                coordinator.get(), [&] { coordinator->editGate().beginBackgroundEdit(); editing = true; },
                Qt::BlockingQueuedConnection);
        if (editing.load()) {
            raced.fetch_add(1);
            execute("UPDATE groups SET x = x + 7 WHERE id = ?", {healed});
        }
    });
    healed = recordGroups(*coordinator, 2, CanvasOperationKind::ToggleCollapse).first();
    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    runWorker(*coordinator, *clock);
    ASSERT_TRUE(editing.load());
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 2);
    EXPECT_EQ(groupCount(), 2);
    EXPECT_NE(coordinator->canvasUndoHint(), std::optional(TimelineLocalization::canvasChangedMeanwhile()))
        << "not told it failed while it is held";

    editing = false;
    coordinator->editGate().endBackgroundEdit();
    runWorker(*coordinator, *clock);
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 1);
    EXPECT_EQ(groupCount(), 1);
    EXPECT_NE(coordinator->canvasUndoHint(), std::optional(TimelineLocalization::canvasChangedMeanwhile()));
}

} // namespace
} // namespace zelvo::test
