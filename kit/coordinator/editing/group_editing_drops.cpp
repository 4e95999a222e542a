// A dropped mixed selection of cards and groups: group moves, card moves, lifts and nestings, raised islands and
// the tidying of the groups that received members, as one recorded step made of inner steps.

#include "kit/canvas_model/canvas_selection_drop.h"
#include "kit/canvas_model/finite_coordinates.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_edit_rows.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/timeline_localization.h"

#include <algorithm>
#include <optional>

namespace zelvo {

void GroupEditing::dropSelection(const CanvasSelectionDrop &drop)
{
    assertGuiThread();
    // A drop with an unusable group frame is refused whole, as a resize is.
    const bool framesUsable = std::all_of(drop.groupFrames.begin(), drop.groupFrames.end(),
                                          [](const auto &frame) { return isUsableGroupFrame(frame.frame); });
    if (!framesUsable || !m_gate.orderChangeAvailability().isAvailable()) {
        m_core.rebuildSnapshot(RebuildReason::PositionOnly); // the dropped items go back to their stored places
        return;
    }
    // The rows kept since the last edit serve what the drop touches and the state the step records; the window
    // keeps them up to date with what the inner steps write.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow);
    if (!before)
        return;
    m_history->step(stepRow(CanvasStep::DropSelection), before,
                    [&]() -> CanvasStepOutcome { return dropSelectionBody(drop, *before); });
}

CanvasStepOutcome GroupEditing::dropSelectionBody(const CanvasSelectionDrop &drop, const CanvasUndoSnapshot &before)
{
    // The inner steps work on the kept rows, each sees the snapshot the earlier ones left, and the drop publishes
    // once at its end.
    EditingCore::HeldPublication held(m_core);
    // Phase 1: what the drop touches, from the rows before anything is written.
    QSet<QString> reparented;
    for (const auto &change : drop.groupParentChanges)
        reparented.insert(change.groupId);
    const QList<CardRecord> &cards = before.cards;
    const QList<GroupRecord> &groupList = before.groups;
    // Nothing is written yet: the kept rows are the rows before, and their index finds the cards the drop names. A
    // copy of it (shared, not rebuilt): the tidying check below reads the kept rows, which a write made meanwhile on
    // another thread would patch and index anew.
    CanvasRowCache &kept = m_publisher.canvasRows();
    const std::optional<QHash<QString, qsizetype>> cardIndex =
        kept.rows().cards.isSharedWith(cards) ? std::optional(kept.cardIndex()) : std::nullopt;
    const auto storedCard = [&](const QString &cardId) -> const CardRecord * {
        if (!cardIndex)
            return canvas_edit_rows::findById(cards, cardId);
        const auto found = cardIndex->constFind(cardId);
        return found == cardIndex->cend() ? nullptr : &cards.at(*found);
    };
    // The stored group of each moved card (empty for a loose one): the drop reads no other card's.
    QHash<QString, QString> storedGroupOf;
    storedGroupOf.reserve(drop.cardMoves.size());
    for (const auto &move : drop.cardMoves) {
        const CardRecord *card = storedCard(move.cardId);
        storedGroupOf.insert(move.cardId, card && card->groupId ? *card->groupId : QString());
    }
    const auto ofReparented = [&](const QString &cardId) { return reparented.contains(storedGroupOf.value(cardId)); };
    QSet<QString> destinations;
    for (const auto &change : drop.cardGroupChanges) {
        if (change.targetGroupId)
            destinations.insert(*change.targetGroupId);
    }
    for (const auto &change : drop.groupParentChanges) {
        if (change.parentId)
            destinations.insert(*change.parentId);
    }
    // Only groups that held something before the drop are tidied: a group empty before is never deleted by it.
    QStringList toTidy;
    for (const QString &id : std::as_const(destinations)) {
        if (!m_core.isEmptyForCleanup(id))
            toTidy.append(id);
    }
    std::sort(toTidy.begin(), toTidy.end());
    setGroupsAwaitingBatchMembers(destinations);

    QSet<QString> changingGroup;
    for (const auto &change : drop.cardGroupChanges)
        changingGroup.insert(change.cardId);
    // The dragged cards are the raised ones, without those that only move inside their block.
    QSet<QString> dragged = drop.raiseIslands.cardIds;
    for (const QString &cardId : drop.raiseIslands.cardIds) {
        const CardRecord *card = storedCard(cardId);
        if (card && !changingGroup.contains(cardId) && CardEditing::isInsideFlowBlock(*card, groupList))
            dragged.remove(cardId);
    }

    // Phase 2: the group batch, the card batch and the parent changes, each an inner step.
    QList<GroupMove> groupMoves;
    for (const auto &frame : drop.groupFrames) {
        if (!reparented.contains(frame.groupId))
            groupMoves.append({frame.groupId, frame.frame});
    }
    QList<CardMove> batchMoves;
    QList<CardMove> draggedMoves;
    for (const auto &move : drop.cardMoves) {
        const CardMove converted{move.cardId, move.x, move.y, move.zOrder};
        if (dragged.contains(move.cardId))
            draggedMoves.append(converted);
        else if (!ofReparented(move.cardId))
            batchMoves.append(converted);
    }
    applyGroupMoves(groupMoves, batchMoves, std::nullopt);
    if (!dragged.isEmpty()) {
        QList<CardGroupChange> changes;
        for (const auto &change : drop.cardGroupChanges)
            changes.append({change.cardId, change.targetGroupId});
        m_cards.applyCardMoves(draggedMoves, changes, std::nullopt, std::nullopt, CanvasOperationKind::MoveCards, true);
    }
    for (const auto &change : drop.groupParentChanges) {
        const auto frame = std::find_if(drop.groupFrames.begin(), drop.groupFrames.end(),
                                        [&](const auto &f) { return f.groupId == change.groupId; });
        if (frame == drop.groupFrames.end())
            continue;
        QList<CardMove> travelling;
        for (const auto &move : drop.cardMoves) {
            if (storedGroupOf.value(move.cardId) == change.groupId)
                travelling.append({move.cardId, move.x, move.y, move.zOrder});
        }
        if (!m_gate.orderChangeAvailability().isAvailable())
            continue;
        if (change.parentId)
            reparentPlainGroup(change.groupId, *change.parentId, frame->frame, travelling, false);
        else
            liftSubgroup(change.groupId, frame->frame, travelling, false);
    }
    setGroupsAwaitingBatchMembers({});

    // Phase 3: raise the dropped islands by their top-level groups, then tidy the destinations.
    m_history->step(stepRow(CanvasStep::DropSelection),
                    [&]() -> CanvasStepOutcome { return raiseDroppedIslands(drop.raiseIslands); });
    for (const QString &groupId : std::as_const(toTidy)) {
        m_history->step(stepRow(CanvasStep::DropSelection), [&]() -> CanvasStepOutcome {
            try {
                m_core.cleanupEmptyGroup(groupId, true);
            } catch (const std::exception &error) {
                logCoordinatorError(error);
            }
            try {
                CanvasRowCache &rows = m_publisher.canvasRows();
                rows.rows();
                const bool gone = !rows.groupIndex().contains(groupId);
                return gone ? CanvasStepOutcome::changedUnrecorded() : CanvasStepOutcome::unchanged();
            } catch (const std::exception &error) {
                logCoordinatorError(error);
                return CanvasStepOutcome::unchanged();
            }
        });
    }
    if (!toTidy.isEmpty())
        m_core.reshow(RebuildReason::SearchSetMayChange, true);

    if (!m_history->canvasStepDirty())
        return CanvasStepOutcome::unchanged();
    // A drop that moved no group is a card move, not a move of no groups.
    const QSet<QString> &raisedGroups = drop.raiseIslands.groupIds;
    if (raisedGroups.isEmpty())
        return CanvasStepOutcome::recorded(TimelineLocalization::moveCards(drop.raiseIslands.cardIds.size()),
                                           CanvasOperationKind::MoveCards);
    if (raisedGroups.size() == 1)
        return CanvasStepOutcome::recorded(TimelineLocalization::moveGroup(m_core.canvasUndoGroupName(*raisedGroups.begin())),
                                           CanvasOperationKind::MoveGroups);
    return CanvasStepOutcome::recorded(TimelineLocalization::moveGroups(raisedGroups.size()),
                                       CanvasOperationKind::MoveGroups);
}

CanvasStepOutcome GroupEditing::raiseDroppedIslands(const CanvasZIslandRaiseRequest &request)
{
    QSet<QString> groupIds;
    QSet<QString> cardIds;
    try {
        // The rows as the drop's inner steps left them; the raised cards are found by their ids.
        CanvasRowCache &kept = m_publisher.canvasRows();
        const CanvasUndoSnapshot &rows = kept.rows();
        QHash<QString, std::optional<QString>> parentOf;
        for (const GroupRecord &group : rows.groups)
            parentOf.insert(group.id, group.parentId);
        const auto islandOf = [&](const QString &groupId) { return parentOf.value(groupId).value_or(groupId); };
        for (const QString &id : request.groupIds) {
            if (parentOf.contains(id))
                groupIds.insert(islandOf(id));
        }
        for (const QString &cardId : request.cardIds) {
            const auto found = kept.cardIndex().constFind(cardId);
            if (found == kept.cardIndex().cend())
                continue;
            const CardRecord &card = rows.cards.at(*found);
            if (!card.groupId)
                cardIds.insert(card.id);
            else if (parentOf.contains(*card.groupId))
                groupIds.insert(islandOf(*card.groupId));
        }
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return CanvasStepOutcome::unchanged();
    }
    if (groupIds.isEmpty() && cardIds.isEmpty())
        return CanvasStepOutcome::unchanged();
    try {
        m_sessionStore->applyCanvasGroupMutation({}, {}, groupIds, cardIds, {}, m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return CanvasStepOutcome::unchanged();
    }
    m_core.reshow(RebuildReason::PositionOnly, true);
    return CanvasStepOutcome::changedUnrecorded();
}

} // namespace zelvo
