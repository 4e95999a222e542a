/*
 * Checks moving, resizing, nesting and lifting groups on the canvas, alone or in batches with
 * cards. Calls pass whole target frames in canvas coordinates, so tests read the stored frame
 * first and offset it. An accepted change adds one labelled undo entry, while a refused, failed or
 * unchanged one leaves the rows and the undo stack alone. Side effects on other rows are covered
 * too: a parent's automatic arrangement can switch off, and a parent left empty can be deleted.
 */
#include "editing_fixture.h"

#include "kit/canvas_model/canvas_selection_drop.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/vocabulary/canvas_operation_kind.h"

#include <functional>
#include <limits>

namespace zelvo::test {
namespace {

class EditingGroupMovesTest : public EditingFixture
{
};

TEST_F(EditingGroupMovesTest, OneGroupMovedOrResizedAndDroppedInPlace)
{
    const QString groupId = namedGroup("Box", {}, QRectF(0, 0, 300, 300));
    // The anchor is planted directly in the row, before settledRows(), so that the moves below
    // have something to keep or clear.
    execute(R"(UPDATE groups SET stow_anchor = '{"x":5,"y":5,"collapsed":false}' WHERE id = ?)", {groupId});
    const Rows before = settledRows();
    const GroupRecord stored = before.groups.front();

    // The target equals the stored frame, as when a drag ends where it began, so no entry is
    // recorded.
    c().groupEditing().moveGroup(groupId, QRectF(stored.x, stored.y, stored.w, stored.h));
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());

    c().groupEditing().moveGroup(groupId, QRectF(stored.x, stored.y, stored.w + 50, stored.h));
    EXPECT_TRUE(groupRow(groupId)->stowAnchor) << "a pure resize keeps the anchor";
    // The width repeats the 50 already stored by the previous call, so only x differs here and the
    // position change alone clears the anchor.
    c().groupEditing().moveGroup(groupId, QRectF(stored.x + 10, stored.y, stored.w + 50, stored.h));
    EXPECT_FALSE(groupRow(groupId)->stowAnchor);
    EXPECT_EQ(labels(), (QStringList{"移动组『Box』", "移动组『Box』"}));
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::MoveGroups);
}

TEST_F(EditingGroupMovesTest, AnUnusableFrameIsRefusedByEveryMoveAndTheScreenKeepsTheStoredFrame)
{
    const QString box = namedGroup("Box", {}, QRectF(0, 0, 300, 300));
    const QString other = namedGroup("Other", {}, QRectF(600, 0, 300, 300));
    const QString inBox = card(box, 20, 60);
    const Rows before = settledRows();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    using Operation = std::function<void(GroupEditing &, const QRectF &)>;
    // Each entry feeds the same frame to a different entry point, so one set of bad frames tests
    // all three.
    const QList<std::pair<const char *, Operation>> operations{
        {"moveGroup", [&](GroupEditing &e, const QRectF &frame) { e.moveGroup(box, frame); }},
        // The good move beside the bad one is refused with it.
        {"applyGroupMoves",
         [&](GroupEditing &e, const QRectF &frame) {
             e.applyGroupMoves({{other, QRectF(700, 0, 300, 300)}, {box, frame}}, {}, std::nullopt);
         }},
        {"dropSelection",
         [&](GroupEditing &e, const QRectF &frame) {
             CanvasSelectionDrop drop;
             drop.groupFrames = {{other, QRectF(700, 0, 300, 300)}, {box, frame}};
             // The card keeps its offset of (20, 60) from the corner of the frame, as if dragged
             // along with its group. With a NaN x the card's own x becomes NaN as well.
             drop.cardMoves = {{inBox, frame.x() + 20, frame.y() + 60, 0}};
             e.dropSelection(drop);
         }},
    };
    for (const auto &[name, operation] : operations) {
        // Both sides negative, a zero width, and a NaN position with a usable size.
        for (const QRectF &frame : {QRectF(5, 5, -50, -60), QRectF(5, 5, 0, 300), QRectF(nan, 5, 300, 300)}) {
            SCOPED_TRACE(std::string(name) + " to " + std::to_string(frame.width()) + "×"
                         + std::to_string(frame.height()));
            operation(c().groupEditing(), frame);
            EXPECT_EQ(rows(), before);
            EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
            // The published snapshot is compared with the database as well, because a refusal that
            // left the rejected frame in the snapshot would show a group where it is not stored.
            for (const GroupRecord &shown : c().publisher().snapshot().groups) {
                const GroupRecord stored = *groupRow(shown.id);
                EXPECT_EQ(QRectF(shown.x, shown.y, shown.w, shown.h), QRectF(stored.x, stored.y, stored.w, stored.h))
                    << "the screen and the database agree";
            }
        }
    }
}

