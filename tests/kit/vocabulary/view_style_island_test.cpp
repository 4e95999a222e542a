// Islands are drawn once per size, colours and pixel ratio and copied afterwards: the copies must look like a
// direct paint, follow a change of appearance or pixel ratio, and not be used where they would land off the pixels.

#include "kit/vocabulary/view_style.h"

#include <QImage>
#include <QPainter>
#include <QPicture>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace zelvo {
namespace {

struct Shot
{
    QSizeF size;
    ViewStyle::Island look;
    qreal devicePixelRatio;
    Appearance appearance;
    QPointF at;
};

// A backdrop with a pattern, so that a copy that replaced instead of blending over it would show.
QImage backdrop(const QSizeF &logical, qreal dpr)
{
    QImage image((logical * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, ((x / 3 + y / 3) % 2) ? QColor(20, 160, 60) : QColor(230, 40, 200));
    }
    return image;
}

QImage paint(const Shot &shot)
{
    QImage image = backdrop(shot.size + QSizeF(16, 16), shot.devicePixelRatio);
    QPainter painter(&image);
    ViewStyle::paintIsland(painter, QRectF(shot.at, shot.size), shot.look, shot.appearance);
    painter.end();
    return image;
}

// The reference: the island recorded into a picture (which no cached copy serves) and played back onto the same
// backdrop, so that each layer is drawn over it in turn.
QImage direct(const Shot &shot)
{
    QPicture picture;
    {
        QPainter recorder(&picture);
        ViewStyle::paintIsland(recorder, QRectF(shot.at, shot.size), shot.look, shot.appearance);
    }
    QImage image = backdrop(shot.size + QSizeF(16, 16), shot.devicePixelRatio);
    QPainter painter(&image);
    picture.play(&painter);
    painter.end();
    return image;
}

// Largest channel difference between two pictures of one size.
int largestDifference(const QImage &a, const QImage &b)
{
    EXPECT_EQ(a.size(), b.size());
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    }
    return largest;
}

class ViewStyleIslandCache : public ::testing::Test
{
protected:
    void SetUp() override { ViewStyle::clearIslandCache(); }
    void TearDown() override { ViewStyle::clearIslandCache(); }
};

TEST_F(ViewStyleIslandCache, CopiesLookLikeADirectPaint)
{
    const Shot shots[] = {
        {QSizeF(560, 34), ViewStyle::islandCapsuleUnshadowed(), 1, Appearance::Light, QPointF(8, 8)},
        {QSizeF(560, 34), ViewStyle::islandCapsule(), 2, Appearance::Dark, QPointF(8, 8)},
        {QSizeF(120, 80), ViewStyle::islandContainer(), 1, Appearance::Dark, QPointF(3, 5)},
        {QSizeF(120, 80), ViewStyle::islandContainer(), 2, Appearance::Light, QPointF(0, 0)},
        // A ratio of 1.5 with a half-point offset still lands on whole device pixels.
        {QSizeF(90, 41), ViewStyle::islandContainer(), 1.5, Appearance::Light, QPointF(2, 4)},
        // A size that ends inside a device pixel.
        {QSizeF(100.25, 30.5), ViewStyle::islandCapsule(), 2, Appearance::Dark, QPointF(4, 4)},
    };
    for (const Shot &shot : shots) {
        SCOPED_TRACE(testing::Message() << shot.size.width() << "x" << shot.size.height() << " @"
                                        << shot.devicePixelRatio);
        const QImage reference = direct(shot);
        EXPECT_EQ(ViewStyle::islandCacheSize(), 0);
        const QImage first = paint(shot);  // draws the picture
        const QImage second = paint(shot); // copies it
        EXPECT_EQ(ViewStyle::islandCacheSize(), 1);
        EXPECT_EQ(first, second);
        // Blending a picture of the island instead of each layer in turn may round an edge pixel differently.
        EXPECT_LE(largestDifference(reference, second), 2);
        const QPoint middle = ((shot.at + QPointF(shot.size.width() / 2, shot.size.height() / 2))
                               * shot.devicePixelRatio).toPoint();
        EXPECT_EQ(reference.pixel(middle), second.pixel(middle));
        ViewStyle::clearIslandCache();
    }
}

TEST_F(ViewStyleIslandCache, AChangeOfAppearanceOrRatioDrawsAnew)
{
    const Shot light{QSizeF(200, 60), ViewStyle::islandContainer(), 1, Appearance::Light, QPointF(8, 8)};
    Shot dark = light;
    dark.appearance = Appearance::Dark;
    Shot sharp = light;
    sharp.devicePixelRatio = 2;

    const QImage lightShown = paint(light);
    const QImage darkShown = paint(dark);
    EXPECT_EQ(ViewStyle::islandCacheSize(), 2);
    EXPECT_NE(lightShown.pixel(100, 30), darkShown.pixel(100, 30));
    EXPECT_LE(largestDifference(darkShown, direct(dark)), 2);
    // Back to light: the light picture again, not the dark one last drawn.
    EXPECT_EQ(paint(light), lightShown);

    const QImage sharpShown = paint(sharp);
    EXPECT_EQ(ViewStyle::islandCacheSize(), 3);
    EXPECT_EQ(sharpShown.size(), QSize(432, 152));
    EXPECT_LE(largestDifference(sharpShown, direct(sharp)), 2);
}

TEST_F(ViewStyleIslandCache, OffThePixelsItDrawsDirectly)
{
    const Shot halfway{QSizeF(120, 40), ViewStyle::islandCapsule(), 1, Appearance::Light, QPointF(4.5, 4)};
    const QImage shown = paint(halfway);
    EXPECT_EQ(ViewStyle::islandCacheSize(), 0);
    EXPECT_EQ(shown, direct(halfway));

    // Scaled, faded or composed otherwise: no picture either, and the same pixels as before.
    const auto drawn = [](const std::function<void(QPainter &)> &setUp) {
        QImage image = backdrop(QSizeF(140, 60), 1);
        QPainter painter(&image);
        setUp(painter);
        ViewStyle::paintIsland(painter, QRectF(4, 4, 60, 24), ViewStyle::islandContainer(), Appearance::Dark);
        return image;
    };
    drawn([](QPainter &painter) { painter.scale(2, 2); });
    drawn([](QPainter &painter) { painter.setOpacity(0.5); });
    drawn([](QPainter &painter) { painter.setCompositionMode(QPainter::CompositionMode_Source); });
    drawn([](QPainter &painter) { painter.rotate(10); });
    EXPECT_EQ(ViewStyle::islandCacheSize(), 0);
    // A plain translation by whole points is still on the pixels.
    drawn([](QPainter &painter) { painter.translate(7, 3); });
    EXPECT_EQ(ViewStyle::islandCacheSize(), 1);
}

TEST_F(ViewStyleIslandCache, ManySizesStayBounded)
{
    // An island that grows a point at a time (a notice whose text lengthens) does not keep every picture.
    for (int width = 40; width < 240; ++width)
        paint({QSizeF(width, 30), ViewStyle::islandCapsule(), 1, Appearance::Light, QPointF(0, 0)});
    EXPECT_GT(ViewStyle::islandCacheSize(), 0);
    EXPECT_LE(ViewStyle::islandCacheSize(), 48);
}

} // namespace
} // namespace zelvo
