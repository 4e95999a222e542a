// The shadow below an island: it follows the island's place and visibility, stays just below it, and draws only
// around it.

#include "app/window/island_shadow_backdrop.h"

#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(IslandShadowBackdrop, FollowsTheIslandAndDrawsOnlyAroundIt)
{
    QWidget area;
    area.resize(600, 400);
    auto *island = new QWidget(&area);
    island->setGeometry(100, 50, 200, 150);
    auto *backdrop = new IslandShadowBackdrop(island, ViewStyle::islandContainer());
    area.show();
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

} // namespace
} // namespace zelvo
