#include "kit/canvas_model/canvas_z_island_layout.h"

#include "canvas_fixtures.h"

#include <gtest/gtest.h>

#include <QMap>

#include <algorithm>
#include <functional>
#include <string>

namespace zelvo {
namespace {

using test::makeCard;
using test::makeGroup;

GroupRecord groupAt(const QString &id, qint64 zOrder, std::optional<QString> parent = std::nullopt)
{
    GroupRecord group = makeGroup(id, std::move(parent));
    group.zOrder = zOrder;
    return group;
}

/// Every layer of a layout from the bottom up, "card:" or "group:" and its id, those of one depth together.
QList<QStringList> depthOrderOf(const CanvasZIslandLayout &layout)
{
    QMap<double, QStringList> byDepth;
    for (auto it = layout.cardZPositions.cbegin(); it != layout.cardZPositions.cend(); ++it)
        byDepth[*it].append("card:" + it.key());
    for (auto it = layout.groupZPositions.cbegin(); it != layout.groupZPositions.cend(); ++it)
        byDepth[*it].append("group:" + it.key());
    QList<QStringList> order;
    for (QStringList &layers : byDepth) {
        layers.sort();
        order.append(layers);
    }
    return order;
}

/// The islands of a layout from the bottom up, each as the sorted layers of its rank.
QList<QStringList> islandOrderOf(const CanvasZIslandLayout &layout)
{
    QMap<int, QStringList> byRank;
    for (auto it = layout.cardIslandRanks.cbegin(); it != layout.cardIslandRanks.cend(); ++it)
        byRank[*it].append("card:" + it.key());
    for (auto it = layout.groupIslandRanks.cbegin(); it != layout.groupIslandRanks.cend(); ++it)
        byRank[*it].append("group:" + it.key());
    QList<QStringList> order;
    for (QStringList &layers : byRank) {
        layers.sort();
        order.append(layers);
    }
    return order;
}

/// The layout stacks every layer as `expected` does: the same depth order, the same islands in the same order, the
/// same top z-order, ranks that keep depths exact, and its overlay over every depth.
void expectStacksAlike(const CanvasZIslandLayout &layout, const CanvasZIslandLayout &expected)
{
    EXPECT_EQ(depthOrderOf(layout), depthOrderOf(expected));
    EXPECT_EQ(islandOrderOf(layout), islandOrderOf(expected));
    EXPECT_EQ(layout.persistentTopZOrder, expected.persistentTopZOrder);
    for (const int rank : layout.cardIslandRanks)
        EXPECT_TRUE(rank >= 0 && rank <= CanvasZIslandLayout::highestRank) << rank;
    for (const int rank : layout.groupIslandRanks)
        EXPECT_TRUE(rank >= 0 && rank <= CanvasZIslandLayout::highestRank) << rank;
    for (const double z : layout.cardZPositions)
        EXPECT_LT(z, layout.transientOverlayZPosition);
    for (const double z : layout.groupZPositions)
        EXPECT_LT(z, layout.transientOverlayZPosition);
}

TEST(CanvasZIslandLayoutTest, EmptyCanvas)
{
    const auto layout = CanvasZIslandLayout::make({}, {});
    EXPECT_TRUE(layout.groupZPositions.isEmpty() && layout.cardZPositions.isEmpty()
                && layout.groupIslandRanks.isEmpty() && layout.cardIslandRanks.isEmpty());
    EXPECT_EQ(layout.persistentTopZOrder, 0);
    EXPECT_EQ(layout.transientOverlayZPosition, 1);
}

TEST(CanvasZIslandLayoutTest, GroupIslandAboveALowerLooseCard)
{
    const auto layout = CanvasZIslandLayout::make(
        {groupAt("G", 5)}, {makeCard("a", "G", 0, 0, 2), makeCard("b", "G", 0, 0, 1), makeCard("c", std::nullopt, 0, 0, 3)});
    // Each island's rank is its z-order: c's island holds the depths 30 … 34, G's 50 … 54.
    EXPECT_EQ(layout.cardZPositions.value("c"), 34);
    EXPECT_EQ(layout.cardIslandRanks.value("c"), 3);
    EXPECT_EQ(layout.groupZPositions.value("G"), 52);
    EXPECT_EQ(layout.groupIslandRanks.value("G"), 5);
    EXPECT_DOUBLE_EQ(layout.cardZPositions.value("b"), 53 + 1.0 / 3);
    EXPECT_DOUBLE_EQ(layout.cardZPositions.value("a"), 53 + 2.0 / 3);
    EXPECT_EQ(layout.cardIslandRanks.value("a"), 5);
    EXPECT_LT(layout.cardZPositions.value("c"), layout.groupZPositions.value("G"));
    EXPECT_EQ(layout.persistentTopZOrder, 5);
    EXPECT_DOUBLE_EQ(layout.transientOverlayZPosition, 54 + 2.0 / 3);
}

TEST(CanvasZIslandLayoutTest, ARootWithChildrenLiesBelowThem)
{
    const auto layout = CanvasZIslandLayout::make({groupAt("child", 99, "root"), groupAt("root", 0)},
                                                  {makeCard("k", "child", 0, 0, 1), makeCard("r", "root", 0, 0, 0)});
    EXPECT_EQ(layout.groupZPositions.value("root"), 1);
    EXPECT_EQ(layout.groupZPositions.value("child"), 2);
    EXPECT_EQ(layout.groupIslandRanks.value("child"), 0);
    EXPECT_DOUBLE_EQ(layout.cardZPositions.value("r"), 3 + 1.0 / 3);
    EXPECT_DOUBLE_EQ(layout.cardZPositions.value("k"), 3 + 2.0 / 3);
    // The child's own z-order plays no part in the island order.
    EXPECT_EQ(layout.persistentTopZOrder, 0);
}

TEST(CanvasZIslandLayoutTest, TiesAreBrokenByIslandKey)
{
    const auto layout = CanvasZIslandLayout::make({groupAt("zz", 0)}, {makeCard("aa", std::nullopt, 0, 0, 0)});
    EXPECT_EQ(layout.groupIslandRanks.value("zz"), 0); // "0:zz" before "1:aa"
    EXPECT_EQ(layout.cardIslandRanks.value("aa"), 1);
    const auto cards = CanvasZIslandLayout::make({groupAt("G", 0)}, {makeCard("y", "G", 0, 0, 7), makeCard("x", "G", 0, 0, 7)});
    EXPECT_LT(cards.cardZPositions.value("x"), cards.cardZPositions.value("y"));
}

TEST(CanvasZIslandLayoutTest, ACardOfAnUnknownGroupIsLoose)
{
    const auto layout = CanvasZIslandLayout::make({}, {makeCard("c", "gone", 0, 0, 0), makeCard("e", "", 0, 0, 1)});
    EXPECT_EQ(layout.cardZPositions.value("c"), 4);
    EXPECT_EQ(layout.cardZPositions.value("e"), 14);
}

TEST(CanvasZIslandLayoutTest, EdgesGetADepthOnlyInsideOneIsland)
{
    QList<CardRecord> cards;
    QList<GroupRecord> groups;
    for (int i = 0; i < 3; ++i)
        cards.append(makeCard(QStringLiteral("loose%1").arg(i), std::nullopt, 0, 0, i));
    groups.append(groupAt("G", 10));
    cards.append(makeCard("g1", "G"));
    cards.append(makeCard("g2", "G"));
    const auto layout = CanvasZIslandLayout::make(groups, cards);
    EXPECT_EQ(layout.intraIslandEdgeZPosition("g1", "g2"), 102.5); // G's island has the rank of its z-order, 10
    EXPECT_EQ(layout.intraIslandEdgeZPosition("g1", "loose0"), std::nullopt);
    EXPECT_EQ(layout.intraIslandEdgeZPosition("g1", "missing"), std::nullopt);
    EXPECT_EQ(layout.intraIslandEdgeZPosition("loose1", "loose1"), 12.5);
}

TEST(CanvasZIslandLayoutTest, NegativeZOrdersKeepTheirTop)
{
    const auto layout = CanvasZIslandLayout::make({groupAt("G", -5)}, {makeCard("c", std::nullopt, 0, 0, -3)});
    EXPECT_EQ(layout.persistentTopZOrder, -3);
}

TEST(CanvasZIslandLayoutTest, RanksFollowTheZOrdersWhereTheyCan)
{
    constexpr qint64 highest = qint64(1) << 26;
    const struct
    {
        const char *name;
        QList<qint64> zOrders;
        QList<int> ranks;
    } cases[] = {
        {"no islands", {}, {}},
        {"distinct z-orders are the ranks", {0, 3, 5, 9}, {0, 3, 5, 9}},
        {"ties share a z-order's slots, a power of two", {0, 0, 0, 4}, {0, 1, 2, 16}},
        {"two alike take two slots", {2, 2, 7}, {4, 5, 14}},
        {"a z-order below 0 ranks every island in order", {-1, 0, 4}, {0, 1, 2}},
        {"the largest rank that keeps depths exact", {0, highest}, {0, int(highest)}},
        {"past it every island ranks in order", {0, highest + 1}, {0, 1}},
        {"ties push the ranks past it", {highest / 2, highest / 2}, {0, 1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CanvasZIslandLayout::islandRanks(c.zOrders), c.ranks);
    }
    // With a spacing, a step of it between islands of one z-order, and at least one between z-orders.
    const struct
    {
        const char *name;
        QList<qint64> zOrders;
        QList<int> ranks;
    } spaced[] = {
        {"distinct z-orders a spacing apart", {0, 3, 5, 9}, {0, 48, 80, 144}},
        {"ties a spacing apart in their slots", {0, 0, 0, 4}, {0, 16, 32, 256}},
        {"a z-order below 0: in order, a spacing apart", {-1, 0, 4}, {0, 16, 32}},
        {"the largest z-order that keeps depths exact", {0, highest / 16 - 1}, {0, int(highest) - 16}},
        {"past it, in order", {0, highest / 16}, {0, 16}},
    };
    for (const auto &c : spaced) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CanvasZIslandLayout::islandRanks(c.zOrders, 16), c.ranks);
    }
}

TEST(CanvasZIslandLayoutTest, WhatAGestureDrawsStaysAboveEveryLiftedCard)
{
    // A dragged card draws at its depth plus the transient overlay; the marquee, the guides and a link being drawn
    // must stay over it however high the stored z-orders have grown.
    const struct
    {
        const char *name;
        qint64 groupZOrder;
        qint64 cardZOrder;
    } cases[] = {
        {"small z-orders", 1, 2},
        {"a group far up", qint64(1) << 20, 3},
        {"a loose card far up", 4, qint64(1) << 22},
        {"past the exact ranks", 0, (qint64(1) << 26) + 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = CanvasZIslandLayout::make(
            {groupAt("G", c.groupZOrder)},
            {makeCard("a", "G", 0, 0, 0), makeCard("b", std::nullopt, 0, 0, c.cardZOrder), makeCard("c", std::nullopt, 0, 0, 0)});
        for (const double z : layout.cardZPositions)
            EXPECT_LT(z + layout.transientOverlayZPosition, layout.aboveLiftedZPosition());
        for (const double z : layout.groupZPositions)
            EXPECT_LT(z + layout.transientOverlayZPosition, layout.aboveLiftedZPosition());
    }
}

TEST(CanvasZIslandLayoutTest, ParentLoopsAndMissingParentsStillGiveEveryGroupADepth)
{
    // A → B → C → A is a loop; D leads into it; E names a parent that does not exist; F is its own parent.
    const QList<GroupRecord> groups{groupAt("A", 1, "B"), groupAt("B", 2, "C"), groupAt("C", 3, "A"),
                                    groupAt("D", 4, "A"), groupAt("E", 5, "missing"), groupAt("F", 6, "F")};
    const auto layout = CanvasZIslandLayout::make(groups, {makeCard("d", "D"), makeCard("e", "E")});
    for (const GroupRecord &group : groups)
        EXPECT_TRUE(layout.groupZPositions.contains(group.id)) << group.id.toStdString();
    // Each group on the loop is its own root; D belongs to A's island, which has D as its child.
    EXPECT_EQ(layout.groupIslandRanks.value("D"), layout.groupIslandRanks.value("A"));
    EXPECT_EQ(layout.groupZPositions.value("A"), 10 * layout.groupIslandRanks.value("A") + 1);
    EXPECT_NE(layout.groupIslandRanks.value("B"), layout.groupIslandRanks.value("C"));
    EXPECT_EQ(layout.cardIslandRanks.value("d"), layout.groupIslandRanks.value("A"));
    EXPECT_EQ(layout.cardIslandRanks.value("e"), layout.groupIslandRanks.value("E"));
    EXPECT_EQ(layout.groupIslandRanks.size(), 6);
}

TEST(CanvasZIslandLayoutTest, DeepChainsShareTheirRootsIsland)
{
    QList<GroupRecord> groups{groupAt("g0", 0)};
    for (int i = 1; i < 5000; ++i)
        groups.append(groupAt(QStringLiteral("g%1").arg(i), i, QStringLiteral("g%1").arg(i - 1)));
    const auto layout = CanvasZIslandLayout::make(groups, {makeCard("deep", "g4999")});
    EXPECT_EQ(layout.groupIslandRanks.value("g4999"), 0);
    EXPECT_EQ(layout.groupZPositions.value("g0"), 1);
    EXPECT_EQ(layout.groupZPositions.value("g4999"), 2);
    EXPECT_EQ(layout.cardZPositions.value("deep"), 3.5);
    EXPECT_EQ(layout.transientOverlayZPosition, 4.5);
}

// One card's island order, found without the whole layout, must sort cards exactly as the layout's ranks do:
// through nested groups, parent loops, missing parents and loose cards with tied z-orders.
TEST(CanvasZIslandLayoutTest, OneCardsIslandOrderSortsAsTheLayoutRanks)
{
    const QList<GroupRecord> groups{groupAt("top", 7),          groupAt("inner", 1, "top"),
                                    groupAt("low", 2),          groupAt("loopA", 4, "loopB"),
                                    groupAt("loopB", 3, "loopA"), groupAt("intoLoop", 9, "loopA"),
                                    groupAt("orphan", 2, "gone"), groupAt("self", 5, "self")};
    const QList<CardRecord> cards{makeCard("c1", "inner", 0, 0, 50), makeCard("c2", "top", 0, 0, -3),
                                  makeCard("c3", "low", 0, 0, 0),    makeCard("c4", "loopA", 0, 0, 0),
                                  makeCard("c5", "loopB", 0, 0, 0),  makeCard("c6", "intoLoop", 0, 0, 0),
                                  makeCard("c7", "orphan", 0, 0, 0), makeCard("c8", "self", 0, 0, 0),
                                  makeCard("c9", "unknown", 0, 0, 2), makeCard("c10", std::nullopt, 0, 0, 2),
                                  makeCard("c11", std::nullopt, 0, 0, 7)};
    const CanvasZIslandLayout layout = CanvasZIslandLayout::make(groups, cards);
    const auto groupById = [&](const QString &id) -> const GroupRecord * {
        for (const GroupRecord &group : groups) {
            if (group.id == id)
                return &group;
        }
        return nullptr;
    };
    for (const CardRecord &a : cards) {
        for (const CardRecord &b : cards) {
            SCOPED_TRACE((a.id + " against " + b.id).toStdString());
            const auto orderA = CanvasZIslandLayout::islandOrderOf(a, groupById);
            const auto orderB = CanvasZIslandLayout::islandOrderOf(b, groupById);
            const int rankA = layout.cardIslandRanks.value(a.id), rankB = layout.cardIslandRanks.value(b.id);
            EXPECT_EQ(orderA < orderB, rankA < rankB);
            EXPECT_EQ(orderA == orderB, rankA == rankB);
        }
    }
}

// The stacking finds an island's record again from its key: every kind, and ids that look like keys themselves,
// must come back whole; text no key has must not pass for one.
TEST(CanvasZIslandLayoutTest, IslandKeysNameTheirIslandAgain)
{
    using IslandID = CanvasZIslandLayout::IslandID;
    for (const IslandID::Kind kind : {IslandID::Kind::Group, IslandID::Kind::Card}) {
        for (const QString &id : {QString(), QStringLiteral("g1"), QStringLiteral("1:x"), QStringLiteral("0:"),
                                  QStringLiteral(":"), QStringLiteral("ünï · 名前")}) {
            const IslandID island{kind, id};
            SCOPED_TRACE(island.key().toStdString());
            EXPECT_EQ(IslandID::fromKey(island.key()), island);
        }
    }
    for (const QString &text : {QString(), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2:g"),
                                QStringLiteral("0g1"), QStringLiteral(":0:g"), QStringLiteral("g:1")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(IslandID::fromKey(text).has_value());
    }
}


/// A space the stacking follows edit by edit: each edit names what it changed, as the view names it.
class CanvasZIslandStackingTest : public ::testing::Test
{
protected:
    CanvasZIslandStackingTest()
    {
        groups = {groupAt("g1", 1), groupAt("g2", 2), groupAt("g3", 3), groupAt("inner", 9, "g3")};
        cards = {makeCard("a", "g1", 0, 0, 1), makeCard("b", "g1", 0, 0, 2), makeCard("c", "g2", 0, 0, 1),
                 makeCard("d", "inner", 0, 0, 1), makeCard("e", "g3", 0, 0, 5), makeCard("loose", std::nullopt, 0, 0, 0),
                 makeCard("top", std::nullopt, 0, 0, 7)};
        layout = stacking.rebuild(groups, cards);
    }

    CardRecord &card(const QString &id)
    {
        return *std::find_if(cards.begin(), cards.end(), [&](const CardRecord &c) { return c.id == id; });
    }
    GroupRecord &group(const QString &id)
    {
        return *std::find_if(groups.begin(), groups.end(), [&](const GroupRecord &g) { return g.id == id; });
    }
    QList<qsizetype> indexesOf(const QStringList &ids) const
    {
        QList<qsizetype> indexes;
        for (qsizetype i = 0; i < cards.size(); ++i) {
            if (ids.contains(cards[i].id))
                indexes.append(i);
        }
        return indexes;
    }

    /// Follows the edit and checks the layout against one made anew, and that every card and group whose depth
    /// moved is among those reported.
    void expectFollowed(const QStringList &changedCards, const QSet<QString> &removedCards,
                        const QSet<QString> &changedGroups, const char *step)
    {
        SCOPED_TRACE(step);
        const CanvasZIslandLayout before = layout;
        const std::optional<CanvasZIslandStacking::Restacked> restacked =
            stacking.update(groups, cards, indexesOf(changedCards), removedCards, changedGroups, layout);
        ASSERT_TRUE(restacked.has_value());
        const CanvasZIslandLayout anew = CanvasZIslandLayout::make(groups, cards);
        expectStacksAlike(layout, anew);
        // Every layer in the layout also has an island, and none is left that the records lack.
        EXPECT_EQ(QSet<QString>(layout.cardZPositions.keyBegin(), layout.cardZPositions.keyEnd()),
                  QSet<QString>(anew.cardZPositions.keyBegin(), anew.cardZPositions.keyEnd()));
        EXPECT_EQ(layout.cardIslandRanks.size(), layout.cardZPositions.size());
        EXPECT_EQ(layout.groupIslandRanks.size(), layout.groupZPositions.size());
        for (auto it = layout.cardZPositions.cbegin(); it != layout.cardZPositions.cend(); ++it) {
            if (before.cardZPositions.value(it.key(), -1) != *it
                || before.cardIslandRanks.value(it.key(), -1) != layout.cardIslandRanks.value(it.key())) {
                EXPECT_TRUE(restacked->cardIds.contains(it.key())) << it.key().toStdString();
            }
        }
        for (auto it = layout.groupZPositions.cbegin(); it != layout.groupZPositions.cend(); ++it) {
            if (before.groupZPositions.value(it.key(), -1) != *it
                || before.groupIslandRanks.value(it.key(), -1) != layout.groupIslandRanks.value(it.key())) {
                EXPECT_TRUE(restacked->groupIds.contains(it.key())) << it.key().toStdString();
            }
        }
        for (auto it = before.cardZPositions.cbegin(); it != before.cardZPositions.cend(); ++it) {
            if (!anew.cardZPositions.contains(it.key())) {
                EXPECT_TRUE(restacked->removedCardIds.contains(it.key())) << it.key().toStdString();
            }
        }
        for (auto it = before.groupZPositions.cbegin(); it != before.groupZPositions.cend(); ++it) {
            if (!anew.groupZPositions.contains(it.key())) {
                EXPECT_TRUE(restacked->removedGroupIds.contains(it.key())) << it.key().toStdString();
            }
        }
        // The stacking's own rebuild of the same records stacks alike too.
        expectStacksAlike(CanvasZIslandStacking().rebuild(groups, cards), anew);
    }

    /// The layers reported restacked by the last `update`, "card:" or "group:" and the id.
    static QSet<QString> restackedLayers(const CanvasZIslandStacking::Restacked &restacked)
    {
        QSet<QString> layers;
        for (const QString &id : restacked.cardIds)
            layers.insert("card:" + id);
        for (const QString &id : restacked.groupIds)
            layers.insert("group:" + id);
        return layers;
    }

    QList<GroupRecord> groups;
    QList<CardRecord> cards;
    CanvasZIslandStacking stacking;
    CanvasZIslandLayout layout;
};

TEST_F(CanvasZIslandStackingTest, TheRebuiltLayoutIsTheOneMadeAnew)
{
    const CanvasZIslandLayout anew = CanvasZIslandLayout::make(groups, cards);
    expectStacksAlike(layout, anew);
    // With the spacing `make` uses, the very same depths.
    const CanvasZIslandLayout compact = CanvasZIslandStacking(1).rebuild(groups, cards);
    EXPECT_EQ(compact.cardZPositions, anew.cardZPositions);
    EXPECT_EQ(compact.groupZPositions, anew.groupZPositions);
    EXPECT_EQ(compact.cardIslandRanks, anew.cardIslandRanks);
    EXPECT_EQ(compact.transientOverlayZPosition, anew.transientOverlayZPosition);
    // The spacing leaves room between the islands: g1 (z-order 1) and g2 (2) are a spacing apart.
    EXPECT_EQ(layout.groupIslandRanks.value("g2") - layout.groupIslandRanks.value("g1"),
              CanvasZIslandStacking::editSpacing);
}

TEST_F(CanvasZIslandStackingTest, EveryKindOfEditEndsAsAStackingMadeAnew)
{
    card("a").zOrder = 9;
    expectFollowed({"a"}, {}, {}, "a card raised within its group");
    card("a").groupId = "g2";
    expectFollowed({"a"}, {}, {}, "a card moved into another group");
    card("d").zOrder = -4;
    expectFollowed({"d"}, {}, {}, "a card of a nested group lowered");
    group("inner").zOrder = 0;
    expectFollowed({}, {}, {"inner"}, "a nested group's own z-order changed");
    group("g1").zOrder = 8;
    expectFollowed({}, {}, {"g1"}, "a group raised above the others");
    group("g2").parentId = "g1";
    expectFollowed({}, {}, {"g2"}, "a group nested into another");
    group("g2").parentId.reset();
    expectFollowed({}, {}, {"g2"}, "and lifted out again");
    card("b").groupId.reset();
    card("b").zOrder = 3;
    expectFollowed({"b"}, {}, {}, "a card taken out to the loose cards, between two islands");
    card("loose").groupId = "g3";
    expectFollowed({"loose"}, {}, {}, "a loose card put into a group");
    cards.append(makeCard("copy", "g1", 0, 0, 4));
    expectFollowed({"copy"}, {}, {}, "a card copied into a group");
    groups.append(groupAt("made", 1));
    card("c").groupId = "made";
    card("top").groupId = "made";
    expectFollowed({"c", "top"}, {}, {"made"}, "a group made of two cards");
    groups.removeIf([](const GroupRecord &g) { return g.id == "made"; });
    card("c").groupId.reset();
    card("top").groupId.reset();
    expectFollowed({"c", "top"}, {}, {"made"}, "the group dissolved");
    cards.removeIf([](const CardRecord &c) { return c.id == "e" || c.id == "top"; });
    expectFollowed({}, {"e", "top"}, {}, "a grouped and a loose card removed");
    groups.removeIf([](const GroupRecord &g) { return g.id == "g2"; });
    expectFollowed({}, {}, {"g2"}, "an empty group removed");
}

TEST_F(CanvasZIslandStackingTest, RaisingTheBottomIslandOfManyRestacksItAlone)
{
    // Every island lies above the one it is raised from: a card of the bottom, then the group below all others.
    groups = {groupAt("low", 0)};
    cards = {makeCard("l1", "low", 0, 0, 0), makeCard("l2", "low", 0, 0, 1)};
    for (int i = 1; i <= 200; ++i)
        cards.append(makeCard(QStringLiteral("C%1").arg(i), std::nullopt, 0, 0, i));
    for (int i = 1; i <= 20; ++i) {
        groups.append(groupAt(QStringLiteral("G%1").arg(i), 200 + i));
        cards.append(makeCard(QStringLiteral("in%1").arg(i), QStringLiteral("G%1").arg(i), 0, 0, 0));
    }
    layout = stacking.rebuild(groups, cards);

    card("C1").zOrder = 221;
    const auto cardRaised = stacking.update(groups, cards, indexesOf({"C1"}), {}, {}, layout);
    ASSERT_TRUE(cardRaised.has_value());
    EXPECT_EQ(cardRaised->cardIds, QList<QString>{"C1"});
    EXPECT_TRUE(cardRaised->groupIds.isEmpty());
    expectStacksAlike(layout, CanvasZIslandLayout::make(groups, cards));

    group("low").zOrder = 222;
    const auto groupRaised = stacking.update(groups, cards, {}, {}, {"low"}, layout);
    ASSERT_TRUE(groupRaised.has_value());
    EXPECT_EQ(QSet<QString>(groupRaised->cardIds.cbegin(), groupRaised->cardIds.cend()), QSet<QString>({"l1", "l2"}));
    EXPECT_EQ(groupRaised->groupIds, QList<QString>{"low"});
    expectStacksAlike(layout, CanvasZIslandLayout::make(groups, cards));
    // Raised one after another, the islands stand as a rebuild of the same records stands them.
    const CanvasZIslandLayout rebuilt = CanvasZIslandStacking().rebuild(groups, cards);
    EXPECT_EQ(layout.cardZPositions, rebuilt.cardZPositions);
    EXPECT_EQ(layout.groupZPositions, rebuilt.groupZPositions);
    EXPECT_GT(layout.groupZPositions.value("low"), layout.cardZPositions.value("C1"));
}

TEST_F(CanvasZIslandStackingTest, AGroupLeavingATieMovesItAlone)
{
    // Six groups share z-order 0; one raised from among them leaves every other island where it was.
    groups.clear();
    cards.clear();
    for (int i = 0; i < 6; ++i) {
        groups.append(groupAt(QStringLiteral("T%1").arg(i), 0));
        cards.append(makeCard(QStringLiteral("t%1").arg(i), QStringLiteral("T%1").arg(i), 0, 0, 0));
    }
    cards.append(makeCard("above", std::nullopt, 0, 0, 3));
    layout = stacking.rebuild(groups, cards);
    const CanvasZIslandLayout before = layout;
    group("T3").zOrder = 4;
    expectFollowed({}, {}, {"T3"}, "a group of the tie raised");
    for (const QString id : {"T0", "T1", "T2", "T4", "T5"})
        EXPECT_EQ(layout.groupZPositions.value(id), before.groupZPositions.value(id)) << id.toStdString();
    EXPECT_EQ(layout.cardZPositions.value("above"), before.cardZPositions.value("above"));
    EXPECT_GT(layout.groupZPositions.value("T3"), layout.cardZPositions.value("above"));

    group("T0").zOrder = 5;
    expectFollowed({}, {}, {"T0"}, "the first of the tie raised");
    group("T1").zOrder = -2;
    expectFollowed({}, {}, {"T1"}, "a group lowered below 0");
    group("T1").zOrder = 0;
    expectFollowed({}, {}, {"T1"}, "and back among the tie");
    EXPECT_EQ(layout.groupZPositions.value("T2"), before.groupZPositions.value("T2"));
    EXPECT_EQ(layout.groupZPositions.value("T5"), before.groupZPositions.value("T5"));
}

TEST_F(CanvasZIslandStackingTest, ACardWhoseGroupWentIsLooseThoughOnlyTheGroupIsNamed)
{
    // The card still points at the group that went: it is stacked as a loose card, as a layout made anew has it.
    groups.removeIf([](const GroupRecord &g) { return g.id == "inner"; });
    expectFollowed({}, {}, {"inner"}, "a nested group removed under its card");
    // A loose card's island of its own, the card at its island's top depth.
    EXPECT_NE(layout.cardIslandRanks.value("d"), layout.groupIslandRanks.value("g3"));
    EXPECT_EQ(layout.cardZPositions.value("d"), 10.0 * layout.cardIslandRanks.value("d") + 4);
}

TEST_F(CanvasZIslandStackingTest, ACardNamingAMissingGroupJoinsItWhenOnlyTheGroupIsNamed)
{
    // The card is loose while its group is missing, and joins the group's island when the group comes, though
    // only the group is named; the stacking remembers it across edits that do not touch it.
    cards.append(makeCard("waiting", "later", 0, 0, 3));
    expectFollowed({"waiting"}, {}, {}, "a card naming a group not there yet");
    card("a").zOrder = 6;
    expectFollowed({"a"}, {}, {}, "an edit elsewhere");
    groups.append(groupAt("later", 4));
    expectFollowed({}, {}, {"later"}, "the group it names comes");
    EXPECT_EQ(layout.cardIslandRanks.value("waiting"), layout.groupIslandRanks.value("later"));
    groups.removeIf([](const GroupRecord &g) { return g.id == "later"; });
    expectFollowed({}, {}, {"later"}, "and goes again");
    groups.append(groupAt("later", 0, "g3"));
    expectFollowed({}, {}, {"later"}, "and comes back nested in another group");
    EXPECT_EQ(layout.cardIslandRanks.value("waiting"), layout.groupIslandRanks.value("g3"));
}

TEST_F(CanvasZIslandStackingTest, ARandomRunOfEditsEndsAsAStackingMadeAnew)
{
    // A fixed walk of many small edits over a larger space: islands shift ranks both ways.
    for (int i = 0; i < 30; ++i)
        groups.append(groupAt(QStringLiteral("G%1").arg(i), (i * 7) % 11, i % 5 == 4 ? std::optional<QString>(QStringLiteral("G%1").arg(i - 1)) : std::nullopt));
    for (int i = 0; i < 200; ++i)
        cards.append(makeCard(QStringLiteral("C%1").arg(i),
                              i % 9 == 0 ? std::nullopt : std::optional<QString>(QStringLiteral("G%1").arg(i % 30)), 0, 0,
                              (i * 13) % 17));
    layout = stacking.rebuild(groups, cards);
    quint32 seed = 12345;
    const auto next = [&](quint32 bound) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % bound;
    };
    for (int step = 0; step < 120; ++step) {
        const std::string name = "step " + std::to_string(step);
        CardRecord &picked = cards[qsizetype(next(quint32(cards.size())))];
        switch (next(4)) {
        case 0:
            picked.zOrder = qint64(next(30)) - 5;
            expectFollowed({picked.id}, {}, {}, name.c_str());
            break;
        case 1:
            picked.groupId = next(4) == 0 ? std::nullopt
                                          : std::optional<QString>(QStringLiteral("G%1").arg(next(30)));
            expectFollowed({picked.id}, {}, {}, name.c_str());
            break;
        case 2: {
            GroupRecord &g = groups[qsizetype(4 + next(30))];
            g.zOrder = qint64(next(20));
            expectFollowed({}, {}, {g.id}, name.c_str());
            break;
        }
        default: {
            GroupRecord &g = groups[qsizetype(4 + next(30))];
            const QString parent = QStringLiteral("G%1").arg(next(30));
            g.parentId = next(2) == 0 || parent == g.id ? std::nullopt : std::optional<QString>(parent);
            expectFollowed({}, {}, {g.id}, name.c_str());
            break;
        }
        }
        if (HasFailure())
            return;
    }
}

TEST_F(CanvasZIslandStackingTest, RandomEditsWithRecordsComingAndGoingFollowAStackingMadeAnew)
{
    // Random edits on a space of a few hundred records: cards and groups come, go, and change z-order, group and
    // parent. At the spacing of `make`, a narrow one and the one kept for edits; few z-orders make long ties, and
    // some below 0 rank islands in order.
    for (const int spacing : {1, 4, CanvasZIslandStacking::editSpacing}) {
        for (const quint32 start : {7u, 31u, 1009u}) {
            SCOPED_TRACE("spacing " + std::to_string(spacing) + ", seed " + std::to_string(start));
            quint32 seed = start;
            const auto next = [&](int bound) {
                seed = seed * 1103515245u + 12345u;
                return int((seed >> 8) % quint32(bound));
            };
            const int zOrders = start == 31u ? 3 : 40;
            const auto groupName = [](int i) { return QStringLiteral("G%1").arg(i); };
            groups.clear();
            cards.clear();
            for (int i = 0; i < 25; ++i)
                groups.append(groupAt(groupName(i), next(zOrders),
                                      i > 0 && next(4) == 0 ? std::optional<QString>(groupName(next(25)))
                                                            : std::nullopt));
            int nextCard = 0;
            const auto newCard = [&](qint64 zOrder, bool loose) {
                return makeCard(QStringLiteral("C%1").arg(nextCard++),
                                loose ? std::nullopt : std::optional<QString>(groupName(next(28))), 0, 0, zOrder);
            };
            for (int i = 0; i < 300; ++i)
                cards.append(newCard(next(zOrders), next(3) == 0));
            stacking = CanvasZIslandStacking(spacing);
            layout = stacking.rebuild(groups, cards);
            for (int step = 0; step < 80 && !HasFailure(); ++step) {
                const std::string name = "step " + std::to_string(step);
                QStringList changed;
                QSet<QString> removed;
                QSet<QString> changedGroups;
                switch (next(8)) {
                case 0: { // loose cards come, over every island or among them
                    const bool onTop = next(2) == 0;
                    for (int i = 0, n = 1 + next(12); i < n; ++i) {
                        cards.append(newCard(onTop ? layout.persistentTopZOrder + 1 + i : next(zOrders), true));
                        changed.append(cards.last().id);
                    }
                    break;
                }
                case 1:
                    for (int i = 0, n = 1 + next(4); i < n && !cards.isEmpty(); ++i)
                        removed.insert(cards.takeAt(next(int(cards.size()))).id);
                    break;
                case 2: {
                    CardRecord &picked = cards[next(int(cards.size()))];
                    picked.zOrder = next(zOrders) - 2;
                    changed.append(picked.id);
                    break;
                }
                case 3: {
                    CardRecord &picked = cards[next(int(cards.size()))];
                    picked.groupId = next(3) == 0 ? std::nullopt : std::optional<QString>(groupName(next(28)));
                    changed.append(picked.id);
                    break;
                }
                case 4: {
                    GroupRecord &picked = groups[next(int(groups.size()))];
                    picked.zOrder = next(zOrders) - 1;
                    changedGroups.insert(picked.id);
                    break;
                }
                case 5: {
                    GroupRecord &picked = groups[next(int(groups.size()))];
                    picked.parentId = next(2) == 0 ? std::nullopt : std::optional<QString>(groupName(next(28)));
                    changedGroups.insert(picked.id);
                    break;
                }
                case 6:
                    if (groups.size() > 5)
                        changedGroups.insert(groups.takeAt(next(int(groups.size()))).id);
                    break;
                case 7: {
                    // A group comes back (or a missing one its cards name comes), possibly nested.
                    const QString id = groupName(next(28));
                    const auto named = [&](const GroupRecord &g) { return g.id == id; };
                    if (std::none_of(groups.cbegin(), groups.cend(), named)) {
                        const bool nested = next(2) == 0;
                        groups.append(groupAt(id, next(zOrders),
                                              nested ? std::optional<QString>(groupName(next(25))) : std::nullopt));
                        changedGroups.insert(id);
                    }
                    break;
                }
                }
                expectFollowed(changed, removed, changedGroups, name.c_str());
            }
        }
    }
}

TEST_F(CanvasZIslandStackingTest, NewLooseCardsRestackOnlyThemselves)
{
    // A flat space, every card its own island: cards that come over the top or in a gap of z-orders leave every
    // other card where it was.
    const struct
    {
        const char *name;
        QList<qint64> zOrders;
    } cases[] = {{"over the top island", {200, 201, 202}}, {"in one gap among the islands", {51, 51, 51}},
                 {"in gaps far apart", {3, 90, 150}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        groups.clear();
        cards.clear();
        for (int i = 0; i < 100; ++i)
            cards.append(makeCard(QStringLiteral("old%1").arg(i), std::nullopt, 0, 0, 2 * i));
        layout = stacking.rebuild(groups, cards);
        const CanvasZIslandLayout before = layout;
        QList<qsizetype> added;
        QSet<QString> addedIds;
        for (qsizetype i = 0; i < c.zOrders.size(); ++i) {
            added.append(cards.size());
            cards.append(makeCard(QStringLiteral("new%1").arg(i), std::nullopt, 0, 0, c.zOrders[i]));
            addedIds.insert(cards.last().id);
        }
        const auto restacked = stacking.update(groups, cards, added, {}, {}, layout);
        ASSERT_TRUE(restacked.has_value());
        expectStacksAlike(layout, CanvasZIslandLayout::make(groups, cards));
        EXPECT_EQ(QSet<QString>(restacked->cardIds.cbegin(), restacked->cardIds.cend()), addedIds);
        for (auto it = before.cardZPositions.cbegin(); it != before.cardZPositions.cend(); ++it)
            EXPECT_EQ(layout.cardZPositions.value(it.key()), *it) << it.key().toStdString();
    }
}

} // namespace
TEST_F(CanvasZIslandStackingTest, EditsKeepTheStackingOrderAndRestackOnlyWhatMoved)
{
    // Ties at z-order 0 (A, and B with its nested group N) and at 1 (C and the loose card x), and y alone at 2.
    const struct
    {
        const char *name;
        std::function<void(const std::function<GroupRecord &(const QString &)> &,
                           const std::function<CardRecord &(const QString &)> &)>
            edit;
        QStringList changedCards;
        QSet<QString> changedGroups;
        /// The islands from the bottom up, each the layers it holds.
        QList<QStringList> islands;
        QSet<QString> restacked;
    } cases[] = {
        {"a group lifted to the top", [](const auto &group, const auto &) { group("A").zOrder = 3; }, {}, {"A"},
         {{"card:b1", "card:n1", "group:B", "group:N"}, {"card:c1", "group:C"}, {"card:x"}, {"card:y"},
          {"card:a1", "group:A"}},
         {"group:A", "card:a1"}},
        {"a loose card lowered into the first tie", [](const auto &, const auto &card) { card("y").zOrder = 0; }, {"y"}, {},
         {{"card:a1", "group:A"}, {"card:b1", "card:n1", "group:B", "group:N"}, {"card:y"}, {"card:c1", "group:C"},
          {"card:x"}},
         {"card:y"}},
        {"a card taken out into a tie", [](const auto &, const auto &card) { card("c1").groupId.reset(); }, {"c1"}, {},
         {{"card:a1", "group:A"}, {"card:b1", "card:n1", "group:B", "group:N"}, {"group:C"}, {"card:c1"}, {"card:x"},
          {"card:y"}},
         {"card:c1", "group:C"}},
        {"a nested group lifted out into the tie", [](const auto &group, const auto &) { group("N").parentId.reset(); }, {}, {"N"},
         {{"card:a1", "group:A"}, {"card:b1", "group:B"}, {"card:n1", "group:N"}, {"card:c1", "group:C"}, {"card:x"},
          {"card:y"}},
         {"group:B", "card:b1", "group:N", "card:n1"}},
        {"a group nested into another", [](const auto &group, const auto &) { group("C").parentId = "A"; }, {}, {"C"},
         {{"card:a1", "card:c1", "group:A", "group:C"}, {"card:b1", "card:n1", "group:B", "group:N"}, {"card:x"},
          {"card:y"}},
         {"group:A", "card:a1", "group:C", "card:c1"}},
        {"a group lowered below every island", [](const auto &group, const auto &) { group("C").zOrder = -1; }, {}, {"C"},
         {{"card:c1", "group:C"}, {"card:a1", "group:A"}, {"card:b1", "card:n1", "group:B", "group:N"}, {"card:x"},
          {"card:y"}},
         // No room below the bottom island: the two lowest are spread up to the next.
         {"group:C", "card:c1", "group:A", "card:a1"}},
        {"the first of a tie raised into the next tie", [](const auto &group, const auto &) { group("A").zOrder = 1; }, {}, {"A"},
         {{"card:b1", "card:n1", "group:B", "group:N"}, {"card:a1", "group:A"}, {"card:c1", "group:C"}, {"card:x"},
          {"card:y"}},
         {"group:A", "card:a1"}},
        {"two islands trading places", [](const auto &group, const auto &card) { group("A").zOrder = 2; card("y").zOrder = 0; }, {"y"}, {"A"},
         {{"card:b1", "card:n1", "group:B", "group:N"}, {"card:y"}, {"card:c1", "group:C"}, {"card:x"},
          {"card:a1", "group:A"}},
         {"group:A", "card:a1", "card:y"}},
        {"a group's z-order raised where it keeps its place", [](const auto &group, const auto &) { group("B").zOrder = 1; },
         {}, {"B"},
         {{"card:a1", "group:A"}, {"card:b1", "card:n1", "group:B", "group:N"}, {"card:c1", "group:C"}, {"card:x"},
          {"card:y"}},
         {}},
        {"a nested group's own z-order changed", [](const auto &group, const auto &) { group("N").zOrder = 9; }, {},
         {"N"},
         {{"card:a1", "group:A"}, {"card:b1", "card:n1", "group:B", "group:N"}, {"card:c1", "group:C"}, {"card:x"},
          {"card:y"}},
         {}},
        {"a card moved within its group names its island only", [](const auto &, const auto &card) { card("n1").zOrder = -5; }, {"n1"}, {},
         {{"card:a1", "group:A"}, {"card:b1", "card:n1", "group:B", "group:N"}, {"card:c1", "group:C"}, {"card:x"},
          {"card:y"}},
         {"group:B", "group:N", "card:b1", "card:n1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        groups = {groupAt("A", 0), groupAt("B", 0), groupAt("N", 0, "B"), groupAt("C", 1)};
        cards = {makeCard("a1", "A", 0, 0, 0), makeCard("b1", "B", 0, 0, 0), makeCard("n1", "N", 0, 0, 1),
                 makeCard("c1", "C", 0, 0, 1), makeCard("x", std::nullopt, 0, 0, 1), makeCard("y", std::nullopt, 0, 0, 2)};
        layout = stacking.rebuild(groups, cards);
        const CanvasZIslandLayout before = layout;
        c.edit([this](const QString &id) -> GroupRecord & { return group(id); },
               [this](const QString &id) -> CardRecord & { return card(id); });
        const auto restacked = stacking.update(groups, cards, indexesOf(c.changedCards), {}, c.changedGroups, layout);
        ASSERT_TRUE(restacked.has_value());
        expectStacksAlike(layout, CanvasZIslandLayout::make(groups, cards));
        EXPECT_EQ(islandOrderOf(layout), c.islands);
        EXPECT_EQ(restackedLayers(*restacked), c.restacked);
        for (auto it = before.cardZPositions.cbegin(); it != before.cardZPositions.cend(); ++it) {
            if (!c.restacked.contains("card:" + it.key()))
                EXPECT_EQ(layout.cardZPositions.value(it.key()), *it) << it.key().toStdString();
        }
        for (auto it = before.groupZPositions.cbegin(); it != before.groupZPositions.cend(); ++it) {
            if (!c.restacked.contains("group:" + it.key()))
                EXPECT_EQ(layout.groupZPositions.value(it.key()), *it) << it.key().toStdString();
        }
    }
}

TEST_F(CanvasZIslandStackingTest, IslandsPutOneAfterAnotherIntoOneGapSpreadOnlyAStretchAroundIt)
{
    // A hundred groups tie at z-order 0; two hundred loose cards of that z-order come one by one, each right above
    // the groups (each id sorts before the last one's), so the room there runs out again and again.
    groups.clear();
    cards.clear();
    for (int g = 0; g < 100; ++g) {
        groups.append(groupAt(QStringLiteral("G%1").arg(g, 3, 10, QChar('0')), 0));
        for (int i = 0; i < 5; ++i)
            cards.append(makeCard(QStringLiteral("in%1-%2").arg(g).arg(i), groups.last().id, 0, 0, i));
    }
    layout = stacking.rebuild(groups, cards);
    qsizetype movedIslands = 0;
    for (int i = 0; i < 200; ++i) {
        cards.append(makeCard(QStringLiteral("k%1").arg(999 - i), std::nullopt, 0, 0, 0));
        const auto restacked = stacking.update(groups, cards, {cards.size() - 1}, {}, {}, layout);
        ASSERT_TRUE(restacked.has_value());
        // Each group island reports five cards, each loose card one.
        movedIslands += restacked->groupIds.size() + restacked->cardIds.size() - 5 * restacked->groupIds.size();
        if (i % 20 == 19) {
            expectStacksAlike(layout, CanvasZIslandLayout::make(groups, cards));
            if (HasFailure())
                return;
        }
    }
    expectStacksAlike(layout, CanvasZIslandLayout::make(groups, cards));
    // Renumbering every island above the gap would move some 20,000 islands over the run: the loose cards come
    // before those already there.
    EXPECT_LT(movedIslands, 200 * 16);
}

TEST_F(CanvasZIslandStackingTest, IslandsRaisedPastTheHighestRankAreSpreadBelowIt)
{
    // The top island stands a spacing below the highest rank that keeps depths exact; cards raised over it one by
    // one soon find no room above and spread a stretch below it.
    constexpr qint64 topZOrder = CanvasZIslandLayout::highestRank / CanvasZIslandStacking::editSpacing - 1;
    groups = {groupAt("low", 0), groupAt("high", topZOrder)};
    cards = {makeCard("l", "low"), makeCard("h", "high")};
    for (int i = 0; i < 30; ++i)
        cards.append(makeCard(QStringLiteral("c%1").arg(i), std::nullopt, 0, 0, 1 + i));
    layout = stacking.rebuild(groups, cards);
    EXPECT_EQ(layout.groupIslandRanks.value("high"),
              CanvasZIslandLayout::highestRank - CanvasZIslandStacking::editSpacing);
    for (int i = 0; i < 30; ++i) {
        card(QStringLiteral("c%1").arg(i)).zOrder = topZOrder + 1 + i;
        expectFollowed({QStringLiteral("c%1").arg(i)}, {}, {}, "a card raised over the top");
        if (HasFailure())
            return;
    }
}

TEST_F(CanvasZIslandStackingTest, ACardTakenOutIntoAFirstTieMovesItAlone)
{
    // Groups and cards with distinct z-orders: a card taken out beside the group of its own z-order makes the first
    // tie; it takes room between its neighbours and no other island moves. Put back, it ends the tie.
    groups.clear();
    cards.clear();
    for (int g = 0; g < 50; ++g) {
        groups.append(groupAt(QStringLiteral("G%1").arg(g), g));
        for (int i = 0; i < 4; ++i)
            cards.append(makeCard(QStringLiteral("C%1").arg(g * 4 + i), QStringLiteral("G%1").arg(g), 0, 0, g * 4 + i));
    }
    layout = stacking.rebuild(groups, cards);
    const CanvasZIslandLayout before = layout;
    card("C0").groupId.reset();
    const auto takenOut = stacking.update(groups, cards, indexesOf({"C0"}), {}, {}, layout);
    ASSERT_TRUE(takenOut.has_value());
    expectStacksAlike(layout, CanvasZIslandLayout::make(groups, cards));
    // G0's island is made again without the card (its other cards keep their order and rank); nothing else moves.
    EXPECT_EQ(restackedLayers(*takenOut), (QSet<QString>{"card:C0", "card:C1", "card:C2", "card:C3", "group:G0"}));
    EXPECT_EQ(layout.cardZPositions.value("C5"), before.cardZPositions.value("C5"));
    EXPECT_GT(layout.cardZPositions.value("C0"), layout.cardZPositions.value("C1"));
    card("C0").groupId = "G0";
    expectFollowed({"C0"}, {}, {}, "and put back");
    EXPECT_EQ(layout.cardZPositions, before.cardZPositions);
    cards.removeIf([](const CardRecord &c) { return c.id == "C4"; });
    groups.removeIf([](const GroupRecord &g) { return g.id == "G49"; });
    expectFollowed({}, {"C4"}, {"G49"}, "a card and a group removed while the others keep their ranks");
    EXPECT_FALSE(layout.cardZPositions.contains("C4"));
    EXPECT_FALSE(layout.groupZPositions.contains("G49"));
}

} // namespace zelvo
