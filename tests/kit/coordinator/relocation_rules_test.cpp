// The pure rules of relocation: the first free slot of a group's grid, the z-order a placed card takes in the group's
// family, the candidate fingerprint, and the orders in which runs take loose cards.

#include "kit/coordinator/relocation/relocation_rules.h"

#include "kit/canvas_model/group_hierarchy.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelvo::test {
namespace {

using namespace RelocationRules;

// A card this wide fills exactly one column: 162 plus a gap of 20 makes the step of 182 from one
// column to the next.
constexpr QSizeF kNormal{162, 146};

// Without a parent the group is a root. Its content starts 12 to the right of and 43 below its
// corner, which is where the expected slots in these tests come from.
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

// A card without a group lies loose on the canvas. Unless a reference is given, each id gets a
// file of its own, "ref-" plus the id, so a test can put one card's file in the Trash without
// touching the others.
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
    // Captures nothing, so the inputs can be returned and copied freely.
    inputs.sizeOf = [](const CardRecord &card) {
        return card.id.startsWith("wide") ? QSizeF(480, 300) : kNormal;
    };
    return inputs;
}

// The expected points follow from one sum: a column's next free top is the bottom of what fills it
// plus 20, or 43 when it is empty. In the second case the columns end at 500, 300, 400, 450 and
// 420, so column 1 wins with 300 + 20 = 320. In the tolerance case column 1 is shorter by only
// 1e-9, which counts as equal, and column 0 wins at 143 + 20 = 163.
TEST(RelocationSlotTest, FindsTheLowestFreeWindowAroundWhatLiesInTheGroup)
{
    // The group's content starts at (12, 43) for a group at the origin; columns are 182 apart.
    const QPointF origin(12, 43);
    const struct
    {
        const char *name;
        // What fills the grid: a rectangle here raises the columns it covers, whether or not there
        // is room above it.
        QList<QRectF> occupied;
        // What the candidate may not overlap. A blocker at the first slot ends at 43 + 146 = 189,
        // so column 0 offers 209 next. That wins while the other columns are filled to 643, but
        // loses to an empty column 1 at 43. Sharing an edge is no overlap: the blockers at x = 174
        // and y = 189 begin just where the candidate ends.
        QList<QRectF> blocking;
        // The width decides how many columns the card needs. Two columns with their gap give 344,
        // too little for 480; three give 526. With column 0 filled to 343 and column 1 to 53, the
        // first window of three that is free at the top starts at column 2, x = 376.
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
    // Collapsed, the child counts with a card's size at its corner and blocks column 0 alone, so
    // the slot is (194, 43). Its 900 × 900 frame would cover all five columns and push the card
    // far below the top.
    collapsedChild.collapsed = true;
    collapsedChild.w = 900;
    collapsedChild.h = 900;
    const struct
    {
        const char *name;
        QList<CardRecord> cards;
        QList<GroupRecord> groups;
        // Holds file reference ids, unlike the set of excluded cards below, which holds card ids.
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
        // Built anew for each row, so that no row inherits the sets of the one before.
        SlotInputs inputs = slotInputs();
        inputs.trashedRefIds = each.trashed;
        inputs.excluding = each.excluding;
        EXPECT_EQ(masonrySlot("new", group, each.cards, each.groups, inputs), each.expected);
    }
    // A card that is not among the cards is placed with a normal card's size, or with the size it is given.
    SlotInputs sized = slotInputs();
    sized.newCardSize = QSizeF(480, 300);
    // The member fills column 0 down to 189, so a window from there would begin at 209. Columns 1
    // to 3 are empty and keep the top.
    EXPECT_EQ(masonrySlot("wide-absent", group, {slotCard("m", "g", 12, 43)}, {group}, sized), QPointF(194, 43));
}

// The family is the group with its ancestors and descendants here, root and child, whichever of
// the two is the target. The answer is the highest z-order among its other cards plus one: 7 in
// the child gives 8 for the root, and 3 in the root beside 1 in the child gives 4. With no other
// card it is 0, whatever the card's own z-order was.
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
        // Empty when the highest z-order is already the largest qint64, since one more would
        // overflow.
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

/// The slot search as the grid's definition reads: every member fills the grid, every other card of a file not in
/// the Trash and every visible direct child group blocks it, each rectangle looked at in every pass.
QPointF linearSlot(const QString &cardId, const GroupRecord &group, const QList<CardRecord> &cards,
                   const QList<GroupRecord> &groups, const SlotInputs &inputs)
{
    QList<QRectF> occupied;
    QList<QRectF> blocking;
    QList<CardRecord> visible;
    // Stays in force when the card is not among the cards, as for the id "absent" in the batch
    // test.
    QSizeF size = fallbackCardSize;
    for (const CardRecord &card : cards) {
        // Comes before the Trash check on purpose: a member whose file is in the Trash still fills
        // its place in the grid, though it blocks nothing and does not count as visible.
        if (card.groupId == group.id)
            occupied.append(QRectF(QPointF(card.x, card.y), inputs.sizeOf(card)));
        if (card.id == cardId)
            size = inputs.sizeOf(card);
        if (inputs.trashedRefIds.contains(card.fileRefId))
            continue;
        visible.append(card);
        // Members are left out here because they already fill the grid above. The card itself must
        // not block its own way either.
        if (card.id != cardId && card.groupId != group.id && !inputs.excluding.contains(card.id))
            blocking.append(QRectF(QPointF(card.x, card.y), inputs.sizeOf(card)));
    }
    // Needs the complete list of visible cards, so the child groups can only be looked at after
    // the loop over the cards.
    for (const GroupRecord &child : GroupHierarchy::visibleGroups(groups, cards, visible)) {
        if (child.parentId == group.id)
            blocking.append(child.collapsed ? QRectF(QPointF(child.x, child.y), fallbackCardSize)
                                            : QRectF(child.x, child.y, child.w, child.h));
    }
    return masonrySlotAmong(groupContentOrigin(group), occupied, blocking, size);
}

/// Places the requests one after the other with the one-card rules, each landed card a member at its slot.
QList<std::variant<GroupPlacement, GroupPlacementFailure>>
placedOneByOne(const QList<GroupPlacementRequest> &requests, QList<CardRecord> cards, const QList<GroupRecord> &groups,
               const SlotInputs &inputs)
{
    QList<std::variant<GroupPlacement, GroupPlacementFailure>> placed;
    for (const GroupPlacementRequest &request : requests) {
        const auto group = std::find_if(groups.cbegin(), groups.cend(),
                                        [&](const GroupRecord &each) { return each.id == request.groupId; });
        // Searches the function's own copy of the cards through a mutable iterator, because the
        // card found is changed below and later requests must see the change.
        const auto card = std::find_if(cards.begin(), cards.end(),
                                       [&](const CardRecord &each) { return each.id == request.cardId; });
        if (group == groups.cend() || card == cards.end()) {
            placed.append(GroupPlacementFailure::Missing);
            continue;
        }
        // Settled before the slot search, so a request without a z-order leaves its card where it
        // was and later requests see it unmoved.
        const std::optional<qint64> z = familyZOrder(request.cardId, *group, cards, groups);
        if (!z) {
            placed.append(GroupPlacementFailure::ZOrderExhausted);
            continue;
        }
        // Must run before the card gets its group: as a member it would fill the grid at its old
        // position and distort its own search.
        const QPointF at = linearSlot(request.cardId, *group, cards, groups, inputs);
        card->x = at.x();
        card->y = at.y();
        card->zOrder = *z;
        // From here on the card is a member, so the next request for this group finds its slot
        // filled and its z-order taken.
        card->groupId = group->id;
        placed.append(GroupPlacement{at, *z});
    }
    return placed;
}

// Groups whose members start at their content corner keep their corner as cards land below, so the one-card rules
// over the updated cards are the reference for the batch: its index must find the same blockers, across cells, at
// negative coordinates and for rectangles wider than a cell.
TEST(RelocationBatchTest, PlacesEveryCardAsTheOneCardRulesInTurn)
{
    GroupRecord left = slotGroup("left", -3000, -2000);
    GroupRecord right = slotGroup("right", 2500, 100);
    // Sits in the right group's second column: 2500 + 12 + 182 = 2694 across and 100 + 43 = 143
    // down. Its size wraps one normal card, 12 + 162 + 12 = 186 wide and 43 + 146 + 12 = 201 high.
    GroupRecord child = slotGroup("child", 2694, 143, QString("right"));
    child.w = 186;
    child.h = 201;
    const QList<GroupRecord> groups{left, right, child};
    QList<CardRecord> cards;
    // Members at the content corners, a child group fitted around its member in the right group's second column.
    cards.append(slotCard("l0", "left", -2988, -1957, 5));
    cards.append(slotCard("r0", "right", 2512, 143, 2));
    // The highest z-order in the right group's family although it belongs to the child, so the
    // first card placed in the right group gets 10. The left group starts at 6.
    cards.append(slotCard("c0", "child", 2706, 186, 9));
    // Loose cards scattered over both grids, one of a trashed file, one wide.
    for (int i = 0; i < 40; ++i)
        cards.append(slotCard(QString("b%1").arg(i), {}, -2988 + (i % 7) * 150, -1957 + 170 + (i / 7) * 190));
    // Steps of 170 do not match the grid's 182, so many of these cards straddle two columns and
    // block both.
    for (int i = 0; i < 30; ++i)
        cards.append(slotCard(QString("q%1").arg(i), {}, 2512 + (i % 6) * 170, 143 + 400 + (i / 6) * 210));
    // Covers 2512 to 2992 and so reaches into three columns of the right group.
    cards.append(slotCard("wide-blocker", {}, 2512, 1200));
    cards.append(slotCard("gone", {}, -2988, -1787, 0, "trashed-ref"));
    QList<GroupPlacementRequest> requests;
    for (int i = 0; i < 12; ++i) {
        const QString id = QString("new%1").arg(i);
        // Waits far from both grids, so a card whose turn has not come blocks none of those placed
        // before it.
        cards.append(slotCard(id, {}, 9000 + i * 200, 9000));
        // Alternating targets make the batch keep the state of one group correct while it places
        // into the other.
        requests.append(GroupPlacementRequest{id, i % 2 == 0 ? "left" : "right"});
    }
    cards.append(slotCard("wide-new", {}, 9000, 12000));
    requests.append(GroupPlacementRequest{"wide-new", "right"});
    requests.append(GroupPlacementRequest{"absent", "left"});
    // The card exists and was placed by the first request; the unknown group alone makes this one
    // fail.
    requests.append(GroupPlacementRequest{"new0", "no-such-group"});
    SlotInputs inputs = slotInputs();
    inputs.trashedRefIds = {"trashed-ref"};
    inputs.excluding = {"q3"};

    // The one-card search over the index answers as the definition does, for every card and group.
    for (const GroupRecord &group : groups) {
        // A normal card, a wide one, a loose card that is itself a blocker on the left grid, and
        // an id without a card, which falls back to the default size.
        for (const QString &id : {QString("new3"), QString("wide-new"), QString("b5"), QString("absent")}) {
            SCOPED_TRACE(id.toStdString() + " alone into " + group.id.toStdString());
            EXPECT_EQ(masonrySlot(id, group, cards, groups, inputs), linearSlot(id, group, cards, groups, inputs));
        }
    }

    const auto batch = placeInGroups(requests, cards, groups, inputs);
    const auto reference = placedOneByOne(requests, cards, groups, inputs);
    // Stops the test here on a mismatch, since the loop below indexes both lists by request.
    ASSERT_EQ(batch.size(), requests.size());
    for (qsizetype i = 0; i < requests.size(); ++i) {
        SCOPED_TRACE(requests.at(i).cardId.toStdString() + " into " + requests.at(i).groupId.toStdString());
        EXPECT_EQ(batch.at(i), reference.at(i));
    }
    // The request for the card "absent", checked against a fixed value and not only against the
    // reference. Failures keep their position in the answer, so results match requests by index.
    EXPECT_EQ(batch.at(requests.size() - 2), (std::variant<GroupPlacement, GroupPlacementFailure>(
                                                  GroupPlacementFailure::Missing)));
}

TEST(RelocationBatchTest, AFamilyAtTheLargestZOrderPlacesNothingThereAndTheRestGoOn)
{
    const GroupRecord full = slotGroup("full", 0, 0);
    const GroupRecord open = slotGroup("open", 2000, 0);
    const QList<CardRecord> cards{slotCard("m", "full", 12, 43, std::numeric_limits<qint64>::max()),
                                  slotCard("o", "open", 2012, 43, 4), slotCard("a", {}, 900, 900),
                                  slotCard("b", {}, 1200, 900)};
    const auto placed = placeInGroups({{"a", "full"}, {"b", "open"}}, cards, {full, open}, slotInputs());
    ASSERT_EQ(placed.size(), 2);
    EXPECT_EQ(placed.at(0), (std::variant<GroupPlacement, GroupPlacementFailure>(
                                GroupPlacementFailure::ZOrderExhausted)));
    // The member fills the open group's column 0, so the card goes to 2012 + 182 = 2194 at the
    // top, one above the member's z-order of 4. The failed request before it changes nothing here.
    EXPECT_EQ(placed.at(1), (std::variant<GroupPlacement, GroupPlacementFailure>(GroupPlacement{{2194, 43}, 5})));
}

TEST(RelocationBatchTest, OnlyPlainGroupsThatArrangeNothingPlaceInBatch)
{
    GroupRecord plain = slotGroup("plain", 0, 0);
    GroupRecord arranged = slotGroup("arranged", 0, 0);
    arranged.autoArrange = true;
    GroupRecord flow = slotGroup("flow", 0, 0);
    flow.kind = GroupRecord::Kind::Flow;
    const GroupRecord inPlain = slotGroup("in-plain", 0, 0, QString("plain"));
    // Has no arranging flag of its own; its parent's flag is what rules it out, which is why the
    // rule is given all groups.
    const GroupRecord inArranged = slotGroup("in-arranged", 0, 0, QString("arranged"));
    const QList<GroupRecord> groups{plain, arranged, flow, inPlain, inArranged};
    EXPECT_TRUE(placesInBatch(plain, groups));
    EXPECT_FALSE(placesInBatch(arranged, groups));
    EXPECT_FALSE(placesInBatch(flow, groups));
    EXPECT_TRUE(placesInBatch(inPlain, groups));
    EXPECT_FALSE(placesInBatch(inArranged, groups));
}

TEST(RelocationFingerprintTest, ChangesWithTheCandidatesAndNotWithTheirOrder)
{
    // The groups differ in id, name and note alone, so a changed fingerprint can come from nothing
    // else.
    const auto named = [](const QString &id, const QString &name, std::optional<QString> note = {}) {
        GroupRecord group = slotGroup(id, 0, 0);
        group.name = name;
        group.note = std::move(note);
        return group;
    };
    const QString base = relocationCandidateFingerprint({named("b", "Beta"), named("a", "Alpha", QString("n"))});
    // Records are sorted by id and parted by 0x1E, their fields by 0x1F; a missing note leaves an
    // empty last field. The literal is split after each escape because a hex escape takes in every
    // hex digit that follows: the "A" of "Alpha" or the "B" of "Beta" would become part of it.
    EXPECT_EQ(base, QStringLiteral("a\x1F" "Alpha\x1F" "n\x1E" "b\x1F" "Beta\x1F"));
    EXPECT_EQ(relocationCandidateFingerprint({named("a", "Alpha", QString("n")), named("b", "Beta")}), base);
    // Qt treats null and empty strings as equal in a comparison, so this asks for no characters,
    // not for a null string.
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
    // Removes the ids in the set but keeps duplicates: "a" comes twice and is answered twice.
    EXPECT_EQ(freshLooseCardIds({"a", "b", "a", "c"}, {"b"}, 5), QStringList({"a", "a", "c"}));

    // Three tiers, each in the order of the input: ids in neither set, then those only in the
    // second, then those in the first. "pj" is in both and goes last with "p1".
    EXPECT_EQ(unprocessedFirst({"p1", "j1", "f1", "pj", "f2", "j2"}, {"p1", "pj"}, {"j1", "pj", "j2"}),
              QStringList({"f1", "f2", "j1", "j2", "p1", "pj"}));

    // A file shown on several cards loses all of them, not just the later ones: "a" and "c" share
    // "r1" and both go, leaving "b".
    const auto [kept, excluded] = splitMultiReferenceCards(
        {slotCard("a", {}, 0, 0, 0, "r1"), slotCard("b", {}, 0, 0, 0, "r2"), slotCard("c", {}, 0, 0, 0, "r1")});
    // Guards the access below, since reading the first element of an empty list is not allowed.
    ASSERT_EQ(kept.size(), 1);
    EXPECT_EQ(kept.first().id, "b");
    ASSERT_EQ(excluded.size(), 2);
    EXPECT_EQ(excluded.at(0).id, "a");
    EXPECT_EQ(excluded.at(1).id, "c");
}

} // namespace
} // namespace zelvo::test
