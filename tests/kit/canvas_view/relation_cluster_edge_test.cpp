/*
 * Checks how the edges of a cluster become an image and when that image is replaced. The layer
 * builds a key from its segments, viewport and colours and submits it; the renderer queues a drain
 * through its scheduler, and the drain renders the newest request. The tests pass in a scheduler
 * that holds the drain back, then run it and process Qt's events before they look at what was
 * delivered. Later tests cover the area that is rendered and compare the layer's own painting with
 * its whole bitmap.
 */
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/relation_cluster_edge_layer.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace zelvo {
namespace {

using Key = AssertedClusterEdgeRenderer::Key;

AssertedEdgeSegment segment(QPointF from, QPointF to, bool dimmed = false)
{
    // The inner points lie on the line at a quarter and three quarters of the way, so the segment
    // runs straight: from (0, 0) to (100, 100) they are (25, 25) and (75, 75).
    return {from, from + (to - from) * 0.25, from + (to - from) * 0.75, to, dimmed};
}

/// Holds drains back until the test runs them, so a burst can be submitted while one render is "running".
struct HeldScheduler
{
    // Shared with the function that scheduler() hands out, so the renderer's copy of it and the
    // test work on one list, and the list lives as long as either needs it.
    std::shared_ptr<QList<std::function<void()>>> queued = std::make_shared<QList<std::function<void()>>>();
    AssertedClusterEdgeRenderer::Scheduler scheduler()
    {
        return [queued = queued](std::function<void()> work) { queued->append(std::move(work)); };
    }
    void runAll()
    {
        // Each piece of work leaves the list before it runs and the list is looked at again
        // afterwards, so work queued by a running piece is run too.
        while (!queued->isEmpty())
            queued->takeFirst()();
        QCoreApplication::processEvents();
    }
};

TEST(ClusterEdgeRenderer, PixelBudgetIsNeverExceeded)
{
    struct Case
    {
        const char *name;
        QRectF rect;
        double scale;
        QSize expected;
    };
    // An empty expected size means that only the limits are checked. The first row is exact: 100
    // by 50 at scale 1 with two pixels per point gives 200 by 100. The sliver would be 1.6 by
    // 800,000 pixels, so shrinking it must not take its width below 1.
    const Case cases[] = {
        {"small", QRectF(0, 0, 100, 50), 1, QSize(200, 100)},
        {"rounding up after the cap would overshoot", QRectF(0, 0, 3001, 1999), 1, QSize()},
        {"far zoom on a large cluster", QRectF(0, 0, 5000, 5000), 8, QSize()},
        {"a thin sliver", QRectF(0, 0, 0.2, 100000), 4, QSize()},
    };
    for (const Case &c : cases) {
        const auto size = AssertedClusterEdgeRenderer::pixelSize({1, c.rect, c.scale, 2, Qt::black, Qt::red});
        ASSERT_TRUE(size) << c.name;
        // Multiplied as double, because an oversized result could overflow int: 5000 points at
        // scale 8 and two pixels per point would be 80,000 pixels a side.
        EXPECT_LE(double(size->width()) * size->height(), AssertedClusterEdgeRenderer::pixelBudget) << c.name;
        EXPECT_GE(size->width(), 1);
        EXPECT_GE(size->height(), 1);
        if (!c.expected.isEmpty())
            EXPECT_EQ(*size, c.expected) << c.name;
    }
    // A rectangle without width has no pixel size at all, rather than one rounded up to 1.
    EXPECT_FALSE(AssertedClusterEdgeRenderer::pixelSize({1, QRectF(0, 0, 0, 10), 1, 2, Qt::black, Qt::red}));
}

TEST(ClusterEdgeRenderer, RenderedImageShowsTheSegmentsTopDown)
{
    const Key key{1, QRectF(100, 100, 100, 100), 1, 1, Qt::black, Qt::red};
    // The key's rectangle starts at (100, 100), so the line at y = 110 lands in row 10 of the
    // image.
    const auto image = AssertedClusterEdgeRenderer::render(key, {segment(QPointF(100, 110), QPointF(200, 110))});
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(100, 100));
    int inked = 0;
    for (int x = 0; x < 100; ++x)
        inked += qAlpha(image->pixel(x, 10)) > 0;
    EXPECT_GT(inked, 20) << "dashed line along the row of y = 110";
    // An image drawn upside down would have its line about here.
    EXPECT_EQ(qAlpha(image->pixel(50, 90)), 0);
}

TEST(ClusterEdgeRenderer, ABurstRendersTheFirstAndTheLastOnly)
{
    HeldScheduler held;
    auto renderer = AssertedClusterEdgeRenderer::create(held.scheduler());
    QStringList delivered;
    auto submit = [&](quint64 version) {
        renderer->submit({version, QRectF(0, 0, 10, 10), 1, 1, Qt::black, Qt::red}, {segment({0, 0}, {10, 10})},
                         [&](const Key &key, const std::optional<QImage> &) {
                             delivered.append(QString::number(key.segmentsVersion));
                         });
    };
    submit(1);
    ASSERT_EQ(held.queued->size(), 1);
    // The drain starts: it takes job 1, and while it renders two more arrive.
    auto drain = held.queued->takeFirst();
    // The drain has been taken from the queue but not called yet, so versions 2 and 3 replace the
    // waiting job. When it runs it finds only version 3: one render and one delivery.
    submit(2);
    submit(3);
    EXPECT_TRUE(held.queued->isEmpty()) << "a drain is already running";
    drain();
    QCoreApplication::processEvents();
    EXPECT_EQ(delivered, QStringList({"3"})) << "job 1 was taken by nobody yet: the running drain renders the newest";
    EXPECT_EQ(renderer->renderCount(), 1);
}

TEST(ClusterEdgeLayer, StaleImagesAreDroppedAndTheNewestShown)
{
    HeldScheduler held;
    AssertedClusterEdgeLayer layer("g", nullptr, held.scheduler());
    layer.viewport = AssertedClusterEdgeLayer::Viewport{QRectF(0, 0, 400, 400), 1, 1};
    layer.setStaticSegments({segment({10, 10}, {100, 100})});
    layer.renderIfNeeded();
    // Copied, because the requests below replace the key the layer holds.
    const Key first = *layer.requestedKey();
    // The drain of the first request starts before the next two requests arrive.
    auto drain = held.queued->takeFirst();
    std::optional<QImage> firstImage;
    layer.setStaticSegments({segment({10, 10}, {120, 100})});
    layer.renderIfNeeded();
    layer.setStaticSegments({segment({10, 10}, {140, 100})});
    layer.renderIfNeeded();
    drain();
    QCoreApplication::processEvents();
    ASSERT_TRUE(layer.renderedKey());
    // Each change of segments raised the version by one, so the third set carries 3.
    EXPECT_EQ(layer.renderedKey()->segmentsVersion, 3u);
    EXPECT_NE(*layer.renderedKey(), first);
    EXPECT_EQ(layer.renderer().renderCount(), 1) << "the middle request was never rendered";
    EXPECT_TRUE(layer.bitmap());
}

TEST(ClusterEdgeLayer, KeysDecideWhenToRender)
{
    HeldScheduler held;
    // Fixes the starting colours, so that the switch to dark below is a real change.
    AppearanceScope light(Appearance::Light);
    AssertedClusterEdgeLayer layer("g", nullptr, held.scheduler());
    const QList<AssertedEdgeSegment> segments{segment({10, 10}, {100, 100})};
    layer.renderIfNeeded();
    EXPECT_FALSE(layer.requestedKey()) << "no viewport, no render";
    layer.viewport = AssertedClusterEdgeLayer::Viewport{QRectF(0, 0, 400, 400), 1, 2};
    layer.setStaticSegments(segments);
    layer.renderIfNeeded();
    held.runAll();
    const int renders = layer.renderer().renderCount();
    EXPECT_EQ(renders, 1);

    layer.setStaticSegments(segments);
    EXPECT_EQ(layer.segmentsVersion(), 1u) << "same segments, same version";
    layer.viewport->rect = QRectF(0.2, 0.1, 400, 400); // the clipped, integral rectangle stays the same
    layer.renderIfNeeded();
    held.runAll();
    EXPECT_EQ(layer.renderer().renderCount(), renders);

    {
        // Dark holds only while applyAppearance runs, and the render is asked for after the scope
        // has ended. The new image therefore depends on the layer keeping the colours it took
        // here.
        AppearanceScope dark(Appearance::Dark);
        layer.applyAppearance();
    }
    layer.renderIfNeeded();
    held.runAll();
    EXPECT_EQ(layer.renderer().renderCount(), renders + 1) << "new colours, one new image";

    // Even grown by a quarter of its size, this view begins at 4900, far from segments that end at
    // 100.
    layer.viewport->rect = QRectF(5000, 5000, 400, 400);
    layer.renderIfNeeded();
    EXPECT_TRUE(held.queued->isEmpty()) << "outside the grown visible area: cleared, nothing queued";
    EXPECT_FALSE(layer.bitmap());

    layer.setStaticSegments({});
    EXPECT_FALSE(layer.renderedKey());
    EXPECT_FALSE(layer.requestedKey());
    // The view reaches the old place of the segments again, which shows that it is their absence
    // that prevents a request.
    layer.viewport->rect = QRectF(0, 0, 400, 400);
    layer.renderIfNeeded();
    EXPECT_FALSE(layer.requestedKey()) << "nothing to draw until segments return";
}

TEST(ClusterEdgeLayer, RenderRectangle)
{
    EXPECT_EQ(AssertedClusterEdgeLayer::renderRect(QRectF(0, 0, 400, 200), QRectF()), QRectF());
    // The visible area grows by a quarter of its size on each side, 100 across and 50 down, and
    // cuts off bounds that reach further.
    EXPECT_EQ(AssertedClusterEdgeLayer::renderRect(QRectF(0, 0, 400, 200), QRectF(-1000, -1000, 5000, 5000)),
              QRectF(-100, -50, 600, 300));
    // Small bounds get a margin and are rounded outwards to whole numbers. With a margin of 3,
    // 10.5 to 40.5 becomes 7.5 to 43.5 and then 7 to 44, a width of 37.
    EXPECT_EQ(AssertedClusterEdgeLayer::renderRect(QRectF(0, 0, 400, 200), QRectF(10.5, 20.5, 30, 30)),
              QRectF(7, 17, 37, 37));
}

} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

