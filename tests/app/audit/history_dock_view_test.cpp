// The history dock on a real coordinator: its rows, the empty state, and a click that scrubs the canvas.

#include "tests/app/audit/audit_views_fixture.h"

#include "app/audit/history_dock_view.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "tests/kit/coordinator/view_requests_testing.h"

#include "kit/coordinator/audit/audit.h"
#include "kit/database/plan_record.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QListView>
#include <QMenu>

namespace zelvo::test {
namespace {

// Drives the history dock with mouse events over a real coordinator and real files in temporary
// folders. Tests write their rows, open the space, record canvas steps or apply moves, and then
// open the dock; a dock that is already open is refreshed or given time to settle. Clicks on
// canvas rows are checked by the timeline's current index, and actions on landed rows by where the
// files lie afterwards. The last test needs no coordinator: it compares the row heights of a
// long-lived delegate with those of new ones.
class HistoryDockViewTest : public AuditViewsFixture
{
protected:
    // The dock gets a size, is shown and has its events run before it is handed out, because the
    // click helpers take row positions from the laid-out list.
    std::unique_ptr<HistoryDockView> openHistory()
    {
        auto dock = std::make_unique<HistoryDockView>(coordinator);
        dock->resize(300, 700);
        dock->show();
        settle();
        return dock;
    }
    // Clicks the middle of the row through the viewport, whose coordinates visualRect uses. A
    // failed ASSERT here leaves only this helper, not the test that called it.
    void clickRow(HistoryDockView &dock, int row)
    {
        QListView *list = dock.list();
        const QRect rect = list->visualRect(dock.model().index(row, 0));
        ASSERT_TRUE(rect.isValid());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        settle();
    }

