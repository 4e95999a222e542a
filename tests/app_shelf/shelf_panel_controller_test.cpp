// The shelf panel controller over a real panel model and a temporary database, on fake screens: when the shelf is on
// screen, where and how large, the user's choice against additions and reveals, drags from the canvas and over the
// panel, the canvas drop zone, snapping, start and stop, and the decisions without window placement.

#include "app/shelf/shelf_global_file_drag_monitor.h"
#include "app/shelf/shelf_panel_controller.h"
#include "app/shelf/shelf_panel_model.h"
#include "app/shelf/shelf_panel_position_store.h"
#include "app/shelf/shelf_panel_view.h"
#include "app/shelf/shelf_panel_shadow_view.h"
#include "app/shelf/shelf_selection_panel.h"
#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/canvas_view/timing_curve.h"
#include "app/shelf/shelf_list_motion.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/shelf/shelf_store.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using Visibility = ShelfManualVisibility;

// Holds what the controller depends on as plain fields: two screens, the clocks, the reduced
// motion switch, the preferences and a log of visibility announcements. A test calls
// makeController, usually start, then changes the shelf through shelve and removeAll or calls the
// controller's handlers directly. The callbacks capture the fixture, so a field changed in
// mid-test is seen the next time it is read.
class ShelfPanelControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        db = DatabaseQueue::open(dir.filePath(QStringLiteral("db.sqlite")));
        DatabaseManager::migrator().migrate(*db);
        // The file references and shelf items made by shelve belong to session "S", so its record
        // is stored before any of them.
        SessionRecord space;
        space.id = QStringLiteral("S");
        space.name = QStringLiteral("Photos");
        space.createdAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
        db->write([&](Database &database) { space.insert(database); });
        files = dir.makeDir(QStringLiteral("files"));
        // The primary screen as the placement space sees it, and a second one to its right.
        const ShelfScreenSpace space0 = ShelfScreenSpace::current();
        // The primary's visible area loses 24 points at the top, so its middle differs from that
        // of the full frame. The second screen starts one point past the primary's right edge and
        // has its own id, 9, which lets a test tell which screen was chosen.
        const QRectF primary = QRectF(QGuiApplication::primaryScreen()->geometry());
        screens = {ShelfScreen{7u, space0.fromQt(primary), space0.fromQt(primary.adjusted(0, 24, 0, 0))},
                   ShelfScreen{9u, space0.fromQt(QRectF(primary.right() + 1, 0, 1000, 700)),
                               space0.fromQt(QRectF(primary.right() + 1, 0, 1000, 700))}};
    }

    void TearDown() override
    {
        // The controller goes first, while the fields its callbacks read are still alive. Events
        // are then processed on both sides of the drain, so that work posted while the pools
        // finish is also run before the fixture disappears.
        controller.reset();
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
        NamedPools::drain();
        QCoreApplication::processEvents();
    }

    void makeController(ShelfWindowPlatform platform = ShelfWindowPlatform::forPlatform(u"xcb"_qs, true))
    {
        // One flag answers both questions, with opposite values: clearing canCreate makes the
        // model refuse a drop and report a placement in flight.
        ShelfPanelModel::Dependencies deps;
        deps.db = db;
        deps.defaults = &defaults;
        deps.canCreateOrder = [this] { return canCreate; };
        deps.isIngestPlacementInFlight = [this] { return !canCreate; };
        deps.ownerSessionID = [] { return std::optional<QString>(QStringLiteral("S")); };
        deps.clock = clock;
        auto model = std::make_unique<ShelfPanelModel>(std::move(deps));
        ShelfPanelController::Environment environment;
        // The default platform is xcb with its second argument true, which gives the panel a
        // shadow window; several tests compare the two geometries.
        environment.platform = platform;
        environment.screens = [this] { return screens; };
        environment.reduceMotion = [this] { return reduceMotionOn; };
        environment.clock = mediaClock;
        // The desktop-wide monitor is played by the test through the controller's handlers.
        environment.makeDragMonitor = [](Preferences &, std::function<void(bool)>,
                                         std::function<void(const ShelfFileDragDetectionEffect &)>) {
            return std::unique_ptr<ShelfGlobalFileDragMonitor>();
        };
        // The controller takes ownership of the model, which tests then reach through model(). The
        // preferences stay with the fixture and are shared, so a value set there by a test is what
        // the controller reads.
        controller = std::make_unique<ShelfPanelController>(
            std::move(model), defaults, [this](bool visible) { visibility.append(visible); }, std::move(environment));
    }

    ShelfPanelModel &model() { return controller->model(); }
    void reload() { ASSERT_TRUE(test::waitForTask(model().reload())); }
    // One pass may run a call that posts another, so several passes are made to let such chains
    // finish. Nothing here moves the manual clocks.
    static void settle()
    {
        for (int i = 0; i < 6; ++i)
            QCoreApplication::processEvents();
    }

    // Writes to the stores directly rather than through the model, so the model learns of the new
    // items only from the reload at the end. A file is created just the first time its name is
    // used; later calls use the one on disk. Without a group the items get no header row.
    QStringList shelve(const QStringList &names, std::optional<ShelfStore::GroupTag> group = std::nullopt)
    {
        QStringList paths;
        for (const QString &name : names) {
            const QString path = QDir(files).filePath(name);
            if (!QFile::exists(path))
                dir.writeFile(QStringLiteral("files/") + name, name.toUtf8());
            paths.append(path);
        }
        QStringList refIds;
        for (const FileRefRecord &ref :
             FileRefStore(db, QStringLiteral("S")).reuseOrCreateRefs(paths, FileRefStore::ImportScope::FilesOnly))
            refIds.append(ref.id);
        QStringList ids;
        for (const ShelfItemRecord &item : ShelfStore(db).enqueue(refIds, QStringLiteral("S"), group, clock->now()))
            ids.append(item.id);
        reload();
        return ids;
    }
    void removeAll()
    {
        // The ids are gathered before the removal starts, since removing changes the list being
        // walked.
        QStringList ids;
        for (const ShelfStore::Entry &entry : model().entries())
            ids.append(entry.item.id);
        ASSERT_TRUE(test::waitForTask(model().removeFromShelf(ids)));
        reload();
    }

    /// The point of a screen in Qt's global coordinates.
    QPointF qtPoint(int screen) const
    {
        // The argument is an index into screens, not a screen id: 0 is the screen with id 7 and 1
        // the one with id 9.
        const ShelfRect &frame = screens[screen].frame;
        return ShelfScreenSpace::current().pointToQt(QPointF(frame.midX(), frame.midY()));
    }

    // Declared first because the preferences path below is built from it, and destroyed last,
    // after everything that uses files in it.
    test::TempDir dir;
    Preferences defaults{dir.filePath(QStringLiteral("prefs.conf"))};
    std::shared_ptr<DatabaseQueue> db;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Starts at 10, not 0, so times taken from it must have 10 subtracted to give the time
    // elapsed.
    std::shared_ptr<ManualMediaClock> mediaClock = std::make_shared<ManualMediaClock>(10);
    // On by default, so in most tests a change of height takes effect at once and the frame can be
    // checked without stepping an animation.
    bool reduceMotionOn = true;
    QString files;
    bool canCreate = true;
    QList<ShelfScreen> screens;
    QList<bool> visibility;
    std::unique_ptr<ShelfPanelController> controller;
};

