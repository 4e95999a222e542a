// A group dropped into a block: the lane and position under the point, then the group as one lane item, or a
// container spread into the lane, as one recorded step.

#include "kit/base/clock.h"
#include "kit/canvas_model/calendar_block_stages.h"
#include "kit/canvas_model/calendar_localization.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/core/canvas_edit_rows.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_day.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/timeline_localization.h"

#include <algorithm>

namespace zelvo {

using canvas_edit_rows::findById;

// Turns a drop point into a lane and a position, writes the group's new place to the store,
// re-lays the block and shows the result. One entry point takes a group that comes in from
// elsewhere, the other a group already inside its block; both run in a history step and ask
// flowDropSlot where the group lands. An incoming group is moved whole or replaced in the lane by
// its child groups and cards. Where the parent changes, it is written before the slot. After a
// write, a later failure in layout or display is logged and the step is still recorded.
void BlockEditing::dropGroup(const QString &groupId, const QString &blockId, QPointF point)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || groupId == blockId)
        return;
    // The kept rows tell what is dropped where and give the state the step records (it reads that itself when they
    // cannot be read); the block is re-laid on them and the snapshot published is made from them.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    m_history->step(stepRow(CanvasStep::DropGroupIntoBlock), before, [&]() -> CanvasStepOutcome {
        EditingCore::HeldPublication held(m_core);
        // Copies, which the writes below leave as they were.
        const QList<GroupRecord> groups = rowsWindow.rows().groups;
        const QList<CardRecord> cards = rowsWindow.rows().cards;
        // The pointers found here and below lead into the local copies, so they stay valid while
        // the helpers write to the store.
        const GroupRecord *dragged = findById(groups, groupId);
        if (!dragged || dragged->kind != GroupRecord::Kind::Plain)
            return CanvasStepOutcome::unchanged();
        const std::optional<GroupHierarchy::BlockDropKind> kind = GroupHierarchy::blockDropKind(*dragged, groups);
        if (!kind || *kind == GroupHierarchy::BlockDropKind::SubgroupMove)
            return CanvasStepOutcome::unchanged(); // moving between lanes is the subgroup move's business
        // Set only when a leaf is lifted out of a plain group. dropLeafIntoBlock reads it as the
        // sign that an old parent was left behind, which must be deleted or re-laid.
        std::optional<QString> liftingFrom;
        if (*kind == GroupHierarchy::BlockDropKind::LiftLeaf) {
            const GroupRecord *parent = dragged->parentId ? findById(groups, *dragged->parentId) : nullptr;
            if (!parent || parent->kind != GroupRecord::Kind::Plain)
                return CanvasStepOutcome::unchanged();
            liftingFrom = parent->id;
        }
        const GroupRecord *block = findById(groups, blockId);
        if (!block || block->kind == GroupRecord::Kind::Plain || !block->blockConfig)
            return CanvasStepOutcome::unchanged();
        // There are two levels of optional: no pair means that the drop is refused, while a pair
        // with an empty stage means the unsorted lane.
        const std::optional<std::pair<std::optional<QString>, qint64>> slot =
            flowDropSlot(*block, groups, cards, groupId, point);
        if (!slot)
            return CanvasStepOutcome::unchanged();
        if (*kind == GroupHierarchy::BlockDropKind::FlattenContainer)
            return flattenContainerIntoBlock(*dragged, *block, groups, slot->first, slot->second);
        return dropLeafIntoBlock(*dragged, *block, slot->first, slot->second, liftingFrom);
    });
}

