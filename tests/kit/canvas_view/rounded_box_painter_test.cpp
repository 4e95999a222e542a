/*
 * Compares the cheap way of drawing a rounded box with the path drawing of a layer part, pixel by
 * pixel. The same box goes through `draw` twice, once each way, and `compare` reduces the two
 * images to their largest channel difference and a count of pixels beyond a tolerance. Further
 * tests cover boxes the cheap painter has to refuse, returning false and leaving the image
 * untouched, and a group layer that drops its labels at small zooms while its region stays
 * visible.
 */
#include "kit/canvas_view/rounded_box_painter.h"

#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/layer_part.h"
#include "kit/database/group_record.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPixmap>

namespace zelvo {
namespace {

using testing_canvas_view::fixedMeasurer;

struct Difference
{
    int largest = 0;
    qint64 pixelsOver = 0; // pixels with a channel off by more than the tolerance
};

// Walks the size of `a`, so `b` must be at least as large, and both need a 32-bit format because
// the scan lines are read as QRgb. A pixel's difference is that of its worst channel, not a sum:
// channels off by 3, 9 and 1 count as 9.
Difference compare(const QImage &a, const QImage &b, int tolerance)
{
    Difference difference;
    for (int y = 0; y < a.height(); ++y) {
        const auto *pa = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *pb = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int d = qMax(qMax(qAbs(qRed(pa[x]) - qRed(pb[x])), qAbs(qGreen(pa[x]) - qGreen(pb[x]))),
                               qMax(qAbs(qBlue(pa[x]) - qBlue(pb[x])), qAbs(qAlpha(pa[x]) - qAlpha(pb[x]))));
            difference.largest = qMax(difference.largest, d);
            difference.pixelsOver += d > tolerance ? 1 : 0;
        }
    }
    return difference;
}

/// The box drawn on a light backdrop under `transform`, by the cheap painter or by the part's own path drawing.
QImage draw(const LayerPart &box, const QTransform &transform, bool cheap, qreal ratio = 1)
{
    // A ratio of 2 gives 800 by 600 pixels for the same 400 by 300 logical area, so a box keeps
    // its coordinates and only the density changes.
    QImage image(QSize(400, 300) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(QColor(0xF4, 0xF5, 0xF7));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setWorldTransform(transform);
    if (cheap) {
        // The return value tells whether the box was drawn at all; on false the image would hold
        // nothing but the backdrop.
        EXPECT_TRUE(RoundedBoxPainter::paint(painter, box.frame, box.cornerRadius, box.background, box.borderColor,
                                             box.borderWidth));
    } else {
        box.paint(painter, *fixedMeasurer());
    }
    painter.end();
    // Leaves the premultiplied format, so that `compare` sees plain colour channels.
    return image.convertToFormat(QImage::Format_ARGB32);
}

LayerPart boxOf(QRectF frame, qreal radius, QColor fill, QColor border = Qt::transparent, qreal borderWidth = 0)
{
    LayerPart part;
    part.frame = frame;
    part.cornerRadius = radius;
    part.background = fill;
    part.borderColor = border;
    part.borderWidth = borderWidth;
    return part;
}

TEST(RoundedBoxPainterTest, DrawsWhatThePathDrawsWhenEdgesLandOnDevicePixels)
{
    const QColor region = QColor::fromRgbF(0x23 / 255.0, 0x25 / 255.0, 0x2C / 255.0, 0.045);
    const QColor accent(0x42, 0x57, 0xB5);
    const QColor hairline = QColor::fromRgbF(0x23 / 255.0, 0x25 / 255.0, 0x2C / 255.0, 0.09);
    struct Case
    {
        const char *name;
        LayerPart box;
        QTransform transform;
        qreal ratio;
        // Largest channel difference anywhere.
        int tolerance = 8;
    };
    // The transforms put the box edges on whole device pixels. In the zoomed-out case x runs from
    // 40 * 0.5 - 10 = 10 to 310 and y from 26 to 226, while the border shrinks to 0.75 of a pixel,
    // which is why that case alone raises the tolerance from 8 to 24.
    const Case cases[] = {
        {"a region at 100 %", boxOf({20, 10, 300, 220}, 16, region), QTransform(), 1},
        {"a region with the hover border", boxOf({20, 10, 300, 220}, 16, region, accent, 1.5), QTransform(), 1},
        {"a white chip with a hairline", boxOf({30, 40, 150, 25}, 9, Qt::white, hairline, 0.5), QTransform(), 1},
        {"an opaque box zoomed in", boxOf({10, 10, 140, 100}, 16, accent), QTransform::fromScale(2, 2), 1},
        // A border under a device pixel wide comes out a shade lighter along a long stroke than in a corner image.
        {"a bordered box zoomed out and moved", boxOf({40, 40, 600, 400}, 16, Qt::white, accent, 1.5),
         QTransform::fromTranslate(-10, 6).scale(0.5, 0.5), 1, 24},
        {"square corners", boxOf({20, 20, 200, 100}, 0, accent, Qt::black, 2), QTransform(), 1},
        {"on a double-density device", boxOf({20, 10, 150, 100}, 9, Qt::white, hairline, 0.5), QTransform(), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage path = draw(c.box, c.transform, false, c.ratio);
        const QImage cheap = draw(c.box, c.transform, true, c.ratio);
        // Only the largest difference is read, so the tolerance of 0 handed to `compare` has no
        // effect here.
        EXPECT_LE(compare(path, cheap, 0).largest, c.tolerance);
    }
}

TEST(RoundedBoxPainterTest, OffPixelEdgesDifferOnlyAlongTheOutline)
{
    // A box between device pixels is snapped to them: the edge rows change, nothing inside.
    const LayerPart box = boxOf({20.4, 10.6, 300.3, 220.2}, 16, QColor(0x42, 0x57, 0xB5));
    // The factor leaves edges between pixels: the top lands at 10.6 * 1.37 = 14.52.
    const QTransform zoom = QTransform::fromScale(1.37, 1.37);
    const Difference difference = compare(draw(box, zoom, false), draw(box, zoom, true), 24);
    // About 1426 device pixels. Staying below it allows less than one differing pixel per pixel of
    // outline length, which a changed interior would soon exceed; the check above zero shows that
    // snapping does make a difference.
    const double perimeter = 2 * (300.3 + 220.2) * 1.37;
    EXPECT_GT(difference.pixelsOver, 0);
    EXPECT_LT(double(difference.pixelsOver), perimeter);
}

TEST(RoundedBoxPainterTest, LeavesRotatedUnevenAndTinyBoxesToThePath)
{
    const LayerPart box = boxOf({20, 20, 200, 100}, 16, Qt::blue);
    struct Case
    {
        const char *name;
        QTransform transform;
        QRectF frame;
    };
    // The last frame is 20 by 9, while two corners of radius 16 side by side need 32.
    const Case cases[] = {
        {"rotated", QTransform().rotate(10), box.frame},
        {"scaled unevenly", QTransform::fromScale(1, 2), box.frame},
        {"smaller than its corners", QTransform(), QRectF(20, 20, 20, 9)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImage image(300, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setWorldTransform(c.transform);
        EXPECT_FALSE(RoundedBoxPainter::paint(painter, c.frame, 16, Qt::blue, Qt::transparent, 0));
        painter.end();
        // (100, 60) lies inside both the rotated and the stretched box, so a box drawn despite the
        // refusal would turn it blue.
        EXPECT_EQ(image.pixel(100, 60), QColor(Qt::white).rgb()) << "nothing drawn";
    }
}

TEST(RoundedBoxPainterTest, GroupLabelsAreLeftOutOnlyWhenTooSmallToRead)
{
    GroupRecord group;
    group.id = QStringLiteral("G");
    group.name = QStringLiteral("Invoices");
    group.w = 400;
    group.h = 300;
    GroupLayer layer(group.id, nullptr, fixedMeasurer());
    layer.apply(group, 3, 0, std::nullopt, std::nullopt, GroupLayer::ThumbnailRole::None);
    layer.setGroupFrame(QRectF(0, 0, 400, 300));
    // The limit for readable text lies somewhere between 0.3 and 0.5; the steps do not pin it down
    // further.
    for (const double scale : {1.0, 0.5, 0.3, 0.1}) {
        SCOPED_TRACE(scale);
        int texts = 0;
        LayerPart::setTextRecorder([&texts](const QRectF &) { ++texts; });
        QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.scale(scale, scale);
        layer.paint(painter);
        painter.end();
        // The recorder refers to `texts`, which ends with this pass of the loop, so it has to be
        // removed before then.
        LayerPart::setTextRecorder(nullptr);
        if (scale >= 0.5)
            EXPECT_GE(texts, 2) << "title and count";
        else
            EXPECT_EQ(texts, 0);
        // The region shows at every zoom.
        EXPECT_NE(image.pixel(int(200 * scale), int(200 * scale)), QColor(Qt::white).rgb());
    }
}

} // namespace
} // namespace zelvo
