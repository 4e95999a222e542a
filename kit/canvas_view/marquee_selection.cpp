/*
 * Turns a marquee rectangle or a Shift-click into a new pair of selections, one of cards and one
 * of groups. The marquee path works by occlusion: frames are compared by island rank, a higher
 * rank lying in front, and isFullyCovered decides whether anything of a frame still shows. The
 * Shift paths work on copies of the current selections and write them back only at the end, so an
 * early return leaves both as they were. All paths write the cards first, then the groups, then
 * refresh the group visual.
 */
#include "kit/canvas_view/marquee_selection.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/hit_test.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

namespace zelvo::MarqueeSelection {

namespace {

bool hasArea(const QRectF &rect)
{
    return !rect.isNull() && rect.width() > 0 && rect.height() > 0;
}

// The pointer leads into the snapshot's own list, so it holds only as long as that list is
// unchanged; null means no group has this id.
const GroupRecord *findGroup(const CanvasSnapshot &snapshot, const QString &id)
{
    const auto found = std::find_if(snapshot.groups.cbegin(), snapshot.groups.cend(),
                                    [&](const GroupRecord &group) { return group.id == id; });
    return found == snapshot.groups.cend() ? nullptr : &*found;
}

/// The rectangles of the islands in front, bucketed by the card index's cells, so a visible part is tested only
/// against the occluders near it rather than against every one in front.
class CoveringSet
{
public:
    // Files a rectangle's index under every cell it touches, so a lookup from any of those cells
    // finds it. The counters are 64-bit so that stepping past the highest 32-bit cell ends the
    // loop instead of overflowing.
    void append(const QList<QRectF> &rects)
    {
        for (const QRectF &rect : rects) {
            const qsizetype index = m_rects.size();
            m_rects.append(rect);
            const auto range = CanvasCardSpatialIndex::cellRange(rect);
            for (qint64 y = range.min.y; y <= range.max.y; ++y) {
                for (qint64 x = range.min.x; x <= range.max.x; ++x)
                    m_cells[CanvasCardSpatialIndex::Cell{qint32(x), qint32(y)}].append(index);
            }
        }
    }
    // A large rectangle turns up once per shared cell, so `seen` keeps it from being returned
    // twice. Sharing a cell is not enough: the rectangle must really intersect `rect`.
    QList<QRectF> near(const QRectF &rect) const
    {
        QList<QRectF> result;
        QSet<qsizetype> seen;
        const auto range = CanvasCardSpatialIndex::cellRange(rect);
        for (qint64 y = range.min.y; y <= range.max.y; ++y) {
            for (qint64 x = range.min.x; x <= range.max.x; ++x) {
                const auto cell = m_cells.constFind(CanvasCardSpatialIndex::Cell{qint32(x), qint32(y)});
                if (cell == m_cells.constEnd())
                    continue;
                for (const qsizetype index : *cell) {
                    if (!seen.contains(index) && m_rects[index].intersects(rect)) {
                        seen.insert(index);
                        result.append(m_rects[index]);
                    }
                }
            }
        }
        return result;
    }

private:
    QList<QRectF> m_rects;
    QHash<CanvasCardSpatialIndex::Cell, QList<qsizetype>> m_cells;
};

} // namespace

// Cuts the target into vertical slabs at every left and right edge and requires each slab to be
// covered from top to bottom. For a target 10 by 10 at the origin, rectangles over x 0 to 5 and 5
// to 10 at full height cover both slabs. If the second began at x 6, the slab from 5 to 6 would
// have no span and the answer would be false.
bool isFullyCovered(const QRectF &target, const QList<QRectF> &rects)
{
    // Written as negations so that a NaN size is refused as well.
    if (!(target.width() > 0) || !(target.height() > 0))
        return false;
    QList<QRectF> pieces;
    for (const QRectF &rect : rects) {
        if (rect.contains(target))
            return true;
        const QRectF piece = rect.intersected(target);
        if (hasArea(piece))
            pieces.append(piece);
    }
    if (pieces.isEmpty())
        return false;
    std::vector<double> xs{target.left(), target.right()};
    for (const QRectF &piece : std::as_const(pieces)) {
        xs.push_back(piece.left());
        xs.push_back(piece.right());
    }
    std::sort(xs.begin(), xs.end());
    // One sweep down each vertical slab between neighbouring x coordinates.
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
        const double a = xs[i];
        const double b = xs[i + 1];
        // Shared edges appear several times in the sorted list; the slabs of zero width they make
        // are skipped.
        if (!(a < b))
            continue;
        // No piece begins or ends inside a slab, because every edge is a cut. Testing the middle
        // therefore settles whether a piece spans the whole slab.
        const double middle = (a + b) / 2;
        std::vector<std::pair<double, double>> spans;
        for (const QRectF &piece : std::as_const(pieces)) {
            if (piece.left() <= middle && middle <= piece.right()) {
                const double start = std::max(target.top(), piece.top());
                const double end = std::min(piece.bottom(), target.bottom());
                if (start < end)
                    spans.emplace_back(start, end);
            }
        }
        std::sort(spans.begin(), spans.end());
        double reach = target.top();
        for (const auto &[start, end] : spans) {
            // The spans are sorted by start, so a start beyond `reach` is a gap no later span can
            // fill. Touching spans pass: 0 to 4 and 4 to 10 reach 10, while 0 to 4 and 5 to 10
            // stop at 4.
            if (start > reach)
                break;
            reach = std::max(reach, end);
            if (reach >= target.bottom())
                break;
        }
        if (reach < target.bottom())
            return false;
    }
    return true;
}

