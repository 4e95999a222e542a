/*
 * Drops groups into the lanes of a flow or calendar block, moves child groups between lanes, and
 * checks that an undo restores the earlier rows. Drop points are mostly taken from the computed
 * layout instead of being written out: layoutOf() rebuilds the snapshot and returns the lane and
 * item frames, the tests aim at them, and lane() reads the resulting membership from the database.
 * The layout has to be taken after the fixture's own writes, or the frames would not match the
 * rows.
 */
#include "editing_fixture.h"

#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/vocabulary/canvas_operation_kind.h"

namespace zelvo::test {
namespace {

class EditingBlockDropsTest : public EditingFixture
{
protected:
    void SetUp() override
    {
        EditingFixture::SetUp();
        // The stages get fixed ids because cards and groups name their stage by that id in the
        // slot column; S1 and S2 recur in the SQL and in the calls to lane().
        block = namedGroup("Flow", {}, QRectF(0, 0, 900, 500), "flow",
                           R"({"stages":[{"id":"S1","name":"One"},{"id":"S2","name":"Two"}]})");
    }
    /// The block's layout as the coordinator sees it now.
    FlowBlockLayout::Result layoutOf(const QString &blockId)
    {
        // The fixture writes rows by SQL behind the coordinator's back, so the snapshot is rebuilt
        // before its groups and cards are laid out.
        c().publisher().rebuild(RebuildReason::SearchSetMayChange);
        const CanvasSnapshot &snapshot = c().publisher().snapshot();
        const GroupReflow reflow(snapshot.groups, snapshot.cards, snapshot.refsById);
        // The id must belong to a block in the snapshot, as both results are dereferenced
        // directly. In the returned layout, lane 0 of the flow block is the unsorted lane, 1 is S1
        // and 2 is S2.
        return *reflow.blockLayout(*reflow.group(blockId));
    }
    /// The members of a lane, cards and groups, by order.
    QStringList lane(const QString &blockId, const std::optional<QString> &slot) const
    {
        // Cards and child groups share one numbering within a lane, so they are merged before
        // sorting.
        std::vector<std::pair<qint64, QString>> members;
        for (const CardRecord &row : cards()) {
            // Both sides are optionals, so passing nullopt picks the members of the unsorted lane.
            if (row.groupId == blockId && row.slot == slot)
                members.emplace_back(row.slotOrder, row.id);
        }
        for (const GroupRecord &row : groups()) {
            if (row.parentId == blockId && row.slot == slot)
                members.emplace_back(row.slotOrder, row.id);
        }
        // Pairs compare by order first and by id second, which gives a fixed result even for equal
        // orders.
        std::sort(members.begin(), members.end());
        QStringList ids;
        for (const auto &member : members)
            ids.append(member.second);
        return ids;
    }
    QString laneCard(const QString &slot, qint64 order)
    {
        const QString id = card(block, 30, 80);
        // The lane and the order within it are set by SQL; every card made here starts at the same
        // position, so it is the order that separates them.
        execute("UPDATE cards SET slot = ?, slot_order = ? WHERE id = ?", {slot, order, id});
        return id;
    }

