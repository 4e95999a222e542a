/*
 * Checks how members of a flow or calendar block move between lanes, how the unsorted lane is
 * ordered, and how a card joins or leaves a block. The fixture builds one flow block with known
 * members, and the tests call the store and read back each member's lane and order number. A lane
 * is a slot text, with no value meaning the unsorted lane. Numbers in a lane may have gaps until a
 * move renumbers it. Refused calls are checked against a dump of the canvas taken beforehand.
 */
#include "tests/kit/store/card_lane_fixture.h"

#include "kit/database/database.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using Error = SessionStore::StoreError;

/// A flow block whose members sit in lanes: "S1" holds A (0) and B (1), "S2" holds C (4) and D (1), the unsorted
/// lane holds U (0), V (3) and the child group K (1). Card ids are chosen so that text order is known.
class SlotsTest : public CardLaneFixture
{
protected:
    // The base set-up runs first because the lanes are built in its space.
    void SetUp() override
    {
        CardLaneFixture::SetUp();
        makeLanes();
    }

    // The block comes first, since the members store its id. The member ids are fixed, so a second
    // call needs the earlier rows deleted.
    void makeLanes()
    {
        block = flowBlock(space, 2);
        a = member("A", "S1", 0);
        b = member("B", "S1", 1);
        c = member("C", "S2", 4);
        d = member("D", "S2", 1);
        u = member("U", std::nullopt, 0);
        v = member("V", std::nullopt, 3);
        // The group takes order 1, between U (0) and V (3), so the unsorted lane mixes cards and a
        // group and has a gap at 2.
        k = group(space, {.parentId = block, .z = 2, .slotOrder = 1, .id = QStringLiteral("K")});
    }

    // The entry time follows the slot: a member of a stage gets one, a member of the unsorted lane
    // has none.
    QString member(const QString &id, const std::optional<QString> &slot, qint64 order)
    {
        return card(space, {.groupId = block,
                            .slot = slot,
                            .slotOrder = order,
                            .enteredAt = slot ? std::optional(entered) : std::nullopt,
                            .id = id});
    }

    /// The lane of a member and its place, as "slot:order" ("-" for the unsorted lane).
    QString place(const QString &id, bool isGroup = false)
    {
        // Cards and groups live in separate tables, so the caller has to say which one to read.
        const std::optional<QString> slot = isGroup ? groupRow(id).slot : cardRow(id).slot;
        const qint64 order = isGroup ? groupRow(id).slotOrder : cardRow(id).slotOrder;
        return slot.value_or(QStringLiteral("-")) + QStringLiteral(":") + QString::number(order);
    }

    // The two times differ, so a test can tell an entry time that was kept from one that was
    // started again.
    const QDateTime entered = at(1);
    const QDateTime now = at(30);
    QString block, a, b, c, d, u, v, k;
};

