/*
 * Drives the hover and pin rules of the disclosure with a hand-advanced clock, so the close delay
 * is checked to the millisecond without real waiting. A group is presented while it is hovered or
 * pinned. Leaving it schedules a close, which a new hover cancels, whether on the same group or
 * another one. The fixture and the disclosure share the clock, so closes come due inside
 * advance().
 */
#include "app/details/related_files_explain_disclosure.h"

#include "kit/base/clock.h"
#include "tests/support/qstring_printer.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using namespace std::chrono_literals;

class RelatedFilesExplainDisclosureTest : public ::testing::Test
{
protected:
    // Declared before the disclosure, whose initializer reads it; members are built in declaration
    // order.
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    RelatedFilesExplainDisclosure disclosure{clock};
};

TEST_F(RelatedFilesExplainDisclosureTest, AHoverEndsAfterTheDelayUnlessThePointerComesBack)
{
    disclosure.setHovered("g", true);
    EXPECT_TRUE(disclosure.isPresented("g"));

    // From the button into the popover within the delay: still open.
    disclosure.setHovered("g", false);
    clock->advance(100ms);
    disclosure.setHovered("g", true);
    clock->advance(500ms);
    EXPECT_TRUE(disclosure.isPresented("g"));

    disclosure.setHovered("g", false);
    // The delay is 160 ms counted from the latest leave: at 159 the group is still presented, one
    // millisecond later it is not.
    clock->advance(159ms);
    EXPECT_TRUE(disclosure.isPresented("g"));
    clock->advance(1ms);
    EXPECT_FALSE(disclosure.isPresented("g"));
    EXPECT_FALSE(disclosure.hasPendingClose());
}

TEST_F(RelatedFilesExplainDisclosureTest, HoveringAnotherGroupSwitchesAtOnce)
{
    disclosure.setHovered("a", true);
    disclosure.setHovered("a", false);
    disclosure.setHovered("b", true);
    EXPECT_EQ(disclosure.hoveredGroupId(), std::optional<QString>("b"));
    // Long enough for a close left over from "a" to come due; it must not take the hover from "b".
    clock->advance(1s);
    EXPECT_EQ(disclosure.hoveredGroupId(), std::optional<QString>("b"));
    EXPECT_FALSE(disclosure.isPresented("a"));
}

TEST_F(RelatedFilesExplainDisclosureTest, APinOutlastsTheHoverAndMovesBetweenGroups)
{
    disclosure.setHovered("a", true);
    disclosure.togglePinned("a");
    disclosure.setHovered("a", false);
    clock->advance(1s);
    EXPECT_TRUE(disclosure.isPresented("a"));
    EXPECT_FALSE(disclosure.hoveredGroupId().has_value());

    disclosure.togglePinned("b");
    EXPECT_TRUE(disclosure.isPinned("b"));
    EXPECT_FALSE(disclosure.isPresented("a"));

    // Unpinning while hovered leaves the popover until the pointer leaves.
    disclosure.setHovered("b", true);
    disclosure.togglePinned("b");
    EXPECT_TRUE(disclosure.isPresented("b"));
    disclosure.setHovered("b", false);
    clock->advance(160ms);
    EXPECT_FALSE(disclosure.isPresented("b"));
}

TEST_F(RelatedFilesExplainDisclosureTest, DismissingAndVanishedGroupsClearBothIds)
{
    disclosure.setHovered("a", true);
    disclosure.togglePinned("a");
    disclosure.dismiss("a");
    EXPECT_FALSE(disclosure.hoveredGroupId() || disclosure.pinnedGroupId());

    disclosure.setHovered("a", true);
    // The hover is on "a" and the pin on "b", so retaining only "b" has to treat the two ids
    // separately.
    disclosure.togglePinned("b");
    disclosure.retainGroups({"b"});
    EXPECT_FALSE(disclosure.hoveredGroupId().has_value());
    EXPECT_EQ(disclosure.pinnedGroupId(), std::optional<QString>("b"));
}

TEST(RelatedFilesExplainDisclosure, APendingCloseDiesWithItsOwner)
{
    auto clock = std::make_shared<ManualClock>();
    {
        RelatedFilesExplainDisclosure disclosure(clock);
        disclosure.setHovered("a", true);
        disclosure.setHovered("a", false);
        EXPECT_EQ(clock->pendingCount(), 1);
    }
    EXPECT_EQ(clock->pendingCount(), 0);
    // Goes past the delay with the owner gone: a close still scheduled here would call into a
    // destroyed object.
    clock->advance(1s);
}

} // namespace
} // namespace zelvo
