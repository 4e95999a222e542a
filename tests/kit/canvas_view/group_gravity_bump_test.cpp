// The bulge a group's outline shows towards a dragged element: its spring window, flattening and removal, and the
// picture, light and dark (kept in ZELVO_SCREENSHOT_DIR when it is set).

#include "canvas_view_fixtures.h"

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/vocabulary/kit_localization.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using namespace testing_canvas_view;

class GroupGravityBumpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_languages = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-Hans")});
    }
    void TearDown() override { KitLocalization::replaceUiLanguagesForTesting(m_languages); }

    std::unique_ptr<GroupLayer> bumpLayer()
    {
        auto layer = std::make_unique<GroupLayer>(QStringLiteral("G1"), &manual.driver, fixedMeasurer());
        layer->setGroupFrame(QRectF(60, 60, 300, 200));
        GroupRecord group;
        group.id = QStringLiteral("G1");
        group.name = QStringLiteral("照片");
        layer->apply(group, 3, 0, std::nullopt, std::nullopt, GroupLayer::ThumbnailRole::None);
        return layer;
    }
    void settle()
    {
        for (int i = 0; i < 40; ++i) {
            manual.clock->advance(0.05);
            manual.driver.tick();
        }
    }

    ManualDriver manual;

private:
    std::optional<QStringList> m_languages;
};

const GroupGravity::Bump kTopBump{GroupGravity::Side::MinY, 150, 96, 24};

TEST_F(GroupGravityBumpTest, BumpSpringsInFlattensAndGoes)
{
    AppearanceScope light(Appearance::Light);
    const auto layer = bumpLayer();
    EXPECT_FALSE(layer->gravityOutline());

    layer->setGravityBump(kTopBump, false, false);
    // A first bump springs up from the flat outline.
    EXPECT_TRUE(layer->hasAnimation(QStringLiteral("path")));
    ASSERT_TRUE(layer->gravityOutline());
    EXPECT_NEAR(layer->gravityOutline()->boundingRect().top(), 0, 1e-9);
    settle();
    EXPECT_NEAR(layer->gravityOutline()->boundingRect().top(), -24, 1e-6);

    // Outside the spring window a small change is immediate.
    GroupGravity::Bump moved = kTopBump;
    moved.position = 160;
    layer->setGravityBump(moved, false, false);
    EXPECT_FALSE(layer->hasAnimation(QStringLiteral("path")));
    EXPECT_EQ(layer->gravityBump(), moved);

    // None flattens where it stands, then drops the bump; a bump arriving meanwhile voids the drop.
    layer->setGravityBump(std::nullopt, true, false);
    ASSERT_TRUE(layer->gravityBump());
    EXPECT_EQ(layer->gravityBump()->amplitude, 0);
    EXPECT_EQ(layer->gravityBump()->position, 160);
    layer->setGravityBump(kTopBump, false, false);
    settle();
    EXPECT_EQ(layer->gravityBump(), kTopBump);
    layer->setGravityBump(std::nullopt, true, false);
    settle();
    EXPECT_FALSE(layer->gravityBump());
    EXPECT_FALSE(layer->gravityOutline());

    // Under reduce motion no bump is drawn, and one shown goes at once.
    layer->setGravityBump(kTopBump, false, true);
    EXPECT_FALSE(layer->gravityBump());
    layer->setGravityBump(kTopBump, false, false);
    layer->setGravityBump(kTopBump, false, true);
    EXPECT_FALSE(layer->gravityBump());
    EXPECT_FALSE(layer->hasAnimation(QStringLiteral("path")));
}

TEST_F(GroupGravityBumpTest, DestroyedWhileFlatteningIsSafe)
{
    AppearanceScope light(Appearance::Light);
    auto layer = bumpLayer();
    layer->setGravityBump(kTopBump, false, false);
    settle();
    layer->setGravityBump(std::nullopt, true, false);
    layer.reset();
    settle();
}

TEST_F(GroupGravityBumpTest, PictureShowsTheBulgeLightAndDark)
{
    for (const Appearance appearance : {Appearance::Light, Appearance::Dark}) {
        AppearanceScope scope(appearance);
        const auto layer = bumpLayer();
        layer->setGravityBump(kTopBump, false, false);
        settle();
        QImage picture(420, 320, QImage::Format_ARGB32_Premultiplied);
        picture.fill(appearance == Appearance::Light ? QColor(0xf4, 0xf4, 0xf2) : QColor(0x1c, 0x1c, 0x1e));
        {
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.translate(layer->position());
            layer->paint(painter);
        }
        if (const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR"); !dir.isEmpty())
            picture.save(QString::fromLocal8Bit(dir) +
                         (appearance == Appearance::Light ? QStringLiteral("/gravity_bump_light.png")
                                                          : QStringLiteral("/gravity_bump_dark.png")));
        // Above the top edge at the apex the region is drawn; beside the bulge the canvas shows.
        const QColor canvas = picture.pixelColor(5, 5);
        EXPECT_NE(picture.pixelColor(60 + 150, 60 - 12), canvas);
        EXPECT_EQ(picture.pixelColor(60 + 20, 60 - 12), canvas);
    }
}

} // namespace
} // namespace zelvo
