/*
 * Runs card and group moves through a session coordinator and checks what they leave in the
 * database, on the undo stack, in the published snapshot and in the rows kept for the next edit. A
 * typical test builds groups and cards, takes the rows as a baseline, makes one editing call, then
 * undoes it and compares with the baseline. Where a test drops the coordinator, the next c()
 * builds a new one with an empty history. execute() writes straight to the database and bypasses
 * the coordinator, which is how tests set exact values and act as another writer.
 */
#include "editing_fixture.h"
#include "kept_rows_checks.h"

#include "kit/canvas_model/canvas_selection_drop.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_day.h"
#include "kit/vocabulary/canvas_operation_kind.h"

#include <functional>

namespace zelvo::test {
namespace {

// A lane drop stores the stage's id in the card's slot and shows its name in the label, so the two
// differ in case here to tell which one was used.
const QString kTwoStageFlowConfig =
    R"({"stages":[{"id":"todo","name":"Todo"},{"id":"doing","name":"Doing"}]})";

class EditingMovesTest : public EditingFixture
{
protected:
    /// Where a card's top-left corner goes so that its centre lies in the lane, `dy` below the lane's top.
    QPointF inLane(const QString &blockId, int lane, double dy)
    {
        // The rows are read from the database at the time of the call, so the lane position
        // matches the layout as it stands then. Compute it after the setup edits, not before them.
        const std::vector<GroupRecord> groupRows = groups();
        const std::vector<CardRecord> cardRows = cards();
        // The reflow also needs the file references of the published snapshot, so this helper
        // depends on what the coordinator has published as well as on the stored rows.
        const GroupReflow rows(QList<GroupRecord>(groupRows.begin(), groupRows.end()),
                               QList<CardRecord>(cardRows.begin(), cardRows.end()),
                               c().publisher().snapshot().refsById);
        // Both the group lookup and the layout are dereferenced unchecked: blockId must name a
        // stored group that has a block layout with lanes, or the test crashes rather than fails.
        const auto layout = rows.blockLayout(*rows.group(blockId));
        const QRectF frame = layout->laneFrames.at(lane);
        // 81 and 96 are half of a 162 × 192 card. With a lane top at 100 and dy 30 the corner goes
        // to y = 34, which puts the centre at 130.
        return QPointF(frame.center().x() - 81, frame.top() + dy - 96);
    }
};

// Covers both directions on the same group. The way in is undone first, so that the way out starts
// with a group holding one card and can show that losing it removes the group.
TEST_F(EditingMovesTest, IntoAGroupOutOfItAndBackRecordTheirLabelsAndUndo)
{
    const QString groupId = namedGroup("Inbox", {}, QRectF(0, 0, 400, 300));
    const QString inside = card(groupId, 20, 60);
    execute("UPDATE cards SET z_order = 7 WHERE id = ?", {inside});
    const QString loose = card({}, 900, 0);
    const Rows before = settledRows();

    // The first argument lists new positions and the second lists group changes, where
    // std::nullopt means loose. With no position given, this call changes membership and stacking
    // without asking for a place.
    c().cardEditing().applyCardMoves({}, {{loose, groupId}}, std::nullopt, std::nullopt, CanvasOperationKind::MoveCards, false);

    EXPECT_EQ(cardRow(loose)->groupId, groupId);
    EXPECT_EQ(cardRow(loose)->zOrder, 8) << "one above the group's island";
    ASSERT_EQ(labels(), QStringList{"把 1 张卡移入『Inbox』"});
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::MoveCards);
    undoLast();
    EXPECT_EQ(rows(), before);

