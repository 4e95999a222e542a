/*
 * Checks that moving along a space's canvas undo history restores the right rows and leaves the
 * cursor where it should be. Tests record steps through the fixture, move either directly with
 * `move(n)` or through queued view requests that `runWorker()` carries out, and then compare
 * `canvasNow()` with captured snapshots. Position n means that n steps are applied: stack entry n
 * holds the canvas at that position, taken before step n + 1. The head position equals the stack
 * size and has no entry, so its canvas is captured separately when the cursor leaves it. Edits,
 * failures, archiving and a closing space are put between request and move to show which side
 * wins.
 */
#include "tests/kit/coordinator/canvas_history_fixture.h"
#include "tests/kit/coordinator/view_requests_testing.h"

#include "kit/database/card_record.h"
#include "kit/store/session_store.h"

#include <QDir>
#include <QFile>

#include "tests/support/pool_drain.h"
#include "tests/support/statements_by_thread.h"
#include "tests/support/temp_dir.h"
#include "kit/history/operation_history_projection.h"

namespace zelvo::test {
namespace {

// Adds a card whose file exists on disk, for moves that bring a card back to the canvas and check
// its file first.
class CanvasTimelineTest : public CanvasHistoryFixture
{
protected:
    /// A card of a real empty file, recorded as put on the shelf; the file lives in `m_files`.
    QString shelvedCardOfRealFile()
    {
        // The card's path must point at something real, unlike the made-up paths in the other
        // tests, because the move back verifies the file.
        const QString path = m_files.path() + "/note.txt";
        QFile file(path);
        // Opening for writing is what creates the file. `EXPECT_TRUE` is used because
        // `ASSERT_TRUE` returns without a value, which does not compile in a function returning a
        // QString.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        const QString card = addCard(addRef(path));
        // This is step 1 and it takes the card off the canvas: position 0 shows the card, position
        // 1 shows none.
        recordCardToShelf(card);
        return card;
    }

private:
    // Held by the fixture and not by the helper, so the directory outlives the call and the file
    // is still there when a test moves back.
    TempDir m_files;
};

// Three steps give entries 0 to 2 and a head at position 3. The test goes back by one, then to the
// start, then forward over all three in one move.
TEST_F(CanvasTimelineTest, UndoRestoresTheCapturedRowsAndRedoReturnsToTheHead)
{
    const QString ref = addRef("/home/u/a.txt");
    const QString card = addCard(ref);
    const QString group = addGroup();
    recordWrite("into group", [&] { execute("UPDATE cards SET group_id = ?, x = 40 WHERE id = ?", {group, card}); });
    recordWrite("rename", [&] { execute("UPDATE groups SET name = 'Renamed' WHERE id = ?", {group}); });
    recordWrite("out", [&] { execute("UPDATE cards SET group_id = NULL, x = 90 WHERE id = ?", {card}); });
    // Taken before any move, because no stack entry holds the canvas after the last step.
    const CanvasUndoSnapshot head = canvasNow();

    // Going from 3 to 2 takes back "out": the card is in the group at x = 40 again, which is what
    // entry 2 captured before that step ran.
    ASSERT_TRUE(move(2));
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 2);
    expectSameCanvas(canvasNow(), coordinator->history().canvasUndoStack().at(2).snapshot);
    // Leaving the head must have stored its canvas; the later move to 3 has nothing else on the
    // stack to restore from.
    ASSERT_TRUE(coordinator->history().canvasHeadSnapshot().has_value());

    ASSERT_TRUE(move(0));
    expectSameCanvas(canvasNow(), coordinator->history().canvasUndoStack().at(0).snapshot);
    // The current index is the cursor minus one, so at position 0 there is no current step.
    EXPECT_EQ(coordinator->history().canvasTimelineCurrentIndex(), std::nullopt);

    ASSERT_TRUE(move(3));
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 3);
    expectSameCanvas(canvasNow(), head);
}

