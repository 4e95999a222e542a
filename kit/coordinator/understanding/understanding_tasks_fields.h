// The understanding controller's stored state, one row per field (see kit/coordinator/core/field_table.h for the
// idiom). No include guard.

// Files whose understanding is being retried.
ZELVO_FIELD(OBS, StringSet, retryingUnderstandingRefIds, RetryingUnderstandingRefIds, {})
// The model-service error that stopped the last understanding batch; cleared by the next file understood.
ZELVO_FIELD(OBS, OptModelProviderError, understandingBatchStopError, UnderstandingBatchStopError, std::nullopt)
