// Cards or a group copied or moved into another space as one recorded step: the transfer store writes both spaces,
// the step keeps what it made there (for undo and redo) and what it took from here.

#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/editing/transfer_editing.h"
#include "kit/database/session_record.h"
#include "kit/import/cross_space_transfer_store.h"
#include "kit/store/canvas_placement_state.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <variant>

namespace zelvo {

TransferEditing::TransferEditing(EditingCore &core, CardEditing &cards)
    : EditingPart(core, "TransferEditing"), m_cards(cards)
{
}

// Checks the gate, looks the destination up by id, then runs transferToSpaceBody as a single
// history step. Returns false before any step starts when the gate refuses order changes, when the
// destination is this same space, or when no listed space has that id.
bool TransferEditing::transferToSpace(const CrossSpaceTransferTarget &target, CrossSpaceTransferMode mode,
                                      const QString &destinationSessionId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || destinationSessionId == m_sessionId)
        return false;
    std::optional<SessionRecord> destination;
    // A list that can't be read is logged and leaves destination empty, so the call then ends just
    // as it does for an unknown id.
    try {
        for (const SessionRecord &space : m_sessionStore->listSessions()) {
            if (space.id == destinationSessionId)
                destination = space;
        }
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    if (!destination)
        return false;
    return m_history->step(stepRow(CanvasStep::TransferToSpace), [&] {
        // Held for the whole body, so the group cleanups and the reshow in it all run under one
        // hold.
        EditingCore::HeldPublication held(m_core);
        return transferToSpaceBody(target, mode, *destination);
    });
}

// The first value of the pair is false only when the store throws. A transfer that changed nothing
// still gives true, paired with an unchanged outcome so that no step is recorded.
std::pair<bool, CanvasStepOutcome> TransferEditing::transferToSpaceBody(const CrossSpaceTransferTarget &target,
                                                                      CrossSpaceTransferMode mode,
                                                                      const SessionRecord &destination)
{
    CrossSpaceTransfer transfer;
    try {
        transfer = CrossSpaceTransferStore(m_db).transfer(target, mode, m_sessionId, destination.id);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_core.reshow(RebuildReason::SearchSetMayChange, false);
        return {false, CanvasStepOutcome::unchanged()};
    }
    const qint64 skipped = transfer.skippedFileRefIds.size();
    // Skipped file references count towards the total as well: 3 created cards and 2 skipped
    // references give a count of 5, with 2 reported as skipped.
    const qint64 count = transfer.createdCards.size() + skipped;
    const QString receipt = CanvasFeedbackLocalization::crossSpaceTransferReceipt(mode, count, skipped, destination.name);
    if (transfer.isNoOp()) {
        m_core.host().showCanvasHint(receipt);
        return {true, CanvasStepOutcome::unchanged()};
    }
    const bool moved = mode == CrossSpaceTransferMode::Move;
    const QString label = moved ? TimelineLocalization::moveCardsToSpace(count, destination.name)
                                : TimelineLocalization::copyCardsToSpace(count, destination.name);
    // Settling comes before the reshow below, so the rebuild already sees the source groups
    // re-laid or gone. A copy takes nothing from this space and needs none of it.
    if (moved)
        settleAfterTransferOut(target, transfer);

    // What is left of the selection stays selected.
    m_core.reshow(RebuildReason::SearchSetMayChange, true);
    QSet<QString> removed;
    for (const CardRecord &card : std::as_const(transfer.removedSourceCards))
        removed.insert(card.id);
    QSet<QString> selected = m_core.host().selectedCardIds();
    selected.subtract(removed);
    // The selection is touched only if it held a removed card. With a view, the host takes the set
    // that setSelection returns; without one, it takes the reduced set directly.
    if (selected != m_core.host().selectedCardIds())
        m_core.host().selectCards(m_core.canvasView() ? m_core.canvasView()->setSelection(selected, false)
                                                            : selected);
    m_core.host().showCanvasHint(receipt);

    // Stays empty when no card left this space. Otherwise before holds the removed records and
    // after names the same ids without any cards, which is how the step expresses that they are
    // gone from here.
    std::optional<CanvasShelfTransition> shelf;
    if (!transfer.removedSourceCards.isEmpty()) {
        shelf.emplace();
        shelf->before.affectedCardIds = removed;
        shelf->before.cards.assign(transfer.removedSourceCards.cbegin(), transfer.removedSourceCards.cend());
        shelf->after.affectedCardIds = removed;
    }
    CanvasCrossSpaceTransition crossSpace{destination.id, transfer.createdGroups, transfer.createdCards};
    return {true, CanvasStepOutcome::recorded(label,
                                              moved ? CanvasOperationKind::MoveCardsToSpace
                                                    : CanvasOperationKind::CopyCardsToSpace,
                                              std::move(shelf), std::move(crossSpace))};
}

void TransferEditing::settleAfterTransferOut(const CrossSpaceTransferTarget &target, const CrossSpaceTransfer &transfer)
{
    // Groups that lost cards are re-laid, or go when nothing is left in them; one failure does not stop the others.
    for (const QString &groupId : transfer.sourceGroupIds) {
        // The try sits inside the loop, so a group whose cleanup throws is logged and the next one
        // still gets its turn.
        try {
            m_core.cleanupEmptyGroup(groupId, true);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
    }
    // get_if gives null unless a whole group was the target, so transferring loose cards never
    // drops a group selection here.
    if (const auto *group = std::get_if<CrossSpaceTransferTarget::Group>(&target.target);
        group && m_core.host().selectedGroupId() == group->groupId)
        m_core.host().deselectGroup();
    if (transfer.removedRootParentId) {
        const QString &parentId = *transfer.removedRootParentId;
        try {
            // Asked before the cleanup, because afterwards the group may no longer exist to be
            // asked about. The selection is dropped only for a parent that was empty; one that
            // still has content is re-laid and stays selected.
            const bool empty = m_core.isEmptyForCleanup(parentId);
            m_core.cleanupEmptyGroup(parentId, true);
            if (empty && m_core.host().selectedGroupId() == parentId)
                m_core.host().deselectGroup();
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
    }
}

} // namespace zelvo
