// The history dock on a real coordinator: its rows, the empty state, and a click that scrubs the canvas.

#include "tests/app/audit/audit_views_fixture.h"

#include "app/audit/history_dock_view.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "tests/kit/coordinator/view_requests_testing.h"

#include <QListView>

namespace zelvo::test {
namespace {

class HistoryDockViewTest : public AuditViewsFixture
{
protected:
    std::unique_ptr<HistoryDockView> openHistory()
    {
        auto dock = std::make_unique<HistoryDockView>(coordinator);
        dock->resize(300, 700);
        dock->show();
        settle();
        return dock;
    }
    void clickRow(HistoryDockView &dock, int row)
    {
        QListView *list = dock.list();
        const QRect rect = list->visualRect(dock.model().index(row, 0));
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        settle();
    }
};

TEST_F(HistoryDockViewTest, ASpaceWithoutStepsShowsTheEmptyState)
{
    openSpace();
    auto dock = openHistory();
    EXPECT_TRUE(dock->showsEmptyState());
}

TEST_F(HistoryDockViewTest, ClickingTheBaselineScrubsBackAndAStepForward)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    openSpace();
    // Two recorded canvas steps.
    audit().setGroupDestination(docs, work.filePath("one"));
    audit().setGroupDestination(docs, work.filePath("two"));
    settle();
    auto dock = openHistory();
    ASSERT_FALSE(dock->showsEmptyState());
    const HistoryEntryModel &model = dock->model();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(std::holds_alternative<OperationHistoryEntry::Source::Baseline>(model.entry(0).source.value));
    EXPECT_TRUE(model.entry(2).isCurrent);
    EXPECT_EQ(model.data(model.index(1, 0), Qt::ToolTipRole).toString(), "退回这一步");

    clickRow(*dock, 0);
    settleUntil([&] { return !coordinator->history().canvasTimelineCurrentIndex().has_value(); });
    settle();
    EXPECT_TRUE(dock->model().entry(0).isCurrent);
    EXPECT_EQ(dock->model().data(dock->model().index(2, 0), Qt::ToolTipRole).toString(), "前进到这一步");
    EXPECT_EQ(dock->model().data(dock->model().index(0, 0), Qt::AccessibleTextRole).toString(), "起点，当前");

    clickRow(*dock, 1);
    settleUntil([&] { return coordinator->history().canvasTimelineCurrentIndex() == 0; });
}

TEST_F(HistoryDockViewTest, LandedRowsAreInformationOnly)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    openSpace();
    audit().openAuditSession();
    audit().buildPreflight(PlanBuilder::FSProbe::live());
    settleUntil([&] { return !audit().preflightLoading(); });
    QCoro::waitFor(audit().applyPreflight());
    settle();
    auto dock = openHistory();
    const HistoryEntryModel &model = dock->model();
    int landed = -1;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (std::holds_alternative<LandedTimelineStep>(model.entry(row).source.value))
            landed = row;
    }
    ASSERT_GE(landed, 0);
    EXPECT_EQ(model.data(model.index(landed, 0), Qt::ToolTipRole).toString(), "已改动文件，撤销画布不会撤销它");
    const std::optional<qsizetype> before = coordinator->history().canvasTimelineCurrentIndex();
    clickRow(*dock, landed);
    EXPECT_EQ(coordinator->history().canvasTimelineCurrentIndex(), before);
}

TEST_F(HistoryDockViewTest, TheCloseButtonClosesTheRightDock)
{
    openSpace();
    ViewRequestsTesting::setRightDock(coordinator->viewRequests(), RightDock::History);
    auto dock = openHistory();
    click(dock.get(), "historyDock.close");
    EXPECT_EQ(coordinator->viewRequests().rightDock(), RightDock::None);
}

} // namespace
} // namespace zelvo::test