TEST_F(ShelfPanelControllerTest, AnEmptyShelfShowsOnlyWhenAskedAt232By144AtTheRightEdge)
{
    makeController();
    controller->start();
    settle();
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_TRUE(visibility.isEmpty());

    controller->showManually();
    ASSERT_TRUE(controller->isPanelVisible());
    const ShelfRect frame = controller->panelFrame();
    const ShelfRect &visible = screens[0].visible;
    EXPECT_EQ(frame.width, 232);
    EXPECT_EQ(frame.height, 144);
    EXPECT_EQ(frame.maxX(), visible.maxX() - 14);
    EXPECT_NEAR(frame.midY(), visible.midY(), 1);
    // A single entry: starting with an empty, hidden shelf announced nothing, and showing it
    // announced true once.
    EXPECT_EQ(visibility, QList<bool>{true});
    // The shadow window lies 32 points around the panel.
    EXPECT_EQ(controller->shadowPanel()->geometry(), controller->panel()->geometry().adjusted(-32, -32, 32, 32));
}

TEST_F(ShelfPanelControllerTest, AVisiblePanelSpringsToItsNewHeightOnTheClock)
{
    struct Case
    {
        const char *name;
        bool reduceMotion;
        bool visibleBefore;
        bool springs;
    };
    const Case cases[] = {
        {"visible: sprung", false, true, true},
        {"reduced motion: at once", true, true, false},
        {"coming on screen: placed at once", false, false, false},
    };
    // The expected curve is built from the list motion's own stiffness and damping, so the panel's
    // height and the moving rows must keep the same spring.
    const TimingCurve spring =
        TimingCurve::spring(ShelfListMotion::springStiffness(), ShelfListMotion::springDamping());
    // The cases share one database and one media clock. Each therefore removes its item and drops
    // its controller at the end, or the next would start with a filled shelf instead of the
    // 144-point hint.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        reduceMotionOn = c.reduceMotion;
        makeController();
        controller->start();
        if (c.visibleBefore)
            controller->showManually(); // the empty hint: 144 high
        else
            controller->hideManually();
        settle();
        const QRect before = controller->panel()->geometry();
        // Adding an item also undoes the manual hide, so in the last case this is what brings the
        // panel on screen. It then appears at 96 directly, with no old height to move from.
        shelve({QStringLiteral("one.txt")}); // one row: 36 + 52 + 8
        settle();
        ASSERT_TRUE(controller->isPanelVisible());
        if (!c.springs) {
            EXPECT_FALSE(controller->isAnimatingFrame());
            EXPECT_EQ(controller->panelFrame().height, 96);
            removeAll();
            controller.reset();
            settle();
            continue;
        }
        ASSERT_TRUE(controller->isAnimatingFrame());
        // The animation has begun but the media clock has not moved, so the window is still
        // exactly where it was.
        EXPECT_EQ(controller->panel()->geometry(), before);
        // Some way along, the height is the spring's; the panel keeps its vertical centre and the shadow follows.
        for (const double t : {0.04, 0.12, 0.3}) {
            // Advances by the difference to the wanted time: 0.04 first, then 0.08 to reach 0.12,
            // then 0.18 to reach 0.3. The 10 is the clock's first value and serves as the
            // animation's start because no earlier case moved the clock.
            mediaClock->advance(t - (mediaClock->now() - 10));
            controller->stepFrameAnimation();
            const double progress = spring.progress(t, spring.settlingDuration());
            // The height runs from 144 to 96, so at progress 0.5 it would be 120. The tolerance of
            // 1 allows for window geometry in whole points.
            EXPECT_NEAR(controller->panel()->geometry().height(), 144 + (96 - 144) * progress, 1) << t;
            EXPECT_EQ(controller->shadowPanel()->geometry(),
                      controller->panel()->geometry().adjusted(-32, -32, 32, 32));
        }
        // A full settling time on top of the 0.3 already passed, so the next step lands beyond the
        // end and must finish on the exact height.
        mediaClock->advance(spring.settlingDuration());
        controller->stepFrameAnimation();
        EXPECT_FALSE(controller->isAnimatingFrame());
        EXPECT_EQ(controller->panelFrame().height, 96);
        EXPECT_NEAR(controller->panelFrame().midY(), screens[0].visible.midY(), 1);
        removeAll();
        controller.reset();
        settle();
    }
}

