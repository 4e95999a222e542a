// The board width for visible icon counts: the table of rows, negative counts, and what each slot adds.

#include "app/dock/app_dock_width_fit.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Pins the dock board's width as arithmetic on slot counts. The table fits 52 for an icon or the
// overflow slot, plus 10 for a divider when pinned icons are followed by dynamic ones or the
// overflow, and 8 for an empty board. Negative counts act as zero: 2 pinned, -4 dynamic and the
// overflow give 3 * 52 + 10 = 166. The second test checks the same rule as steps between
// neighbouring counts.
TEST(AppDockWidthFitTest, BoardWidths)
{
    const struct
    {
        int pinned;
        int dynamic;
        bool overflow;
        double width;
    } cases[] = {
        {0, 0, false, 8},   {1, 0, false, 52},  {0, 1, false, 52},  {2, 0, true, 166},
        {0, 2, true, 156},  {3, 2, false, 270}, {3, 2, true, 322},  {0, 0, true, 52},
        {2, 0, false, 104}, {0, 3, false, 156}, {-1, 0, false, 8},  {-3, -2, true, 52},
        {2, -4, true, 166}, {-2, 2, true, 156}, {-1, -1, false, 8}, {1, 1, false, 114},
    };
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(AppDockWidthFit::boardWidth(c.pinned, c.dynamic, c.overflow), c.width)
            << c.pinned << " pinned, " << c.dynamic << " dynamic, overflow " << c.overflow;
}

TEST(AppDockWidthFitTest, WhatEachSlotAdds)
{
    for (int pinned = 0; pinned <= 4; ++pinned) {
        for (int dynamic = 0; dynamic <= 4; ++dynamic) {
            for (const bool overflow : {false, true}) {
                const double width = AppDockWidthFit::boardWidth(pinned, dynamic, overflow);
                // The empty board is left out because its first slot adds 44, from 8 to 52.
                if (pinned + dynamic > 0 || overflow) {
                    EXPECT_DOUBLE_EQ(AppDockWidthFit::boardWidth(pinned, dynamic + 1, overflow),
                                     width + 52 + (pinned > 0 && dynamic == 0 && !overflow ? 10 : 0));
                }
                if (overflow)
                    continue;
                // The overflow brings the divider along when it is the first slot after pinned
                // icons, hence 62 there.
                const double withOverflow = AppDockWidthFit::boardWidth(pinned, dynamic, true);
                if (pinned + dynamic == 0)
                    EXPECT_DOUBLE_EQ(withOverflow, 52);
                else if (pinned > 0 && dynamic == 0)
                    EXPECT_DOUBLE_EQ(withOverflow, width + 62);
                else
                    EXPECT_DOUBLE_EQ(withOverflow, width + 52);
            }
        }
    }
}

} // namespace
} // namespace zelvo
