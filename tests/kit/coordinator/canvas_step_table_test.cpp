/*
 * Checks the table that gives a canvas step its failure policy, abort message, recording data and
 * transition. Rows are found by the step's enum value, and `stepRow` must hand back the very row
 * that `canvasStepTable` holds, so the tests read through either of them. The first test proves
 * that indexing; the later ones hold rules across rows: which steps abort, which record, and which
 * must fail alike.
 */
#include "kit/coordinator/core/canvas_step_table.h"

#include <gtest/gtest.h>

#include <set>

namespace zelvo::test {
namespace {

TEST(CanvasStepTableTest, EveryStepHasItsOwnRow)
{
    const QList<CanvasStepRow> &table = canvasStepTable();
    // `OutsideStep` has to be the last enumerator: its value plus one is the row count, so a new
    // step goes before it and gets its row at the same position.
    ASSERT_EQ(table.size(), qsizetype(CanvasStep::OutsideStep) + 1);
    for (qsizetype index = 0; index < table.size(); ++index) {
        EXPECT_EQ(table[index].step, CanvasStep(index)) << index;
        // Addresses are compared, not contents: a lookup that returned an equal copy would fail
        // here.
        EXPECT_EQ(&stepRow(CanvasStep(index)), &table[index]) << index;
    }
}

TEST(CanvasStepTableTest, OnlyTheEditsThatMustNotHappenUnrecordedAbort)
{
    // Losing one of these unrecorded would lose something the user cannot redo by hand (cards, files, transfers),
    // so they are refused when the state before them cannot be read.
    using S = CanvasStep;
    const std::set<CanvasStep> expected{S::MoveCards,          S::CopyCards,          S::RemoveCards,
                                    S::RemoveGroup,        S::SetGroupDisplayStyle, S::ChangeGroupLayout,
                                    S::ScheduleCalendarItems, S::CardsToShelf,    S::ShelfItemsToCanvas,
                                    S::ShelfGroupToCanvas, S::PutBackShelfItem,   S::TransferToSpace,
                                    S::CreateNewFile,      S::AssignSlots};
    std::set<CanvasStep> aborting;
    for (const CanvasStepRow &row : canvasStepTable()) {
        const bool aborts = row.policy == CaptureFailureMode::Abort;
        if (aborts)
            aborting.insert(row.step);
        // Holds both ways: an aborting row without a message fails, and so does a message on a row
        // that does not abort.
        EXPECT_EQ(aborts, !row.abortValue.isEmpty()) << int(row.step);
    }
    // Comparing whole sets catches a step that stopped aborting as well as one that newly does.
    EXPECT_EQ(aborting, expected);
    EXPECT_EQ(stepRow(S::AssignSlots).abortValue, QString("空间数据暂时无法写入，命令已取消，请稍后重试"));
    EXPECT_EQ(stepRow(S::AcceptSuggestions).policy, CaptureFailureMode::ProceedLettingInnerStepsRecord);
}

TEST(CanvasStepTableTest, RecordingRowsNameLabelAndKindAndTransfersCarryTheirTransition)
{
    const QList<std::pair<CanvasStep, CanvasStepTransition>> transitions{
        {CanvasStep::CardsToShelf, CanvasStepTransition::Shelf},
        {CanvasStep::PutBackShelfItem, CanvasStepTransition::Shelf},
        {CanvasStep::TransferToSpace, CanvasStepTransition::CrossSpace},
        {CanvasStep::CreateNewFile, CanvasStepTransition::CreatedFile},
        {CanvasStep::MoveCards, CanvasStepTransition::None},
    };
    for (const auto &[step, transition] : transitions)
        EXPECT_EQ(stepRow(step).transition, transition) << int(step);
    for (const CanvasStepRow &row : canvasStepTable()) {
        // A row that records needs both kinds and a label, and one that does not must leave both
        // empty; a half-filled row fails one of the two checks.
        EXPECT_EQ(row.records, !row.kinds.isEmpty()) << int(row.step);
        EXPECT_EQ(row.records, !row.label.isEmpty()) << int(row.step);
    }
    EXPECT_FALSE(stepRow(CanvasStep::WriteDestinationFacts).records);
    EXPECT_FALSE(stepRow(CanvasStep::OutsideStep).records);
}

TEST(CanvasStepTableTest, StepsSharingAStepHelperShareItsFailurePolicy)
{
    // One helper runs the step of each pair, so their rows must fail alike.
    const QList<std::pair<CanvasStep, CanvasStep>> pairs{
        {CanvasStep::LabelAssociation, CanvasStep::DirectAssociation},
        {CanvasStep::LiftSubgroup, CanvasStep::ReparentGroup},
        {CanvasStep::EditStages, CanvasStep::ConfigureCalendar},
    };
    for (const auto &[first, second] : pairs) {
        EXPECT_EQ(stepRow(first).policy, stepRow(second).policy) << int(first);
        EXPECT_EQ(stepRow(first).abortValue, stepRow(second).abortValue) << int(first);
    }
}

} // namespace
} // namespace zelvo::test
