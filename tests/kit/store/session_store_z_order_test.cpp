/*
 * Checks how the session store ranks a space's islands, its top-level groups and loose cards, by
 * z-order, and how it raises, renumbers and ungroups them. A test builds rows with chosen z
 * values, calls a store operation and reads the numbers or the whole stacking back. Refused writes
 * are framed by two canvas dumps that must be equal, so an error may leave nothing half written.
 * The last two tests also install triggers once their rows exist, to see which rows an operation
 * writes and not only where they end.
 */
#include "tests/kit/store/card_lane_fixture.h"

#include "kit/database/database.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace zelvo::test {
namespace {

using Error = SessionStore::StoreError;
constexpr qint64 kMaxZ = std::numeric_limits<qint64>::max();

class ZOrderTest : public CardLaneFixture
{
protected:
    /// The space's islands (top-level groups and loose cards) from the bottom up: by z-order, a group below a card of
    /// the same z-order, then by id.
    QStringList stacking(const QString &sid)
    {
        QStringList ids;
        queue->read([&](Database &db) {
            // The kind column only breaks ties: 0 for groups sorts before 1 for cards. With groups
            // GA and GB and card CA all at 5, the result is GA, GB, CA. Child groups and grouped
            // cards are left out, as their numbers do not place them among the islands.
            for (const Row &row : db.fetchAll(
                     "SELECT id FROM (SELECT 0 AS kind, id, z_order AS z FROM groups WHERE session_id = ? AND "
                     "parent_id IS NULL UNION ALL SELECT 1, id, z_order FROM cards WHERE session_id = ? AND "
                     "group_id IS NULL) ORDER BY z, kind, id",
                     SqlArguments{sid, sid}))
                ids.append(row.text(u"id"));
        });
        return ids;
    }