TEST_F(SlotsTest, MovingIntoALaneInsertsAtThePositionAndClosesTheGaps)
{
    // A missing insertAt means the end of the lane. The expected map may leave members out; those
    // are not checked.
    struct Case
    {
        const char *name;
        QSet<QString> cards;
        QSet<QString> groups;
        std::optional<QString> lane;
        std::optional<qint64> insertAt;
        QHash<QString, QString> expected; // card or group id -> place
    };
    // The position counts the members that remain once the movers are taken out: moving A within
    // S1 leaves B alone, so 5 is cut to 1 and A lands after B. For C and U at position 1, U from
    // the unsorted lane comes before C from a stage, giving A, U, C, B. Lanes that lose a member
    // are closed up, as D at S2:0 shows. With no movers just the target lane is renumbered, and V
    // keeps its 3.
    const std::vector<Case> cases{
        {"to the end of a stage", {"U"}, {}, QString("S1"), std::nullopt,
         {{"A", "S1:0"}, {"B", "S1:1"}, {"U", "S1:2"}, {"K", "-:0"}, {"V", "-:1"}}},
        {"to the front of a stage", {"U"}, {}, QString("S1"), 0,
         {{"U", "S1:0"}, {"A", "S1:1"}, {"B", "S1:2"}, {"K", "-:0"}, {"V", "-:1"}}},
        {"negative position acts as the front", {"U"}, {}, QString("S1"), -3,
         {{"U", "S1:0"}, {"A", "S1:1"}, {"B", "S1:2"}}},
        {"position past the end acts as the end", {"U"}, {}, QString("S1"), 99,
         {{"A", "S1:0"}, {"B", "S1:1"}, {"U", "S1:2"}}},
        {"several arrive in their lane order", {"C", "U"}, {}, QString("S1"), 1,
         {{"A", "S1:0"}, {"U", "S1:1"}, {"C", "S1:2"}, {"B", "S1:3"}, {"D", "S2:0"}, {"K", "-:0"}, {"V", "-:1"}}},
        {"a child group moves too", {}, {"K"}, QString("S2"), 1,
         {{"D", "S2:0"}, {"K", "S2:1"}, {"C", "S2:2"}, {"U", "-:0"}, {"V", "-:1"}}},
        {"within its own lane", {"A"}, {}, QString("S1"), 5, {{"B", "S1:0"}, {"A", "S1:1"}}},
        {"to the unsorted lane", {"A", "D"}, {}, std::nullopt, 1,
         {{"U", "-:0"}, {"A", "-:1"}, {"D", "-:2"}, {"K", "-:3"}, {"V", "-:4"}, {"B", "S1:0"}, {"C", "S2:0"}}},
        {"nothing moves: the target lane is renumbered", {}, {}, QString("S2"), std::nullopt,
         {{"D", "S2:0"}, {"C", "S2:1"}, {"A", "S1:0"}, {"B", "S1:1"}, {"U", "-:0"}, {"V", "-:3"}}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // The block id is read from the fixture on each round, because makeLanes assigns it anew
        // at the end of the loop.
        store.setSlot(test.cards, test.groups, block, test.lane, test.insertAt, now, space);
        for (auto it = test.expected.begin(); it != test.expected.end(); ++it)
            EXPECT_EQ(place(it.key(), it.key() == "K"), it.value()) << it.key().toStdString();
        // Back to the fixture's lanes for the next case.
        queue->write([&](Database &db) {
            // Both tables are emptied for this space, or the next makeLanes would insert ids such
            // as "A" and "K" a second time.
            db.execute("DELETE FROM cards WHERE session_id = ?", {space});
            db.execute("DELETE FROM groups WHERE session_id = ?", {space});
        });
        makeLanes();
    }
}

TEST_F(SlotsTest, EntryTimesRestartOnlyWhenTheLaneChanges)
{
    // U comes from the unsorted lane and A is already in S1. Both are placed at the front, but the
    // time restarts for U alone.
    store.setSlot({"U", "A"}, {}, block, QString("S1"), 0, now, space);
    EXPECT_EQ(cardRow(u).slotEnteredAt, now) << "entered a new lane";
    EXPECT_EQ(cardRow(a).slotEnteredAt, entered) << "moved within its lane";
    EXPECT_EQ(cardRow(b).slotEnteredAt, entered) << "stayed, only renumbered";

    // Leaving a stage clears the time instead of setting it to now.
    store.setSlot({"B"}, {}, block, std::nullopt, std::nullopt, now, space);
    EXPECT_FALSE(cardRow(b).slotEnteredAt.has_value()) << "the unsorted lane keeps no entry time";
}

TEST_F(SlotsTest, CalendarLanesAreRealDays)
{
    const QString calendar = calendarBlock(space);
    const QString member = card(space, {.groupId = calendar});
    // 2024 is a leap year, so its 29 February is a real day and is accepted as a lane.
    store.setSlot({member}, {}, calendar, QString("2024-02-29"), std::nullopt, now, space);
    EXPECT_EQ(cardRow(member).slot, QString("2024-02-29"));
    EXPECT_EQ(cardRow(member).slotEnteredAt, now);

    const QStringList before = canvasDump();
    // Refused are a day missing from 2023, a date without zero padding, a stage id, empty text, a
    // trailing space and the year 0000. The error repeats the text exactly as given, so nothing is
    // trimmed on the way.
    for (const QString day : {"2023-02-29", "2024-2-9", "S1", "", "2024-02-29 ", "0000-01-01"})
        expectStoreError([&] { store.setSlot({member}, {}, calendar, day, std::nullopt, now, space); },
                         Error::slotStageNotFound(day));
    EXPECT_EQ(canvasDump(), before);
}

TEST_F(SlotsTest, SetSlotRefusalsChangeNothing)
{
    // Each row is wrong for the main block in its own way: a card in another block, a card one
    // level too deep inside K, a group of plain kind, a flow group with no configuration, a block
    // of the other space and a group at the top level.
    const QString otherBlock = flowBlock(space);
    const QString stranger = card(space, {.groupId = otherBlock, .id = QStringLiteral("E")});
    const QString nested = card(space, {.groupId = k, .id = QStringLiteral("N")});
    const QString plain = group(space);
    const QString unconfigured = group(space, {.kind = GroupRecord::Kind::Flow});
    const QString foreignBlock = flowBlock(other);
    const QString topGroup = group(space, {.id = QStringLiteral("T")});

    struct Case
    {
        const char *name;
        QSet<QString> cards;
        QSet<QString> groups;
        QString blockId;
        std::optional<QString> lane;
        Error expected;
    };
    // Members must be direct children of the block and be named in the set of their own kind. An
    // id of the wrong kind, a nested card or a card of another block is reported as not found.
    // Where a good member stands beside a bad one, the unchanged dump shows that the good one did
    // not move either.
    const std::vector<Case> cases{
        {"unknown block", {}, {}, "NO-BLOCK", std::nullopt, Error::groupNotFound("NO-BLOCK")},
        {"block of another space", {}, {}, foreignBlock, std::nullopt, Error::sessionMismatch(space, other)},
        {"plain group", {}, {}, plain, std::nullopt, Error::unsupportedBlockKind("plain")},
        {"unknown stage", {a}, {}, block, QString("S9"), Error::slotStageNotFound("S9")},
        {"flow block without configuration", {}, {}, unconfigured, QString("S1"), Error::slotStageNotFound("S1")},
        {"card of another block, after a good one", {a, stranger}, {}, block, QString("S2"),
         Error::cardNotFound(stranger)},
        {"card nested in a child group", {nested}, {}, block, QString("S2"), Error::cardNotFound(nested)},
        {"group named as a card", {k}, {}, block, QString("S2"), Error::cardNotFound(k)},
        {"card named as a group", {}, {a}, block, QString("S2"), Error::groupNotFound(a)},
        {"group that is no child", {}, {k, topGroup}, block, QString("S2"), Error::groupNotFound(topGroup)},
        {"cards are checked before groups", {"NO-CARD"}, {"NO-GROUP"}, block, QString("S2"),
         Error::cardNotFound("NO-CARD")},
    };
    // The dump is taken after all set-up rows exist, so any difference comes from a refused call.
    const QStringList before = canvasDump();
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        expectStoreError([&] { store.setSlot(test.cards, test.groups, test.blockId, test.lane, 0, now, space); },
                         test.expected);
        EXPECT_EQ(canvasDump(), before);
    }
}

