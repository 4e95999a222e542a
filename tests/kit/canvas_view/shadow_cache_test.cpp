#include "kit/canvas_view/shadow_cache.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <gtest/gtest.h>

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

} // namespace
} // namespace zelvo
