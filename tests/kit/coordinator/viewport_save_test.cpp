// Storing the viewport: one write per burst of changes on the manual clock, the pending write flushed when the view
// is retired, nothing in an archived space; and the zoom steps' limits.

#include "kit/coordinator/core/stored_viewport_writes.h"
#include "kit/canvas_model/canvas_zoom.h"
#include "tests/kit/coordinator/attachment_fake_view.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/held_database.h"
#include "tests/support/statements_by_thread.h"
#include "kit/database/database.h"

#include <chrono>

namespace zelvo::test {
namespace {

using std::chrono::milliseconds;

class ViewportSaveTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        // Every write of the stored viewport leaves a row behind.
        execute("CREATE TABLE viewport_writes (viewport TEXT)");
        execute("CREATE TRIGGER viewport_written AFTER UPDATE OF canvas_viewport ON sessions "
                "BEGIN INSERT INTO viewport_writes VALUES (NEW.canvas_viewport); END");
    }

    QStringList writes()
    {
        StoredViewportWrites::waitForWrites();
        QStringList result;
        queue->read([&](Database &db) {
            for (const Row &row : db.fetchAll("SELECT viewport FROM viewport_writes ORDER BY rowid"))
                result.append(row.value(u"viewport").toText());
        });
        return result;
    }

    static QString stored(double x, double y, double scale) { return CanvasViewport{x, y, scale}.toStoredJson(); }
};

TEST_F(ViewportSaveTest, ABurstOfReportsIsWrittenOnceWithTheLastViewportHalfASecondAfterIt)
{
    const struct
    {
        const char *name;
        int reports;
        int gapMs;
    } cases[] = {
        {"one report", 1, 0},
        {"ten reports within 0.3 s", 10, 30},
        {"a thousand reports at gesture rate", 1000, 1},
        {"reports 0.49 s apart still one burst", 4, 490},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        execute("DELETE FROM viewport_writes");
        const auto coordinator = open();
        for (int i = 1; i <= c.reports; ++i) {
            coordinator->viewLink().viewDidChangeViewport({double(i), -20.5, 1.25});
            if (i < c.reports)
                clock->advance(milliseconds(c.gapMs));
        }
        clock->advance(milliseconds(499));
        EXPECT_EQ(writes(), QStringList()) << "nothing before the delay has passed";
        clock->advance(milliseconds(1));
        EXPECT_EQ(writes(), QStringList({stored(c.reports, -20.5, 1.25)}));
        clock->advance(milliseconds(5000));
        EXPECT_EQ(writes().size(), 1);
    }
}

TEST_F(ViewportSaveTest, TwoBurstsApartAreTwoWrites)
{
    const auto coordinator = open();
    coordinator->viewLink().viewDidChangeViewport({1, 1, 1});
    clock->advance(milliseconds(600));
    coordinator->viewLink().viewDidChangeViewport({2, 2, 2});
    clock->advance(milliseconds(600));
    EXPECT_EQ(writes(), QStringList({stored(1, 1, 1), stored(2, 2, 2)}));
}

