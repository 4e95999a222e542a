// A plain part drawn from a stamp shows what the part painted as it is shows, wherever it lands and however it looks:
// a stamp drawn for one look, size, scale or place within a pixel is never shown for another.

#include "kit/canvas_view/layer_part.h"
#include "kit/canvas_view/part_stamps.h"
#include "kit/vocabulary/appearance.h"
#include "kit/vocabulary/design_tokens.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"
#include "tests/support/golden_image.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <functional>
#include <tuple>

namespace zelvo {
namespace {

using testing_canvas_view::fixedMeasurer;

/// A selection ring as a card shows it: the soft accent tint and a two-point accent border.
LayerPart stampedRing(QSizeF size, Appearance appearance)
{
    LayerPart ring;
    ring.frame = QRectF(QPointF(), size);
    ring.cornerRadius = 10;
    ring.borderWidth = 2;
    ring.background = DesignTokens::Colors::accentSoft().resolve(appearance);
    ring.borderColor = DesignTokens::Colors::accent().resolve(appearance);
    return ring;
}

struct StampPlace
{
    QPointF at;
    qreal scale = 1;
    qreal opacity = 1;
};

QImage drawnPart(const LayerPart &part, const StampPlace &place, bool stamped)
{
    QImage image(QSize(260, 240), QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(240, 238, 232));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(place.at);
    painter.scale(place.scale, place.scale);
    painter.setOpacity(place.opacity);
    if (stamped)
        paintPartStamped(painter, part, *fixedMeasurer());
    else
        part.paint(painter, *fixedMeasurer());
    return image;
}

/// The largest difference of one channel between the two images.
int largestChannelDifference(const QImage &a, const QImage &b)
{
    return test::compareImages(a, b, {}, 0).worst;
}

TEST(PartStampsTest, EveryStampShowsThePartAsPaintedWhateverWasStampedBefore)
{
    // Each case is drawn right after the one before it, so a stamp kept for the wrong key would show.
    const struct
    {
        const char *name;
        QSizeF size;
        Appearance appearance;
        StampPlace place;
    } cases[] = {
        {"light at zoom 1", {162, 200}, Appearance::Light, {{20, 16}, 1, 1}},
        {"dark, same place", {162, 200}, Appearance::Dark, {{20, 16}, 1, 1}},
        {"light again", {162, 200}, Appearance::Light, {{20, 16}, 1, 1}},
        {"a quarter pixel along", {162, 200}, Appearance::Light, {{20.25, 16}, 1, 1}},
        {"a third of a pixel down", {162, 200}, Appearance::Light, {{20.25, 16.33}, 1, 1}},
        {"zoomed out", {162, 200}, Appearance::Light, {{20, 16}, 0.45, 1}},
        {"zoomed out between pixels", {162, 200}, Appearance::Light, {{20.4, 16.7}, 0.45, 1}},
        {"zoomed in", {80, 80}, Appearance::Light, {{3, 5}, 2, 1}},
        {"a calendar row", {126, 28}, Appearance::Light, {{20, 16}, 1, 1}},
        {"dimmed by a search", {162, 200}, Appearance::Light, {{20, 16}, 1, DesignTokens::Colors::searchDimAlpha}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const LayerPart ring = stampedRing(c.size, c.appearance);
        const QImage painted = drawnPart(ring, c.place, false);
        const QImage stamped = drawnPart(ring, c.place, true);
        // The stamp holds its tint rounded to whole levels, and a dimmed one is rounded again as it is blended: a few
        // levels off in a channel at most, where a stamp of another look, size or place is off by far more.
        EXPECT_LE(largestChannelDifference(stamped, painted), c.place.opacity < 1 ? 6 : 2);
        EXPECT_FALSE(stamped == drawnPart(LayerPart(), c.place, false)) << "the ring shows";
    }
}

TEST(PartStampsTest, PartsAlikeAtWholePixelsApartShareOneStampAndItsPixels)
{
    const LayerPart ring = stampedRing({162, 200}, Appearance::Light);
    const StampPlace first{{10.5, 8.25}, 0.45, 1};
    (void)drawnPart(ring, first, true);
    const int renders = partStampRenderCount();
    const StampPlace moved{{10.5 + 37, 8.25 + 11}, 0.45, 1};
    const QImage again = drawnPart(ring, moved, true);
    EXPECT_EQ(partStampRenderCount(), renders) << "the same stamp is copied";
    EXPECT_LE(largestChannelDifference(again, drawnPart(ring, moved, false)), 2);

    // Another look, border or corner is drawn anew.
    const std::function<void(LayerPart &)> changes[] = {
        [](LayerPart &p) { p.borderWidth = 3; },
        [](LayerPart &p) { p.cornerRadius = 4; },
        [](LayerPart &p) { p.background = QColor(200, 30, 30, 90); },
        [](LayerPart &p) { p.opacity = 0.5; },
    };
    for (const auto &change : changes) {
        LayerPart other = ring;
        change(other);
        const int before = partStampRenderCount();
        const QImage stamped = drawnPart(other, moved, true);
        EXPECT_EQ(partStampRenderCount(), before + 1);
        EXPECT_LE(largestChannelDifference(stamped, drawnPart(other, moved, false)), 2);
    }
}

TEST(PartStampsTest, PartsAStampCannotShowArePaintedAsTheyAre)
{
    LayerPart labelled = stampedRing({120, 40}, Appearance::Light);
    labelled.text = QStringLiteral("notes");
    labelled.textColor = Qt::black;
    LayerPart turnedRing = stampedRing({120, 80}, Appearance::Light);
    for (const auto &[name, part, turn] : {std::tuple{"a part with text", labelled, 0.0},
                                           std::tuple{"a turned painter", turnedRing, 3.0}}) {
        SCOPED_TRACE(name);
        const auto draw = [&, turn = turn](const LayerPart &p, bool stamped) {
            QImage image(QSize(200, 160), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(30, 30);
            painter.rotate(turn);
            if (stamped)
                paintPartStamped(painter, p, *fixedMeasurer());
            else
                p.paint(painter, *fixedMeasurer());
            return image;
        };
        const int before = partStampRenderCount();
        EXPECT_TRUE(draw(part, true) == draw(part, false));
        EXPECT_EQ(partStampRenderCount(), before);
    }
}

} // namespace
} // namespace zelvo
