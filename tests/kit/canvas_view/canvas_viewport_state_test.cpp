/*
 * Checks the viewport arithmetic of CanvasViewportState without opening a window or a scene. A
 * view point is the canvas point times the scale plus the translation, and the expected rectangles
 * and offsets follow from that. Setting, panning and zooming change the state in place, while a
 * reveal only returns a target that the caller applies with setViewport. Gestures and transitions
 * share a generation counter, whose value tells a late completion apart from a current one.
 */
#include "kit/canvas_view/canvas_viewport_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zelvo {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

const QRectF kBounds(0, 0, 800, 600);

// Absorbs the rounding left by dividing by the scale on the way to the canvas and multiplying
// again on the way back, where exact equality could fail.
void expectNear(QPointF a, QPointF b)
{
    EXPECT_NEAR(a.x(), b.x(), 1e-9);
    EXPECT_NEAR(a.y(), b.y(), 1e-9);
}

TEST(CanvasViewportStateTest, ScalesAreClampedIntoQuarterToFour)
{
    struct Case
    {
        double in;
        double out;
    };
    // A finite but senseless scale such as -3 is clamped to 0.25; only non-finite scales fall back
    // to the current one.
    for (const Case c : {Case{10, 4}, Case{0.1, 0.25}, Case{0.25, 0.25}, Case{4, 4}, Case{-3, 0.25}, Case{1.5, 1.5}}) {
        CanvasViewportState state;
        state.setViewport({0, 0, c.in});
        EXPECT_EQ(state.scale(), c.out) << c.in;
    }
}

// A damaged stored viewport or a NaN magnification must never reach the transform.
TEST(CanvasViewportStateTest, NonFiniteValuesNeverGetIn)
{
    CanvasViewportState state;
    // A non-finite translation becomes 0 on its own axis, while the scale keeps the 1 that a fresh
    // state starts with.
    state.setViewport({kNaN, kInf, kNaN});
    EXPECT_EQ(state.viewport(), (CanvasViewport{0, 0, 1}));

    state.setViewport({10, 20, 2});
    state.setViewport({-kInf, 5, kInf});
    EXPECT_EQ(state.viewport(), (CanvasViewport{0, 5, 2})) << "a non-finite scale keeps the current one";

    EXPECT_FALSE(state.zoom((1 + kNaN) * state.scale(), {100, 100}));
    EXPECT_EQ(state.viewport(), (CanvasViewport{0, 5, 2}));

    // Each axis is judged alone: the NaN leaves x at 0, and the finite 3 still moves y from 5 to
    // 8.
    state.pan({kNaN, 3});
    EXPECT_EQ(state.viewport(), (CanvasViewport{0, 8, 2}));
    EXPECT_TRUE(state.contentTransform().isInvertible());
}

TEST(CanvasViewportStateTest, ViewportIsAlwaysStorableAndRestoresUnchanged)
{
    CanvasViewportState state;
    state.setViewport({-35.5, 812.25, 1.75});
    state.zoom(kNaN, {10, 10});
    state.pan({kInf, -kInf});
    // Storing throws for a non-finite field, so a NaN that got in would lose the space's viewport for good.
    const QString stored = state.viewport().toStoredJson();
    CanvasViewportState restored;
    restored.setViewport(CanvasViewport::fromStoredJson(stored));
    // The refused zoom and pan left the first values in place. They are exact binary fractions, so
    // plain equality holds after the trip through text.
    EXPECT_EQ(restored.viewport(), (CanvasViewport{-35.5, 812.25, 1.75}));
}

TEST(CanvasViewportStateTest, ZoomKeepsTheCanvasPointUnderTheViewPoint)
{
    CanvasViewportState state;
    state.setViewport({-120, 40, 0.8});
    const QPointF pointer(310, 205);
    const QPointF under = state.toCanvas(pointer);
    const quint64 before = state.transitionGeneration();
    // Ten zoom points give a factor of 1.1, so 0.8 becomes 0.88. The canvas point under the
    // pointer is (537.5, 206.25), and keeping it there moves the translation from (-120, 40) to
    // (-163, 23.5).
    ASSERT_TRUE(state.zoom(CanvasViewportState::wheelZoomFactor(10) * state.scale(), pointer));
    EXPECT_DOUBLE_EQ(state.scale(), 0.88);
    expectNear(state.toView(under), pointer);
    EXPECT_GT(state.transitionGeneration(), before);
}

