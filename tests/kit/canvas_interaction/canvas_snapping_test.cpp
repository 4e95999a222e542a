/*
 * Checks how a dragged rect snaps to nearby cards and groups, and which of those are offered to
 * it. Candidates are first gathered, filtered by view and exclusions, and sorted; snap() then
 * compares them with the moving rect and returns an offset plus the guide lines to draw. The snap
 * table sends its rows through the same sorting step, because its tie cases are written for sorted
 * input. Frames are in canvas units, while the threshold is in screen units and covers less canvas
 * as the zoom grows.
 */
#include "kit/canvas_interaction/canvas_snapping.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelvo {
namespace {

using SnapKind = CanvasSnapCandidate::Kind;
using GuideAxis = CanvasSmartGuide::Axis;

// The same rect fills both frames, the one snapped to and the one tested against the view. A test
// that needs them to differ has to build the candidate by hand.
CanvasSnapCandidate snapCard(const char *id, QRectF frame)
{
    return {QString::fromLatin1(id), SnapKind::Card, frame, frame};
}

CanvasSnapCandidate snapGroup(const char *id, QRectF frame)
{
    return {QString::fromLatin1(id), SnapKind::Group, frame, frame};
}

TEST(CanvasSnapping, SnapTable)
{
    // Its lines are x 100, 125 and 150 and y 100, 120 and 140. Each nonzero offset in the table is
    // a candidate's line minus one of these.
    const QRectF moving(100, 100, 50, 40);
    // The candidate at (200, 300) is far from everything on both axes unless a case moves it.
    struct Case
    {
        const char *name;
        QList<CanvasSnapCandidate> candidates;
        // Divided by the scale to get canvas units: 4 at scale 2 reaches 2 units, so a line at 152
        // catches the edge at 150 and one at 152.1 does not.
        double threshold;
        double scale;
        QPointF offset;
        QList<CanvasSmartGuide> guides;
    };
    // A guide spans both rects after the move: in the threshold row from y 100, the moving top, to
    // 310, the card's bottom. When both axes snap, the spans use the rect moved on both, hence 98
    // = 100 − 2 and 103 = 100 + 3. In the card against group row, the end at 310 shows that the
    // card won, since the group would give 510. The last two rows lay the candidate exactly on the
    // moving rect, where a snap would also give offset 0, so the empty guide list is the telling
    // check.
    const Case cases[] = {
        {"no candidates", {}, 8, 1, {}, {}},
        {"edge exactly at the threshold snaps", {snapCard("a", {158, 300, 10, 10})}, 8, 1, {8, 0},
         {{GuideAxis::Vertical, 158, 100, 310}}},
        {"a hair beyond does not", {snapCard("a", {158.001, 300, 10, 10})}, 8, 1, {}, {}},
        {"zoom 2 on a ratio 2 screen: 2 canvas units", {snapCard("a", {152, 300, 10, 10})}, 4, 2, {2, 0},
         {{GuideAxis::Vertical, 152, 100, 310}}},
        {"zoom 2: 2.1 units is too far", {snapCard("a", {152.1, 300, 10, 10})}, 4, 2, {}, {}},
        {"card beats group at equal distance",
         {snapGroup("a", {0, 500, 95, 10}), snapCard("z", {0, 300, 95, 10})}, 8, 1, {-5, 0},
         {{GuideAxis::Vertical, 95, 100, 310}}},
        {"smaller id wins among cards", {snapCard("b", {103, 400, 60, 10}), snapCard("a", {37, 300, 60, 10})}, 8, 1,
         {-3, 0}, {{GuideAxis::Vertical, 97, 100, 310}}},
        // A candidate whose min is 3 from the moving min and whose centre is 3 from the moving centre: min wins.
        {"moving min beats centre", {snapCard("a", {103, 300, 50, 10})}, 8, 1, {3, 0},
         {{GuideAxis::Vertical, 103, 100, 310}}},
        {"nearer pair wins over an earlier one", {snapCard("a", {40, 300, 55, 10}), snapCard("b", {149, 400, 10, 10})},
         8, 1, {-1, 0}, {{GuideAxis::Vertical, 149, 100, 410}}},
        {"x to a card, y to a group, vertical guide first",
         {snapCard("c", {153, 400, 20, 20}), snapGroup("g", {300, 0, 100, 138})}, 8, 1, {3, -2},
         {{GuideAxis::Vertical, 153, 98, 420}, {GuideAxis::Horizontal, 138, 103, 400}}},
        {"scale 0 snaps nothing", {snapCard("a", {100, 100, 50, 40})}, 8, 0, {}, {}},
        {"negative threshold snaps nothing", {snapCard("a", {100, 100, 50, 40})}, -1, 1, {}, {}},
    };
    for (const Case &c : cases) {
        // In the order the drag keeps them: cards before groups, then by id.
        const QList<CanvasSnapCandidate> ordered =
            CanvasSnapping::visibleCandidates(c.candidates, QRectF(-1e6, -1e6, 2e6, 2e6), {});
        const CanvasSnapResult result = CanvasSnapping::snap(moving, ordered, c.threshold, c.scale);
        EXPECT_NEAR(result.offset.x(), c.offset.x(), 1e-9) << c.name;
        EXPECT_NEAR(result.offset.y(), c.offset.y(), 1e-9) << c.name;
        // Fatal, because the loop below indexes both lists by the expected size.
        ASSERT_EQ(result.guides.size(), c.guides.size()) << c.name;
        for (qsizetype i = 0; i < c.guides.size(); ++i) {
            EXPECT_EQ(result.guides[i].axis, c.guides[i].axis) << c.name;
            EXPECT_NEAR(result.guides[i].coordinate, c.guides[i].coordinate, 1e-9) << c.name;
            EXPECT_NEAR(result.guides[i].start, c.guides[i].start, 1e-9) << c.name;
            EXPECT_NEAR(result.guides[i].end, c.guides[i].end, 1e-9) << c.name;
        }
    }
}

TEST(CanvasSnapping, ThresholdAndPenFollowTheDevicePixels)
{
    // The threshold is 8 divided by the pixel ratio, with 0.5 treated like 1. An unknown ratio
    // gives the same 4 as ratio 2.
    EXPECT_DOUBLE_EQ(CanvasSnapping::screenThreshold(1.0), 8);
    EXPECT_DOUBLE_EQ(CanvasSnapping::screenThreshold(0.5), 8);
    EXPECT_DOUBLE_EQ(CanvasSnapping::screenThreshold(2.0), 4);
    EXPECT_DOUBLE_EQ(CanvasSnapping::screenThreshold(std::nullopt), 4);
    // The width is 1 over the product of both arguments: 1 / (2 × 2) = 0.25 and 1 / (1 × 0.5) = 2.
    EXPECT_DOUBLE_EQ(CanvasSnapping::guideLineWidth(2.0, 2.0), 0.25);
    EXPECT_DOUBLE_EQ(CanvasSnapping::guideLineWidth(1.0, 0.5), 2);
    EXPECT_TRUE(CanvasSnapping::isSuspended(Qt::ShiftModifier | Qt::ControlModifier));
    EXPECT_FALSE(CanvasSnapping::isSuspended(Qt::ControlModifier));
}

TEST(CanvasSnapping, GathersOnlyShownUndraggedCandidatesInView)
{
    const QRectF visible(0, 0, 1000, 800);
    // Counting the id as the first field, a set second field drops the card. A set third field
    // replaces the stored rect by the optional one, unless the fourth is set too.
    QList<CanvasSnapping::CardSource> cards = {
        {"dragged", false, false, false, {10, 10, 100, 80}, std::nullopt},
        {"hidden", true, false, false, {10, 10, 100, 80}, std::nullopt},
        {"off-screen", false, false, false, {2000, 10, 100, 80}, std::nullopt},
        // Flying somewhere: counts where it is on screen now.
        {"moving", false, true, false, {500, 500, 100, 80}, QRectF(300, 300, 100, 80)},
        // Pulled into a group: counts at its final place.
        {"pulled", false, true, true, {600, 100, 100, 80}, QRectF(620, 100, 100, 80)},
        {"b-card", false, false, false, {200, 10, 100, 80}, std::nullopt},
    };
    // The fourth field picks the snap frame: the first rect when set, as for "grid", otherwise the
    // second, as for "plain". The third rect is carried along as the hit frame. "gone" drops out
    // because its third field is false.
    QList<CanvasSnapping::GroupSource> groups = {
        {"grid", false, true, true, {0, 400, 300, 200}, {0, 400, 300, 120}, {0, 400, 300, 200}},
        {"plain", false, true, false, {700, 400, 300, 200}, {700, 400, 250, 150}, {700, 400, 300, 200}},
        {"gone", false, false, false, {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}},
        {"hiddenGroup", true, true, false, {0, 0, 10, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}},
        // Its hit frame reaches into view although its stored frame does not.
        {"edge", false, true, false, {990, 0, 10, 10}, {1100, 0, 10, 10}, {995, 0, 10, 10}},
    };
    const QList<CanvasSnapCandidate> result =
        CanvasSnapping::candidates(cards, groups, visible, {QStringLiteral("dragged")});
    // Cards come before groups and each kind is sorted by id, whatever the input order was, so the
    // list comparison also pins the order.
    const QList<CanvasSnapCandidate> expected = {
        snapCard("b-card", {200, 10, 100, 80}),
        snapCard("moving", {300, 300, 100, 80}),
        snapCard("pulled", {600, 100, 100, 80}),
        {QStringLiteral("edge"), SnapKind::Group, {1100, 0, 10, 10}, {995, 0, 10, 10}},
        {QStringLiteral("grid"), SnapKind::Group, {0, 400, 300, 200}, {0, 400, 300, 200}},
        {QStringLiteral("plain"), SnapKind::Group, {700, 400, 250, 150}, {700, 400, 300, 200}},
    };
    EXPECT_EQ(result, expected);

    // A group that shares a dragged card's id is still a candidate: only the card key is excluded.
    const QList<CanvasSnapCandidate> same = CanvasSnapping::visibleCandidates(
        {snapGroup("x", {0, 0, 10, 10}), snapCard("x", {0, 0, 10, 10})}, visible,
        {{QStringLiteral("x"), SnapKind::Card}});
    ASSERT_EQ(same.size(), 1);
    EXPECT_EQ(same.first().kind, SnapKind::Group);
}

} // namespace
} // namespace zelvo
