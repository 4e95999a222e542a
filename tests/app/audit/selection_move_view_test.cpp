// The selection move dialog reached from the inspector's entry, driven by its controls: choosing folders, the
// preview, going back, moving, the result and closing.

#include "tests/app/audit/audit_views_fixture.h"

#include "app/audit/move_files_panel.h"
#include "app/audit/selection_move_view.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/database/database_error.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/kit/coordinator/audit_testing.h"

#include <QComboBox>
#include <QPromise>
#include <QKeyEvent>

namespace zelvo::test {
namespace {

// A test puts a FolderChoice into `answers` before the click that asks for a folder, then reads in
// `requests` what the dialog asked for. What the controls changed is checked twice: in the labels
// and titles, and in audit(), the state behind them.
class SelectionMoveViewTest : public AuditViewsFixture
{
protected:
    /// The inspector's move panel inside a stand-in island, as the canvas area holds it.
    std::unique_ptr<QWidget> openInspector(MoveFilesPanel **host)
    {
        // The caller gets two handles: the island, which it owns, and through `host` a plain
        // pointer to the panel inside. Keep the island alive as long as `host` or the dialog taken
        // from it is in use.
        auto island = std::make_unique<QWidget>();
        island->resize(320, 800);
        *host = new MoveFilesPanel(coordinator, viewServices, island.get());
        island->show();
        settle();
        return island;
    }
    // Settles first, so that a dialog opened by the click just before can be found. The result is
    // null when no dialog is open, which is why callers assert it before using it.
    SelectionMoveView *dialog(MoveFilesPanel *host)
    {
        settle();
        return host->moveView();
    }
};

TEST_F(SelectionMoveViewTest, ChooseAFolderPreviewGoBackAndMove)
{
    // The group and its file are made before openSpace(), so the space already holds them when it
    // opens. Docs has one file, hence the "1" in the count, the review title and the button below.
    const QString docs = group("Docs");
    const QString a = file("a.txt", docs);
    const QString chosen = work.makeDir("Target");
    openSpace();
    coordinator->selection().selectGroup(docs);
    MoveFilesPanel *host = nullptr;
    auto island = openInspector(&host);
    ASSERT_TRUE(island->isVisible());
    QAbstractButton *entry = control(host, "inspector.move.entry");
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->toolTip(), "选文件夹，移动前先预览");

    click(host, "inspector.move.entry");
    SelectionMoveView *move = dialog(host);
    ASSERT_TRUE(move);
    EXPECT_EQ(move->title(), "移动文件");
    EXPECT_EQ(labelText(move, "inspector.move.selected"), "Docs");
    EXPECT_EQ(labelText(move, "inspector.move.fileCount"), "1 个实际文件");
    // The group's row has no folder yet: nothing to preview into, and the note says so.
    EXPECT_EQ(audit().selectionMove()->mode, SelectionMove::Mode::Individual);
    EXPECT_NE(move->findChild<QWidget *>("inspector.move.row.0")->findChild<QLabel *>("notChosen"), nullptr);

    // The chooser offers to remember the folder for a plain group; the folder becomes the row's.
    answers.append(FolderChoice{chosen, false});
    click(move, "inspector.move.destination.0");
    ASSERT_EQ(requests.size(), 1);
    EXPECT_TRUE(requests[0].offerRemember);
    settle();
    // The 0 at the end of the control's name is the row's position in `destinations`: the chooser
    // button of row 0 fills destinations.at(0).
    EXPECT_EQ(audit().selectionMove()->destinations.at(0).directory, chosen);
    EXPECT_NE(move->findChild<QAbstractButton *>("inspector.move.skip.0"), nullptr);

    click(move, "inspector.move.preview");
    // Both conditions are needed: "not loading" can also be true before the preview has begun, so
    // the wait goes on until there is a draft to show.
    settleUntil([&] { return !audit().preflightLoading() && audit().preflightDraft().has_value(); });
    EXPECT_EQ(move->title(), "确认");
    EXPECT_EQ(labelText(move, "inspector.move.reviewTitle"), "1 个实际文件");
    EXPECT_EQ(control(move, "inspector.move.execute")->text(), "移动 1 个文件");

    // Back to the choosing step with the folder still chosen.
    click(move, "inspector.move.back");
    settle();
    EXPECT_EQ(move->title(), "移动文件");
    ASSERT_TRUE(audit().selectionMove());
    EXPECT_EQ(audit().selectionMove()->destinations.at(0).directory, chosen);

    click(move, "inspector.move.preview");
    settleUntil([&] { return !audit().preflightLoading() && audit().preflightDraft().has_value(); });
    click(move, "inspector.move.execute");
    // Waits for the end of the run and for its summary, because the result page takes its counts
    // from a finished move.
    settleUntil([&] { return !audit().auditRunInFlight() && audit().applyResultSummary().has_value(); });
    EXPECT_EQ(move->title(), "结果");
    EXPECT_EQ(labelText(move, "inspector.move.moved"), "已移动 1 个文件");
    EXPECT_EQ(labelText(move, "inspector.move.notMoved"), "0 个文件未移动");
    // The labels could be right while the disk is not, so the file itself must be in the new
    // folder and gone from the old one.
    EXPECT_TRUE(QFile::exists(chosen + "/a.txt"));
    EXPECT_FALSE(QFile::exists(a));

