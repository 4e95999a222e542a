/*
 * Checks how the z numbers of a space's top-level groups and loose cards are read and raised. The
 * fixture wraps two static SessionStore functions, one run inside a queue read and one inside a
 * write, so a test inserts rows, raises some islands and compares the stored numbers. Islands go
 * up in the order of their visual order keys, and the last test compares such keys without a
 * database. Refusals are checked by comparing a dump of the contents from before and after the
 * call.
 */
#include "kit/store/z_island.h"

#include "rules_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelvo::test {
namespace {

using StoreError = SessionStore::StoreError;
using Target = SessionStore::ZIslandTarget;
using Key = SessionStore::ZIslandVisualOrderKey;
using Preferred = QHash<Target, Key>;

constexpr qint64 kMaxIslandZ = std::numeric_limits<qint64>::max();

class ZIslandRulesTest : public RulesFixture
{
protected:
    // The two sets name islands to leave out of the maximum. Cards come first here, while raise()
    // takes groups first; both are QSet<QString>, so swapped arguments would still compile.
    qint64 top(const QSet<QString> &cards = {}, const QSet<QString> &groups = {}, const QString &spaceId = "S1")
    {
        return queue->read([&](Database &db) { return SessionStore::globalTopZOrder(db, spaceId, cards, groups); });
    }
    // With no preferred keys the order comes from the stored rows. A preferred key stands in for
    // the stored one of its target.
    void raise(const QSet<QString> &groups, const QSet<QString> &cards, const Preferred &preferred = {},
               const QString &spaceId = "S1")
    {
        write([&](Database &db) { SessionStore::raiseZIslands(groups, cards, spaceId, preferred, db); });
    }
    void addLooseCard(const QString &id, qint64 z)
    {
        insertCard(id, [&](CardRecord &c) { c.zOrder = z; });
    }
    void addTopGroup(const QString &id, qint64 z)
    {
        insertGroup(id, [&](GroupRecord &g) { g.zOrder = z; });
    }
};

TEST_F(ZIslandRulesTest, GlobalTopCountsOnlyTopLevelGroupsAndLooseCardsOfTheSpace)
{
    // A space without islands has top 0.
    EXPECT_EQ(top(), 0);

    addTopGroup("G", 4);
    // The nested group (50), the grouped card (60) and the two rows of the other space (70 and 80)
    // all lie above the expected 6, so counting one of them by mistake would change the result.
    insertGroup("Gc", [](GroupRecord &g) { g.parentId = "G"; g.zOrder = 50; });
    insertCard("inG", [](CardRecord &c) { c.groupId = "G"; c.zOrder = 60; });
    addLooseCard("L", 6);
    insertGroup("OG", [&](GroupRecord &g) { g.sessionId = otherSpace; g.zOrder = 70; });
    insertCard("OC", [&](CardRecord &c) { c.sessionId = otherSpace; c.zOrder = 80; });

    // L (6) is above G (4). Leaving out L gives 4, leaving out both falls back to 0 as in an empty
    // space, and ids that match no row change nothing.
    const struct
    {
        const char *name;
        QSet<QString> cards;
        QSet<QString> groups;
        qint64 expected;
    } cases[] = {
        {"all islands", {}, {}, 6},
        {"without the loose card", {"L"}, {}, 4},
        {"without the group", {}, {"G"}, 6},
        {"without every island", {"L"}, {"G"}, 0},
        {"excluding unknown ids", {"x", "y"}, {"z"}, 6},
    };
    for (const auto &c : cases)
        EXPECT_EQ(top(c.cards, c.groups), c.expected) << c.name;
    // The other space has its group at 70 and its card at 80, so its own top is 80.
    EXPECT_EQ(top({}, {}, "S2"), 80);
}

TEST_F(ZIslandRulesTest, GlobalTopTakesLongExclusionLists)
{
    QSet<QString> excluded;
    // Ids run from L0000 to L1499 with z from 100 to 1599. One bound parameter per id would exceed
    // 999, the default limit of older SQLite builds.
    for (int i = 0; i < 1500; ++i) {
        const QString id = QStringLiteral("L%1").arg(i, 4, 10, QLatin1Char('0'));
        addLooseCard(id, 100 + i);
        excluded.insert(id);
    }
    addLooseCard("kept", 3);
    EXPECT_EQ(top(excluded), 3);
    // Passing the list as groups too doubles the ids, 3000 in all, but no group has such an id, so
    // the answer stays 3.
    EXPECT_EQ(top(excluded, excluded), 3);
    // L1499 was stored at 100 + 1499 = 1599 and is now the highest island that is not left out.
    excluded.remove("L1499");
    EXPECT_EQ(top(excluded), 1599);
}

TEST_F(ZIslandRulesTest, RaisingAChildGroupRaisesItsWholeIsland)
{
    addTopGroup("R", 1);
    insertGroup("R1", [](GroupRecord &g) { g.parentId = "R"; g.zOrder = 1; });
    insertGroup("R2", [](GroupRecord &g) { g.parentId = "R"; g.zOrder = 1; });
    insertCard("inside", [](CardRecord &c) { c.groupId = "R1"; c.zOrder = 2; });
    addLooseCard("L", 7);

    // Naming the child raises the root and both child groups to one number, 7 + 1 = 8. The card
    // keeps its 2, since its z only orders it inside the group.
    raise({"R1"}, {});
    for (const char *id : {"R", "R1", "R2"})
        EXPECT_EQ(groupZ(id), 8) << id;
    EXPECT_EQ(cardZ("inside"), 2);
    EXPECT_EQ(cardZ("L"), 7);
}

TEST_F(ZIslandRulesTest, RaisedIslandsGoJustAboveTheOthersInKeyOrder)
{
    // Stored heights are A 2, C 2, M 7 and T 50. The raised islands are left out of the maximum,
    // so M gives 7 and numbering starts at 8. In the last case A's preferred island key "1:Z"
    // sorts after "1:C", so C gets 8 and A 9, the reverse of their stored order.
    const struct
    {
        const char *name;
        QSet<QString> groups;
        QSet<QString> cards;
        Preferred preferred;
        std::vector<std::pair<const char *, qint64>> expected;
    } cases[] = {
        {"the only top island goes to the next number", {"T"}, {}, {}, {{"T", 8}, {"A", 2}, {"C", 2}}},
        {"a group island sorts before a card at equal z", {"A"}, {"C"}, {}, {{"A", 8}, {"C", 9}}},
        {"a grouped card names its root's island", {}, {"inA", "C"}, {}, {{"A", 8}, {"C", 9}, {"inA", 0}}},
        {"preferred keys replace the stored order",
         {"T"},
         {"C"},
         {{Target::card("C"), Key{2, "1:C", 0, "1:C"}}, {Target::group("T"), Key{3, "0:T", 0, "0:T"}}},
         {{"C", 8}, {"T", 9}}},
        {"preferred keys put a card under a group",
         {"A"},
         {"C"},
         {{Target::card("C"), Key{2, "1:C", 0, "1:C"}}, {Target::group("A"), Key{2, "1:Z", 0, "1:Z"}}},
         {{"C", 8}, {"A", 9}}},
    };
    addTopGroup("A", 2);
    insertCard("inA", [](CardRecord &c) { c.groupId = "A"; });
    addLooseCard("C", 2);
    addLooseCard("M", 7);
    addTopGroup("T", 50);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are inserted once, before the loop, so each case needs the previous one undone
        // to start from the same heights.
        withRollback([&](Database &db) {
            // T stays the top island only in the first case; the others measure against M (7).
            if (!c.groups.contains("T"))
                db.execute("UPDATE groups SET z_order = 1 WHERE id = 'T'");
            SessionStore::raiseZIslands(c.groups, c.cards, space, c.preferred, db);
            for (const auto &[id, z] : c.expected) {
                // The id is looked up among groups first, then cards. It must exist in one of the
                // tables, because the card result is dereferenced without a test.
                const std::optional<GroupRecord> group = GroupRecord::fetchOne(db, id);
                EXPECT_EQ(group ? group->zOrder : CardRecord::fetchOne(db, id)->zOrder, z) << id;
            }
        });
    }
}

