// Storing the viewport: one write per burst of changes on the manual clock, the pending write flushed when the view
// is retired, nothing in an archived space; and the zoom steps' limits.

#include "kit/canvas_model/canvas_zoom.h"
#include "tests/kit/coordinator/attachment_fake_view.h"
#include "tests/kit/coordinator/coordinator_fixture.h"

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
