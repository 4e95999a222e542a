/*
 * Keeps the order of a block's members within its lanes. A member's slot names its lane, an empty
 * slot means the unsorted lane, and slotOrder is its position there. Moving and reordering both
 * load the members, work out the new positions in memory and write the rows that need it within
 * one write. Each lane they rebuild is numbered from 0 without gaps. The remaining methods put
 * cards into a group or take one out, handing the work to overloads that accept an open Database.
 */
#include "kit/store/session_store.h"

#include "kit/database/block_config.h"
#include "kit/database/calendar_day.h"
#include "kit/database/card_record.h"
#include "kit/database/database_queue.h"
#include "kit/database/group_record.h"
#include "kit/store/slot_item.h"
#include "kit/store/store_error.h"

#include <QHash>

#include <algorithm>
#include <tuple>

namespace zelvo {

namespace {

using SlotItem = SessionStore::SlotItem;

bool laneOrderLess(const SlotItem &a, const SlotItem &b)
{
    // The id settles equal positions; std::sort is not stable, so without it such items could swap
    // places between calls.
    return std::tie(a.slotOrder, a.id) < std::tie(b.slotOrder, b.id);
}

std::vector<SlotItem> inLaneOrder(std::vector<SlotItem> items)
{
    std::sort(items.begin(), items.end(), laneOrderLess);
    return items;
}

/// The block, which must be a flow or calendar block of the space.
GroupRecord fetchBlock(Database &db, const QString &blockId, const QString &sessionId)
{
    std::optional<GroupRecord> block = GroupRecord::fetchOne(db, blockId);
    if (!block)
        throw SessionStore::StoreError::groupNotFound(blockId);
    if (block->sessionId != sessionId)
        throw SessionStore::StoreError::sessionMismatch(sessionId, block->sessionId);
    // Plain groups have no lanes, so they are refused before any member is read.
    if (!isBlock(block->kind))
        throw SessionStore::StoreError::unsupportedBlockKind(groupKindRawValue(block->kind));
    return std::move(*block);
}

} // namespace

// In a flow block a lane is the id of a configured stage, so a block without a configuration has
// no valid lane. In a calendar block it is any text that parses as a day.
bool SessionStore::isValidLane(const GroupRecord &block, const QString &lane)
{
    switch (block.kind) {
    case GroupRecord::Kind::Plain:
        return false;
    case GroupRecord::Kind::Flow:
        return block.blockConfig
            && std::any_of(block.blockConfig->stages.begin(), block.blockConfig->stages.end(),
                           [&](const BlockConfig::Stage &stage) { return stage.id == lane; });
    case GroupRecord::Kind::Calendar:
        return CalendarDay::fromRawValue(lane).has_value();
    }
    // Reached only if kind holds a value outside the enumerators handled above.
    return false;
}

// Moves members into one lane as a single run at insertAt, or at the end without it; no stage
// means the unsorted lane. Inserting X at 1 into A, B, C gives A 0, X 1, B 2, C 3, and A is not
// written because its position stays the same.
void SessionStore::setSlot(const QSet<QString> &cardIds, const QSet<QString> &groupIds, const QString &blockId,
                           const std::optional<QString> &stage, std::optional<qint64> insertAt, const QDateTime &now,
                           const QString &sessionId)
{
    m_db->write([&](Database &db) {
        const GroupRecord block = fetchBlock(db, blockId, sessionId);
        if (stage && !isValidLane(block, *stage))
            throw StoreError::slotStageNotFound(*stage);

        const std::vector<SlotItem> items = fetchSlotItems(db, blockId);
        // Holds pointers into items, so that vector must not change while the map is in use.
        QHash<QString, const SlotItem *> byId;
        for (const SlotItem &item : items)
            byId.insert(item.id, &item);

        // Only direct members of this block can move; checked in ascending id order before any write.
        QStringList sortedCards(cardIds.begin(), cardIds.end());
        std::sort(sortedCards.begin(), sortedCards.end());
        for (const QString &id : sortedCards) {
            // An unknown id gives a null pointer. The id of a group passed as a card, or the other
            // way round, is reported as not found too.
            const SlotItem *item = byId.value(id);
            if (!item || item->isGroup)
                throw StoreError::cardNotFound(id);
        }
        QStringList sortedGroups(groupIds.begin(), groupIds.end());
        std::sort(sortedGroups.begin(), sortedGroups.end());
        for (const QString &id : sortedGroups) {
            const SlotItem *item = byId.value(id);
            if (!item || !item->isGroup)
                throw StoreError::groupNotFound(id);
        }

        const auto isMoving = [&](const SlotItem &item) {
            return item.isGroup ? groupIds.contains(item.id) : cardIds.contains(item.id);
        };
        std::vector<SlotItem> moving;
        std::vector<SlotItem> target;
        // Moving items are taken out of the target lane first, so insertAt counts among those that
        // stay: moving A to 1 in A, B, C gives B, A, C.
        for (const SlotItem &item : items) {
            if (isMoving(item))
                moving.push_back(item);
            else if (item.slot == stage)
                target.push_back(item);
        }
        // Items from several lanes are merged by old position, then id, so the first items of two
        // lanes come before the second item of either.
        moving = inLaneOrder(std::move(moving));
        target = inLaneOrder(std::move(target));

        const qint64 length = qint64(target.size());
        // Out-of-range positions are pulled in: -1 becomes 0, and 9 in a lane of three becomes 3.
        const qint64 index = std::clamp(insertAt.value_or(length), qint64(0), length);
        std::vector<std::pair<SlotItem, bool>> lane; // item, whether it is moving
        lane.reserve(target.size() + moving.size());
        for (qint64 i = 0; i < index; ++i)
            lane.emplace_back(target[std::size_t(i)], false);
        // The lane receives copies, so moving and items keep the old slots and positions that
        // closing the gaps relies on.
        for (const SlotItem &item : moving)
            lane.emplace_back(item, true);
        for (qint64 i = index; i < length; ++i)
            lane.emplace_back(target[std::size_t(i)], false);

        for (qint64 i = 0; i < qint64(lane.size()); ++i) {
            SlotItem item = lane[std::size_t(i)].first;
            const bool itemMoves = lane[std::size_t(i)].second;
            // A staying item at its old position needs no write; a moving item is written in any
            // case.
            if (!itemMoves && item.slotOrder == i)
                continue;
            // Entering a new lane restarts its clock; reordering inside the lane keeps it.
            if (itemMoves && item.slot != stage)
                item.slotEnteredAt = stage ? std::optional(now) : std::nullopt;
            item.slot = stage;
            item.slotOrder = i;
            writeSlot(db, item);
        }

        // Close the gaps the moving items leave in the lanes they came from.
        QList<std::optional<QString>> sourceLanes;
        for (const SlotItem &item : moving) {
            // The target lane is left out because it has just been renumbered as a whole. A lane
            // that several items leave is listed once.
            if (item.slot != stage && !sourceLanes.contains(item.slot))
                sourceLanes.append(item.slot);
        }
        for (const std::optional<QString> &source : sourceLanes) {
            std::vector<SlotItem> remaining;
            // The list loaded at the start still holds true for these items, since the loop above
            // wrote moving items and those of the target lane only.
            for (const SlotItem &item : items) {
                if (!isMoving(item) && item.slot == source)
                    remaining.push_back(item);
            }
            remaining = inLaneOrder(std::move(remaining));
            for (qint64 i = 0; i < qint64(remaining.size()); ++i) {
                SlotItem &item = remaining[std::size_t(i)];
                // When A leaves A 0, B 1, C 2, both B and C are rewritten, to 0 and 1; items
                // before the gap are left alone.
                if (item.slotOrder == i)
                    continue;
                item.slotOrder = i;
                writeSlot(db, item);
            }
        }
    });
}

// Puts the listed items first, in the given order, and lets the others follow in their present
// order: A, B, C, D with the list C, A becomes C, A, B, D.
void SessionStore::orderUnsortedLane(const QString &blockId, const QStringList &orderedIds, const QString &sessionId)
{
    m_db->write([&](Database &db) {
        fetchBlock(db, blockId, sessionId);
        std::vector<SlotItem> unsorted;
        for (SlotItem &item : fetchSlotItems(db, blockId)) {
            if (!item.slot)
                unsorted.push_back(std::move(item));
        }
        unsorted = inLaneOrder(std::move(unsorted));
        QHash<QString, std::size_t> indexOf;
        for (std::size_t i = 0; i < unsorted.size(); ++i)
            indexOf.insert(unsorted[i].id, i);

        std::vector<std::size_t> order;
        std::vector<bool> listed(unsorted.size(), false);
        for (const QString &id : orderedIds) {
            const auto found = indexOf.constFind(id);
            // Ids that are unknown or sit in another lane, and repeated ids, are passed over
            // without an error, so an outdated list still works.
            if (found == indexOf.constEnd() || listed[*found])
                continue;
            listed[*found] = true;
            order.push_back(*found);
        }
        for (std::size_t i = 0; i < unsorted.size(); ++i) {
            if (!listed[i])
                order.push_back(i);
        }

        for (std::size_t position = 0; position < order.size(); ++position) {
            SlotItem &item = unsorted[order[position]];
            if (item.slotOrder == qint64(position))
                continue;
            item.slotOrder = qint64(position);
            writeSlot(db, item);
        }
    });
}

// Without a group the card is taken out of its group; preservingZOrder matters in that case only.
// That call goes outside the write block because it is given no Database handle.
void SessionStore::assignCard(const QString &cardId, const std::optional<QString> &groupId, const QString &sessionId,
                              bool preservingZOrder)
{
    if (!groupId) {
        ungroupCards({cardId}, sessionId, preservingZOrder);
        return;
    }
    m_db->write([&](Database &db) { assignCard(cardId, *groupId, sessionId, db); });
}

// All cards are handled within one write.
void SessionStore::assignCardsToGroup(const QStringList &cardIds, const QString &groupId, const QString &sessionId)
{
    m_db->write([&](Database &db) { assignCards(cardIds, groupId, sessionId, db); });
}

} // namespace zelvo