TEST(CanvasViewportStateTest, ZoomAtTheLimitChangesNothing)
{
    CanvasViewportState state;
    state.setViewport({5, 6, 4});
    const quint64 generation = state.transitionGeneration();
    // The requested 8 is clamped to 4, which is already the scale, so zoom reports false and
    // leaves the generation alone.
    EXPECT_FALSE(state.zoom(8, {100, 100}));
    EXPECT_EQ(state.viewport(), (CanvasViewport{5, 6, 4}));
    EXPECT_EQ(state.transitionGeneration(), generation) << "no cancel when nothing changes";
}

TEST(CanvasViewportStateTest, VisibleRectAndCullingRectFollowTheViewport)
{
    CanvasViewportState state;
    state.setViewport({-200, -100, 2});
    // The left edge is (0 + 200) / 2 = 100 and the width 800 / 2 = 400. Culling then adds 162 by
    // 146 on each side, hence 324 and 292 in total.
    EXPECT_EQ(state.visibleCanvasRect(kBounds), QRectF(100, 50, 400, 300));
    EXPECT_EQ(state.cullingRect(kBounds), QRectF(100 - 162, 50 - 146, 400 + 324, 300 + 292));

    // A running transition keeps its start rectangle in the culling rectangle until it finishes.
    const quint64 generation = state.beginTransition({0, 0, 2}, QRectF(1000, 1000, 10, 10));
    // The target viewport applies as soon as the transition begins: it shows (0, 0, 400, 300),
    // which united with the start rectangle reaches 1010 before the padding is added.
    EXPECT_EQ(state.cullingRect(kBounds), QRectF(0, 0, 1010, 1010).adjusted(-162, -146, 162, 146));
    state.finishTransition(generation);
    EXPECT_EQ(state.transitionStartRect(), std::nullopt);
}

TEST(CanvasViewportStateTest, LateTransitionCompletionDoesNothing)
{
    CanvasViewportState state;
    const quint64 first = state.beginTransition({0, 0, 1}, QRectF(0, 0, 5, 5));
    const quint64 second = state.beginTransition({10, 0, 1}, QRectF(1, 1, 5, 5));
    // The second transition has replaced the first, so the first one's generation no longer
    // matches and the newer start rectangle must survive.
    state.finishTransition(first);
    EXPECT_EQ(state.transitionStartRect(), QRectF(1, 1, 5, 5));
    state.pan({1, 0}); // a gesture cancels the running one
    state.finishTransition(second);
    EXPECT_EQ(state.transitionStartRect(), std::nullopt);
}

TEST(CanvasViewportStateTest, RevealLeavesAVisibleRectangleAlone)
{
    CanvasViewportState state;
    // With its margin of 20 the rectangle spans 80 to 170 on both axes, inside the view, so there
    // is no target to move to.
    EXPECT_EQ(state.revealTarget(QRectF(100, 100, 50, 50), {}, 20, kBounds, kBounds), std::nullopt);
}

TEST(CanvasViewportStateTest, RevealNeverZoomsIn)
{
    CanvasViewportState state;
    state.setViewport({0, 0, 0.5});
    const auto target = state.revealTarget(QRectF(5000, 5000, 40, 40), {}, 10, kBounds, kBounds);
    ASSERT_TRUE(target);
    // The small rectangle would fit at a larger scale, yet the reveal keeps 0.5 and only centres
    // it.
    EXPECT_EQ(target->scale, 0.5);
    CanvasViewportState moved;
    moved.setViewport(*target);
    expectNear(moved.toView(QPointF(5020, 5020)), kBounds.center());
}

TEST(CanvasViewportStateTest, RevealOfAHugeRectangleKeepsTheFirstFittingFocusOnScreen)
{
    CanvasViewportState state;
    const QRectF huge(0, 0, 20000, 20000);
    const QRectF tooBig(0, 0, 5000, 100);
    const QRectF focus(15000, 15000, 100, 100);
    // Fitting 20000 units into 800 would need a scale of 0.04, below the limit of 0.25, where the
    // view spans 3200 by 2400. The first focus is 5000 wide and cannot fit, so the second is
    // chosen, 120 wide with its margins.
    const auto target = state.revealTarget(huge, {tooBig, focus}, 10, kBounds, kBounds);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->scale, 0.25);
    CanvasViewportState moved;
    moved.setViewport(*target);
    EXPECT_TRUE(moved.visibleCanvasRect(kBounds).contains(focus.adjusted(-10, -10, 10, 10)));
}

