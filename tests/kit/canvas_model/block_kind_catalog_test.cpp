/*
 * Checks the catalog of block kinds: the shipped descriptors and their order, lookup by kind, the
 * default configuration each descriptor's factory builds, and names that follow the active text
 * bundle. That bundle is shared state reached through KitLocalization, so whoever swaps it must
 * put the old one back. The fixture does so around its tests, which lets them compare literal
 * Chinese names; the last test is outside the fixture and swaps the bundle itself.
 */
#include "kit/canvas_model/block_kind_catalog.h"
#include "kit/database/block_config.h"
#include "kit/vocabulary/kit_localization.h"

#include <gtest/gtest.h>

#include "kit/vocabulary/kit_text_bundle.h"

#include <QSet>

namespace zelvo {
namespace {

class BlockKindCatalogTest : public testing::Test
{
protected:
    void SetUp() override { m_previous = KitLocalization::replaceBundleForTesting(KitLocalization::degradedFallback()); }
    void TearDown() override { KitLocalization::replaceBundleForTesting(m_previous); }

    std::shared_ptr<const KitTextBundle> m_previous;
};

TEST_F(BlockKindCatalogTest, ShippedDescriptors)
{
    const QList<BlockKindDescriptor> shipped = BlockKindCatalog::shipped();
    // A fatal check, because the indexing below would run past the end of a shorter list.
    ASSERT_EQ(shipped.size(), 2);
    EXPECT_EQ(shipped[0].kind, GroupRecord::Kind::Flow);
    EXPECT_EQ(shipped[0].displayName, "流程框架");
    EXPECT_EQ(shipped[0].shortName, "流程");
    EXPECT_EQ(shipped[0].symbolName, "rectangle.split.3x1");
    EXPECT_EQ(shipped[1].kind, GroupRecord::Kind::Calendar);
    EXPECT_EQ(shipped[1].displayName, "日历框架");
    EXPECT_EQ(shipped[1].shortName, "日历");
    EXPECT_EQ(shipped[1].symbolName, "calendar");
}

TEST_F(BlockKindCatalogTest, DescriptorLookupByKind)
{
    // A plain group is no block, so the lookup yields nullopt instead of some default descriptor.
    EXPECT_EQ(BlockKindCatalog::descriptor(GroupRecord::Kind::Plain), std::nullopt);
    EXPECT_EQ(BlockKindCatalog::descriptor(GroupRecord::Kind::Flow), BlockKindCatalog::flow());
    EXPECT_EQ(BlockKindCatalog::descriptor(GroupRecord::Kind::Calendar), BlockKindCatalog::calendar());
    // Fresh reads compare equal although their factories are distinct objects.
    EXPECT_EQ(BlockKindCatalog::flow(), BlockKindCatalog::flow());
    EXPECT_NE(BlockKindCatalog::flow(), BlockKindCatalog::calendar());
}

TEST_F(BlockKindCatalogTest, FlowFactoryDrawsFreshStageIds)
{
    const BlockConfig first = BlockKindCatalog::flow().makeDefaultConfig();
    const BlockConfig second = BlockKindCatalog::flow().makeDefaultConfig();
    EXPECT_FALSE(first.calendar);
    ASSERT_EQ(first.stages.size(), 3);
    ASSERT_EQ(second.stages.size(), 3);
    // The set drops duplicates: two configurations of three stages give 6 entries only if no id
    // repeats within a configuration or between the two.
    QSet<QString> ids;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(first.stages[i].name, second.stages[i].name);
        EXPECT_EQ(first.stages[i].color, second.stages[i].color);
        EXPECT_FALSE(first.stages[i].destination);
        ids.insert(first.stages[i].id);
        ids.insert(second.stages[i].id);
    }
    EXPECT_EQ(ids.size(), 6);
    EXPECT_EQ(first.stages[0].color, "#D9943B");
    EXPECT_EQ(first.stages[1].color, "#5B7FB5");
    EXPECT_EQ(first.stages[2].color, "#8AA05A");
}

TEST_F(BlockKindCatalogTest, CalendarFactoryStartsOnTodaysMonth)
{
    // Today is read on both sides of the factory call, so the test also holds when midnight passes
    // in between.
    const CalendarDay before = CalendarDay::today();
    const BlockConfig config = BlockKindCatalog::calendar().makeDefaultConfig();
    const CalendarDay after = CalendarDay::today();
    ASSERT_TRUE(config.calendar);
    EXPECT_TRUE(config.stages.isEmpty());
    EXPECT_EQ(config.calendar->mode, CalendarBlockConfiguration::Mode::Month);
    EXPECT_FALSE(config.calendar->focusedSlot);
    EXPECT_TRUE(config.calendar->weekStart == before || config.calendar->weekStart == after);
}

TEST(BlockKindCatalog, NamesFollowTheLocalization)
{
    // Checked before the swap: if the assertion ends the test here, there is no bundle to restore.
    const auto englishOnly = KitLocalization::bundle()->subBundle(QStringLiteral("en"));
    ASSERT_TRUE(englishOnly) << "the English catalog is not embedded";
    const auto previous = KitLocalization::replaceBundleForTesting(englishOnly);
    const BlockKindDescriptor flow = BlockKindCatalog::flow();
    const BlockKindDescriptor calendar = BlockKindCatalog::calendar();
    // Restored before the checks, since the last one builds a flow descriptor under the previous
    // bundle to compare with the English one.
    KitLocalization::replaceBundleForTesting(previous);

    EXPECT_NE(flow.displayName, "流程框架");
    EXPECT_NE(flow.shortName, "流程");
    EXPECT_NE(calendar.displayName, "日历框架");
    // Symbol names are identifiers, not texts, and stay the same in English.
    EXPECT_EQ(flow.symbolName, "rectangle.split.3x1");
    EXPECT_EQ(calendar.symbolName, "calendar");
    // Descriptors made under different localizations differ.
    EXPECT_NE(flow, BlockKindCatalog::flow());
}

} // namespace
} // namespace zelvo
