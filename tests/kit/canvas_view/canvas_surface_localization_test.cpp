/*
 * Pins the exact wording of two canvas labels in Simplified Chinese and in English, swapping the
 * UI language list before the checks and putting the former one back after.
 */
#include "kit/canvas_view/canvas_surface_localization.h"
#include "kit/vocabulary/kit_localization.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

class CanvasSurfaceLocalizationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The call returns the list it replaced; TearDown hands that back so zh-Hans does not leak
        // into later tests.
        m_previous = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("zh-Hans")});
    }
    void TearDown() override { KitLocalization::replaceUiLanguagesForTesting(m_previous); }

private:
    std::optional<QStringList> m_previous;
};

TEST_F(CanvasSurfaceLocalizationTest, DestinationShowsThePendingCountOnlyFromOne)
{
    struct Case
    {
        qint64 pending;
        const char *expected;
    };
    // The suffix starts at 1: 0 and -2 both give the bare arrow and name.
    const Case cases[] = {
        {0, "→ 归档"},
        {-2, "→ 归档"},
        {1, "→ 归档 · 1 待移动"},
        {12, "→ 归档 · 12 待移动"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CanvasSurfaceLocalization::destination(QStringLiteral("归档"), c.pending), QString::fromUtf8(c.expected))
            << c.pending;
}

TEST_F(CanvasSurfaceLocalizationTest, UngroupedCount)
{
    EXPECT_EQ(CanvasSurfaceLocalization::ungroupedCount(7), QStringLiteral("未分组 · 7"));
}

TEST(CanvasSurfaceLocalizationEnglishTest, FollowsTheCatalogOfTheUiLanguage)
{
    // No fixture restores the language here, so the last line must; EXPECT rather than ASSERT lets
    // a mismatch still reach it.
    const auto previous = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en-US")});
    EXPECT_EQ(CanvasSurfaceLocalization::destination(QStringLiteral("Archive"), 2),
              QStringLiteral("→ Archive · 2 to move"));
    EXPECT_EQ(CanvasSurfaceLocalization::ungroupedCount(3), QStringLiteral("Ungrouped · 3"));
    KitLocalization::replaceUiLanguagesForTesting(previous);
}

} // namespace
} // namespace zelvo