    /// From now on, the ids of the cards and groups whose z-order is written are noted (see `zWritten`).
    void recordZWrites()
    {
        queue->write([](Database &db) {
            db.execute("CREATE TEMP TABLE IF NOT EXISTS z_written (id TEXT)");
            db.execute("DELETE FROM z_written");
            // An UPDATE that names z_order fires this even when the value stays the same, so a
            // needless rewrite is noted too. Inserts are not noted, so the rows of a test leave no
            // trace while they are being made.
            db.execute("CREATE TEMP TRIGGER IF NOT EXISTS cards_z_written AFTER UPDATE OF z_order ON main.cards "
                       "BEGIN INSERT INTO z_written VALUES (new.id); END");
            db.execute("CREATE TEMP TRIGGER IF NOT EXISTS groups_z_written AFTER UPDATE OF z_order ON main.groups "
                       "BEGIN INSERT INTO z_written VALUES (new.id); END");
        });
    }
};

TEST_F(ZOrderTest, TopIslandTiesGoToCardsThenToTheLargerId)
{
    struct Island
    {
        bool isCard;
        QString id;
        qint64 z;
        bool childOf = false; // a child group of the first island
    };
    struct Case
    {
        const char *name;
        std::vector<Island> islands;
        QString asked;
        bool expected;
    };
    // In the first case both islands stand at 5 and the card wins the tie, so G-A is not at the
    // top; with the card at 4 it is. Between two groups at 7 only the id decides, in favour of
    // G-B. A child group answers for its root.
    const std::vector<Case> cases{
        {"card ties with the group at the top", {{false, "G-A", 5}, {true, "C-A", 5}}, "G-A", false},
        {"card lower", {{false, "G-A", 5}, {true, "C-A", 4}}, "G-A", true},
        {"child of the top root", {{false, "G-A", 5}, {false, "G-C", 5, true}, {true, "C-A", 4}}, "G-C", true},
        {"equal groups: larger id wins", {{false, "G-A", 7}, {false, "G-B", 7}}, "G-B", true},
        {"equal groups: smaller id loses", {{false, "G-A", 7}, {false, "G-B", 7}}, "G-A", false},
        {"grouped card's inner z is no island", {{false, "G-A", 5}, {false, "G-B", 6}}, "G-B", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString sid = createSpace(QString::fromLatin1(c.name), 2);
        QString first;
        for (const Island &island : c.islands) {
            const QString id = sid + island.id;
            if (island.isCard)
                card(sid, {.z = island.z, .id = id});
            else if (island.childOf)
                group(sid, {.parentId = first, .z = island.z, .id = id});
            else
                group(sid, {.z = island.z, .id = id});
            // The first row of a case has to be a group, since it becomes the parent of child
            // groups and of the card added below.
            if (first.isEmpty())
                first = id;
        }
        // A card deep inside the first island with a huge inner z must not count.
        card(sid, {.groupId = first, .z = 1000});
        EXPECT_EQ(store.isTopZIsland(sid + c.asked, sid), c.expected);
    }
}

TEST_F(ZOrderTest, TopIslandRefusesUnknownGroupsAndGroupsOfAnotherSpace)
{
    const QString foreign = group(other);
    expectStoreError([&] { store.isTopZIsland("NO-GROUP", space); }, Error::groupNotFound("NO-GROUP"));
    expectStoreError([&] { store.isTopZIsland(foreign, space); }, Error::sessionMismatch(space, other));
}

TEST_F(ZOrderTest, RaisedIslandsGoAboveTheRestInTheirOrder)
{
    const QString low = group(space, {.z = 3});
    const QString lowChild = group(space, {.parentId = low, .z = 3});
    const QString inLow = card(space, {.groupId = lowChild, .z = 2});
    const QString mid = card(space, {.z = 9});
    const QString high = card(space, {.z = 20});
    const QString bottom = card(space, {.z = 1});

    // Naming a card inside the group raises its whole root island.
    store.raiseZIslands({}, {inLow, mid, "NO-CARD"}, space);
    // Of the islands left alone, high is the topmost at 20, so numbering starts at 21. The raised
    // ones keep their old order: low was at 3 and mid at 9, which gives 21 and 22. The unknown
    // card is passed over without an error.
    EXPECT_EQ(groupRow(low).zOrder, 21);
    EXPECT_EQ(groupRow(lowChild).zOrder, 21);
    EXPECT_EQ(zOf(inLow), 2) << "inner order unchanged";
    EXPECT_EQ(zOf(mid), 22);
    EXPECT_EQ(zOf(high), 20);
    EXPECT_EQ(zOf(bottom), 1);

    // The island at the top is not counted in top when it is raised itself.
    store.raiseZIslands({lowChild}, {high, mid}, space);
    // Now only bottom, at 1, stays behind, so numbering starts at 2 and the numbers go down. The
    // old order was high 20, low 21, mid 22, which gives 2, 3 and 4 whatever order the arguments
    // have.
    EXPECT_EQ(zOf(high), 2);
    EXPECT_EQ(groupRow(low).zOrder, 3);
    EXPECT_EQ(zOf(mid), 4);
}

TEST_F(ZOrderTest, RaisingNothingWritesNothing)
{
    card(space, {.z = 4});
    group(space, {.z = 4});
    const QStringList before = canvasDump();
    store.raiseZIslands({}, {}, space);
    EXPECT_EQ(canvasDump(), before);
}

TEST_F(ZOrderTest, RaiseRefusalsChangeNothing)
{
    const QString loose = card(space, {.z = 2});
    const QString foreignGroup = group(other);
    const QString foreignCard = card(other);
    // No number is left above this card, so raising loose past it must fail in the last call. The
    // calls before that meet the same card, yet must report the bad id or space instead.
    card(space, {.z = kMaxZ});
    const QStringList before = canvasDump();
    // An unknown group is an error, although an unknown card is passed over. The valid card named
    // along with it must not be raised either.
    expectStoreError([&] { store.raiseZIslands({"NO-GROUP"}, {loose}, space); }, Error::groupNotFound("NO-GROUP"));
    expectStoreError([&] { store.raiseZIslands({foreignGroup}, {}, space); }, Error::sessionMismatch(space, other));
    expectStoreError([&] { store.raiseZIslands({}, {foreignCard}, space); }, Error::sessionMismatch(space, other));
    expectStoreError([&] { store.raiseZIslands({}, {loose}, "NO-SPACE"); }, Error::sessionNotFound("NO-SPACE"));
    expectStoreError([&] { store.raiseZIslands({}, {loose}, space); }, Error::zOrderExhausted(space));
    EXPECT_EQ(canvasDump(), before);
}

TEST_F(ZOrderTest, SettingAGroupsZMovesItsWholeIsland)
{
    const QString root = group(space, {.z = 1});
    const QString a = group(space, {.parentId = root, .z = 1});
    const QString b = group(space, {.parentId = root, .z = 1});
    const QString elsewhere = group(space, {.z = 1});
    // The child a is named, but its root and its sibling b get the number as well, since the
    // groups of one island move together.
    store.setGroupZOrder(a, 42, space);
    for (const QString &id : {root, a, b})
        EXPECT_EQ(groupRow(id).zOrder, 42);
    EXPECT_EQ(groupRow(elsewhere).zOrder, 1);

    const QString foreign = group(other);
    const QStringList before = canvasDump();
    expectStoreError([&] { store.setGroupZOrder("NO-GROUP", 3, space); }, Error::groupNotFound("NO-GROUP"));
    expectStoreError([&] { store.setGroupZOrder(foreign, 3, space); }, Error::sessionMismatch(space, other));
    EXPECT_EQ(canvasDump(), before);
}

TEST_F(ZOrderTest, SettingCardZsPassesOverUnknownCardsAndRefusesForeignOnes)
{
    const QString g = group(space);
    const QString loose = card(space, {.z = 1});
    const QString grouped = card(space, {.groupId = g, .z = 1});
    // The later entry for loose wins, so it ends at 9 and not 7. The unknown id in the middle does
    // not stop the entry after it, and the z of a grouped card may be negative.
    store.setCardZOrders({{loose, 7}, {"NO-CARD", 8}, {grouped, -2}, {loose, 9}}, space);
    EXPECT_EQ(zOf(loose), 9) << "the last value of a card named twice";
    EXPECT_EQ(zOf(grouped), -2);

    const QString foreign = card(other, {.z = 5});
    const QStringList before = canvasDump();
    // The valid entry stands before the foreign one, so loose keeping its 9 shows that the list is
    // applied whole or not at all.
    expectStoreError([&] { store.setCardZOrders({{loose, 1}, {foreign, 2}}, space); },
                     Error::sessionMismatch(space, other));
    EXPECT_EQ(canvasDump(), before);
}

TEST_F(ZOrderTest, UpdatingACardPositionWritesItsPlaceAndZOnly)
{
    const QString block = flowBlock(space);
    const QString member = card(space, {.groupId = block, .z = 1, .slot = "S1", .slotOrder = 3});
    // The stored record is changed in three fields only, so the comparison below also covers the
    // group, slot and slot order, which must survive the move. The coordinates are exact binary
    // fractions and can be compared for equality.
    CardRecord expected = cardRow(member);
    store.updateCardPosition(member, -4.5, 8.25, 17, space);
    expected.x = -4.5;
    expected.y = 8.25;
    expected.zOrder = 17;
    EXPECT_EQ(cardRow(member), expected);

    const QString foreign = card(other);
    const QStringList before = canvasDump();
    expectStoreError([&] { store.updateCardPosition("NO-CARD", 0, 0, 0, space); }, Error::cardNotFound("NO-CARD"));
    expectStoreError([&] { store.updateCardPosition(foreign, 0, 0, 0, space); }, Error::sessionMismatch(space, other));
    EXPECT_EQ(canvasDump(), before);
}

TEST_F(ZOrderTest, UngroupingWithTheGlobalOrderPutsCardsJustAboveTheirIsland)
{
    const QString first = card(space, {.z = 1});
    const QString g = group(space, {.z = 4});
    const QString child = group(space, {.parentId = g, .z = 4});
    const QString lower = card(space, {.groupId = g, .z = 2});
    const QString upper = card(space, {.groupId = child, .z = 5});
    const QString stays = card(space, {.groupId = g, .z = 3});
    const QString top = card(space, {.z = 30});
    store.ungroupCardsPreservingGlobalOrder({upper, lower, upper}, space);
    // The cards come to lie just above their island, in their order inside it; the islands around keep their numbers.
    EXPECT_EQ(stacking(space), (QStringList{first, g, lower, upper, top}));
    EXPECT_EQ(zOf(first), 1);
    EXPECT_EQ(groupRow(g).zOrder, 4);
    EXPECT_EQ(groupRow(child).zOrder, 4);
    // Island g stands at 4, so the cards take 5 and 6, ordered by their inner z of 2 and 5
    // although they sat in different groups. Both numbers are below 30, so top needs no new one.
    // Naming upper twice and first changes nothing.
    EXPECT_EQ(zOf(lower), 5);
    EXPECT_EQ(zOf(upper), 6);
    EXPECT_EQ(zOf(top), 30);
    EXPECT_FALSE(cardRow(lower).groupId.has_value());
    EXPECT_EQ(cardRow(stays).groupId, g);
    EXPECT_TRUE(groupRow(g).summaryStale);
    EXPECT_TRUE(groupRow(child).summaryStale);

    const QString foreign = card(other);
    const QStringList before = canvasDump();
    // Here a card of another space is reported as not found, not as a mismatch. The card named
    // before it is valid and must stay grouped all the same.
    expectStoreError([&] { store.ungroupCardsPreservingGlobalOrder({stays, foreign}, space); },
                     Error::cardNotFound(foreign));
    expectStoreError([&] { store.ungroupCardsPreservingGlobalOrder({stays}, "NO-SPACE"); },
                     Error::sessionNotFound("NO-SPACE"));
    EXPECT_EQ(canvasDump(), before);
}

// In a stack already numbered from 0, taking cards out writes the leaving cards and only those islands above that
// would otherwise fall below them; the rows below are not written at all.
TEST_F(ZOrderTest, UngroupingWithTheGlobalOrderWritesOnlyTheIslandsItRenumbers)
{
    struct Case
    {
        const char *name;
        QStringList leaving;
        // Both lists are sorted before they are compared, so the order of writes is free, but a
        // row written twice would appear twice and fail.
        QStringList written;
        QHash<QString, qint64> expected;
    };
    // When a leaves G1, at 1, it takes 2. L2 at 2 would then lie below a, its id being smaller,
    // and moves to 3; G3 at 3 would lie below the card L2 and moves to 4, where the chain ends.
    // When a and b both leave, they take 2 and 3, L2 goes to 4, G3 to 5, and L4 has to follow to
    // 5.
    const QList<Case> cases{
        {"a card leaves the topmost group", {"c"}, {"c", "L4"},
         {{"L0", 0}, {"G1", 1}, {"L2", 2}, {"G3", 3}, {"c", 4}, {"L4", 5}}},
        // L4, a card of G3's number, stands above G3 already: it keeps its number.
        {"a card leaves the lowest group", {"a"}, {"a", "L2", "G3"},
         {{"L0", 0}, {"G1", 1}, {"a", 2}, {"L2", 3}, {"G3", 4}, {"L4", 4}}},
        {"cards leave both groups", {"c", "b"}, {"b", "L2", "G3", "c", "L4"},
         {{"L0", 0}, {"G1", 1}, {"b", 2}, {"L2", 3}, {"G3", 4}, {"c", 5}, {"L4", 6}}},
        {"both cards leave the lowest group", {"b", "a"}, {"a", "b", "L2", "G3", "L4"},
         {{"L0", 0}, {"G1", 1}, {"a", 2}, {"b", 3}, {"L2", 4}, {"G3", 5}, {"L4", 5}}},
    };
    int spaces = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString sid = createSpace(QString::fromLatin1(c.name), ++spaces + 1);
        QHash<QString, QString> ids;
        // Notes the id while returning it, so a lookup in ids works only after its row is made; an
        // unknown key would yield an empty id.
        const auto named = [&](const QString &name) { return ids[name] = sid + name; };
        card(sid, {.z = 0, .id = named("L0")});
        const QString low = group(sid, {.z = 1, .id = named("G1")});
        group(sid, {.parentId = low, .z = 1, .id = named("G1child")});
        card(sid, {.groupId = low, .z = 0, .id = named("a")});
        card(sid, {.groupId = ids["G1child"], .z = 1, .id = named("b")});
        card(sid, {.z = 2, .id = named("L2")});
        const QString high = group(sid, {.z = 3, .id = named("G3")});
        card(sid, {.groupId = high, .z = 0, .id = named("c")});
        card(sid, {.z = 4, .id = named("L4")});
        // Has to come after the inserts and before the call under test; it also clears what the
        // previous case noted.
        recordZWrites();

        QStringList leaving;
        for (const QString &name : c.leaving)
            leaving.append(ids[name]);
        store.ungroupCardsPreservingGlobalOrder(leaving, sid);

        QStringList written;
        queue->read([&](Database &db) {
            for (const Row &row : db.fetchAll("SELECT id FROM z_written ORDER BY rowid", SqlArguments{}))
                written.append(row.text(u"id").mid(sid.size()));
        });
        written.sort();
        QStringList expectedWritten = c.written;
        expectedWritten.sort();
        EXPECT_EQ(written, expectedWritten);
        for (auto it = c.expected.cbegin(); it != c.expected.cend(); ++it) {
            const QString id = ids[it.key()];
            EXPECT_EQ(it.key().startsWith('G') ? groupRow(id).zOrder : zOf(id), it.value()) << qPrintable(it.key());
        }
        EXPECT_EQ(groupRow(ids["G1child"]).zOrder, groupRow(low).zOrder);
    }
}


// Whatever the numbers (ties between groups, between a group and cards, between cards, dense or sparse), the cards
// come to lie just above their island in their order and every other island keeps its place; only the islands that
// would otherwise fall below the cards are written.
TEST_F(ZOrderTest, UngroupingWithTheGlobalOrderKeepsTheStackingOverTiesAndNestedGroups)
{
    struct Island
    {
        QString name;
        qint64 z;
        bool isGroup = false;
        QString parent = {}; // a child group of this root, or the group a card is in
    };
    struct Case
    {
        const char *name;
        std::vector<Island> rows;
        /// The cards taken out, and the root each comes to lie above, in the order they come to lie.
        QList<std::pair<QString, QString>> leaving;
        QStringList written;
    };
    // In the first case x cannot share GA's 5, because a card of 5 would lie above GB as well; it
    // goes higher, and GB, CA and CZ must move to stay above it. In the sparse case q and p fit
    // between 20 and 40, so L2 is not written. In the last case b and a need the numbers from 2
    // on, which pushes G2 up; c and L3 have to follow, while L9 is far enough away.
    const QList<Case> cases{
        {"a group and cards tie with the island",
         {{"GA", 5, true}, {"GB", 5, true}, {"CA", 5}, {"CZ", 6}, {"x", 1, false, "GA"}},
         {{"x", "GA"}}, {"x", "GB", "CA", "CZ"}},
        {"cards whose ids run against their order, dense",
         {{"L0", 0}, {"G1", 1, true}, {"z", 0, false, "G1"}, {"a", 1, false, "G1"}, {"L2", 2}, {"G3", 3, true},
          {"L4", 4}},
         {{"z", "G1"}, {"a", "G1"}}, {"z", "a", "L2", "G3", "L4"}},
        {"a nested group's cards, sparse",
         {{"L0", 10}, {"G1", 20, true}, {"G1c", 20, true, "G1"}, {"p", 3, false, "G1c"}, {"q", 1, false, "G1"},
          {"L2", 40}},
         {{"q", "G1"}, {"p", "G1"}}, {"q", "p"}},
        {"the move from a lower island reaches the next one",
         {{"G1", 1, true}, {"b", 0, false, "G1"}, {"a", 1, false, "G1"}, {"G2", 2, true}, {"c", 0, false, "G2"},
          {"L3", 3}, {"L9", 9}},
         {{"b", "G1"}, {"a", "G1"}, {"c", "G2"}}, {"b", "a", "G2", "c", "L3"}},
    };
    int spaces = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString sid = createSpace(QString::fromLatin1(c.name), ++spaces + 1);
        const auto idOf = [&](const QString &name) { return sid + name; };
        for (const Island &row : c.rows) {
            if (row.isGroup)
                group(sid, {.parentId = row.parent.isEmpty() ? std::optional<QString>() : idOf(row.parent),
                            .z = row.z, .id = idOf(row.name)});
        }
        for (const Island &row : c.rows) {
            if (!row.isGroup)
                card(sid, {.groupId = row.parent.isEmpty() ? std::optional<QString>() : idOf(row.parent), .z = row.z,
                           .id = idOf(row.name)});
        }
        // The order before, with each card put just above its island: what renumbering the whole stack gave.
        QStringList expected = stacking(sid);
        QStringList leaving;
        for (const auto &[cardName, root] : c.leaving) {
            leaving.append(idOf(cardName));
            const qsizetype rootAt = expected.indexOf(idOf(root));
            ASSERT_GE(rootAt, 0);
            qsizetype at = rootAt + 1;
            // Passes over cards already placed above this root, so cards of one island keep their
            // listed order: b goes right after G1, then a right after b.
            while (at < expected.size() && leaving.contains(expected[at]))
                ++at;
            expected.insert(at, idOf(cardName));
        }
        recordZWrites();
        QStringList asked = leaving;
        // The cards are named in the opposite of the order they must end in, so that order has to
        // come from their inner z and not from the arguments.
        std::reverse(asked.begin(), asked.end());
        store.ungroupCardsPreservingGlobalOrder(asked, sid);

        EXPECT_EQ(stacking(sid), expected);
        QStringList written;
        queue->read([&](Database &db) {
            // DISTINCT drops repeated writes of a row, so this test checks which rows were written
            // and not how often.
            for (const Row &row : db.fetchAll("SELECT DISTINCT id FROM z_written", SqlArguments{}))
                written.append(row.text(u"id").mid(sid.size()));
        });
        // A root moved up moves its child groups with it.
        written.removeIf([](const QString &id) { return id.endsWith('c') && id.startsWith('G'); });
        written.sort();
        QStringList expectedWritten = c.written;
        expectedWritten.sort();
        EXPECT_EQ(written, expectedWritten);
        for (const QString &id : std::as_const(leaving))
            EXPECT_FALSE(cardRow(id).groupId.has_value());
    }
}

} // namespace
} // namespace zelvo::test