    // Undo puts the file back and also clears the selection move, which closes the dialog. The
    // file is checked once the run is over; one more settle() lets the panel drop its view before
    // moveView() is read.
    click(move, "inspector.move.undo");
    settleUntil([&] { return !audit().auditRunInFlight() && !audit().selectionMove().has_value(); });
    EXPECT_TRUE(QFile::exists(a));
    settle();
    EXPECT_EQ(host->moveView(), nullptr);
}

TEST_F(SelectionMoveViewTest, CancellingTheChooserChangesNothingAndEscapeCloses)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    openSpace();
    coordinator->selection().selectGroup(docs);
    MoveFilesPanel *host = nullptr;
    auto island = openInspector(&host);
    click(host, "inspector.move.entry");
    SelectionMoveView *move = dialog(host);
    ASSERT_TRUE(move);
    // A copy, not a reference: the comparison below needs the state as it was before the chooser
    // opened.
    const SelectionMove before = *audit().selectionMove();
    // Nothing was put into `answers`, so the chooser returns without a folder.
    click(move, "inspector.move.destination.0");
    EXPECT_EQ(audit().selectionMove(), before);

    // Sent straight to the dialog, so the test does not depend on which widget has the keyboard
    // focus. sendEvent() delivers at once and leaves the event with the caller, so it can live on
    // the stack.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(move, &escape);
    settle();
    EXPECT_FALSE(audit().selectionMove().has_value());
    EXPECT_EQ(host->moveView(), nullptr);
}

// A failure the dialog's flow published reads as a sentence the user can act on, never the database's own words.
TEST_F(SelectionMoveViewTest, AFailureShowsTheUsersMessage)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    openSpace();
    coordinator->selection().selectGroup(docs);
    MoveFilesPanel *host = nullptr;
    auto island = openInspector(&host);
    click(host, "inspector.move.entry");
    SelectionMoveView *move = dialog(host);
    ASSERT_TRUE(move);
    // The error label exists from the start and is merely hidden. isVisibleTo() asks whether it
    // would show along with the dialog, whatever the state of the windows around it.
    EXPECT_FALSE(move->findChild<QLabel *>("inspector.move.error")->isVisibleTo(move));

    // SQLite's result code for a database another connection is writing.
    constexpr int sqliteBusyCode = 5;
    // The failure is placed into the audit state directly, so no second connection has to hold a
    // lock. It still passes through ReportedError::from(), where the exception becomes what the
    // dialog shows.
    AuditTesting::setAuditError(
        audit(), ReportedError::from(std::make_exception_ptr(DatabaseError(sqliteBusyCode, "database is locked"))));
    settle();
    QLabel *error = move->findChild<QLabel *>("inspector.move.error");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisibleTo(move));
    EXPECT_EQ(error->text(), KitLocalization::text("数据库正被其他程序占用，请稍后再试"));
    EXPECT_FALSE(error->text().contains("locked")) << error->text().toStdString();
}

TEST_F(SelectionMoveViewTest, TheCommonModeMovesEverythingIntoOneFolder)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    const QString chosen = work.makeDir("All");
    openSpace();
    coordinator->selection().selectGroup(docs);
    MoveFilesPanel *host = nullptr;
    auto island = openInspector(&host);
    click(host, "inspector.move.entry");
    SelectionMoveView *move = dialog(host);
    ASSERT_TRUE(move);
    // The dialog starts in Individual mode, as the first test shows, so the common folder's
    // controls are looked for after this click.
    click(move, "inspector.move.mode.common");
    settle();
    EXPECT_EQ(audit().selectionMove()->mode, SelectionMove::Mode::Common);
    EXPECT_NE(move->findChild<QWidget *>("inspector.move.keepGroupFolders"), nullptr);
    answers.append(FolderChoice{chosen, true});
    click(move, "inspector.move.destination.common");
    ASSERT_EQ(requests.size(), 1);
    // The common folder never offers to be remembered.
    EXPECT_FALSE(requests[0].offerRemember);
    settle();
    EXPECT_EQ(audit().selectionMove()->commonDirectory, chosen);
    // The button shows the folder's own name, "All", and not the whole path held in
    // commonDirectory.
    EXPECT_EQ(move->findChild<QWidget *>("inspector.move.destination.common")->findChild<QLabel *>("title")->text(),
              "All");
}

// While new files are being placed the entry is refused with its reason and the preview stays disabled.
TEST_F(SelectionMoveViewTest, TheEntryWaitsWhileTheSpaceRefusesEdits)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    openSpace();
    coordinator->selection().selectGroup(docs);
    MoveFilesPanel *host = nullptr;
    auto island = openInspector(&host);
    coordinator->editGate().beginIngestPlacement();
    settle();
    // The panel is refreshed by hand after the gate has closed, so the entry is read in its
    // refused state.
    host->refresh();
    QAbstractButton *entry = control(host, "inspector.move.entry");
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->isEnabled());
    EXPECT_EQ(entry->toolTip(), "先完成或关闭当前操作");
    // Pairs with beginIngestPlacement(), so the space is not left in the placing state when the
    // fixture is torn down.
    coordinator->editGate().endIngestPlacement();
    settle();
}

} // namespace
} // namespace zelvo::test
