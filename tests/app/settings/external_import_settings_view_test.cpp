// The import folder block of the general tab: the folder as resolved each time it shows, choosing another (refused
// in a temporary place, cancelled without a trace), revealing it, a stored folder that vanished, and opening the
// sheet that saves copies, up to a save run that refreshes the open space once.

#include "app/settings/external_import_settings_view.h"

#include "app/settings/file_preservation_view.h"
#include "app/settings/settings_context.h"
#include "app/shell/app_model.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/import/external_import_localization.h"
#include "kit/import/external_import_location.h"
#include "kit/launcher/session_launcher.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/pool_drain.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using ImportText = ExternalImportLocalization::Key;

/// Answers every request with the folder it was given (none: cancelled) and remembers where it was asked to start.
class AnsweringFolderChooser final : public SettingsFolderChooser
{
public:
    void chooseFolder(QWidget *, const QString &, const QString &startFolder,
                      std::function<void(std::optional<QString>)> done) override
    {
        starts.append(startFolder);
        done(answer);
    }

    std::optional<QString> answer;
    QStringList starts;
};

class ExternalImportSettingsViewTest : public ::testing::Test
{
protected:
    ExternalImportSettingsViewTest() : prefs(dir.filePath(QStringLiteral("prefs.conf")))
    {
        context.preferences = &prefs;
        context.folderChooser = chooser;
        context.reveal = [this](const QStringList &paths) { revealed.append(paths); };
    }
    ~ExternalImportSettingsViewTest() override
    {
        view.reset();
        model.reset();
        for (int turn = 0; turn < 2; ++turn) {
            test::drainPoolsServingEvents();
            test::settle();
        }
    }

    /// Files in "scratch" count as temporary; nothing else does.
    ExternalFileImportPolicy policy() const
    {
        return ExternalFileImportPolicy({dir.filePath(QStringLiteral("scratch"))}, false,
                                        dir.filePath(QStringLiteral("home")));
    }
    ExternalImportSettingsView &show()
    {
        view = std::make_unique<ExternalImportSettingsView>(context);
        view->setPolicy(policy());
        view->show();
        test::settle();
        return *view;
    }
    template<typename T = QWidget>
    T *part(const char *name) const
    {
        return view->findChild<T *>(QLatin1String(name));
    }
    bool shown(const char *name) const { return part(name)->isVisibleTo(view.get()); }
    bool enabled(const char *name) const { return part(name)->isEnabled(); }
    void click(const char *name) const { part<QAbstractButton>(name)->click(); }

    test::TempDir dir;
    Preferences prefs;
    std::shared_ptr<AnsweringFolderChooser> chooser = std::make_shared<AnsweringFolderChooser>();
    SettingsContext context;
    QStringList revealed;
    std::shared_ptr<DatabaseQueue> db;
    std::shared_ptr<AppModel> model;
    std::unique_ptr<ExternalImportSettingsView> view;
};

TEST_F(ExternalImportSettingsViewTest, WithoutAChoiceTheDefaultFolderShowsAndItsParentIsRevealed)
{
    show();
    const QString folder = ExternalImportLocation::defaultDirectory();
    EXPECT_EQ(view->location(), folder);
    EXPECT_EQ(part<QLabel>("settings.general.import.location")->text(), folder);
    EXPECT_EQ(part<QLabel>("settings.general.import.location")->textFormat(), Qt::PlainText);
    EXPECT_FALSE(shown("settings.general.import.error"));
    EXPECT_TRUE(enabled("settings.general.import.choose"));
    EXPECT_TRUE(enabled("settings.general.import.reveal"));
    // No application model: the review cannot open, whatever the folder.
    EXPECT_FALSE(enabled("settings.general.import.check"));

    click("settings.general.import.reveal");
    // The folder is made with the first copy; until then its parent, the Documents folder, is shown.
    const QString expected = QFileInfo::exists(folder) ? folder : QFileInfo(folder).absolutePath();
    EXPECT_EQ(revealed, QStringList{expected});
}

TEST_F(ExternalImportSettingsViewTest, ChoosingStoresTheFolderAndTemporaryPlacesAreRefused)
{
    show();
    const QString chosen = dir.makeDir(QStringLiteral("Documents/Kept"));
    chooser->answer = chosen;
    click("settings.general.import.choose");
    EXPECT_EQ(chooser->starts, QStringList{ExternalImportLocation::defaultDirectory()});
    EXPECT_EQ(view->location(), chosen);
    EXPECT_TRUE(prefs.contains(QLatin1String(ExternalImportLocation::bookmarkKey)));
    const QVariant stored = prefs.value(QLatin1String(ExternalImportLocation::bookmarkKey));

    // A folder in a temporary place: refused with its text, and the earlier folder stays in force.
    chooser->answer = dir.makeDir(QStringLiteral("scratch/Imports"));
    click("settings.general.import.choose");
    EXPECT_EQ(chooser->starts.constLast(), chosen);
    EXPECT_EQ(view->location(), chosen);
    EXPECT_EQ(view->error(), ExternalImportLocalization::text(ImportText::TemporaryDestination));
    EXPECT_TRUE(shown("settings.general.import.error"));
    EXPECT_EQ(prefs.value(QLatin1String(ExternalImportLocation::bookmarkKey)), stored);

    // Cancelling changes nothing, not even the earlier error.
    chooser->answer.reset();
    click("settings.general.import.choose");
    EXPECT_EQ(view->location(), chosen);
    EXPECT_TRUE(view->error().has_value());

    // A good choice clears the error.
    chooser->answer = dir.makeDir(QStringLiteral("Documents/Other"));
    click("settings.general.import.choose");
    EXPECT_EQ(view->location(), dir.filePath(QStringLiteral("Documents/Other")));
    EXPECT_FALSE(view->error().has_value());
    EXPECT_FALSE(shown("settings.general.import.error"));
}