TEST_F(CanvasTimelineTest, UndoAndRedoReadAndWriteTheCanvasOffTheGuiThread)
{
    const QString card = addCard(addRef("/home/u/a.txt"));
    const QString group = addGroup();
    recordWrite("into group", [&] { execute("UPDATE cards SET group_id = ? WHERE id = ?", {group, card}); });
    recordWrite("rename", [&] { execute("UPDATE groups SET name = 'Renamed' WHERE id = ?", {group}); });
    // Read before the statements are watched, so that the test's own look at the canvas is not
    // counted.
    const CanvasUndoSnapshot head = canvasNow();

    StatementsByThread statements(queue, {"cards", "groups"});
    ASSERT_TRUE(move(1));
    runWorker();
    coordinator->history().canvasViewRedoCanvasMutation();
    runWorker();
    // Stopped before `canvasNow()` is called again, for the same reason.
    statements.stop();

    // The redo starts from position 1, so it lands on 2, the head of this two-step history.
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 2);
    expectSameCanvas(canvasNow(), head);
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join("\n").toStdString();
    // Guards against an empty pass: if the filter matched no statement at all, the check on the
    // GUI thread would prove nothing.
    EXPECT_FALSE(statements.onWorkers().isEmpty());
}

/// The statements that read a whole space's groups or cards, as the state before a step is read.
const QStringList wholeCanvasReads{"SELECT * FROM groups WHERE session_id", "SELECT * FROM cards WHERE session_id"};

// The undo's worker reads the canvas rows it wrote, so the step that follows at once reads no groups or cards on the
// GUI thread; undoing it at once brings back the canvas it started from.
TEST_F(CanvasTimelineTest, AStepRightAfterAnUndoReadsNothingOnTheGuiThreadAndUndoesAtOnce)
{
    // One step for each group, so the undo below goes from position 3 to 2 and leaves two groups.
    recordGroups(3);
    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    runWorker();
    // Lets the undo's remaining pool work and events finish, so that what follows concerns the new
    // step alone.
    drainPoolsServingEvents();
    const CanvasUndoSnapshot before = canvasNow();

    StatementsByThread statements(queue, wholeCanvasReads);
    recordWrite("after the undo", [&] { addGroup(); });
    statements.stop();
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join("\n").toStdString();
    // Recording at position 2 drops the undone third step: two steps remain and one is added, so
    // the size is 3 again and not 4.
    ASSERT_EQ(coordinator->history().canvasUndoStack().size(), 3);
    EXPECT_EQ(coordinator->history().canvasUndoStack().last().label, "after the undo");
    // Reading nothing on the GUI thread must not cost correctness: the entry still holds the
    // canvas from right before the step.
    expectSameCanvas(coordinator->history().canvasUndoStack().last().snapshot, before);

    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    runWorker();
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 2);
    expectSameCanvas(canvasNow(), before);
}

// Steps in quick succession each keep the canvas right before them: rows that the undo's worker read are not taken
// once something wrote since, be it a step or a write outside any step.
TEST_F(CanvasTimelineTest, QuickStepsEachKeepTheCanvasRightBeforeThemAndUndoInOrder)
{
    const QStringList groups = recordGroups(2);
    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    runWorker();
    drainPoolsServingEvents();
    // Written without `recordWrite`, so the canvas changes but no step does. Rows read by the
    // undo's worker are out of date from here on.
    execute("UPDATE groups SET name = 'Written aside' WHERE id = ?", {groups.first()});

    QList<CanvasUndoSnapshot> befores;
    for (int i = 0; i < 3; ++i) {
        befores << canvasNow();
        recordWrite(QString("quick %1").arg(i + 1), [&] { addGroup(); });
    }
    const CanvasUndoEntryList &stack = coordinator->history().canvasUndoStack();
    // The undo left the cursor at 1, so the second entry is dropped: one step stays and three are
    // added.
    ASSERT_EQ(stack.size(), 4);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // Entry 0 belongs to the group step that is still applied, so "quick 1" sits at index 1.
        EXPECT_EQ(stack.at(i + 1).label, QString("quick %1").arg(i + 1));
        expectSameCanvas(stack.at(i + 1).snapshot, befores.at(i));
    }
    // The first captured state contains the outside write, which rows kept from the undo would
    // lack.
    EXPECT_EQ(befores.first().groups.first().name, "Written aside");

    // The three requests are queued before the worker runs and lead from position 4 down to 1.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    runWorker();
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 1);
    expectSameCanvas(canvasNow(), befores.first());
}