TEST_F(ShelfPanelControllerTest, SizeFollowsRowsAndNotice)
{
    makeController();
    controller->start();
    EXPECT_EQ(ShelfPanelController::panelContentSize(model()), (ShelfSize{232, 144}));
    shelve({"a", "b"}, ShelfStore::GroupTag(u"t"_qs, u"Trip"_qs));
    // One header and two files: 36 + 28 + 104 + 8.
    EXPECT_EQ(ShelfPanelController::panelContentSize(model()), (ShelfSize{232, 176}));
    EXPECT_TRUE(controller->isPanelVisible());
    EXPECT_EQ(controller->panelFrame().height, 176);
    shelve({"c", "d", "e", "f", "g", "h"});
    // Eight rows would be 460: capped.
    EXPECT_EQ(ShelfPanelController::panelContentSize(model()).height, 420);

    // Nobody chose to show or hide the panel in this test, so it follows the contents and goes
    // with the last item.
    removeAll();
    EXPECT_FALSE(controller->isPanelVisible());
    // A refusal on the empty shelf brings up a 76-point panel.
    canCreate = false;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QDir(files).filePath(u"a"_qs))});
    // The drop is refused and adds nothing, yet the panel comes up: the notice alone is enough to
    // show an otherwise empty shelf.
    EXPECT_FALSE(model().acceptExternalDrop(data));
    ASSERT_TRUE(controller->isPanelVisible());
    EXPECT_EQ(controller->panelFrame().height, 76);
}

