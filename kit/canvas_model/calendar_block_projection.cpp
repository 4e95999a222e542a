/*
 * Works with two copies of the groups: `derived` carries the calendar stages and is what the
 * layout reads, while `result` receives sizes and places. A calendar block gathers its member
 * cards and groups as flow items, passes them to the flow layout with its derived configuration,
 * and the returned frame and positions are written back by index. The index lists are built once,
 * so the record lists must keep their length and order until the function returns. Without
 * calendar blocks the cards come back as given.
 */
#include "kit/canvas_model/calendar_block_projection.h"

#include "kit/canvas_model/calendar_block_layout.h"
#include "kit/canvas_model/calendar_block_stages.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/flow_block_layout.h"

#include <QSet>

namespace zelvo::CalendarBlockProjection {

namespace {

// A card whose file reference is not in the hash is sized like one without a ratio, so it still
// gets a place in its block.
QSizeF cardItemSize(const CardRecord &card, const QHash<QString, FileRefRecord> &refsById)
{
    std::optional<double> aspectRatio;
    const auto ref = refsById.constFind(card.fileRefId);
    if (ref != refsById.constEnd())
        aspectRatio = ref->aspectRatio;
    // cardSize treats a missing, zero, negative or NaN ratio as none.
    return CanvasLayout::cardSize(aspectRatio, card.displayMode);
}

} // namespace

Projection project(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                   const QHash<QString, FileRefRecord> &refsById)
{
    // Collected in a pass of its own because a member group may come before its parent in the
    // list.
    QSet<QString> calendarBlockIds;
    for (const GroupRecord &group : groups) {
        if (group.kind == GroupRecord::Kind::Calendar)
            calendarBlockIds.insert(group.id);
    }

    // The blocks are laid out from these records, so that one block's moves never feed another's layout.
    QList<GroupRecord> derived = groups;
    for (GroupRecord &group : derived) {
        // Assigned to groups of all kinds, so a flag left over from an earlier parent is cleared
        // as well as set.
        group.isCalendarRow = group.parentId && calendarBlockIds.contains(*group.parentId);
        if (group.kind == GroupRecord::Kind::Calendar && group.blockConfig)
            *group.blockConfig = CalendarBlockStages::layoutConfig(*group.blockConfig);
    }

    Projection result{derived, cards};
    if (calendarBlockIds.isEmpty())
        return result;

    // Indices rather than pointers: the same number addresses the record in the input, in
    // `derived` and in `result`.
    QHash<QString, QList<qsizetype>> memberCards;
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (cards[i].groupId)
            memberCards[*cards[i].groupId].append(i);
    }
    QHash<QString, QList<qsizetype>> memberGroups;
    for (qsizetype i = 0; i < derived.size(); ++i) {
        if (derived[i].parentId)
            memberGroups[*derived[i].parentId].append(i);
    }

    for (qsizetype b = 0; b < derived.size(); ++b) {
        const GroupRecord &block = derived[b];
        if (block.kind != GroupRecord::Kind::Calendar || !block.blockConfig)
            continue;

        // Cards first, then member groups; `sources` holds each item's index in its record array.
        QList<FlowBlockLayout::Item> items;
        // Runs parallel to `items`; whatever is appended to one must be appended to the other, or
        // positions land on the wrong records.
        QList<qsizetype> sources;
        const QList<qsizetype> blockCards = memberCards.value(block.id);
        const QList<qsizetype> blockGroups = memberGroups.value(block.id);
        items.reserve(blockCards.size() + blockGroups.size());
        sources.reserve(blockCards.size() + blockGroups.size());
        for (qsizetype i : blockCards) {
            const CardRecord &card = cards[i];
            items.append({card.id, false, card.slot, card.slotOrder, cardItemSize(card, refsById)});
            sources.append(i);
        }
        for (qsizetype i : blockGroups) {
            const GroupRecord &group = derived[i];
            items.append({group.id, true, group.slot, group.slotOrder, CalendarBlockLayout::cardSize});
            sources.append(i);
        }

        const FlowBlockLayout::Result laidOut =
            FlowBlockLayout::layout(QPointF(block.x, block.y), *block.blockConfig, items);

        // Only the size is written here. The block's own origin is an input of the layout and
        // stays where it was stored.
        result.groups[b].w = laidOut.frame.width();
        result.groups[b].h = laidOut.frame.height();

        for (qsizetype n = 0; n < items.size(); ++n) {
            const FlowBlockLayout::Item &item = items[n];
            const auto position = laidOut.positions.constFind(item.id);
            // A member the layout gave no position keeps its stored place and size.
            if (position == laidOut.positions.constEnd())
                continue;
            if (item.isGroup) {
                GroupRecord &group = result.groups[sources[n]];
                // Must be taken before the group's position is overwritten. A row stored at (100,
                // 50) and placed at (300, 80) gives the offset (200, 30), so its card at (110,
                // 120) moves to (310, 150).
                const QPointF offset(position->x() - group.x, position->y() - group.y);
                const QRectF frame = laidOut.itemFrames.value(item.id);
                group.x = position->x();
                group.y = position->y();
                group.w = frame.width();
                group.h = frame.height();
                // The cards inside a calendar row keep their place relative to the row.
                for (qsizetype i : memberCards.value(item.id)) {
                    result.cards[i].x += offset.x();
                    result.cards[i].y += offset.y();
                }
            } else {
                result.cards[sources[n]].x = position->x();
                result.cards[sources[n]].y = position->y();
            }
        }
    }
    return result;
}

} // namespace zelvo::CalendarBlockProjection
