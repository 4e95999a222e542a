/*
 * Checks how a group's direct members become the rows of a list. Members::build takes a group id
 * with all groups, cards and file references and sorts the members into sections; displayRows then
 * flattens these, adding headers, indented cards of child groups, a show-all row past the cap, or
 * a placeholder. It is given the ids of the sections to show in full. The tests build small
 * records with the helpers below and mostly compare the rows as a list of identity strings.
 */
#include "kit/outline/group_members_presentation.h"

#include <gtest/gtest.h>

#include <vector>

namespace zelvo {
namespace {

using Members = GroupMembersPresentation;
using RowCase = Members::DisplayRow::Case;

// The default position of 0, 0 makes groups tie on place, so tests that pass no coordinates leave
// the order to slot order or id.
GroupRecord membersGroup(const QString &id, std::optional<QString> parent = std::nullopt, double x = 0, double y = 0)
{
    GroupRecord group;
    group.id = id;
    group.name = "name-" + id;
    group.parentId = std::move(parent);
    group.x = x;
    group.y = y;
    return group;
}

// A stage's id comes straight from the list and its name is derived from it: "s1" becomes "Stage
// s1". The colour is the same for all of them.
GroupRecord membersFlow(const QString &id, const QStringList &stages)
{
    GroupRecord group = membersGroup(id);
    group.kind = GroupRecord::Kind::Flow;
    QList<BlockConfig::Stage> list;
    for (const QString &stage : stages)
        list.push_back({stage, "Stage " + stage, QStringLiteral("#5B7FB5"), std::nullopt});
    group.blockConfig = BlockConfig(list);
    return group;
}

// The file reference id is the card id with "r-" in front, so a test gives card "a" a file by
// adding a reference "r-a". Without one the card's name can't be resolved.
CardRecord membersCard(const QString &id, const QString &group, double x = 0, double y = 0,
                       std::optional<QString> slot = std::nullopt, qint64 order = 0)
{
    CardRecord card;
    card.id = id;
    card.fileRefId = "r-" + id;
    card.groupId = group;
    card.x = x;
    card.y = y;
    card.slot = std::move(slot);
    card.slotOrder = order;
    return card;
}

// Packs a row into one string, with ">" at the end marking an indented row: card k1 inside child1
// reads "k1>". Order, kind and nesting can then be checked in a single comparison.
QStringList identities(const QList<Members::DisplayRow> &rows)
{
    QStringList result;
    for (const Members::DisplayRow &row : rows)
        result.push_back(row.identity() + (row.indent ? ">" : ""));
    return result;
}

TEST(GroupMembersPresentationTest, PlainGroupsListCardsInReadingOrderThenChildGroups)
{
    // child1 lies at y -100 and child2 at y 50, so child1 comes first although it is listed later.
    // grand sits one level deeper, and its card must not show up.
    const QList<GroupRecord> groups = {membersGroup("g"), membersGroup("child2", "g", 0, 50),
                                       membersGroup("child1", "g", 10, -100), membersGroup("grand", "child1")};
    const QList<CardRecord> cards = {membersCard("b", "g", 20, 10), membersCard("a", "g", 10, 10),
                                     membersCard("c", "g", 10, 10), membersCard("top", "g", 500, 0),
                                     membersCard("k1", "child1"), membersCard("k2", "child2"),
                                     membersCard("deep", "grand")};
    QHash<QString, FileRefRecord> refs;
    FileRefRecord ref;
    ref.id = "r-a";
    ref.currentPath = "/x/a.png";
    ref.fileType = FileType::Image;
    refs.insert(ref.id, ref);

    const Members members = Members::build("g", groups, cards, refs);
    // Four cards of g itself plus k1 and k2 make six; deep belongs to grand and is left out.
    EXPECT_EQ(members.memberCount, 6) << "grandchildren are not members";
    ASSERT_EQ(members.sections.size(), 1);
    EXPECT_EQ(members.sections[0].id, "flat");
    // Cards first even though child1 lies above them; same y by x; same place by id.
    EXPECT_EQ(identities(members.displayRows({})),
              (QStringList{"top", "a", "c", "b", "g:child1>", "k1>", "g:child2>", "k2>"}));
    // Items follow the sorted order, so item 1 is card a, the only one with a reference, and item
    // 0 is top. std::get throws if the item is a child group instead of a card row.
    const auto &first = std::get<Members::Row>(members.sections[0].items[1]);
    EXPECT_EQ(first.name, "a.png");
    EXPECT_EQ(first.fileType, FileType::Image);
    const auto &unknown = std::get<Members::Row>(members.sections[0].items[0]);
    EXPECT_EQ(unknown.name, "?");
    EXPECT_FALSE(unknown.fileType);
}

TEST(GroupMembersPresentationTest, BlocksSplitIntoTheUnsortedLaneAndStagesBySlotOrder)
{
    // The child group needs a slot of its own to land in a stage, which the helper doesn't set, so
    // the list is put together in a lambda.
    const QList<GroupRecord> groups = [] {
        QList<GroupRecord> list = {membersFlow("f", {"s1", "s2"})};
        GroupRecord child = membersGroup("sub", "f");
        child.slot = "s1";
        child.slotOrder = 1;
        list.push_back(child);
        return list;
    }();
    const QList<CardRecord> cards = {
        membersCard("z", "f", 0, 0, QString("s1"), 1),   // ties with the child group by order: ids decide
        membersCard("a", "f", 0, 0, QString("s1"), 2),
        membersCard("m", "f", 0, 0, QString("s1"), 0),
        membersCard("gone", "f", 0, 0, QString("removed"), 0),
        membersCard("day", "f", 0, 0, QString("2024-05-01"), 0),
        membersCard("none", "f"),
        membersCard("inside", "sub"),
    };
    const Members members = Members::build("f", groups, cards, {});
    // Slots that name no stage of the block, here a removed one and a date, fall into the unsorted
    // lane beside the card without a slot. In s1 the order is m at 0, then sub and z tied at 1 and
    // settled by id, then a at 2. Stage s2 keeps its header although it is empty.
    EXPECT_EQ(identities(members.displayRows({})),
              (QStringList{"unsorted", "day", "gone", "none", "stage:s1", "m", "g:sub>", "inside>", "z", "a",
                           "stage:s2"}));
    const auto rows = members.displayRows({});
    // Row 0 is the unsorted header and row 4 the s1 header, after three cards. The 4 stands for m,
    // sub, z and a; the card inside sub isn't counted.
    EXPECT_EQ(rows[0].count, 3);
    EXPECT_EQ(rows[4].count, 4) << "a child group counts as one item";
    EXPECT_EQ(rows[4].sectionKind.stageName, "Stage s1");
    EXPECT_EQ(rows[4].sectionKind.stageColor, QString("#5B7FB5"));
}

TEST(GroupMembersPresentationTest, ACalendarBlockListsItsMembersUnsortedThoughItsSnapshotCarriesDayLanes)
{
    // A published snapshot lays a calendar block out with one lane per visible day; its cards' day slots name them.
    GroupRecord calendar = membersFlow("cal", {"2024-05-13", "2024-05-14"});
    // Built as a flow to get the stages, then switched to a calendar. The slots of a and b do
    // match those stages, so only the kind can send them to the unsorted lane.
    calendar.kind = GroupRecord::Kind::Calendar;
    const QList<CardRecord> cards = {membersCard("b", "cal", 0, 0, QString("2024-05-14"), 0),
                                     membersCard("a", "cal", 0, 0, QString("2024-05-13"), 0),
                                     membersCard("c", "cal")};
    const Members members = Members::build("cal", {calendar}, cards, {});
    EXPECT_EQ(identities(members.displayRows({})), (QStringList{"unsorted", "a", "b", "c"}));
}

TEST(GroupMembersPresentationTest, TheCapPlaceholderAndEmptyCases)
{
    struct Case
    {
        const char *name;
        int cards;
        // Holds section ids; "flat" is the single section of a plain group.
        QSet<QString> expanded;
        int cardRows;
        int hidden; // 0: no show-all row
    };
    const std::vector<Case> table = {
        {"twenty fit", 20, {}, 20, 0},
        {"twenty-one cut", 21, {}, 20, 1},
        {"twenty-five cut", 25, {}, 20, 5},
        {"expanded shows all", 25, {"flat"}, 25, 0},
    };
    for (const Case &row : table) {
        QList<CardRecord> cards;
        // Ids are padded to two digits, c00, c01 and so on, and y grows with i, so position and id
        // give the same order.
        for (int i = 0; i < row.cards; ++i)
            cards.push_back(membersCard(QString("c%1").arg(i, 2, 10, QChar('0')), "g", 0, i));
        const QList<GroupRecord> groups = {membersGroup("g")};
        const auto rows = Members::build("g", groups, cards, {}).displayRows(row.expanded);
        int cardRows = 0;
        for (const auto &line : rows)
            cardRows += line.kind == RowCase::Card;
        EXPECT_EQ(cardRows, row.cardRows) << row.name;
        // The show-all row has to be the very last one; anywhere else it counts as absent here.
        const bool showAll = !rows.isEmpty() && rows.back().kind == RowCase::ShowAll;
        EXPECT_EQ(showAll, row.hidden > 0) << row.name;
        if (showAll) {
            EXPECT_EQ(rows.back().identity(), "more:flat") << row.name;
            EXPECT_EQ(rows.back().count, row.hidden) << row.name;
        }
    }

    // Twenty cards and a child group: the group comes after the cards and is the one item cut.
    QList<CardRecord> twenty;
    for (int i = 0; i < 20; ++i)
        twenty.push_back(membersCard(QString("c%1").arg(i, 2, 10, QChar('0')), "g", 0, i));
    // This card is inside the child group, so it vanishes along with it. The hidden count stays 1,
    // since it counts items of the section and not the rows they would take.
    twenty.push_back(membersCard("inner", "child"));
    const auto cut = Members::build("g", {membersGroup("g"), membersGroup("child", "g")}, twenty, {}).displayRows({});
    EXPECT_FALSE(identities(cut).contains("g:child>"));
    EXPECT_EQ(cut.back().identity(), "more:flat");
    EXPECT_EQ(cut.back().count, 1);

    // Only empty child groups: the placeholder, although the section holds them.
    const Members empty = Members::build("g", {membersGroup("g"), membersGroup("e", "g")}, {}, {});
    // Child groups don't count as members, only cards do, so the total is 0 while the section
    // still holds one item.
    EXPECT_EQ(empty.memberCount, 0);
    EXPECT_EQ(empty.sections[0].items.size(), 1);
    EXPECT_EQ(identities(empty.displayRows({})), QStringList{"placeholder"});
    // A group id that names no group: the placeholder without members, nothing with some.
    EXPECT_EQ(identities(Members::build("ghost", {}, {}, {}).displayRows({})), QStringList{"placeholder"});
    const Members orphanCards = Members::build("ghost", {}, {membersCard("x", "ghost")}, {});
    EXPECT_TRUE(orphanCards.sections.isEmpty());
    EXPECT_TRUE(orphanCards.displayRows({}).isEmpty());
}

} // namespace
} // namespace zelvo
