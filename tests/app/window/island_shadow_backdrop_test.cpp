// The shadow below an island: it follows the island's place and visibility, stays just below it, and draws only
// around it.

#include "app/window/island_shadow_backdrop.h"

#include "kit/vocabulary/appearance.h"

#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

/// The largest difference of one channel between two pictures of one size.
int islandShadowLargestDifference(const QImage &a, const QImage &b)
{
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb left = a.pixel(x, y);
            const QRgb right = b.pixel(x, y);
            largest = std::max({largest, std::abs(qRed(left) - qRed(right)), std::abs(qGreen(left) - qGreen(right)),
                                std::abs(qBlue(left) - qBlue(right)), std::abs(qAlpha(left) - qAlpha(right))});
        }
    }
    return largest;
}

/// An area showing one island with its shadow.
class IslandShadowBackdropTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        area.resize(600, 500);
        island = new QWidget(&area);
        island->setGeometry(100, 50, 200, 150);
        backdrop = new IslandShadowBackdrop(island, ViewStyle::islandContainer());
        area.show();
    }

    QWidget area;
    QWidget *island = nullptr;
    IslandShadowBackdrop *backdrop = nullptr;
};

TEST_F(IslandShadowBackdropTest, FollowsTheIslandAndDrawsOnlyAroundIt)
{
    ASSERT_GT(backdrop->reach(), 0);
    const int reach = backdrop->reach();
    EXPECT_TRUE(backdrop->isVisible());
    EXPECT_EQ(backdrop->geometry(), island->geometry().adjusted(-reach, -reach, reach, reach));
    EXPECT_TRUE(backdrop->testAttribute(Qt::WA_TransparentForMouseEvents));
    // Directly below the island among its siblings.
    const QObjectList siblings = area.children();
    EXPECT_EQ(siblings.indexOf(backdrop) + 1, siblings.indexOf(island));

    island->setGeometry(20, 30, 300, 100);
    EXPECT_EQ(backdrop->geometry(), island->geometry().adjusted(-reach, -reach, reach, reach));
    island->hide();
    EXPECT_FALSE(backdrop->isVisible());
    island->show();
    EXPECT_TRUE(backdrop->isVisible());

    // Shadow below the island's lower edge, nothing under the island itself.
    QImage picture(backdrop->size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    backdrop->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    const QRect inner = backdrop->islandRect();
    EXPECT_EQ(qAlpha(picture.pixel(inner.center())), 0);
    EXPECT_GT(qAlpha(picture.pixel(inner.center().x(), inner.bottom() + 3)), 0);

    // An island without a shadow has no backdrop to show.
    auto *flat = new QWidget(&area);
    flat->setGeometry(400, 50, 100, 40);
    flat->show();
    auto *none = new IslandShadowBackdrop(flat, ViewStyle::islandCapsuleUnshadowed());
    EXPECT_FALSE(none->isVisible());
}

TEST_F(IslandShadowBackdropTest, TheKeptShadowLooksAsOneDrawnAnewAfterEveryChangeOfSizeOrLook)
{
    const auto compare = [&](const char *what, const QColor &background) {
        SCOPED_TRACE(what);
        QImage shown(backdrop->size(), QImage::Format_ARGB32_Premultiplied);
        shown.fill(background);
        backdrop->render(&shown, QPoint(), QRegion(), QWidget::DrawChildren);
        QImage drawn(backdrop->size(), QImage::Format_ARGB32_Premultiplied);
        drawn.fill(background);
        {
            QPainter painter(&drawn);
            IslandShadowBackdrop::paintShadow(
                painter, QRectF(backdrop->rect()), QRectF(backdrop->islandRect()), ViewStyle::IslandShape::RoundedRectangle,
                ViewStyle::islandShadow(ViewStyle::islandContainer(), appearanceForPalette(backdrop->palette())));
        }
        // The same picture but for rounding: drawn directly, each of the dozen rings is rounded to 8 bits on the
        // background; kept, the rings are rounded in the copy and once more on the background. A few levels of 255,
        // where a shadow kept from another size or look is off by tens.
        EXPECT_LE(islandShadowLargestDifference(shown, drawn), 6);
        EXPECT_GT(qAlpha(shown.pixel(backdrop->islandRect().center().x(), backdrop->islandRect().bottom() + 3)), 0);
    };
    compare("light", QColor(0xF2, 0xF2, 0xF2));
    compare("light, again", QColor(0xF2, 0xF2, 0xF2));
    // A taller island: a shadow kept from before would end at the old lower edge.
    island->setGeometry(60, 40, 320, 380);
    compare("resized", QColor(0xF2, 0xF2, 0xF2));
    QPalette dark = area.palette();
    dark.setColor(QPalette::Window, QColor(0x1E, 0x1E, 0x1E));
    dark.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
    area.setPalette(dark);
    ASSERT_EQ(appearanceForPalette(backdrop->palette()), Appearance::Dark);
    compare("dark", QColor(0x1E, 0x1E, 0x1E));
}

} // namespace
} // namespace zelvo
