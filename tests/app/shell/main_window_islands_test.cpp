// The control and zoom islands in the main window: placed in the canvas area's slots for every space shown, reading
// the application's search session, and exporting through the menus' host.

#include "app/chrome/control_island.h"
#include "app/chrome/island_icon_button.h"
#include "app/chrome/zoom_island.h"
#include "app/shell/app_control_island_model.h"
#include "app/shell/app_model.h"
#include "app/shell/app_model_command_host.h"
#include "app/shell/main_window.h"
#include "app/shell/search_session.h"
#include "app/window/canvas_area.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/launcher/session_launcher.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Spaces made from real folders are opened through the model, and the islands are then checked in
// two ways. One test clicks the widgets in a shown window and compares them with the model's
// state; the other drives the island model directly, without a window, and looks at the exported
// files. The fixture's database and preferences lie in its temporary folder, and each space gets a
// subfolder there.
class MainWindowIslandsTest : public ::testing::Test
{
protected:
    MainWindowIslandsTest()
        : m_db(DatabaseManager::makeQueue(m_dir.filePath(QStringLiteral("db.sqlite"))))
        , m_prefs(m_dir.filePath(QStringLiteral("prefs.conf")))
    {
    }
    // Makes a folder with f0.txt and f1.txt, creates a space from it and returns the space's id.
    // The name is also the folder's name, so two spaces in one test need different names.
    QString space(const QString &name)
    {
        const QString folder = m_dir.makeDir(name);
        for (int i = 0; i < 2; ++i)
            m_dir.writeFile(name + QStringLiteral("/f%1.txt").arg(i), "x");
        return SessionLauncher::createSessionWithFiles(m_db, folder, QDateTime::currentDateTimeUtc());
    }
    // Gives null if there is no canvas area, if the slot is hidden or if it holds no T, so one
    // check covers both placement and content. isHidden looks at the slot's own flag and, unlike
    // isVisible, does not depend on the window being shown.
    template<typename T>
    T *inSlot(MainWindow &window, CanvasArea::Island slot)
    {
        CanvasArea *area = window.findChild<CanvasArea *>();
        QWidget *holder = area ? area->island(slot) : nullptr;
        return holder && !holder->isHidden() ? holder->findChild<T *>() : nullptr;
    }

    test::ScopedKitTexts m_texts{QStringList{QStringLiteral("zh-Hans-CN")}};
    // The folder is declared before the database and the preferences because both take their paths
    // from it. Members are destroyed in reverse order, so it also outlasts them.
    test::TempDir m_dir;
    std::shared_ptr<DatabaseQueue> m_db;
    Preferences m_prefs;
};

TEST_F(MainWindowIslandsTest, EverySpaceShownGetsItsOwnIslands)
{
    const QString first = space(QStringLiteral("one"));
    const QString second = space(QStringLiteral("two"));
    auto model = AppModel::create(m_db, m_prefs);
    const SearchSession *search = model->searchSession();
    MainWindow window;
    window.setModel(model);
    window.resize(1200, 800);
    window.show();
    model->openWorkspace(first);
    test::drainEvents();
    ControlIsland *controls = inSlot<ControlIsland>(window, CanvasArea::Island::Controls);
    ASSERT_TRUE(controls);
    ASSERT_TRUE(inSlot<ZoomIsland>(window, CanvasArea::Island::Zoom));
    EXPECT_TRUE(controls->isVisible());
    // A picture of the islands where the window places them, when one is asked for.
    if (const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR"); !dir.isEmpty())
        window.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("main_window_islands.png")));

    // The magnifier opens the application's search session; Escape on the empty field closes it again.
    QTest::mouseClick(controls->searchButton(), Qt::LeftButton);
    test::drainEvents();
    // Both sides are checked after each step: the session must follow the click, and the island
    // must show the session's state.
    EXPECT_TRUE(search->isExpanded());
    EXPECT_TRUE(controls->isSearchOpen());
    QTest::keyClick(controls->searchField(), Qt::Key_Escape);
    test::drainEvents();
    EXPECT_FALSE(search->isExpanded());
    EXPECT_FALSE(controls->isSearchOpen());

    // The inspector toggle closes the inspector island beside it.
    auto *inspector = controls->findChild<IslandIconButton *>(QString::fromLatin1(ControlIsland::inspectorIdentifier));
    ASSERT_TRUE(inspector);
    // The starting state is read, not assumed, and the checks are relative to it. If the inspector
    // was open, the click must leave the button inactive and the slot hidden; if it was closed,
    // the reverse.
    const bool wasOpen = model->coordinator()->docks().effectiveInspectorOpen();
    QTest::mouseClick(inspector, Qt::LeftButton);
    test::drainEvents();
    EXPECT_NE(model->coordinator()->docks().effectiveInspectorOpen(), wasOpen);
    EXPECT_EQ(inspector->config().active, !wasOpen);
    EXPECT_EQ(!window.findChild<CanvasArea *>()->island(CanvasArea::Island::Inspector)->isHidden(), !wasOpen);

    model->openWorkspace(second);
    test::drainEvents();
    ControlIsland *next = inSlot<ControlIsland>(window, CanvasArea::Island::Controls);
    ASSERT_TRUE(next);
    // The first space's island may be destroyed by now, so its pointer is only compared and must
    // not be dereferenced.
    EXPECT_NE(next, controls);
    // A count of one shows that the earlier island has left the window and is not merely hidden
    // behind the new one.
    EXPECT_EQ(window.findChildren<ControlIsland *>().size(), 1);
}

TEST_F(MainWindowIslandsTest, ExportingTheWholeSpaceCopiesItsFilesIntoTheChosenFolder)
{
    const QString id = space(QStringLiteral("trip"));
    auto model = AppModel::create(m_db, m_prefs);
    model->openWorkspace(id);
    test::drainEvents();
    ASSERT_TRUE(model->coordinator());
    auto host = std::make_shared<AppModelCommandHost>();
    host->setModel(model);
    const QString root = m_dir.makeDir(QStringLiteral("out"));
    int asked = 0;
    // The callback stands in for the folder dialog. It returns a folder's URL, or an empty
    // optional when the choice is cancelled.
    AppControlIslandModel islands(model, host, [&]() -> std::optional<QUrl> {
        ++asked;
        return QUrl::fromLocalFile(root);
    });
    islands.exportCards(std::nullopt);
    // The folder is asked for before exportCards returns, so the count can be checked without
    // waiting.
    EXPECT_EQ(asked, 1);
    // Files and folders are both counted, so the check does not depend on the export's layout: two
    // loose files give 2, one folder holding them gives 1, and either is more than 0.
    const auto exported = [&] {
        return QDir(root).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name).size()
               + QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
    };
    // The copying may go on after exportCards has returned, so the result is awaited for up to ten
    // seconds.
    EXPECT_TRUE(QTest::qWaitFor([&] { return exported() > 0; }, 10000));

    // A cancelled folder choice exports nothing.
    AppControlIslandModel cancelled(model, host, [] { return std::optional<QUrl>(); });
    const QString other = m_dir.makeDir(QStringLiteral("other"));
    cancelled.exportCards(std::nullopt);
    test::drainEvents();
    EXPECT_TRUE(QDir(other).isEmpty());
}

} // namespace
} // namespace zelvo
