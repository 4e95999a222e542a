/*
 * Runs a table of align and distribute cases through CanvasAlignment::targets and compares the
 * returned moves with hand-worked ones. Each row names an action and its input frames; the loop
 * then checks ids and positions index by index, so the order of the returned targets counts as
 * well as their values. Frames that stay where they are do not appear in the result, which is why
 * several rows expect an empty list.
 */
#include "kit/canvas_interaction/canvas_alignment.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using A = AlignmentAction;
using CanvasAlignment::Frame;
using CanvasAlignment::Target;

Frame frame(const char *id, double x, double y, double w = 100, double h = 80)
{
    return {QString::fromLatin1(id), QRectF(x, y, w, h)};
}

TEST(CanvasAlignment, Table)
{
    struct Case
    {
        const char *name;
        A action;
        QList<Frame> frames;
        // Holds the frames that must move, with their new top-left corner. In the worked example
        // the free span runs from 100 to 400; taking off b's width of 50 leaves 250, or 125 for
        // each of two gaps, so b goes to 225 and keeps y 10, while a and c are absent.
        QList<Target> expected;
    };
    const Case cases[] = {
        {"worked example", A::DistributeHorizontally,
         {frame("a", 0, 0, 100), frame("b", 150, 10, 50), frame("c", 400, 0, 100)},
         {{QStringLiteral("b"), 225, 10}}},
        {"two cards do not distribute", A::DistributeHorizontally, {frame("a", 0, 0), frame("b", 300, 0)}, {}},
        {"one card does not align", A::AlignLeft, {frame("a", 5, 0)}, {}},
        {"already aligned within 0.01", A::AlignLeft, {frame("a", 10, 0), frame("b", 10.005, 200)}, {}},
        {"left", A::AlignLeft, {frame("a", 10, 0), frame("b", 50, 200)}, {{QStringLiteral("b"), 10, 200}}},
        {"top is the smallest y", A::AlignTop, {frame("a", 0, 30), frame("b", 200, 5)}, {{QStringLiteral("a"), 0, 5}}},
        {"bottom is the largest max y", A::AlignBottom, {frame("a", 0, 0, 100, 80), frame("b", 200, 0, 100, 40)},
         {{QStringLiteral("b"), 200, 40}}},
        {"centre x", A::AlignCenterX, {frame("a", 0, 0, 100), frame("b", 0, 100, 50)},
         {{QStringLiteral("b"), 25, 100}}},
        {"right", A::AlignRight, {frame("a", 0, 0, 100), frame("b", 0, 100, 50)}, {{QStringLiteral("b"), 50, 100}}},
        {"centre y", A::AlignCenterY, {frame("a", 0, 0, 10, 100), frame("b", 50, 0, 10, 50)},
         {{QStringLiteral("b"), 50, 25}}},
        {"equal min x in id order", A::DistributeHorizontally,
         {frame("a", 0, 0, 100), frame("z", 100, 0, 10), frame("m", 100, 0, 10), frame("d", 500, 0, 100)},
         // start 100, end 500, sizes 20, gap 380 / 3; m first, z after it.
         {{QStringLiteral("m"), 100 + 380.0 / 3, 0}, {QStringLiteral("z"), 100 + 380.0 / 3 * 2 + 10, 0}}},
        {"negative gap overlaps evenly", A::DistributeVertically,
         {frame("a", 0, 0, 10, 100), frame("b", 0, 50, 10, 100), frame("c", 0, 120, 10, 100)},
         // start 100, end 120, sizes 100, gap -40: b at 60.
         {{QStringLiteral("b"), 0, 60}}},
    };
    for (const Case &c : cases) {
        const QList<Target> result = CanvasAlignment::targets(c.action, c.frames);
        // Stops the test on a length mismatch, since the loop below indexes expected with result's
        // range.
        ASSERT_EQ(result.size(), c.expected.size()) << c.name;
        for (qsizetype i = 0; i < result.size(); ++i) {
            EXPECT_EQ(result[i].id, c.expected[i].id) << c.name;
            EXPECT_NEAR(result[i].x, c.expected[i].x, 1e-9) << c.name;
            EXPECT_NEAR(result[i].y, c.expected[i].y, 1e-9) << c.name;
        }
    }
}

} // namespace
} // namespace zelvo
