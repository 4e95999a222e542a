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
                                           const QSet<QString> &trashedRefIds,
                                           const QHash<QString, QList<qsizetype>> &cardsByGroup)
    : m_groups(groups), m_cards(cards), m_refs(refsById), m_trashedRefIds(trashedRefIds), m_cardsByGroup(cardsByGroup)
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
    const QPointF origin(target.x + CanvasLayout::groupPadding, target.y + CanvasLayout::groupHeaderHeight);
    // Every candidate window lies right of the origin, below it, and within the masonry's columns, so a card that
    // cannot reach into that band is never an obstacle under one; the margin keeps rounding on the safe side.
    const QSizeF largest = GroupReflow::largestCardRenderSize();
    const double bandLeft = origin.x() - largest.width() - 1;
    const double bandRight = origin.x() + (columns - 1) * CanvasLayout::columnPitch + size.width() + 1;
    const double bandTop = origin.y() - largest.height() - 1;
    // Whether a child group counts as shown (as `GroupHierarchy::visibleGroups` decides it) needs the cards of the
    // target's children and of their children only.
    QSet<QString> childIds;
    for (const GroupRecord &child : m_groups) {
        if (child.parentId == target.id)
            childIds.insert(child.id);
    }
    QSet<QString> countedIds = childIds;
    for (const GroupRecord &grandchild : m_groups) {
        if (grandchild.parentId && childIds.contains(*grandchild.parentId))
            countedIds.insert(grandchild.id);
    }
    QHash<QString, int> allDirect, shownDirect;

    QList<QRectF> occupancy;
    QList<QRectF> obstacles;
    const auto reaches = [&](const CardRecord &card) {
        return card.x < bandRight && card.x > bandLeft && card.y > bandTop && !excluded.contains(card.id);
    };
    // The counted groups' and the target's cards from where they are filed (in the order of the rows); every other
    // card only by where it lies.
    for (const QString &groupId : std::as_const(countedIds)) {
        for (const qsizetype index : m_cardsByGroup.value(groupId)) {
            ++allDirect[groupId];
            if (!m_trashedRefIds.contains(m_cards.at(index).fileRefId))
                ++shownDirect[groupId];
        }
    }
    for (const qsizetype index : m_cardsByGroup.value(target.id)) {
        const CardRecord &card = m_cards.at(index);
        occupancy.append(QRectF(QPointF(card.x, card.y), measure.cardRenderSize(card)));
    }
    for (const CardRecord &card : m_cards) {
        if (reaches(card) && card.groupId != target.id && !m_trashedRefIds.contains(card.fileRefId))
            obstacles.append(QRectF(QPointF(card.x, card.y), measure.cardRenderSize(card)));
    }
    occupancy.append(m_extraOccupied.value(target.id));
    // A plain group whose cards are all hidden is not shown; one with no cards, or a block, is.
    const auto shown = [&](const GroupRecord &child) {
        if (GroupHierarchy::isBlock(child))
            return true;
        int all = allDirect.value(child.id, 0), visible = shownDirect.value(child.id, 0);
        QSet<QString> seen;
        for (const GroupRecord &grandchild : m_groups) {
            if (grandchild.parentId != child.id || grandchild.id == child.id || seen.contains(grandchild.id))
                continue;
            seen.insert(grandchild.id);
            all += allDirect.value(grandchild.id, 0);
            visible += shownDirect.value(grandchild.id, 0);
        }
        return all == 0 || visible > 0;
    };
    for (const GroupRecord &child : m_groups) {
        if (child.parentId != target.id || !shown(child))
            continue;
        obstacles.append(child.collapsed ? QRectF(QPointF(child.x, child.y), collapsedChildSize)
                                         : QRectF(child.x, child.y, child.w, child.h));
    }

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
