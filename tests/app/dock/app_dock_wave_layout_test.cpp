// The dock row's wave geometry: the worked example, and the edges of the widening, the focus and the centring.

#include "app/dock/app_dock_wave_layout.h"

#include <gtest/gtest.h>

#include <optional>

namespace zelvo {
namespace {

using Spec = AppDockWaveLayout::SlotSpec;
using Kind = Spec::Kind;
// Checks the dock row's geometry as plain numbers, with no widget involved. Slot specs, an
// optional pointer position and an amplitude go in; widths, centres, a run width and an optional
// focused index come out. The expected values fit icons of 44 with gaps of 8, which gain up to 12
// on a cosine that falls to nothing 110 from the pointer, while fixed slots keep their width. The
// live row stays centred on the middle of the resting row, so its first slot can start below zero.
constexpr double waveTestTolerance = 1e-3;

const Spec waveTestIcon{Kind::Icon, 44};
const Spec waveTestDivider{Kind::Fixed, 2};
const Spec waveTestOverflow{Kind::Fixed, 44};

// An expected pair is a width and then a centre. The size check is fatal because the loop indexes
// both lists, but it leaves just this helper: the calling test runs on after a mismatch.
void expectSlots(const AppDockWaveLayout::Layout &layout, const QList<std::pair<double, double>> &expected)
{
    ASSERT_EQ(layout.slots.size(), expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(layout.slots[i].width, expected[i].first, waveTestTolerance) << "slot " << i;
        EXPECT_NEAR(layout.slots[i].centerX, expected[i].second, waveTestTolerance) << "slot " << i;
    }
}

// The outer icons rest at 22 and 126, 52 from the pointer at 74, so both gain 12 * (1 + cos(pi *
// 52 / 110)) / 2 = 6.513. The widths plus two gaps make 173.027, and centring that on the resting
// middle, 148 / 2 = 74, puts the left edge at -12.513 and the first centre at 12.743.
TEST(AppDockWaveLayoutTest, ThreeIconsWithThePointerOverTheMiddleOne)
{
    const auto layout = AppDockWaveLayout::layout({waveTestIcon, waveTestIcon, waveTestIcon}, 74, 1);
    expectSlots(layout, {{50.513, 12.743}, {56, 74}, {50.513, 135.257}});
    EXPECT_NEAR(layout.runWidth, 173.027, waveTestTolerance);
    EXPECT_EQ(layout.focusedIndex, 1);
}

// The run width must be exactly 0: counting the gaps as slots minus one would give -8 for an empty
// row.
TEST(AppDockWaveLayoutTest, NoSpecsGiveAnEmptyRowWhateverThePointer)
{
    for (const std::optional<double> pointer : {std::optional<double>(), std::optional<double>(0.0)}) {
        for (const double amplitude : {0.0, 1.0}) {
            const auto layout = AppDockWaveLayout::layout({}, pointer, amplitude);
            EXPECT_TRUE(layout.slots.isEmpty());
            EXPECT_FALSE(layout.focusedIndex);
            EXPECT_EQ(layout.runWidth, 0);
        }
    }
}

TEST(AppDockWaveLayoutTest, WithoutAPointerTheRowRestsAndNothingIsFocused)
{
    // The amplitude of 1 has no effect without a pointer. The centres follow from widths and gaps:
    // the divider spans 52 to 54, so the next icon starts at 62 and has its centre at 84.
    const auto layout
        = AppDockWaveLayout::layout({waveTestIcon, waveTestDivider, waveTestIcon, waveTestOverflow}, std::nullopt, 1);
    expectSlots(layout, {{44, 22}, {2, 53}, {44, 84}, {44, 136}});
    EXPECT_NEAR(layout.runWidth, 44 + 2 + 44 + 44 + 3 * 8, waveTestTolerance);
    EXPECT_FALSE(layout.focusedIndex);
}

TEST(AppDockWaveLayoutTest, TheAmplitudeIsClampedAndNoWaveStillFocuses)
{
    const QList<Spec> row{waveTestIcon, waveTestIcon, waveTestIcon};
    // Layouts are compared whole, so 1.7 has to become 1 before it enters the arithmetic. Below,
    // -0.5 has to act as 0 instead of narrowing the icons.
    EXPECT_EQ(AppDockWaveLayout::layout(row, 60, 1.7), AppDockWaveLayout::layout(row, 60, 1));
    for (const double amplitude : {0.0, -0.5}) {
        const auto layout = AppDockWaveLayout::layout(row, 74, amplitude);
        expectSlots(layout, {{44, 22}, {44, 74}, {44, 126}});
        EXPECT_EQ(layout.focusedIndex, 1);
        // The threshold is then half the base width plus the slack: 26 from the centre still counts, 26.01 not.
        EXPECT_EQ(AppDockWaveLayout::layout(row, 22 + 26, amplitude).focusedIndex, 0);
        EXPECT_EQ(AppDockWaveLayout::layout(row, -4.01, amplitude).focusedIndex, std::nullopt);
    }
}

TEST(AppDockWaveLayoutTest, TheWaveEndsAtItsRadiusAndNeverPassesItsPeak)
{
    // A single icon rests at 22, so the pointer's distance can be set directly. At 55, half the
    // radius, the cosine gives half the peak, 6; at 109.9 the gain is about 0.00002, so the curve
    // runs out smoothly and isn't cut off early.
    const struct
    {
        double distance;
        double minimumGain;
        double maximumGain;
    } cases[] = {
        {110, 0, 0},
        {109.9, 1e-9, 1e-4},
        {0, 12, 12},
        {55, 6 - waveTestTolerance, 6 + waveTestTolerance},
    };
    for (const auto &c : cases) {
        const auto layout = AppDockWaveLayout::layout({waveTestIcon}, 22 + c.distance, 1);
        const double gain = layout.slots[0].width - 44;
        EXPECT_GE(gain, c.minimumGain) << c.distance;
        EXPECT_LE(gain, c.maximumGain) << c.distance;
    }
    const QList<Spec> row{waveTestIcon, waveTestIcon, waveTestDivider, waveTestIcon, waveTestOverflow};
    // The resting row is 210 wide, so the sweep starts before it and ends past it. The 1e-9 allows
    // for rounding; fixed widths are compared exactly, since no gain may touch them.
    for (double pointer = -20; pointer < 220; pointer += 3.7) {
        const auto layout = AppDockWaveLayout::layout(row, pointer, 1);
        for (qsizetype i = 0; i < row.size(); ++i) {
            EXPECT_LE(layout.slots[i].width, row[i].baseWidth + 12 + 1e-9);
            if (row[i].kind == Kind::Fixed) {
                EXPECT_EQ(layout.slots[i].width, row[i].baseWidth);
            }
        }
    }
}

TEST(AppDockWaveLayoutTest, FocusGoesToTheNearestIconAndTiesToTheEarlier)
{
    const QList<Spec> neighbours{waveTestIcon, waveTestIcon};
    // Here the icons rest at 22 and 84. Indices count fixed slots too, so the second icon is 2. At
    // 58 it is exactly 26 away, the limit at rest, and still takes the focus.
    const QList<Spec> acrossDivider{waveTestIcon, waveTestDivider, waveTestIcon};
    const struct
    {
        const QList<Spec> *row;
        double pointer;
        double amplitude;
        std::optional<int> focused;
    } cases[] = {
        {&neighbours, 48, 1, 0}, // half-way, 26 from both centres
        {&neighbours, 48, 0, 0},
        {&neighbours, 48.5, 1, 1},
        {&acrossDivider, 53, 0, std::nullopt}, // half-way across the divider, 31 from both
        {&acrossDivider, 53, 1, std::nullopt},
        {&acrossDivider, 46, 0, 0}, // still within the first icon's reach, though near the divider
        {&acrossDivider, 58, 0, 2},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AppDockWaveLayout::layout(*c.row, c.pointer, c.amplitude).focusedIndex, c.focused)
            << c.pointer << " at " << c.amplitude;
}

// At 52 the pointer is 30 from the icon's centre, beyond the resting reach of 26. It still focuses
// because the reach grows with the wave: the icon widens to about 53.9, and half of that plus 4 is
// about 31.
TEST(AppDockWaveLayoutTest, FixedSlotsAreNeverFocused)
{
    // Over the overflow slot's centre; the icon before it is 52 away.
    EXPECT_FALSE(AppDockWaveLayout::layout({waveTestIcon, waveTestOverflow}, 74, 1).focusedIndex);
    EXPECT_FALSE(AppDockWaveLayout::layout({waveTestDivider}, 1, 1).focusedIndex);
    // A pointer at the overflow slot's near edge still focuses the icon beside it.
    EXPECT_EQ(AppDockWaveLayout::layout({waveTestIcon, waveTestOverflow}, 52, 1).focusedIndex, 0);
}

TEST(AppDockWaveLayoutTest, TheLiveRowGrowsEquallyToBothSides)
{
    // The row mirrors about its divider, whose centre, 105, is also the middle of the 210 run.
    // With the pointer there both halves gain the same, about 11.5, which pushes the left edge
    // below zero.
    const QList<Spec> row{waveTestIcon, waveTestIcon, waveTestDivider, waveTestIcon, waveTestIcon};
    const auto resting = AppDockWaveLayout::layout(row, std::nullopt, 0);
    const double middle = resting.runWidth / 2;
    const auto live = AppDockWaveLayout::layout(row, middle, 1);
    const double leftShift = resting.slots.first().centerX - live.slots.first().centerX;
    const double rightShift = live.slots.last().centerX - resting.slots.last().centerX;
    EXPECT_GT(leftShift, 0);
    EXPECT_NEAR(leftShift, rightShift, waveTestTolerance);
    EXPECT_LT(live.slots.first().centerX - live.slots.first().width / 2, 0);
    EXPECT_NEAR((live.slots.first().centerX - live.slots.first().width / 2
                 + live.slots.last().centerX + live.slots.last().width / 2) / 2,
                middle, waveTestTolerance);
}

} // namespace
} // namespace zelvo
