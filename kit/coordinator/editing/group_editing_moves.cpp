// Groups dragged on the canvas: moved, resized, lifted out of their parent, or nested into another plain group, each
// as one recorded step.

#include "kit/canvas_model/finite_coordinates.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/canvas_edit_snapshot.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/timeline_localization.h"

#include <algorithm>

namespace zelvo {

namespace {

const GroupRecord *findGroup(const QList<GroupRecord> &groups, const QString &id)
{
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord &g) { return g.id == id; });
    return it == groups.end() ? nullptr : &*it;
}

std::vector<CardMove> storeMoves(const QList<CardMove> &moves)
{
    std::vector<CardMove> rows;
    for (const CardMove &move : moves)
        rows.push_back({move.cardId, move.x, move.y, move.zOrder});
    return rows;
}

} // namespace

/// What a group move writes, decided from the rows before it.
struct GroupEditing::GroupMovePlan
{
    std::vector<SessionStore::CanvasGroupFrame> frames;
    std::vector<CardMove> cardMoves;
    QSet<QString> raisedGroupIds;
    QSet<QString> raisedCardIds;
    QSet<QString> consumedAnchors;
    /// Groups whose automatic arrangement the move switches off, as they stood before it.
    QList<GroupRecord> arrangementOff;
    /// The groups that hold the moved cards.
    QSet<QString> holders;
    QString label;
    CanvasOperationKind kind{};
};

