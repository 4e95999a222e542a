/*
 * Checks that paintDotSquares leaves the same pixels as filling each dot with its own drawRect.
 * Both ways start from equal noisy canvases, the plain fill serves as the reference, and the
 * results are compared pixel by pixel. Dot positions and sides are in device pixels, so the
 * reference divides them by the canvas's pixel ratio. Both painters have to end before the images
 * are read.
 */
#include "kit/canvas_view/dot_grid_painter.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QList>
#include <QPainter>

#include <vector>

namespace zelvo {
namespace {

/// A canvas whose every pixel differs, with partial alpha, so any difference in blending shows.
QImage noisyCanvas(QSize size, qreal deviceRatio, QImage::Format format)
{
    QImage image(size, format);
    // The fixed seed makes two calls with the same arguments give the same image, which the
    // moved-painter case relies on.
    quint32 seed = 12345;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            seed = seed * 1664525 + 1013904223;
            // The top 7 bits give 0 to 127, so alpha runs from 128 to 255; RGB32 has no alpha
            // channel and stays at 255.
            const int alpha = format == QImage::Format_RGB32 ? 255 : 128 + int(seed >> 25);
            image.setPixelColor(x, y, QColor(int(seed >> 8) & 0xff, int(seed >> 16) & 0xff, int(seed) & 0xff, alpha));
        }
    }
    image.setDevicePixelRatio(deviceRatio);
    return image;
}

/// What the canvas looked like with every square filled on its own.
QImage filledSquareBySquare(QImage canvas, const std::vector<int> &columns, const std::vector<int> &rows, int side,
                            const QColor &color)
{
    // A painter on this image scales by the ratio and the division cancels that: column 6 with
    // side 2 at ratio 2 becomes 3 with width 1, which covers pixels 6 and 7.
    const qreal ratio = canvas.devicePixelRatio();
    QPainter painter(&canvas);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    for (const int y : rows) {
        for (const int x : columns)
            painter.drawRect(QRectF(x / ratio, y / ratio, side / ratio, side / ratio));
    }
    painter.end();
    return canvas;
}

TEST(DotGridPainterTest, PaintsThePixelsOfFillingEverySquare)
{
    struct Case
    {
        const char *name;
        qreal deviceRatio;
        int side;
        QColor color;
        QImage::Format format;
        bool transformed;
    };
    const Case cases[] = {
        {"faint dots, single density", 1, 1, QColor(60, 60, 67, 46), QImage::Format_ARGB32_Premultiplied, false},
        {"two-pixel dots, double density", 2, 2, QColor(235, 235, 245, 77), QImage::Format_ARGB32_Premultiplied, false},
        {"three-pixel dots on an opaque canvas", 1, 3, QColor(10, 200, 90, 190), QImage::Format_RGB32, false},
        {"opaque dots", 2, 1, QColor(0, 0, 0), QImage::Format_ARGB32_Premultiplied, false},
        {"a moved painter fills square by square", 1, 2, QColor(60, 60, 67, 46), QImage::Format_ARGB32_Premultiplied,
         true},
    };
    // Uneven steps, as rounding a fractional spacing gives; some dots partly off the canvas.
    const std::vector<int> columns{-1, 6, 14, 21, 29, 36, 44, 51, 59, 66, 74, 81, 89, 96, 103};
    // With side 3, row -2 covers rows -2 to 0 and shows one row of pixels; row 64 and column 103
    // lie wholly outside the 100 × 60 canvas.
    const std::vector<int> rows{-2, 5, 13, 20, 28, 35, 43, 50, 57, 64};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QImage canvas = noisyCanvas(QSize(100, 60), c.deviceRatio, c.format);
        QImage expected = canvas;
        QImage painted = canvas;
        QPainter painter(&painted);
        if (c.transformed) {
            painter.translate(0.5, 0);
            expected = noisyCanvas(QSize(100, 60), c.deviceRatio, c.format);
            QPainter reference(&expected);
            // The half-pixel shift takes the squares off the pixel grid, so the reference needs
            // the same shift for its edges to round alike.
            reference.translate(0.5, 0);
            reference.setPen(Qt::NoPen);
            reference.setBrush(c.color);
            for (const int y : rows) {
                for (const int x : columns)
                    reference.drawRect(QRectF(x / c.deviceRatio, y / c.deviceRatio, c.side / c.deviceRatio,
                                              c.side / c.deviceRatio));
            }
        } else {
            expected = filledSquareBySquare(canvas, columns, rows, c.side, c.color);
        }
        paintDotSquares(painter, columns, rows, c.side, c.color);
        painter.end();
        ASSERT_EQ(painted.size(), expected.size());
        int differing = 0;
        for (int y = 0; y < painted.height(); ++y) {
            for (int x = 0; x < painted.width(); ++x)
                differing += painted.pixel(x, y) != expected.pixel(x, y) ? 1 : 0;
        }
        EXPECT_EQ(differing, 0);
        // Equal images alone would also pass if neither way drew anything.
        EXPECT_NE(painted, canvas) << "dots were drawn";
    }
}

TEST(DotGridPainterTest, SquaresCloserThanTheirSideAreEachFilledOnce)
{
    // Overlapping squares blend twice where they overlap, exactly as filling them one by one does.
    const std::vector<int> columns{0, 2, 4};
    // Columns 0, 2 and 4 with side 3 cover 0 to 2, 2 to 4 and 4 to 6, so pixels 2 and 4 are filled
    // twice. One fill at alpha 100 covers about 39 %, two about 63 %.
    const std::vector<int> rows{0, 10};
    const QColor color(20, 40, 60, 100);
    const QImage canvas = noisyCanvas(QSize(12, 16), 1, QImage::Format_ARGB32_Premultiplied);
    QImage painted = canvas;
    QPainter painter(&painted);
    paintDotSquares(painter, columns, rows, 3, color);
    painter.end();
    EXPECT_EQ(painted, filledSquareBySquare(canvas, columns, rows, 3, color));
}

} // namespace
} // namespace zelvo
