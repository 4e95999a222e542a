/*
 * Checks that painting in bands leaves the same pixels as one plain QPainter call. For a
 * comparison, the same format, background, transform and opacity go through bandedPaintedOver
 * twice, once with the plain call and once with the banded one, and bandedFirstDifference then
 * looks for a pixel that disagrees. Three tests do this for rounded fills, image slices and turned
 * pixmaps over a shared table of surfaces. The remaining test covers the opposite outcome, where
 * the rounded fill declines and must leave the image as it was.
 */
#include "kit/canvas_view/banded_painting.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTransform>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo {
namespace {

/// What `paint` draws under `transform` at `opacity` over `background`, in an image of the given format.
QImage bandedPaintedOver(QImage::Format format, const QColor &background, const QTransform &transform, qreal opacity,
                   const std::function<void(QPainter &)> &paint)
{
    QImage image(640, 480, format);
    image.fill(background);
    QPainter painter(&image);
    // Both hints are on before the callback runs, so a callback that wants another setting has to
    // change it on the painter it receives, as the pixmap test does for smoothing.
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setTransform(transform);
    painter.setOpacity(opacity);
    paint(painter);
    return image;
}

/// The first pixel where the images differ, as "x,y a b", or empty.
std::string bandedFirstDifference(const QImage &a, const QImage &b)
{
    // Rows are scanned from the top and each from the left, so the report names the topmost
    // difference. Both images must have the same size, because the bounds come from the first one
    // alone.
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            // The match is exact, with no tolerance. Values are printed as eight hex digits with
            // leading zeros, so a difference reads like "3,0 ff212228 ff212229".
            if (a.pixel(x, y) != b.pixel(x, y))
                return QStringLiteral("%1,%2 %3 %4")
                    .arg(x)
                    .arg(y)
                    .arg(a.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .arg(b.pixel(x, y), 8, 16, QLatin1Char('0'))
                    .toStdString();
        }
    }
    return {};
}

// One destination to paint on; the label goes into the failure trace.
struct BandedSurface
{
    const char *what;
    QImage::Format format;
    QColor background;
};

// The transparent entry also puts the resulting alpha under test, which the opaque backgrounds
// cannot show. The dark colour appears in both formats, so a fault tied to the pixel format stands
// apart from one tied to the colour.
const BandedSurface bandedSurfaces[] = {
    {"the light canvas", QImage::Format_ARGB32_Premultiplied, QColor(0xF1, 0xF2, 0xF4)},
    {"the dark canvas", QImage::Format_ARGB32_Premultiplied, QColor(0x21, 0x22, 0x28)},
    {"a transparent face", QImage::Format_ARGB32_Premultiplied, QColor(Qt::transparent)},
    {"an opaque window", QImage::Format_RGB32, QColor(0x21, 0x22, 0x28)},
};

