// The two direct move reviews that start from the canvas: moving the selection into folders (set up in its dialog,
// then reviewed), and moving a flow block's members into its stages' folders. Nothing here moves files; the only
// writes are folders remembered on groups and stages, each an undoable step.

#include "kit/coordinator/audit/audit.h"

#include "kit/base/canonical_language.h"
#include "kit/base/path_normalization.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/store/session_store.h"

namespace zelvo {

namespace {

/// The ids of a selection that a selection move takes; none for a link or nothing.
std::optional<std::pair<QSet<QString>, QSet<QString>>> selectedIds(const SelectionKind &kind)
{
    using Ids = std::pair<QSet<QString>, QSet<QString>>;
    // Both halves of the pair have the same type, so a swap would still compile: group ids come
    // first, card ids second. Only a spatial selection fills both; a single card c1 gives {{},
    // {c1}}.
    if (const auto *spatial = std::get_if<SelectionKind::SpatialSelection>(&kind.value))
        return Ids{spatial->groupIds, spatial->cardIds};
    if (const auto *single = std::get_if<SelectionKind::SingleCard>(&kind.value))
        return Ids{{}, {single->cardId}};
    if (const auto *multi = std::get_if<SelectionKind::MultiCard>(&kind.value))
        return Ids{{}, multi->cardIds};
    if (const auto *group = std::get_if<SelectionKind::Group>(&kind.value))
        return Ids{{group->groupId}, {}};
    return std::nullopt;
}

} // namespace

// The host must be set before this is called: the assertion is gone in a release build, and the
// last condition dereferences the host.
bool Audit::canBeginSelectionMove() const
{
    assertGuiThread();
    Q_ASSERT(m_selectionMoveHost);
    return m_gate.orderChangeAvailability().isAvailable() && !m_host.hasRenameOrOrganizeInFlight()
        && !m_host.hasRenameError() && !m_applyResultSummary && !isAuditDocked()
        && !m_selectionMoveHost->isComparing();
}

void Audit::beginSelectionMove()
{
    assertGuiThread();
    if (!canBeginSelectionMove())
        return;
    const std::optional<std::pair<QSet<QString>, QSet<QString>>> ids = selectedIds(m_selectionMoveHost->selectionKind());
    if (!ids)
        return;
    const CanvasSnapshot &snapshot = m_selectionMoveHost->publishedSnapshot();
    const std::vector<GroupRecord> groups(snapshot.groups.cbegin(), snapshot.groups.cend());
    const std::vector<CardRecord> cards(snapshot.cards.cbegin(), snapshot.cards.cend());
    // Stored before the dialog is shown, since updating, remembering a folder and previewing all
    // return at once without a captured move.
    setSelectionMove(SelectionMove::capture(ids->first, ids->second, groups, cards));
    m_selectionMoveHost->showSelectionMoveDialog();
}

void Audit::updateSelectionMove(const SelectionMove &edited)
{
    assertGuiThread();
    // Edits end once a build is loading or has its draft: the build works from the resolution
    // copied when it started, so a later edit would not reach the review.
    if (!m_gate.orderChangeAvailability().isAvailable() || !m_selectionMove || m_preflightLoading || m_preflightDraft
        || m_applyResultSummary)
        return;
    // Only what the dialog edits is taken: which cards move, and where each belongs, stay as captured, so an edit
    // made on an older capture cannot change what this move takes.
    SelectionMove move = *m_selectionMove;
    move.mode = edited.mode;
    move.commonDirectory = edited.commonDirectory;
    move.keepGroupFolders = edited.keepGroupFolders;
    move.stageFilter = edited.stageFilter;
    for (SelectionMove::Destination &row : move.destinations) {
        // Rows are matched by id, not position. With A and B captured and B and C edited, B takes
        // the new folder, A keeps its own and C is ignored.
        for (const SelectionMove::Destination &editedRow : edited.destinations) {
            if (editedRow.id == row.id)
                row.directory = editedRow.directory;
        }
    }
    setSelectionMove(move);
}

void Audit::rememberSelectionMoveDestination(const SelectionMove::Target &target, const QString &directory)
{
    assertGuiThread();
    // Only an absolute path is remembered; an empty or relative one such as "Docs" is dropped
    // without a message.
    if (!m_selectionMove || m_preflightDraft || m_preflightLoading || m_applyResultSummary
        || !directory.startsWith(u'/') || !m_gate.orderChangeAvailability().isAvailable())
        return;
    switch (target.kind) {
    case SelectionMove::Target::Kind::Group:
        setGroupDestination(target.id, directory);
        return;
    case SelectionMove::Target::Kind::Stage:
        if (target.stage)
            m_selectionMoveHost->rememberStageDestination(target.id, *target.stage, standardizePath(directory));
        return;
    case SelectionMove::Target::Kind::Files:
        return;
    }
}

void Audit::previewSelectionMove(const PlanBuilder::FSProbe &probe)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || !m_selectionMove || m_selectionMove->scopedCards().empty()
        || m_preflightLoading || m_preflightDraft || m_applyResultSummary)
        return;
    CanonicalLanguage anchor = CanonicalLanguage::ZhHans;
    try {
        // The anchor is read here because the folders are resolved before the build, which skips
        // its own anchor read for a selection move. If the read fails, nothing is pending and no
        // build starts.
        anchor = predictedAnchor(m_space.sessionStore());
    } catch (...) {
        logCoordinatorError(std::current_exception());
        return;
    }
    // Must precede the build, which copies the pending move into its input at the start. A null
    // one would turn the review into a plan over the groups.
    setPendingSelectionMove(m_selectionMove->resolve(anchor));
    buildPreflight(probe);
}

void Audit::returnToSelectionMoveSetup()
{
    assertGuiThread();
    if (!m_selectionMove || m_applyResultSummary)
        return;
    // A copy, not a reference, so the setup outlasts whatever closing the dock resets and can be
    // put back afterwards.
    const SelectionMove kept = *m_selectionMove;
    closeAuditDock();
    setSelectionMove(kept);
}

// Works from the store's groups and cards rather than the canvas snapshot. A build already running
// does not block the request: buildPreflight cancels it and starts anew.
void Audit::requestMoveFlowMembers(const QString &blockId, const std::optional<QString> &stageId,
                                   const PlanBuilder::FSProbe &probe)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || m_host.hasRenameOrOrganizeInFlight()
        || m_host.hasRenameError() || m_applyResultSummary)
        return;
    std::optional<GroupDestResolver::FlowMoveResolution> resolution;
    // No member is changed until all reads have succeeded, so an error or an empty resolution
    // leaves the pending move and the review's choices as they were.
    try {
        const SessionStore &store = m_space.sessionStore();
        const std::vector<GroupRecord> groups = store.groups(m_space.sessionId());
        const std::vector<CardRecord> cards = store.cards(m_space.sessionId());
        resolution = GroupDestResolver::resolveFlowMove(blockId, stageId, groups, cards, predictedAnchor(store));
    } catch (...) {
        logCoordinatorError(std::current_exception());
        return;
    }
    if (!resolution)
        return;
    setPendingFlowMove(resolution);
    // Cleared before the build copies them, so that conflict and split choices from an earlier
    // review do not carry over to these files.
    setConflictPolicies({});
    setSplitFileSetIds({});
    buildPreflight(probe);
}

} // namespace zelvo
