#include "kit/canvas_view/shadow_cache.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace zelvo {
namespace {

/// The shadow of a card, drawn through `draw` under `transform` into a transparent image.
QImage shadowUnder(const QTransform &transform,
                   void (*draw)(QPainter &, const QRectF &, qreal, qreal, qreal, qreal))
{
    QImage image(420, 420, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setTransform(transform);
    draw(painter, QRectF(0, 0, 162, 146), 10, 10, 28, 0.5);
    return image;
}

/// The largest difference of alpha between the two images, and the sum of all of them.
std::pair<int, qint64> alphaDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    qint64 sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const int d = std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
            largest = std::max(largest, d);
            sum += d;
        }
    }
    return {largest, sum};
}

TEST(ShadowCacheTest, ATurnedShadowCopiedToWholePixelsLooksAsItsNinePiecesDrawnTurned)
{
    const struct
    {
        const char *what;
        double radians;
        double scale;
        QPointF at;
    } cases[] = {
        {"a lifted card at half zoom", 0.020943951023931952, 0.52, QPointF(120.3, 140.7)},
        {"a lifted card at full zoom", 0.020943951023931952, 1.04, QPointF(80.5, 60.25)},
        {"a steep turn", 0.5, 1.0, QPointF(150.1, 40.9)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTransform transform;
        transform.translate(c.at.x(), c.at.y());
        transform.rotateRadians(c.radians);
        transform.scale(c.scale, c.scale);
        const QImage pieces = shadowUnder(transform, &ShadowCache::paint);
        const auto [largest, sum] = alphaDifference(pieces, shadowUnder(transform, &ShadowCache::paintTurned));
        // Placed on a whole pixel, the soft edge moves by under half a pixel: a few steps of alpha at most, and less
        // in all than the same shadow drawn a whole pixel away.
        const qint64 shiftedSum =
            alphaDifference(pieces, shadowUnder(QTransform(transform).translate(1 / c.scale, 0), &ShadowCache::paint))
                .second;
        EXPECT_LE(largest, 3);
        EXPECT_LT(sum, shiftedSum);
    }
}


/// A lifted group's shadow: its inside is the centre of the shadow's pieces stretched, one colour everywhere, and its
/// pieces meet without a gap or an overlap (along a line through the middle the alpha climbs to that colour).
TEST(ShadowCacheTest, TheInsideOfALargeShadowIsOneColourMeetingItsEdgesWithoutAGapOrAnOverlap)
{
    // A shadow whose middle piece is a single pixel drawn one to one: the centre's colour as it is.
    QImage small(100, 100, QImage::Format_ARGB32_Premultiplied);
    small.fill(Qt::transparent);
    {
        QPainter painter(&small);
        ShadowCache::paint(painter, QRectF(30, 30, 21, 21), 10, 0, 12, 0.3);
    }
    const int centre = qAlpha(small.pixel(40, 40));
    ASSERT_GT(centre, 0);

    const struct
    {
        const char *what;
        double scale;
        QPointF at;
    } cases[] = {{"at half zoom, between pixels", 0.5, QPointF(10.3, 20.7)},
                 {"at full zoom", 1.0, QPointF(5, 5)},
                 {"zoomed in, between pixels", 1.7, QPointF(3.25, 2.5)}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QImage image(900, 700, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            painter.translate(c.at);
            painter.scale(c.scale, c.scale);
            ShadowCache::paint(painter, QRectF(20, 20, 440, 320), 10, 0, 12, 0.3);
        }
        // The inside, well away from the rounded edges.
        const QRect inside = QTransform().translate(c.at.x(), c.at.y()).scale(c.scale, c.scale)
                                 .mapRect(QRectF(60, 60, 360, 240)).toAlignedRect().adjusted(2, 2, -2, -2);
        for (int y = inside.top(); y <= inside.bottom(); y += 7) {
            for (int x = inside.left(); x <= inside.right(); x += 5)
                ASSERT_EQ(qAlpha(image.pixel(x, y)), centre) << x << "," << y;
        }
        // A row through the middle, from outside the shadow to its centre.
        const int row = inside.center().y();
        int previous = 0;
        for (int x = 0; x <= inside.center().x(); ++x) {
            const int alpha = qAlpha(image.pixel(x, row));
            // Where two pieces share a pixel, each covering part of it, the second blends over the first: a step or
            // two below its neighbours. A pixel missed or covered twice would be far off.
            ASSERT_GE(alpha, previous - 3) << x;
            ASSERT_LE(alpha, centre) << x;
            previous = std::max(previous, alpha);
        }
    }
}

} // namespace
} // namespace zelvo