// A space closed while its undo's worker still writes and reads its canvas lets the worker end on its own; the
// space opened again records its steps from the canvas as the worker left it.
TEST_F(CanvasTimelineTest, ASpaceClosedWhileItsUndoIsOnTheWorkerLetsTheWorkerEnd)
{
    recordGroups(2);
    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    // Bounds the loop below to ten seconds, so a move that never reaches the worker cannot hang
    // the test.
    QElapsedTimer waited;
    waited.start();
    // Until the move has handed work to the history's worker (or is done).
    while (NamedPools::isIdle() && coordinator->history().historyRestoreTask() && waited.elapsed() < 10'000) {
        // The loop is turned by hand because `runWorker()` would carry the undo to its end, and
        // the space has to be closed before that.
        clock->advance(std::chrono::milliseconds(0));
        QCoreApplication::processEvents();
    }
    // The space is let go first and the pools are drained afterwards; the other way round the
    // worker would have finished before the close.
    coordinator.reset();
    drainPoolsServingEvents();

    coordinator = openWithShelf();
    // The canvas is read and not assumed, since the test does not depend on how far the undo got
    // before the close.
    const CanvasUndoSnapshot before = canvasNow();
    recordWrite("after reopening", [&] { addGroup(); });
    // The stack of the reopened space holds just the new step; the two recorded before the close
    // are not carried over.
    ASSERT_EQ(coordinator->history().canvasUndoStack().size(), 1);
    expectSameCanvas(coordinator->history().canvasUndoStack().first().snapshot, before);
}

TEST_F(CanvasTimelineTest, QuickUndoRequestsQueueAndTheWorkerWalksEveryPosition)
{
    const QStringList groups = recordGroups(5);
    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    // Each request counts from the last queued target and not from the cursor. Counted from the
    // cursor, which is still 5, all three would ask for 4.
    EXPECT_EQ(coordinator->history().pendingHistoryTargets(), IntList({4, 3, 2}));
    EXPECT_EQ(coordinator->history().requestedHistoryCursor(), 2);
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 5) << "requests return before anything moves";

    QList<qint64> cursors;
    // Notes the cursor at each change, so the list shows the path taken and not just the end. A
    // direct jump from 5 to 2 would leave a single entry.
    QObject::connect(&coordinator->history(), &CanvasHistory::fieldChanged, [&](CanvasHistory::Field field) {
        if (field == CanvasHistory::Field::canvasTimelineCursor)
            cursors << coordinator->history().canvasTimelineCursor();
    });
    runWorker();
    EXPECT_EQ(cursors, QList<qint64>({4, 3, 2}));
    EXPECT_TRUE(coordinator->history().pendingHistoryTargets().isEmpty());
    EXPECT_FALSE(coordinator->history().historyRestoreTask());
    EXPECT_EQ(canvasNow().groups.size(), 2);

    // With the queue empty again, the redo counts from the cursor: 2 becomes 3, and the third
    // group is back.
    ASSERT_TRUE(coordinator->history().canvasViewRedoCanvasMutation());
    runWorker();
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 3);
    EXPECT_EQ(canvasNow().groups.size(), 3);
}

TEST_F(CanvasTimelineTest, FailedMoveEmptiesTheQueueAndLeavesTheCursor)
{
    recordGroups(5);
    coordinator->history().canvasViewUndoCanvasMutation();
    coordinator->history().canvasViewUndoCanvasMutation();
    breakCapture(); // the head cannot be captured: the move to 4 fails
    runWorker();
    // The failure at 4 also drops the queued target 3; the worker does not go on from a position
    // it never reached.
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 5);
    EXPECT_TRUE(coordinator->history().pendingHistoryTargets().isEmpty());
    EXPECT_FALSE(coordinator->history().historyRestoreTask());
    repairCapture();
    // The failed move wrote nothing to the groups: all five are still there.
    EXPECT_EQ(canvasNow().groups.size(), 5);
}

TEST_F(CanvasTimelineTest, AnEditCancelsTheQueuedJump)
{
    recordGroups(3);
    // No index stands for the state before the first step, so the queued target is position 0.
    coordinator->history().requestCanvasTimelineScrub(std::nullopt);
    EXPECT_EQ(coordinator->history().pendingHistoryTargets(), IntList({0}));
    recordWrite("edit", [&] { addGroup(); });
    runWorker();
    // Three steps plus the edit make 4. Had the queued jump still run, the cursor would be at 0
    // and the new group would be gone from the canvas.
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 4);
    EXPECT_EQ(canvasNow().groups.size(), 4);

    // The queue works again after the cancellation.
    coordinator->history().canvasViewUndoCanvasMutation();
    runWorker();
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 3);
}