// Moves a group that already sits in a block to another lane, or to another position in its lane.
// The block is found through the group's own parent, so the caller names no target. Inside the
// step, each exit without a change goes through showStored.
void BlockEditing::moveSubgroup(const QString &groupId, QPointF point)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    // As a group dropped into a block: the kept rows serve the step, which publishes once.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> rowsBefore = m_core.rowsBeforeEdit(rowsWindow, false);
    m_history->step(stepRow(CanvasStep::MoveSubgroup), rowsBefore, [&]() -> CanvasStepOutcome {
        EditingCore::HeldPublication held(m_core);
        const auto showStored = [this] {
            m_core.reshow(RebuildReason::SearchSetMayChange, false); // the canvas shows the stored state again
            return CanvasStepOutcome::unchanged();
        };
        const QList<GroupRecord> groups = rowsWindow.rows().groups;
        const QList<CardRecord> cards = rowsWindow.rows().cards;
        const GroupRecord *group = findById(groups, groupId);
        const GroupRecord *block = group && group->parentId ? findById(groups, *group->parentId) : nullptr;
        if (!block || block->kind == GroupRecord::Kind::Plain || !block->blockConfig)
            return showStored();
        const std::optional<std::pair<std::optional<QString>, qint64>> slot =
            flowDropSlot(*block, groups, cards, groupId, point);
        if (!slot)
            return showStored();
        const GroupRecord before = *group;
        const QString blockId = block->id;
        // Written before it is known whether the drop changes anything: the resulting slotOrder is
        // taken from the rows read back below and compared with the old one.
        m_sessionStore->setSlot({}, {groupId}, blockId, slot->first, slot->second, m_services.clock->now(),
                                m_sessionId);
        // Chosen by lane alone: from the unsorted lane to the unsorted lane is a reorder, from a
        // stage to the unsorted lane is a change of stage.
        const QString label = slot->first == before.slot ? TimelineLocalization::reorderInStage()
                                                         : TimelineLocalization::changeStage(before.name);
        try {
            // Stays false when the group's row is not found, and the step is then recorded as a
            // change.
            bool same = false;
            for (const GroupRecord &row : rowsWindow.rows().groups) {
                if (row.id == groupId)
                    same = row.slot == before.slot && row.slotOrder == before.slotOrder;
            }
            if (same)
                return showStored();
        } catch (const std::exception &error) {
            // The slot was written: the step is recorded, so that it can be undone.
            logCoordinatorError(error);
            m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
            return CanvasStepOutcome::recorded(label, CanvasOperationKind::MoveGroups);
        }
        try {
            m_core.reflowFlowBlock(blockId);
            m_core.reshow(RebuildReason::PositionOnly, true);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        }
        return CanvasStepOutcome::recorded(label, CanvasOperationKind::MoveGroups);
    });
}

// Maps a point to a stage and a zero-based position among the lane's items, using the block's
// layout for the given rows. No result means that the block cannot be laid out or that the
// calendar lane is not a day. It writes no rows, but the second case shows a hint.
std::optional<std::pair<std::optional<QString>, qint64>>
BlockEditing::flowDropSlot(const GroupRecord &block, const QList<GroupRecord> &groups,
                                 const QList<CardRecord> &cards, const QString &excluding, QPointF point)
{
    const GroupReflow rows(groups, cards, m_core.shownSnapshot().refsById);
    const std::optional<FlowBlockLayout::Result> layout = rows.blockLayout(block);
    if (!layout || !block.blockConfig)
        return std::nullopt;
    const bool calendar = block.blockConfig->calendar.has_value();
    const QList<BlockConfig::Stage> stages =
        calendar ? CalendarBlockStages::stages(*block.blockConfig->calendar) : block.blockConfig->stages;
    std::optional<QString> stage;
    const std::optional<int> lane = FlowBlockLayout::laneIndex(point, *layout);
    // Lane 0 has no stage, so lane n belongs to stages[n - 1]: lane 2 gives stages[1]. With no
    // lane under the point, or a lane past the last stage, the stage stays empty too.
    if (lane && *lane >= 1 && *lane - 1 < stages.size())
        stage = QString(stages[*lane - 1].id).remove(QStringLiteral("focus:"));
    // An empty stage passes this test, so a calendar takes drops without a day; a lane whose id is
    // not a day refuses them.
    if (calendar && stage && !CalendarDay::fromRawValue(*stage)) {
        m_core.host().showCanvasHint(CalendarLocalization::concreteDayRequired());
        return std::nullopt;
    }
    QList<FlowBlockLayout::Item> items;
    // The dragged group is left out, so that in a reorder its own old place does not count towards
    // the new position.
    for (const FlowBlockLayout::Item &item : rows.layoutItems(block, groups, cards)) {
        if (item.slot == stage && item.id != excluding)
            items.append(item);
    }
    std::sort(items.begin(), items.end(), [](const auto &a, const auto &b) {
        return a.slotOrder != b.slotOrder ? a.slotOrder < b.slotOrder : a.id < b.id;
    });
    qint64 framed = 0;
    std::optional<qint64> insertAt;
    // With centres at y 100, 200 and 300 and a drop at 220, two items are counted before the third
    // lies lower, so insertAt is 2. Below all three it stays empty and the position is 3. An item
    // without a frame is skipped and not counted.
    for (const FlowBlockLayout::Item &item : std::as_const(items)) {
        const auto frame = layout->itemFrames.constFind(item.id);
        if (frame == layout->itemFrames.constEnd())
            continue;
        if (!insertAt && frame->center().y() > point.y())
            insertAt = framed;
        ++framed;
    }
    qint64 position = insertAt.value_or(framed);
    if (calendar) {
        // A day appends, unless the group is already filed under it: then the drop reorders.
        const GroupRecord *dragged = findById(groups, excluding);
        const bool alreadyThere = dragged && dragged->parentId == block.id && dragged->slot == stage;
        // items.size() also counts the items without a frame, so an append goes past those as
        // well.
        if (!alreadyThere)
            position = items.size();
    }
    return std::pair(stage, position);
}