    /// The group's members moved to its folder from the audit dock, and the result page closed.
    void applyAndClose()
    {
        audit().openAuditSession();
        audit().buildPreflight(PlanBuilder::FSProbe::live());
        // Applying needs the finished preflight, so the wait stands between building and applying.
        // waitFor then keeps the event loop turning until the apply has ended.
        settleUntil([&] { return !audit().preflightLoading(); });
        QCoro::waitFor(audit().applyPreflight());
        audit().closeAuditDock();
        settle();
    }
    /// The row of the newest landed step; -1 when none.
    static int newestLandedRow(const HistoryDockView &dock)
    {
        // The rows run from oldest to newest, so the scan goes on to the end and the last match
        // wins: with landed rows at 1 and 3 it answers 3.
        int found = -1;
        for (int row = 0; row < dock.model().rowCount(); ++row) {
            if (std::holds_alternative<LandedTimelineStep>(dock.model().entry(row).source.value))
                found = row;
        }
        return found;
    }
    /// The row's menu as a click or the context menu opens it.
    QMenu *shownRowMenu(HistoryDockView &dock, int row, bool contextMenu)
    {
        QListView *list = dock.list();
        const QRect rect = list->visualRect(dock.model().index(row, 0));
        if (contextMenu) {
            // The event is sent to the viewport, as a real one would be, and carries the same
            // point twice, in viewport and in screen coordinates.
            QContextMenuEvent event(QContextMenuEvent::Mouse, rect.center(), list->viewport()->mapToGlobal(rect.center()));
            QApplication::sendEvent(list->viewport(), &event);
        } else {
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        }
        // A click's menu opens once the double-click time has passed.
        QDeadlineTimer deadline(10000);
        while (!dock.findChild<QMenu *>("historyDock.rowMenu") && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        settle();
        // Null when no menu appeared within ten seconds; callers assert on it before use.
        return dock.findChild<QMenu *>("historyDock.rowMenu");
    }
    static QStringList titles(const QMenu &menu)
    {
        QStringList texts;
        for (const QAction *item : menu.actions())
            texts.append(item->text());
        return texts;
    }
    static void trigger(QMenu &menu, const QString &commandId)
    {
        // Items are found by object name and not by their text: "undoApply" looks for
        // historyDock.rowMenu.undoApply.
        QAction *item = menu.findChild<QAction *>("historyDock.rowMenu." + commandId);
        ASSERT_NE(item, nullptr) << commandId.toStdString();
        ASSERT_TRUE(item->isEnabled()) << commandId.toStdString();
        item->trigger();
        // Triggering an action from code does not close its menu the way a click on the item does.
        menu.close();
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
    // Row 0 is the baseline and rows 1 and 2 are the two destinations, so row r stands for canvas
    // index r - 1. The baseline has no index.
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_TRUE(std::holds_alternative<OperationHistoryEntry::Source::Baseline>(model.entry(0).source.value));
    EXPECT_TRUE(model.entry(2).isCurrent);
    // The hint depends on which side of the current row a row lies. Row 1 is behind row 2 here;
    // once the baseline is current, row 2 lies ahead and its hint changes.
    EXPECT_EQ(model.data(model.index(1, 0), Qt::ToolTipRole).toString(), "退回这一步");

    clickRow(*dock, 0);
    // An empty index means the canvas stands at the baseline, before the first step.
    settleUntil([&] { return !coordinator->history().canvasTimelineCurrentIndex().has_value(); });
    settle();
    EXPECT_TRUE(dock->model().entry(0).isCurrent);
    EXPECT_EQ(dock->model().data(dock->model().index(2, 0), Qt::ToolTipRole).toString(), "前进到这一步");
    EXPECT_EQ(dock->model().data(dock->model().index(0, 0), Qt::AccessibleTextRole).toString(), "起点，当前");

    clickRow(*dock, 1);
    // Row 1 is the first step, so the canvas stops at index 0 and does not run on to the newest
    // step.
    settleUntil([&] { return coordinator->history().canvasTimelineCurrentIndex() == 0; });
}

TEST_F(HistoryDockViewTest, ALandedRowLeavesTheCanvasWhereItIs)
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
    // The optional itself is compared, so the check also holds when the canvas has no current
    // step.
    const std::optional<qsizetype> before = coordinator->history().canvasTimelineCurrentIndex();
    clickRow(*dock, landed);
    EXPECT_EQ(coordinator->history().canvasTimelineCurrentIndex(), before);
}

// The result page is closed: the history's row is where an applied move is taken back, by a click and its menu,
// by the context menu, or by a double-click.
TEST_F(HistoryDockViewTest, AnAppliedMoveIsUndoneFromItsRowOnceItsResultPageClosed)
{
    const QString docs = group("Docs");
    const QString original = file("a.txt", docs);
    openSpace();
    // Every gesture works on the same file. A round has to end with the file back in its place, or
    // the next applyAndClose() would have nothing to move.
    for (const char *gesture : {"click", "context menu", "double-click"}) {
        SCOPED_TRACE(gesture);
        applyAndClose();
        ASSERT_TRUE(QFile::exists(out("Docs/a.txt")));
        // With the result page's summary gone, the undo below can only come from the history row.
        ASSERT_FALSE(audit().applyResultSummary().has_value());
        auto dock = openHistory();
        const int row = newestLandedRow(*dock);
        ASSERT_GE(row, 0);
        // A double-click undoes the move directly, so this branch waits for no menu.
        if (QLatin1String(gesture) == QLatin1String("double-click")) {
            const QRect rect = dock->list()->visualRect(dock->model().index(row, 0));
            QTest::mouseDClick(dock->list()->viewport(), Qt::LeftButton, {}, rect.center());
        } else {
            QMenu *menu = shownRowMenu(*dock, row, QLatin1String(gesture) == QLatin1String("context menu"));
            ASSERT_NE(menu, nullptr) << "the row offers nothing";
            EXPECT_EQ(titles(*menu), QStringList{"撤销本次移动"});
            trigger(*menu, "undoApply");
        }
        // The file is back on disk before the run has necessarily ended, so both are awaited.
        settleUntil([&] { return QFile::exists(original) && !audit().auditRunInFlight(); });
        EXPECT_FALSE(QFile::exists(out("Docs/a.txt")));
        // The stack of undoable applies is awaited separately, because the rows are checked for
        // remaining actions right after it.
        settleUntil([&] { return audit().undoableApplyStack().empty(); });
        // The undone move offers nothing more.
        dock->refresh();
        // All rows are checked, including those left by earlier gestures.
        for (int other = 0; other < dock->model().rowCount(); ++other)
            EXPECT_TRUE(dock->landedActions(other).isEmpty()) << other;
    }
}

// A move that failed part-way is retried, or rolled back, from its row.
TEST_F(HistoryDockViewTest, AFailedMoveIsRetriedAndRolledBackFromItsRow)
{
    const QString docs = group("Docs");
    const QString first = file("1.txt", docs);
    const QString second = file("2.txt", docs);
    openSpace();
    for (const char *way : {"retry", "rollback"}) {
        SCOPED_TRACE(way);
        // The second file's move fails.
        files->failCall(FileSystem::Call::RenameNoReplace, EIO, 1,
                        [](const QString &path) { return path.endsWith(QLatin1String("2.txt")); });
        applyAndClose();
        // The fault is lifted before the menu is used, so the retry or rollback meets a working
        // file system.
        files->clearFaults();
        ASSERT_TRUE(QFile::exists(out("Docs/1.txt")));
        ASSERT_TRUE(QFile::exists(second));
        auto dock = openHistory();
        QMenu *menu = shownRowMenu(*dock, newestLandedRow(*dock), false);
        ASSERT_NE(menu, nullptr);
        // A partly applied move offers retry and rollback in place of the plain undo.
        EXPECT_EQ(titles(*menu), (QStringList{"重试失败项", "全部搬回"}));
        if (QLatin1String(way) == QLatin1String("retry")) {
            trigger(*menu, "retry");
            settleUntil([&] { return QFile::exists(out("Docs/2.txt")) && !audit().auditRunInFlight(); });
            EXPECT_FALSE(QFile::exists(second));
            // Fully applied now, the plan is undone from the same row; both files go back.
            settleUntil([&] { return !audit().undoableApplyStack().empty(); });
            // The dock was opened while the move was still partly applied; the refresh brings its
            // row up to date before the menu is opened again.
            dock->refresh();
            QMenu *again = shownRowMenu(*dock, newestLandedRow(*dock), false);
            ASSERT_NE(again, nullptr);
            trigger(*again, "undoApply");
            settleUntil([&] { return QFile::exists(first) && QFile::exists(second) && !audit().auditRunInFlight(); });
        } else {
            trigger(*menu, "rollback");
            // 2.txt never left its place, so only the return of 1.txt has to be awaited.
            settleUntil([&] { return QFile::exists(first) && !audit().auditRunInFlight(); });
            EXPECT_FALSE(QFile::exists(out("Docs/1.txt")));
            EXPECT_TRUE(QFile::exists(second));
        }
        // The run's reload is over before the next round plans again.
        settleUntil([&] { return audit().canUndoPlanNow(); });
    }
}

TEST_F(HistoryDockViewTest, TheCloseButtonClosesTheRightDock)
{
    openSpace();
    // The history is made the open dock first, so that the None expected below can only come from
    // the button.
    ViewRequestsTesting::setRightDock(coordinator->viewRequests(), RightDock::History);
    auto dock = openHistory();
    click(dock.get(), "historyDock.close");
    EXPECT_EQ(coordinator->viewRequests().rightDock(), RightDock::None);
}


// The row heights the delegate keeps answer as a delegate that measures every time does, whatever text a row holds now
// and whatever width the list asks at.
TEST(HistoryRowDelegateHeights, KeptHeightsFollowEachRowsTextAndTheWidth)
{
    const QString longSummary = QStringLiteral("已移动 12 个文件到“项目资料/二〇二六年/季度报告与会议记录”，另有 3 个文件留在原处等待处理");
    const QString longerSummary = longSummary + longSummary + longSummary;
    const QString longLabel = QStringLiteral("把“二〇二六年季度报告与会议记录以及所有附件”分组中的全部卡片移到新的位置");
    const auto canvasEntry = [](qint64 id, const QString &label) {
        return OperationHistoryEntry{
            OperationHistoryEntry::ID::canvas(id),
            {CanvasTimelineStep{id, label, CanvasOperationKind::MoveCards, QDateTime::currentDateTimeUtc()}},
            QDateTime::currentDateTimeUtc()};
    };
    const auto landedEntry = [](qint64 id, const QString &summary) {
        LandedTimelineStep step;
        step.id = id;
        step.label = QStringLiteral("应用整理方案");
        step.summary = summary;
        return OperationHistoryEntry{OperationHistoryEntry::ID::landed(id), {step}, QDateTime::currentDateTimeUtc()};
    };
    // Both kinds of row appear with short and long texts, so some heights come from one line and
    // others from wrapped text.
    const QList<OperationHistoryEntry> first{canvasEntry(1, QStringLiteral("移动卡片")), canvasEntry(2, longLabel),
                                             landedEntry(3, QStringLiteral("已移动 12 个文件")),
                                             landedEntry(4, longSummary), landedEntry(5, longerSummary)};
    // The same rows with their texts exchanged: a height kept by row would now be wrong.
    const QList<OperationHistoryEntry> second{canvasEntry(1, longLabel), canvasEntry(2, QStringLiteral("移动卡片")),
                                              landedEntry(3, longerSummary), landedEntry(4, QStringLiteral("已移动 12 个文件")),
                                              landedEntry(5, longSummary)};
    HistoryEntryModel model;
    // This one delegate lives through all entries and widths, so any height it keeps from an
    // earlier round is put to the test.
    const HistoryRowDelegate kept(model);
    const auto heightAt = [&](const HistoryRowDelegate &delegate, int row, int width) {
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, width, 40);
        return delegate.sizeHint(option, model.index(row, 0)).height();
    };
    QSet<int> heightsSeen;
    // Going back to the first texts checks that heights kept during the second round do not leak
    // into the third.
    for (const QList<OperationHistoryEntry> &entries : {first, second, first}) {
        model.setEntries(entries);
        // Width 300 comes back after 170, so a height kept for the narrower width would be caught.
        // With five rows, four widths and three rounds, 60 heights are compared.
        for (const int width : {300, 170, 300, 520}) {
            for (int row = 0; row < model.rowCount(); ++row) {
                // A new delegate for each question has nothing kept, so its answer is a true
                // measurement.
                const HistoryRowDelegate fresh(model);
                const int expected = heightAt(fresh, row, width);
                EXPECT_EQ(heightAt(kept, row, width), expected) << "row " << row << " at width " << width;
                heightsSeen.insert(expected);
            }
        }
    }
    // The texts wrap differently, so the comparison above saw rows of different heights.
    EXPECT_GE(heightsSeen.size(), 4);
}

} // namespace
} // namespace zelvo::test
