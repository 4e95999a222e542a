// The head of a flow move's preflight: the title for a block or one column, one entry per column without a
// destination (the cards in no stage first), and the hint when nothing can be moved.

#include "app/audit/flow_move_review_summary.h"

#include <QLabel>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Resolution = GroupDestResolver::FlowMoveResolution;

QString flowSummaryText(const QWidget &summary, const QString &name)
{
    const auto *label = summary.findChild<QLabel *>(QStringLiteral("flowMoveReviewSummary.") + name);
    return label ? label->text() : QStringLiteral("<none>");
}

TEST(FlowMoveReviewSummaryTest, TitlesEntriesAndTheHint)
{
    Resolution block;
    block.blockName = QStringLiteral("Review <b>flow</b>");
    block.skippedColumns = {{std::nullopt, std::nullopt, 1}, {QString("s2"), QString("处理中"), 3}};
    {
        const FlowMoveReviewSummary summary(block, false);
        EXPECT_EQ(flowSummaryText(summary, "title"), QStringLiteral("Review <b>flow</b>"));
        EXPECT_EQ(flowSummaryText(summary, "unsorted.name"), QStringLiteral("未分阶段"));
        EXPECT_EQ(flowSummaryText(summary, "unsorted.detail"), QStringLiteral("未绑定去向 · 1 个文件跳过"));
        EXPECT_EQ(flowSummaryText(summary, "stage:s2.name"), QStringLiteral("处理中"));
        EXPECT_EQ(flowSummaryText(summary, "stage:s2.detail"), QStringLiteral("未绑定去向 · 3 个文件跳过"));
        EXPECT_EQ(flowSummaryText(summary, "hint"), QStringLiteral("没有可移动的文件。可返回绑定去向目录，或为列加入文件。"));
        // The unsorted column comes first.
        const QList<QLabel *> labels = summary.findChildren<QLabel *>();
        qsizetype unsorted = -1, stage = -1;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            if (labels[i]->objectName() == "flowMoveReviewSummary.unsorted.name")
                unsorted = i;
            if (labels[i]->objectName() == "flowMoveReviewSummary.stage:s2.name")
                stage = i;
        }
        EXPECT_LT(unsorted, stage);
    }

    Resolution column = block;
    column.stageName = QStringLiteral("待处理");
    column.skippedColumns.clear();
    const FlowMoveReviewSummary summary(column, true);
    EXPECT_EQ(flowSummaryText(summary, "title"), QStringLiteral("Review <b>flow</b> / 待处理"));
    EXPECT_EQ(flowSummaryText(summary, "hint"), QStringLiteral("<none>")) << "items to review: no hint";
    EXPECT_EQ(summary.findChildren<QLabel *>().size(), 1);
}

} // namespace
} // namespace zelvo
