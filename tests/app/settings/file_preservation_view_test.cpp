// The sheet that saves copies of files at risk, on a temporary database with real files: the filter and the
// pruning of the selection, unreadable rows, a save run with outcomes per row, the busy state, the refresh after
// the run, and a run that outlives its sheet.

#include "app/settings/file_preservation_view.h"

#include "kit/base/named_pools.h"
#include "kit/database/database.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/import/external_import_localization.h"
#include "kit/launcher/session_launcher.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListView>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using ImportText = ExternalImportLocalization::Key;

// The one UTC time handed to both createSessionWithFiles calls, so the spaces do not depend on the
// machine's clock or time zone.
const QDateTime kPreservationNow(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

/// Two spaces: one over a folder that counts as temporary ("scratch": a.txt, b.txt, c.txt) and one over an ordinary
/// folder ("docs": d.txt). Copies go into "Imports".
class FilePreservationViewTest : public ::testing::Test
{
protected:
    // The files are written first, so that each space is created over a folder that already holds
    // them. The database lives in memory, so each test starts again from the same four files.
    void SetUp() override
    {
        db = DatabaseManager::makeInMemoryQueue();
        // Each file gets its own bytes: a.txt holds "scratch a.txt", b.txt holds "scratch b.txt".
        for (const char *name : {"a.txt", "b.txt", "c.txt"})
            dir.writeFile(QStringLiteral("scratch/") + QLatin1String(name), "scratch " + QByteArray(name));
        dir.writeFile(QStringLiteral("docs/d.txt"), "document");
        SessionLauncher::createSessionWithFiles(db, dir.filePath(QStringLiteral("scratch")), kPreservationNow);
        SessionLauncher::createSessionWithFiles(db, dir.filePath(QStringLiteral("docs")), kPreservationNow);
    }
    // Runs while the fixture's members still exist: work left on the pools may use the database,
    // the folder or the counter. Draining comes first, and settling then delivers what the workers
    // posted to this thread.
    void TearDown() override
    {
        NamedPools::drain();
        test::settle();
    }

    // Returns a fresh struct on each call, so a test can change one field before building its
    // sheet. The callback captures the fixture, which therefore has to outlive every run; TearDown
    // waits for that.
    FilePreservationInputs inputs()
    {
        FilePreservationInputs result;
        result.db = db;
        // The fixture does not create this folder; tests look inside it only after a run.
        result.destination = dir.filePath(QStringLiteral("Imports"));
        result.policy = ExternalFilePolicyForTest();
        result.afterRun = [this] { ++refreshes; };
        return result;
    }
    // The rule goes by location. Imports lies beside scratch, so copies into it are accepted,
    // while scratch/Imports lies inside and is refused.
    ExternalFileImportPolicy ExternalFilePolicyForTest() const
    {
        return ExternalFileImportPolicy({dir.filePath(QStringLiteral("scratch"))}, false, dir.filePath("home"));
    }

    // Shows a sheet and serves events until its list is loaded. A load that ends in an error also
    // has to count as loaded, as the test of the failed load relies on. A load that never ends is
    // recorded as a failure, but the sheet is still returned.
    std::unique_ptr<FilePreservationView> openSheet()
    {
        auto view = std::make_unique<FilePreservationView>(inputs());
        view->show();
        EXPECT_TRUE(test::settleUntil([&] { return view->sheet().isLoaded(); }));
        return view;
    }
    // The first line of each visible row, in list order, so a position in the result is also the
    // row number that rowLines() and toggleRow() take.
    static QStringList names(const FilePreservationView &view)
    {
        QStringList result;
        for (int row = 0; row < int(view.sheet().visibleRows().size()); ++row)
            result.append(view.rowLines(row).constFirst());
        return result;
    }
    // Gives -1 for a name that is not shown. Row numbers move with the filter: a.txt is row 0 with
    // it on and row 1 with it off, where d.txt comes first. Look a row up again after each change
    // of the filter.
    static int rowOf(const FilePreservationView &view, const QString &name)
    {
        return int(names(view).indexOf(name));
    }
    // Goes from the visible row to the candidate's index and from there to its id, which stays
    // valid when rows move. The name has to be visible, because the row is used as an index
    // without a check.
    QString idOf(const FilePreservationView &view, const QString &name) const
    {
        const int row = rowOf(view, name);
        return view.sheet().candidateAt(view.sheet().visibleRows()[size_t(row)]).id();
    }
    // Call it only after the save click: a sheet that is not busy yet satisfies the condition at
    // once.
    static bool waitForRun(FilePreservationView &view)
    {
        return test::settleUntil([&] { return !view.sheet().isBusy(); });
    }

    test::TempDir dir;
    std::shared_ptr<DatabaseQueue> db;
    // Counts finished runs of every sheet built from inputs(), so two sheets in one test share it.
    int refreshes = 0;
};

TEST_F(FilePreservationViewTest, TheFilterShowsFilesAtRiskFirstAndEveryFileWhenOff)
{
    auto view = openSheet();
    EXPECT_EQ(view->windowModality(), Qt::WindowModal);
    EXPECT_EQ(view->size(), QSize(480, 560));
    EXPECT_TRUE(view->onlyRiskToggle()->isChecked());
    EXPECT_EQ(names(*view), (QStringList{"a.txt", "b.txt", "c.txt"}));
    EXPECT_EQ(view->rowLines(0).at(1), dir.filePath(QStringLiteral("scratch/a.txt")));
    EXPECT_FALSE(view->emptyLabel()->isVisible());
    // Loading selects nothing, so there is nothing to save.
    EXPECT_TRUE(view->sheet().selected().isEmpty());
    EXPECT_FALSE(view->saveButton()->isEnabled());

    view->onlyRiskToggle()->setChecked(false);
    // By path: the documents folder sorts before the scratch folder.
    EXPECT_EQ(names(*view), (QStringList{"d.txt", "a.txt", "b.txt", "c.txt"}));
}

TEST_F(FilePreservationViewTest, HidingRowsDropsTheirSelectionAndShowingSelectsNothing)
{
    auto view = openSheet();
    view->onlyRiskToggle()->setChecked(false);
    ASSERT_TRUE(view->toggleRow(rowOf(*view, QStringLiteral("a.txt"))));
    ASSERT_TRUE(view->toggleRow(rowOf(*view, QStringLiteral("d.txt"))));
    EXPECT_EQ(view->sheet().selected().size(), 2);
    EXPECT_TRUE(view->saveButton()->isEnabled());

    // d.txt is not at risk, so the filter hides it and the selection falls from two to one.
    // Turning the filter off brings the row back unselected, and the count stays at one.
    view->onlyRiskToggle()->setChecked(true);
    EXPECT_EQ(view->sheet().selected(), QSet<QString>{idOf(*view, QStringLiteral("a.txt"))});
    view->onlyRiskToggle()->setChecked(false);
    EXPECT_EQ(view->sheet().selected().size(), 1);
    // Clicking a selected row again clears it; nothing is left to save.
    ASSERT_TRUE(view->toggleRow(rowOf(*view, QStringLiteral("a.txt"))));
    EXPECT_FALSE(view->saveButton()->isEnabled());
}

TEST_F(FilePreservationViewTest, TheKeyboardTogglesTheCurrentRowAndCopiesItsPath)
{
    auto view = openSheet();
    QListView *list = view->list();
    list->setFocus();
    // Row 1 is b.txt while the filter is on, which shows that the keys act on the current row and
    // not on the first.
    list->setCurrentIndex(list->model()->index(1, 0));
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_EQ(view->sheet().selected(), QSet<QString>{idOf(*view, QStringLiteral("b.txt"))});
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), dir.filePath(QStringLiteral("scratch/b.txt")));
    // A click on a row toggles it too.
    const QRect first = list->visualRect(list->model()->index(0, 0));
    // Sent to the viewport because visualRect() answers in viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, first.center());
    EXPECT_TRUE(view->sheet().isSelected(idOf(*view, QStringLiteral("a.txt"))));
}