// A scrub names a step by index, and index i means position i + 1.
TEST_F(CanvasTimelineTest, ScrubRequestsThatChangeNothingQueueNothing)
{
    recordGroups(2);
    coordinator->history().requestCanvasTimelineScrub(1); // step index 1 is the current step
    // Index 5 would be position 6, beyond the two recorded steps, so it is ignored.
    coordinator->history().requestCanvasTimelineScrub(5);
    EXPECT_TRUE(coordinator->history().pendingHistoryTargets().isEmpty());
    ASSERT_TRUE(move(0));
    // The cursor is at 0 already, so asking for the state before the first step changes nothing
    // either.
    coordinator->history().requestCanvasTimelineScrub(std::nullopt);
    EXPECT_TRUE(coordinator->history().pendingHistoryTargets().isEmpty());
    EXPECT_FALSE(coordinator->history().canUndoCanvasMutation());
    // The direct undo bypasses the queue, and it too answers false at the start of the history.
    EXPECT_FALSE(QCoro::waitFor(coordinator->history().undoCanvasMutation()));
}

// One history for an archived space: the kinds of its two latest steps, the position asked for,
// and whether the move there is allowed.
struct GateCase
{
    const char *name;
    // The kind of step 3, the one a single undo takes back; `second` is the kind of step 2.
    CanvasOperationKind top;
    CanvasOperationKind second;
    qint64 target;
    bool allowed;
};

class CanvasTimelineGateTest : public CanvasHistoryFixture, public ::testing::WithParamInterface<GateCase>
{
};

TEST_P(CanvasTimelineGateTest, ArchivedSpaceOnlyStepsOverViewChanges)
{
    const GateCase &c = GetParam();
    // The first step lies beneath all targets used here, which are 1 or 2, so its kind does not
    // decide a case.
    recordGroups(1, CanvasOperationKind::CreateGroup);
    recordGroups(1, c.second);
    recordGroups(1, c.top);
    // Marked after the three steps are recorded, so that archiving bears on the moves and not on
    // making the history.
    coordinator->editGate().markArchived();
    EXPECT_EQ(coordinator->history().canMoveCanvasTimelineCursor(c.target), c.allowed);
    // A plain undo depends on the top step alone. With two collapses on top it is allowed,
    // although the move to position 1 is not.
    EXPECT_EQ(coordinator->history().canUndoCanvasMutation(), c.top == CanvasOperationKind::ToggleCollapse
                                                                  || c.top == CanvasOperationKind::TogglePreview);
    EXPECT_EQ(move(c.target), c.allowed);
    // A refused move leaves the cursor at the head, position 3.
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), c.allowed ? c.target : 3);
}

// The third case shows that view changes are stepped over one at a time: each may be undone, yet
// both in one move are refused. The name generator must give a unique name for each case, as
// GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Gate, CanvasTimelineGateTest,
    ::testing::Values(GateCase{"collapseOneBack", CanvasOperationKind::ToggleCollapse, CanvasOperationKind::MoveCards, 2,
                               true},
                      GateCase{"previewOneBack", CanvasOperationKind::TogglePreview, CanvasOperationKind::MoveCards, 2,
                               true},
                      GateCase{"twoBackOverViewChanges", CanvasOperationKind::ToggleCollapse,
                               CanvasOperationKind::ToggleCollapse, 1, false},
                      GateCase{"editOneBack", CanvasOperationKind::MoveCards, CanvasOperationKind::ToggleCollapse, 2,
                               false}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(CanvasTimelineTest, OtherFlowsAndTheCompareViewBlockUndo)
{
    recordGroups(2);
    // A rename error blocks the history itself, so the direct move is refused as well as the
    // query.
    RenamingTesting::setRenameError(coordinator->renaming(), QString("failed"));
    EXPECT_FALSE(coordinator->history().canUndoCanvasMutation());
    EXPECT_FALSE(move(1));
    RenamingTesting::setRenameError(coordinator->renaming(), std::nullopt);
    // One default record is enough to count as comparing. This blocks just the `canvasView` entry
    // points, while `canUndoCanvasMutation()` stays true.
    ViewRequestsTesting::setCompareRefs(coordinator->viewRequests(), {FileRefRecord{}});
    EXPECT_TRUE(coordinator->history().canUndoCanvasMutation());
    EXPECT_FALSE(coordinator->history().canvasViewCanUndoCanvasMutation());
    EXPECT_FALSE(coordinator->history().canvasViewUndoCanvasMutation());
    EXPECT_TRUE(coordinator->history().pendingHistoryTargets().isEmpty());
}

TEST_F(CanvasTimelineTest, ReappearingCardsAreVerifiedThenPlacedInTheRestore)
{
    const QString card = shelvedCardOfRealFile();

    ASSERT_TRUE(move(0));
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 0);
    ASSERT_EQ(canvasNow().cards.size(), 1);
    EXPECT_EQ(canvasNow().cards.first().id, card);
    // Bringing the card back reaches the shelf writer as exactly one change, which names this
    // card.
    ASSERT_EQ(shelfWriter->applied.size(), 1u);
    EXPECT_EQ(shelfWriter->applied.front().affectedCardIds, QSet<QString>{card});

    // Going forward again takes the card off the canvas, as the recorded step did.
    ASSERT_TRUE(move(1));
    EXPECT_TRUE(canvasNow().cards.isEmpty());
}

