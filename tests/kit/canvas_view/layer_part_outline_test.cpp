// The outline of a part with two rounded corners covers what a rounded rectangle joined with a square half covers.

#include "kit/canvas_view/layer_part.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <gtest/gtest.h>

namespace zelvo {
namespace {

QImage layerPartOutlineRaster(const QPainterPath &path)
{
    QImage image(240, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::black);
    return image;
}

TEST(LayerPartOutlineTest, TwoRoundedCornersCoverTheRoundedRectangleJoinedWithASquareHalf)
{
    struct Case
    {
        QRectF rect;
        qreal radius;
        bool top;
    };
    const Case cases[] = {
        {QRectF(10, 10, 200, 150), 12, true},   {QRectF(10, 10, 200, 150), 12, false},
        {QRectF(20.5, 30.25, 90, 40), 20, true}, {QRectF(20.5, 30.25, 90, 40), 20, false},
        // A radius larger than half the short side is cut to it.
        {QRectF(5, 5, 100, 30), 40, true},       {QRectF(5, 5, 30, 100), 40, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.rect.width() << "x" << c.rect.height() << " r" << c.radius
                                        << (c.top ? " top" : " bottom"));
        LayerPart part;
        part.cornerRadius = c.radius;
        part.topCornersOnly = c.top;
        part.bottomCornersOnly = !c.top;
        const qreal r = qMin(c.radius, qMin(c.rect.width(), c.rect.height()) / 2);
        QPainterPath rounded;
        rounded.addRoundedRect(c.rect, r, r);
        QPainterPath square;
        square.addRect(c.top ? QRectF(c.rect.left(), c.rect.center().y(), c.rect.width(), c.rect.height() / 2)
                             : QRectF(c.rect.left(), c.rect.top(), c.rect.width(), c.rect.height() / 2));
        const QImage expected = layerPartOutlineRaster(rounded.united(square));
        const QImage drawn = layerPartOutlineRaster(part.outline(c.rect));
        int worst = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x)
                worst = std::max(worst, std::abs(qAlpha(expected.pixel(x, y)) - qAlpha(drawn.pixel(x, y))));
        }
        // Antialiased edges may differ by a shade; a missing or extra corner would differ by the full alpha.
        EXPECT_LE(worst, 40);
        // The square corners stay square, the rounded ones are cut.
        const QPointF squareCorner = c.top ? c.rect.bottomLeft() + QPointF(0.5, -0.5)
                                           : c.rect.topLeft() + QPointF(0.5, 0.5);
        const QPointF roundCorner = c.top ? c.rect.topLeft() + QPointF(0.5, 0.5)
                                          : c.rect.bottomRight() + QPointF(-0.5, -0.5);
        EXPECT_TRUE(part.outline(c.rect).contains(squareCorner));
        EXPECT_FALSE(part.outline(c.rect).contains(roundCorner));
    }
}

} // namespace
} // namespace zelvo
