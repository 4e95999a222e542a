#include "kit/coordinator/editing/canvas_edit_thumbnail_entry.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/group_reflow.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

constexpr int columns = 5;
constexpr QSizeF collapsedChildSize{162, 146};

/// Touching edges do not count.
bool strictlyIntersects(const QRectF &a, const QRectF &b)
{
    return a.left() < b.right() && b.left() < a.right() && a.top() < b.bottom() && b.top() < a.bottom();
}

QList<CanvasLayout::ExistingItem> items(const QList<QRectF> &frames)
{
    QList<CanvasLayout::ExistingItem> result;
    result.reserve(frames.size());
    for (const QRectF &frame : frames)
        result.append({frame.x(), frame.y(), frame.width(), frame.height()});
    return result;
}

} // namespace

ThumbnailEntryPlacer::ThumbnailEntryPlacer(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                                           const QHash<QString, FileRefRecord> &refsById,
                                           const QSet<QString> &trashedRefIds)
    : m_groups(groups), m_cards(cards), m_refs(refsById), m_trashedRefIds(trashedRefIds)
{
}

QSet<QString> ThumbnailEntryPlacer::derivedTargets(const QList<GroupRecord> &groups)
{
    QSet<QString> targets = GroupHierarchy::thumbnailHostIds(groups);
    if (targets.isEmpty())
        return targets;
    const QSet<QString> hosts = targets;
    for (const GroupRecord &group : groups) {
        if (group.parentId && hosts.contains(*group.parentId))
            targets.insert(group.id);
    }
    return targets;
}

QSizeF ThumbnailEntryPlacer::enteringSize(const CardRecord &card, const QHash<QString, FileRefRecord> &refsById)
{
    const auto ref = refsById.constFind(card.fileRefId);
    const std::optional<double> aspect =
        ref == refsById.constEnd() ? std::nullopt : CanvasLayout::usableAspectRatio(ref->aspectRatio);
    return CanvasLayout::cardSize(aspect, card.displayMode);
}

QPointF ThumbnailEntryPlacer::place(const GroupRecord &target, QSizeF size, const QSet<QString> &excluded)
{
    const GroupReflow measure(m_groups, {}, m_refs);
    QList<QRectF> occupancy;
    QList<QRectF> obstacles;
    QList<CardRecord> visibleCards;
    for (const CardRecord &card : m_cards) {
        const bool trashed = m_trashedRefIds.contains(card.fileRefId);
        if (!trashed)
            visibleCards.append(card);
        const QRectF frame(QPointF(card.x, card.y), measure.cardRenderSize(card));
        if (card.groupId == target.id)
            occupancy.append(frame);
        else if (!excluded.contains(card.id) && !trashed)
            obstacles.append(frame);
    }
    occupancy.append(m_extraOccupied.value(target.id));
    for (const GroupRecord &child : GroupHierarchy::visibleGroups(m_groups, m_cards, visibleCards)) {
        if (child.parentId != target.id)
            continue;
        obstacles.append(child.collapsed ? QRectF(QPointF(child.x, child.y), collapsedChildSize)
                                         : QRectF(child.x, child.y, child.w, child.h));
    }

    const QPointF origin(target.x + CanvasLayout::groupPadding, target.y + CanvasLayout::groupHeaderHeight);
    QRectF candidate(CanvasLayout::masonryAppendPosition(origin, items(occupancy), columns, size.width()), size);
    // Obstacles under the candidate join the occupancy until the window found is clear; each round takes at least
    // one obstacle out, so this ends.
    for (;;) {
        const auto split = std::stable_partition(obstacles.begin(), obstacles.end(), [&](const QRectF &obstacle) {
            return !strictlyIntersects(obstacle, candidate);
        });
        if (split == obstacles.end())
            break;
        for (auto it = split; it != obstacles.end(); ++it)
            occupancy.append(*it);
        obstacles.erase(split, obstacles.end());
        candidate = QRectF(CanvasLayout::masonryAppendPosition(origin, items(occupancy), columns, size.width()), size);
    }
    m_extraOccupied[target.id].append(candidate);
    return candidate.topLeft();
}

} // namespace zelvo