// Gathers, per island rank, the frames that can hide something and the card parts that lie inside
// `rect`, then walks the ranks from front to back.
QSet<QString> cardIdsIntersecting(CanvasHitState &state, const QRectF &rect)
{
    const QSet<QString> live = CanvasHitTest::liveAnimatingCardIds(state);
    QSet<QString> candidates = state.index().idsIntersecting(rect);
    // Animating cards become candidates even when the index does not return them for this
    // rectangle.
    candidates.unite(live);
    QSet<QString> result;
    std::map<int, QList<QRectF>> occluders;
    std::map<int, QList<std::pair<QString, QRectF>>> visibleParts;
    for (const QString &id : std::as_const(candidates)) {
        const CardLayer *layer = state.cardLayer(id);
        if (!layer || layer->isHidden() || state.collapsedHiddenCardIds.contains(id))
            continue;
        const QRectF frame = CanvasHitTest::cardFrame(*layer, live.contains(id));
        const QRectF visible = frame.intersected(rect);
        const auto rank = state.stacking().cardIslandRanks.constFind(id);
        // A card without an island rank is picked on area alone: it is neither hidden by others
        // nor counted as hiding them.
        if (rank == state.stacking().cardIslandRanks.constEnd()) {
            if (hasArea(visible))
                result.insert(id);
            continue;
        }
        occluders[*rank].append(frame);
        if (hasArea(visible))
            visibleParts[*rank].append({id, visible});
    }
    // Groups take part here only as occluders; their ids are not returned.
    for (auto it = state.groupLayers.constBegin(); it != state.groupLayers.constEnd(); ++it) {
        const auto rank = state.stacking().groupIslandRanks.constFind(it.key());
        if (it.value() && !it.value()->isHidden() && rank != state.stacking().groupIslandRanks.constEnd())
            occluders[*rank].append(CanvasHitTest::hitFrame(*it.value()));
    }
    QSet<int> ranks;
    for (const auto &[rank, rects] : occluders)
        ranks.insert(rank);
    for (const auto &[rank, parts] : visibleParts)
        ranks.insert(rank);
    QList<int> ordered(ranks.cbegin(), ranks.cend());
    // The highest rank comes first because it is in front.
    std::sort(ordered.begin(), ordered.end(), std::greater<>());
    // Front to back: what an island shows is what the islands in front of it leave uncovered.
    CoveringSet covering;
    for (const int rank : std::as_const(ordered)) {
        for (const auto &[id, visible] : visibleParts[rank]) {
            if (!isFullyCovered(visible, covering.near(visible)))
                result.insert(id);
        }
        // Added only after the island's own cards are tested, so cards of one island do not hide
        // each other. With card A at rank 2 lying over all of card B at rank 1, A is tested
        // against nothing and picked, then B is found covered and left out.
        covering.append(occluders[rank]);
    }
    return result;
}

