// How the shelf list's rows move when the list changes, on times the test passes in: rows that change place spring
// there, new rows fade in, gone rows fade out where they were; reduced motion only fades, over 0.1 s.

#include "app/shelf/shelf_list_motion.h"

#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zelvo {
namespace {

const QStringList kMotionIds{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};

TEST(ShelfListMotionTest, TheSpringHasTheListsResponseAndDamping)
{
    // Response 0.25 s, damping fraction 0.8, unit mass.
    EXPECT_NEAR(ShelfListMotion::springStiffness(), 631.65, 0.01);
    EXPECT_NEAR(ShelfListMotion::springDamping(), 40.21, 0.01);
    // Damped below critical: it settles in well under a second.
    EXPECT_GT(ShelfListMotion::springDuration(), 0.2);
    EXPECT_LT(ShelfListMotion::springDuration(), 0.8);
}

TEST(ShelfListMotionTest, TheFirstRowsAndUnanimatedChangesArePlacedAtOnce)
{
    ShelfListMotion motion;
    motion.setRows(kMotionIds, {4, 56, 108}, 0);
    EXPECT_FALSE(motion.isAnimating(0));
    EXPECT_EQ(motion.top(QStringLiteral("c"), 0), 108);
    EXPECT_EQ(motion.opacity(QStringLiteral("a"), 0), 1);

    // Without animation a removal leaves nothing to fade and a reorder jumps.
    motion.setRows({QStringLiteral("c"), QStringLiteral("a")}, {4, 56}, 1, false);
    EXPECT_FALSE(motion.isAnimating(1));
    EXPECT_TRUE(motion.leavingIds().isEmpty());
    EXPECT_EQ(motion.top(QStringLiteral("c"), 1), 4);
}

TEST(ShelfListMotionTest, ChangesSpringAndFadeWithMotion)
{
    ShelfListMotion motion;
    motion.setRows(kMotionIds, {4, 56, 108}, 0);
    // "a" leaves, "c" moves up to the top, "d" is new below it.
    const double start = 10;
    motion.setRows({QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("b")}, {4, 56, 108}, start);
    EXPECT_EQ(motion.leavingIds(), QStringList{QStringLiteral("a")});
    EXPECT_TRUE(motion.isAnimating(start));

    // At the start everything is drawn where it was.
    EXPECT_EQ(motion.top(QStringLiteral("c"), start), 108);
    EXPECT_EQ(motion.opacity(QStringLiteral("d"), start), 0);
    EXPECT_EQ(motion.opacity(QStringLiteral("a"), start), 1);
    EXPECT_EQ(motion.top(QStringLiteral("a"), start), 4);

    // Part way, "c" is between its places, the fades are under way, and the leaving row stays where it was.
    const double mid = start + 0.05;
    const double cTop = motion.top(QStringLiteral("c"), mid);
    EXPECT_LT(cTop, 108);
    EXPECT_GT(cTop, 4);
    EXPECT_GT(motion.opacity(QStringLiteral("d"), mid), 0);
    EXPECT_LT(motion.opacity(QStringLiteral("d"), mid), 1);
    EXPECT_LT(motion.opacity(QStringLiteral("a"), mid), 1);
    EXPECT_EQ(motion.top(QStringLiteral("a"), mid), 4);
    // A reduce-motion fade would be over by now; the spring's is not.
    EXPECT_GT(ShelfListMotion::springDuration(), 0.1);

    // The spring may swing past its place but the opacity never passes 1.
    for (double t = start; t < start + 1; t += 1.0 / 120) {
        EXPECT_LE(motion.opacity(QStringLiteral("d"), t), 1.0);
        EXPECT_GE(motion.opacity(QStringLiteral("a"), t), 0.0);
    }

    // Once settled, rows are at their places, the new one shown and the gone one forgotten.
    const double end = start + ShelfListMotion::springDuration() + 0.01;
    motion.settle(end);
    EXPECT_FALSE(motion.isAnimating(end));
    EXPECT_TRUE(motion.leavingIds().isEmpty());
    EXPECT_EQ(motion.top(QStringLiteral("c"), end), 4);
    EXPECT_EQ(motion.opacity(QStringLiteral("d"), end), 1);
    EXPECT_EQ(motion.opacity(QStringLiteral("a"), end), 0);
}

TEST(ShelfListMotionTest, ReducedMotionOnlyFadesOverATenthOfASecond)
{
    ShelfListMotion motion;
    motion.setReduceMotion(true);
    motion.setRows(kMotionIds, {4, 56, 108}, 0);
    motion.setRows({QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("b")}, {4, 56, 108}, 1);

    // Nothing springs: the moved row is at its place at once.
    EXPECT_EQ(motion.top(QStringLiteral("c"), 1), 4);
    // Ease in and out over 0.1 s: half way at 0.05 s, done at 0.1 s.
    EXPECT_NEAR(motion.opacity(QStringLiteral("d"), 1.05), 0.5, 0.01);
    EXPECT_NEAR(motion.opacity(QStringLiteral("a"), 1.05), 0.5, 0.01);
    EXPECT_LT(motion.opacity(QStringLiteral("d"), 1.02), 0.25);
    EXPECT_TRUE(motion.isAnimating(1.09));
    motion.settle(1.1);
    EXPECT_FALSE(motion.isAnimating(1.1));
    EXPECT_EQ(motion.opacity(QStringLiteral("d"), 1.1), 1);
    EXPECT_TRUE(motion.leavingIds().isEmpty());
}

TEST(ShelfListMotionTest, InterruptedChangesContinueFromWhatIsDrawn)
{
    ShelfListMotion motion;
    motion.setRows(kMotionIds, {4, 56, 108}, 0);
    motion.setRows({QStringLiteral("b"), QStringLiteral("c")}, {4, 56}, 1);
    const double drawnOpacity = motion.opacity(QStringLiteral("a"), 1.04);
    const double drawnTop = motion.top(QStringLiteral("c"), 1.04);
    ASSERT_GT(drawnOpacity, 0);
    ASSERT_LT(drawnOpacity, 1);

    // "a" comes back while it fades out: it fades in again from where it got to, nothing jumps.
    motion.setRows(kMotionIds, {4, 56, 108}, 1.04);
    EXPECT_FALSE(motion.isLeaving(QStringLiteral("a")));
    EXPECT_NEAR(motion.opacity(QStringLiteral("a"), 1.04), drawnOpacity, 1e-9);
    EXPECT_NEAR(motion.top(QStringLiteral("c"), 1.04), drawnTop, 1e-9);
    const double end = 1.04 + ShelfListMotion::springDuration() + 0.01;
    EXPECT_EQ(motion.opacity(QStringLiteral("a"), end), 1);
    EXPECT_EQ(motion.top(QStringLiteral("c"), end), 108);
}

} // namespace
} // namespace zelvo
