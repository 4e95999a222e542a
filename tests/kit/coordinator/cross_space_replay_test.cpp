/*
 * Replays a step whose effects lie in a second space, through the rows recorded in its cross-space
 * transition. The step is the only one in the history, so move(0) undoes it and move(1) redoes it.
 * A replay first asks whether the other space may be written, and the write checks this again, so
 * a space archived in between still stops the restore. The tests count rows in the other space and
 * change its status or contents between moves.
 */
#include "tests/kit/coordinator/canvas_history_fixture.h"

#include "kit/base/ids.h"
#include "kit/database/session_record.h"
#include "tests/support/statements_by_thread.h"

namespace zelvo::test {
namespace {

/// A step that put a group with one card into a second space.
class CrossSpaceReplayTest : public CanvasHistoryFixture
{
protected:
    void SetUp() override
    {
        CanvasHistoryFixture::SetUp();
        other = spaces().createSpace("Elsewhere", {}, at(1));
        refId = addRef("/home/u/a.txt");
        coordinator->history().step(abortingStepRow(), [&] {
            groupId = spaces().group({.space = other, .name = "Moved"});
            cardId = spaces().card({.space = other, .ref = refId, .group = groupId});
            CanvasCrossSpaceTransition transition;
            transition.destinationSessionId = other;
            // The rows are read back after the insert, so the transition holds them as stored, and
            // redo has whole records from which to create them again.
            transition.createdGroups = {*queue->read([&](Database &db) { return GroupRecord::fetchOne(db, groupId); })};
            transition.createdCards = {*queue->read([&](Database &db) { return CardRecord::fetchOne(db, cardId); })};
            return CanvasStepOutcome::recorded("移动 1 张卡片到「Elsewhere」", CanvasOperationKind::MoveCardsToSpace,
                                               std::nullopt, transition);
        });
    }

    int rowsInOther(const QString &table)
    {
        // A table name cannot be bound as a parameter, so it is put into the text; the space id is
        // bound.
        return queue->read([&](Database &db) {
            return int(db.fetchAll(QString("SELECT id FROM %1 WHERE session_id = ?").arg(table), {other}).size());
        });
    }

    QString other;
    QString refId;
    QString groupId;
    QString cardId;
};

TEST_F(CrossSpaceReplayTest, UndoRemovesWhatTheStepCreatedAndRedoCreatesItAgain)
{
    // The stored card now differs from the recorded one, so undo must find it without requiring
    // equal values.
    execute("UPDATE cards SET x = 300 WHERE id = ?", {cardId}); // moved within the other space since
    ASSERT_TRUE(move(0));
    EXPECT_EQ(rowsInOther("cards"), 0);
    EXPECT_EQ(rowsInOther("groups"), 0);

    ASSERT_TRUE(move(1));
    EXPECT_EQ(rowsInOther("cards"), 1);
    EXPECT_EQ(rowsInOther("groups"), 1);
}

TEST_F(CrossSpaceReplayTest, RedoSkipsAFileTheOtherSpaceAlreadyShows)
{
    ASSERT_TRUE(move(0));
    // A different card for the same file. Redo therefore leaves the count at 1, and the group,
    // which would hold nothing, is not created either.
    spaces().card({.space = other, .ref = refId, .x = 5, .y = 5});
    ASSERT_TRUE(move(1));
    EXPECT_EQ(rowsInOther("cards"), 1);
    EXPECT_EQ(rowsInOther("groups"), 0) << "a group that no card needs is not re-created";
}

TEST_F(CrossSpaceReplayTest, AnArchivedOrApplyingTargetBlocksTheMove)
{
    for (const char *status : {"archived", "applying"}) {
        execute("UPDATE sessions SET status = ? WHERE id = ?", {QString(status), other});
        EXPECT_FALSE(move(0)) << status;
        EXPECT_EQ(coordinator->canvasUndoHint(),
                  QString("目标空间「Elsewhere」当前不可写（已归档或正在执行），恢复后才能撤销或重做这一步"));
        EXPECT_EQ(rowsInOther("cards"), 1);
        // A blocked move leaves the cursor at 1, so the next status is tried from the same
        // position and the last move can still undo the step.
        EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 1);
    }
    execute("UPDATE sessions SET status = 'active' WHERE id = ?", {other});
    EXPECT_TRUE(move(0));
}

// Whether the other space may be written is read on the history's worker, blocked or not.
TEST_F(CrossSpaceReplayTest, TheOtherSpaceIsCheckedOffTheGuiThread)
{
    // The archived case must come first: its move is refused and leaves the step in place for the
    // active case to undo.
    for (const char *status : {"archived", "active"}) {
        SCOPED_TRACE(status);
        execute("UPDATE sessions SET status = ? WHERE id = ?", {QString(status), other});
        test::StatementsByThread statements(queue, {QStringLiteral("SELECT sessions.* FROM sessions")});
        EXPECT_EQ(move(0), QString(status) == "active");
        statements.stop();
        EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();
        EXPECT_FALSE(statements.onWorkers().isEmpty());
    }
}

TEST_F(CrossSpaceReplayTest, ATargetArchivedBetweenCheckAndWriteRollsTheWholeRestoreBack)
{
    const CanvasUndoSnapshot before = canvasNow();
    execute("UPDATE sessions SET status = 'archived' WHERE id = ?", {other});
    CanvasHistory &history = coordinator->history();
    // Calling the restore directly skips the check made ahead of a move, so the refusal has to
    // come from the extra writes. The unchanged canvas shows that this space's part was rolled
    // back with them.
    EXPECT_FALSE(history.restoreCanvasState(history.canvasUndoStack().at(0).snapshot, {},
                                            history.crossSpaceExtraWrites(0)));
    expectSameCanvas(canvasNow(), before);
    EXPECT_EQ(rowsInOther("cards"), 1);
}

TEST_F(CrossSpaceReplayTest, ADeletedTargetDoesNotBlock)
{
    // Cards and groups go before the space that they refer to. With the space gone there is no
    // blocker, and the undo succeeds though it has nothing left to remove there.
    execute("DELETE FROM cards WHERE session_id = ?", {other});
    execute("DELETE FROM groups WHERE session_id = ?", {other});
    execute("DELETE FROM sessions WHERE id = ?", {other});
    EXPECT_EQ(CanvasHistory::crossSpaceReplayBlocker(queue, coordinator->history().crossSpaceDestinations(0)),
              std::nullopt);
    EXPECT_TRUE(move(0));
}

} // namespace
} // namespace zelvo::test