TEST(ClusterEdgeLayer, ItsImageDrawnWhereItsSegmentsRunShowsWhatDrawingItWholeShows)
{
    const AppearanceScope light(Appearance::Light);
    const struct
    {
        const char *name;
        AssertedClusterEdgeLayer::Viewport viewport;
        qreal scale;
        QPointF offset;
    } cases[] = {
        {"at its resolution on whole pixels", {QRectF(0, 0, 900, 700), 1, 1}, 1, QPointF(-40, -30)},
        {"zoomed out between pixels", {QRectF(0, 0, 2000, 1500), 0.45, 1}, 0.45, QPointF(-17.3, -9.6)},
        {"on a dense screen", {QRectF(0, 0, 900, 700), 1, 2}, 1, QPointF(-12.5, -3.25)},
        {"made smaller by the pixel budget", {QRectF(0, 0, 9000, 7000), 1, 2}, 0.1, QPointF(2.2, 1.7)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new scheduler and layer for each case, so no image or kept piece carries over from the
        // one before.
        HeldScheduler held;
        AssertedClusterEdgeLayer layer("g", nullptr, held.scheduler());
        layer.viewport = c.viewport;
        const QRectF r = c.viewport.rect;
        // A star from a hub near the middle: a straight line, a bent one, and one that runs far beyond the view.
        const QPointF hub = r.center() - QPointF(r.width() / 7, r.height() / 9);
        layer.setStaticSegments({segment(hub, r.topLeft() + QPointF(r.width() * 0.1, r.height() * 0.05)),
                                 {hub, hub + QPointF(r.width() * 0.3, -r.height() * 0.4),
                                  hub + QPointF(r.width() * 0.45, r.height() * 0.1),
                                  r.bottomRight() - QPointF(r.width() * 0.05, r.height() * 0.2), true},
                                 segment(hub, r.bottomLeft() + QPointF(-r.width() * 3, r.height() * 2))});
        layer.renderIfNeeded();
        held.runAll();
        ASSERT_TRUE(layer.bitmap());
        // Draws the same bitmap in two ways under one transform: whole into its frame as the
        // reference, or through the layer's paint.
        const auto draw = [&](bool whole) {
            QImage image(QSize(900, 700), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.translate(c.offset);
            painter.scale(c.scale, c.scale);
            if (whole) {
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                painter.drawImage(layer.bitmapFrame(), *layer.bitmap());
            } else {
                // The layer paints in its own coordinates and needs its position added;
                // bitmapFrame is used above without that step.
                painter.translate(layer.position());
                layer.paint(painter);
            }
            return image;
        };
        const QImage drawn = draw(false);
        // Guards the comparison below, which two empty drawings would also pass.
        QImage blank(drawn.size(), drawn.format());
        blank.fill(Qt::white);
        EXPECT_FALSE(drawn == blank) << "the segments show";
        // Clipped to where the segments run, the engine filters the image on another path, which may round a pixel a
        // few levels apart; a piece of ink left out would be off by far more.
        const QImage whole = draw(true);
        int largest = 0;
        for (int y = 0; y < whole.height(); ++y) {
            for (int x = 0; x < whole.width(); ++x)
                largest = std::max(largest, std::abs(qGray(whole.pixel(x, y)) - qGray(drawn.pixel(x, y))));
        }
        EXPECT_LE(largest, 6);
        // Drawn again under the same transform, from the pieces it kept.
        EXPECT_TRUE(draw(false) == drawn);
    }
}

} // namespace
} // namespace zelvo
