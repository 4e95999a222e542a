/*
 * Checks how canvas steps, landed steps and a baseline time are merged into one history list.
 * OperationHistoryProjection::make receives the canvas steps in stack order, an optional index of
 * the current one, the baseline time and the landed steps. The entries come back sorted by time,
 * while the current and redoable flags follow the stack index and not the place in the sorted
 * list. Small builders make steps with times counted in seconds from one fixed moment, so a test
 * can state its order in plain numbers.
 */
#include "kit/history/operation_history_projection.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using ID = OperationHistoryEntry::ID;

const QDateTime kBase = QDateTime(QDate(2026, 5, 4), QTime(10, 0), Qt::UTC);

// Negative values give a time before kBase, as the interleaving test needs for its baseline.
QDateTime at(int seconds)
{
    return kBase.addSecs(seconds);
}

CanvasTimelineStep canvas(qint64 id, int seconds)
{
    return {id, QStringLiteral("step %1").arg(id), CanvasOperationKind::MoveCards, at(seconds)};
}

// Builds a step directly, without LandedTimelineStep::project. Equal arguments give equal steps,
// which the interleaving test relies on when it compares an entry's source with a newly built one.
LandedTimelineStep landed(qint64 id, int seconds)
{
    LandedTimelineStep step;
    step.id = id;
    step.planId = QStringLiteral("P%1").arg(id);
    step.kind = LandedTimelineStep::Kind::Apply;
    step.label = QStringLiteral("改动文件");
    step.result = LandedTimelineStep::Result{1, 0, 0};
    step.summary = QStringLiteral("1 完成");
    step.performedAt = at(seconds);
    return step;
}

QList<ID> ids(const OperationHistoryProjection &projection)
{
    QList<ID> result;
    for (const auto &entry : projection.entries)
        result.append(entry.id);
    return result;
}

TEST(OperationHistoryProjection, EmptyHistoryIsTheCurrentBaselineAlone)
{
    const auto projection = OperationHistoryProjection::make({}, std::nullopt, kBase, {});
    ASSERT_EQ(projection.entries.size(), 1);
    // The last three values are canvasIndex, isCurrent and isRedoable: the baseline has no place
    // in the stack, is current here and cannot be redone.
    const OperationHistoryEntry expected{ID::baseline(), {OperationHistoryEntry::Source::Baseline{}}, kBase,
                                         std::nullopt, true, false};
    EXPECT_EQ(projection.entries.front(), expected);
    EXPECT_FALSE(projection.hasOperations);

    // A landed step alone is an operation, though the baseline stays current.
    const auto withLanded = OperationHistoryProjection::make({}, std::nullopt, kBase, {landed(1, 5)});
    EXPECT_TRUE(withLanded.hasOperations);
    EXPECT_TRUE(withLanded.entries.front().isCurrent);
}

TEST(OperationHistoryProjection, CursorDecidesCurrentAndRedoable)
{
    const QList<CanvasTimelineStep> steps = {canvas(1, 10), canvas(2, 20), canvas(3, 30)};
    struct Case
    {
        // Index into steps, or empty when the baseline is current. Steps after the index are
        // redoable: with 0 the second and third are, with 2 none is, and with no index all three
        // are.
        std::optional<qsizetype> current;
        bool baselineCurrent;
        QList<bool> isCurrent;
        QList<bool> isRedoable;
    };
    const Case cases[] = {
        {std::nullopt, true, {false, false, false}, {true, true, true}},
        {0, false, {true, false, false}, {false, true, true}},
        {1, false, {false, true, false}, {false, false, true}},
        {2, false, {false, false, true}, {false, false, false}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.current ? std::to_string(*c.current) : std::string("at baseline"));
        // The landed step at 15 seconds falls between the first two canvas steps, so list
        // positions and stack indexes differ. A cursor applied to list positions would mark the
        // wrong entries.
        const auto projection = OperationHistoryProjection::make(steps, c.current, kBase, {landed(9, 15)});
        ASSERT_EQ(projection.entries.size(), 5);
        EXPECT_TRUE(projection.hasOperations);
        EXPECT_EQ(projection.entries.at(0).id, ID::baseline());
        EXPECT_EQ(projection.entries.at(0).isCurrent, c.baselineCurrent);
        EXPECT_FALSE(projection.entries.at(0).isRedoable);
        QList<bool> isCurrent;
        QList<bool> isRedoable;
        for (const auto &entry : projection.entries) {
            if (std::holds_alternative<ID::Landed>(entry.id.value)) {
                EXPECT_FALSE(entry.isCurrent);
                EXPECT_FALSE(entry.isRedoable);
                EXPECT_EQ(entry.canvasIndex, std::nullopt);
            }
            // Gathering only canvas entries makes both lists line up with steps, whose times rise
            // with their index.
            if (!std::holds_alternative<ID::Canvas>(entry.id.value))
                continue;
            isCurrent.append(entry.isCurrent);
            isRedoable.append(entry.isRedoable);
        }
        EXPECT_EQ(isCurrent, c.isCurrent);
        EXPECT_EQ(isRedoable, c.isRedoable);
    }
}

TEST(OperationHistoryProjection, InterleavesByTimeWhateverTheStackOrder)
{
    // The last canvas step of the stack happened before the plan ran; the first one after.
    const QList<CanvasTimelineStep> steps = {canvas(1, 30), canvas(2, 10)};
    // Index 1 is the step at 10 seconds, so the current entry is listed before the step at 30
    // seconds, which comes first in the stack.
    const auto projection = OperationHistoryProjection::make(steps, 1, at(-5), {landed(7, 20), landed(4, 40)});
    EXPECT_EQ(ids(projection), (QList<ID>{ID::baseline(), ID::canvas(2), ID::landed(7), ID::canvas(1), ID::landed(4)}));

    const auto &moved = projection.entries.at(1);
    EXPECT_EQ(moved.canvasIndex, 1);
    EXPECT_TRUE(moved.isCurrent);
    EXPECT_EQ(moved.performedAt, at(10));
    EXPECT_EQ(std::get<CanvasTimelineStep>(moved.source.value), steps.at(1));
    EXPECT_EQ(std::get<LandedTimelineStep>(projection.entries.at(2).source.value), landed(7, 20));
    EXPECT_EQ(projection.entries.at(3).canvasIndex, 0);
    // Listed after the current step but earlier in the stack, 0 against 1, so it is already
    // applied and not redoable.
    EXPECT_FALSE(projection.entries.at(3).isRedoable);
}

TEST(OperationHistoryProjection, EqualTimesOrderBaselineThenLandedThenCanvasThenIdentifier)
{
    // Canvas ids given out of order and a negative audit id, so that the order is the identifiers', not the input's.
    const QList<CanvasTimelineStep> steps = {canvas(5, 0), canvas(3, 0)};
    const auto projection =
        OperationHistoryProjection::make(steps, std::nullopt, at(0), {landed(12, 0), landed(-2, 0), landed(8, 0)});
    EXPECT_EQ(ids(projection), (QList<ID>{ID::baseline(), ID::landed(-2), ID::landed(8), ID::landed(12),
                                          ID::canvas(3), ID::canvas(5)}));

    // A baseline later than a step still sorts by time.
    const auto late = OperationHistoryProjection::make({canvas(1, 0)}, 0, at(60), {});
    // The baseline goes first only between equal times; at 60 seconds it follows the step at 0.
    EXPECT_EQ(ids(late), (QList<ID>{ID::canvas(1), ID::baseline()}));
}

} // namespace
} // namespace zelvo
