// The pure rules of the identity island, the rail and the window chrome: the capsule's density, the rail's heights,
// the brand mark's geometry and its tray template, the flyout's hover timing, the window buttons' places, the
// resizing edges and the full-screen model.

#include "app/chrome/identity_island_density.h"
#include "app/chrome/window_chrome.h"
#include "app/chrome/workspace_flyout_presence.h"
#include "app/chrome/workspace_rail_metrics.h"
#include "app/chrome/zelvo_mark.h"
#include "kit/vocabulary/design_tokens.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelvo {
namespace {

// Capsule density --------------------------------------------------------------------------------------------------

TEST(IdentityIslandDensityTest, EffectiveWidthIsAtMost500AndAbsentOrNotANumberCountsAs500)
{
    struct Case
    {
        std::optional<qreal> available;
        qreal expected;
    };
    // NaN needs a row of its own: ordered comparisons with it are false, so the result of a plain
    // minimum would depend on the order of its arguments.
    const Case cases[] = {
        {std::nullopt, 500},
        {std::numeric_limits<qreal>::quiet_NaN(), 500},
        {800, 500},
        {500, 500},
        {320, 320},
        {0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IdentityIslandLayout::effectiveWidth(c.available), c.expected)
            << (c.available ? *c.available : -1);
}

TEST(IdentityIslandDensityTest, FullWhileTheRowAndTheNameAllowanceFitEqualityIncluded)
{
    // 230 is the width of the full row and 190 that of the row without the count, both before the
    // name's allowance of 48. At 100 even the smaller row does not fit, but noCount is still the
    // answer.
    const IdentityIslandFixedWidths widths{230, 190};
    struct Case
    {
        qreal width;
        IdentityIslandDensity expected;
    };
    const Case cases[] = {
        {278, IdentityIslandDensity::full},    // exactly 230 + 48
        {277, IdentityIslandDensity::noCount}, // one point less
        {500, IdentityIslandDensity::full},
        {100, IdentityIslandDensity::noCount},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IdentityIslandLayout::density(widths, c.width), c.expected) << c.width;
    // Before the first measurement both widths are 0: any room of 48 starts full.
    EXPECT_EQ(IdentityIslandLayout::density({}, 48), IdentityIslandDensity::full);
    EXPECT_EQ(IdentityIslandLayout::density({}, 47), IdentityIslandDensity::noCount);
}

TEST(IdentityIslandDensityTest, TheCountWidensOnlyTheFullRowByItsMeasuredAdvance)
{
    const QFont font = DesignTokens::Fonts::caption();
    const QString count = QStringLiteral("12,345 项");
    const IdentityIslandFixedWidths without = IdentityIslandLayout::measure(std::nullopt, font);
    const IdentityIslandFixedWidths with = IdentityIslandLayout::measure(count, font);
    // Padding 12 + 12, spacer 62, mark 16, empty name 0, switcher 16, separator 0.5, button 28 and five spacings.
    EXPECT_DOUBLE_EQ(without.noCount, 24 + 62 + 16 + 16 + 0.5 + 28 + 40);
    // Without a count both rows hold the same parts, 186.5 in total, of which 40 are the five
    // spacings of 8.
    EXPECT_EQ(without.full, without.noCount);
    EXPECT_EQ(with.noCount, without.noCount);
    // The text's advance is rounded up to a whole point and one more spacing of 8 is added: an
    // advance of 41.3 would widen the row by 42 + 8 = 50.
    EXPECT_DOUBLE_EQ(with.full, without.full + std::ceil(QFontMetricsF(font).horizontalAdvance(count)) + 8);
    // A longer count is wider: the density follows the text.
    EXPECT_GT(IdentityIslandLayout::measure(QStringLiteral("1,234,567 项"), font).full, with.full);
}

// Rail heights -------------------------------------------------------------------------------------------------------

TEST(WorkspaceRailMetricsTest, HeightsTable)
{
    using namespace WorkspaceRailMetrics;
    struct Case
    {
        qsizetype count;
        qreal maxHeight;
        // Height of the items with the gaps between them. Zero items is a case of its own, since n
        // × 34 + (n − 1) × 4 would give −4.
        qreal content;
        bool scrolls;
        // The height the items really get: the content, cut to the room that is left. That room is
        // maxHeight − 66.5 but at least 34, so 700 leaves 633.5 for fifty items that need 1896.
        qreal items;
    };
    const Case cases[] = {
        {0, 600, 0, false, 0},
        {1, 600, 34, false, 34},
        {3, 600, 3 * 34 + 2 * 4, false, 110},
        // n × 34 + (n − 1) × 4 equal to the room: no scroll view; one point less room: it scrolls.
        {5, 5 * 34 + 4 * 4 + 66.5, 186, false, 186},
        {5, 5 * 34 + 4 * 4 + 66.5 - 1, 186, true, 185},
        // Below 100.5 the room stays one item high.
        {4, 80, 148, true, 34},
        {1, 80, 34, false, 34},
        {50, 700, 50 * 34 + 49 * 4, true, 700 - 66.5},
    };
    for (const Case &c : cases) {
        EXPECT_DOUBLE_EQ(contentHeight(c.count), c.content) << c.count;
        EXPECT_EQ(scrolls(c.count, c.maxHeight), c.scrolls) << c.count << " in " << c.maxHeight;
        EXPECT_DOUBLE_EQ(itemsHeight(c.count, c.maxHeight), c.items) << c.count << " in " << c.maxHeight;
        // The column adds a fixed 66.5 to its items. With the floor of one item it can exceed
        // maxHeight: four items in 80 still make 34 + 66.5 = 100.5.
        EXPECT_DOUBLE_EQ(columnHeight(c.count, c.maxHeight), c.items + 66.5);
    }
    // 100.5 is 34 + 66.5, the height at which the floor starts to apply.
    EXPECT_DOUBLE_EQ(availableHeight(100.5), 34);
    // The plain subtraction would give −56.5 here; the floor keeps the room positive.
    EXPECT_DOUBLE_EQ(availableHeight(10), 34);
}

// Brand mark -----------------------------------------------------------------------------------------------------------

TEST(ZelvoMarkTest, GeometryAt64And16)
{
    const ZelvoMarkGeometry big = ZelvoMarkGeometry::forSize(64);
    EXPECT_EQ(big.square, QRectF(8, 8, 48, 48));
    // The dot's centre is 29.5 + 8.5 = 38 on both axes, below and to the right of the mark's
    // middle at 32. The pixel checks further down use that point.
    EXPECT_EQ(big.dot, QRectF(29.5, 29.5, 17, 17));
    // A pen paints half its width on either side of its path, so the path is inset by 2.5: it
    // starts at 8 + 2.5 = 10.5 and measures 48 − 5 = 43.
    EXPECT_DOUBLE_EQ(big.lineWidth, 5);
    // The stroke runs inside the square: outer edge at 8, inner edge at 13.
    EXPECT_EQ(big.strokeRect(), QRectF(10.5, 10.5, 43, 43));
    EXPECT_DOUBLE_EQ(big.strokeRadius(), 12.5);
    // Size 16 is a quarter of 64, and so is each value: the square runs from 8 / 4 = 2 to 56 / 4 =
    // 14, the dot from 29.5 / 4 = 7.375 to 46.5 / 4 = 11.625.
    const ZelvoMarkGeometry small = ZelvoMarkGeometry::forSize(16);
    EXPECT_DOUBLE_EQ(small.square.left(), 2);
    EXPECT_DOUBLE_EQ(small.square.right(), 14);
    EXPECT_DOUBLE_EQ(small.dot.left(), 7.375);
    EXPECT_DOUBLE_EQ(small.dot.right(), 11.625);
}

/// Alpha of the pixel at device-independent (x, y).
int markAlpha(const QImage &image, qreal x, qreal y)
{
    // QImage::pixel() counts real pixels, so the point is scaled first and then cut to a whole
    // number: 10.6875 at ratio 2 becomes pixel 21. The point must lie inside the image.
    const qreal ratio = image.devicePixelRatio();
    return qAlpha(image.pixel(int(x * ratio), int(y * ratio)));
}

TEST(ZelvoMarkTest, DrawsTheOutlineInsideTheSquareAndTheDotAboveIt)
{
    // Two different colours, so a pixel tells which of the two shapes painted it.
    const QColor outline(Qt::blue);
    const QColor dot(Qt::red);
    const QImage image = ZelvoMark::render(64, 1, outline, dot);
    ASSERT_EQ(image.size(), QSize(64, 64));
    // Outside the square, in the hole and beside the dot: transparent.
    EXPECT_EQ(markAlpha(image, 4, 4), 0);
    // (20, 20) lies inside the stroke's inner edge at 13 and short of the dot, which starts at
    // 29.5.
    EXPECT_EQ(markAlpha(image, 20, 20), 0);
    EXPECT_EQ(markAlpha(image, 60, 32), 0);
    // On the outline's left side (x 8 … 13) and in the dot's centre.
    EXPECT_EQ(QColor(image.pixel(10, 32)).rgb(), outline.rgb());
    EXPECT_EQ(QColor(image.pixel(38, 38)).rgb(), dot.rgb());
    EXPECT_EQ(markAlpha(image, 38, 38), 255);
}

TEST(ZelvoMarkTest, TheTrayTemplateIs18PixelsOfBlackCoverageAtEveryRatio)
{
    for (const qreal ratio : {1.0, 2.0}) {
        const QImage image = ZelvoMark::statusItemTemplateImage(ratio);
        // The size is in real pixels, 36 × 36 at ratio 2; the device pixel ratio checked next
        // brings it back to 18 points.
        EXPECT_EQ(image.size(), QSize(int(18 * ratio), int(18 * ratio))) << ratio;
        EXPECT_DOUBLE_EQ(image.devicePixelRatio(), ratio);
        // The dot's centre (38u, 38u) with u = 18 / 64.
        const qreal centre = 38 * 18.0 / 64;
        EXPECT_EQ(markAlpha(image, centre, centre), 255) << ratio;
        // A QColor made from a QRgb drops the alpha, so a fully transparent pixel would pass as
        // black here. The alpha check before it rules that out.
        EXPECT_EQ(QColor(image.pixel(int(centre * ratio), int(centre * ratio))).rgb(), QColor(Qt::black).rgb());
        EXPECT_EQ(markAlpha(image, 0.5, 0.5), 0);
    }
    const QIcon icon = ZelvoMark::statusItemIcon(Qt::white);
    EXPECT_TRUE(icon.isMask());
    const QImage tinted = icon.pixmap(18, 18).toImage();
    // In an 18-pixel picture the dot reaches from about 8.3 to 13.1, so pixel (10, 10) lies inside
    // it and shows the tint.
    EXPECT_EQ(QColor(tinted.pixel(10, 10)).rgb(), QColor(Qt::white).rgb());
}

// Flyout timing --------------------------------------------------------------------------------------------------------

class WorkspaceFlyoutPresenceTest : public ::testing::Test
{
protected:
    // These tests wait on real timers, so both delays are cut to tens of milliseconds. The 80 ms
    // of pastDelays() must stay well above the two of them.
    WorkspaceFlyoutPresenceTest() { presence.setDelays(30, 20); }

    void openFlyout()
    {
        presence.pointerEntered();
        // A failed ASSERT returns from this helper only; the calling test carries on with the
        // flyout still closed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return presence.flyoutOpen(); }, 2000));
    }
    /// Waits well past both delays.
    static void pastDelays() { QTest::qWait(80); }

    WorkspaceFlyoutPresence presence;
};

TEST_F(WorkspaceFlyoutPresenceTest, OpensOnlyWhenThePointerStaysForTheDelay)
{
    presence.pointerEntered();
    EXPECT_TRUE(presence.openPending());
    // Leaving before the delay is over must cancel the pending opening, or the flyout would appear
    // with the pointer gone.
    presence.pointerLeft();
    pastDelays();
    EXPECT_FALSE(presence.flyoutOpen());
    // Created after the cancelled attempt, so the count covers the one real opening that follows.
    QSignalSpy opened(&presence, &WorkspaceFlyoutPresence::flyoutOpenChanged);
    openFlyout();
    EXPECT_EQ(opened.count(), 1);
}

TEST_F(WorkspaceFlyoutPresenceTest, LeavingAndComingBackWithinTheGraceKeepsItOpen)
{
    openFlyout();
    presence.pointerLeft();
    EXPECT_TRUE(presence.closePending());
    presence.pointerEntered();
    EXPECT_FALSE(presence.closePending());
    pastDelays();
    EXPECT_TRUE(presence.flyoutOpen());
    // Leaving for good does close it, so it was the pointer's return that kept the flyout open
    // above, not a close that never fires.
    presence.pointerLeft();
    pastDelays();
    EXPECT_FALSE(presence.flyoutOpen());
}

TEST_F(WorkspaceFlyoutPresenceTest, EachHolderKeepsItOpenUntilItsEndLooksAgain)
{
    struct Holder
    {
        const char *name;
        std::function<void(WorkspaceFlyoutPresence &)> hold;
        std::function<void(WorkspaceFlyoutPresence &)> release;
    };
    // The drag is released with false, for an end outside the flyout; with true it would stay
    // open, as the next test shows.
    const Holder holders[] = {
        {"menu", [](auto &p) { p.menuBeganTracking(); }, [](auto &p) { p.menuEndedTracking(); }},
        {"editing", [](auto &p) { p.setEditingPinned(true); }, [](auto &p) { p.setEditingPinned(false); }},
        {"drag", [](auto &p) { p.dragStarted(); }, [](auto &p) { p.dragEnded(false); }},
        {"alert", [](auto &p) { p.setReorderFailed(true); }, [](auto &p) { p.setReorderFailed(false); }},
    };
    for (const Holder &holder : holders) {
        openFlyout();
        // The hold has to come after the opening, since a menu that begins tracking while the
        // flyout is closed is ignored, and before the pointer leaves.
        holder.hold(presence);
        presence.pointerLeft();
        pastDelays();
        EXPECT_TRUE(presence.flyoutOpen()) << holder.name;
        // The pointer left earlier and no second leave follows, so the release itself has to set
        // the closing going.
        holder.release(presence);
        pastDelays();
        EXPECT_FALSE(presence.flyoutOpen()) << holder.name;
    }
}

TEST_F(WorkspaceFlyoutPresenceTest, ADragThatEndsInsideKeepsItOpen)
{
    openFlyout();
    presence.dragStarted();
    presence.pointerLeft();
    // The pointer was last reported as having left, so the true passed here is what puts it back
    // inside the zone.
    presence.dragEnded(true);
    pastDelays();
    EXPECT_TRUE(presence.flyoutOpen());
    EXPECT_TRUE(presence.hoveringZone());
}

TEST_F(WorkspaceFlyoutPresenceTest, AMenuOpenedWhileClosedDoesNotHoldIt)
{
    presence.menuBeganTracking();
    EXPECT_FALSE(presence.menuTracking());
}

// Window chrome --------------------------------------------------------------------------------------------------------

TEST(WindowChromeGeometryTest, ButtonsAt26_46_66CentredOn36)
{
    // The second value moves the buttons down by an inset at the top; their horizontal places must
    // not change with it.
    for (const int top : {0, 24}) {
        for (int i = 0; i < 3; ++i) {
            const QRect frame = WindowChromeGeometry::buttonFrame(i, QSize(14, 14), top);
            EXPECT_EQ(frame.x(), 26 + 20 * i);
            // Converted to QRectF because QRect::center() works on whole pixel edges: for y 29 and
            // height 14 it gives 35, where the true centre is 36.
            EXPECT_DOUBLE_EQ(QRectF(frame).center().y(), top + 36);
        }
    }
}

TEST(WindowChromeGeometryTest, EdgesTable)
{
    const QSize size(800, 600);
    struct Case
    {
        QPointF point;
        Qt::Edges edges;
    };
    // The resizing band is 5 wide and half open: 4.9 is in it and 5 is not. An empty set of edges
    // stands both for the inside of the window and for points outside it, such as 800 in a width
    // of 800.
    const Case cases[] = {
        {{400, 300}, {}},
        {{0, 300}, Qt::LeftEdge},
        {{4.9, 300}, Qt::LeftEdge},
        {{5, 300}, {}},
        {{799, 300}, Qt::RightEdge},
        {{800, 300}, {}}, // on the right edge: outside
        {{400, 0}, Qt::TopEdge},
        {{400, 599}, Qt::BottomEdge},
        {{1, 1}, Qt::TopEdge | Qt::LeftEdge},
        {{798, 598}, Qt::BottomEdge | Qt::RightEdge},
        {{-1, 300}, {}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(WindowChromeGeometry::edgesAt(c.point, size), c.edges) << c.point.x() << "," << c.point.y();
}

TEST(WindowFullScreenStateTest, ReportsOnlyChangesAndReconcilesTheToolbarAfterTheGrace)
{
    WindowFullScreenState state;
    state.setReconcileGrace(20);
    QSignalSpy changes(&state, &WindowFullScreenState::changed);
    // The first report counts as a change even when it is false, because nothing was reported
    // before it; the repeat is silent.
    state.report(false);
    state.report(false);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(state.toolbarPresent());
    // The toolbar goes at the announcement, before full screen is reported. The count of 2 after
    // the report below shows that the announcement sent no change of its own.
    state.willEnterFullScreen();
    EXPECT_FALSE(state.toolbarPresent());
    EXPECT_TRUE(state.reconcilePending());
    state.report(true);
    EXPECT_EQ(changes.count(), 2);
    // Leaving brings the toolbar back at once; the grace reconciles with the state reported last.
    state.willExitFullScreen();
    EXPECT_TRUE(state.toolbarPresent());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !state.reconcilePending(); }, 1000));
    EXPECT_FALSE(state.toolbarPresent()); // still reported full screen
    state.report(false);
    // Called directly instead of waiting for the grace, and it takes up the state reported just
    // before.
    state.reconcile();
    EXPECT_TRUE(state.toolbarPresent());
    // Forgets the last report, so the same false counts as a change again. The four changes are
    // false, true, false and the false after the reset.
    state.reset();
    state.report(false);
    EXPECT_EQ(changes.count(), 4);
}

} // namespace
} // namespace zelvo
