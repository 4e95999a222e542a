/*
 * Checks two things: which requests yield a symbol image and when two requests share one raster,
 * and how a drawing operation comes to run under its host's look. The raster tests compare pixels
 * for what was drawn and cache keys for whether storage is shared. The re-entry test sends one
 * operation through hosts with and without a look and records the look in force each time its body
 * runs.
 */
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/symbol_raster.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(SymbolRasterTest, UnknownSymbolOrEmptySizeGivesNoImage)
{
    // Here the name alone is at fault, since 10 is a usable size. The next two lines turn it
    // round: "link" can be drawn, as a later test shows at 14, so the size is what rules it out.
    EXPECT_FALSE(SymbolRaster::image(QStringLiteral("no.such.symbol"), 10, SymbolWeight::Regular, Qt::red));
    EXPECT_FALSE(SymbolRaster::image(QStringLiteral("link"), 0, SymbolWeight::Regular, Qt::red));
    EXPECT_FALSE(SymbolRaster::image(QStringLiteral("link"), -3, SymbolWeight::Regular, Qt::red));
}

TEST(SymbolRasterTest, TenPointSymbolIsTwiceItsSizeInPixelsAndOnlyInTheGivenColour)
{
    const QColor tint(10, 120, 200);
    const auto image = SymbolRaster::image(QStringLiteral("exclamationmark"), 10, SymbolWeight::Semibold, tint);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), QSize(20, 20));
    EXPECT_DOUBLE_EQ(image->devicePixelRatio(), 2);
    // Pixels with alpha 1 to 127 enter neither count, so the two may add up to less than the 400
    // pixels of the image.
    int opaque = 0;
    int clear = 0;
    for (int y = 0; y < image->height(); ++y) {
        for (int x = 0; x < image->width(); ++x) {
            const QColor pixel = image->pixelColor(x, y);
            if (pixel.alpha() == 0) {
                ++clear;
                continue;
            }
            // Edges are blended; every clearly covered pixel carries the tint itself.
            if (pixel.alpha() >= 128) {
                ++opaque;
                EXPECT_NEAR(pixel.red(), tint.red(), 3) << x << "," << y;
                EXPECT_NEAR(pixel.green(), tint.green(), 3);
                EXPECT_NEAR(pixel.blue(), tint.blue(), 3);
            }
        }
    }
    // An entirely clear image would pass the loop above without one colour check, so this count is
    // what proves something was drawn.
    EXPECT_GT(opaque, 0) << "the glyph is drawn";
    EXPECT_GT(clear, opaque) << "its background stays transparent";
}

// Every group of a space shows the same few symbols: one raster serves them all, and any change of symbol, size,
// weight or colour gets one of its own.
TEST(SymbolRasterTest, TheSameSymbolIsOneSharedRaster)
{
    const auto draw = [](const char *name, double size, SymbolWeight weight, const QColor &color) {
        return SymbolRaster::image(QString::fromLatin1(name), size, weight, color);
    };
    const auto first = draw("folder", 14, SymbolWeight::Regular, Qt::darkGray);
    const auto again = draw("folder", 14, SymbolWeight::Regular, Qt::darkGray);
    ASSERT_TRUE(first && again);
    // Copies of a QImage keep the same cache key while they share pixel data, so equal keys show
    // one raster, where equal pixels alone could come from two separate drawings.
    EXPECT_EQ(first->cacheKey(), again->cacheKey());
    EXPECT_EQ(*first, *again);

    // Each entry differs from `first` in a single argument: name, size, weight, then colour.
    const std::optional<QImage> others[] = {
        draw("link", 14, SymbolWeight::Regular, Qt::darkGray),
        draw("folder", 12, SymbolWeight::Regular, Qt::darkGray),
        draw("folder", 14, SymbolWeight::Semibold, Qt::darkGray),
        draw("folder", 14, SymbolWeight::Regular, Qt::red),
    };
    for (const std::optional<QImage> &other : others) {
        ASSERT_TRUE(other);
        EXPECT_NE(other->cacheKey(), first->cacheKey());
        EXPECT_NE(*other, *first);
    }

    // A holder that paints into its copy changes nobody else's.
    QImage painted = *again;
    // QImage copies on write: the fill detaches `painted` before changing it, so the pixels that
    // `first` and `again` share stay as drawn.
    painted.fill(Qt::transparent);
    EXPECT_EQ(*draw("folder", 14, SymbolWeight::Regular, Qt::darkGray), *first);
}

class FixedHost : public AppearanceHost
{
public:
    explicit FixedHost(std::optional<Appearance> appearance) : m_appearance(appearance) {}
    std::optional<Appearance> effectiveAppearance() const override { return m_appearance; }

private:
    std::optional<Appearance> m_appearance;
};

// The calling pattern every colour-converting operation of the layers follows.
struct Operation
{
    // Not owned; null stands for an operation without a host.
    const AppearanceHost *host = nullptr;
    QList<Appearance> ranUnder;
    void run()
    {
        // True means the callback has already run under the host's look, so the outer call must
        // stop. With a Dark host under Light, the nested run() finds Dark in force, gets false and
        // appends Dark; without the return, the outer call would append Light as a second entry.
        if (reenterInAppearance(host, [this] { run(); }))
            return;
        ranUnder.append(currentDrawingAppearance());
    }
};

TEST(AppearanceReentryTest, OperationRunsOnceUnderTheHostsLook)
{
    struct Case
    {
        std::optional<Appearance> host;
        // Separates having no host at all from having a host that states no look.
        bool hasHost;
        Appearance expected;
    };
    const Case cases[] = {
        {Appearance::Dark, true, Appearance::Dark},
        {Appearance::Light, true, Appearance::Light},
        {std::nullopt, true, Appearance::Light},
        {std::nullopt, false, Appearance::Light},
    };
    for (const Case &c : cases) {
        // Fixes the surrounding look, so the two cases without a host look have a known result. It
        // is still in scope at the last check of the round.
        AppearanceScope drawing(Appearance::Light);
        FixedHost host(c.host);
        Operation operation;
        operation.host = c.hasHost ? &host : nullptr;
        operation.run();
        ASSERT_EQ(operation.ranUnder.size(), 1);
        EXPECT_EQ(operation.ranUnder.front(), c.expected);
        EXPECT_EQ(currentDrawingAppearance(), Appearance::Light) << "the look is restored afterwards";
    }
}

} // namespace
} // namespace zelvo
