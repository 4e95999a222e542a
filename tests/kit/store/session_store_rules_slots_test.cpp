/*
 * Checks how SessionStore numbers and stores the members of a block. A lane is the set of members
 * with the same slot, those without a slot form the unsorted lane, and cards and child groups
 * share one numbering in it. The fixture tests start from flow block B, add members, run a rule
 * inside a write and read the rows back. The last test uses no database: it checks which
 * configurations fit which kind of group.
 */
#include "kit/store/slot_item.h"

#include "rules_fixture.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using Kind = GroupRecord::Kind;

class BlockSlotRulesTest : public RulesFixture
{
protected:
    void SetUp() override
    {
        RulesFixture::SetUp();
        insertGroup("B", [](GroupRecord &g) { g.kind = Kind::Flow; });
    }

    // The entry time is derived from the order, so a member with order 4 is expected to carry
    // at(4). Unsorted members get no entry time.
    CardRecord member(const QString &id, const std::optional<QString> &slot, qint64 order,
                      const QString &block = QStringLiteral("B"))
    {
        return insertCard(id, [&](CardRecord &c) {
            c.groupId = block;
            c.slot = slot;
            c.slotOrder = order;
            if (slot)
                c.slotEnteredAt = at(order);
        });
    }
    // Sets no entry time even when a slot is given, unlike member().
    GroupRecord childGroup(const QString &id, const std::optional<QString> &slot, qint64 order)
    {
        return insertGroup(id, [&](GroupRecord &g) {
            g.parentId = QStringLiteral("B");
            g.slot = slot;
            g.slotOrder = order;
        });
    }
    qint64 cardOrder(const QString &id) { return card(id).slotOrder; }
};

TEST_F(BlockSlotRulesTest, CompactingNumbersEachLaneDenselyAndWritesOnlyChangedMembers)
{
    // Lane s1 starts as 0, 3, 3, 7 and must end as 0, 1, 2, 3. c1 and c4 tie at 3, and c1 comes
    // first.
    member("c2", "s1", 0);
    member("c1", "s1", 3);
    member("c4", "s1", 3);
    member("c9", "s1", 7);
    member("u1", std::nullopt, 2);
    // A child group in the same lane as u1: it holds 0 already, so u1 moves from 2 to 1. Counting
    // cards alone would give u1 0.
    childGroup("gu", std::nullopt, 0);
    member("x1", "s2", 5);
    // Same slot name but another block, so its 9 must stay.
    member("other", "s1", 9, insertGroup("B2", [](GroupRecord &g) { g.kind = Kind::Flow; }).id);
    const CardRecord before = card("c9");
    recordWrites();

    write([](Database &db) { SessionStore::compactSlotOrders(db, "B"); });

    const struct
    {
        const char *id;
        qint64 order;
    } expected[] = {{"c2", 0}, {"c1", 1}, {"c4", 2}, {"c9", 3}, {"u1", 1}, {"x1", 0}, {"other", 9}};
    for (const auto &row : expected)
        EXPECT_EQ(cardOrder(row.id), row.order) << row.id;
    EXPECT_EQ(group("gu").slotOrder, 0);
    // c2 and gu already had the right number and are missing here: a member whose order does not
    // change is not written.
    EXPECT_EQ(writtenIds(), (QStringList{"c1", "c4", "c9", "u1", "x1"}));
    // Only the order moves: the slot and the entry time stay.
    EXPECT_EQ(card("c9").slot, before.slot);
    EXPECT_EQ(card("c9").slotEnteredAt, before.slotEnteredAt);
}

TEST_F(BlockSlotRulesTest, SeedingOrdersTheUnsortedLaneByCanvasPosition)
{
    // A, Bc and G all start with order 7, so the old order cannot explain the result. Position is
    // compared by y first and then by x: G at y 10, then Bc and A at y 50 with x 20 and 100, then
    // T1 and T2 at y 80 despite their small x.
    insertCard("A", [](CardRecord &c) { c.groupId = "B"; c.x = 100; c.y = 50; c.slotOrder = 7; });
    insertCard("Bc", [](CardRecord &c) { c.groupId = "B"; c.x = 20; c.y = 50; c.slotOrder = 7; });
    insertGroup("G", [](GroupRecord &g) { g.parentId = "B"; g.x = 0; g.y = 10; g.slotOrder = 7; });
    // Same place as each other: the id decides.
    insertCard("T2", [](CardRecord &c) { c.groupId = "B"; c.x = 5; c.y = 80; });
    insertCard("T1", [](CardRecord &c) { c.groupId = "B"; c.x = 5; c.y = 80; });
    // Already in a stage: left as it is.
    insertCard("S", [](CardRecord &c) { c.groupId = "B"; c.slot = "s1"; c.slotOrder = 9; c.y = -100; });

    write([](Database &db) { SessionStore::seedUnsortedSlotOrders(db, "B"); });

    EXPECT_EQ(group("G").slotOrder, 0);
    EXPECT_EQ(cardOrder("Bc"), 1);
    EXPECT_EQ(cardOrder("A"), 2);
    EXPECT_EQ(cardOrder("T1"), 3);
    EXPECT_EQ(cardOrder("T2"), 4);
    // At y -100 this card would have come first if it had been counted.
    EXPECT_EQ(cardOrder("S"), 9);
    EXPECT_EQ(card("S").slot, QStringLiteral("s1"));
}

