/*
 * Computes the geometry of a block from its origin, configuration and items, keeping no state
 * between calls. Items are filed into lanes and sorted, the tallest lane then sets one height for
 * them all, and a last pass assigns positions from the top down. The two lookups read a finished
 * Result: one finds the lane under a point, the other the place among the item ids the caller
 * passes. A calendar configuration leaves at the first step.
 */
#include "kit/canvas_model/flow_block_layout.h"

#include "kit/canvas_model/calendar_block_layout.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/finite_coordinates.h"
#include "kit/canvas_model/half_open_rect.h"
#include "kit/canvas_model/text_order.h"
#include "kit/database/block_config.h"

#include <algorithm>
#include <cmath>

namespace zelvo::FlowBlockLayout {

namespace {

// A size that is no finite, non-negative number would spread NaN through every later position of its lane.
double usableLength(double value)
{
    return std::isfinite(value) && value > 0 ? value : 0;
}

} // namespace

Result layout(QPointF origin, const BlockConfig &config, const QList<Item> &items)
{
    if (config.calendar)
        return CalendarBlockLayout::layout(origin, *config.calendar, items);

    const double headerHeight = CanvasLayout::groupHeaderHeight;
    const qsizetype laneCount = config.stages.size() + 1;

    // Stage k is lane k + 1. A stage id repeated in a damaged configuration keeps its first lane.
    QHash<QString, int> laneOfStage;
    laneOfStage.reserve(config.stages.size());
    for (qsizetype k = 0; k < config.stages.size(); ++k) {
        if (!laneOfStage.contains(config.stages[k].id))
            laneOfStage.insert(config.stages[k].id, int(k + 1));
    }

    QList<QList<const Item *>> lanes(laneCount);
    for (const Item &item : items) {
        // An item without a slot, or with a stage id the configuration does not know, stays in the
        // unsorted lane 0, so no item is lost.
        int lane = 0;
        if (item.slot) {
            const auto it = laneOfStage.constFind(*item.slot);
            if (it != laneOfStage.constEnd())
                lane = *it;
        }
        lanes[lane].append(&item);
    }

    double laneHeight = minimumLaneHeight;
    for (QList<const Item *> &lane : lanes) {
        std::stable_sort(lane.begin(), lane.end(), [](const Item *a, const Item *b) {
            if (a->slotOrder != b->slotOrder)
                return a->slotOrder < b->slotOrder;
            // The id breaks ties, so items with equal slot orders do not depend on the order of
            // the input.
            return codePointLess(a->id, b->id);
        });
        double content = laneBaseHeight;
        for (const Item *item : lane)
            content = clampedSum(content, usableLength(item->size.height()));
        if (lane.size() > 1)
            content = clampedSum(content, itemSpacing * double(lane.size() - 1));
        // Items 100 and 150 high give 40 + 250 + 12 = 302, which exceeds 220, so all lanes become
        // 302 high.
        laneHeight = std::max(laneHeight, content);
    }

    Result result;
    result.laneFrames.reserve(laneCount);
    result.laneCounts.reserve(laneCount);
    result.positions.reserve(items.size());
    result.itemFrames.reserve(items.size());
    const double lanesTop = clampedSum(origin.y(), headerHeight);
    for (qsizetype i = 0; i < laneCount; ++i) {
        // For an origin x of 0, lane 1 starts at 12 + 186 = 198 and its items at 210.
        const QRectF laneFrame(clampedSum(origin.x(), laneInset + double(i) * laneWidth), lanesTop, laneWidth,
                               laneHeight);
        result.laneFrames.append(laneFrame);
        result.laneCounts.append(int(lanes[i].size()));
        double y = clampedSum(lanesTop, laneContentTop);
        for (const Item *item : lanes[i]) {
            const QSizeF size(usableLength(item->size.width()), usableLength(item->size.height()));
            const QPointF position(clampedSum(laneFrame.x(), laneInset), y);
            result.positions.insert(item->id, position);
            result.itemFrames.insert(item->id, QRectF(position, size));
            y = clampedSum(y, clampedSum(size.height(), itemSpacing));
        }
    }
    result.frame = QRectF(origin.x(), origin.y(), double(laneCount) * laneWidth + 2 * laneInset,
                          clampedSum(laneHeight, headerHeight + bottomPadding));
    return result;
}

std::optional<int> laneIndex(QPointF point, const Result &result)
{
    for (qsizetype i = 0; i < result.laneFrames.size(); ++i) {
        if (halfOpenContains(result.laneFrames[i], point))
            return int(i);
    }
    return std::nullopt;
}

int insertionIndex(QPointF point, int laneIndex, const Result &result, const QStringList &orderedItemIds)
{
    Q_UNUSED(laneIndex);
    int index = 0;
    for (const QString &id : orderedItemIds) {
        const auto frame = result.itemFrames.constFind(id);
        // Ids without a frame do not advance the index, so the answer counts only the items that
        // were laid out.
        if (frame == result.itemFrames.constEnd())
            continue;
        // The comparison is strict: for an item from 100 to 200, a point at y 149 goes before it
        // and one at 150 after it.
        if (frame->center().y() > point.y())
            return index;
        ++index;
    }
    return index;
}

} // namespace zelvo::FlowBlockLayout
