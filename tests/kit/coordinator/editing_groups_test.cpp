/*
 * Checks what grouping, dissolving and removing groups do to the stored rows, the selection, the
 * pending edits and the undo stack. Where an edit is to be undone, the test takes a snapshot of
 * the rows, runs the edit through c().groupEditing(), looks at the rows and step labels, then
 * undoes it and compares with the snapshot. c() opens a coordinator when there is none, so a test
 * that needs a fresh one after writing to the store directly calls coordinator.reset() first.
 * Refused and failing edits follow one rule: a change that stays written has an undo step.
 */
#include "editing_fixture.h"

#include "kit/coordinator/editing/group_editing.h"
#include "kit/vocabulary/canvas_operation_kind.h"
#include "tests/kit/coordinator/group_editing_testing.h"

namespace zelvo::test {
namespace {

class EditingGroupsTest : public EditingFixture
{
};

TEST_F(EditingGroupsTest, GroupingOneCardFramesItAndSelectsTheGroupForRenaming)
{
    const QString cardId = card({}, 100, 200);
    const Rows before = settledRows();

    // The unknown id is dropped rather than failing the whole call, so the label below counts one
    // card, not two.
    const std::optional<QString> groupId = c().groupEditing().groupCards({cardId, "unknown"});

    ASSERT_TRUE(groupId);
    const GroupRecord group = *groupRow(*groupId);
    EXPECT_EQ(group.name, "新分组");
    // The frame leaves 12 at the left, right and bottom and 43 at the top: a 162 × 192 card at
    // (100, 200) gives x 100 - 12 = 88, y 200 - 43 = 157, width 162 + 24 = 186 and height 192 + 55
    // = 247.
    EXPECT_EQ(QRectF(group.x, group.y, group.w, group.h), QRectF(88, 157, 186, 247));
    EXPECT_EQ(cardRow(cardId)->groupId, groupId);
    EXPECT_EQ(c().selection().selectedGroupId(), groupId);
    // Selecting the group replaces the card selection; the two are not held together.
    EXPECT_TRUE(c().selection().selectedCardIds().isEmpty());
    ASSERT_TRUE(c().groupEditing().pendingGroupEdit());
    EXPECT_EQ(c().groupEditing().pendingGroupEdit()->renameGroupId, *groupId);
    ASSERT_EQ(c().history().canvasUndoStack().size(), 1);
    EXPECT_EQ(c().history().canvasUndoStack().last().label, "建组『新分组』（1 张卡）");
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::CreateGroup);

    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingGroupsTest, ANewGroupFramesItsCardsWhereTheyLieEvenOverOtherContent)
{
    // Two rows of loose cards 162 × 192, 20 apart: the first group takes four cards of the top row; the second takes
    // the last card of that row and two of the next, so its frame overlaps the first group and the cards between.
    QStringList top, bottom;
    for (int i = 0; i < 5; ++i) {
        top.append(card({}, i * 182, 0));
        bottom.append(card({}, i * 182, 212));
    }
    const auto first = c().groupEditing().moveCardsToNewGroup({top[0], top[1], top[2], top[3]}, "First", false);
    ASSERT_TRUE(first);
    EXPECT_EQ(QRectF(groupRow(*first)->x, groupRow(*first)->y, groupRow(*first)->w, groupRow(*first)->h),
              QRectF(-12, -43, 3 * 182 + 162 + 24, 192 + 55));
    EXPECT_EQ(cardRow(top[0])->x, 0);

    // Taken after the first group exists, because the single undo at the end takes back only the
    // second.
    const Rows before = rows();
    const auto second = c().groupEditing().moveCardsToNewGroup({top[4], bottom[0], bottom[1]}, "Second", false);
    ASSERT_TRUE(second);
    // The frame is the bounds of the cards as they lay, and none of them moved.
    const GroupRecord placed = *groupRow(*second);
    // Reaches from x -12 to 902 and y -43 to 416, so it covers the whole first group (to x 720, y
    // 204) and the bottom cards that stay loose.
    EXPECT_EQ(QRectF(placed.x, placed.y, placed.w, placed.h), QRectF(-12, -43, 4 * 182 + 162 + 24, 212 + 192 + 55));
    const QList<std::pair<QString, QPointF>> expected = {
        {top[4], QPointF(4 * 182, 0)}, {bottom[0], QPointF(0, 212)}, {bottom[1], QPointF(182, 212)}};
    for (const auto &[id, at] : expected) {
        const CardRecord member = *cardRow(id);
        EXPECT_EQ(member.groupId, second);
        EXPECT_EQ(QPointF(member.x, member.y), at) << id.toStdString();
    }
    EXPECT_EQ(labels().last(), "建组『Second』（3 张卡）");
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingGroupsTest, NothingToGroupCreatesNothing)
{
    card();
    const Rows before = settledRows();
    // An empty set and a set whose only id is unknown must end alike: no group, no row written and
    // no undo step.
    for (const QSet<QString> &ids : {QSet<QString>{}, QSet<QString>{"unknown"}}) {
        EXPECT_FALSE(c().groupEditing().createGroupSelecting(ids));
        EXPECT_EQ(rows(), before);
        EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
    }
}

TEST_F(EditingGroupsTest, GroupingCardsOfOtherGroupsTakesThemOutAndOneUndoPutsThemBack)
{
    const QString source = namedGroup("Source");
    // b stays behind so that Source is not emptied by the edit; only the membership of a and loose
    // may change.
    const QString a = card(source, 10, 60), b = card(source, 200, 60), loose = card({}, 900, 0);
    const Rows before = settledRows();

    const auto groupId = c().groupEditing().createGroupSelecting({a, loose});

    ASSERT_TRUE(groupId);
    EXPECT_EQ(cardRow(a)->groupId, groupId);
    EXPECT_EQ(cardRow(loose)->groupId, groupId);
    EXPECT_EQ(cardRow(b)->groupId, source);
    // Comparing the whole list also proves that taking a out of Source added no step of its own.
    EXPECT_EQ(labels(), QStringList{"建组『新分组』（2 张卡）"});
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingGroupsTest, LargeGroupRuleCollapsesFromTwentyFiveCards)
{
    // The two counts sit on either side of the limit: 24 cards leave the new group open, 25
    // collapse it.
    for (const auto &[count, collapsed] : {std::pair(24, false), std::pair(25, true)}) {
        QSet<QString> ids;
        for (int i = 0; i < count; ++i)
            ids.insert(card({}, i * 200.0, 0));
        const auto groupId = c().groupEditing().moveCardsToNewGroup(ids, "Big", true);
        ASSERT_TRUE(groupId);
        EXPECT_EQ(groupRow(*groupId)->collapsed, collapsed) << count;
        // The second pass puts its cards where the first pass left its own, so counting members
        // shows that only the ids passed in were taken.
        EXPECT_EQ(SessionStore(queue).memberCardIds(*groupId).size(), count);
    }
}

TEST_F(EditingGroupsTest, NamesAreTrimmedAndBlankNamesRefused)
{
    const QString cardId = card();
    // Spaces, a newline and a tab trim to nothing, which counts as no name: the call returns no
    // group and leaves the stack empty, so the label list below holds just the valid attempt.
    EXPECT_FALSE(c().groupEditing().moveCardsToNewGroup({cardId}, " \n\t ", false));
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
    const auto groupId = c().groupEditing().moveCardsToNewGroup({cardId}, "  Invoices 2024 ", false);
    ASSERT_TRUE(groupId);
    EXPECT_EQ(groupRow(*groupId)->name, "Invoices 2024");
    EXPECT_EQ(labels(), QStringList{"建组『Invoices 2024』（1 张卡）"});
    EXPECT_FALSE(c().selection().selectedGroupId()); // no selection change
}

TEST_F(EditingGroupsTest, DissolvingTheOnlyChildDeletesTheEmptiedParentAndOneOfTwoReflowsIt)
{
    const QString parent = namedGroup("Parent");
    const QString only = namedGroup("Only", parent, QRectF(10, 50, 200, 250));
    const QString cardId = card(only, 20, 100);
    // The parent is selected although the child is dissolved: the parent disappears as a
    // consequence, and the selection must not keep pointing at it.
    c().selection().selectGroup(parent);
    const Rows before = settledRows();

    // Sets the pending id directly, so the test covers the confirming half: it dissolves that
    // group and clears the pending state.
    GroupEditingTesting::setPendingGroupDissolve(c().groupEditing(), only);
    c().groupEditing().confirmPendingGroupDissolve();

    EXPECT_FALSE(c().groupEditing().pendingGroupDissolve());
    EXPECT_TRUE(groups().empty());
    EXPECT_FALSE(cardRow(cardId)->groupId);
    EXPECT_FALSE(c().selection().selectedGroupId());
    // The deletion of the emptied parent belongs to the same step, which is why one undo brings
    // back both groups and the card's membership.
    EXPECT_EQ(labels(), QStringList{"解散组『Only』"});
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::DissolveGroup);
    undoLast();
    EXPECT_EQ(rows(), before);

