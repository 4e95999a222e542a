/*
 * Turns the baseline, the canvas steps and the landed steps into entries of one shape and sorts
 * them by time. Current and redoable flags are set from stack positions before the sort, so they
 * do not depend on where an entry ends up. The comparison uses time first, then kind, then number,
 * which gives equal input the same order on each call.
 */
#include "kit/history/operation_history_projection.h"

#include <algorithm>

namespace zelvo {

namespace {

// Order of kinds at equal times: the baseline, then landed, then canvas steps.
int kindRank(const OperationHistoryEntry::ID &id)
{
    if (std::holds_alternative<OperationHistoryEntry::ID::Baseline>(id.value))
        return 0;
    if (std::holds_alternative<OperationHistoryEntry::ID::Landed>(id.value))
        return 1;
    return 2;
}

// Breaks ties within one kind. The baseline has no number, and 0 suffices because only one
// baseline entry is made.
qint64 number(const OperationHistoryEntry::ID &id)
{
    if (const auto *canvas = std::get_if<OperationHistoryEntry::ID::Canvas>(&id.value))
        return canvas->id;
    if (const auto *landed = std::get_if<OperationHistoryEntry::ID::Landed>(&id.value))
        return landed->id;
    return 0;
}

// At one shared time, landed steps 4 and 7 and canvas step 2 sort as landed 4, landed 7, canvas 2:
// numbers are compared only when the ranks are equal.
bool comesBefore(const OperationHistoryEntry &lhs, const OperationHistoryEntry &rhs)
{
    if (lhs.performedAt != rhs.performedAt)
        return lhs.performedAt < rhs.performedAt;
    const int lhsRank = kindRank(lhs.id);
    const int rhsRank = kindRank(rhs.id);
    if (lhsRank != rhsRank)
        return lhsRank < rhsRank;
    return number(lhs.id) < number(rhs.id);
}

} // namespace

OperationHistoryProjection OperationHistoryProjection::make(const QList<CanvasTimelineStep> &canvasSteps,
                                                            std::optional<qsizetype> currentCanvasIndex,
                                                            const QDateTime &baselineAt,
                                                            const QList<LandedTimelineStep> &landedSteps)
{
    OperationHistoryProjection projection;
    QList<OperationHistoryEntry> &entries = projection.entries;
    entries.reserve(1 + canvasSteps.size() + landedSteps.size());

    entries.append(OperationHistoryEntry{OperationHistoryEntry::ID::baseline(),
                                         {OperationHistoryEntry::Source::Baseline{}},
                                         baselineAt,
                                         std::nullopt,
                                         !currentCanvasIndex.has_value(),
                                         false});

    // With no current step, -1 lies below index 0, so each canvas step becomes redoable. With
    // current 1 of four steps, 0 and 1 are not redoable, while 2 and 3 are.
    const qsizetype current = currentCanvasIndex.value_or(-1);
    for (qsizetype i = 0; i < canvasSteps.size(); ++i) {
        const CanvasTimelineStep &step = canvasSteps.at(i);
        entries.append(OperationHistoryEntry{OperationHistoryEntry::ID::canvas(step.id),
                                             {step},
                                             step.performedAt,
                                             i,
                                             currentCanvasIndex == i,
                                             current < i});
    }

    for (const LandedTimelineStep &step : landedSteps) {
        entries.append(OperationHistoryEntry{
            OperationHistoryEntry::ID::landed(step.id), {step}, step.performedAt, std::nullopt, false, false});
    }

    // Stable, so entries equal in time, kind and number keep the order in which they were
    // appended.
    std::stable_sort(entries.begin(), entries.end(), comesBefore);
    projection.hasOperations = !canvasSteps.isEmpty() || !landedSteps.isEmpty();
    return projection;
}

} // namespace zelvo