TEST_F(CanvasTimelineTest, AnEditDuringVerificationWins)
{
    const QString card = shelvedCardOfRealFile();

    auto moving = coordinator->history().moveCanvasTimelineCursor(0); // suspends in the verification
    // The edit lands while the move is suspended, so the canvas the move set out from is no longer
    // the current one.
    recordWrite("edit", [&] { addGroup(); });
    EXPECT_FALSE(QCoro::waitFor(std::move(moving)));
    // Both the shelf step and the edit stay applied; the move gives up before it touches the
    // cursor, the cards or the shelf.
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 2);
    EXPECT_TRUE(canvasNow().cards.isEmpty());
    EXPECT_TRUE(shelfWriter->applied.empty());
}

TEST_F(CanvasTimelineTest, AQueuedUndoVerifiesTheCardsThatComeBackBeforeItWrites)
{
    const QString card = shelvedCardOfRealFile();
    // Adds step 2 on top of the shelf step. The two undos thus pass position 1, which removes the
    // group, and reach 0, where the card comes back.
    recordGroups(1);

    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    ASSERT_TRUE(coordinator->history().canvasViewUndoCanvasMutation());
    runWorker();
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 0);
    ASSERT_EQ(canvasNow().cards.size(), 1);
    EXPECT_EQ(canvasNow().cards.first().id, card);
    EXPECT_TRUE(canvasNow().groups.isEmpty());
}

TEST_F(CanvasTimelineTest, AMoveWhoseFilesAnswerAtOnceStillGivesAnEditTheChanceToWin)
{
    // However fast the verification answers, the move resumes on a later turn: an edit made right after the
    // request is seen, and the move gives up.
    shelvedCardOfRealFile();
    // Repeated because the outcome could depend on timing. Each round adds one more step, so the
    // cursor stays away from the target 0.
    for (int round = 0; round < 20; ++round) {
        auto moving = coordinator->history().moveCanvasTimelineCursor(0);
        recordWrite("edit", [&] { addGroup(); });
        ASSERT_FALSE(QCoro::waitFor(std::move(moving))) << "round " << round;
    }
}

TEST_F(CanvasTimelineTest, TimelineAndHistoryFollowTheCursor)
{
    recordGroups(2);
    const QList<CanvasTimelineStep> timeline = coordinator->history().canvasTimeline();
    ASSERT_EQ(timeline.size(), 2);
    EXPECT_EQ(timeline.at(1).id, 2);
    EXPECT_EQ(timeline.at(1).label, "group 2");
    // A step's time is the creation time of the snapshot captured before it.
    EXPECT_EQ(timeline.at(1).performedAt, coordinator->history().canvasUndoStack().at(1).snapshot.createdAt);
    ASSERT_TRUE(move(1));
    const OperationHistoryProjection history = coordinator->operationHistory();
    EXPECT_TRUE(history.hasOperations);
    // At position 1 the current step is the first one, index 0.
    EXPECT_EQ(coordinator->history().canvasTimelineCurrentIndex(), 0);
}

} // namespace
} // namespace zelvo::test