    // The undo has restored Only, so the parent now has two children and survives the loss of one.
    const QString second = namedGroup("Second", parent, QRectF(300, 50, 200, 250));
    card(second, 310, 100);
    coordinator.reset();
    c().groupEditing().dissolveGroup(only);
    // Both frames are read back after the edit, so the containment check holds whether the tidying
    // moved the child, the parent or both.
    const GroupRecord reflowed = *groupRow(parent);
    const GroupRecord kept = *groupRow(second);
    EXPECT_TRUE(QRectF(reflowed.x, reflowed.y, reflowed.w, reflowed.h).contains(QRectF(kept.x, kept.y, kept.w, kept.h)));
    EXPECT_NE(QRectF(reflowed.x, reflowed.y, reflowed.w, reflowed.h), QRectF(0, 0, 400, 400));
}

TEST_F(EditingGroupsTest, DissolvingAGroupWithChildrenMakesTheWholeSubtreeLoose)
{
    const QString top = namedGroup("Top");
    const QString child = namedGroup("Child", top);
    // One card directly in the top group and one a level deeper, to show that the nested group
    // goes too and its card becomes loose instead of passing to another group.
    const QString a = card(top), b = card(child);
    c().groupEditing().dissolveGroup(top);
    EXPECT_TRUE(groups().empty());
    EXPECT_FALSE(cardRow(a)->groupId);
    EXPECT_FALSE(cardRow(b)->groupId);
}