TEST_F(SlotsTest, OrderingTheUnsortedLanePutsListedMembersFirst)
{
    // The old order is U (0), K (1), V (3). V is listed, so it goes to 0 and its second mention
    // adds nothing; U and K follow as 1 and 2. A sits in a stage and "NO-ID" matches no row, and
    // neither takes up a number.
    store.orderUnsortedLane(block, {"V", "A", "NO-ID", "V"}, space);
    EXPECT_EQ(place(v), "-:0");
    EXPECT_EQ(place(u), "-:1") << "unlisted members follow in their previous order";
    EXPECT_EQ(place(k, true), "-:2");
    EXPECT_EQ(place(a), "S1:0") << "members of a stage are ignored";
    // Being reordered in the unsorted lane does not give a member an entry time.
    EXPECT_EQ(cardRow(u).slotEnteredAt, std::nullopt);

    const QString plain = group(space);
    const QString foreignBlock = flowBlock(other);
    const QStringList before = canvasDump();
    // The block is checked even when the list of ids is empty.
    expectStoreError([&] { store.orderUnsortedLane("NO-BLOCK", {}, space); }, Error::groupNotFound("NO-BLOCK"));
    expectStoreError([&] { store.orderUnsortedLane(foreignBlock, {}, space); }, Error::sessionMismatch(space, other));
    expectStoreError([&] { store.orderUnsortedLane(plain, {}, space); }, Error::unsupportedBlockKind("plain"));
    EXPECT_EQ(canvasDump(), before);
}