TEST_F(FilePreservationViewTest, NothingAtRiskShowsOnlyTheEmptyText)
{
    // Done before the sheet opens, since it reads the database when it loads. The card of d.txt
    // stays, so the list is empty because of the filter and not because there are no files.
    db->write([](Database &database) {
        database.execute(QStringLiteral("DELETE FROM cards WHERE file_ref_id IN (SELECT id FROM file_refs WHERE "
                                        "current_path LIKE '%/scratch/%')"));
    });
    auto view = openSheet();
    EXPECT_TRUE(view->sheet().visibleRows().empty());
    EXPECT_TRUE(view->emptyLabel()->isVisible());
    EXPECT_EQ(view->emptyLabel()->text(), ExternalImportLocalization::text(ImportText::Empty));
    EXPECT_FALSE(view->list()->isVisible());
    EXPECT_FALSE(view->saveButton()->isEnabled());
}

TEST_F(FilePreservationViewTest, AnUnreadableFileShowsMissingAndCannotBeChosen)
{
    // Removed after the space recorded it and before the sheet loads, so the load meets a record
    // without a file.
    QFile::remove(dir.filePath(QStringLiteral("scratch/b.txt")));
    auto view = openSheet();
    const int row = rowOf(*view, QStringLiteral("b.txt"));
    ASSERT_GE(row, 0);
    // Listed under its recorded name and path.
    EXPECT_EQ(view->rowLines(row),
              (QStringList{"b.txt", dir.filePath(QStringLiteral("scratch/b.txt")),
                           ExternalImportLocalization::text(ImportText::Missing)}));
    EXPECT_FALSE(view->toggleRow(row));
    EXPECT_TRUE(view->sheet().selected().isEmpty());
    EXPECT_FALSE(view->list()->model()->flags(view->list()->model()->index(row, 0)).testFlag(Qt::ItemIsEnabled));
}