TEST_F(EditingGroupsTest, ConfirmingAGroupThatIsGoneRecordsNothing)
{
    const QString groupId = namedGroup("Gone");
    // Opens the coordinator while the group still exists; the deletion that follows goes straight
    // to the store, behind its back.
    c();
    SessionStore(queue).deleteGroup(groupId, sessionId);
    GroupEditingTesting::setPendingGroupDissolve(c().groupEditing(), groupId);
    c().groupEditing().confirmPendingGroupDissolve();
    GroupEditingTesting::setPendingGroupRemove(c().groupEditing(), groupId);
    c().groupEditing().confirmPendingGroupRemove();
    // A confirmation that finds no group still has to clear its pending state, or the question
    // would stay open.
    EXPECT_FALSE(c().groupEditing().pendingGroupDissolve());
    EXPECT_FALSE(c().groupEditing().pendingGroupRemove());
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

TEST_F(EditingGroupsTest, RefusedInputWritesNothing)
{
    const QString groupId = namedGroup("Mine");
    card(groupId);
    const QString otherSpace = spaces().createSpace("Other", {}, at(1));
    // A real group, but of another space: an id that exists somewhere is not enough for an edit
    // here.
    QString foreignGroup = spaces().group({.space = otherSpace, .name = "F", .frame = QRectF(0, 0, 9, 9)});
    const Rows before = settledRows();

    c().groupEditing().dissolveGroup("unknown");
    c().groupEditing().removeGroup(foreignGroup);
    c().groupEditing().dissolveGroup(foreignGroup);
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());

    SessionStore(queue).archive(sessionId, at(2));
    // A new coordinator is opened on the archived session; ids that are valid in themselves must
    // now be refused as well.
    coordinator.reset();
    c().groupEditing().dissolveGroup(groupId);
    c().groupEditing().removeGroup(groupId);
    EXPECT_FALSE(c().groupEditing().createGroupSelecting({cards().front().id}));
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingGroupsTest, RemovingTheSelectedGroupTakesItsCardsAndOneUndoBringsThemBack)
{
    const QString groupId = namedGroup("Doomed");
    const QString a = card(groupId, 10, 60), b = card(groupId, 200, 60);
    c().selection().selectGroup(groupId);
    const Rows before = settledRows();

    GroupEditingTesting::setPendingGroupRemove(c().groupEditing(), groupId);
    c().groupEditing().confirmPendingGroupRemove();

    EXPECT_TRUE(groups().empty());
    EXPECT_TRUE(cards().empty());
    EXPECT_FALSE(c().selection().selectedGroupId());
    ASSERT_EQ(labels(), QStringList{"移除组『Doomed』"});
    const CanvasUndoEntry entry = c().history().canvasUndoStack().last();
    EXPECT_EQ(entry.kind, CanvasOperationKind::RemoveGroup);
    ASSERT_TRUE(entry.shelfTransition);
    // Both sides name the same two affected cards, while the card records go from two to none: the
    // step tells which cards it concerns even on the side where they no longer exist.
    EXPECT_EQ(entry.shelfTransition->before.affectedCardIds, (QSet<QString>{a, b}));
    EXPECT_EQ(entry.shelfTransition->before.cards.size(), 2u);
    EXPECT_EQ(entry.shelfTransition->after.affectedCardIds, (QSet<QString>{a, b}));
    EXPECT_TRUE(entry.shelfTransition->after.cards.empty());
    undoLast();
    EXPECT_EQ(rows(), before);
}