// Moves the group whole: new parent, then lane and position, then the block's layout. The parent
// write stands outside the try, so its failure leaves the method as an exception. After it the
// parent has changed, and a failure inside the try still returns a recorded step.
CanvasStepOutcome BlockEditing::dropLeafIntoBlock(const GroupRecord &group, const GroupRecord &block,
                                                        const std::optional<QString> &stage, qint64 insertAt,
                                                        const std::optional<QString> &liftingFrom)
{
    const QString label = TimelineLocalization::moveGroupIntoBlock(group.name, block.name);
    m_sessionStore->setGroupParent(group.id, block.id, m_sessionId); // throws before anything is written
    try {
        m_sessionStore->setSlot({}, {group.id}, block.id, stage, insertAt, m_services.clock->now(), m_sessionId);
        m_core.reflowFlowBlock(block.id);
        if (!liftingFrom) {
            m_core.reshow(RebuildReason::SearchSetMayChange, true);
        } else if (m_core.isEmptyForCleanup(*liftingFrom)) {
            // With the group moved out, the old parent has become empty and goes too. It is
            // deselected, since the selection would otherwise name a deleted group.
            m_sessionStore->deleteGroup(*liftingFrom, m_sessionId);
            if (m_core.host().selectedGroupId() == liftingFrom)
                m_core.host().deselectGroup();
            m_core.reshow(RebuildReason::SearchSetMayChange, true);
        } else {
            m_core.reshow(RebuildReason::SearchSetMayChange, false);
            m_core.reflowGroup(*liftingFrom, true);
            m_core.reshow(RebuildReason::SearchSetMayChange, true);
        }
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
    }
    return CanvasStepOutcome::recorded(label, CanvasOperationKind::MoveGroups);
}

// Spreads the container: its child groups, then its own cards, take consecutive positions from
// insertAt, and the container is deleted after they have moved out. With insertAt 2 and three
// children, the groups get 2, 3 and 4 and the cards start at 5.
CanvasStepOutcome BlockEditing::flattenContainerIntoBlock(const GroupRecord &container,
                                                                const GroupRecord &block,
                                                                const QList<GroupRecord> &groups,
                                                                const std::optional<QString> &stage, qint64 insertAt)
{
    QList<GroupRecord> children;
    for (const GroupRecord &group : groups) {
        if (group.parentId == container.id)
            children.append(group);
    }
    std::sort(children.begin(), children.end(), GroupReflow::readingOrder);
    const QString label = TimelineLocalization::flattenGroupIntoBlock(container.name, block.name, children.size());
    const QDateTime now = m_services.clock->now();
    // Decides in the catch between a recorded and an unchanged step. It turns true right after the
    // first setGroupParent, before the slot is written, because the new parent alone is already a
    // change.
    bool written = false;
    try {
        for (qsizetype k = 0; k < children.size(); ++k) {
            m_sessionStore->setGroupParent(children[k].id, block.id, m_sessionId);
            written = true;
            m_sessionStore->setSlot({}, {children[k].id}, block.id, stage, insertAt + k, now, m_sessionId);
        }
        QStringList own;
        // Only the container's direct cards are taken; cards in the child groups keep their group
        // and come along with it.
        for (const CardRecord &card : m_publisher.canvasRows().rows().cards) {
            if (card.groupId == container.id)
                own.append(card.id);
        }
        if (!own.isEmpty()) {
            // One transaction for all of them: each goes last in the unsorted lane, in the store's order.
            m_sessionStore->assignCardsToGroup(own, block.id, m_sessionId);
            written = true;
            m_sessionStore->setSlot(QSet<QString>(own.begin(), own.end()), {}, block.id, stage,
                                    insertAt + children.size(), now, m_sessionId);
        }
        m_sessionStore->deleteGroup(container.id, m_sessionId);
        written = true;
        if (m_core.host().selectedGroupId() == container.id)
            m_core.host().deselectGroup();
        m_core.reflowFlowBlock(block.id);
        m_core.reshow(RebuildReason::SearchSetMayChange, true);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return written ? CanvasStepOutcome::recorded(label, CanvasOperationKind::MoveGroups)
                       : CanvasStepOutcome::unchanged();
    }
    return CanvasStepOutcome::recorded(label, CanvasOperationKind::MoveGroups);
}

} // namespace zelvo