// Runs 8 shapes over 4 surfaces in 4 colours, 128 comparisons, each starting from freshly filled
// images.
TEST(BandedPaintingTest, ARoundedFillInBandsIsPixelForPixelTheFillOfItsOutline)
{
    const struct
    {
        const char *what;
        // Given in the painter's coordinates, before the transform. The half zoom region of 900 by
        // 800 covers 450 by 400 pixels and so still fits the 640 by 480 image. In the combined
        // transforms the scale applies first and the shift is in whole device units: 11.25 * 0.73
        // + 3.4 puts a left edge at 11.6125.
        QRectF rect;
        qreal radius;
        QTransform transform;
        qreal opacity;
    } cases[] = {
        {"a region at full zoom on whole pixels", QRectF(20, 30, 400, 380), 16, QTransform(), 1},
        {"a region at full zoom between pixels", QRectF(20.3, 30.7, 400.45, 380.2), 16, QTransform(), 1},
        {"a region at half zoom", QRectF(41.1, 17.9, 900, 800), 16, QTransform::fromScale(0.5, 0.5), 1},
        {"a region zoomed to 0.73", QRectF(11.25, 9.5, 700, 500.5), 16,
         QTransform::fromScale(0.73, 0.73) * QTransform::fromTranslate(3.4, 7.7), 1},
        {"a card face at twice its size", QRectF(10, 10, 160, 200), 10, QTransform::fromScale(2, 2), 1},
        {"a card under an item's opacity", QRectF(100.5, 60.25, 160, 200), 10, QTransform::fromTranslate(0.4, 0.6),
         0.25},
        {"a large radius zoomed in", QRectF(4, 4, 150, 110), 40,
         QTransform::fromScale(2.5, 2.5) * QTransform::fromTranslate(-0.3, 0.2), 1},
        {"a corner of a pixel", QRectF(300.6, 200.2, 60, 40), 0.7, QTransform(), 1},
    };
    // Three of the four colours are translucent, with alpha 11, 13 and 51. A pixel filled by two
    // bands would come out too strong in these, while the opaque colour would hide such an overlap
    // inside the shape.
    const QColor colors[] = {QColor(0x23, 0x25, 0x2C, 11), QColor(255, 255, 255, 13), QColor(0x42, 0x57, 0xB5),
                             QColor(0x4A, 0x90, 0xE2, 51)};
    for (const auto &c : cases) {
        for (const BandedSurface &surface : bandedSurfaces) {
            for (const QColor &color : colors) {
                SCOPED_TRACE(std::string(c.what) + " over " + surface.what + " in " + color.name(QColor::HexArgb).toStdString());
                QPainterPath outline;
                outline.addRoundedRect(c.rect, c.radius, c.radius);
                const QImage direct = bandedPaintedOver(surface.format, surface.background, c.transform, c.opacity,
                                                  [&](QPainter &p) { p.fillPath(outline, color); });
                // Keeps the function's own answer apart from the pixels, so a refusal to paint is
                // reported as such and not just as a differing image.
                bool banded = false;
                const QImage bands = bandedPaintedOver(surface.format, surface.background, c.transform, c.opacity,
                                                 [&](QPainter &p) {
                                                     banded = fillRoundedInBands(p, outline, c.rect, c.radius, color);
                                                 });
                EXPECT_TRUE(banded);
                EXPECT_EQ(bandedFirstDifference(direct, bands), "");
            }
        }
    }
}

// A refusal must come before anything is painted: the caller is then expected to fill the outline
// itself, and a band already drawn would be blended a second time.
TEST(BandedPaintingTest, WhatBandsCannotDrawExactlyIsLeftToTheCaller)
{
    QPainterPath outline;
    outline.addRoundedRect(QRectF(10, 10, 200, 100), 16, 16);
    const struct
    {
        const char *what;
        QTransform transform;
        bool antialiased;
    } cases[] = {
        {"a turned painter", QTransform().rotate(2), true},
        {"a painter that does not smooth", QTransform(), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QImage image(320, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        // QImage shares its pixels until one copy is written to, so this keeps the white image
        // even after a painter opens on the other one.
        const QImage before = image;
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, c.antialiased);
        painter.setTransform(c.transform);
        EXPECT_FALSE(fillRoundedInBands(painter, outline, QRectF(10, 10, 200, 100), 16, Qt::black));
        // Painting has to be finished before the image is read and compared.
        painter.end();
        EXPECT_EQ(image, before);
    }
}

TEST(BandedPaintingTest, AnImageDrawnInBandsIsPixelForPixelTheImageDrawnAtOnce)
{
    // A shadow's slices: a soft gradient, stretched as the nine pieces stretch their middles.
    QImage slices(64, 64, QImage::Format_ARGB32_Premultiplied);
    // Alpha grows by 3 per column and 2 per row and wraps at 256: in column 63 it reaches 255 at
    // row 33 and falls to 1 at row 34. The sharp step makes a sample taken from the wrong place
    // easy to see. The format stores premultiplied values, hence qPremultiply.
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x)
            slices.setPixel(x, y, qPremultiply(qRgba(0, 0, 0, (x * 3 + y * 2) % 256)));
    }
    const struct
    {
        const char *what;
        // The target is in painter coordinates and the source in image pixels, so their ratio is
        // the stretch: one source row spread over 380.4 units, or a single pixel over 300 by 300.
        QRectF target;
        QRectF source;
        QTransform transform;
    } cases[] = {
        {"a tall side stretched", QRectF(40.3, 20.6, 28, 380.4), QRectF(0, 30, 28, 1), QTransform()},
        {"the middle stretched both ways", QRectF(70.5, 50.25, 300, 300), QRectF(30, 30, 1, 1),
         QTransform::fromScale(1.3, 1.3)},
        {"a corner at half zoom", QRectF(10, 10, 38, 38), QRectF(0, 0, 38, 38), QTransform::fromScale(0.5, 0.5)},
        {"a whole image scaled up", QRectF(5.5, 5.5, 200, 400), QRectF(0, 0, 64, 64), QTransform()},
    };
    for (const auto &c : cases) {
        for (const BandedSurface &surface : bandedSurfaces) {
            SCOPED_TRACE(std::string(c.what) + " over " + surface.what);
            // An opacity of 0.8 makes doubly painted rows visible even where the slice itself is
            // opaque.
            const QImage direct = bandedPaintedOver(surface.format, surface.background, c.transform, 0.8,
                                              [&](QPainter &p) { p.drawImage(c.target, slices, c.source); });
            const QImage bands = bandedPaintedOver(surface.format, surface.background, c.transform, 0.8,
                                             [&](QPainter &p) { drawImageInBands(p, c.target, slices, c.source); });
            EXPECT_EQ(bandedFirstDifference(direct, bands), "");
        }
    }
}