TEST_F(ViewportSaveTest, RetiringTheViewWritesThePendingViewportAtOnceAndOnlyOnce)
{
    const struct
    {
        const char *name;
        bool pending;
        QStringList expected;
    } cases[] = {
        {"a save pending", true, {CanvasViewport{7, 8, 2}.toStoredJson()}},
        {"nothing pending", false, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        execute("DELETE FROM viewport_writes");
        const auto coordinator = open();
        FakeCanvasView view;
        coordinator->attach(&view);
        if (c.pending)
            coordinator->viewLink().viewDidChangeViewport({7, 8, 2});
        Q_EMIT view.aboutToRetire();
        EXPECT_EQ(writes(), c.expected);
        clock->advance(milliseconds(1000));
        EXPECT_EQ(writes(), c.expected) << "the delayed save does not write a second time";
    }
}

// The writes run on the viewport writer's worker: the GUI thread runs no statement of them, and what lands is what the
// synchronous write stored (the last viewport of the burst, then the flushed one).
TEST_F(ViewportSaveTest, TheWritesRunOffTheGuiThread)
{
    const auto coordinator = open();
    coordinator->viewLink().adoptStoredViewport(StoredViewportRead{});
    StatementsByThread statements(queue, {QStringLiteral("canvas_viewport")});
    coordinator->viewLink().viewDidChangeViewport({1, 2, 1});
    coordinator->viewLink().viewDidChangeViewport({3, 4, 1});
    clock->advance(milliseconds(500));
    coordinator->viewLink().viewDidChangeViewport({5, 6, 2});
    coordinator->viewLink().flushViewportSave();
    EXPECT_EQ(writes(), QStringList({stored(3, 4, 1), stored(5, 6, 2)}));
    statements.stop();
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();
    EXPECT_TRUE(statements.onWorkers().join(u'\n').contains(QLatin1String("UPDATE")));
}

// A space left and opened again before its write landed reads the viewport on its way, and the writes land in the
// order they were asked for, whichever link asked.
TEST_F(ViewportSaveTest, AViewportOnItsWayIsWhatTheSpaceReadsAndTheWritesLandInOrder)
{
    auto left = open();
    left->viewLink().adoptStoredViewport(StoredViewportRead{});
    const auto reopened = open();
    // The database is held by another thread, so no write can land until the test lets it go.
    HeldDatabase held(queue);
    left->viewLink().persistViewport({1, 1, 1});
    left->viewLink().persistViewport({2, 2, 2});
    left.reset();
    // The next opening of the space reads its viewport: the link is new and knows nothing yet.
    reopened->viewLink().adoptStoredViewport(StoredViewportRead::read(queue, sessionId));
    EXPECT_EQ(reopened->viewLink().storedViewport(), (CanvasViewport{2, 2, 2}));
    reopened->viewLink().persistViewport({3, 3, 3});
    EXPECT_EQ(StoredViewportRead::read(queue, sessionId).json, stored(3, 3, 3));
    held.release();

    EXPECT_EQ(writes(), QStringList({stored(1, 1, 1), stored(2, 2, 2), stored(3, 3, 3)}));
    EXPECT_FALSE(StoredViewportWrites::pending(queue.get(), sessionId));
    EXPECT_EQ(StoredViewportRead::read(queue, sessionId).json, stored(3, 3, 3));
}

// Quitting right after a pan: the view retires (its pending save is flushed), the space is released, and the pools are
// drained as the application does on its way out: the last viewport is stored.
TEST_F(ViewportSaveTest, QuittingRightAfterAPanStoresTheLastViewport)
{
    {
        const auto coordinator = open();
        FakeCanvasView view;
        coordinator->attach(&view);
        coordinator->viewLink().viewDidChangeViewport({40, 50, 1.5});
        Q_EMIT view.aboutToRetire();
    }
    processEvents();
    NamedPools::drain();
    const std::optional<QString> text = SessionStore(queue).session(sessionId).canvasViewport;
    ASSERT_TRUE(text);
    EXPECT_EQ(CanvasViewport::fromStoredJson(*text), (CanvasViewport{40, 50, 1.5}));
}

// A write that fails leaves the store as it was, and the link knows the store's viewport again; a later write that
// succeeds is kept.
TEST_F(ViewportSaveTest, AFailedWriteLeavesTheLinkWithWhatTheStoreHolds)
{
    const QString before = stored(9, 9, 1);
    execute("UPDATE sessions SET canvas_viewport = ? WHERE id = ?", {before, sessionId});
    const auto coordinator = open();
    coordinator->viewLink().adoptStoredViewport(StoredViewportRead{before});
    execute("CREATE TRIGGER refuse_viewport BEFORE UPDATE OF canvas_viewport ON sessions "
            "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    coordinator->viewLink().persistViewport({1, 2, 3});
    StoredViewportWrites::waitForWrites();
    processEvents();
    EXPECT_EQ(coordinator->viewLink().storedViewport(), (CanvasViewport{9, 9, 1}));
    EXPECT_EQ(SessionStore(queue).session(sessionId).canvasViewport, before);

    execute("DROP TRIGGER refuse_viewport");
    coordinator->viewLink().persistViewport({4, 5, 6});
    StoredViewportWrites::waitForWrites();
    processEvents();
    EXPECT_EQ(coordinator->viewLink().storedViewport(), (CanvasViewport{4, 5, 6}));
    EXPECT_EQ(SessionStore(queue).session(sessionId).canvasViewport, stored(4, 5, 6));
}

// A viewport on its way when the space is archived: both writes land, neither undoes the other, and a viewport asked
// for once the space reads as archived is not written.
TEST_F(ViewportSaveTest, AViewportOnItsWayAndAnArchiveBothLand)
{
    const auto coordinator = open();
    coordinator->viewLink().adoptStoredViewport(StoredViewportRead{});
    HeldDatabase held(queue);
    coordinator->viewLink().persistViewport({7, 7, 1});
    QCoro::Task<bool> archiving = coordinator->watching().archiveCurrentSession();
    coordinator->viewLink().persistViewport({8, 8, 1});
    held.release();

    EXPECT_TRUE(QCoro::waitFor(std::move(archiving)));
    EXPECT_FALSE(writes().contains(stored(8, 8, 1)));
    const SessionRecord record = SessionStore(queue).session(sessionId);
    EXPECT_EQ(record.status, SessionRecord::Status::Archived);
    EXPECT_EQ(record.canvasViewport, stored(7, 7, 1));
}

TEST_F(ViewportSaveTest, AnArchivedSpaceFollowsTheScaleButNeverWrites)
{
    execute("UPDATE sessions SET status = 'archived' WHERE id = ?", {sessionId});
    const auto coordinator = open();
    FakeCanvasView view;
    coordinator->attach(&view);
    coordinator->viewLink().viewDidChangeViewport({1, 2, 3});
    EXPECT_EQ(coordinator->viewLink().canvasScale(), 3);
    clock->advance(milliseconds(1000));
    Q_EMIT view.aboutToRetire();
    EXPECT_EQ(writes(), QStringList());
}

TEST_F(ViewportSaveTest, ZoomStepsAreOfferedUpToTheLimitsOfTheLastReportedScale)
{
    const struct
    {
        double scale;
        bool canZoomIn;
        bool canZoomOut;
    } cases[] = {
        {1.0, true, true}, {3.998, true, true}, {3.999, false, true}, {4.0, false, true},
        {0.2511, true, true}, {0.251, true, false}, {0.25, true, false},
    };
    const auto coordinator = open();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        coordinator->viewLink().viewDidChangeViewport({0, 0, c.scale});
        EXPECT_EQ(coordinator->viewLink().canZoomIn(), c.canZoomIn);
        EXPECT_EQ(coordinator->viewLink().canZoomOut(), c.canZoomOut);
    }
}

TEST_F(ViewportSaveTest, APanOfUnchangedScaleNotifiesNoScaleObserverButIsStillSaved)
{
    const auto coordinator = open();
    coordinator->viewLink().viewDidChangeViewport({0, 0, 2});
    clock->advance(milliseconds(600));
    int scaleChanges = 0;
    QObject::connect(&coordinator->viewLink(), &ViewLink::fieldChanged, [&](ViewLink::Field field) {
        scaleChanges += field == ViewLink::Field::canvasScale;
    });
    coordinator->viewLink().viewDidChangeViewport({50, 60, 2});
    clock->advance(milliseconds(600));
    EXPECT_EQ(scaleChanges, 0);
    EXPECT_EQ(writes().last(), stored(50, 60, 2));
}

TEST_F(ViewportSaveTest, WithoutAViewTheZoomStepsDoNothing)
{
    const auto coordinator = open();
    EXPECT_FALSE(coordinator->viewLink().zoomIn());
    EXPECT_FALSE(coordinator->viewLink().zoomOut());
    EXPECT_FALSE(coordinator->viewLink().zoomReset());
    EXPECT_EQ(coordinator->viewLink().canvasScale(), 1.0);
}

} // namespace
} // namespace zelvo::test
