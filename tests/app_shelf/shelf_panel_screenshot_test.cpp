// Pictures of the shelf panel in a real X window under xvfb-run, light and dark: the panel 14 points from the right
// edge with a group and loose files, the empty hint, and the highlight while something is dragged over it. Kept in
// ZELVO_SCREENSHOT_DIR for a person to look at (tools/shelf_panel_screenshot.sh); skipped without it.

#include "app/shelf/shelf_global_file_drag_monitor.h"
#include "app/shelf/shelf_panel_controller.h"
#include "app/shelf/shelf_panel_model.h"
#include "app/shelf/shelf_selection_panel.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/shelf/shelf_store.h"
#include "tests/app/window/window_widget_support.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Runs a real controller over a temporary database holding one session. Without
// ZELVO_SCREENSHOT_DIR, SetUp skips before the database is opened; TearDown still runs then, with
// `controller` empty.
class ShelfPanelScreenshotTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("ZELVO_SCREENSHOT_DIR"))
            GTEST_SKIP() << "pictures are taken only for a person to look at";
        db = DatabaseQueue::open(dir.filePath(QStringLiteral("db.sqlite")));
        DatabaseManager::migrator().migrate(*db);
        // The id "S" ties the parts together: shelve() makes its file references in this session,
        // and the model is told that it is the owner.
        SessionRecord space;
        space.id = QStringLiteral("S");
        space.name = QStringLiteral("Photos");
        space.createdAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
        db->write([&](Database &database) { space.insert(database); });
    }

    // The order matters. The controller goes first, while the database and preferences it uses
    // still exist; then the event loop runs, the pools finish their background work, and a second
    // round handles what that work posted back.
    void TearDown() override
    {
        controller.reset();
        test::settle();
        NamedPools::drain();
        test::settle();
    }

    // Builds a fresh controller that takes over its model, so the test reaches the model only
    // through controller->model(). It shows nothing yet: start() has to follow.
    void makeController()
    {
        ShelfPanelModel::Dependencies deps;
        deps.db = db;
        deps.defaults = &defaults;
        // These two answers describe a session that is free to take files, so no drop is refused
        // for that reason.
        deps.canCreateOrder = [] { return true; };
        deps.isIngestPlacementInFlight = [] { return false; };
        deps.ownerSessionID = [] { return std::optional<QString>(QStringLiteral("S")); };
        ShelfPanelController::Environment environment;
        // The factory returns no monitor, so drags elsewhere on the desktop cannot change the
        // panel while a picture is taken. The test reports drags itself through
        // handleLocalDropSessionChanged().
        environment.makeDragMonitor = [](Preferences &, std::function<void(bool)>,
                                         std::function<void(const ShelfFileDragDetectionEffect &)>) {
            return std::unique_ptr<ShelfGlobalFileDragMonitor>();
        };
        controller = std::make_unique<ShelfPanelController>(std::make_unique<ShelfPanelModel>(std::move(deps)),
                                                            defaults, [](bool) {}, std::move(environment));
    }

    // Writes small files, makes references to them and puts these on the shelf straight through
    // the store, without a model. Calling it before makeController() lets the new controller start
    // with the rows already there.
    void shelve(const QStringList &names, std::optional<ShelfStore::GroupTag> group = std::nullopt)
    {
        QStringList paths;
        for (const QString &name : names)
            paths.append(dir.writeFile(QStringLiteral("Documents/") + name, "x"));
        QStringList refIds;
        for (const FileRefRecord &ref :
             FileRefStore(db, QStringLiteral("S")).reuseOrCreateRefs(paths, FileRefStore::ImportScope::FilesOnly))
            refIds.append(ref.id);
        ShelfStore(db).enqueue(refIds, QStringLiteral("S"), group, QDateTime::currentDateTimeUtc());
    }

    /// The whole screen, so the panel's place at the edge shows, and the panel alone.
    void keep(const QString &name)
    {
        // The condition is never true, so this waits for the helper's full time limit, which gives
        // fades and window placement time to finish. The result is ignored on purpose.
        test::settleUntil([] { return false; });
        controller->panel()->repaint();
        test::settle();
        const QDir out(QString::fromLocal8Bit(qgetenv("ZELVO_SCREENSHOT_DIR")));
        QScreen *screen = QGuiApplication::primaryScreen();
        // Window id 0 makes Qt grab the entire screen. A failed ASSERT here leaves only keep();
        // the test itself carries on with the next picture.
        ASSERT_TRUE(screen->grabWindow(0).save(out.filePath(name + QStringLiteral("-screen.png"))));
        ASSERT_TRUE(controller->panel()->grab().save(out.filePath(name + QStringLiteral(".png"))));
        const QRect panel = controller->panel()->geometry();
        // QRect::right() is x + width - 1 for both rectangles, so the ones cancel and the
        // difference is the true gap. On an area 1920 wide with the panel at x 1674, it is 1919 -
        // 1905 = 14. The numbers are printed for the reader and not checked.
        std::printf("%s: panel %d,%d %dx%d, %d from the right edge of the available area\n", qPrintable(name),
                    panel.x(), panel.y(), panel.width(), panel.height(),
                    screen->availableGeometry().right() - panel.right());
    }

    // The controller uses `defaults` and the database, so it is declared last and destroyed first;
    // the directory holding their files is declared first and outlives them.
    test::TempDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("prefs.conf"))};
    std::shared_ptr<DatabaseQueue> db;
    std::unique_ptr<ShelfPanelController> controller;
};

TEST_F(ShelfPanelScreenshotTest, PanelLightAndDark)
{
    for (const bool dark : {false, true}) {
        // Lives for one round of the loop, so both controllers of the round are built and
        // destroyed under the same appearance.
        const test::ScopedAppearance appearance(dark);
        const QString look = dark ? QStringLiteral("dark") : QStringLiteral("light");
        {
            // Empty, shown by hand: the dashed hint.
            makeController();
            // With nothing on the shelf the panel has to be asked for, hence showManually() after
            // start().
            controller->start();
            controller->showManually();
            keep(QStringLiteral("shelf-empty-") + look);
            // Something dragged over it.
            controller->handleLocalDropSessionChanged(true);
            keep(QStringLiteral("shelf-drop-") + look);
            // Ends the drag begun above before the controller goes away.
            controller->handleLocalDropSessionChanged(false);
            controller.reset();
        }
        {
            shelve({QStringLiteral("Quarterly report with a rather long name.pdf"), QStringLiteral("notes.txt")});
            shelve({QStringLiteral("beach.jpg"), QStringLiteral("sunset.png"), QStringLiteral("map.pdf")},
                   ShelfStore::GroupTag(QStringLiteral("t"), QStringLiteral("Summer trip")));
            makeController();
            controller->start();
            // No showManually() this time: files on the shelf bring the panel up by themselves,
            // some time after start().
            ASSERT_TRUE(test::settleUntil([this] { return controller->isPanelVisible(); }));
            // Later batches go on top, so the last entry is one of the loose files and the
            // selection is drawn outside the group.
            controller->model().selectOnly(controller->model().entries().back().item.id);
            keep(QStringLiteral("shelf-rows-") + look);
            // The controller goes before the shelf is emptied, so the clean-up does not reach a
            // live panel. Without the dequeue, the dark round would find these items and could not
            // show the empty hint.
            controller.reset();
            QStringList ids;
            for (const ShelfItemRecord &item : ShelfStore(db).items())
                ids.append(item.id);
            ShelfStore(db).dequeue(ids);
        }
    }
}

} // namespace
} // namespace zelvo