TEST_F(ZIslandRulesTest, AGroupAndACardAtEqualZGoUpGroupFirst)
{
    addTopGroup("A", 2);
    addLooseCard("C", 2);
    addTopGroup("other", 9);
    // Above the 9 of "other" the numbers are 10 and 11. The group goes first because its key text
    // starts with "0:" and the card's with "1:".
    raise({"A"}, {"C"});
    EXPECT_EQ(groupZ("A"), 10);
    EXPECT_EQ(cardZ("C"), 11);
    EXPECT_EQ(groupZ("other"), 9);
}

TEST_F(ZIslandRulesTest, RaisingALargeSelectionKeepsItsOrder)
{
    // "ghost" matches no card; it must neither fail the call nor use up a number.
    QSet<QString> named{"ghost"};
    for (int i = 0; i < 600; ++i) {
        const QString id = QStringLiteral("L%1").arg(i, 3, 10, QLatin1Char('0'));
        addLooseCard(id, 600 - i); // stored in the reverse of their id order
        named.insert(id);
    }
    addLooseCard("below", 1000);
    raise({}, named);
    EXPECT_EQ(cardZ("below"), 1000);
    // L599 was lowest at 1 and gets 1001, L000 was highest at 600 and gets 1600, so card i ends at
    // 1000 + 600 - i. ASSERT stops at the first mismatch.
    for (int i = 0; i < 600; ++i)
        ASSERT_EQ(cardZ(QStringLiteral("L%1").arg(i, 3, 10, QLatin1Char('0'))), 1600 - i) << i;
}

