// The organize run's stored state, one row per field (see kit/coordinator/core/field_table.h for the idiom).
// No include guard.

// A run is running or paused; the progress bar shows it.
ZELVO_FIELD(OBS, OptOrganizeProgress, organizeProgress, OrganizeProgress, {})
// The proposal awaiting review.
ZELVO_FIELD(OBS, OptOrganizeProposal, organizeProposal, OrganizeProposal, {})
// What the current run, and then its proposal, covers; none: the whole space.
ZELVO_FIELD(OBS, OptOrganizeScopeTarget, organizeScopeTarget, OrganizeScopeTarget, {})
// Files of the scope left out by the cap of 200 files a run; none when nothing was left out.
ZELVO_FIELD(OBS, OptCount, organizeTruncatedCount, OrganizeTruncatedCount, {})
// Files skipped because several of their cards lie in the scope.
ZELVO_FIELD(OBS, StringSet, organizeMultiReferenceSkippedRefIds, OrganizeMultiReferenceSkippedRefIds, {})
// Why the relay refused the run for quota.
ZELVO_FIELD(OBS, OptQuotaRecoveryReason, organizeQuotaRecoveryReason, OrganizeQuotaRecoveryReason, {})
// The user paused the run.
ZELVO_FIELD(OBS, bool, organizePaused, OrganizePaused, false)
// Every start, pause, resume and cancel moves it on; never reset.
ZELVO_FIELD(OBS, qint64, organizeGeneration, OrganizeGeneration, 0)
