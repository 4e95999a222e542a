/*
 * Changes a group's kind, block configuration, place in the two-level hierarchy and collapsed
 * flag, and keeps the lanes of blocks in step. A lane is made of the cards and child groups of a
 * block that share a slot value, sorted by slot order; a null slot means the unsorted lane. Each
 * public method does its work in one m_db->write call: it loads the group with fetchGroupInSpace,
 * refuses bad requests, and only then writes. Lane and summary upkeep for parents comes after the
 * group's own row is stored, because it is given just the database and an id.
 */
#include "kit/store/session_store.h"

#include "kit/database/block_config.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/group_record.h"
#include "kit/store/slot_item.h"
#include "kit/store/store_error.h"

#include <algorithm>
#include <limits>
#include <tuple>

namespace zelvo {

namespace {

constexpr qint64 kLargestOrder = std::numeric_limits<qint64>::max();

// Cards and child groups share the unsorted lane, so the maximum spans both tables. The group
// being moved is left out: if it is already at 2 in a lane of 0, 1, 2, the result is 1 and it
// lands on 2 again instead of 3. An empty lane still gives one row, holding NULL.
const QString kUnsortedLaneMaxExcludingGroupSql =
    QStringLiteral("SELECT MAX(o) FROM (\n"
                   "    SELECT slot_order AS o FROM cards WHERE group_id = ? AND slot IS NULL\n"
                   "    UNION ALL\n"
                   "    SELECT slot_order FROM groups WHERE parent_id = ? AND slot IS NULL AND id <> ?\n"
                   ")");

/// One past `largest`, for the next place at the end of a lane; lane orders never wrap around.
qint64 nextLaneOrder(qint64 largest)
{
    // Tested before the addition, because signed overflow is undefined in C++. A largest order of
    // 4 gives 5.
    if (largest == kLargestOrder)
        throw SessionStore::StoreError::slotStageNotFound(QString());
    return largest + 1;
}

/// The former parent lost a member: close the gap in its lanes (only blocks have lanes) and mark its summary.
void afterLeavingParent(Database &db, const QString &formerParentId)
{
    // Callers rewrite the member's row first, so the former parent no longer counts it here. If
    // the former parent's row is gone, there is nothing to tidy.
    const std::optional<GroupRecord> former = GroupRecord::fetchOne(db, formerParentId);
    if (!former)
        return;
    if (isBlock(former->kind))
        SessionStore::compactSlotOrders(db, former->id);
    SessionStore::markSummaryStaleUpward(db, former->id);
}

} // namespace

// A change of kind resets the lanes: members lose their slots, and a block then gets new orders in
// its unsorted lane. This also happens when the kind stays the same, so setting a flow block to
// flow again empties its stages.
void SessionStore::setGroupKind(const QString &groupId, GroupRecord::Kind kind,
                                const std::optional<BlockConfig> &blockConfig, const QString &sessionId)
{
    m_db->write([&](Database &db) {
        GroupRecord group = fetchGroupInSpace(db, groupId, sessionId);
        if (isBlock(kind)) {
            // A flow block does not become a calendar block directly, nor the reverse.
            if (isBlock(group.kind) && group.kind != kind)
                throw StoreError::unsupportedBlockKind(groupKindRawValue(kind));
            // Blocks exist only at the top level, so a child group has to leave its parent through
            // setGroupParent before it can become one.
            if (group.parentId)
                throw StoreError::blockMustBeTopLevel(groupId);
            if (!blockConfig || !validBlockConfig(*blockConfig, kind))
                throw StoreError::blockConfigNeedsStage();
            group.blockConfig = blockConfig;
        } else {
            // A plain group stores no configuration; one passed in by the caller is ignored.
            group.blockConfig.reset();
        }
        group.kind = kind;
        group.update(db, {QStringLiteral("kind"), QStringLiteral("block_config")});

        // Old slots name lanes of the previous kind or configuration, so they are cleared before
        // the unsorted lane is numbered.
        clearMemberSlots(db, groupId);
        if (isBlock(kind))
            seedUnsortedSlotOrders(db, groupId);
    });
}

// The configuration has to fit the stored kind: calendar settings without stages for a calendar
// block, stages without calendar settings for a flow block. The calendar case returns from inside
// the switch, so everything after it concerns flow blocks, whose members can lose their stage.
void SessionStore::setBlockConfig(const QString &groupId, const BlockConfig &config, const QString &sessionId)
{
    m_db->write([&](Database &db) {
        GroupRecord group = fetchGroupInSpace(db, groupId, sessionId);
        switch (group.kind) {
        case GroupRecord::Kind::Plain:
            throw StoreError::unsupportedBlockKind(groupKindRawValue(GroupRecord::Kind::Plain));
        case GroupRecord::Kind::Calendar: {
            if (!config.calendar || !config.stages.isEmpty())
                throw StoreError::blockConfigNeedsStage();
            // Day lanes stay valid whatever days are shown, so members keep their lanes.
            BlockConfig stored;
            // Only the calendar part is copied into a new configuration; its other fields keep
            // their defaults.
            stored.calendar = config.calendar;
            group.blockConfig = stored;
            group.update(db, {QStringLiteral("block_config")});
            return;
        }
        case GroupRecord::Kind::Flow:
            break;
        }

        if (config.stages.isEmpty() || config.calendar)
            throw StoreError::blockConfigNeedsStage();
        group.blockConfig = config;
        group.update(db, {QStringLiteral("block_config")});

        QSet<QString> stageIds;
        for (const BlockConfig::Stage &stage : config.stages)
            stageIds.insert(stage.id);

        std::vector<SlotItem> orphans;
        std::optional<qint64> largestUnsorted;
        for (const SlotItem &item : fetchSlotItems(db, groupId)) {
            // One pass finds both the end of the unsorted lane and the members whose stage is
            // gone. The value_or call lets the first unsorted item start the maximum.
            if (!item.slot)
                largestUnsorted = std::max(largestUnsorted.value_or(item.slotOrder), item.slotOrder);
            else if (!stageIds.contains(*item.slot))
                orphans.push_back(item);
        }
        // Each stage has its own numbering, so members of several removed stages interleave:
        // orders 0 and 1 from one stage and 0 from another become 0, 0, 1. The id breaks the tie,
        // which makes the result repeatable.
        std::sort(orphans.begin(), orphans.end(), [](const SlotItem &a, const SlotItem &b) {
            return std::tie(a.slotOrder, a.id) < std::tie(b.slotOrder, b.id);
        });

        // Members of removed stages go to the end of the unsorted lane, in their old order.
        std::optional<qint64> last = largestUnsorted;
        for (SlotItem &orphan : orphans) {
            orphan.slot.reset();
            // If the unsorted lane ends at 1, two orphans get 2 and 3; if it is empty, they get 0
            // and 1.
            orphan.slotOrder = last ? nextLaneOrder(*last) : 0;
            orphan.slotEnteredAt.reset();
            writeSlot(db, orphan);
            last = orphan.slotOrder;
        }
    });
}

// Keeps groups at most two levels deep: a group with children cannot become a child, and a child
// cannot take children. Blocks are refused before parentId is even looked at, so the call fails
// for them without a new parent too.
void SessionStore::setGroupParent(const QString &groupId, const std::optional<QString> &parentId,
                                  const QString &sessionId)
{
    m_db->write([&](Database &db) {
        GroupRecord group = fetchGroupInSpace(db, groupId, sessionId);
        if (isBlock(group.kind))
            throw StoreError::parentMustBeTopLevel(groupId);
        const std::optional<SqlValue> hasChildren =
            db.fetchScalar(QStringLiteral("SELECT 1 FROM groups WHERE parent_id = ? LIMIT 1"), {groupId});
        if (hasChildren)
            throw StoreError::parentMustBeTopLevel(groupId);

        const std::optional<QString> formerParentId = group.parentId;

        if (!parentId) {
            // Back onto the canvas; the group keeps its collapsed flag and its former island's z-order.
            group.parentId.reset();
            group.slot.reset();
            group.slotOrder = 0;
            group.slotEnteredAt.reset();
            group.stowAnchor.reset();
            group.update(db, {QStringLiteral("parent_id"), QStringLiteral("slot"), QStringLiteral("slot_order"),
                              QStringLiteral("slot_entered_at"), QStringLiteral("stow_anchor")});
            if (formerParentId)
                afterLeavingParent(db, *formerParentId);
            return;
        }

        if (*parentId == groupId)
            throw StoreError::groupNotDroppable(*parentId);
        const GroupRecord parent = fetchGroupInSpace(db, *parentId, sessionId);
        if (parent.parentId)
            throw StoreError::parentMustBeTopLevel(*parentId);

        const std::optional<SqlValue> largest =
            db.fetchScalar(kUnsortedLaneMaxExcludingGroupSql, {*parentId, *parentId, groupId});
        // Only a group that had no parent until now comes through here; a move from one parent to
        // another skips it.
        if (!formerParentId)
            consumeStowAnchors({groupId}, sessionId, db);

        group.parentId = parentId;
        group.slot.reset();
        group.slotEnteredAt.reset();
        // Orders matter only under a block; a plain parent gives 0. The null test covers an empty
        // lane, where the query returns a row without a number.
        group.slotOrder =
            isBlock(parent.kind) && largest && !largest->isNull() ? nextLaneOrder(largest->toInt64()) : 0;
        // A child of a block is shown collapsed.
        if (isBlock(parent.kind))
            group.collapsed = true;
        group.zOrder = parent.zOrder;
        group.stowAnchor.reset();
        group.update(db, {QStringLiteral("parent_id"), QStringLiteral("slot"), QStringLiteral("slot_order"),
                          QStringLiteral("slot_entered_at"), QStringLiteral("collapsed"), QStringLiteral("z_order"),
                          QStringLiteral("stow_anchor")});

        // Putting a group back under its current parent is not a departure, so that parent is only
        // marked below.
        if (formerParentId && *formerParentId != *parentId)
            afterLeavingParent(db, *formerParentId);
        markSummaryStaleUpward(db, *parentId);
    });
}

void SessionStore::setGroupCollapsed(const QString &groupId, bool collapsed, const QString &sessionId,
                                     bool consumingStowAnchor)
{
    m_db->write([&](Database &db) {
        GroupRecord group = fetchGroupInSpace(db, groupId, sessionId);
        // Expanding a child of a block is ignored without an error, so callers cannot take a
        // normal return as proof that the group is open.
        if (!collapsed && group.parentId) {
            // Children of flow and calendar blocks stay collapsed.
            const std::optional<GroupRecord> parent = GroupRecord::fetchOne(db, *group.parentId);
            if (parent && isBlock(parent->kind))
                return;
        }
        // Compared before the flag is overwritten, since stow anchors are consumed only on a real
        // change.
        const bool changed = group.collapsed != collapsed;
        group.collapsed = collapsed;
        group.update(db, {QStringLiteral("collapsed")});
        if (consumingStowAnchor && changed)
            consumeStowAnchors({groupId}, sessionId, db);
    });
}

} // namespace zelvo
