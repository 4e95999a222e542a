// The audit controller's stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// The running preflight build is the controller's `preflightFlow`, not a row. No include guard.

// The requests that make a review a direct move review.
ZELVO_FIELD(OBS, OptDirectoryMoveRequest, pendingDirectoryMove, PendingDirectoryMove, {})
ZELVO_FIELD(OBS, OptFlowMoveResolution, pendingFlowMove, PendingFlowMove, {})
// The selection move being set up in its dialog, and its resolution under review.
ZELVO_FIELD(OBS, OptSelectionMove, selectionMove, SelectionMove, {})
ZELVO_FIELD(OBS, OptSelectionMoveResolution, pendingSelectionMove, PendingSelectionMove, {})

// The preflight. Every assignment of `auditSessionActive` reconciles the right dock.
ZELVO_FIELD(OBSR, bool, auditSessionActive, AuditSessionActive, false)
ZELVO_FIELD(OBS, OptPlanDraft, preflightDraft, PreflightDraft, {})
ZELVO_FIELD(OBS, bool, preflightLoading, PreflightLoading, false)
// The disk probe of the last build, which rebuilds started from the dock reuse (no view reads it).
ZELVO_FIELD(PLAIN, OptFSProbe, preflightProbe, PreflightProbe, {})
ZELVO_FIELD(OBS, ConflictPolicyMap, conflictPolicies, ConflictPolicies, {})
ZELVO_FIELD(OBS, OptRelationNotices, preflightRelationNotices, PreflightRelationNotices, {})
ZELVO_FIELD(OBS, StringSet, splitFileSetIds, SplitFileSetIds, {})
ZELVO_FIELD(OBS, StringMap, preflightRefGroups, PreflightRefGroups, {})
ZELVO_FIELD(OBS, StringMap, preflightDefaultDests, PreflightDefaultDests, {})
ZELVO_FIELD(OBS, StringMap, preflightGroupParents, PreflightGroupParents, {})

// The result page.
ZELVO_FIELD(OBS, OptApplyResultSummary, applyResultSummary, ApplyResultSummary, {})
ZELVO_FIELD(OBS, ApplyFailureList, applyFailures, ApplyFailures, {})
ZELVO_FIELD(OBS, ApplyCompletionList, applyCompletions, ApplyCompletions, {})
ZELVO_FIELD(OBS, OptString, lastAuditPlanId, LastAuditPlanId, {})
// Whether the plan of `lastAuditPlanId` was stored as applied when the apply runner last reported; read on the
// runner after every plan run, so the undo button never reads the plans on the GUI thread.
ZELVO_FIELD(OBS, bool, lastAuditPlanApplied, LastAuditPlanApplied, false)
ZELVO_FIELD(OBS, qint64, auditNonPlanNotExecuted, AuditNonPlanNotExecuted, 0)
ZELVO_FIELD(OBS, qint64, rollbackFailedCount, RollbackFailedCount, 0)
ZELVO_FIELD(OBS, qint64, undoFailedCount, UndoFailedCount, 0)
ZELVO_FIELD(OBS, bool, lastAuditWasDirectoryMove, LastAuditWasDirectoryMove, false)
// Read on a worker as the space opens (empty until then); refreshed after every plan run.
ZELVO_FIELD(OBS, LandedTimelineStepList, landedTimeline, LandedTimeline, {})
// The space's applied plans that can still be undone, oldest first: read on a worker as the space opens and on the
// runner after every plan run, so asking whether an apply can be undone never reads the plans on the GUI thread.
// Empty until the first read is in, and after a failed read.
ZELVO_FIELD(OBS, PlanRecordStack, undoableApplyStack, UndoableApplyStack, {})

// What the views show of a failure: the error of the last failed build, apply, retry, rollback or undo (cleared
// when a build starts), and whether an engine run of the dock is on the apply runner.
ZELVO_FIELD(OBS, OptReportedError, auditError, AuditError, {})
ZELVO_FIELD(OBS, bool, auditRunInFlight, AuditRunInFlight, false)

// What the last file move, copy or trash did, for the notice that offers to take it back, and the failures of the
// last revert.
ZELVO_FIELD(OBS, OptFileMoveOutcome, lastFileMoveOutcome, LastFileMoveOutcome, {})
ZELVO_FIELD(OBS, OptRevertFailure, lastRevertFailure, LastRevertFailure, {})