    QString block;
};

TEST_F(EditingBlockDropsTest, ALeafLandsWhereItIsDroppedInTheLane)
{
    const QString first = laneCard("S2", 0), second = laneCard("S2", 1);
    const QString leaf = namedGroup("Leaf", {}, QRectF(2000, 0, 300, 300));
    card(leaf, 2020, 60);
    const Rows before = settledRows();
    const FlowBlockLayout::Result layout = layoutOf(block);
    const QRectF top = layout.itemFrames.value(first), bottom = layout.itemFrames.value(second);

    // Halfway between the centres of the two cards, so the leaf has to go in at index 1 and push
    // the second card down.
    c().blockEditing().dropGroup(leaf, block, QPointF(top.center().x(), (top.center().y() + bottom.center().y()) / 2));
    EXPECT_EQ(lane(block, "S2"), (QStringList{first, leaf, second}));
    EXPECT_EQ(labels(), QStringList{"把「Leaf」移入框架「Flow」"});
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::MoveGroups);
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingBlockDropsTest, AContainerIsSpreadIntoTheLaneAndDeleted)
{
    const QString container = namedGroup("Box", {}, QRectF(2000, 0, 800, 800));
    const QString lower = namedGroup("Lower", container, QRectF(2020, 400, 200, 200));
    const QString upper = namedGroup("Upper", container, QRectF(2020, 60, 200, 200));
    card(lower, 2030, 450);
    card(upper, 2030, 100);
    const QString own = card(container, 2500, 100);
    const Rows before = settledRows();
    const QRectF stage = layoutOf(block).laneFrames.value(1); // the first stage

    c().blockEditing().dropGroup(container, block, stage.center());
    EXPECT_EQ(groupRow(container), std::nullopt);
    // The subgroups come first, from top to bottom: Upper at y 60 precedes Lower at y 400 although
    // it was created later. The container's own card follows them, even though its y of 100 lies
    // above Lower.
    EXPECT_EQ(lane(block, "S1"), (QStringList{upper, lower, own}));
    // The count covers the two subgroups only, not the card that moved with them.
    EXPECT_EQ(labels(), QStringList{"把「Box」移入框架「Flow」，拆开 2 个子组"});
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingBlockDropsTest, ALeafLiftedOutOfAPlainGroupTidiesItsFormerParent)
{
    const QString parent = namedGroup("Parent", {}, QRectF(2000, 0, 800, 800));
    const QString leaf = namedGroup("Leaf", parent, QRectF(2020, 60, 200, 200));
    card(leaf, 2030, 100);
    settledRows();
    // Lane 0 is the unsorted lane, which is why the leaf ends up with the block as parent but
    // without a slot.
    c().blockEditing().dropGroup(leaf, block, layoutOf(block).laneFrames.value(0).center());
    EXPECT_EQ(groupRow(leaf)->parentId, block);
    EXPECT_EQ(groupRow(leaf)->slot, std::nullopt);
    // The leaf was the only member of Parent, so lifting it out leaves an empty group, which is
    // deleted.
    EXPECT_EQ(groupRow(parent), std::nullopt);
}

TEST_F(EditingBlockDropsTest, AChildGroupMovesBetweenLanesOfItsBlock)
{
    const QString child = namedGroup("Child", block, QRectF(20, 60, 200, 200));
    execute("UPDATE groups SET slot = 'S1' WHERE id = ?", {child});
    const Rows before = settledRows();
    const FlowBlockLayout::Result layout = layoutOf(block);

    // Lane 1 is S1, the stage the child already has, so no undo entry is made.
    c().blockEditing().moveSubgroup(child, layout.laneFrames.value(1).center()); // where it is already
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
    c().blockEditing().moveSubgroup(child, layout.laneFrames.value(2).center());
    EXPECT_EQ(groupRow(child)->slot, "S2");
    EXPECT_EQ(labels(), QStringList{"调整「Child」的阶段"});
    EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::MoveGroups);
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(EditingBlockDropsTest, DropsThatMakeNoSenseChangeNothing)
{
    const QString calendar = namedGroup("Cal", {}, QRectF(0, 1000, 900, 500), "calendar",
                                        R"({"calendar":{"mode":"week","weekStart":"2024-05-01"},"stages":[]})");
    const QString leaf = namedGroup("Leaf", {}, QRectF(2000, 0, 300, 300));
    const QString child = namedGroup("Child", block, QRectF(20, 60, 200, 200));
    card(leaf, 2020, 60);
    const Rows before = settledRows();
    const FlowBlockLayout::Result calendarLayout = layoutOf(calendar);

    c().blockEditing().dropGroup(calendar, block, QPointF(10, 10));             // a block onto a block
    c().blockEditing().dropGroup(leaf, leaf, QPointF(10, 10));                  // onto itself
    // A child that already belongs to the block is not handled by dropGroup; moving it between
    // lanes is the work of moveSubgroup.
    c().blockEditing().dropGroup(child, block, layoutOf(block).laneFrames.value(2).center()); // a block's child moves elsewhere
    c().blockEditing().dropGroup(leaf, calendar, calendarLayout.laneFrames.value(1).center()); // the "earlier" lane
    // Unlike the drops before it, this one is answered with a hint asking for a specific date.
    EXPECT_EQ(c().canvasUndoHint(), "请拖到具体日期。");
    c().blockEditing().dropGroup(leaf, block, QPointF(-5000, -5000)); // outside every lane: the unsorted lane takes it
    EXPECT_EQ(groupRow(leaf)->parentId, block);
    undoLast();
    // One undo, of the last drop, brings back the starting rows, so the four drops before it wrote
    // nothing.
    EXPECT_EQ(rows(), before);
    // The entry is still listed after its undo, so a count of one means that only the last drop
    // was recorded.
    EXPECT_EQ(labels().size(), 1);
}

} // namespace
} // namespace zelvo::test
