// The pure rules of relocation: the first free slot of a group's grid, the z-order a placed card takes in the group's
// family, the candidate fingerprint, and the orders in which runs take loose cards.

#include "kit/coordinator/relocation/relocation_rules.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelvo::test {
namespace {

using namespace RelocationRules;

constexpr QSizeF kNormal{162, 146};

GroupRecord slotGroup(const QString &id, double x, double y, std::optional<QString> parent = {})
{
    GroupRecord group;
    group.id = id;
    group.x = x;
    group.y = y;
    group.w = 400;
    group.h = 400;
    group.parentId = std::move(parent);
    return group;
}

CardRecord slotCard(const QString &id, std::optional<QString> group, double x, double y, qint64 z = 0,
                    const QString &ref = {})
{
    CardRecord card;
    card.id = id;
    card.fileRefId = ref.isEmpty() ? "ref-" + id : ref;
    card.groupId = std::move(group);
    card.x = x;
    card.y = y;
    card.zOrder = z;
    return card;
}

/// Cards are 162 × 146 unless their id starts with "wide" (a 480-wide preview).
SlotInputs slotInputs()
{
    SlotInputs inputs;
    inputs.sizeOf = [](const CardRecord &card) {
        return card.id.startsWith("wide") ? QSizeF(480, 300) : kNormal;
    };
    return inputs;
}

TEST(RelocationSlotTest, FindsTheLowestFreeWindowAroundWhatLiesInTheGroup)
{
    // The group's content starts at (12, 43) for a group at the origin; columns are 182 apart.
    const QPointF origin(12, 43);
    const struct
    {
        const char *name;
        QList<QRectF> occupied;
        QList<QRectF> blocking;
        QSizeF size;
        QPointF expected;
    } cases[] = {
        {"an empty group takes column 0 at the top", {}, {}, kNormal, origin},
        {"members reaching 500, 300, 400, 450, 420 leave column 1 lowest",
         {QRectF(12, 43, 162, 457), QRectF(194, 43, 162, 257), QRectF(376, 43, 162, 357), QRectF(558, 43, 162, 407),
          QRectF(740, 43, 162, 377)},
         {},
         kNormal,
         QPointF(194, 320)},
        {"equal heights within the tolerance: the leftmost wins",
         {QRectF(12, 43, 162, 100), QRectF(194, 43, 162, 100 - 1e-9), QRectF(376, 43, 162, 100),
          QRectF(558, 43, 162, 100), QRectF(740, 43, 162, 100)},
         {},
         kNormal,
         QPointF(12, 163)},
        {"a loose card on the first slot pushes the card below it",
         {QRectF(194, 43, 162, 600), QRectF(376, 43, 162, 600), QRectF(558, 43, 162, 600), QRectF(740, 43, 162, 600)},
         {QRectF(12, 43, 162, 146)},
         kNormal,
         QPointF(12, 209)},
        {"a blocker on the first slot sends the card to the next column when that is lower", {},
         {QRectF(12, 43, 162, 146)}, kNormal, QPointF(194, 43)},
        {"blockers that only touch the candidate do not block", {}, {QRectF(174, 43, 20, 146), QRectF(12, 189, 162, 50)},
         kNormal, origin},
        {"a preview three columns wide starts where the window of three is lowest",
         {QRectF(12, 43, 162, 300), QRectF(194, 43, 162, 10)},
         {},
         QSizeF(480, 300),
         QPointF(194 + 182, 43)},
        {"an occupied rectangle of negative size counts by its corners", {QRectF(174, 209, -162, -166)}, {}, kNormal,
         QPointF(194, 43)},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(masonrySlotAmong(origin, each.occupied, each.blocking, each.size), each.expected);
    }
}

TEST(RelocationSlotTest, BlocksWithOtherCardsAndVisibleChildrenButNeverWithTheCardItselfOrTrashedFiles)
{
    const GroupRecord group = slotGroup("g", 0, 0);
    GroupRecord collapsedChild = slotGroup("child", 12, 43, QString("g"));
    collapsedChild.collapsed = true;
    collapsedChild.w = 900;
    collapsedChild.h = 900;
    const struct
    {
        const char *name;
        QList<CardRecord> cards;
        QList<GroupRecord> groups;
        QSet<QString> trashed;
        QSet<QString> excluding;
        QPointF expected;
    } cases[] = {
        {"the card being placed lies on the first slot", {slotCard("new", {}, 12, 43)}, {group}, {}, {}, {12, 43}},
        {"a loose card on the first slot blocks", {slotCard("new", {}, 900, 900), slotCard("other", {}, 12, 43)},
         {group}, {}, {}, {194, 43}},
        {"a card of a trashed file does not block",
         {slotCard("new", {}, 900, 900), slotCard("gone", {}, 12, 43)}, {group}, {"ref-gone"}, {}, {12, 43}},
        {"an excluded card does not block", {slotCard("new", {}, 900, 900), slotCard("moving", {}, 12, 43)},
         {group}, {}, {"moving"}, {12, 43}},
        {"a collapsed child blocks only a card's size at its corner, whatever its frame",
         {slotCard("new", {}, 900, 900)}, {group, collapsedChild}, {}, {}, {194, 43}},
        {"members fill the grid below themselves", {slotCard("new", {}, 900, 900), slotCard("m", "g", 12, 43)},
         {group}, {}, {}, {194, 43}},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        SlotInputs inputs = slotInputs();
        inputs.trashedRefIds = each.trashed;
        inputs.excluding = each.excluding;
        EXPECT_EQ(masonrySlot("new", group, each.cards, each.groups, inputs), each.expected);
    }
    // A card that is not among the cards is placed with a normal card's size, or with the size it is given.
    SlotInputs sized = slotInputs();
    sized.newCardSize = QSizeF(480, 300);
    EXPECT_EQ(masonrySlot("wide-absent", group, {slotCard("m", "g", 12, 43)}, {group}, sized), QPointF(194, 43));
}

TEST(RelocationZOrderTest, TakesOneAboveTheFamilyWithoutTheCardItself)
{
    const GroupRecord root = slotGroup("root", 0, 0);
    const GroupRecord child = slotGroup("child", 0, 0, QString("root"));
    const GroupRecord other = slotGroup("other", 0, 0);
    const QList<GroupRecord> groups{root, child, other};
    const struct
    {
        const char *name;
        GroupRecord target;
        QList<CardRecord> cards;
        std::optional<qint64> expected;
    } cases[] = {
        {"no other card in the family", root, {slotCard("new", {}, 0, 0, 99), slotCard("o", "other", 0, 0, 50)}, 0},
        {"the child's cards count for the root", root, {slotCard("c", "child", 0, 0, 7)}, 8},
        {"the root's cards count for its child", child, {slotCard("r", "root", 0, 0, 3), slotCard("c", "child", 0, 0, 1)},
         4},
        {"the card itself is left out", root, {slotCard("new", "root", 0, 0, 40), slotCard("r", "root", 0, 0, 2)}, 3},
        {"the largest integer leaves no z-order", root,
         {slotCard("r", "root", 0, 0, std::numeric_limits<qint64>::max())}, std::nullopt},
    };
    for (const auto &each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(familyZOrder("new", each.target, each.cards, groups), each.expected);
    }
}

TEST(RelocationFingerprintTest, ChangesWithTheCandidatesAndNotWithTheirOrder)
{
    const auto named = [](const QString &id, const QString &name, std::optional<QString> note = {}) {
        GroupRecord group = slotGroup(id, 0, 0);
        group.name = name;
        group.note = std::move(note);
        return group;
    };
    const QString base = relocationCandidateFingerprint({named("b", "Beta"), named("a", "Alpha", QString("n"))});
    EXPECT_EQ(base, QStringLiteral("a\x1F" "Alpha\x1F" "n\x1E" "b\x1F" "Beta\x1F"));
    EXPECT_EQ(relocationCandidateFingerprint({named("a", "Alpha", QString("n")), named("b", "Beta")}), base);
    EXPECT_EQ(relocationCandidateFingerprint({}), QString());
    const struct
    {
        const char *name;
        QList<GroupRecord> groups;
    } changed[] = {
        {"renamed", {named("b", "Beta 2"), named("a", "Alpha", QString("n"))}},
        {"another note", {named("b", "Beta", QString("x")), named("a", "Alpha", QString("n"))}},
        {"one removed", {named("a", "Alpha", QString("n"))}},
        {"one added", {named("b", "Beta"), named("a", "Alpha", QString("n")), named("c", "Gamma")}},
        // The separators keep a name from running into the next field.
        {"text moved between fields", {named("b", "Beta"), named("a", "Alpha\x1Fn")}},
    };
    for (const auto &each : changed) {
        SCOPED_TRACE(each.name);
        EXPECT_NE(relocationCandidateFingerprint(each.groups), base);
    }
}

TEST(RelocationOrdersTest, FreshCardsComeFirstAndTheCapKeepsTheirOrder)
{
    QStringList many;
    for (int i = 0; i < 25; ++i)
        many.append(QString("c%1").arg(i));
    EXPECT_EQ(freshLooseCardIds(many, {}, 20), many.mid(0, 20));
    EXPECT_EQ(freshLooseCardIds(many, QSet<QString>(many.cbegin(), many.cend()), 20), QStringList());
    EXPECT_EQ(freshLooseCardIds({"a", "b", "a", "c"}, {"b"}, 5), QStringList({"a", "a", "c"}));

    EXPECT_EQ(unprocessedFirst({"p1", "j1", "f1", "pj", "f2", "j2"}, {"p1", "pj"}, {"j1", "pj", "j2"}),
              QStringList({"f1", "f2", "j1", "j2", "p1", "pj"}));

    const auto [kept, excluded] = splitMultiReferenceCards(
        {slotCard("a", {}, 0, 0, 0, "r1"), slotCard("b", {}, 0, 0, 0, "r2"), slotCard("c", {}, 0, 0, 0, "r1")});
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().id, "b");
    ASSERT_EQ(excluded.size(), 2);
    EXPECT_EQ(excluded.at(0).id, "a");
    EXPECT_EQ(excluded.at(1).id, "c");
}

} // namespace
} // namespace zelvo::test
