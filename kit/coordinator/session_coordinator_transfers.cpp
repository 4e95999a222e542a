// The coordinator's side of the file transfers: what trashing and exporting reach of the space.

#include "kit/coordinator/session_coordinator_part_host.h"

#include "kit/history/landed_timeline_step.h"

namespace zelvo {

/// The controller's window onto the space: each answer delegates to the coordinator's members.
class SessionCoordinator::TransfersHost final : public CoordinatorPartHost<FileTransfers::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    // Hands out a reference, not a copy, so a caller that needs the ids from before a selection
    // change must copy them first.
    const QSet<QString> &selectedCardIds() const override { return m_c.m_selection->selectedCardIds(); }
    const QSet<QString> &spatialSelectionGroupIds() const override
    {
        return m_c.m_selection->spatialSelectionGroupIds();
    }
    // Narrows the selection to the ids that still have a card in the current snapshot, so the
    // result depends on the snapshot already showing the change. With A, B and C selected and B
    // gone from the snapshot, A and C stay selected; with none left, the selection is set to
    // empty.
    void keepSelectedCardsOnCanvas() override
    {
        QSet<QString> shown;
        for (const CardRecord &card : m_c.m_snapshot.cards) {
            if (m_c.m_selection->selectedCardIds().contains(card.id))
                shown.insert(card.id);
        }
        // `shown` holds only selected ids, so it differs exactly when a selected card is missing;
        // otherwise the selection is not set again.
        if (shown != m_c.m_selection->selectedCardIds())
            m_c.m_selection->selectCards(shown);
    }
    bool hasApplyResult() const override { return m_c.m_audit->applyResultSummary().has_value(); }
    void invalidateOpenPreflightAfterDirectMutation() override
    {
        m_c.m_audit->invalidateOpenPreflightAfterDirectMutation();
    }
    void adoptLandedTimeline(const std::vector<LandedTimelineStep> &landed) override
    {
        m_c.m_audit->adoptLandedTimeline(landed);
    }
    // An absent stack is passed on as absent, distinct from an empty one.
    void adoptUndoableApplyStack(const std::optional<std::vector<PlanRecord>> &stack) override
    {
        m_c.m_audit->adoptUndoableApplyStack(stack);
    }
    void reportFileMoveOutcome(const FileMoveOutcome &outcome) override { m_c.m_audit->reportFileMoveOutcome(outcome); }
    void scheduleRelationScan() override { m_c.m_relatedFiles->scheduleRelationScan(); }
    void showCanvasHint(const QString &hint) override { m_c.showCanvasUndoHint(hint); }
};

std::unique_ptr<FileTransfers::Host> SessionCoordinator::Hosts::makeTransfersHost(SessionCoordinator &coordinator)
{
    return std::make_unique<TransfersHost>(coordinator);
}

} // namespace zelvo