TEST_F(ExternalImportSettingsViewTest, AStoredFolderThatVanishedShowsItsErrorUntilAnotherIsChosen)
{
    const QString gone = dir.makeDir(QStringLiteral("Documents/Gone"));
    ExternalImportLocation::select(gone, prefs, policy());
    QDir(gone).removeRecursively();
    show();
    EXPECT_FALSE(view->location().has_value());
    EXPECT_FALSE(shown("settings.general.import.location"));
    ASSERT_TRUE(view->error().has_value());
    EXPECT_TRUE(view->error()->contains(gone));
    EXPECT_FALSE(enabled("settings.general.import.reveal"));
    EXPECT_FALSE(enabled("settings.general.import.check"));
    click("settings.general.import.reveal");
    EXPECT_TRUE(revealed.isEmpty());

    // A choice made elsewhere shows the next time the block comes on screen.
    const QString elsewhere = dir.makeDir(QStringLiteral("Documents/Elsewhere"));
    ExternalImportLocation::select(elsewhere, prefs, policy());
    EXPECT_FALSE(view->location().has_value());
    view->hide();
    view->show();
    EXPECT_EQ(view->location(), elsewhere);
    EXPECT_FALSE(view->error().has_value());
    click("settings.general.import.reveal");
    EXPECT_EQ(revealed, QStringList{elsewhere});
}

TEST_F(ExternalImportSettingsViewTest, TheReviewSavesIntoTheFolderAndRefreshesTheOpenSpaceOnce)
{
    dir.writeFile(QStringLiteral("scratch/a.txt"), "a");
    dir.writeFile(QStringLiteral("scratch/b.txt"), "b");
    db = DatabaseManager::makeInMemoryQueue();
    const QString space = SessionLauncher::createSessionWithFiles(db, dir.filePath(QStringLiteral("scratch")),
                                                                  QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC));
    model = AppModel::create(db, prefs);
    model->openWorkspace(space);
    ASSERT_TRUE(test::settleUntil([&] { return model->coordinator() && model->coordinator()->watching().watcher(); }));
    SessionCoordinator &open = *model->coordinator();
    int watcherStarts = 0;
    QObject::connect(&open.watching(), &WatchAndIngest::fieldChanged, &open.watching(),
                     [&](WatchAndIngest::Field field) {
                         if (field == WatchAndIngest::Field::watcher && open.watching().watcher())
                             ++watcherStarts;
                     });

    const QString imports = dir.makeDir(QStringLiteral("Documents/Imports"));
    ExternalImportLocation::select(imports, prefs, policy());
    context.model = model.get();
    show();
    ASSERT_TRUE(enabled("settings.general.import.check"));
    click("settings.general.import.check");
    FilePreservationView *sheet = view->review();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->sheet().inputs().destination, imports);
    ASSERT_TRUE(test::settleUntil([&] { return sheet->sheet().isLoaded(); }));
    ASSERT_EQ(sheet->sheet().visibleRows().size(), 2u);
    // a.txt is saved; b.txt changed since it was listed and fails.
    ASSERT_TRUE(sheet->toggleRow(0));
    ASSERT_TRUE(sheet->toggleRow(1));
    dir.writeFile(QStringLiteral("scratch/b.txt"), "b, changed");
    const QString aId = sheet->sheet().candidateAt(sheet->sheet().visibleRows()[0]).id();
    const qint64 revision = model->summariesRevision();
    sheet->saveButton()->click();
    ASSERT_TRUE(test::settleUntil([&] { return !sheet->sheet().isBusy(); }));

    EXPECT_EQ(sheet->rowLines(0).constLast(), ExternalImportLocalization::text(ImportText::Saved));
    EXPECT_EQ(sheet->rowLines(1).constLast(), ExternalImportLocalization::text(ImportText::Changed));
    EXPECT_EQ(sheet->sheet().selected().size(), 1);
    // The space shows the copy once it is read again on a worker, watched again once; the space list was refreshed.
    EXPECT_TRUE(test::settleUntil(
        [&] { return open.publisher().snapshot().refsById.value(aId).currentPath.startsWith(imports + u'/'); }));
    // The watcher is started again after a read on a worker.
    ASSERT_TRUE(test::settleUntil([&] { return watcherStarts > 0; }));
    test::settle();
    EXPECT_EQ(watcherStarts, 1);
    EXPECT_GT(model->summariesRevision(), revision);

    // Closing the sheet leaves the block as it was.
    sheet->close();
    test::settle();
    EXPECT_EQ(view->review(), nullptr);
    EXPECT_EQ(view->location(), imports);
}

// Pictures for looking at, light and dark: kept only with ZELVO_SCREENSHOT_DIR set.
TEST_F(ExternalImportSettingsViewTest, ScreenshotsLightAndDark)
{
    const QString out = QString::fromLocal8Bit(qgetenv("ZELVO_SCREENSHOT_DIR"));
    if (out.isEmpty())
        GTEST_SKIP() << "ZELVO_SCREENSHOT_DIR is not set";
    QDir().mkpath(out);
    for (const bool dark : {false, true}) {
        test::ScopedAppearance appearance(dark);
        show();
        chooser->answer = dir.makeDir(QStringLiteral("scratch/tmp"));
        click("settings.general.import.choose");
        view->resize(480, view->sizeHint().height());
        test::settle();
        view->grab().save(QDir(out).filePath(dark ? QStringLiteral("import-settings-dark.png")
                                                  : QStringLiteral("import-settings-light.png")));
    }
}

} // namespace
} // namespace zelvo