    // Drops the history of the first half, so that labels() below holds just the entry for moving
    // the card out.
    coordinator.reset();
    c().cardEditing().applyCardMoves({}, {{inside, std::nullopt}}, std::nullopt, std::nullopt, CanvasOperationKind::MoveCards,
                                 false);
    EXPECT_EQ(labels(), QStringList{"把 1 张卡移出组"});
    EXPECT_FALSE(groupRow(groupId)) << "the emptied group goes";
}

TEST_F(EditingMovesTest, ACardDroppedIntoAGroupOverAMemberGetsRoomAndOneDroppedOnFreeRoomStaysPut)
{
    // A group of three cards (162 × 192) in a row, and a loose card outside it.
    struct Case
    {
        const char *name;
        QPointF dropped;
        bool staysPut;
    };
    // The members cover x 20–182, 200–362 and 380–542, at y 60–252. A card at (110, 80) spans x
    // 110–272 and so overlaps the first two. At (20, 300) it spans y 300–492, below the members
    // and still inside the group's height of 520.
    const Case cases[] = {
        {"right on a member", QPointF(200, 60), false},
        {"half over two members", QPointF(110, 80), false},
        {"on free room inside the group", QPointF(20, 300), true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        // The coordinator goes after the tables are emptied, so that the one built for this round
        // cannot carry rows or history over from the previous round.
        coordinator.reset();
        const QString groupId = namedGroup("Trip", {}, QRectF(0, 0, 600, 520));
        QStringList members{card(groupId, 20, 60), card(groupId, 200, 60), card(groupId, 380, 60)};
        const QString loose = card({}, 900, 0);
        c().cardEditing().applyCardMoves({{loose, k.dropped.x(), k.dropped.y(), 0}}, {{loose, groupId}}, std::nullopt,
                                         std::nullopt, CanvasOperationKind::MoveCards, false);
        ASSERT_EQ(cardRow(loose)->groupId, groupId);
        const QRectF landed(cardRow(loose)->x, cardRow(loose)->y, 162, 192);
        // The landing point is pinned just for the free spot. For the other two cases the test
        // accepts any arrangement in which the cards do not overlap and the group encloses the
        // dropped one.
        if (k.staysPut)
            EXPECT_EQ(landed.topLeft(), k.dropped);
        for (const QString &member : std::as_const(members)) {
            // Members are read again after the move because they may be the ones that gave way.
            // QRectF::intersects needs a shared area, so cards that merely touch along an edge
            // pass.
            const QRectF frame(cardRow(member)->x, cardRow(member)->y, 162, 192);
            EXPECT_FALSE(frame.intersects(landed)) << member.toStdString();
        }
        const GroupRecord group = *groupRow(groupId);
        EXPECT_TRUE(QRectF(group.x, group.y, group.w, group.h).contains(landed)) << "the group holds it";
    }
}

TEST_F(EditingMovesTest, OnlyTheLastChangeOfACardCounts)
{
    const QString a = namedGroup("A"), b = namedGroup("B", {}, QRectF(600, 0, 300, 300));
    const QString cardId = card();
    // The same card is listed twice, for A and then for B. The label must count one card and name
    // B, so the earlier entry leaves no trace in the row or in the text.
    c().cardEditing().applyCardMoves({}, {{cardId, a}, {cardId, b}}, std::nullopt, std::nullopt, CanvasOperationKind::MoveCards,
                                 false);
    EXPECT_EQ(cardRow(cardId)->groupId, b);
    EXPECT_EQ(labels(), QStringList{"把 1 张卡移入『B』"});
}

TEST_F(EditingMovesTest, DroppingWhereItWasRecordsNothing)
{
    // The first call repeats the card's position, the second its state of being loose. Neither
    // differs from the stored row, and a single look at the empty stack afterwards covers both.
    const QString cardId = card({}, 10, 20);
    c().cardEditing().applyCardMoves({{cardId, 10, 20, 0}}, {}, std::nullopt, std::nullopt, CanvasOperationKind::MoveCards, false);
    c().cardEditing().applyCardMoves({}, {{cardId, std::nullopt}}, std::nullopt, std::nullopt, CanvasOperationKind::MoveCards,
                                 false);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

TEST_F(EditingMovesTest, ArrivingCardsKeepTheirVisualOrderAboveTheIsland)
{
    const QString groupId = namedGroup("G");
    execute("UPDATE groups SET z_order = 3 WHERE id = ?", {groupId});
    const QString member = card(groupId);
    execute("UPDATE cards SET z_order = 3 WHERE id = ?", {member});
    // The cards get z 9 and 5 and are passed highest first, so following the list order would swap
    // the results. The group's own card is at 3, hence 4 for the lower one and 5 for the higher:
    // relative order survives, the old values do not.
    const QString low = card({}, 500, 0), high = card({}, 700, 0);
    execute("UPDATE cards SET z_order = 9 WHERE id = ?", {high});
    execute("UPDATE cards SET z_order = 5 WHERE id = ?", {low});
    c().cardEditing().moveCards({high, low}, groupId);
    EXPECT_EQ(cardRow(low)->zOrder, 4);
    EXPECT_EQ(cardRow(high)->zOrder, 5);
}

// A card arriving in a group goes just above the highest card of the group's whole family (its top-level group and
// the children of that group), whichever group of the family it enters, and the cards of other families do not count.
TEST_F(EditingMovesTest, ArrivingCardsGoAboveTheWholeFamilyOfTheGroupTheyEnter)
{
    struct Case
    {
        const char *name;
        bool intoChild;
        qint64 parentCardZ, childCardZ;
        qint64 expected;
    };
    // The expected value is one more than the larger of the two family cards: 6 and 2 give 7, 2
    // and 8 give 9, 10 and 7 give 11, 3 and 7 give 8. In two of the cases the highest card is in
    // the group that is not entered.
    const QList<Case> cases{
        {"into the top-level group, whose own card is the highest", false, 6, 2, 7},
        {"into the top-level group, whose child's card is the highest", false, 2, 8, 9},
        {"into the child, whose parent's card is the highest", true, 10, 7, 11},
        {"into the child, whose own card is the highest", true, 3, 7, 8},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // Nothing is cleared between rounds, so the families of earlier rounds stay in the
        // database with their z values and must not affect the later results either.
        const QString parent = namedGroup("Parent");
        const QString child = namedGroup("Child", parent);
        const QString other = namedGroup("Other");
        const QString parentCard = card(parent), childCard = card(child), otherCard = card(other);
        const QString arriving = card({}, 2000, 0);
        execute("UPDATE cards SET z_order = ? WHERE id = ?", {test.parentCardZ, parentCard});
        execute("UPDATE cards SET z_order = ? WHERE id = ?", {test.childCardZ, childCard});
        // At 30 this card is above both families' values in each case; if it counted, the arriving
        // card would get 31.
        execute("UPDATE cards SET z_order = 30 WHERE id = ?", {otherCard});
        c().cardEditing().moveCards({arriving}, test.intoChild ? child : parent);
        ASSERT_TRUE(cardRow(arriving));
        EXPECT_EQ(cardRow(arriving)->groupId, test.intoChild ? child : parent);
        EXPECT_EQ(cardRow(arriving)->zOrder, test.expected);
    }
}

// Arrangement is turned on for both groups. Moving a card without a group change counts as placing
// it by hand and turns it off for that card's group; arriving from another group does not.
TEST_F(EditingMovesTest, MovingInsideItsOwnGroupSwitchesArrangementOffOnlyThere)
{
    const QString own = namedGroup("Own"), other = namedGroup("Other", {}, QRectF(800, 0, 400, 400));
    execute("UPDATE groups SET auto_arrange = 1");
    const QString a = card(own, 20, 60), b = card(own, 200, 60);
    c();
    // No group change is passed, which is what makes this a move inside the card's own group. The
    // other group is checked as well, to show that the switch is not applied to the whole space.
    c().cardEditing().applyCardMoves({{a, 30, 70, 0}}, {}, std::nullopt, std::nullopt, CanvasOperationKind::MoveCards, false);
    EXPECT_FALSE(groupRow(own)->autoArrange);
    EXPECT_TRUE(groupRow(other)->autoArrange);
    c().cardEditing().applyCardMoves({{b, 820, 70, 0}}, {{b, other}}, std::nullopt, std::nullopt, CanvasOperationKind::MoveCards,
                                 false);
    EXPECT_TRUE(groupRow(other)->autoArrange) << "a card moved in from elsewhere leaves the arrangement on";
}

TEST_F(EditingMovesTest, AligningRecordsTheActionAndCount)
{
    QList<CardMove> moves;
    // The cards start at y 0, 10, 20 and 30 and are all sent to y 0 with x unchanged. The first
    // one is already there, yet the label says four: it counts the cards aligned, not those
    // displaced.
    for (int i = 0; i < 4; ++i)
        moves.append({card({}, i * 200.0, i * 10.0), i * 200.0, 0, 0});
    c().cardEditing().alignCards(AlignmentAction::AlignTop, moves, {});
    ASSERT_EQ(labels(), QStringList{"顶部对齐 4 张卡片"});
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::AlignCards);
}

TEST_F(EditingMovesTest, LaneDropsFileTheCardsUnderTheStage)
{
    const QString block = namedGroup("Flow", {}, QRectF(0, 0, 600, 400), "flow", kTwoStageFlowConfig);
    const QString first = card(block), second = card(block);
    const QString incoming = card({}, 2000, 0);
    // Lays the two resident cards out in the block before the baseline is taken, so that the drop
    // is measured against a block already in its lane layout.
    c().editingCore().reflowFlowBlock(block);
    c().cardEditing().moveCards({first, second}, block);
    // The setup edits went through the editing calls, so the coordinator is replaced to leave the
    // drop as the sole entry in labels().
    coordinator.reset();
    const Rows before = settledRows();

    // Lane 2 is the one for "doing", although that is the second configured stage: the lane
    // indexes do not start at the first configured stage.
    const QPointF onDoing = inLane(block, 2, 30);
    c().cardEditing().applyCardMoves({{incoming, onDoing.x(), onDoing.y(), 0}}, {{incoming, block}}, std::nullopt, std::nullopt,
                                 CanvasOperationKind::MoveCards, false);

    // One drop sets the group and the slot together, and the label names the stage instead of the
    // group. A single undo has to take back both, along with any shift of the resident cards.
    EXPECT_EQ(cardRow(incoming)->groupId, block);
    EXPECT_EQ(cardRow(incoming)->slot, "doing");
    ASSERT_EQ(labels(), QStringList{"移入「Doing」阶段"});
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingMovesTest, CalendarDropsNeedAConcreteDay)
{
    const QString block = namedGroup("Cal", {}, QRectF(0, 0, 900, 500), "calendar",
                                     BlockConfig::defaultCalendar().toStoredJson());
    const QString cardId = card({}, 3000, 0);
    const Rows before = settledRows();

    // Lane 1 of the default calendar is not a concrete day, so there is no date to file the card
    // under. The whole drop is refused, the group change included, and the card stays loose where
    // it was.
    const QPointF earlier = inLane(block, 1, 10);
    c().cardEditing().applyCardMoves({{cardId, earlier.x(), earlier.y(), 0}}, {{cardId, block}}, std::nullopt, std::nullopt,
                                 CanvasOperationKind::MoveCards, false);

    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
    EXPECT_EQ(c().canvasUndoHint(), "请拖到具体日期。");
    // The refusal shows as a temporary hint. The test moves its own clock forward instead of
    // waiting, and after 3000 ms the hint must be gone.
    clock->advance(std::chrono::milliseconds(3000));
    EXPECT_FALSE(c().canvasUndoHint());
}

TEST_F(EditingMovesTest, RefusedMovesWriteNothing)
{
    const QString groupId = namedGroup("G");
    const QString cardId = card({}, 0, 0);
    // The space is archived directly in the store, before the baseline is read. The comparison
    // below therefore covers the move alone, which asks for both a new position and a new group
    // and gets neither.
    SessionStore(queue).archive(sessionId, at(1));
    const Rows before = settledRows();
    c().cardEditing().applyCardMoves({{cardId, 50, 50, 0}}, {{cardId, groupId}}, std::nullopt, std::nullopt,
                                 CanvasOperationKind::MoveCards, false);
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

// The card mutation and the arrangement switch share one transaction; what follows it may fail and still record.
TEST_F(EditingMovesTest, FailedWritesRecordWhatWasWrittenOrNothing)
{
    struct Case
    {
        const char *name;
        QString table;
        QString condition;
        bool recorded;
    };
    // Condition "1" rejects each card update, so the first case stops before anything is saved.
    // The second rejects group updates that change the width or height; the arrangement switch
    // changes neither and gets through, so just the later re-layout fails.
    for (const Case &test : {Case{"the mutation fails", "cards", "1", false},
                             Case{"the re-layout fails", "groups", "NEW.w <> OLD.w OR NEW.h <> OLD.h", true}}) {
        SCOPED_TRACE(test.name);
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        coordinator.reset();
        const QString own = namedGroup("Own"), target = namedGroup("Target", {}, QRectF(900, 0, 400, 400));
        execute("UPDATE groups SET auto_arrange = 1 WHERE id = ?", {own});
        const QString a = card(own, 20, 60), b = card(own, 200, 60);
        const Rows before = settledRows();
        failWritesWhere(test.table, "UPDATE", test.condition);
        // One call carries both kinds of change: a moves inside its own arranged group, which
        // switches that arrangement off, and b changes group.
        c().cardEditing().applyCardMoves({{a, 40, 80, 0}, {b, 920, 80, 0}}, {{b, target}}, std::nullopt, std::nullopt,
                                     CanvasOperationKind::MoveCards, false);
        // Writes must work again before the undo below, since undoing updates the same tables that
        // were made to fail.
        stopFailingWrites();
        EXPECT_EQ(c().history().canvasUndoStack().size(), test.recorded ? 1 : 0);
        // In the recorded case the step must cover exactly what reached the database: undoing it
        // returns to the baseline although the re-layout did not go through.
        if (test.recorded)
            undoLast();
        EXPECT_EQ(rows(), before);
    }
}


// Each case is a different kind of move on the same space. The published snapshot is compared with
// a reload and the kept rows with a full read, so a move that updates its in-memory copy
// differently from the database fails here.
TEST_F(EditingMovesTest, TheSnapshotPublishedAfterAMoveIsWhatAReloadGivesAndUndoRestoresTheRows)
{
    struct Space
    {
        QString a, b, parent, child;
        QStringList inA, inB, inChild;
        QString loose, trashed;
    };
    struct Case
    {
        const char *name;
        std::function<void(SessionCoordinator &, const Space &)> edit;
    };
    const QList<Case> cases{
        {"within its group",
         [](SessionCoordinator &c, const Space &s) {
             c.cardEditing().applyCardMoves({{s.inA[0], 70, 90, 0}}, {}, std::nullopt, std::nullopt, CanvasOperationKind::MoveCards,
                                        false);
         }},
        {"into another group",
         [](SessionCoordinator &c, const Space &s) {
             c.cardEditing().applyCardMoves({{s.inA[1], 1040, 80, 0}}, {{s.inA[1], s.b}}, std::nullopt, std::nullopt,
                                        CanvasOperationKind::MoveCards, false);
         }},
        {"out to the loose cards",
         [](SessionCoordinator &c, const Space &s) {
             c.cardEditing().applyCardMoves({{s.inB[0], 2000, 1200, 0}}, {{s.inB[0], std::nullopt}}, std::nullopt, std::nullopt,
                                        CanvasOperationKind::MoveCards, false);
         }},
        {"into an arranged group inside a parent",
         [](SessionCoordinator &c, const Space &s) {
             c.cardEditing().applyCardMoves({{s.loose, 3050, 130, 0}}, {{s.loose, s.child}}, std::nullopt, std::nullopt,
                                        CanvasOperationKind::MoveCards, false);
         }},
        {"within an arranged group inside a parent",
         [](SessionCoordinator &c, const Space &s) {
             c.cardEditing().applyCardMoves({{s.inChild[1], 3020, 70, 0}}, {}, std::nullopt, std::nullopt,
                                        CanvasOperationKind::MoveCards, false);
         }},
        {"the last card out of its group",
         [](SessionCoordinator &c, const Space &s) {
             // Both cards of the child leave in one call, so the group is emptied by a single
             // step, and undoing that one step has to bring the group back along with its cards.
             c.cardEditing().applyCardMoves({{s.inChild[0], 2500, 2500, 0}, {s.inChild[1], 2700, 2500, 0}},
                                        {{s.inChild[0], std::nullopt}, {s.inChild[1], std::nullopt}}, std::nullopt,
                                        std::nullopt, CanvasOperationKind::MoveCards, false);
         }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        coordinator.reset();
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        Space s;
        s.a = namedGroup("A", {}, QRectF(0, 0, 600, 500));
        s.b = namedGroup("B", {}, QRectF(1000, 0, 600, 500));
        s.parent = namedGroup("Parent", {}, QRectF(2900, 0, 800, 700));
        s.child = namedGroup("Child", s.parent, QRectF(2920, 60, 400, 400));
        // Parent and child are arranged while A and B are not, so the cases cover groups that are
        // laid out again after a move as well as groups left as placed.
        execute("UPDATE groups SET auto_arrange = 1 WHERE id IN (?, ?)", {s.parent, s.child});
        for (int i = 0; i < 3; ++i) {
            s.inA.append(card(s.a, 20 + 170.0 * i, 60));
            s.inB.append(card(s.b, 1020 + 170.0 * i, 60));
        }
        s.inChild = {card(s.child, 2940, 120), card(s.child, 3110, 120)};
        s.loose = card({}, 500, 900);
        // A card of a trashed file stays in the store but not on the canvas.
        s.trashed = addCard(addRef("/f/gone.png", "trashed"), s.a, 40, 300);
        const Rows before = settledRows();

        // The edit is handed over as a callable so that its effect can be measured around it: one
        // publication, and no reading of the whole space to produce it.
        expectOnePublicationWithoutWholeSpaceReads(footprintOf(c(), queue, [&] { testCase.edit(c(), s); }));

        ASSERT_EQ(c().history().canvasUndoStack().size(), 1);
        // These comparisons come before the undo, because undoing changes the rows and would
        // replace the state that the edit itself left.
        expectPublishedEqualsReload(c(), queue, sessionId);
        expectKeptRowsEqualAFullRead(c(), queue, sessionId);
        undoLast();
        EXPECT_EQ(rows(), before);
    }
}

// The rows kept between edits must not outlive a write of someone else: the next move plans on, records and
// publishes what the database holds then.
TEST_F(EditingMovesTest, AMoveAfterAnotherWriterChangedTheSpaceWorksOnTheRowsAsTheyAreNow)
{
    // The write steps take the space by non-const reference because one of them adds a card and
    // appends its id.
    struct Space
    {
        QString a, b;
        QStringList inA;
    };
    struct Case
    {
        const char *name;
        std::function<void(Space &)> write;
    };
    const QList<Case> cases{
        {"a card moved",
         [this](Space &s) { execute("UPDATE cards SET x = 333, y = 222 WHERE id = ?", {s.inA[2]}); }},
        // A writer that adds files publishes them, as the ingest does: the move reuses the published file facts.
        {"a card added to the group",
         [this](Space &s) {
             s.inA.append(card(s.a, 400, 300));
             c().publisher().rebuild(RebuildReason::SearchSetMayChange);
         }},
        {"a card taken out of the group",
         [this](Space &s) {
             execute("UPDATE cards SET group_id = NULL, x = 3000, y = 3000 WHERE id = ?", {s.inA[2]});
         }},
        {"the group resized",
         [this](Space &s) { execute("UPDATE groups SET w = 900, h = 800 WHERE id = ?", {s.a}); }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        coordinator.reset();
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        Space s;
        s.a = namedGroup("A", {}, QRectF(0, 0, 600, 500));
        s.b = namedGroup("B", {}, QRectF(1000, 0, 600, 500));
        for (int i = 0; i < 3; ++i)
            s.inA.append(card(s.a, 20 + 170.0 * i, 60));
        // This first move gives the coordinator rows to keep. Without it the second move would
        // have nothing outdated to fall back on, and the test would prove nothing.
        c().cardEditing().applyCardMoves({{s.inA[0], 30, 70, 0}}, {}, std::nullopt, std::nullopt, CanvasOperationKind::MoveCards,
                           false);

        // The foreign write changes other cards or the group, not the card moved next. The second
        // move therefore has to notice a change in rows it was not asked about.
        testCase.write(s);
        // The baseline is taken after the foreign write. Undoing the second move must lead back
        // here, with the other writer's values intact.
        const Rows written = rows();
        c().cardEditing().applyCardMoves({{s.inA[1], 1040, 80, 0}}, {{s.inA[1], s.b}}, std::nullopt, std::nullopt,
                           CanvasOperationKind::MoveCards, false);

        // Two steps are expected, one for each move: the foreign write adds none. Just the second
        // is undone below.
        ASSERT_EQ(c().history().canvasUndoStack().size(), 2);
        EXPECT_EQ(cardRow(s.inA[1])->groupId, s.b);
        expectPublishedEqualsReload(c(), queue, sessionId);
        expectKeptRowsEqualAFullRead(c(), queue, sessionId);
        undoLast();
        EXPECT_EQ(rows(), written) << "the undo state is the other writer's, not the rows kept before it wrote";
    }
}

// A group move is planned and recorded on the kept rows, and publishes a snapshot made from them: it must be what a
// reload gives, with the rows kept for the next edit and the undo state as the store has them.
TEST_F(EditingMovesTest, TheSnapshotPublishedAfterAGroupMoveIsWhatAReloadGivesAndUndoRestoresTheRows)
{
    struct Space
    {
        QString a, b, parent, child, holder, loose;
        QStringList inA, inChild, inHolder;
    };
    struct Case
    {
        const char *name;
        std::function<void(SessionCoordinator &, const Space &)> edit;
    };
    // The cards of a dragged group travel with it by the same offset, as the canvas sends them.
    const auto carried = [](const QStringList &ids, double x0, double dx, double y, double dy) {
        QList<CardMove> moves;
        // Cards were laid out 170 apart, so the start can be computed from the index. For A, x0
        // 20, dx 30, y 60 and dy 40 give (50, 100), (220, 100) and (390, 100), matching a group
        // dragged from (0, 0) to (30, 40).
        for (qsizetype i = 0; i < ids.size(); ++i)
            moves.append({ids[i], x0 + 170.0 * double(i) + dx, y + dy, 0});
        return moves;
    };
    // Several cases capture the helper above by reference; this holds because they run before this
    // function returns.
    const QList<Case> cases{
        {"a group dragged with its cards",
         [&](SessionCoordinator &c, const Space &s) {
             c.groupEditing().applyGroupMoves({{s.a, QRectF(30, 40, 600, 500)}}, carried(s.inA, 20, 30, 60, 40),
                                         std::nullopt);
         }},
        {"a group resized in place",
         [](SessionCoordinator &c, const Space &s) { c.groupEditing().moveGroup(s.b, QRectF(1000, 0, 700, 650)); }},
        {"a group moved by the single-group path",
         [](SessionCoordinator &c, const Space &s) { c.groupEditing().moveGroup(s.b, QRectF(1100, 50, 600, 500)); }},
        {"a child dragged inside its arranged parent, which is re-laid",
         [&](SessionCoordinator &c, const Space &s) {
             c.groupEditing().applyGroupMoves({{s.child, QRectF(2950, 100, 400, 400)}},
                                         carried(s.inChild, 2940, 30, 120, 40), std::nullopt);
         }},
        {"a card dragged within a child group, whose parent is re-laid",
         [](SessionCoordinator &c, const Space &s) {
             // No group frame is passed, just a card that stays in its group. The parent is
             // affected indirectly, through the child that holds the card.
             c.groupEditing().applyGroupMoves({}, {{s.inChild[1], 3150, 200, 0}}, std::nullopt);
         }},
        {"islands raised with the move",
         [&](SessionCoordinator &c, const Space &s) {
             // The raise request lists groups first and loose cards second. The same drag runs
             // above without it, so this case adds the change of stacking order.
             c.groupEditing().applyGroupMoves({{s.a, QRectF(30, 40, 600, 500)}}, carried(s.inA, 20, 30, 60, 40),
                                         CanvasZIslandRaiseRequest{{s.a}, {}});
         }},
        {"a child lifted out of its parent",
         [&](SessionCoordinator &c, const Space &s) {
             c.groupEditing().liftSubgroup(s.child, QRectF(4000, 900, 400, 400), carried(s.inChild, 2940, 1080, 120, 900),
                                      false);
         }},
        {"the only child lifted out, emptying its parent",
         [&](SessionCoordinator &c, const Space &s) {
             c.groupEditing().liftSubgroup(s.holder, QRectF(4000, 2000, 400, 400),
                                      carried(s.inHolder, 20, 3980, 1520, 480), false);
         }},
        {"a group nested into another",
         [&](SessionCoordinator &c, const Space &s) {
             // The new frame spans x 3350–3950 while the parent ends at 3700, so the nested group
             // does not fit the parent as it stands.
             c.groupEditing().reparentPlainGroup(s.b, s.parent, QRectF(3350, 100, 600, 500), {}, true);
         }},
        {"a dropped selection: a group with its cards, a loose card into another group, a child lifted out",
         [&](SessionCoordinator &c, const Space &s) {
             // Three kinds of change travel in one drop and must produce one undo step and one
             // publication. Frames, card positions, card groups and parents are separate lists, so
             // an item that both moves and changes owner appears in two of them.
             CanvasSelectionDrop drop;
             drop.groupFrames = {{s.a, QRectF(30, 40, 600, 500)}, {s.child, QRectF(4000, 900, 400, 400)}};
             drop.cardMoves = carried(s.inA, 20, 30, 60, 40) + carried(s.inChild, 2940, 1080, 120, 900);
             // B's card ends at x 1182, so a card placed at x 1200 lands beside it on free room.
             drop.cardMoves.append({s.loose, 1200, 100, 0});
             drop.cardGroupChanges = {{s.loose, s.b}};
             // std::nullopt as the parent makes the child a top-level group.
             drop.groupParentChanges = {{s.child, std::nullopt}};
             drop.raiseIslands = {{s.a, s.child}, {s.loose}};
             c.groupEditing().dropSelection(drop);
         }},
        {"a dropped selection putting a loose card into an arranged child group, which is tidied",
         [&](SessionCoordinator &c, const Space &s) {
             CanvasSelectionDrop drop;
             // From (3200, 300) the card reaches (3362, 492), past the child's corner at (3320,
             // 460), so the group cannot keep both this position and its old frame.
             drop.cardMoves = {{s.loose, 3200, 300, 0}};
             drop.cardGroupChanges = {{s.loose, s.child}};
             drop.raiseIslands = {{}, {s.loose}};
             c.groupEditing().dropSelection(drop);
         }},
        {"a dropped selection nesting a group into another",
         [&](SessionCoordinator &c, const Space &s) {
             CanvasSelectionDrop drop;
             drop.groupFrames = {{s.b, QRectF(3350, 100, 600, 500)}};
             drop.groupParentChanges = {{s.b, s.parent}};
             drop.raiseIslands = {{s.b}, {}};
             c.groupEditing().dropSelection(drop);
         }},
        {"a dropped selection taking the last card out of a child group, emptying its parent too",
         [&](SessionCoordinator &c, const Space &s) {
             CanvasSelectionDrop drop;
             // The holder has this single card and is the sole child of its parent, so removing it
             // empties two levels at once. One undo must restore both groups and the card.
             drop.cardMoves = {{s.inHolder[0], 2000, 2600, 0}};
             drop.cardGroupChanges = {{s.inHolder[0], std::nullopt}};
             drop.raiseIslands = {{}, {s.inHolder[0]}};
             c.groupEditing().dropSelection(drop);
         }},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        coordinator.reset();
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        Space s;
        s.a = namedGroup("A", {}, QRectF(0, 0, 600, 500));
        s.b = namedGroup("B", {}, QRectF(1000, 0, 600, 500));
        s.parent = namedGroup("Parent", {}, QRectF(2900, 0, 800, 700));
        s.child = namedGroup("Child", s.parent, QRectF(2920, 60, 400, 400));
        // Kept out of the shared struct because no case refers to it by id; it is there to be
        // emptied when the holder goes.
        const QString outer = namedGroup("Outer", {}, QRectF(0, 1400, 600, 700));
        s.holder = namedGroup("Holder", outer, QRectF(10, 1460, 400, 400));
        execute("UPDATE groups SET auto_arrange = 1 WHERE id IN (?, ?)", {s.parent, s.child});
        for (int i = 0; i < 3; ++i)
            s.inA.append(card(s.a, 20 + 170.0 * i, 60));
        card(s.b, 1020, 60);
        s.inChild = {card(s.child, 2940, 120), card(s.child, 3110, 120)};
        s.inHolder = {card(s.holder, 20, 1520)};
        s.loose = card({}, 500, 900);
        // This card of a trashed file sits in A but is not in the list of carried cards, so a drag
        // of A sends no move for it. The comparisons must hold with such a row in the group.
        addCard(addRef("/f/gone.png", "trashed"), s.a, 40, 300);
        const Rows before = settledRows();

        expectOnePublicationWithoutWholeSpaceReads(footprintOf(c(), queue, [&] { testCase.edit(c(), s); }));

        // Composite drops are held to a single step too; otherwise the one undo below would not
        // get back to the baseline.
        ASSERT_EQ(c().history().canvasUndoStack().size(), 1);
        expectPublishedEqualsReload(c(), queue, sessionId);
        expectKeptRowsEqualAFullRead(c(), queue, sessionId);
        undoLast();
        EXPECT_EQ(rows(), before);
    }
}

// Between two group edits another writer changes the space: the second edit plans on, records and publishes what the
// database holds then, not the rows kept before that write.
TEST_F(EditingMovesTest, AGroupMoveAfterAnotherWriterChangedTheSpaceWorksOnTheRowsAsTheyAreNow)
{
    // The statements find groups by name because each round creates new groups, whose ids are not
    // known when this table is built. The four writes are combined with three edits, twelve rounds
    // in total.
    const struct
    {
        const char *name;
        const char *sql;
    } writes[] = {
        {"the group moved", "UPDATE groups SET x = 200, y = 300 WHERE name = 'A'"},
        {"a card of the group moved", "UPDATE cards SET x = 333, y = 222 WHERE group_id IN "
                                      "(SELECT id FROM groups WHERE name = 'A')"},
        {"the other group resized", "UPDATE groups SET w = 900, h = 800 WHERE name = 'B'"},
        {"the child group emptied", "UPDATE cards SET group_id = NULL WHERE group_id IN "
                                    "(SELECT id FROM groups WHERE name = 'C')"},
    };
    struct Space
    {
        QString a, b, child, inA;
    };
    /// The second edit drags group A with its card by (15, 25), as the canvas sends it, and perhaps more.
    const struct
    {
        const char *name;
        std::function<void(SessionCoordinator &, const Space &, const GroupRecord &, const CardRecord &)> edit;
    } edits[] = {
        {"a group move",
         [](SessionCoordinator &c, const Space &s, const GroupRecord &a, const CardRecord &inA) {
             // The target is derived from the stored frame. After the write that puts A at (200,
             // 300), the drag asks for (215, 325), while its card goes from (20, 60) to (35, 85).
             c.groupEditing().applyGroupMoves({{s.a, QRectF(a.x + 15, a.y + 25, a.w, a.h)}},
                                         {{s.inA, inA.x + 15, inA.y + 25, inA.zOrder}}, std::nullopt);
         }},
        {"a group move, then the child group lifted out",
         [](SessionCoordinator &c, const Space &s, const GroupRecord &a, const CardRecord &inA) {
             c.groupEditing().applyGroupMoves({{s.a, QRectF(a.x + 15, a.y + 25, a.w, a.h)}},
                                         {{s.inA, inA.x + 15, inA.y + 25, inA.zOrder}}, std::nullopt);
             // This makes a second editing call after the move, so the case may leave more steps
             // on the stack than the others do.
             c.groupEditing().liftSubgroup(s.child, QRectF(2500, 0, 300, 300), {}, false);
         }},
        {"a dropped selection that also lifts the child group out",
         [](SessionCoordinator &c, const Space &s, const GroupRecord &a, const CardRecord &inA) {
             CanvasSelectionDrop drop;
             drop.groupFrames = {{s.a, QRectF(a.x + 15, a.y + 25, a.w, a.h)}, {s.child, QRectF(2500, 0, 300, 300)}};
             drop.cardMoves = {{s.inA, inA.x + 15, inA.y + 25, inA.zOrder}};
             drop.groupParentChanges = {{s.child, std::nullopt}};
             drop.raiseIslands = {{s.a, s.child}, {}};
             c.groupEditing().dropSelection(drop);
         }},
    };
    for (const auto &write : writes) {
        for (const auto &edit : edits) {
            SCOPED_TRACE(std::string(write.name) + " / " + edit.name);
            coordinator.reset();
            execute("DELETE FROM cards");
            execute("DELETE FROM groups");
            Space s;
            s.a = namedGroup("A", {}, QRectF(0, 0, 600, 500));
            s.b = namedGroup("B", {}, QRectF(1000, 0, 900, 700));
            s.child = namedGroup("C", s.b, QRectF(1300, 60, 400, 400));
            s.inA = card(s.a, 20, 60);
            card(s.b, 1020, 60);
            card(s.child, 1320, 120);
            // Resizing B beforehand gives the coordinator kept rows that the write below makes
            // outdated, and puts the first step on the undo stack.
            c().groupEditing().moveGroup(s.b, QRectF(1000, 0, 950, 720));

            execute(write.sql);
            const Rows written = rows();
            // Both records are read after the foreign write, as a canvas showing the current state
            // would send them. Reading them earlier would drag from outdated positions.
            const GroupRecord stored = *groupRow(s.a);
            const CardRecord carriedCard = *cardRow(s.inA);
            edit.edit(c(), s, stored, carriedCard);

            // The group's frame is fitted around its card again; the card went where the drag put it.
            EXPECT_EQ(cardRow(s.inA)->x, carriedCard.x + 15);
            EXPECT_EQ(cardRow(s.inA)->y, carriedCard.y + 25);
            expectPublishedEqualsReload(c(), queue, sessionId);
            expectKeptRowsEqualAFullRead(c(), queue, sessionId);
            // The count is a lower bound because the edits differ in how many calls they make.
            // Going back to one step leaves the initial resize in place, and that is the state the
            // foreign write was applied to.
            ASSERT_GE(c().history().canvasUndoStack().size(), 2);
            undoBackTo(1);
            EXPECT_EQ(rows(), written) << "the undo state is the other writer's, not the rows kept before it wrote";
        }
    }
}

TEST_F(EditingMovesTest, MovingCardsIntoAGroupCountsOnlyThoseThatChangeGroup)
{
    const QString groupId = namedGroup("Inbox", {}, QRectF(0, 0, 400, 300));
    const QString inside = card(groupId), loose = card({}, 600, 0), other = card({}, 800, 0);
    // The card is already in the group, so nothing changes and no step is recorded. That also
    // keeps the label list below down to one entry.
    c().cardEditing().moveCards({inside}, groupId);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty()) << "a card already in the group records no step";
    // Four ids are passed but the label says two: the card already inside is not counted, and an
    // unknown id is skipped without stopping the rest.
    c().cardEditing().moveCards({inside, loose, other, QStringLiteral("no-such-card")}, groupId);
    EXPECT_EQ(labels(), QStringList{"把 2 张卡移入『Inbox』"});
    EXPECT_EQ(cardRow(loose)->groupId, groupId);
    EXPECT_EQ(cardRow(other)->groupId, groupId);
}

} // namespace
} // namespace zelvo::test