void GroupEditing::moveGroup(const QString &groupId, const QRectF &frame)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    if (!isUsableGroupFrame(frame)) {
        m_core.rebuildSnapshot(RebuildReason::PositionOnly); // the group goes back to its stored frame
        return;
    }
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    if (!before)
        return;
    const auto found = rowsWindow.groupIndex().constFind(groupId);
    if (found == rowsWindow.groupIndex().cend()) {
        try {
            m_sessionStore->updateGroupFrame(groupId, frame.x(), frame.y(), frame.width(), frame.height(),
                                             m_sessionId, false);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
        return;
    }
    const GroupRecord stored = before->groups.at(*found);
    if (QRectF(stored.x, stored.y, stored.w, stored.h) == frame)
        return;
    m_history->step(stepRow(CanvasStep::DragGroup), before, [&]() -> CanvasStepOutcome {
        // A pure resize keeps the stow anchor; a move consumes it.
        const bool moved = stored.x != frame.x() || stored.y != frame.y();
        try {
            m_sessionStore->updateGroupFrame(groupId, frame.x(), frame.y(), frame.width(), frame.height(),
                                             m_sessionId, moved);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return CanvasStepOutcome::unchanged();
        }
        // The snapshot is made from the rows the window patched with the write.
        std::optional<CanvasSnapshot> next;
        try {
            CanvasRowCache &rows = m_publisher.canvasRows();
            next = canvas_edit_snapshot::fromRows(m_core.snapshotMemo(), rows.rows().groups, rows.rows().cards,
                                                  m_snapshot);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
        m_core.rebuildSnapshot(RebuildReason::PositionOnly, {}, true, std::move(next));
        return CanvasStepOutcome::recorded(TimelineLocalization::moveGroup(stored.name),
                                           CanvasOperationKind::MoveGroups);
    });
}

void GroupEditing::applyGroupMoves(const QList<GroupMove> &groupMoves, const QList<CardMove> &cardMoves,
                                         const std::optional<CanvasZIslandRaiseRequest> &raiseIslands)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    const bool raises = raiseIslands && !raiseIslands->isEmpty();
    if (groupMoves.isEmpty() && cardMoves.isEmpty() && !raises)
        return;
    // One unusable frame refuses the whole move, as a resize does: nothing of it is stored or shown.
    if (std::any_of(groupMoves.begin(), groupMoves.end(),
                    [](const GroupMove &move) { return !isUsableGroupFrame(move.frame); })) {
        m_core.rebuildSnapshot(RebuildReason::PositionOnly);
        return;
    }
    // The rows kept since the last edit serve the plan and the state the step records; the window keeps them up to
    // date with what the move writes.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow);
    if (!before)
        return;
    const QList<GroupRecord> &groups = before->groups;
    const QHash<QString, qsizetype> groupIndex = rowsWindow.groupIndex();
    const QHash<QString, qsizetype> cardIndex = rowsWindow.cardIndex();
    const auto storedGroup = [&](const QString &id) -> const GroupRecord * {
        const auto found = groupIndex.constFind(id);
        return found == groupIndex.cend() ? nullptr : &groups.at(*found);
    };
    const auto storedCard = [&](const QString &id) -> const CardRecord * {
        const auto found = cardIndex.constFind(id);
        return found == cardIndex.cend() ? nullptr : &before->cards.at(*found);
    };
    const QSet<QString> thumbnailHosts = GroupHierarchy::thumbnailHostIds(groups);
    // Collapsed groups and groups drawn as (or inside) thumbnail tiles are never resized by a move.
    QList<GroupMove> normalised;
    bool changed = raises;
    QSet<QString> consumedAnchors;
    for (const GroupMove &move : groupMoves) {
        const GroupRecord *stored = storedGroup(move.groupId);
        GroupMove kept = move;
        if (stored
            && (stored->collapsed || thumbnailHosts.contains(stored->id)
                || (stored->parentId && thumbnailHosts.contains(*stored->parentId))))
            kept.frame = QRectF(move.frame.topLeft(), QSizeF(stored->w, stored->h));
        normalised.append(kept);
        if (!stored || QRectF(stored->x, stored->y, stored->w, stored->h) != kept.frame)
            changed = true;
        if (stored && (stored->x != kept.frame.x() || stored->y != kept.frame.y()))
            consumedAnchors.insert(stored->id);
    }
    const bool cardsChange = std::any_of(cardMoves.begin(), cardMoves.end(), [&](const CardMove &move) {
        const CardRecord *stored = storedCard(move.cardId);
        return !stored || stored->x != move.x || stored->y != move.y || stored->zOrder != move.zOrder;
    });
    if (!changed && !cardsChange)
        return;

    GroupMovePlan plan;
    plan.frames.reserve(normalised.size());
    for (const GroupMove &move : std::as_const(normalised))
        plan.frames.push_back({move.groupId, move.frame.x(), move.frame.y(), move.frame.width(), move.frame.height()});
    plan.cardMoves = storeMoves(cardMoves);
    if (raises) {
        plan.raisedGroupIds = raiseIslands->groupIds;
        plan.raisedCardIds = raiseIslands->cardIds;
    }
    plan.consumedAnchors = consumedAnchors;
    QSet<QString> moved;
    for (const GroupMove &move : std::as_const(normalised))
        moved.insert(move.groupId);
    QSet<QString> byHand;
    for (const GroupRecord &group : groups) {
        if (moved.contains(group.id) && group.parentId)
            byHand.insert(*group.parentId);
    }
    for (const CardMove &move : cardMoves) {
        const CardRecord *stored = storedCard(move.cardId);
        if (stored && stored->groupId && (stored->x != move.x || stored->y != move.y))
            byHand.insert(*stored->groupId);
    }
    byHand.subtract(moved);
    for (const GroupRecord &group : groups) {
        if (byHand.contains(group.id) && group.autoArrange)
            plan.arrangementOff.append(group);
    }
    // A group move leaves every card in its group: the groups that hold the moved cards are known before the write.
    QSet<QString> movedCardIds;
    for (const CardMove &move : cardMoves)
        movedCardIds.insert(move.cardId);
    for (const CardRecord &card : before->cards) {
        if (card.groupId && movedCardIds.contains(card.id))
            plan.holders.insert(*card.groupId);
    }
    plan.label = normalised.size() == 1
                     ? TimelineLocalization::moveGroup(m_core.canvasUndoGroupName(normalised.first().groupId))
                 : normalised.isEmpty() ? TimelineLocalization::moveCards(cardMoves.size())
                                        : TimelineLocalization::moveGroups(normalised.size());
    plan.kind = normalised.isEmpty() ? CanvasOperationKind::MoveCards : CanvasOperationKind::MoveGroups;

    m_history->step(stepRow(CanvasStep::MoveGroups), before,
                    [&]() -> CanvasStepOutcome { return groupMovesBody(plan); });
}

