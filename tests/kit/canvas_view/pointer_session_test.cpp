/*
 * Checks the value types and rules behind pointer gestures: the state a session starts in, when a
 * movement becomes a drag, which session cases give a press point and what makes two cull keys
 * differ.
 */
#include "kit/canvas_view/pointer_session.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

TEST(PointerSessionTest, FreshStateIsIdleAndAllowsReferenceDrops)
{
    const PointerSessionState state;
    EXPECT_TRUE(std::holds_alternative<MouseSession::Idle>(state.mouseSession));
    EXPECT_TRUE(state.referenceDropAllowed);
    EXPECT_FALSE(state.copyingReferences);
}

TEST(PointerSessionTest, DragStartsAtFourPointsFromThePress)
{
    struct Case
    {
        QPointF now;
        bool drags;
    };
    const QPointF down(100, 100);
    // The distance is measured in a straight line and the limit itself counts: exactly 4 drags,
    // sideways or upwards. A test of each axis alone would miss the last row, where both move by
    // just 2.9.
    const Case cases[] = {
        {{103.9, 100}, false},
        {{104, 100}, true},
        {{100, 96}, true},
        {{102.8, 102.8}, false}, // 3.96 diagonally
        {{102.9, 102.9}, true},  // 4.10 diagonally
    };
    for (const Case &c : cases)
        EXPECT_EQ(PointerSessionRules::exceedsDragThreshold(down, c.now), c.drags) << c.now.x() << "," << c.now.y();
}

TEST(PointerSessionTest, OnlyPendingCasesHaveAPressPoint)
{
    EXPECT_EQ(PointerSessionRules::pendingDownView(MouseSession::PendingCards{{}, {3, 4}, QStringLiteral("C")}),
              QPointF(3, 4));
    EXPECT_EQ(PointerSessionRules::pendingDownView(MouseSession::PendingGroup{QStringLiteral("G"), {}, {}, {5, 6}}),
              QPointF(5, 6));
    EXPECT_EQ(PointerSessionRules::pendingDownView(MouseSession::PendingSelection{{}, {7, 8}, {}, {}}), QPointF(7, 8));
    // Panning carries a point as well, but it is not a pending press, so no press point comes
    // back.
    EXPECT_EQ(PointerSessionRules::pendingDownView(MouseSession::Panning{{1, 1}}), std::nullopt);
    EXPECT_EQ(PointerSessionRules::pendingDownView(MouseSession::Idle{}), std::nullopt);
}

TEST(PointerSessionTest, CullKeysDifferingOnlyInAnimatingAreUnequal)
{
    const CullKey still{QRectF(0, 0, 10, 10), 3, std::nullopt, false};
    CullKey animating = still;
    animating.animating = true;
    EXPECT_NE(still, animating);
    CullKey moving = still;
    // The rectangle equals the key's own, yet a set optional differs from an empty one.
    moving.transitionRect = QRectF(0, 0, 10, 10);
    EXPECT_NE(still, moving);
    EXPECT_EQ(still, (CullKey{QRectF(0, 0, 10, 10), 3, std::nullopt, false}));
}

} // namespace
} // namespace zelvo
