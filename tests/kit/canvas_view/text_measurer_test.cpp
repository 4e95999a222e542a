#include "kit/canvas_view/text_measurer.h"

#include "kit/vocabulary/design_tokens.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Cards ask for the same token font at the same size by the thousand: they get one font's data between them. Another
// size, or a font changed since, is made anew with its own looks.
TEST(TextMeasurerTest, AFontAtASizeIsMadeOnceForTheSameFont)
{
    const QFont &token = DesignTokens::Fonts::cardTitle();
    for (const double size : {11.5, 12.0}) {
        const QFont first = fontWithPixelSize(token, size);
        EXPECT_TRUE(first.isCopyOf(fontWithPixelSize(token, size))) << size;
        EXPECT_NEAR(fontPixelSize(first), size, 1e-9) << size;
        EXPECT_EQ(first.family(), token.family());
    }
    EXPECT_FALSE(fontWithPixelSize(token, 11.5).isCopyOf(fontWithPixelSize(token, 12)));

    QFont changed = token;
    changed.setBold(!token.bold());
    const QFont made = fontWithPixelSize(changed, 11.5);
    EXPECT_FALSE(made.isCopyOf(fontWithPixelSize(token, 11.5)));
    EXPECT_EQ(made.bold(), !token.bold());
    EXPECT_NEAR(fontPixelSize(made), 11.5, 1e-9);
}

} // namespace
} // namespace zelvo
