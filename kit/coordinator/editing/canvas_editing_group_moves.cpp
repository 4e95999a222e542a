// Groups dragged on the canvas: moved, resized, lifted out of their parent, or nested into another plain group, each
// as one recorded step.

#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/coordinator_log.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/canvas_editing.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/timeline_localization.h"

#include <algorithm>

namespace zelvo {

namespace {

// Applies finished drags of groups to the store and brings the arrangement and the snapshot back
// in line. moveGroup handles one frame and applyGroupMoves a batch of groups, cards and island
// raises; liftSubgroup and reparentPlainGroup change a group's parent through the shared
// reparentStep. These entry points assert the GUI thread and ask the gate, then judge the request
// against rows read from the store rather than the snapshot. Inside the history step the store is
// written first and the snapshot rebuilt afterwards, with reflows around it where contents or
// parents are affected.
const GroupRecord *findGroup(const std::vector<GroupRecord> &groups, const QString &id)
{
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord &g) { return g.id == id; });
    return it == groups.end() ? nullptr : &*it;
}

// Converts the Qt list into the vector the store takes, field by field and in the same order; an
// empty list gives an empty vector.
std::vector<CardMove> storeMoves(const QList<CardMove> &moves)
{
    std::vector<CardMove> rows;
    for (const CardMove &move : moves)
        rows.push_back({move.cardId, move.x, move.y, move.zOrder});
    return rows;
}

} // namespace