TEST(CanvasViewportStateTest, RevealInAViewWithoutSizeCentresInTheRevealArea)
{
    CanvasViewportState state;
    const auto target = state.revealTarget(QRectF(100, 100, 10, 10), {}, 0, QRectF(), QRectF(0, 0, 40, 40));
    ASSERT_TRUE(target);
    // With empty bounds the reveal area's centre, 20, is the goal; the rectangle's centre is 105,
    // giving a translation of -85 at scale 1.
    EXPECT_EQ(*target, (CanvasViewport{20 - 105, 20 - 105, 1}));
}

TEST(CanvasViewportStateTest, PointVisibilityHonoursMarginAndOcclusionOnlyWithAnOverride)
{
    CanvasViewportState state;
    const QRectF occlusion(0, 0, 800, 300);
    // Without an override the occlusion is ignored, although it covers the point; the margin of 81
    // around 100 starts at 19, still inside the bounds.
    EXPECT_TRUE(state.isCanvasPointVisible({100, 100}, 81, kBounds, std::nullopt, occlusion));
    EXPECT_FALSE(state.isCanvasPointVisible({100, 100}, 81, kBounds, QRectF(0, 300, 800, 300), occlusion));
    EXPECT_TRUE(state.isCanvasPointVisible({100, 450}, 81, kBounds, QRectF(0, 300, 800, 300), occlusion));
    // Here the margin reaches 50 - 81 = -31, past the left edge.
    EXPECT_FALSE(state.isCanvasPointVisible({50, 100}, 81, kBounds, std::nullopt, std::nullopt));
    EXPECT_FALSE(state.isCanvasPointVisible({0, 0}, 0, QRectF(), std::nullopt, std::nullopt));
}

TEST(CanvasViewportStateTest, DotGridStaysOnTheLatticeAndCoversTheView)
{
    CanvasViewportState state;
    state.setViewport({-30, 13, 1.5});
    const auto frame = state.dotGridFrame(kBounds);
    ASSERT_TRUE(frame);
    // The corner must be a multiple of 24 in canvas units, or the dots would shift against the
    // cards as the frame is recomputed.
    EXPECT_EQ(std::fmod(frame->x(), 24), 0);
    EXPECT_EQ(std::fmod(frame->y(), 24), 0);
    EXPECT_TRUE(frame->contains(state.visibleCanvasRect(kBounds)));

    // Panning by 5 points moves the dots by 5 points on screen: the lattice is fixed in canvas coordinates.
    const QPointF dot = state.toView(frame->topLeft());
    state.pan({5, 0});
    const auto panned = state.dotGridFrame(kBounds);
    ASSERT_TRUE(panned);
    // Five view points are about 3.3 canvas units at scale 1.5, too few here to bring the frame to
    // another lattice step.
    EXPECT_EQ(panned->topLeft(), frame->topLeft());
    expectNear(state.toView(panned->topLeft()), dot + QPointF(5, 0));
    EXPECT_EQ(state.dotGridFrame(QRectF(0, 0, 0, 10)), std::nullopt);
}

TEST(CanvasViewportStateTest, WheelPansByPixelsOrScrollLinesPerNotch)
{
    struct Case
    {
        QPoint pixelDelta;
        QPoint angleDelta;
        int scrollLines;
        QPointF pan;
    };
    const Case cases[] = {
        {{3, -7}, {0, 120}, 3, QPointF(3, -7)}, // a touchpad's pixels as they come
        {{}, {0, -120}, 3, QPointF(0, -60)},    // a notch: three lines of 20 points
        {{}, {60, 0}, 3, QPointF(30, 0)},       // half a notch sideways
        {{}, {0, 240}, 1, QPointF(0, 40)},      // two notches of one line
        {{}, {0, 120}, 0, QPointF(0, 0)},       // scrolling switched off
    };
    for (const Case &c : cases) {
        // A nonzero pixel delta wins over the angle. Otherwise the pan is angle / 120 × lines ×
        // 20, so 60 with three lines gives 30.
        EXPECT_EQ(CanvasViewportState::wheelPanDelta(c.pixelDelta, c.angleDelta, c.scrollLines), c.pan)
            << c.angleDelta.y() << " " << c.scrollLines;
    }
    // Zooming does not depend on scroll lines: a notch counts as 10 points, and pixel deltas again
    // take precedence.
    EXPECT_EQ(CanvasViewportState::wheelZoomDelta({}, {0, 120}), QPointF(0, 10));
    EXPECT_EQ(CanvasViewportState::wheelZoomDelta({0, 4}, {0, 120}), QPointF(0, 4));
}

} // namespace
} // namespace zelvo
