// Geometry of new organize groups and the resolution of a proposal's files to cards.

#include "kit/coordinator/core/proposal_layout.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_model/group_hierarchy.h"

#include <algorithm>
#include <limits>

namespace zelvo::proposal_layout {

// The positions are passed on as the masonry returned them, without padding or header offset; only
// the group size includes those margins.
GridLayout gridLayout(const QList<QSizeF> &cardSizes)
{
    const CanvasLayout::MasonryResult masonry = CanvasLayout::masonryLayout(cardSizes, gridColumns);
    return {masonry.positions, QSizeF(masonry.contentSize.width() + 2 * sidePadding,
                                      masonry.contentSize.height() + headerHeight + bottomPadding)};
}

// Children are measured as if side by side in one row: widths add up, while only the tallest sets
// the height.
QSizeF nestedContainerSize(const QList<QList<QSizeF>> &childSizes)
{
    double width = 0;
    double tallest = 0;
    for (const QList<QSizeF> &sizes : childSizes) {
        const QSizeF box = gridLayout(sizes).groupSize;
        width += box.width();
        tallest = std::max(tallest, box.height());
    }
    // Three children have two gaps between them; the clamp keeps an empty list from subtracting a
    // gap.
    width += childGap * double(std::max<qsizetype>(0, childSizes.size() - 1)) + 2 * sidePadding;
    return {width, headerHeight + tallest + bottomPadding};
}

// New groups go below whatever stays on the canvas, aligned with its left edge. When nothing
// stays, they take the top left corner of the space being vacated, and an empty canvas gives (0,
// 0).
QPointF placementOrigin(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                        const QSet<QString> &movingCardIds, const std::function<QSizeF(const CardRecord &)> &cardSize)
{
    const QSet<QString> doomed = GroupHierarchy::doomedGroupIds(groups, cards, movingCardIds);
    QList<QRectF> remaining;
    QList<QRectF> vacated;
    for (const GroupRecord &group : groups)
        (doomed.contains(group.id) ? vacated : remaining).append(QRectF(group.x, group.y, group.w, group.h));
    for (const CardRecord &card : cards) {
        const QRectF frame(QPointF(card.x, card.y), cardSize(card));
        const bool moving = movingCardIds.contains(card.id);
        // A staying card in a surviving group is skipped because that group's frame already stands
        // for it. One in a doomed group counts by itself, since that frame is no longer among the
        // remaining ones.
        if (!moving && (!card.groupId || doomed.contains(*card.groupId)))
            remaining.append(frame);
        else if (moving && !card.groupId)
            vacated.append(frame);
    }
    const QList<QRectF> &basis = remaining.isEmpty() ? vacated : remaining;
    if (basis.isEmpty())
        return {0, 0};
    double left = std::numeric_limits<double>::max();
    double top = std::numeric_limits<double>::max();
    // `lowest()` is the most negative double; `min()` is the smallest positive one and would hide
    // frames lying wholly at negative y.
    double bottom = std::numeric_limits<double>::lowest();
    for (const QRectF &frame : basis) {
        left = std::min(left, frame.left());
        top = std::min(top, frame.top());
        bottom = std::max(bottom, frame.bottom());
    }
    return remaining.isEmpty() ? QPointF(left, top) : QPointF(left, bottom + itemGap);
}

// Fills rows from left to right and starts each new row below the tallest item of the previous
// one. With a limit of 1000 and a gap of 20, widths 600 and 380 share a row: the second starts at
// 620 and ends exactly at 1000, which still fits.
QList<QPointF> packRows(QPointF origin, const QList<QSizeF> &itemSizes)
{
    QList<QPointF> origins;
    double x = origin.x();
    double y = origin.y();
    double rowHeight = 0;
    for (const QSizeF &size : itemSizes) {
        // The first item of a row stays in it, however wide.
        if (x > origin.x() && x + size.width() - origin.x() > rowWidthLimit) {
            y += rowHeight + itemGap;
            rowHeight = 0;
            x = origin.x();
        }
        origins.append(QPointF(x, y));
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + itemGap;
    }
    return origins;
}

// A file resolves when exactly one candidate card remains. With an explicit scope, only cards in
// it are candidates; without one, selected cards are preferred and all cards of the file are the
// fallback. Several candidates are ambiguous, and none means the request lies outside the scope;
// both are recorded only for files the proposal names.
CardResolution resolveProposalCards(const OrganizeProposal &proposal, const QList<CardRecord> &cards,
                                    const std::optional<QSet<QString>> &scopeCardIds,
                                    const QSet<QString> &selectedCardIds)
{
    QSet<QString> requested(proposal.unsorted.cbegin(), proposal.unsorted.cend());
    for (const OrganizeProposal::Group &group : proposal.groups)
        requested.unite(QSet<QString>(group.fileRefIds.cbegin(), group.fileRefIds.cend()));
    QHash<QString, QStringList> cardsByRef;
    QStringList refOrder;
    for (const CardRecord &card : cards) {
        QStringList &ids = cardsByRef[card.fileRefId];
        // An empty list means the file is seen for the first time, so `refOrder` gets each file
        // once, in card order.
        if (ids.isEmpty())
            refOrder.append(card.fileRefId);
        ids.append(card.id);
    }
    CardResolution resolution;
    for (const QString &refId : std::as_const(refOrder)) {
        // `value()` returns a copy, which the const reference keeps alive for this iteration.
        const QStringList &ids = cardsByRef.value(refId);
        QStringList inScope;
        if (scopeCardIds) {
            std::copy_if(ids.cbegin(), ids.cend(), std::back_inserter(inScope),
                         [&](const QString &id) { return scopeCardIds->contains(id); });
        } else {
            std::copy_if(ids.cbegin(), ids.cend(), std::back_inserter(inScope),
                         [&](const QString &id) { return selectedCardIds.contains(id); });
            // Only this branch falls back to all cards, so an empty `inScope` further down can
            // only come from an explicit scope.
            if (inScope.isEmpty())
                inScope = ids;
        }
        if (inScope.size() == 1)
            resolution.cardIdByRef.insert(refId, inScope.first());
        else if (requested.contains(refId) && inScope.size() > 1)
            resolution.multiReferenceRefIds.insert(refId);
        else if (requested.contains(refId))
            resolution.hasUnscopedRequest = true;
    }
    return resolution;
}

OrganizeProposal proposalExcludingRefIds(const OrganizeProposal &proposal, const QSet<QString> &excludedRefIds)
{
    if (excludedRefIds.isEmpty())
        return proposal;
    QSet<QString> formerParents;
    QSet<QString> changedParents;
    QList<OrganizeProposal::Group> kept;
    for (const OrganizeProposal::Group &group : proposal.groups) {
        if (group.parentId)
            formerParents.insert(*group.parentId);
        OrganizeProposal::Group next = group;
        next.fileRefIds.removeIf([&](const QString &refId) { return excludedRefIds.contains(refId); });
        // An unchanged file count means nothing was excluded here, so the group keeps its summary,
        // and a container that never had files survives this pass.
        if (next.fileRefIds.size() == group.fileRefIds.size()) {
            kept.append(group);
            continue;
        }
        // Recorded before the emptiness check, so that a child dropped entirely also clears its
        // parent's summary.
        if (group.parentId)
            changedParents.insert(*group.parentId);
        if (next.fileRefIds.isEmpty())
            continue;
        next.summary.reset();
        kept.append(next);
    }
    QSet<QString> parentsNow;
    for (const OrganizeProposal::Group &group : std::as_const(kept)) {
        if (group.parentId)
            parentsNow.insert(*group.parentId);
    }
    // Drops a container that lost its last child and has no files itself. If P holds A and B,
    // emptying A keeps P without its summary; emptying B too removes P.
    kept.removeIf([&](const OrganizeProposal::Group &group) {
        return formerParents.contains(group.id) && !parentsNow.contains(group.id) && group.fileRefIds.isEmpty();
    });
    for (OrganizeProposal::Group &group : kept) {
        if (changedParents.contains(group.id))
            group.summary.reset();
    }
    OrganizeProposal filtered = proposal;
    filtered.groups = kept;
    filtered.unsorted.removeIf([&](const QString &refId) { return excludedRefIds.contains(refId); });
    return filtered;
}

} // namespace zelvo::proposal_layout