TEST_F(FilePreservationViewTest, ARunSavesOneFileAndKeepsTheFailedOneSelected)
{
    auto view = openSheet();
    // Ids are taken before the run, so the later selection checks do not depend on row positions.
    const QString a = idOf(*view, QStringLiteral("a.txt"));
    const QString c = idOf(*view, QStringLiteral("c.txt"));
    ASSERT_TRUE(view->toggleRow(rowOf(*view, QStringLiteral("a.txt"))));
    ASSERT_TRUE(view->toggleRow(rowOf(*view, QStringLiteral("c.txt"))));
    // c.txt changes after it was listed: its copy is refused.
    dir.writeFile(QStringLiteral("scratch/c.txt"), "changed since the list was read");

    // No events are served from here to waitForRun(), so a result posted by a worker cannot end
    // the busy state between the checks.
    view->saveButton()->click();
    // Busy: nothing can be closed, chosen or saved again until the run is over.
    EXPECT_TRUE(view->sheet().isBusy());
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_FALSE(view->dismissButton()->isEnabled());
    EXPECT_TRUE(view->busyIndicator()->isVisible());
    EXPECT_FALSE(view->toggleRow(rowOf(*view, QStringLiteral("b.txt"))));
    view->reject();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(refreshes, 0);

    ASSERT_TRUE(waitForRun(*view));
    // One refresh for a run of two files: it is counted per run, not per file.
    EXPECT_EQ(refreshes, 1);
    EXPECT_TRUE(view->dismissButton()->isEnabled());
    EXPECT_FALSE(view->busyIndicator()->isVisible());

    const int savedRow = rowOf(*view, QStringLiteral("a.txt"));
    EXPECT_EQ(view->rowLines(savedRow).constLast(), ExternalImportLocalization::text(ImportText::Saved));
    EXPECT_FALSE(view->sheet().isSelected(a));
    EXPECT_FALSE(view->toggleRow(savedRow));
    // The saved row stays where it was, with its old path, until the sheet is opened again.
    EXPECT_EQ(view->rowLines(savedRow).at(1), dir.filePath(QStringLiteral("scratch/a.txt")));

    const int failedRow = rowOf(*view, QStringLiteral("c.txt"));
    EXPECT_EQ(view->rowLines(failedRow).constLast(), ExternalImportLocalization::text(ImportText::Changed));
    // A failed file stays selected, which keeps the save button enabled for another try.
    EXPECT_TRUE(view->sheet().isSelected(c));
    EXPECT_TRUE(view->saveButton()->isEnabled());

    // The source stays; the copy lies in a folder of its own in the import folder.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("scratch/a.txt"))));
    // The folder's name is not known in advance, so the only entry is taken. A count of one also
    // shows that the refused c.txt left no folder behind.
    const QStringList folders = QDir(dir.filePath(QStringLiteral("Imports"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    ASSERT_EQ(folders.size(), 1);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("Imports/") + folders.constFirst() + "/a.txt")));

    view->close();
    EXPECT_FALSE(view->isVisible());
}

TEST_F(FilePreservationViewTest, TheSavedFileIsListedAtItsCopyWhenOpenedAgain)
{
    {
        // This sheet is destroyed at the end of the block, so the next one has to read the saved
        // path from the database.
        auto view = openSheet();
        ASSERT_TRUE(view->toggleRow(rowOf(*view, QStringLiteral("a.txt"))));
        view->saveButton()->click();
        ASSERT_TRUE(waitForRun(*view));
    }
    auto again = openSheet();
    EXPECT_EQ(names(*again), (QStringList{"b.txt", "c.txt"}));
    again->onlyRiskToggle()->setChecked(false);
    const int row = rowOf(*again, QStringLiteral("a.txt"));
    ASSERT_GE(row, 0);
    EXPECT_TRUE(again->rowLines(row).at(1).startsWith(dir.filePath(QStringLiteral("Imports/"))));
    // Name and path only: the outcome belonged to the earlier sheet, and the file can be chosen
    // again.
    EXPECT_EQ(again->rowLines(row).size(), 2);
    EXPECT_TRUE(again->toggleRow(row));
}