TEST_F(BlockSlotRulesTest, ClearingPutsEveryMemberInTheUnsortedLane)
{
    member("c1", "s1", 4);
    childGroup("g1", "s2", 3);
    insertGroup("P");
    // P is not set up as a flow, yet its card can still carry old slot values, and clearing must
    // work there too.
    insertCard("p1", [](CardRecord &c) { c.groupId = "P"; c.slot = "old"; c.slotOrder = 2; c.slotEnteredAt = at(1); });

    write([](Database &db) {
        SessionStore::clearMemberSlots(db, "B");
        SessionStore::clearMemberSlots(db, "P");
    });

    for (const char *id : {"c1", "p1"}) {
        EXPECT_EQ(card(id).slot, std::nullopt) << id;
        EXPECT_EQ(card(id).slotOrder, 0) << id;
        EXPECT_EQ(card(id).slotEnteredAt, std::nullopt) << id;
    }
    EXPECT_EQ(group("g1").slot, std::nullopt);
    // c1 and g1 both end at 0 in the same lane: clearing resets the order and does not number the
    // members.
    EXPECT_EQ(group("g1").slotOrder, 0);
}

TEST_F(BlockSlotRulesTest, ClearingAnEmptyBlockChangesNothing)
{
    // The only slotted card sits in another block, so clearing B must not reach it.
    member("elsewhere", "s1", 3, insertGroup("B2", [](GroupRecord &g) { g.kind = Kind::Flow; }).id);
    const QString before = contents();
    write([](Database &db) { SessionStore::clearMemberSlots(db, "B"); });
    EXPECT_EQ(contents(), before);
}

TEST_F(BlockSlotRulesTest, FetchingListsCardsBeforeChildGroupsAndWritingStoresAnItemBack)
{
    // The group is inserted first so that finding the card first below cannot come from insertion
    // order.
    childGroup("g1", "s2", 3);
    member("c1", "s1", 4);

    const auto items = write([](Database &db) { return SessionStore::fetchSlotItems(db, "B"); });
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0], (SessionStore::SlotItem{"c1", false, "s1", 4, at(4)}));
    EXPECT_EQ(items[1], (SessionStore::SlotItem{"g1", true, "s2", 3, std::nullopt}));
    // An unknown block gives an empty list, not an error.
    EXPECT_TRUE(write([](Database &db) { return SessionStore::fetchSlotItems(db, "nothing"); }).empty());

    write([](Database &db) {
        // The flag in second place tells whether the id names a group or a card. Slot, order and
        // entry time are all replaced, so passing nullopt clears a stored value.
        SessionStore::writeSlot(db, {"g1", true, "s1", 8, at(2)});
        SessionStore::writeSlot(db, {"c1", false, std::nullopt, 1, std::nullopt});
    });
    EXPECT_EQ(group("g1").slot, QStringLiteral("s1"));
    EXPECT_EQ(group("g1").slotOrder, 8);
    EXPECT_EQ(group("g1").slotEnteredAt, at(2));
    EXPECT_EQ(card("c1").slot, std::nullopt);
    EXPECT_EQ(card("c1").slotOrder, 1);
    EXPECT_EQ(card("c1").slotEnteredAt, std::nullopt);
}

TEST(BlockConfigRuleTest, ConfigurationMustFitTheKind)
{
    // Keeps repeated ids as given, which the duplicate case needs.
    const auto flow = [](const QStringList &ids) {
        BlockConfig config;
        for (const QString &id : ids)
            config.stages.append({id, id, std::nullopt, std::nullopt});
        return config;
    };
    BlockConfig calendar;
    calendar.calendar = CalendarBlockConfiguration(CalendarBlockConfiguration::Mode::Month,
                                                   *CalendarDay::fromRawValue(QStringLiteral("2024-05-01")));
    BlockConfig calendarWithStage = calendar;
    calendarWithStage.stages = flow({"s1"}).stages;
    BlockConfig flowWithCalendar = flow({"s1", "s2"});
    flowWithCalendar.calendar = calendar.calendar;

    // A flow needs at least one stage, distinct stage ids and no calendar settings. A calendar
    // needs its settings and no stages. A plain group accepts neither configuration.
    const struct
    {
        const char *name;
        BlockConfig config;
        Kind kind;
        bool valid;
    } cases[] = {
        {"flow with distinct stages", flow({"s1", "s2"}), Kind::Flow, true},
        {"flow with one stage", flow({"s1"}), Kind::Flow, true},
        {"flow with a repeated stage id", flow({"s1", "s2", "s1"}), Kind::Flow, false},
        {"flow without stages", flow({}), Kind::Flow, false},
        {"flow with calendar settings", flowWithCalendar, Kind::Flow, false},
        {"calendar", calendar, Kind::Calendar, true},
        {"calendar with a stage", calendarWithStage, Kind::Calendar, false},
        {"stages as calendar", flow({"s1"}), Kind::Calendar, false},
        {"flow config on plain", flow({"s1"}), Kind::Plain, false},
        {"calendar config on plain", calendar, Kind::Plain, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SessionStore::validBlockConfig(c.config, c.kind), c.valid) << c.name;
}

} // namespace
} // namespace zelvo::test