CanvasStepOutcome GroupEditing::groupMovesBody(const GroupMovePlan &plan)
{
    // The move, the re-layout of the groups it touched and the tidying of emptied parents publish one snapshot.
    EditingCore::HeldPublication held(m_core);
    // Only plain groups count as switched off: a block's arrangement is its lanes, which nothing here turns off.
    QList<GroupRecord> switchedOff;
    for (const GroupRecord &group : plan.arrangementOff) {
        if (group.kind == GroupRecord::Kind::Plain)
            switchedOff.append(group);
    }
    try {
        for (const GroupRecord &group : plan.arrangementOff)
            m_sessionStore->setGroupLayout(group.id, group.manualWidth, group.manualHeight, false,
                                           group.arrangementRule, m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return restoreAutoArrange(switchedOff);
    }
    try {
        m_sessionStore->applyCanvasGroupMutation(plan.frames, plan.cardMoves, plan.raisedGroupIds,
                                                 plan.raisedCardIds, plan.consumedAnchors, m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return restoreAutoArrange(switchedOff);
    }
    try {
        settleGroupMoves(plan.holders);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
    }
    return CanvasStepOutcome::recorded(plan.label, plan.kind);
}

void GroupEditing::settleGroupMoves(const QSet<QString> &holders)
{
    // The rows as the move left them: the groups that hold the moved cards are re-laid on them, then their parents
    // against the groups the new snapshot shows, and the snapshot published is made from them.
    CanvasRowCache &stored = m_publisher.canvasRows();
    const QSet<QString> parents = m_core.captureParentIds(holders);
    const CanvasSnapshot &shown = m_core.shownSnapshot();
    const CanvasUndoSnapshot &before = stored.rows();
    GroupReflow rows(before.groups, before.cards, shown.refsById, canvas_edit_snapshot::shownGroupIds(shown),
                     stored.cardsByGroup());
    for (const QString &groupId : QStringList(holders.begin(), holders.end()))
        rows.reflow(groupId, true);
    rows.write(m_db, m_sessionId);

    CanvasSnapshot next =
        canvas_edit_snapshot::fromRows(m_core.snapshotMemo(), stored.rows().groups, stored.rows().cards, shown);
    QStringList presentParents;
    for (const GroupRecord &group : next.groups) {
        if (parents.contains(group.id) && !presentParents.contains(group.id))
            presentParents.append(group.id);
    }
    const bool parentEmptied = std::any_of(presentParents.begin(), presentParents.end(), [&](const QString &id) {
        return !m_groupsAwaitingBatchMembers.contains(id)
            && GroupHierarchy::isEmptyForCleanup(id, stored.rows().groups, stored.rows().cards);
    });
    if (parentEmptied) {
        // Tidying deletes rows as it goes; it works on the kept rows, which follow its writes.
        m_core.rebuildSnapshot(RebuildReason::PositionOnly, {}, true, std::move(next));
        m_core.reflowCapturedParents(parents, true);
        return;
    }
    if (presentParents.isEmpty()) {
        m_core.rebuildSnapshot(RebuildReason::PositionOnly, {}, true, std::move(next));
        return;
    }
    m_core.reflowParentsAgainst(presentParents, next, shown);
    m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange, {}, true, std::move(next));
}

CanvasStepOutcome GroupEditing::restoreAutoArrange(const QList<GroupRecord> &before)
{
    // The move did not happen: groups whose arrangement was switched off for it get it back, so that the step
    // leaves nothing behind. Only when that fails too is the change left standing, unrecorded.
    if (before.isEmpty())
        return CanvasStepOutcome::unchanged();
    try {
        for (const GroupRecord &group : before)
            m_sessionStore->setGroupLayout(group.id, group.manualWidth, group.manualHeight, true,
                                           group.arrangementRule, m_sessionId);
        return CanvasStepOutcome::unchanged();
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return CanvasStepOutcome::changedUnrecorded();
    }
}

void GroupEditing::reparentStep(const CanvasStepRow &row, const QString &groupId, const QRectF &frame,
                                      const QList<CardMove> &cardMoves,
                                      const std::function<std::optional<ReparentChoice>(
                                          const QList<GroupRecord> &)> &choose)
{
    // The kept rows serve the choice and the state the step records.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow);
    if (!before)
        return;
    m_history->step(row, before, [&]() -> CanvasStepOutcome {
        const std::optional<ReparentChoice> choice = choose(before->groups);
        if (!choice)
            return CanvasStepOutcome::unchanged();
        // The writes and the tidying work on the kept rows and publish one snapshot made from them.
        EditingCore::HeldPublication held(m_core);
        m_sessionStore->setGroupParent(groupId, choice->parentId, m_sessionId);
        // The group has its new parent: whatever fails from here on, the step is recorded.
        try {
            m_sessionStore->applyCanvasGroupMutation(
                {{groupId, frame.x(), frame.y(), frame.width(), frame.height()}}, storeMoves(cardMoves),
                choice->raisedGroupIds, {}, {}, m_sessionId);
            choice->tidy();
            m_core.reshow(RebuildReason::SearchSetMayChange, true);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        }
        return CanvasStepOutcome::recorded(choice->label, CanvasOperationKind::MoveGroups);
    });
}

void GroupEditing::liftSubgroup(const QString &groupId, const QRectF &frame, const QList<CardMove> &cardMoves,
                                      bool raiseIsland)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    reparentStep(stepRow(CanvasStep::LiftSubgroup), groupId, frame, cardMoves,
                 [&](const QList<GroupRecord> &groups) -> std::optional<ReparentChoice> {
        const GroupRecord *group = findGroup(groups, groupId);
        const GroupRecord *parent = group && group->parentId ? findGroup(groups, *group->parentId) : nullptr;
        if (!parent)
            return std::nullopt;
        const QString parentId = parent->id;
        const QString label = parent->kind != GroupRecord::Kind::Plain
                                  ? TimelineLocalization::moveGroupOutOfBlock(group->name, parent->name)
                                  : TimelineLocalization::moveGroup(group->name);
        return ReparentChoice{std::nullopt, label, raiseIsland ? QSet<QString>{groupId} : QSet<QString>(),
                              [this, groupId, parentId] {
                                  m_core.reflowGroup(groupId, true);
                                  m_core.reshow(RebuildReason::SearchSetMayChange, false);
                                  if (m_core.isEmptyForCleanup(parentId))
                                      m_sessionStore->deleteGroup(parentId, m_sessionId);
                                  else
                                      m_core.reflowGroup(parentId, true);
                              }};
    });
}