TEST_F(SlotsTest, AssigningACardJoinsTheEndOfTheUnsortedLaneOrMakesItLoose)
{
    const QString loose = card(space, {.z = 3, .mode = CardRecord::DisplayMode::Preview});
    // The new order is the highest in the lane plus one, 3 + 1 = 4, not the member count of 3.
    // Joining leaves the gap at 2 open, resets the display mode to normal and keeps the z.
    store.assignCard(loose, block, space, false);
    CardRecord joined = cardRow(loose);
    EXPECT_EQ(joined.groupId, block);
    EXPECT_EQ(place(loose), "-:4") << "after V (3)";
    EXPECT_EQ(joined.displayMode, CardRecord::DisplayMode::Normal);
    EXPECT_EQ(joined.zOrder, 3);

    // Already in the block: its lane fields stay.
    const CardRecord staged = cardRow(c);
    // Assigning a card to the block it is already in must not send it to the unsorted lane: C
    // keeps S2 and its order 4, and the whole record stays equal.
    store.assignCard(c, block, space, true);
    EXPECT_EQ(cardRow(c), staged);

    // Out of the block: loose on top of the stack, the lane it left renumbered.
    card(space, {.z = 10});
    // D leaves with its slot, entry time and order cleared. Its z becomes 10 + 1 = 11, above the
    // loose card just added, and C closes up from 4 to 0 in the lane D left.
    store.assignCard(d, std::nullopt, space, false);
    const CardRecord out = cardRow(d);
    EXPECT_FALSE(out.groupId || out.slot || out.slotEnteredAt);
    EXPECT_EQ(out.slotOrder, 0);
    EXPECT_EQ(out.zOrder, 11);
    EXPECT_EQ(place(c), "S2:0");
    // Losing a member marks the block's summary as out of date.
    EXPECT_TRUE(groupRow(block).summaryStale);
}

TEST_F(SlotsTest, AssignCardRefusalsChangeNothing)
{
    const QString foreignCard = card(other);
    const QString foreignGroup = group(other);
    const QStringList before = canvasDump();
    // The card is checked with a target block and without one. In a mismatch the requested space
    // comes first and the row's own space second.
    expectStoreError([&] { store.assignCard("NO-CARD", block, space, false); }, Error::cardNotFound("NO-CARD"));
    expectStoreError([&] { store.assignCard(a, "NO-GROUP", space, false); }, Error::groupNotFound("NO-GROUP"));
    expectStoreError([&] { store.assignCard(foreignCard, block, space, false); }, Error::sessionMismatch(space, other));
    expectStoreError([&] { store.assignCard(a, foreignGroup, space, false); }, Error::sessionMismatch(space, other));
    expectStoreError([&] { store.assignCard("NO-CARD", std::nullopt, space, false); }, Error::cardNotFound("NO-CARD"));
    expectStoreError([&] { store.assignCard(foreignCard, std::nullopt, space, false); },
                     Error::sessionMismatch(space, other));
    // The space itself is looked up too: an unknown one is reported as not found, although the
    // card exists and belongs to a different space.
    expectStoreError([&] { store.assignCard(a, std::nullopt, "NO-SPACE", false); }, Error::sessionNotFound("NO-SPACE"));
    EXPECT_EQ(canvasDump(), before);
}

} // namespace
} // namespace zelvo::test
