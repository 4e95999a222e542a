/*
 * Checks which groups have their cards drawn on the canvas, and that the largest card size bounds
 * the real ones. The first test covers the rule for a single group, the second applies its result
 * along chains of parents, and the third compares CanvasLayout::cardSize with largestCardSize.
 */
#include "kit/canvas_model/groups_showing_cards.h"

#include "kit/canvas_model/canvas_layout.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace zelvo {
namespace {

using Kind = GroupRecord::Kind;
using Style = GroupRecord::DisplayStyle;

TEST(GroupsShowingCards, OnlyOpenPlainGroupsDrawnAsCardsDrawTheirCards)
{
    struct Case
    {
        Kind kind;
        Style style;
        bool collapsed;
        bool draws;
    };
    const Case cases[] = {
        {Kind::Plain, Style::Cards, false, true},      {Kind::Plain, Style::Cards, true, false},
        {Kind::Plain, Style::Thumbnails, false, false}, {Kind::Flow, Style::Cards, false, false},
        {Kind::Calendar, Style::Cards, false, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(groupDrawsItsCards(c.kind, c.style, c.collapsed), c.draws) << int(c.kind) << int(c.style);
}

// A group shows its cards only when it and every group around it draw their cards; a parent that is not there ends
// the walk, and a cycle of damaged rows shows nothing.
TEST(GroupsShowingCards, EveryGroupAroundMustDrawItsCards)
{
    // Each row holds the parent's id and whether the group itself draws its cards. For example,
    // deep-in-folded draws its own, but the walk passes open-in-folded and reaches folded, which
    // does not, so the whole chain below folded is left out.
    const QHash<QString, GroupShowingRow> groups{
        {"open", {std::nullopt, true}},
        {"open-in-open", {QStringLiteral("open"), true}},
        {"deep", {QStringLiteral("open-in-open"), true}},
        {"folded", {std::nullopt, false}},
        {"open-in-folded", {QStringLiteral("folded"), true}},
        {"deep-in-folded", {QStringLiteral("open-in-folded"), true}},
        {"orphan", {QStringLiteral("gone"), true}},
        {"cycle-a", {QStringLiteral("cycle-b"), true}},
        {"cycle-b", {QStringLiteral("cycle-a"), true}},
    };
    const QSet<QString> showing = groupsShowingCards(groups);
    // A QSet has no fixed order, so the ids are sorted before they are compared with a list.
    QStringList ids(showing.cbegin(), showing.cend());
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"deep", "open", "open-in-open", "orphan"}));
    EXPECT_TRUE(groupsShowingCards({}).isEmpty());
}

TEST(GroupsShowingCards, TheLargestCardHoldsEveryCardFrame)
{
    const QSizeF largest = CanvasLayout::largestCardSize();
    for (const auto mode : {CardRecord::DisplayMode::Normal, CardRecord::DisplayMode::Preview}) {
        // A missing aspect ratio and extreme ones such as 1e-9 and 50 push the size towards its
        // limits in each direction, so a bound that only fits ordinary files fails here.
        for (const std::optional<double> aspect : {std::optional<double>(), std::optional(1e-9), std::optional(0.01),
                                                   std::optional(1.0), std::optional(50.0)}) {
            const QSizeF size = CanvasLayout::cardSize(aspect, mode);
            EXPECT_LE(size.width(), largest.width());
            EXPECT_LE(size.height(), largest.height());
        }
    }
}

} // namespace
} // namespace zelvo
