// Cards or a group copied or moved into another space as one recorded step: the transfer store writes both spaces,
// the step keeps what it made there (for undo and redo) and what it took from here.

#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/canvas_editing.h"
#include "kit/coordinator/editing/transfer_editing.h"
#include "kit/database/session_record.h"
#include "kit/import/cross_space_transfer_store.h"
#include "kit/store/canvas_placement_state.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <variant>

namespace zelvo {

TransferEditing::TransferEditing(CanvasEditing &editing)
    : EditingPart(editing, "TransferEditing")
{
}

bool TransferEditing::transferToSpace(const CrossSpaceTransferTarget &target, CrossSpaceTransferMode mode,
                                      const QString &destinationSessionId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || destinationSessionId == m_sessionId)
        return false;
    std::optional<SessionRecord> destination;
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
        CanvasEditing::HeldPublication held(m_editing);
        return transferToSpaceBody(target, mode, *destination);
    });
}

std::pair<bool, CanvasStepOutcome> TransferEditing::transferToSpaceBody(const CrossSpaceTransferTarget &target,
                                                                      CrossSpaceTransferMode mode,
                                                                      const SessionRecord &destination)
{
    CrossSpaceTransfer transfer;
    try {
        transfer = CrossSpaceTransferStore(m_db).transfer(target, mode, m_sessionId, destination.id);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_editing.reshow(RebuildReason::SearchSetMayChange, false);
        return {false, CanvasStepOutcome::unchanged()};
    }
    const qint64 skipped = transfer.skippedFileRefIds.size();
    const qint64 count = transfer.createdCards.size() + skipped;
    const QString receipt = CanvasFeedbackLocalization::crossSpaceTransferReceipt(mode, count, skipped, destination.name);
    if (transfer.isNoOp()) {
        m_editing.m_host.showCanvasHint(receipt);
        return {true, CanvasStepOutcome::unchanged()};
    }
    const bool moved = mode == CrossSpaceTransferMode::Move;
    const QString label = moved ? TimelineLocalization::moveCardsToSpace(count, destination.name)
                                : TimelineLocalization::copyCardsToSpace(count, destination.name);
    if (moved)
        settleAfterTransferOut(target, transfer);

    // What is left of the selection stays selected.
    m_editing.reshow(RebuildReason::SearchSetMayChange, true);
    QSet<QString> removed;
    for (const CardRecord &card : std::as_const(transfer.removedSourceCards))
        removed.insert(card.id);
    QSet<QString> selected = m_editing.m_host.selectedCardIds();
    selected.subtract(removed);
    if (selected != m_editing.m_host.selectedCardIds())
        m_editing.m_host.selectCards(m_editing.m_canvasView ? m_editing.m_canvasView->setSelection(selected, false)
                                                            : selected);
    m_editing.m_host.showCanvasHint(receipt);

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
        try {
            m_editing.cleanupEmptyGroup(groupId, true);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
    }
    if (const auto *group = std::get_if<CrossSpaceTransferTarget::Group>(&target.target);
        group && m_editing.m_host.selectedGroupId() == group->groupId)
        m_editing.m_host.deselectGroup();
    if (transfer.removedRootParentId) {
        const QString &parentId = *transfer.removedRootParentId;
        try {
            const bool empty = m_editing.isEmptyForCleanup(parentId);
            m_editing.cleanupEmptyGroup(parentId, true);
            if (empty && m_editing.m_host.selectedGroupId() == parentId)
                m_editing.m_host.deselectGroup();
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
    }
}

} // namespace zelvo