TEST_F(ShelfPanelControllerTest, AShelfPutAwayStaysAwayUntilSomethingIsAddedOrRevealed)
{
    makeController();
    controller->start();
    shelve({"a", "b"});
    ASSERT_TRUE(controller->isPanelVisible());
    controller->hideManually();
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_EQ(visibility.last(), false);

    // One of the two items stays, so the shelf is not empty and would be shown by the automatic
    // rule. Only the user's choice keeps it away, and neither a removal nor a reload may cancel
    // that choice.
    ASSERT_TRUE(test::waitForTask(model().removeFromShelf({model().entries().front().item.id})));
    reload();
    EXPECT_FALSE(controller->isPanelVisible());
    EXPECT_EQ(controller->manualVisibility(), Visibility::Hidden);

    shelve({"c"});
    EXPECT_TRUE(controller->isPanelVisible());
    EXPECT_EQ(controller->manualVisibility(), Visibility::Automatic);

    controller->hideManually();
    // A reveal overrides the manual hide just as an addition does, but it also carries a point,
    // which decides the screen.
    controller->handleGlobalFileDragEffect(ShelfFileDragDetectionEffect::reveal(qtPoint(1)));
    EXPECT_TRUE(controller->isPanelVisible());
    // On the screen the drag was seen on.
    EXPECT_EQ(controller->panelFrame().maxX(), screens[1].visible.maxX() - 14);
}