void CanvasEditing::moveGroup(const QString &groupId, const QRectF &frame)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    std::vector<GroupRecord> groups;
    try {
        groups = m_sessionStore->groups(m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return;
    }
    const GroupRecord *stored = findGroup(groups, groupId);
    if (!stored) {
        try {
            m_sessionStore->updateGroupFrame(groupId, frame.x(), frame.y(), frame.width(), frame.height(),
                                             m_sessionId, false);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
        return;
    }
    // QRectF compares approximately, so tiny rounding differences open no step. The moved test
    // below compares x and y exactly.
    if (QRectF(stored->x, stored->y, stored->w, stored->h) == frame)
        return;
    // A copy of the old row: the step needs the old position to tell a move from a resize, and the
    // old name for its label.
    const GroupRecord before = *stored;
    m_history->step(stepRow(u"canvasView.didMoveGroup"), [&]() -> CanvasStepOutcome {
        // A pure resize keeps the stow anchor; a move consumes it.
        const bool moved = before.x != frame.x() || before.y != frame.y();
        try {
            // From (10, 20) with size 100 x 50 to the same corner with size 140 x 50, moved is
            // false. Pulling the left edge to x 5 makes it true, although the size changes as
            // well.
            m_sessionStore->updateGroupFrame(groupId, frame.x(), frame.y(), frame.width(), frame.height(),
                                             m_sessionId, moved);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return CanvasStepOutcome::unchanged();
        }
        rebuildSnapshot(RebuildReason::PositionOnly, {}, true);
        return CanvasStepOutcome::recorded(TimelineLocalization::moveGroup(before.name),
                                           CanvasOperationKind::MoveGroups);
    });
}

// Works in two halves. Before the step, the frames are normalised and compared with the stored
// rows, so a drag that ends where it began records nothing. Inside the step, automatic arrangement
// is switched off where contents were placed by hand, then the whole move is written, then the
// affected groups are reflowed.
void CanvasEditing::applyGroupMoves(const QList<GroupMove> &groupMoves, const QList<CardMove> &cardMoves,
                                         const std::optional<CanvasZIslandRaiseRequest> &raiseIslands)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    // A request that names no islands counts as no request.
    const bool raises = raiseIslands && !raiseIslands->isEmpty();
    if (groupMoves.isEmpty() && cardMoves.isEmpty() && !raises)
        return;
    std::vector<GroupRecord> groups;
    std::vector<CardRecord> cards;
    try {
        groups = m_sessionStore->groups(m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return;
    }
    const QSet<QString> thumbnailHosts =
        GroupHierarchy::thumbnailHostIds(QList<GroupRecord>(groups.begin(), groups.end()));
    // Collapsed groups and groups drawn as (or inside) thumbnail tiles are never resized by a move.
    QList<GroupMove> normalised;
    // A raise is enough to open a step, even if no frame or card changes.
    bool changed = raises;
    QSet<QString> consumedAnchors;
    for (const GroupMove &move : groupMoves) {
        const GroupRecord *stored = findGroup(groups, move.groupId);
        GroupMove kept = move;
        // Keeps the dragged corner but puts the stored size back: a collapsed group stored as 300
        // x 200 and dropped with frame (40, 60, 120, 80) becomes (40, 60, 300, 200). The parent is
        // checked too, so that a group inside a thumbnail host is covered.
        if (stored
            && (stored->collapsed || thumbnailHosts.contains(stored->id)
                || (stored->parentId && thumbnailHosts.contains(*stored->parentId))))
            kept.frame = QRectF(move.frame.topLeft(), QSizeF(stored->w, stored->h));
        normalised.append(kept);
        // Compared after the size was put back, so a mere size difference on a collapsed group is
        // no change. A group without a stored row counts as changed.
        if (!stored || QRectF(stored->x, stored->y, stored->w, stored->h) != kept.frame)
            changed = true;
        // Collects groups whose corner moved; as in moveGroup, a pure resize keeps the anchor.
        if (stored && (stored->x != kept.frame.x() || stored->y != kept.frame.y()))
            consumedAnchors.insert(stored->id);
    }
    try {
        cards = m_sessionStore->cards(m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return;
    }
    // The map points into cards, and the step body uses it as well, so the vector must not be
    // altered until the method is done.
    QHash<QString, const CardRecord *> cardById;
    for (const CardRecord &card : cards)
        cardById.insert(card.id, &card);
    // A new z alone is a change here, whereas the search for hand-placed cards below looks at the
    // position only. A card without a stored row counts as changed.
    const bool cardsChange = std::any_of(cardMoves.begin(), cardMoves.end(), [&](const CardMove &move) {
        const CardRecord *stored = cardById.value(move.cardId);
        return !stored || stored->x != move.x || stored->y != move.y || stored->zOrder != move.zOrder;
    });
    if (!changed && !cardsChange)
        return;

    m_history->step(stepRow(u"applyGroupMoves"), [&]() -> CanvasStepOutcome {
        // Groups take precedence in the wording: one group with three cards is labelled with the
        // group's name, two groups with their number, and cards are counted only when no group is
        // in the batch.
        const QString label = normalised.size() == 1 ? TimelineLocalization::moveGroup(
                                                           canvasUndoGroupName(normalised.first().groupId))
                              : normalised.isEmpty() ? TimelineLocalization::moveCards(cardMoves.size())
                                                     : TimelineLocalization::moveGroups(normalised.size());
        const CanvasOperationKind kind =
            normalised.isEmpty() ? CanvasOperationKind::MoveCards : CanvasOperationKind::MoveGroups;

        QSet<QString> moved;
        for (const GroupMove &move : std::as_const(normalised))
            moved.insert(move.groupId);
        // Collects the groups whose contents were placed by hand: parents of groups in the batch,
        // and groups holding a card whose position changed.
        QSet<QString> byHand;
        for (const GroupRecord &group : groups) {
            if (moved.contains(group.id) && group.parentId)
                byHand.insert(*group.parentId);
        }
        for (const CardMove &move : cardMoves) {
            const CardRecord *stored = cardById.value(move.cardId);
            if (stored && stored->groupId && (stored->x != move.x || stored->y != move.y))
                byHand.insert(*stored->groupId);
        }
        // A group dragged as a whole brings its cards along, which is no rearrangement inside it.
        // Dragging G with its cards puts G in both sets, and the subtraction lets it keep its
        // arrangement; dragging child C inside P leaves P in the set.
        byHand.subtract(moved);
        // Remembers which plain groups had automatic arrangement on, according to the rows read
        // before the step. A failed move hands back exactly these, so a group that had it off
        // already is not switched on.
        QSet<QString> switchedOff;
        for (const GroupRecord &group : groups) {
            if (byHand.contains(group.id) && group.autoArrange && group.kind == GroupRecord::Kind::Plain)
                switchedOff.insert(group.id);
        }
        try {
            // On an exception the whole remembered set is restored, however many groups had been
            // switched by then.
            disableAutoArrange(byHand);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            rebuildSnapshot(RebuildReason::SearchSetMayChange);
            return restoreAutoArrange(switchedOff, groups);
        }
        std::vector<SessionStore::CanvasGroupFrame> frames;
        for (const GroupMove &move : std::as_const(normalised))
            frames.push_back({move.groupId, move.frame.x(), move.frame.y(), move.frame.width(), move.frame.height()});
        try {
            // Frames, card positions, raises and used-up anchors go to the store in one call. If
            // it throws, the arrangement switched off above has to be given back, because that was
            // a separate write.
            m_sessionStore->applyCanvasGroupMutation(frames, storeMoves(cardMoves),
                                                     raises ? raiseIslands->groupIds : QSet<QString>(),
                                                     raises ? raiseIslands->cardIds : QSet<QString>(),
                                                     consumedAnchors, m_sessionId);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            rebuildSnapshot(RebuildReason::SearchSetMayChange);
            return restoreAutoArrange(switchedOff, groups);
        }
        // The move is stored by now. A failure in the tidying below is logged and answered with a
        // rebuild, but the step is still recorded so that it can be undone.
        try {
            QSet<QString> movedCardIds;
            for (const CardMove &move : cardMoves)
                movedCardIds.insert(move.cardId);
            QSet<QString> holders;
            // The rows are read again after the write, so the groups holding the moved cards come
            // from the stored state and not from the earlier copy.
            for (const CardRecord &card : m_sessionStore->cards(m_sessionId)) {
                if (card.groupId && movedCardIds.contains(card.id))
                    holders.insert(*card.groupId);
            }
            // Parents are noted before anything is reflowed and handled last: the holding groups
            // first, then the snapshot, then the parents around them.
            const QSet<QString> parents = captureParentIds(holders);
            reflowGroups(QStringList(holders.begin(), holders.end()), true);
            rebuildSnapshot(RebuildReason::PositionOnly, {}, true);
            reflowCapturedParents(parents, true);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            rebuildSnapshot(RebuildReason::SearchSetMayChange);
        }
        return CanvasStepOutcome::recorded(label, kind);
    });
}

// Gives the outcome of a failed applyGroupMoves step: unchanged when the old arrangement is back,
// changed but unrecorded when that write fails too. The rows in before must be those read ahead of
// the switch-off.
CanvasStepOutcome CanvasEditing::restoreAutoArrange(const QSet<QString> &groupIds,
                                                         const std::vector<GroupRecord> &before)
{
    // The move did not happen: groups whose arrangement was switched off for it get it back, so that the step
    // leaves nothing behind. Only when that fails too is the change left standing, unrecorded.
    if (groupIds.isEmpty())
        return CanvasStepOutcome::unchanged();
    try {
        for (const GroupRecord &group : before) {
            // Width, height and rule are written back from the old row. The flag can be a plain
            // true, because the set holds only groups that had it on.
            if (groupIds.contains(group.id))
                m_sessionStore->setGroupLayout(group.id, group.manualWidth, group.manualHeight, true,
                                               group.arrangementRule, m_sessionId);
        }
        return CanvasStepOutcome::unchanged();
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return CanvasStepOutcome::changedUnrecorded();
    }
}

// Shared course of lifting and nesting. choose gets freshly read rows and either refuses with no
// value, before anything is written, or names the new parent, the step label, the groups to raise
// and a tidy callback for the work after the write.
void CanvasEditing::reparentStep(const CanvasStepRow &row, const QString &groupId, const QRectF &frame,
                                      const QList<CardMove> &cardMoves,
                                      const std::function<std::optional<ReparentChoice>(
                                          const std::vector<GroupRecord> &)> &choose)
{
    m_history->step(row, [&]() -> CanvasStepOutcome {
        const std::vector<GroupRecord> groups = m_sessionStore->groups(m_sessionId);
        const std::optional<ReparentChoice> choice = choose(groups);
        if (!choice)
            return CanvasStepOutcome::unchanged();
        // Written ahead of the frames, as the step stands or falls with it. No parent id means the
        // group goes to the top level.
        m_sessionStore->setGroupParent(groupId, choice->parentId, m_sessionId);
        // The group has its new parent: whatever fails from here on, the step is recorded.
        try {
            m_sessionStore->applyCanvasGroupMutation(
                {{groupId, frame.x(), frame.y(), frame.width(), frame.height()}}, storeMoves(cardMoves),
                choice->raisedGroupIds, {}, {}, m_sessionId);
            // Runs when the new parent, the frame and the card positions are stored, and before
            // the final rebuild, which therefore picks up its reflows and deletions as well.
            choice->tidy();
            rebuildSnapshot(RebuildReason::SearchSetMayChange, {}, true);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            rebuildSnapshot(RebuildReason::SearchSetMayChange);
        }
        return CanvasStepOutcome::recorded(choice->label, CanvasOperationKind::MoveGroups);
    });
}

void CanvasEditing::liftSubgroup(const QString &groupId, const QRectF &frame, const QList<CardMove> &cardMoves,
                                      bool raiseIsland)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    reparentStep(stepRow(u"liftSubgroup"), groupId, frame, cardMoves,
                 [&](const std::vector<GroupRecord> &groups) -> std::optional<ReparentChoice> {
        const GroupRecord *group = findGroup(groups, groupId);
        // Stays null for an unknown group, a top-level group or a parent without a row; in these
        // cases there is nothing to lift out of and the step ends unchanged.
        const GroupRecord *parent = group && group->parentId ? findGroup(groups, *group->parentId) : nullptr;
        if (!parent)
            return std::nullopt;
        // Copied because the tidy callback runs after choose has returned; it captures its ids by
        // value for the same reason.
        const QString parentId = parent->id;
        const QString label = parent->kind != GroupRecord::Kind::Plain
                                  ? TimelineLocalization::moveGroupOutOfBlock(group->name, parent->name)
                                  : TimelineLocalization::moveGroup(group->name);
        // Once lifted, the group is an island of its own, so its own id is the one to raise.
        return ReparentChoice{std::nullopt, label, raiseIsland ? QSet<QString>{groupId} : QSet<QString>(),
                              [this, groupId, parentId] {
                                  reflowGroup(groupId, true);
                                  rebuildSnapshot(RebuildReason::SearchSetMayChange);
                                  // Judged after the rebuild, with the lifted group already stored
                                  // at the top level. A parent left empty is deleted, and one with
                                  // remaining contents is reflowed around the gap.
                                  if (isEmptyForCleanup(parentId))
                                      m_sessionStore->deleteGroup(parentId, m_sessionId);
                                  else
                                      reflowGroup(parentId, true);
                              }};
    });
}

void CanvasEditing::reparentPlainGroup(const QString &groupId, const QString &targetId, const QRectF &frame,
                                            const QList<CardMove> &cardMoves, bool raiseIsland)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    reparentStep(stepRow(u"reparentPlainGroup"), groupId, frame, cardMoves,
                 [&](const std::vector<GroupRecord> &groups) -> std::optional<ReparentChoice> {
        const GroupRecord *group = findGroup(groups, groupId);
        const GroupRecord *target = findGroup(groups, targetId);
        // Groups nest two levels deep at most, blocks never; nesting into the current parent changes nothing.
        if (!group || !target || groupId == targetId || group->sessionId != target->sessionId
            || !GroupHierarchy::canNest(*group, *target, QList<GroupRecord>(groups.begin(), groups.end()))
            || group->parentId == targetId)
            return std::nullopt;
        // Taken from the rows read before the parent changes; afterwards the stored row names the
        // target.
        const std::optional<QString> formerParent = group->parentId;
        // The target is raised rather than the group, because the group now belongs to the
        // target's island.
        return ReparentChoice{targetId, TimelineLocalization::moveGroup(group->name),
                              raiseIsland ? QSet<QString>{targetId} : QSet<QString>(),
                              [this, groupId, targetId, formerParent] {
                                  // Works from the inside out: the snapshot takes in the new
                                  // parent, the nested group is reflowed, the snapshot takes in
                                  // that result, and the enclosing groups follow.
                                  rebuildSnapshot(RebuildReason::SearchSetMayChange);
                                  reflowGroup(groupId, true);
                                  rebuildSnapshot(RebuildReason::SearchSetMayChange);
                                  // A group moved from P into T gives both to reflow, T for the
                                  // newcomer and P for the gap; one coming from the top level
                                  // gives T alone.
                                  QSet<QString> parents{targetId};
                                  if (formerParent)
                                      parents.insert(*formerParent);
                                  reflowCapturedParents(parents, false);
                              }};
    });
}

} // namespace zelvo