void GroupEditing::reparentPlainGroup(const QString &groupId, const QString &targetId, const QRectF &frame,
                                            const QList<CardMove> &cardMoves, bool raiseIsland)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    reparentStep(stepRow(CanvasStep::ReparentGroup), groupId, frame, cardMoves,
                 [&](const QList<GroupRecord> &groups) -> std::optional<ReparentChoice> {
        const GroupRecord *group = findGroup(groups, groupId);
        const GroupRecord *target = findGroup(groups, targetId);
        // Groups nest two levels deep at most, blocks never; nesting into the current parent changes nothing.
        if (!group || !target || groupId == targetId || group->sessionId != target->sessionId
            || !GroupHierarchy::canNest(*group, *target, groups)
            || group->parentId == targetId)
            return std::nullopt;
        const std::optional<QString> formerParent = group->parentId;
        return ReparentChoice{targetId, TimelineLocalization::moveGroup(group->name),
                              raiseIsland ? QSet<QString>{targetId} : QSet<QString>(),
                              [this, groupId, targetId, formerParent] {
                                  m_core.reshow(RebuildReason::SearchSetMayChange, false);
                                  m_core.reflowGroup(groupId, true);
                                  m_core.reshow(RebuildReason::SearchSetMayChange, false);
                                  QSet<QString> parents{targetId};
                                  if (formerParent)
                                      parents.insert(*formerParent);
                                  m_core.reflowCapturedParents(parents, false);
                              }};
    });
}

} // namespace zelvo