TEST_F(EditingGroupMovesTest, BatchesAreLabelledByWhatMoved)
{
    const QString a = namedGroup("A", {}, QRectF(0, 0, 300, 300));
    const QString b = namedGroup("B", {}, QRectF(600, 0, 300, 300));
    execute("UPDATE groups SET collapsed = 1 WHERE id = ?", {b});
    const QString loose = card({}, 2000, 0);
    const Rows settled = settledRows();
    // Read before the moves, since the size of b is compared with this copy at the end.
    const GroupRecord storedA = *groupRow(a), storedB = *groupRow(b);

    // A batch whose group and card both already sit at their targets counts as no change.
    c().groupEditing().applyGroupMoves({{a, QRectF(storedA.x, storedA.y, storedA.w, storedA.h)}}, {{loose, 2000, 0, 0}},
                                  std::nullopt);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty()) << "nothing changed";

    c().groupEditing().applyGroupMoves({}, {{loose, 2100, 0, 0}}, std::nullopt);
    // The size of 999 by 999 is ignored because b is collapsed; only the corner is taken. The 1 by
    // 1 in the next batch is ignored in the same way.
    c().groupEditing().applyGroupMoves({{b, QRectF(700, 10, 999, 999)}}, {}, std::nullopt);
    c().groupEditing().applyGroupMoves({{a, QRectF(10, 10, storedA.w, storedA.h)}, {b, QRectF(720, 10, 1, 1)}}, {},
                                  std::nullopt);
    // Only a raise in the stacking order, with no frames or card positions. It is still recorded,
    // under the card label with a count of 0.
    c().groupEditing().applyGroupMoves({}, {}, CanvasZIslandRaiseRequest{{a}, {}});

    // A batch without groups is labelled by its number of cards, a single group by its name, and
    // several groups by their number.
    EXPECT_EQ(labels(), (QStringList{"移动 1 张卡片", "移动组『B』", "移动 2 个组", "移动 0 张卡片"}));
    EXPECT_EQ(c().history().canvasUndoStack().first().kind, CanvasOperationKind::MoveCards);
    const GroupRecord movedB = *groupRow(b);
    EXPECT_EQ(QSizeF(movedB.w, movedB.h), QSizeF(storedB.w, storedB.h)) << "a collapsed group keeps its size";
    EXPECT_EQ(QPointF(movedB.x, movedB.y), QPointF(720, 10));
    Q_UNUSED(settled);
}

TEST_F(EditingGroupMovesTest, MovingAChildTurnsItsParentsArrangementOffUnlessTheParentMovesToo)
{
    const QString parent = namedGroup("Parent", {}, QRectF(0, 0, 800, 600));
    const QString child = namedGroup("Child", parent, QRectF(20, 60, 300, 300));
    execute("UPDATE groups SET auto_arrange = 1 WHERE id = ?", {parent});
    // Builds the coordinator now, so the frames read next are those it works with and not the raw
    // inserted ones.
    c();
    const GroupRecord storedParent = *groupRow(parent), storedChild = *groupRow(child);
    // Parent and child shift by the same 5, so the child keeps its place inside the parent and the
    // arrangement may stay on.
    c().groupEditing().applyGroupMoves({{parent, QRectF(storedParent.x + 5, storedParent.y, storedParent.w, storedParent.h)},
                         {child, QRectF(storedChild.x + 5, storedChild.y, storedChild.w, storedChild.h)}},
                        {}, std::nullopt);
    EXPECT_TRUE(groupRow(parent)->autoArrange);
    const GroupRecord movedChild = *groupRow(child);
    // Now the child moves 40 within a parent that stays put. Its frame was read again because the
    // first batch changed it.
    c().groupEditing().applyGroupMoves({{child, QRectF(movedChild.x + 40, movedChild.y, movedChild.w, movedChild.h)}}, {},
                                  std::nullopt);
    EXPECT_FALSE(groupRow(parent)->autoArrange);
}

