#pragma once

#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_step_table.h"

namespace zelvo {

/// Writes the canvas history's fields directly, as its own operations do, for tests that set up a state.
class CanvasHistoryTesting
{
public:
#define ZELVO_FIELD(kind, Type, name, Name, initial)                                                                \
    static void set##Name(CanvasHistory &history, const Type &value) { history.set##Name(value); }
#include "kit/coordinator/core/canvas_history_fields.h"
#undef ZELVO_FIELD
    static constexpr int maxRacedMoveAttempts() { return CanvasHistory::maxRacedMoveAttempts; }
};

/// Step rows that carry only a capture-failure policy, for steps that tests run directly.
inline CanvasStepRow testStepRow(CaptureFailureMode policy, const QString &abortValue = {})
{
    CanvasStepRow row;
    row.policy = policy;
    row.abortValue = abortValue;
    return row;
}
inline CanvasStepRow abortingStepRow(const QString &abortValue = QStringLiteral("none"))
{
    return testStepRow(CaptureFailureMode::Abort, abortValue);
}
inline CanvasStepRow unrecordedStepRow() { return testStepRow(CaptureFailureMode::ProceedUnrecorded); }
inline CanvasStepRow innerStepsRecordRow() { return testStepRow(CaptureFailureMode::ProceedLettingInnerStepsRecord); }

} // namespace zelvo