TEST_F(ShelfPanelControllerTest, EscapeOrTheCloseButtonPutsTheShelfAway)
{
    makeController();
    controller->start();
    shelve({"a", "b"});
    struct Case
    {
        const char *name;
        std::function<void()> act;
    };
    const Case cases[] = {
        {"escape", [&] { QTest::keyClick(controller->panelView(), Qt::Key_Escape); }},
        {"close button",
         [&] {
             QAbstractButton *close = controller->panelView()->closeButton();
             ASSERT_NE(close, nullptr);
             EXPECT_TRUE(close->isVisible());
             // Above the title bar's handle, so the click reaches it.
             const QPoint centre = close->geometry().center();
             EXPECT_EQ(controller->panelView()->childAt(centre), close);
             QTest::mouseClick(close, Qt::LeftButton);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the hide left by the previous case, so each way of closing starts from a visible
        // panel.
        controller->showManually();
        ASSERT_TRUE(controller->isPanelVisible());
        c.act();
        EXPECT_FALSE(controller->isPanelVisible());
        EXPECT_EQ(controller->manualVisibility(), Visibility::Hidden);
    }
    // Another key leaves it.
    controller->showManually();
    QTest::keyClick(controller->panelView(), Qt::Key_A);
    EXPECT_TRUE(controller->isPanelVisible());
}

TEST_F(ShelfPanelControllerTest, ARevealEndsOnTheNextTurnUnlessADropHoldsThePanel)
{
    makeController();
    controller->start();
    controller->handleGlobalFileDragEffect(ShelfFileDragDetectionEffect::reveal(qtPoint(0)));
    ASSERT_TRUE(controller->isPanelVisible());

    // The drag ends over the panel: the drop being delivered holds it.
    controller->handleLocalDropSessionChanged(true);
    EXPECT_TRUE(model().isDropTargeted());
    controller->handleGlobalFileDragEffect(ShelfFileDragDetectionEffect::endReveal());
    settle();
    EXPECT_TRUE(controller->isPanelVisible());
    controller->handleLocalDropSessionChanged(false);
    EXPECT_FALSE(model().isDropTargeted());
    EXPECT_FALSE(controller->isPanelVisible());

    // Ended elsewhere, the panel goes on the next turn.
    controller->handleGlobalFileDragEffect(ShelfFileDragDetectionEffect::reveal(qtPoint(0)));
    controller->handleGlobalFileDragEffect(ShelfFileDragDetectionEffect::endReveal());
    // Still up because the hide waits for the event loop. That turn gives a drop ending over the
    // panel time to report its session and hold it.
    EXPECT_TRUE(controller->isPanelVisible());
    settle();
    EXPECT_FALSE(controller->isPanelVisible());

    // Automatic reveal switched off: a canvas drag no longer brings up the shelf.
    controller->handleAutomaticRevealChanged(false);
    // The test makes both changes itself, the stored setting and the handler call, since there is
    // no monitor to pass one on to the controller.
    defaults.setValue(u"general.shelfAutoReveal"_qs, false);
    controller->setAcceptingCanvasDrag(true, qtPoint(0));
    EXPECT_FALSE(controller->isPanelVisible());
}

TEST_F(ShelfPanelControllerTest, CanvasDragsBringUpTheShelfOnThePointersScreen)
{
    makeController();
    controller->start();
    controller->hideManually();
    // The user had put the shelf away, but a canvas drag sets the choice back to automatic and
    // shows the panel, even with nothing on the shelf.
    controller->setAcceptingCanvasDrag(true, qtPoint(1));
    ASSERT_TRUE(controller->isPanelVisible());
    EXPECT_EQ(controller->manualVisibility(), Visibility::Automatic);
    EXPECT_EQ(controller->panelFrame().maxX(), screens[1].visible.maxX() - 14);
    // A reveal by the monitor during a canvas drag changes nothing.
    controller->handleGlobalFileDragEffect(ShelfFileDragDetectionEffect::reveal(qtPoint(0)));
    EXPECT_FALSE(controller->automaticRevealActive());
    // Ending the canvas drag hides the panel straight away. Had the reveal above been recorded, it
    // would still be holding the panel up here.
    controller->setAcceptingCanvasDrag(false, std::nullopt);
    EXPECT_FALSE(controller->isPanelVisible());
}

TEST_F(ShelfPanelControllerTest, CanvasDropZone)
{
    makeController();
    // Before start there is no zone, even for a point on a screen.
    EXPECT_TRUE(controller->canvasDropZone(qtPoint(0)).isNull());
    controller->start();
    // Hidden: the strip at the right edge where the shelf would come up.
    const QRectF zone = controller->canvasDropZone(qtPoint(0));
    ASSERT_FALSE(zone.isNull());
    EXPECT_LE(zone.width(), 24);
    EXPECT_LE(zone.height(), 120);
    // The zone is in Qt's coordinates and the visible area in the shelf's own, so it is converted
    // before the right edges are compared.
    EXPECT_NEAR(ShelfScreenSpace::current().fromQt(zone).maxX(), screens[0].visible.maxX(), 1);
    // A point on no screen.
    EXPECT_TRUE(controller->canvasDropZone(QPointF(-5000, -5000)).isNull());

    // Only the stored setting changes here, without the handler, so the zone must consult the
    // preferences when it is asked for. With reveal off a hidden shelf offers no strip.
    defaults.setValue(u"general.shelfAutoReveal"_qs, false);
    EXPECT_TRUE(controller->canvasDropZone(qtPoint(0)).isNull());
    // Visible: the panel itself, even with automatic reveal off.
    controller->showManually();
    EXPECT_EQ(controller->canvasDropZone(qtPoint(0)), QRectF(controller->panel()->geometry()));
}

TEST_F(ShelfPanelControllerTest, StartAndStopRunOnceAndStopForgetsTheUsersChoice)
{
    makeController();
    shelve({"a"});
    controller->start();
    controller->start();
    settle();
    EXPECT_TRUE(controller->isPanelVisible());
    controller->hideManually();
    // Taken after the hide, so that any announcement made by either stop would show up as a longer
    // list.
    const qsizetype calls = visibility.size();
    controller->stop();
    controller->stop();
    EXPECT_FALSE(controller->isStarted());
    EXPECT_FALSE(model().isWatchingFileReferences());
    EXPECT_EQ(controller->manualVisibility(), Visibility::Automatic);
    // Already hidden: no second "hidden".
    EXPECT_EQ(visibility.size(), calls);
    // While stopped, a request to show has no effect on the panel.
    controller->showManually();
    EXPECT_FALSE(controller->isPanelVisible());
    // Started again, the rule decides: the shelf has an item.
    controller->start();
    EXPECT_TRUE(controller->isPanelVisible());
}

TEST_F(ShelfPanelControllerTest, SnappingRemembersTheEdgeAndTheScreen)
{
    makeController();
    controller->start();
    controller->showManually();
    const ShelfRect &visible = screens[0].visible;
    // Dragged near the left edge, a third of the way up.
    const ShelfRect dragged{visible.x + 40, visible.y + visible.height / 3 - 72, 232, 144};
    // Moving the window directly stands in for the drag; snapping then works from where the window
    // is.
    controller->panel()->setGeometry(ShelfScreenSpace::current().toQt(dragged).toRect());
    controller->snapAndRememberPosition();
    // A new store over the same preferences, so what it loads must have been written there and not
    // just kept by the controller.
    const std::optional<ShelfPanelAnchor> anchor = ShelfPanelPositionStore(defaults).load();
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->edge, ShelfPanelAnchor::Edge::Left);
    EXPECT_EQ(anchor->screenID, std::optional<quint32>(7u));
    EXPECT_EQ(controller->panelFrame().minX(), visible.minX() + 14);
    EXPECT_EQ(controller->shadowPanel()->geometry(), controller->panel()->geometry().adjusted(-32, -32, 32, 32));

    // The saved place holds for the next show, on the saved screen.
    controller->hideManually();
    controller->showManually();
    EXPECT_EQ(controller->panelFrame().minX(), visible.minX() + 14);
}

TEST_F(ShelfPanelControllerTest, WithoutPlacementNoAnchorIsAppliedOrSaved)
{
    makeController(ShelfWindowPlatform::forPlatform(u"wayland"_qs, true));
    // Saved before start, so the controller has an anchor to find. The panel still comes up at the
    // right edge, 14 points in, which shows the saved left edge was not used.
    ShelfPanelPositionStore(defaults).save({ShelfPanelAnchor::Edge::Left, 0.5, 7u});
    controller->start();
    controller->showManually();
    ASSERT_TRUE(controller->isPanelVisible());
    EXPECT_EQ(controller->panelFrame().maxX(), screens[0].visible.maxX() - 14);
    controller->snapAndRememberPosition();
    // The panel is at the right, so if snapping had saved its place the stored edge would have
    // changed from left.
    EXPECT_EQ(ShelfPanelPositionStore(defaults).load()->edge, ShelfPanelAnchor::Edge::Left);
    controller->hideManually();
    // No hidden drop zone either.
    EXPECT_TRUE(controller->canvasDropZone(qtPoint(0)).isNull());
}

} // namespace
} // namespace zelvo
