// The zoom island's percentage and its three controls against a real space.

#include "app/chrome/island_icon_button.h"
#include "app/chrome/zoom_island.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "tests/app/chrome/chrome_space_fixture.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>

namespace zelvo {
namespace {

// Checks the zoom island from its text rounding up to its clicks. Scales enter through the
// coordinator's view link, as a canvas would report them, and the island's label and buttons
// follow after drain(). No canvas is attached here, so a zoom request cannot change the scale; the
// hint the coordinator then shows is the proof that the request arrived.
TEST(ZoomIslandPercent, RoundsHalvesAwayFromZero)
{
    // Mostly steps of 1.25 up and 0.8 down from 1, with the limits 4 and 0.25. The halves are at
    // the end: 64.5 gives 65 and 0.5 gives 1, where rounding to even would give 64 and 0.
    const std::pair<double, const char *> cases[] = {
        {1.0, "100%"},   {1.25, "125%"}, {1.5625, "156%"}, {1.953125, "195%"}, {2.44140625, "244%"},
        {3.0517578125, "305%"}, {3.814697265625, "381%"}, {4.0, "400%"}, {0.8, "80%"}, {0.64, "64%"},
        {0.512, "51%"},  {0.4096, "41%"}, {0.32768, "33%"}, {0.262144, "26%"}, {0.25, "25%"},
        {0.2515, "25%"}, {0.645, "65%"}, {0.005, "1%"},
    };
    for (const auto &[scale, text] : cases)
        EXPECT_EQ(ZoomIsland::percentText(scale), QString::fromLatin1(text)) << scale;
}

class ZoomIslandTest : public test::ChromeSpaceFixture
{
protected:
    // Only the scale is set; the rest of the viewport keeps its defaults.
    void setScale(double scale)
    {
        CanvasViewport viewport;
        viewport.scale = scale;
        m_coordinator->viewLink().viewDidChangeViewport(viewport);
        drain();
    }
};

TEST_F(ZoomIslandTest, ButtonsTurnOffExactlyAtTheLimits)
{
    ZoomIsland island(m_coordinator);
    struct Case
    {
        double scale;
        const char *percent;
        bool outEnabled;
        bool inEnabled;
    };
    // The buttons follow the scale itself and not the text: 0.25 and 0.2515 both read 25%, yet
    // only the first turns zooming out off.
    const Case cases[] = {
        {1.0, "100%", true, true},
        {0.25, "25%", false, true},
        {4.0, "400%", true, false},
        // Left by a gesture just above the lower limit: one more step is still offered.
        {0.2515, "25%", true, true},
    };
    // One island goes through all the scales, so a button turned off at a limit must also come
    // back on.
    for (const Case &c : cases) {
        setScale(c.scale);
        EXPECT_EQ(island.percentLabel()->text(), QString::fromLatin1(c.percent)) << c.scale;
        EXPECT_EQ(island.zoomOutButton()->isEnabled(), c.outEnabled) << c.scale;
        EXPECT_EQ(island.zoomInButton()->isEnabled(), c.inEnabled) << c.scale;
    }
    EXPECT_EQ(island.zoomOutButton()->toolTip(), QStringLiteral("缩小"));
    EXPECT_EQ(island.zoomInButton()->toolTip(), QStringLiteral("放大"));
    EXPECT_EQ(island.percentLabel()->accessibleName(), QStringLiteral("缩放比例"));
    // Left from the last case, so a case added after it changes this text.
    EXPECT_EQ(island.percentLabel()->accessibleDescription(), QStringLiteral("25%"));
}

TEST_F(ZoomIslandTest, WithoutACanvasTheSpaceSaysSoAndThePercentageStays)
{
    ZoomIsland island(m_coordinator);
    island.show();
    QTest::mouseClick(island.zoomInButton(), Qt::LeftButton);
    drain();
    // The percentage follows reported viewports, not clicks, so it stays where it was.
    EXPECT_EQ(island.percentLabel()->text(), QStringLiteral("100%"));
    ASSERT_TRUE(m_coordinator->canvasUndoHint().has_value());
    EXPECT_EQ(*m_coordinator->canvasUndoHint(), QStringLiteral("画布还没准备好，请稍后再试"));
}

TEST_F(ZoomIslandTest, OnlyADoubleClickOnThePercentageResets)
{
    ZoomIsland island(m_coordinator);
    island.show();
    QTest::mouseClick(island.percentLabel(), Qt::LeftButton);
    drain();
    // Has to be checked before the double click, which sets the hint.
    EXPECT_FALSE(m_coordinator->canvasUndoHint().has_value());
    // The reset goes to the space, which has no canvas here and says so.
    QTest::mouseDClick(island.percentLabel(), Qt::LeftButton, {}, QPoint(2, 2));
    drain();
    EXPECT_TRUE(m_coordinator->canvasUndoHint().has_value());
}

TEST_F(ZoomIslandTest, AssistiveTechnologiesReadThePercentageAndResetTheZoom)
{
    ZoomIsland island(m_coordinator);
    island.show();
    QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(island.percentLabel());
    ASSERT_TRUE(accessible);
    EXPECT_EQ(accessible->role(), QAccessible::Button);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("缩放比例"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("100%"));
    ASSERT_TRUE(accessible->actionInterface());
    // Does without the mouse what the double click does.
    accessible->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    drain();
    // The reset reached the space, which has no canvas here and says so.
    EXPECT_TRUE(m_coordinator->canvasUndoHint().has_value());
}

} // namespace
} // namespace zelvo
