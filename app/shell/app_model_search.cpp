// The application model's cross-space search steps and the review of a space's pending moves.

#include "app/shell/app_model.h"

#include "app/shell/search_session.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/planner/plan_builder.h"

namespace zelvo {

void AppModel::refreshSearchResults()
{
    if (!m_coordinator)
        return;
    const SpaceParts open(m_coordinator);
    const Navigation &navigation = open.navigation();
    const QString query = navigation.searchQuery();
    // A query of blanks alone does not bring up the collapsed results.
    if (!m_searchSession->isExpanded() && navigation.searchActive() && !query.trimmed().isEmpty())
        m_searchSession->open(false);
    m_searchSession->refresh(query, open.context().sessionId(), false);
}

void AppModel::openSearch(bool expandOtherResults)
{
    assertGuiThread();
    if (!m_coordinator)
        return;
    const SpaceParts open(m_coordinator);
    m_searchSession->open(expandOtherResults);
    open.navigation().requestSearchFocus();
    m_searchSession->refresh(open.navigation().searchQuery(), open.context().sessionId(), false);
}

void AppModel::goToFocusedSearchResult()
{
    const std::optional<SearchSession::VisibleHit> hit = m_searchSession->focusedVisibleHit();
    if (!hit)
        return;
    goToSearchResult(hit->spaceId, hit->hit.id);
}

void AppModel::goToSearchResult(const QString &spaceID, const QString &fileRefID)
{
    assertGuiThread();
    // Recorded whenever a space is open, so the search goes on in the space the hit lives in.
    std::optional<QString> query;
    if (m_coordinator)
        query = SpaceParts(m_coordinator).navigation().searchQuery();
    cancelPendingWorkspaceBrowse();
    m_pendingFileDestination = PendingFileDestination{spaceID, fileRefID, query, m_navigationGeneration};
    browseWorkspace(spaceID, m_navigationGeneration);
    // A hit of the open space is shown at once: the browse has nothing to open.
    consumePendingFileDestination();
}

void AppModel::consumePendingFileDestination()
{
    if (!m_pendingFileDestination || !m_coordinator)
        return;
    if (m_pendingFileDestination->generation != m_navigationGeneration) {
        m_pendingFileDestination.reset();
        return;
    }
    if (!isOpenOn(m_pendingFileDestination->spaceID))
        return;
    const PendingFileDestination destination = *std::exchange(m_pendingFileDestination, std::nullopt);
    const SpaceParts open(m_coordinator);
    Navigation &navigation = open.navigation();
    if (destination.query && !destination.query->trimmed().isEmpty()) {
        // The search goes on in the hit's space, with the other spaces' results unfolded again.
        m_searchSession->open(true);
        if (navigation.searchQuery() != *destination.query)
            navigation.seedSearchQuery(*destination.query);
        m_searchSession->refresh(*destination.query, open.context().sessionId(), false);
    }
    open.viewRequests().revealFileOnCanvas(destination.fileRefID);
}

AppModel::PendingMoveReviewOutcome AppModel::pendingMoveReviewOutcome(const WorkspaceSummary &summary) const
{
    if (isOpenSpacePlacing())
        return PendingMoveReviewOutcome::Busy;
    switch (summary.status) {
    case SessionRecord::Status::Applying: return PendingMoveReviewOutcome::Busy;
    case SessionRecord::Status::Archived: return PendingMoveReviewOutcome::Archived;
    case SessionRecord::Status::Active: break;
    }
    if (isOpenOn(summary.id) && SpaceParts(m_coordinator).hasActionInFlight())
        return PendingMoveReviewOutcome::Busy;
    return PendingMoveReviewOutcome::Available;
}

AppModel::PendingMoveReviewOutcome AppModel::reviewPendingMoves(const WorkspaceSummary &summary)
{
    assertGuiThread();
    if (const PendingMoveReviewOutcome outcome = pendingMoveReviewOutcome(summary);
        outcome != PendingMoveReviewOutcome::Available)
        return outcome;
    cancelPendingWorkspaceBrowse();
    if (!isOpenOn(summary.id))
        openWorkspace(summary.id);
    // The open may not have happened (the space is gone): then nothing is reviewed.
    if (!isOpenOn(summary.id))
        return PendingMoveReviewOutcome::Busy;
    const SpaceParts open(m_coordinator);
    if (open.editGate().isArchived())
        return PendingMoveReviewOutcome::Archived;
    if (open.hasActionInFlight())
        return PendingMoveReviewOutcome::Busy;
    open.audit().buildPreflight(PlanBuilder::FSProbe::live());
    return PendingMoveReviewOutcome::Available;
}

} // namespace zelvo
