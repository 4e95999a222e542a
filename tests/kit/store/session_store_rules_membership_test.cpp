/*
 * Runs SessionStore's membership rules against a test database: assigning cards to groups,
 * ordering grouped cards, moving cards to the loose canvas, ungrouping in global order, collecting
 * member cards and marking summaries stale. Tests insert rows through the fixture, call a static
 * SessionStore function inside a write, then read the rows back. Refusal tests that call a writing
 * rule compare a contents() snapshot from before and after, so a partial write would show. Two
 * derived fixtures seed a layout in SetUp, and the numbers their tests expect are worked out from
 * it.
 */
#include "rules_fixture.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelvo::test {
namespace {

using Kind = GroupRecord::Kind;
using DisplayMode = CardRecord::DisplayMode;
using StoreError = SessionStore::StoreError;

class MembershipRulesTest : public RulesFixture
{
protected:
    // Keeps the order of the ids. The records are copies taken at call time, so call this after
    // the rows are inserted; later writes do not reach them.
    std::vector<CardRecord> cards(const QStringList &ids)
    {
        std::vector<CardRecord> records;
        for (const QString &id : ids)
            records.push_back(card(id));
        return records;
    }
    void assign(const QString &cardId, const QString &groupId)
    {
        write([&](Database &db) { SessionStore::assignCard(cardId, groupId, space, db); });
    }
    // Reduces each pair to card id and root id, so one comparison covers both the order and the
    // root found for each card.
    static std::vector<std::pair<QString, QString>> ids(const std::vector<std::pair<CardRecord, QString>> &ordered)
    {
        std::vector<std::pair<QString, QString>> result;
        for (const auto &[card, root] : ordered)
            result.emplace_back(card.id, root);
        return result;
    }
};

// Assigning ----------------------------------------------------------------------------------------------------

TEST_F(MembershipRulesTest, AssigningToTheCurrentGroupRewritesOnlyTheGroup)
{
    insertGroup("B", [](GroupRecord &g) { g.kind = Kind::Flow; });
    // Each field holds a value that a real move would reset. Order 4 is alone in lane s1, so a
    // compaction would show as 0, and Preview is not the mode a card gets when it moves into a
    // flow.
    const CardRecord before = insertCard("c", [](CardRecord &c) {
        c.groupId = "B";
        c.slot = "s1";
        c.slotOrder = 4;
        c.slotEnteredAt = at(3);
        c.displayMode = DisplayMode::Preview;
    });
    assign("c", "B");
    EXPECT_EQ(card("c"), before);
    EXPECT_FALSE(group("B").summaryStale);
}

TEST_F(MembershipRulesTest, AssigningSetsDisplayModeAndLaneOrderByTheTargetGroup)
{
    insertGroup("P");
    insertGroup("F", [](GroupRecord &g) { g.kind = Kind::Flow; });
    insertGroup("K", [](GroupRecord &g) { g.kind = Kind::Calendar; });
    // FP and PP differ only in their parent, yet the table below expects Normal for a card in FP
    // and Preview for one in PP. The mode therefore depends on the parent group too, not just on
    // the target.
    insertGroup("FP", [](GroupRecord &g) { g.parentId = "F"; });
    insertGroup("PP", [](GroupRecord &g) { g.parentId = "P"; });
    insertGroup("E", [](GroupRecord &g) { g.kind = Kind::Flow; });
    // F's unsorted lane: cards 0, 1, 4 and a child group 2; members with a slot do not count.
    for (const auto &[id, order] : std::initializer_list<std::pair<const char *, int>>{{"f0", 0}, {"f1", 1}, {"f4", 4}})
        insertCard(id, [&, order = order](CardRecord &c) { c.groupId = "F"; c.slotOrder = order; });
    // Orders 40 and 30 lie far above the unsorted lane: counting fs by mistake would give 41 and
    // counting FGs would give 31, where 5 is expected.
    insertCard("fs", [](CardRecord &c) { c.groupId = "F"; c.slot = "s1"; c.slotOrder = 40; });
    insertGroup("FG", [](GroupRecord &g) { g.parentId = "F"; g.slotOrder = 2; });
    insertGroup("FGs", [](GroupRecord &g) { g.parentId = "F"; g.slot = "s2"; g.slotOrder = 30; });

    const struct
    {
        const char *group;
        DisplayMode mode;
        // In a flow this is one past the largest order of the unsorted lane. F holds 0, 1, 2 and
        // 4, so the answer is 5: the gap at 3 is not filled and the member count 4 is not used.
        // The empty flow E starts at 0.
        qint64 slotOrder;
    } cases[] = {
        {"P", DisplayMode::Preview, 0},  {"PP", DisplayMode::Preview, 0}, {"F", DisplayMode::Normal, 5},
        {"K", DisplayMode::Normal, 0},   {"FP", DisplayMode::Normal, 0},  {"E", DisplayMode::Normal, 0},
    };
    int n = 0;
    for (const auto &c : cases) {
        // Earlier cases leave their cards in the database, so each case needs an id of its own.
        const QString id = QStringLiteral("card%1").arg(n++);
        // The card starts with leftover slot values that the move must clear, and with x and
        // zOrder values that it must leave alone. Starting from Preview makes the change to Normal
        // visible.
        insertCard(id, [](CardRecord &record) {
            record.displayMode = DisplayMode::Preview;
            record.slot = "stale";
            record.slotOrder = 99;
            record.slotEnteredAt = at(1);
            record.x = 7;
            record.zOrder = 3;
        });
        assign(id, c.group);
        const CardRecord after = card(id);
        EXPECT_EQ(after.groupId, QString(c.group)) << c.group;
        EXPECT_EQ(after.displayMode, c.mode) << c.group;
        EXPECT_EQ(after.slotOrder, c.slotOrder) << c.group;
        EXPECT_EQ(after.slot, std::nullopt) << c.group;
        EXPECT_EQ(after.slotEnteredAt, std::nullopt) << c.group;
        EXPECT_EQ(after.x, 7) << c.group;
        EXPECT_EQ(after.zOrder, 3) << c.group;
        EXPECT_TRUE(group(c.group).summaryStale) << c.group;
    }
    // A child group's card marks its parent stale too.
    EXPECT_TRUE(group("P").summaryStale);
}

TEST_F(MembershipRulesTest, LeavingABlockCompactsItsLanesAndMarksBothGroups)
{
    insertGroup("F", [](GroupRecord &g) { g.kind = Kind::Flow; });
    insertGroup("P");
    insertCard("a", [](CardRecord &c) { c.groupId = "F"; c.slotOrder = 0; });
    insertCard("b", [](CardRecord &c) { c.groupId = "F"; c.slotOrder = 1; });
    insertCard("c", [](CardRecord &c) { c.groupId = "F"; c.slotOrder = 2; });
    // Taking b out leaves a gap at 1 in F's unsorted lane, so c must drop from 2 to 1 while a
    // stays at 0.
    assign("b", "P");
    EXPECT_EQ(card("a").slotOrder, 0);
    EXPECT_EQ(card("c").slotOrder, 1);
    EXPECT_TRUE(group("F").summaryStale);
    EXPECT_TRUE(group("P").summaryStale);

    // Leaving a plain group compacts nothing there.
    insertCard("p1", [](CardRecord &c) { c.groupId = "P"; c.slotOrder = 5; });
    assign("b", "F");
    EXPECT_EQ(card("p1").slotOrder, 5);
    // F holds orders 0 and 1 after the compaction above, so the returning card is appended at 2
    // and does not get its old place back.
    EXPECT_EQ(card("b").slotOrder, 2);
}

TEST_F(MembershipRulesTest, AssigningPastTheLargestLaneOrderIsRefused)
{
    insertGroup("F", [](GroupRecord &g) { g.kind = Kind::Flow; });
    // The next order would be the maximum plus one, which a qint64 cannot hold.
    insertCard("full", [](CardRecord &c) { c.groupId = "F"; c.slotOrder = std::numeric_limits<qint64>::max(); });
    insertCard("c");
    const QString before = contents();
    // A lane order that runs out is reported with the same error as a z-order that runs out.
    expectStoreError([&] { assign("c", "F"); }, StoreError::zOrderExhausted(space));
    EXPECT_EQ(contents(), before);
}

TEST_F(MembershipRulesTest, AssigningRefusesUnknownAndForeignRows)
{
    insertGroup("G");
    insertGroup("OG", [&](GroupRecord &g) { g.sessionId = otherSpace; });
    insertCard("c");
    insertCard("oc", [&](CardRecord &c) { c.sessionId = otherSpace; });
    const struct
    {
        const char *card;
        const char *group;
        // Each case has one bad row and one good one, so the error can be tied to the card or to
        // the group. A mismatch names the space of the call first and the space of the row second.
        StoreError error;
    } cases[] = {
        {"nope", "G", StoreError::cardNotFound("nope")},
        {"oc", "G", StoreError::sessionMismatch("S1", "S2")},
        {"c", "nope", StoreError::groupNotFound("nope")},
        {"c", "OG", StoreError::sessionMismatch("S1", "S2")},
    };
    // One snapshot is enough for all cases, since no refused assignment may change anything.
    const QString before = contents();
    for (const auto &c : cases) {
        expectStoreError([&] { assign(c.card, c.group); }, c.error);
        EXPECT_EQ(contents(), before) << c.card << " " << c.group;
    }
}

// Grouped cards in stacking order ------------------------------------------------------------------------------

TEST_F(MembershipRulesTest, GroupedCardsAreOrderedByRootThenInnerOrder)
{
    // R1 and R2 share z-order 5 to force a tie between roots, and R1c puts a card one level below
    // its root.
    insertGroup("R1", [](GroupRecord &g) { g.zOrder = 5; });
    insertGroup("R1c", [](GroupRecord &g) { g.parentId = "R1"; g.zOrder = 5; });
    insertGroup("R2", [](GroupRecord &g) { g.zOrder = 5; });
    insertGroup("R0", [](GroupRecord &g) { g.zOrder = 1; });
    insertCard("a", [](CardRecord &c) { c.groupId = "R2"; c.zOrder = 0; });
    insertCard("b", [](CardRecord &c) { c.groupId = "R1c"; c.zOrder = 2; });
    insertCard("c", [](CardRecord &c) { c.groupId = "R1"; c.zOrder = 1; });
    insertCard("d", [](CardRecord &c) { c.groupId = "R1"; c.zOrder = 2; });
    insertCard("e", [](CardRecord &c) { c.groupId = "R0"; c.zOrder = 9; });
    insertCard("loose");

    std::vector<CardRecord> given = cards({"a", "b", "c", "d", "e", "loose"});
    CardRecord laterCopy = given[0];
    laterCopy.zOrder = -1; // the later record of a repeated card wins
    given.push_back(laterCopy);
    // With an empty map the groups come from the table, which is how b in R1c is traced up to R1.
    const auto ordered = write([&](Database &db) { return SessionStore::orderedGroupedCards(given, space, {}, db); });
    // Roots sort first: R0 at 1, then R1 and R2, both at 5. Only inside a root does the card's own
    // z-order count, so e leads despite its 9 and a comes last despite the lowest value. In R1, c
    // at 1 precedes b and d, which tie at 2. The loose card is dropped.
    const std::vector<std::pair<QString, QString>> expected{
        {"e", "R0"}, {"c", "R1"}, {"b", "R1"}, {"d", "R1"}, {"a", "R2"}};
    EXPECT_EQ(ids(ordered), expected);
    // The stored row has 0, so -1 proves that the result carries the caller's record and not a
    // fresh read.
    EXPECT_EQ(ordered.back().first.zOrder, -1);

    // Given groups replace the table: an unknown root counts as z-order 0 and roots itself.
    QHash<QString, GroupRecord> only;
    only.insert("R2", group("R2"));
    const std::vector<CardRecord> some = cards({"a", "b", "e"});
    const auto fromGiven = write([&](Database &db) { return SessionStore::orderedGroupedCards(some, space, only, db); });
    // R0 and R1c are not in the map, so both count as 0 and e comes before b by root, although e's
    // own z-order is 9 against 2. The link from R1c to R1 exists only in the table, so b now
    // reports R1c as its root. R2 is in the map with 5 and comes last.
    EXPECT_EQ(ids(fromGiven), (std::vector<std::pair<QString, QString>>{{"e", "R0"}, {"b", "R1c"}, {"a", "R2"}}));
}

TEST_F(MembershipRulesTest, OrderingRefusesACardOfAnotherSpace)
{
    insertCard("oc", [&](CardRecord &c) { c.sessionId = otherSpace; });
    const std::vector<CardRecord> given = cards({"oc"});
    // The card belongs to no group and would be left out of the result anyway, but its space is
    // still checked.
    expectStoreError([&] { write([&](Database &db) { SessionStore::orderedGroupedCards(given, space, {}, db); }); },
                     StoreError::sessionMismatch("S1", "S2"));
}

// Cards to the loose canvas ------------------------------------------------------------------------------------

class LooseTransitionTest : public MembershipRulesTest
{
protected:
    // The roots stack as F at 1, A at 3 and Z at 12, so the first free number above everything is
    // 13. Z holds no cards and only sets that top. Card z-orders inside A and F count within their
    // group, and lane s1 of F is dense at 0, 1, 2. Changing any of these numbers changes the
    // expected values in the tests below.
    void SetUp() override
    {
        MembershipRulesTest::SetUp();
        insertGroup("A", [](GroupRecord &g) { g.zOrder = 3; });
        insertGroup("Z", [](GroupRecord &g) { g.zOrder = 12; });
        insertGroup("F", [](GroupRecord &g) { g.zOrder = 1; g.kind = Kind::Flow; });
        insertCard("a1", [](CardRecord &c) { c.groupId = "A"; c.zOrder = 7; c.x = 11; });
        insertCard("a2", [](CardRecord &c) { c.groupId = "A"; c.zOrder = 4; });
        insertCard("f1", [](CardRecord &c) { c.groupId = "F"; c.zOrder = 2; c.slot = "s1"; c.slotOrder = 0; c.slotEnteredAt = at(1); });
        insertCard("f2", [](CardRecord &c) { c.groupId = "F"; c.zOrder = 0; c.slot = "s1"; c.slotOrder = 1; });
        insertCard("f3", [](CardRecord &c) { c.groupId = "F"; c.zOrder = 1; c.slot = "s1"; c.slotOrder = 2; });
        insertCard("loose", [](CardRecord &c) { c.zOrder = 2; });
    }
    // The cards are read before the write begins, so the store gets the records as they stood just
    // before the call.
    void transition(const QStringList &ids, bool preserving, bool markStale)
    {
        const std::vector<CardRecord> given = cards(ids);
        write([&](Database &db) {
            SessionStore::transitionCardsToLoose(given, space, preserving, markStale, std::nullopt, db);
        });
    }
};

TEST_F(LooseTransitionTest, NewZOrdersFollowTheFlagAndTheRoots)
{
    const struct
    {
        const char *name;
        QStringList ids;
        bool preserving;
        // With two roots, F at 1 lies below A at 3, so f1 gets 0; then a2 (inner 4) gets 1 and a1
        // (inner 7) gets 2. Without preserving, numbering starts above Z at 12, giving a2 13 and
        // a1 14. A card that is already loose keeps its number and uses none up, so f2 still gets
        // 13.
        std::vector<std::pair<const char *, qint64>> expected;
    } cases[] = {
        {"one root keeps its own numbers", {"a1", "a2"}, true, {{"a1", 7}, {"a2", 4}}},
        {"two roots count from 0 in stacking order", {"a1", "a2", "f1"}, true, {{"f1", 0}, {"a2", 1}, {"a1", 2}}},
        {"above the top in previous order", {"a1", "a2"}, false, {{"a2", 13}, {"a1", 14}}},
        {"loose and grouped cards mixed", {"loose", "f2"}, false, {{"f2", 13}, {"loose", 2}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<CardRecord> given = cards(c.ids);
        // The cases reuse a1 and a2, so each must start from the rows of SetUp and not from what
        // the case before it left.
        withRollback([&](Database &db) {
            SessionStore::transitionCardsToLoose(given, space, c.preserving, false, std::nullopt, db);
            for (const auto &[id, z] : c.expected) {
                // Read through the same db handle, while the changes still exist. Every id in the
                // table was inserted by SetUp, so there is a row to dereference.
                const CardRecord after = *CardRecord::fetchOne(db, id);
                EXPECT_EQ(after.zOrder, z) << id;
                EXPECT_EQ(after.groupId, std::nullopt) << id;
                EXPECT_EQ(after.slot, std::nullopt) << id;
                EXPECT_EQ(after.slotOrder, 0) << id;
                EXPECT_EQ(after.slotEnteredAt, std::nullopt) << id;
            }
        });
    }
}

TEST_F(LooseTransitionTest, LeavingCardsKeepTheirPlaceAndCompactTheBlockTheyLeft)
{
    // f1 held order 0 in lane s1, so f2 moves from 1 to 0 and f3 from 2 to 1. Compaction happens
    // even though marking stale is switched off.
    transition({"f1", "a1"}, false, false);
    EXPECT_EQ(card("a1").x, 11);
    EXPECT_EQ(card("f2").slotOrder, 0);
    EXPECT_EQ(card("f3").slotOrder, 1);
    EXPECT_FALSE(group("A").summaryStale);
    EXPECT_FALSE(group("F").summaryStale);

    // Only the group left in this call is marked. A lost its card in the previous call, which had
    // the flag off, and stays unmarked.
    transition({"f2"}, false, true);
    EXPECT_TRUE(group("F").summaryStale);
    EXPECT_FALSE(group("A").summaryStale);
}

TEST_F(LooseTransitionTest, LooseCardsAloneWriteNothing)
{
    // Starts recording after SetUp, so the seeded rows do not count as writes.
    recordWrites();
    transition({"loose"}, false, true);
    // Stale marking is on here, but a loose card has no group to mark and keeps its z-order, so no
    // row is touched.
    EXPECT_TRUE(writtenIds().isEmpty());
}

TEST_F(LooseTransitionTest, NumbersPastTheLargestIntegerAreRefused)
{
    // Z becomes the top at one below the maximum, which leaves a single free number above it.
    write([](Database &db) { db.execute("UPDATE groups SET z_order = ? WHERE id = 'Z'", {std::numeric_limits<qint64>::max() - 1}); });
    const QString before = contents();
    // a2 would take the last number and a1 would overflow. The whole call is refused, so a2 must
    // not be moved either.
    expectStoreError([&] { transition({"a1", "a2"}, false, true); }, StoreError::zOrderExhausted(space));
    EXPECT_EQ(contents(), before);
    // One card still fits.
    transition({"a1"}, false, true);
    // The maximum itself is a valid z-order; only going past it is an error.
    EXPECT_EQ(cardZ("a1"), std::numeric_limits<qint64>::max());
}

TEST_F(LooseTransitionTest, ACardOfAnotherSpaceIsRefused)
{
    insertGroup("OG", [&](GroupRecord &g) { g.sessionId = otherSpace; });
    insertCard("oc", [&](CardRecord &c) { c.sessionId = otherSpace; c.groupId = "OG"; });
    const QString before = contents();
    // a1 is valid and comes first, so the unchanged contents show that no card is moved when a
    // later one is refused.
    expectStoreError([&] { transition({"a1", "oc"}, false, true); }, StoreError::sessionMismatch("S1", "S2"));
    EXPECT_EQ(contents(), before);
}

// Ungrouping in global order -----------------------------------------------------------------------------------

class GlobalOrderUngroupTest : public MembershipRulesTest
{
protected:
    // The canvas holds three islands: group A at 0, then block B and loose card C, both at 5. The
    // room between 0 and 5 lets cards leave A without pushing anything, while the tie at 5 forces
    // a shift when a card leaves B. Ac makes a2 a member of A's island through a child group.
    void SetUp() override
    {
        MembershipRulesTest::SetUp();
        insertGroup("A", [](GroupRecord &g) { g.zOrder = 0; });
        insertGroup("Ac", [](GroupRecord &g) { g.zOrder = 0; g.parentId = "A"; });
        insertGroup("B", [](GroupRecord &g) { g.zOrder = 5; g.kind = Kind::Flow; });
        insertCard("C", [](CardRecord &c) { c.zOrder = 5; });
        insertCard("a1", [](CardRecord &c) { c.groupId = "A"; c.zOrder = 3; });
        insertCard("a2", [](CardRecord &c) { c.groupId = "Ac"; c.zOrder = 1; c.slotOrder = 4; });
        insertCard("a3", [](CardRecord &c) { c.groupId = "A"; c.zOrder = 9; });
        insertCard("b1", [](CardRecord &c) { c.groupId = "B"; c.slotOrder = 0; });
        insertCard("b2", [](CardRecord &c) { c.groupId = "B"; c.slotOrder = 1; });
    }
    void ungroup(const QStringList &ids)
    {
        write([&](Database &db) { SessionStore::ungroupCardsPreservingGlobalOrder(ids, space, db); });
    }
};

TEST_F(GlobalOrderUngroupTest, LeavingCardsLieJustAboveTheirIslandAndTheIslandsAboveKeepTheirNumbers)
{
    // a1 is named twice but must be moved and numbered once.
    ungroup({"a1", "a2", "a1"});
    // a2 and a1 take the numbers after A's; B and C, above them already, are not moved.
    EXPECT_EQ(groupZ("A"), 0);
    EXPECT_EQ(groupZ("Ac"), 0);
    // Leaving cards keep their inner order: a2 with 1 goes before a1 with 3, so they get 1 and 2,
    // right after A's 0.
    EXPECT_EQ(cardZ("a2"), 1);
    EXPECT_EQ(cardZ("a1"), 2);
    EXPECT_EQ(groupZ("B"), 5); // "0:B" sorts before "1:C" at equal z
    EXPECT_EQ(cardZ("C"), 5);
    EXPECT_EQ(card("a2").groupId, std::nullopt);
    EXPECT_EQ(card("a2").slotOrder, 0);
    EXPECT_EQ(card("a3").groupId, QStringLiteral("A"));
    // A card that stays keeps its inner z-order. The 9 counts only inside A and does not lift a3
    // above B or C.
    EXPECT_EQ(cardZ("a3"), 9);
    EXPECT_TRUE(group("Ac").summaryStale);
    EXPECT_TRUE(group("A").summaryStale);
    EXPECT_FALSE(group("B").summaryStale);
}

TEST_F(GlobalOrderUngroupTest, ACardNestedTooDeepStillLeavesOnTop)
{
    // Three levels should never be stored; if they are, the card must not silently stay in its group.
    insertGroup("Deep", [](GroupRecord &g) { g.parentId = "Ac"; });
    insertCard("d1", [](CardRecord &c) { c.groupId = "Deep"; });
    ungroup({"d1"});
    EXPECT_EQ(card("d1").groupId, std::nullopt);
    // The highest number on the canvas is 5, so the card gets 6. It does not take 1, the place
    // just above A.
    EXPECT_EQ(cardZ("d1"), 6);
    EXPECT_EQ(cardZ("C"), 5);
}

TEST_F(GlobalOrderUngroupTest, ABlockLeftIsNotCompacted)
{
    ungroup({"b1"});
    // transitionCardsToLoose would close this gap, but here b2 keeps order 1 with nothing at 0.
    EXPECT_EQ(card("b2").slotOrder, 1);
    EXPECT_EQ(groupZ("A"), 0);
    EXPECT_EQ(groupZ("B"), 5);
    // b1 takes the number after B's; C, of B's number, would fall below it and moves up just above it.
    EXPECT_EQ(cardZ("b1"), 6);
    EXPECT_EQ(cardZ("C"), 7);
}

TEST_F(GlobalOrderUngroupTest, LooseCardsOnlyWriteNothing)
{
    recordWrites();
    ungroup({"C"});
    // An empty list is accepted without an error.
    ungroup({});
    EXPECT_TRUE(writtenIds().isEmpty());
}

TEST_F(GlobalOrderUngroupTest, BadIdsAreRefusedBeforeAnyWrite)
{
    insertCard("oc", [&](CardRecord &c) { c.sessionId = otherSpace; });
    const QString before = contents();
    const struct
    {
        QString spaceId;
        QStringList ids;
        // A card of another space is reported here as not found, unlike in assignCard and
        // transitionCardsToLoose, which report a mismatch. An unknown space is reported before the
        // cards are judged: a1 is not in S9 either, yet the error names the space.
        StoreError error;
    } cases[] = {
        {"S1", {"a1", "nope"}, StoreError::cardNotFound("nope")},
        {"S1", {"a1", "oc"}, StoreError::cardNotFound("oc")},
        {"S9", {"a1"}, StoreError::sessionNotFound("S9")},
    };
    for (const auto &c : cases) {
        // Calls the store directly, because ungroup() passes the fixture's space and one case
        // needs another.
        expectStoreError(
            [&] { write([&](Database &db) { SessionStore::ungroupCardsPreservingGlobalOrder(c.ids, c.spaceId, db); }); },
            c.error);
        EXPECT_EQ(contents(), before);
    }
}

// Subtrees and stale summaries ---------------------------------------------------------------------------------

TEST_F(MembershipRulesTest, MemberCardsIncludeChildGroupsAndSurviveACycle)
{
    insertGroup("P");
    insertGroup("C1", [](GroupRecord &g) { g.parentId = "P"; });
    insertGroup("Q");
    insertCard("p", [](CardRecord &c) { c.groupId = "P"; });
    insertCard("c", [](CardRecord &c) { c.groupId = "C1"; });
    insertCard("q", [](CardRecord &c) { c.groupId = "Q"; });
    insertCard("loose");
    const auto members = [&](const QString &id) {
        return queue->read([&](Database &db) { return SessionStore::memberCardIds(db, id); });
    };
    EXPECT_EQ(members("P"), (QSet<QString>{"p", "c"}));
    // The walk goes down only, so the parent's card p is not a member of C1.
    EXPECT_EQ(members("C1"), (QSet<QString>{"c"}));
    EXPECT_TRUE(members("nope").isEmpty());

    // Parent links that loop must not hang the walk.
    write([](Database &db) { db.execute("UPDATE groups SET parent_id = 'C1' WHERE id = 'P'"); });
    // P and C1 are now each other's parent. Going down from P reaches C1 and then P again, and the
    // walk must stop there with the same two cards.
    EXPECT_EQ(members("P"), (QSet<QString>{"p", "c"}));
}

TEST_F(MembershipRulesTest, StaleMarksClimbToTheTopAndSkipStaleRows)
{
    insertGroup("P", [](GroupRecord &g) { g.summaryStale = true; });
    insertGroup("C1", [](GroupRecord &g) { g.parentId = "P"; });
    insertGroup("Q");
    recordWrites();
    write([](Database &db) {
        SessionStore::markSummaryStaleUpward(db, "C1");
        // An unknown id is ignored without an error.
        SessionStore::markSummaryStaleUpward(db, "nope");
    });
    // P was stale already and is not written again, so C1 is the only row touched.
    EXPECT_EQ(writtenIds(), QStringList{"C1"});
    EXPECT_TRUE(group("C1").summaryStale);
    EXPECT_FALSE(group("Q").summaryStale);

    write([](Database &db) {
        // This closes a loop between P and C1 and clears both flags, so a mark on P can only come
        // from the climb that starts at C1.
        db.execute("UPDATE groups SET parent_id = 'C1', summary_stale = 0 WHERE id = 'P'");
        db.execute("UPDATE groups SET summary_stale = 0 WHERE id = 'C1'");
        SessionStore::markSummaryStaleUpward(db, "C1");
    });
    EXPECT_TRUE(group("P").summaryStale);
    EXPECT_TRUE(group("C1").summaryStale);
}

} // namespace
} // namespace zelvo::test
