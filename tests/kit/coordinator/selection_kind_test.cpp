/*
 * Checks two questions about a selection: which single kind its separate fields amount to, and
 * which flow or calendar block holds all of it. The first is tested on bare ids through
 * SelectionKind::of. The second needs group and card records, because selectedBlockId climbs from
 * the selected groups or cards through parentId until it meets a block. The fixture supplies a
 * small space for the rule table, while the tests on depth, cycles and duplicate ids pass lists of
 * their own.
 */
#include "kit/coordinator/core/selection_kind.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// With the defaults this makes a plain group at the top level, which lies in no block.
GroupRecord group(const QString &id, GroupRecord::Kind kind = GroupRecord::Kind::Plain,
                  std::optional<QString> parent = std::nullopt)
{
    GroupRecord g;
    g.id = id;
    g.kind = kind;
    g.parentId = std::move(parent);
    return g;
}

CardRecord card(const QString &id, std::optional<QString> groupId)
{
    CardRecord c;
    c.id = id;
    c.groupId = std::move(groupId);
    return c;
}

TEST(SelectionKind, PrecedenceOfTheSelectionFields)
{
    using K = SelectionKind;
    struct Case
    {
        const char *name;
        QSet<QString> cards;
        std::optional<QString> group;
        QSet<QString> spatial;
        std::optional<QString> association;
        K::Value expected;
    };
    // The lower rows add one field at a time to show the precedence: spatial groups, then
    // association, then group, then cards. A spatial selection still carries the cards in its
    // payload, {"g2"} with {"c1"}, but drops the group "g" and the association "a".
    const QList<Case> cases = {
        {"nothing", {}, std::nullopt, {}, std::nullopt, K::None{}},
        {"one card", {"c1"}, std::nullopt, {}, std::nullopt, K::SingleCard{"c1"}},
        {"cards", {"c1", "c2"}, std::nullopt, {}, std::nullopt, K::MultiCard{{"c1", "c2"}}},
        {"group over cards", {"c1"}, "g", {}, std::nullopt, K::Group{"g"}},
        {"association over group", {"c1"}, "g", {}, "a", K::Association{"a"}},
        {"spatial over all", {"c1"}, "g", {"g2"}, "a", K::SpatialSelection{{"g2"}, {"c1"}}},
        {"spatial without cards", {}, std::nullopt, {"g2"}, std::nullopt, K::SpatialSelection{{"g2"}, {}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(K::of(c.cards, c.group, c.spatial, c.association), K{c.expected}) << c.name;
    // Payloads take part in equality.
    EXPECT_NE((K{K::MultiCard{{"a", "b"}}}), (K{K::MultiCard{{"a", "c"}}}));
}

class SelectedBlock : public ::testing::Test
{
protected:
    // flow F (stages hold plain groups F1, F2), calendar C (plain children C1, C2), plain top-level P, loose card.
    QList<GroupRecord> groups = {
        group("F", GroupRecord::Kind::Flow),      group("F1", GroupRecord::Kind::Plain, "F"),
        group("F2", GroupRecord::Kind::Plain, "F"), group("C", GroupRecord::Kind::Calendar),
        group("C1", GroupRecord::Kind::Plain, "C"), group("C2", GroupRecord::Kind::Plain, "C"),
        group("P"),
    };
    // f0 sits in the flow itself, while f1 and f2 reach it through a stage's group, so both
    // distances to a block are covered.
    QList<CardRecord> cards = {card("f0", "F"), card("f1", "F1"), card("f2", "F2"), card("c1", "C1"),
                               card("p1", "P"),  card("loose", std::nullopt)};

    std::optional<QString> block(std::optional<QString> selectedGroup, QSet<QString> selectedCards,
                                 QSet<QString> spatial = {}) const
    {
        return SelectionKind::selectedBlockId(groups, cards, selectedGroup, selectedCards, spatial);
    }
};

TEST_F(SelectedBlock, Rules)
{
    struct Case
    {
        const char *name;
        std::optional<QString> group;
        QSet<QString> cards;
        QSet<QString> spatial;
        std::optional<QString> expected;
    };
    // Without a selected group, all known cards and spatial groups must lead to the same block.
    // Cards f1 and f2 climb through F1 and F2 to F, so the answer is F. Adding the loose card,
    // which has no block, or c1, which leads to C, leaves no answer. An id without a record is
    // skipped, so "ghost" with f1 still gives F.
    const QList<Case> cases = {
        {"flow block itself", "F", {}, {}, "F"},
        {"plain group in a calendar", "C1", {}, {}, "C"},
        {"selected group wins over cards", "P", {"f1"}, {}, std::nullopt},
        {"unknown group", "nope", {}, {}, std::nullopt},
        {"nothing selected", std::nullopt, {}, {}, std::nullopt},
        {"two stages of one flow", std::nullopt, {"f1", "f2"}, {}, "F"},
        {"card directly in the flow", std::nullopt, {"f0", "f2"}, {}, "F"},
        {"one in a flow, one loose", std::nullopt, {"f1", "loose"}, {}, std::nullopt},
        {"card in a plain group", std::nullopt, {"p1"}, {}, std::nullopt},
        {"cards of two blocks", std::nullopt, {"f1", "c1"}, {}, std::nullopt},
        {"spatial subgroups and card of one calendar", std::nullopt, {"c1"}, {"C1", "C2"}, "C"},
        {"spatial subgroup of another block", std::nullopt, {"c1"}, {"C1", "C2", "F1"}, std::nullopt},
        {"spatial plain group", std::nullopt, {}, {"P"}, std::nullopt},
        {"unknown card ids only", std::nullopt, {"ghost"}, {}, std::nullopt},
        {"unknown card ids are ignored", std::nullopt, {"ghost", "f1"}, {}, "F"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(block(c.group, c.cards, c.spatial), c.expected) << c.name;
}

TEST_F(SelectedBlock, SearchDepthIsEightGroups)
{
    // A chain g0 (selected) -> g1 -> ... with the block at the end.
    auto chain = [](int blockAncestor) {
        // Builds blockAncestor plain groups, each naming the next as its parent, and ends with a
        // flow. For 7 that is g0 to g6 below the flow g7, eight groups in all.
        QList<GroupRecord> list;
        for (int i = 0; i < blockAncestor; ++i)
            list.append(group(QStringLiteral("g%1").arg(i), GroupRecord::Kind::Plain, QStringLiteral("g%1").arg(i + 1)));
        list.append(group(QStringLiteral("g%1").arg(blockAncestor), GroupRecord::Kind::Flow));
        return list;
    };
    // The selected group counts towards the limit: g7 is the eighth group looked at and is found,
    // whereas g8 in the next line would be the ninth and is not reached.
    EXPECT_EQ(SelectionKind::selectedBlockId(chain(7), {}, "g0", {}, {}), std::optional<QString>("g7"));
    EXPECT_EQ(SelectionKind::selectedBlockId(chain(8), {}, "g0", {}, {}), std::nullopt);

    // A cycle ends too.
    const QList<GroupRecord> cycle = {group("a", GroupRecord::Kind::Plain, "b"), group("b", GroupRecord::Kind::Plain, "a")};
    // Neither group is a block and each is the other's parent, so a walk without a limit would
    // never return.
    EXPECT_EQ(SelectionKind::selectedBlockId(cycle, {}, "a", {}, {}), std::nullopt);
}

TEST_F(SelectedBlock, FirstOfTwoGroupsWithOneIdWins)
{
    // The kinds differ so that the result shows which record was used: the calendar is a block and
    // gives "X", while the plain group has no parent and would give nullopt.
    QList<GroupRecord> dup = {group("X", GroupRecord::Kind::Calendar), group("X", GroupRecord::Kind::Plain)};
    EXPECT_EQ(SelectionKind::selectedBlockId(dup, {}, "X", {}, {}), std::optional<QString>("X"));
}

} // namespace
} // namespace zelvo