TEST_F(ZIslandRulesTest, MissingCardsAloneWriteNothing)
{
    addLooseCard("L", 3);
    // Recording starts after the insert, so the set holds ids from the two raises alone.
    recordWrites();
    raise({}, {"ghost", "phantom"});
    raise({}, {});
    EXPECT_TRUE(writtenIds().isEmpty());
}

TEST_F(ZIslandRulesTest, BadIdsAreRefusedAndChangeNothing)
{
    addTopGroup("G", 1);
    addLooseCard("L", 2);
    insertGroup("OG", [&](GroupRecord &g) { g.sessionId = otherSpace; });
    insertCard("OC", [&](CardRecord &c) { c.sessionId = otherSpace; });
    // Good ids stand beside the bad one in the last three cases, so a raise that wrote before
    // checking would show up in the contents. A mismatch error names the requested space first and
    // the row's space second.
    const struct
    {
        QString spaceId;
        QSet<QString> groups;
        QSet<QString> cards;
        StoreError error;
    } cases[] = {
        {"S9", {"G"}, {}, StoreError::sessionNotFound("S9")},
        {"S1", {"G", "nope"}, {"L"}, StoreError::groupNotFound("nope")},
        {"S1", {"G", "OG"}, {"L"}, StoreError::sessionMismatch("S1", "S2")},
        {"S1", {"G"}, {"L", "OC"}, StoreError::sessionMismatch("S1", "S2")},
    };
    const QString before = contents();
    for (const auto &c : cases) {
        expectStoreError([&] { raise(c.groups, c.cards, {}, c.spaceId); }, c.error);
        EXPECT_EQ(contents(), before);
    }
}

TEST_F(ZIslandRulesTest, NumbersPastTheLargestIntegerAreRefused)
{
    addTopGroup("G", 1);
    addLooseCard("L", 2);
    addLooseCard("high", kMaxIslandZ - 2);
    const QString before = contents();

    // With the top at max - 1, the first of two islands would get max and the second has no number
    // left, so neither is raised.
    write([](Database &db) { db.execute("UPDATE cards SET z_order = ? WHERE id = 'high'", {kMaxIslandZ - 1}); });
    const QString atLimit = contents();
    expectStoreError([&] { raise({"G"}, {"L"}); }, StoreError::zOrderExhausted(space));
    EXPECT_EQ(contents(), atLimit);

    // Putting "high" back must restore the first dump, which shows that the refused raise left no
    // trace. From max - 2 the two islands get max - 1 and max, the last ones that fit.
    write([](Database &db) { db.execute("UPDATE cards SET z_order = ? WHERE id = 'high'", {kMaxIslandZ - 2}); });
    EXPECT_EQ(contents(), before);
    raise({"G"}, {"L"});
    EXPECT_EQ(groupZ("G"), kMaxIslandZ - 1);
    EXPECT_EQ(cardZ("L"), kMaxIslandZ);
}

TEST(ZIslandKeyTest, KeysCompareFieldByFieldWithTextsInCodePointOrder)
{
    // U+FF61 lies below U+1F600 by code point but above its UTF-16 surrogates.
    const QString below = QString(QChar(0xFF61));
    const QString above = QString::fromUcs4(U"\U0001F600");
    // In the first four cases the fields after the deciding one are larger in the lower key or
    // equal, so comparing in a different field order would be noticed.
    const struct
    {
        const char *name;
        Key lower;
        Key higher;
    } cases[] = {
        {"global z first", {1, "1:z", 9, "z"}, {2, "0:a", 0, "a"}},
        {"then the island key", {1, "0:b", 9, "z"}, {1, "1:a", 0, "a"}},
        {"then the inner z", {1, "0:a", 1, "z"}, {1, "0:a", 2, "a"}},
        {"then the anchor", {1, "0:a", 1, "a"}, {1, "0:a", 1, "b"}},
        {"code points, not UTF-16 units", {1, below, 0, ""}, {1, above, 0, ""}},
    };
    for (const auto &c : cases) {
        EXPECT_LT(c.lower, c.higher) << c.name;
        EXPECT_FALSE(c.higher < c.lower) << c.name;
        EXPECT_NE(c.lower, c.higher) << c.name;
    }
    // A top-level group or loose card is its own island: the island key and the anchor hold the
    // same text, and the inner z is 0.
    EXPECT_EQ(Key::forGroup("g", 4), (Key{4, "0:g", 0, "0:g"}));
    EXPECT_EQ(Key::forLooseCard("c", 4), (Key{4, "1:c", 0, "1:c"}));

    // A group and a card may share an id, so the kind is part of equality. The repeated group
    // target collapses, leaving 2 entries.
    EXPECT_NE(Target::group("x"), Target::card("x"));
    QSet<Target> targets{Target::group("x"), Target::card("x"), Target::group("x")};
    EXPECT_EQ(targets.size(), 2);
}

} // namespace
} // namespace zelvo::test
