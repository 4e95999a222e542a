#pragma once

#include "kit/history/operation_history_entry.h"

#include <QDateTime>
#include <QList>

#include <optional>

namespace zelvo {

/// The operation history of a space as one list, oldest first: the baseline, the canvas steps of the undo stack and
/// the plan runs that changed files, interleaved by time. Pure: the coordinator feeds it, the history view shows it.
struct OperationHistoryProjection
{
    QList<OperationHistoryEntry> entries;
    /// Whether there is anything besides the baseline.
    bool hasOperations = false;

    /// Merges the lists. `canvasSteps` are in stack order; `currentCanvasIndex` is the position of the step the
    /// canvas is at, absent when it is at the baseline. Steps after the current one are redoable; landed steps are
    /// never current nor redoable, since the canvas cursor does not move over them. At equal times the baseline
    /// comes first, then landed steps, then canvas steps, each kind by identifier.
    static OperationHistoryProjection make(const QList<CanvasTimelineStep> &canvasSteps,
                                           std::optional<qsizetype> currentCanvasIndex, const QDateTime &baselineAt,
                                           const QList<LandedTimelineStep> &landedSteps);

    friend bool operator==(const OperationHistoryProjection &, const OperationHistoryProjection &) = default;
};

} // namespace zelvo