// A failure after the first write must leave a step that one undo takes back, never an unrecorded change.
TEST_F(EditingGroupsTest, FailedWritesRecordWhatWasWrittenOrNothing)
{
    struct Case
    {
        const char *name;
        // The write, counted from 1, from which on writes fail: 1 stops the group row itself, 2
        // lets it through and stops the card move.
        int failFrom;
        bool recorded;
    };
    // Grouping two cards: creating the group is one row; moving the cards in is the next transaction, and when it
    // fails the empty group is deleted again, which fails as well: the group stays, recorded.
    for (const Case &test : {Case{"group creation fails", 1, false}, Case{"card move fails", 2, true}}) {
        SCOPED_TRACE(test.name);
        coordinator.reset();
        const QString a = card({}, 0, 0), b = card({}, 300, 0);
        const Rows before = settledRows();
        // The coordinator was reset for this case, so its undo stack starts empty and a single
        // step is enough to exceed this.
        const qsizetype entries = 0;
        failWritesFrom(test.failFrom);
        const auto groupId = c().groupEditing().createGroupSelecting({a, b});
        // Must come before the undo, which has to write to take the left-over group away.
        stopFailingWrites();
        EXPECT_EQ(c().history().canvasUndoStack().size() > entries, test.recorded);
        EXPECT_FALSE(groupId);
        if (test.recorded)
            undoLast();
        EXPECT_EQ(rows(), before) << "nothing may stay behind unrecorded";
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
    }

    // Dissolving writes the deletion, then tidies the parent; a failed tidy still records the dissolve.
    coordinator.reset();
    const QString parent = namedGroup("Parent");
    const QString child = namedGroup("Child", parent, QRectF(10, 50, 200, 250));
    const QString other = namedGroup("Other", parent, QRectF(300, 50, 200, 250));
    card(child);
    card(other);
    const Rows before = settledRows();
    c();
    // Aborts just the update that changes the parent's width, so the child's deletion goes through
    // and the tidying after it fails. A TEMP trigger belongs to the connection that made it, hence
    // the explicit main and temp schema names.
    execute("CREATE TEMP TRIGGER fail_parent_frame BEFORE UPDATE ON main.groups WHEN OLD.id = '" + parent
            + "' AND NEW.w <> OLD.w BEGIN SELECT RAISE(ABORT, 'injected'); END");
    c().groupEditing().dissolveGroup(child);
    // Dropped before the undo, so that restoring the rows cannot run into the injected failure.
    execute("DROP TRIGGER temp.fail_parent_frame");
    EXPECT_FALSE(groupRow(child));
    ASSERT_EQ(labels(), QStringList{"解散组『Child』"});
    undoLast();
    EXPECT_EQ(rows(), before);
}

} // namespace
} // namespace zelvo::test