TEST(BandedPaintingTest, ATurnedPixmapDrawnInBandsIsPixelForPixelThePixmapDrawnAtOnce)
{
    // A lifted card's face: a card with a rim and a line of detail, on transparent corners.
    QPixmap face(180, 160);
    // A new pixmap holds undefined pixels until filled, and the corners outside the card must
    // really be transparent for the comparison to mean anything.
    face.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the pixmap is scaled and drawn from.
        QPainter painter(&face);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xFA, 0xFA, 0xFB));
        painter.setPen(QPen(QColor(0x0A, 0x84, 0xFF), 2));
        painter.drawRoundedRect(QRectF(9, 9, 162, 142), 10, 10);
        painter.fillRect(QRectF(20, 100, 140, 12), QColor(0x33, 0x66, 0x99, 180));
    }
    QPixmap dense = face.scaled(360, 320);
    // With ratio 2 the 360 by 320 pixels cover 180 by 160 units, the same area as the plain face,
    // so two source pixels fall on each unit.
    dense.setDevicePixelRatio(2);
    // QTransform calls put the newest step first, so a point is scaled, then turned about the
    // origin, then moved to the given position. The angle 0.0209 in the table is 1.2 degrees.
    const auto turned = [](qreal radians, qreal scale, QPointF at) {
        QTransform t = QTransform::fromTranslate(at.x(), at.y());
        t.rotateRadians(radians);
        t.scale(scale, scale);
        return t;
    };
    const struct
    {
        const char *what;
        QTransform transform;
        const QPixmap *pixmap;
    } cases[] = {
        {"lifted at half zoom", turned(0.020943951023931952, 0.52, QPointF(100.3, 80.6)), &face},
        {"lifted at zoom 1", turned(0.020943951023931952, 1.04, QPointF(120.5, 60.25)), &face},
        {"lifted at zoom 2", turned(0.020943951023931952, 2.08, QPointF(90.7, 40.1)), &face},
        {"turned further", turned(0.4, 1.0, QPointF(200.2, 10.9)), &face},
        {"a dense face turned", turned(-0.05, 1.3, QPointF(150.4, 70.3)), &dense},
    };
    for (const auto &c : cases) {
        for (const BandedSurface &surface : bandedSurfaces) {
            for (const bool smooth : {true, false}) {
                SCOPED_TRACE(std::string(c.what) + " over " + surface.what + (smooth ? ", filtered" : ""));
                const auto draw = [&](const std::function<void(QPainter &)> &paint) {
                    return bandedPaintedOver(surface.format, surface.background, c.transform, 0.8,
                                             [&](QPainter &p) {
                                                 // Has to be set inside the callback, since
                                                 // bandedPaintedOver switches smoothing on for each
                                                 // new painter.
                                                 p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                                                 paint(p);
                                             });
                };
                // The negative offset puts the turning point inside the face, 12.5 units from its
                // left edge and 8 from its top, so parts of the pixmap lie on both sides of it.
                const QImage direct = draw([&](QPainter &p) { p.drawPixmap(QPointF(-12.5, -8), *c.pixmap); });
                const QImage bands =
                    draw([&](QPainter &p) { drawTurnedPixmapInBands(p, QPointF(-12.5, -8), *c.pixmap); });
                EXPECT_EQ(bandedFirstDifference(direct, bands), "");
            }
        }
    }
}

} // namespace
} // namespace zelvo