TEST_F(EditingGroupMovesTest, AFailedMoveGivesBackTheArrangementItSwitchedOff)
{
    const QString parent = namedGroup("Parent", {}, QRectF(0, 0, 800, 600));
    const QString child = namedGroup("Child", parent, QRectF(20, 60, 300, 300));
    execute("UPDATE groups SET auto_arrange = 1 WHERE id = ?", {parent});
    const Rows before = settledRows();
    const GroupRecord storedChild = *groupRow(child);
    // Only an update that changes x fails. One that merely switches auto_arrange off has equal x
    // values and passes, so the failure strikes the frame write and the flag has to be restored
    // with it.
    failWritesWhere("groups", "UPDATE", "NEW.x <> OLD.x");
    c().groupEditing().applyGroupMoves({{child, QRectF(storedChild.x + 40, storedChild.y, storedChild.w, storedChild.h)}}, {},
                                  std::nullopt);
    stopFailingWrites();
    // The comparison includes the parent, whose automatic arrangement must be on again.
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

TEST_F(EditingGroupMovesTest, LiftingTheLastChildDeletesAnEmptyParentButNeverABlock)
{
    const QString parent = namedGroup("Parent", {}, QRectF(0, 0, 800, 600));
    const QString child = namedGroup("Child", parent, QRectF(20, 60, 300, 300));
    // The card belongs to the child, so once the child is lifted the parent holds nothing.
    card(child, 30, 110);
    const Rows before = settledRows();
    c().groupEditing().liftSubgroup(child, QRectF(1000, 0, 300, 300), {}, true);
    EXPECT_FALSE(groupRow(parent));
    EXPECT_FALSE(groupRow(child)->parentId);
    EXPECT_EQ(labels(), QStringList{"移动组『Child』"});
    // One undo brings back the deleted parent and the child's link to it together.
    undoLast();
    EXPECT_EQ(rows(), before);

    // A flow group stays when its last inner group leaves, even with no stages, and the label
    // names the frame the group was lifted out of.
    const QString block = namedGroup("Flow", {}, QRectF(0, 1000, 600, 400), "flow", R"({"stages":[]})");
    const QString inBlock = namedGroup("Inner", block);
    // Picks up the two groups just inserted and starts with an empty history, so the label list
    // below has a single entry.
    coordinator.reset();
    c().groupEditing().liftSubgroup(inBlock, QRectF(1000, 1000, 300, 300), {}, true);
    EXPECT_TRUE(groupRow(block));
    EXPECT_EQ(labels(), QStringList{"把「Inner」移出框架「Flow」"});
}

TEST_F(EditingGroupMovesTest, NestingRulesRefuseWithoutRecording)
{
    const QString target = namedGroup("Target", {}, QRectF(0, 0, 800, 600));
    const QString nested = namedGroup("Nested", target, QRectF(10, 60, 200, 200));
    const QString withChild = namedGroup("WithChild", {}, QRectF(1000, 0, 400, 400));
    namedGroup("Grandchild", withChild, QRectF(1010, 60, 200, 200));
    const QString block = namedGroup("Block", {}, QRectF(0, 2000, 600, 400), "flow", R"({"stages":[]})");
    const QString mover = namedGroup("Mover", {}, QRectF(3000, 0, 300, 300));
    const Rows before = settledRows();
    // In order: a group already in that parent, a group into itself, into a group that is itself
    // nested, into a flow group, a group with a child of its own into another, and an unknown
    // target. The third and fifth would both create a third level.
    for (const auto &[group, into] : {std::pair(nested, target), std::pair(mover, mover), std::pair(mover, nested),
                                      std::pair(mover, block), std::pair(withChild, target),
                                      std::pair(mover, QString("unknown"))})
        c().groupEditing().reparentPlainGroup(group, into, QRectF(20, 60, 300, 300), {}, true);
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());

    // The accepted case: a top-level group without children goes into a plain top-level group,
    // which may already hold another child.
    c().groupEditing().reparentPlainGroup(mover, target, QRectF(400, 60, 300, 300), {}, true);
    EXPECT_EQ(groupRow(mover)->parentId, target);
    EXPECT_EQ(labels(), QStringList{"移动组『Mover』"});
    undoLast();
    EXPECT_EQ(rows(), before);
}

} // namespace
} // namespace zelvo::test