TEST_F(FilePreservationViewTest, ARunWhereEveryFileFailsStillRefreshesOnce)
{
    auto view = openSheet();
    ASSERT_TRUE(view->toggleRow(rowOf(*view, QStringLiteral("a.txt"))));
    ASSERT_TRUE(view->toggleRow(rowOf(*view, QStringLiteral("b.txt"))));
    // An import folder in a temporary place refuses every copy.
    FilePreservationInputs temporary = inputs();
    temporary.destination = dir.filePath(QStringLiteral("scratch/Imports"));
    FilePreservationView inTemporary(temporary);
    inTemporary.show();
    ASSERT_TRUE(test::settleUntil([&] { return inTemporary.sheet().isLoaded(); }));
    ASSERT_TRUE(inTemporary.toggleRow(rowOf(inTemporary, QStringLiteral("a.txt"))));
    ASSERT_TRUE(inTemporary.toggleRow(rowOf(inTemporary, QStringLiteral("b.txt"))));
    inTemporary.saveButton()->click();
    ASSERT_TRUE(waitForRun(inTemporary));
    // The first sheet never starts a run, so this one refresh comes from the second sheet.
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(inTemporary.sheet().selected().size(), 2);
    for (const char *name : {"a.txt", "b.txt"})
        EXPECT_EQ(inTemporary.rowLines(rowOf(inTemporary, QLatin1String(name))).constLast(),
                  ExternalImportLocalization::text(ImportText::TemporaryDestination));
    EXPECT_TRUE(inTemporary.saveButton()->isEnabled());
}

TEST_F(FilePreservationViewTest, ARunGoesOnWhenItsSheetIsClosedAndGone)
{
    auto view = openSheet();
    for (const char *name : {"a.txt", "b.txt", "c.txt"})
        ASSERT_TRUE(view->toggleRow(rowOf(*view, QLatin1String(name))));
    view->saveButton()->click();
    // Destroys the sheet straight after the click, before any events are served. The callback
    // holds the fixture and not the sheet, so the refresh can still be counted.
    view.reset();
    ASSERT_TRUE(test::settleUntil([&] { return refreshes == 1; }));
    // Waits beyond the first refresh, so that a second one would show up in the count.
    NamedPools::drain();
    test::settle();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(QDir(dir.filePath(QStringLiteral("Imports"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 3);
}

TEST_F(FilePreservationViewTest, AFailedLoadShowsItsTextUnderTheEmptyList)
{
    // Dropped after SetUp has filled the database, so only the sheet's own load runs into the
    // missing table.
    db->write([](Database &database) { database.execute(QStringLiteral("DROP TABLE shelf_items")); });
    auto view = openSheet();
    EXPECT_TRUE(view->emptyLabel()->isVisible());
    ASSERT_TRUE(view->sheet().error().has_value());
    EXPECT_TRUE(view->errorLabel()->isVisible());
    EXPECT_FALSE(view->errorLabel()->text().isEmpty());
    EXPECT_EQ(view->errorLabel()->textFormat(), Qt::PlainText);
}

// Pictures for looking at, light and dark: kept only with ZELVO_SCREENSHOT_DIR set.
TEST_F(FilePreservationViewTest, ScreenshotsLightAndDark)
{
    const QString out = QString::fromLocal8Bit(qgetenv("ZELVO_SCREENSHOT_DIR"));
    if (out.isEmpty())
        GTEST_SKIP() << "ZELVO_SCREENSHOT_DIR is not set";
    QDir().mkpath(out);
    // Gives the pictures a row for a missing file.
    QFile::remove(dir.filePath(QStringLiteral("scratch/b.txt")));
    for (const bool dark : {false, true}) {
        test::ScopedAppearance appearance(dark);
        auto view = openSheet();
        view->onlyRiskToggle()->setChecked(false);
        view->toggleRow(rowOf(*view, QStringLiteral("a.txt")));
        view->toggleRow(rowOf(*view, QStringLiteral("d.txt")));
        // Written after the list was read, so c.txt fails as changed. The text differs per pass
        // because the dark sheet lists the file as the light pass left it.
        dir.writeFile(QStringLiteral("scratch/c.txt"), dark ? "changed again in the dark" : "changed");
        view->toggleRow(rowOf(*view, QStringLiteral("c.txt")));
        view->saveButton()->click();
        ASSERT_TRUE(waitForRun(*view));
        test::settle();
        view->grab().save(QDir(out).filePath(dark ? QStringLiteral("preservation-dark.png")
                                                  : QStringLiteral("preservation-light.png")));
    }
}

} // namespace
} // namespace zelvo
