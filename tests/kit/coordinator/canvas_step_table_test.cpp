#include "kit/coordinator/canvas_step_table.h"

#include <gtest/gtest.h>

#include <QSet>

namespace zelvo::test {
namespace {

TEST(CanvasStepTableTest, EachOperationHasOneRow)
{
    QSet<QString> seen;
    for (const CanvasStepRow &row : canvasStepTable()) {
        ASSERT_FALSE(row.operations.isEmpty());
        for (const QString &operation : row.operations) {
            EXPECT_FALSE(seen.contains(operation)) << operation.toStdString();
            seen.insert(operation);
            EXPECT_EQ(canvasStepRow(operation), &row);
        }
    }
    EXPECT_EQ(canvasStepRow(u"noSuchOperation"), nullptr);
}

TEST(CanvasStepTableTest, OnlyTheEditsThatMustNotHappenUnrecordedAbort)
{
    // Losing one of these unrecorded would lose something the user cannot redo by hand (cards, files, transfers),
    // so they are refused when the state before them cannot be read.
    const QSet<QString> expected{"applyCardMoves",         "copyCardsToGroups",       "removeCard",
                                 "removeGroup",            "setGroupDisplayStyle",    "changeGroupLayout",
                                 "scheduleCalendarItems",  "transferCardsToShelf",    "transferShelfItemsToCanvas",
                                 "transferShelfGroupToCanvas", "putBackShelfItem",    "transferToSpace",
                                 "createNewFile",          "materializeAssignSlots"};
    QSet<QString> aborting;
    for (const CanvasStepRow &row : canvasStepTable()) {
        const bool aborts = row.policy == CaptureFailureMode::Abort;
        if (aborts)
            aborting.insert(row.operations.first());
        EXPECT_EQ(aborts, !row.abortValue.isEmpty()) << row.operations.first().toStdString();
    }
    EXPECT_EQ(aborting, expected);
    EXPECT_EQ(canvasStepRow(u"materializeAssignSlots")->abortValue,
              QString("空间数据暂时无法写入，命令已取消，请稍后重试"));
    EXPECT_EQ(canvasStepRow(u"acceptAllSuggestions")->policy, CaptureFailureMode::ProceedLettingInnerStepsRecord);
}

TEST(CanvasStepTableTest, RecordingRowsNameLabelAndKindAndTransfersCarryTheirTransition)
{
    const QList<std::pair<QString, CanvasStepTransition>> transitions{
        {"transferCardsToShelf", CanvasStepTransition::Shelf},
        {"putBackShelfItem", CanvasStepTransition::Shelf},
        {"transferToSpace", CanvasStepTransition::CrossSpace},
        {"createNewFile", CanvasStepTransition::CreatedFile},
        {"applyCardMoves", CanvasStepTransition::None},
    };
    for (const auto &[operation, transition] : transitions)
        EXPECT_EQ(canvasStepRow(operation)->transition, transition) << operation.toStdString();
    for (const CanvasStepRow &row : canvasStepTable()) {
        EXPECT_EQ(row.records, !row.kinds.isEmpty()) << row.operations.first().toStdString();
        EXPECT_EQ(row.records, !row.label.isEmpty()) << row.operations.first().toStdString();
    }
    EXPECT_FALSE(canvasStepRow(u"persistDefaultDests")->records);
    EXPECT_FALSE(canvasStepRow(u"selectGroupOnCanvas")->records);
}

TEST(CanvasStepTableDeathTest, StepRowNamesTheRowAndRefusesAnUnknownOperation)
{
    EXPECT_EQ(&stepRow(u"canvasView.didMoveGroup"), canvasStepRow(u"canvasView.didMoveGroup"));
    EXPECT_EQ(&stepRow(u"beginAsyncIngest.withoutGroup"), canvasStepRow(u"handleChanges"));
    EXPECT_DEATH(stepRow(u"noSuchOperation"), "noSuchOperation");
}

TEST(CanvasStepTableTest, OperationsSharingAStepHelperShareItsFailurePolicy)
{
    // One helper runs the step of each pair, so their rows must fail alike.
    const QList<std::pair<QString, QString>> pairs{
        {"setAssociationLabel", "setAssociationDirection"},
        {"liftSubgroup", "reparentPlainGroup"},
        {"mutateBlockStages", "setCalendarConfiguration"},
    };
    for (const auto &[first, second] : pairs) {
        EXPECT_EQ(stepRow(first).policy, stepRow(second).policy) << first.toStdString();
        EXPECT_EQ(stepRow(first).abortValue, stepRow(second).abortValue) << first.toStdString();
    }
}

} // namespace
} // namespace zelvo::test