// Groups are settled first, because the cards that belong to a picked group must be taken out of
// the card result.
void selectMarquee(CanvasHitState &state, CanvasSelection &selection, const QRectF &rect)
{
    if (!state.snapshot)
        return;
    const CanvasSnapshot &snapshot = *state.snapshot;
    const QSet<QString> live = CanvasHitTest::liveAnimatingCardIds(state);
    const auto &groupRanks = state.stacking().groupIslandRanks;
    const auto &cardRanks = state.stacking().cardIslandRanks;

    QSet<QString> picked;
    for (auto it = state.groupLayers.constBegin(); it != state.groupLayers.constEnd(); ++it) {
        const GroupLayer *layer = it.value();
        if (!layer || layer->isHidden())
            continue;
        const QRectF frame = CanvasHitTest::hitFrame(*layer);
        if (!rect.contains(frame))
            continue;
        // A group without a rank counts as rank 0, both here and when it is compared as a possible
        // cover.
        const int rank = groupRanks.value(it.key(), 0);
        QList<QRectF> covering;
        for (auto other = state.groupLayers.constBegin(); other != state.groupLayers.constEnd(); ++other) {
            if (other.key() != it.key() && other.value() && !other.value()->isHidden()
                && groupRanks.value(other.key(), 0) > rank)
                covering.append(CanvasHitTest::hitFrame(*other.value()));
        }
        // The index is asked for the group's frame, not the marquee, since only cards over the
        // group can hide it. Cards without a rank, or with the group's own rank, do not count as
        // covering.
        QSet<QString> cards = state.index().idsIntersecting(frame);
        cards.unite(live);
        for (const QString &id : std::as_const(cards)) {
            const CardLayer *card = state.cardLayer(id);
            const auto cardRank = cardRanks.constFind(id);
            if (card && !card->isHidden() && cardRank != cardRanks.constEnd() && *cardRank > rank)
                covering.append(CanvasHitTest::cardFrame(*card, live.contains(id)));
        }
        // One visible part is enough to pick the group; only a completely hidden one is left out.
        if (!isFullyCovered(frame, covering))
            picked.insert(it.key());
    }

    // Only the outermost picked groups stay.
    QSet<QString> outermost = picked;
    // The parent is looked up in `picked`, not in the shrinking `outermost`, so the order of the
    // groups does not matter. With A holding B and B holding C, all picked, B goes because of A
    // and C because of B, leaving A.
    for (const GroupRecord &group : snapshot.groups) {
        if (group.parentId && picked.contains(*group.parentId))
            outermost.remove(group.id);
    }
    QSet<QString> members;
    for (const QString &id : std::as_const(outermost)) {
        for (const QString &card : GroupHierarchy::memberCardIds(id, snapshot.groups, snapshot.cards))
            members.insert(card);
    }
    const QSet<QString> cards = cardIdsIntersecting(state, rect) - members;
    selection.setSelection(cards, false);
    selection.setSelectedGroupIds(outermost);
    selection.refreshGroupSelectionVisual();
}

// Selecting a group takes its children and member cards out of the selections. With child H and
// member card c selected, toggling G on leaves G alone. Toggling G off again removes only G and
// does not bring H or c back.
void shiftToggleGroup(CanvasHitState &state, CanvasSelection &selection, const QString &groupId)
{
    if (!state.snapshot)
        return;
    const CanvasSnapshot &snapshot = *state.snapshot;
    const GroupRecord *group = findGroup(snapshot, groupId);
    if (!group)
        return;
    QSet<QString> groups = selection.selectedGroupIds();
    QSet<QString> cards = selection.selection();
    if (groups.contains(groupId)) {
        groups.remove(groupId);
    } else {
        if (group->parentId && selection.selectedGroupIds().contains(*group->parentId))
            return;
        for (const GroupRecord &child : GroupHierarchy::children(groupId, snapshot.groups))
            groups.remove(child.id);
        for (const QString &card : GroupHierarchy::memberCardIds(groupId, snapshot.groups, snapshot.cards))
            cards.remove(card);
        groups.insert(groupId);
    }
    selection.setSelection(cards, false);
    selection.setSelectedGroupIds(groups);
    selection.refreshGroupSelectionVisual();
    // Sent after both selections are written, so a listener does not see a half-made change.
    selection.notifyCanvasSelection();
}

// Unlike the group toggle, this works without a snapshot; the snapshot is needed only to find out
// whether a selected group covers the card. A card that is ungrouped or not in the snapshot is
// toggled directly.
void shiftToggleCard(CanvasHitState &state, CanvasSelection &selection, const QString &cardId)
{
    if (!selection.selectedGroupIds().isEmpty() && state.snapshot) {
        const CanvasSnapshot &snapshot = *state.snapshot;
        const auto card = std::find_if(snapshot.cards.cbegin(), snapshot.cards.cend(),
                                       [&](const CardRecord &record) { return record.id == cardId; });
        if (card != snapshot.cards.cend() && card->groupId) {
            // A card covered by a selected group cannot be toggled on its own.
            if (selection.selectedGroupIds().contains(*card->groupId))
                return;
            // The card's group may itself be unselected while its parent is selected, which covers
            // the card just the same.
            const GroupRecord *group = findGroup(snapshot, *card->groupId);
            if (group && group->parentId && selection.selectedGroupIds().contains(*group->parentId))
                return;
        }
    }
    QSet<QString> cards = selection.selection();
    // `remove` returns false when the card was not selected, and that is the case in which it is
    // added.
    if (!cards.remove(cardId))
        cards.insert(cardId);
    // Copied before setSelection and written back after it, so the selected groups stay the same
    // whatever that call does to them.
    const QSet<QString> kept = selection.selectedGroupIds();
    selection.setSelection(cards, false);
    selection.setSelectedGroupIds(kept);
    selection.refreshGroupSelectionVisual();
    selection.notifyCanvasSelection();
}

} // namespace zelvo::MarqueeSelection
