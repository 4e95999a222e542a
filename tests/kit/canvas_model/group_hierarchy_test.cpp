/*
 * Checks the rules that read a tree of groups out of flat lists, where a group names its parent by
 * id and a card names its group by id. The tests cover who belongs to whom, what a filter, a
 * collapsed group or a thumbnail group hides, and which groups may be moved, nested, subdivided or
 * removed. Parents may be missing from the lists, and many cases pin what happens then. Groups of
 * kind Flow or Calendar, called blocks here, are often an exception to the rule for plain groups.
 * Each test builds its own lists, so their order is part of the input.
 */
#include "kit/canvas_model/group_hierarchy.h"

#include "canvas_fixtures.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

namespace GH = GroupHierarchy;
using Kind = GroupRecord::Kind;
using test::makeCard;
using test::makeGroup;

// Keeps the order of the list, so comparisons against a QStringList also pin the order of the
// result, unlike those against a QSet.
QStringList idsOf(const QList<GroupRecord> &groups)
{
    QStringList ids;
    for (const GroupRecord &group : groups)
        ids.append(group.id);
    return ids;
}

// Takes and returns the group by value, so it can be wrapped around makeGroup and combined with
// thumbnails to set both properties.
GroupRecord collapsed(GroupRecord group)
{
    group.collapsed = true;
    return group;
}

GroupRecord thumbnails(GroupRecord group)
{
    group.displayStyle = GroupRecord::DisplayStyle::Thumbnails;
    return group;
}

// Membership reaches one level down: P gets its own card 2 and the cards 1 and 4 of C, but not 3,
// which sits in the grandchild GC. The result follows the card list rather than being sorted by
// group. Cards are matched by id alone, so ghost has a member although no such group exists, yet
// it is no drop target.
TEST(GroupHierarchyTest, MembersInterleaveOwnAndChildCardsInCardOrder)
{
    const QList<GroupRecord> groups{makeGroup("P"), makeGroup("C", "P"), makeGroup("GC", "C")};
    const QList<CardRecord> cards{makeCard("1", "C"), makeCard("2", "P"), makeCard("3", "GC"), makeCard("4", "C"),
                                  makeCard("5"), makeCard("6", "ghost")};
    EXPECT_EQ(GH::memberCardIds("P", groups, cards), (QStringList{"1", "2", "4"}));
    EXPECT_EQ(GH::memberCardIds("ghost", groups, cards), QStringList{"6"});
    EXPECT_EQ(idsOf(GH::children("P", groups)), QStringList{"C"});
    EXPECT_EQ(idsOf(GH::leafGroups(groups)), QStringList{"GC"});
    EXPECT_TRUE(GH::isDropTarget("C", groups));
    EXPECT_FALSE(GH::isDropTarget("ghost", groups));
}

// The position in the tree decides: P reports its two children, C1 is a leaf below a parent, and B
// is a leaf at the top even though it is a block. An unknown id gives no answer.
TEST(GroupHierarchyTest, SubdivideEligibility)
{
    const QList<GroupRecord> groups{makeGroup("P"), makeGroup("C1", "P"), makeGroup("C2", "P"),
                                    makeGroup("B", std::nullopt, Kind::Flow)};
    EXPECT_EQ(GH::subdivideEligibility("nobody", groups), std::nullopt);
    EXPECT_EQ(GH::subdivideEligibility("P", groups), GH::SubdivideEligibility(GH::SubdivideContainer{2}));
    EXPECT_EQ(GH::subdivideEligibility("C1", groups), GH::SubdivideEligibility(GH::SubdivideNestedLeaf{}));
    EXPECT_EQ(GH::subdivideEligibility("B", groups), GH::SubdivideEligibility(GH::SubdivideTopLeaf{}));
}

// A group goes when it had cards before filtering and none are left, counting those of its
// children. So parent loses p1 but stays because of c1, while filtered goes. A group that never
// had cards stays, even emptyChild, whose parent is dropped, and a block stays whatever the filter
// does.
TEST(GroupHierarchyTest, VisibleGroupsDropOnlyPlainGroupsWhoseMembersAreAllFiltered)
{
    const QList<GroupRecord> groups{makeGroup("empty"), makeGroup("block", std::nullopt, Kind::Calendar),
                                    makeGroup("filtered"), makeGroup("parent"), makeGroup("child", "parent"),
                                    makeGroup("emptyChild", "filtered")};
    const QList<CardRecord> all{makeCard("b1", "block"), makeCard("f1", "filtered"), makeCard("p1", "parent"),
                                makeCard("c1", "child"), makeCard("loose")};
    const QList<CardRecord> visible{makeCard("c1", "child"), makeCard("loose")};
    EXPECT_EQ(idsOf(GH::visibleGroups(groups, all, visible)),
              (QStringList{"empty", "block", "parent", "child", "emptyChild"}));
}

// A collapsed group stays visible itself, but its child groups, its cards and the cards of those
// children are hidden. That is why closedKid is missing from the hidden groups while its card ck
// is among the hidden cards.
TEST(GroupHierarchyTest, CollapseHidesContentButNotTheGroup)
{
    const QList<GroupRecord> groups{collapsed(makeGroup("top")), makeGroup("kid", "top"), makeGroup("open"),
                                    collapsed(makeGroup("closedKid", "open")),
                                    collapsed(makeGroup("flow", std::nullopt, Kind::Flow)), makeGroup("lane", "flow")};
    const QList<CardRecord> cards{makeCard("t", "top"), makeCard("k", "kid"), makeCard("o", "open"),
                                  makeCard("ck", "closedKid"), makeCard("f", "flow"), makeCard("l", "lane")};
    const auto hidden = GH::collapsedHidden(groups, cards);
    EXPECT_EQ(hidden.hiddenGroupIds, (QSet<QString>{"kid", "lane"}));
    EXPECT_EQ(hidden.hiddenCardIds, (QSet<QString>{"t", "k", "ck", "f", "l"}));
}

// One card's visibility, worked out from its group and that group's parent, is what the walks over the whole space
// say of it: for every card of each arrangement of nested, collapsed and thumbnail groups.
TEST(GroupHierarchyTest, OneCardsVisibilityIsWhatTheWholeSpaceWalksSay)
{
    struct Case
    {
        const char *name;
        QList<GroupRecord> groups;
    };
    const QList<Case> cases{
        {"nothing collapsed", {makeGroup("outer"), makeGroup("inner", "outer")}},
        {"the outer group collapsed", {collapsed(makeGroup("outer")), makeGroup("inner", "outer")}},
        {"the inner group collapsed", {makeGroup("outer"), collapsed(makeGroup("inner", "outer"))}},
        {"both collapsed", {collapsed(makeGroup("outer")), collapsed(makeGroup("inner", "outer"))}},
        {"a collapsed block with a lane",
         {collapsed(makeGroup("outer", std::nullopt, Kind::Flow)), makeGroup("inner", "outer")}},
        {"a thumbnail host over an open child", {thumbnails(makeGroup("outer")), makeGroup("inner", "outer")}},
        {"a collapsed thumbnail host", {thumbnails(collapsed(makeGroup("outer"))), makeGroup("inner", "outer")}},
        {"a thumbnail child of a thumbnail host",
         {thumbnails(makeGroup("outer")), thumbnails(makeGroup("inner", "outer"))}},
        {"a child whose parent is missing", {collapsed(makeGroup("inner", "missing")), makeGroup("outer")}},
        {"a thumbnail child of a missing parent", {thumbnails(makeGroup("inner", "missing")), makeGroup("outer")}},
        {"a collapsed parent listed after its child", {makeGroup("inner", "outer"), collapsed(makeGroup("outer"))}},
        {"a collapsed neighbour", {makeGroup("outer"), makeGroup("inner", "outer"), collapsed(makeGroup("other"))}},
    };
    // Besides the cards of outer and inner, this covers a card with no group and one whose group
    // never exists. Card n has a real group in the last case alone; elsewhere its group is missing
    // too.
    const QList<CardRecord> cards{makeCard("o", "outer"), makeCard("i", "inner"), makeCard("loose"),
                                  makeCard("ghost", "nowhere"), makeCard("n", "other")};
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        const GH::CollapsedHidden collapsedHidden = GH::collapsedHidden(test.groups, cards);
        const GH::RenderVisibility render = GH::renderVisibility(test.groups, cards);
        for (const CardRecord &card : cards) {
            SCOPED_TRACE(card.id.toStdString());
            const GH::CardVisibility one = GH::cardVisibility(card, test.groups);
            EXPECT_EQ(one.collapsedHidden, collapsedHidden.hiddenCardIds.contains(card.id));
            EXPECT_EQ(one.renderHidden, render.hiddenCardIds.contains(card.id));
            // The check of groupId comes first because a loose card has no value to dereference.
            // The result is compared with both walks, which therefore have to agree on hidden
            // groups: thumbnails stack a child group and hide its cards, but do not hide the
            // group.
            EXPECT_EQ(one.groupHidden, card.groupId && render.hiddenGroupIds.contains(*card.groupId));
            EXPECT_EQ(one.groupHidden, card.groupId && collapsedHidden.hiddenGroupIds.contains(*card.groupId));
        }
    }
}

// A host must be an open plain group in thumbnail style whose parent is neither a block nor a
// thumbnail host. A missing parent counts as none, so orphan qualifies, and inPlain does because
// its parent is an ordinary group. The collapsed group, the block, the calendar row and the
// children of host and flow drop out.
TEST(GroupHierarchyTest, ThumbnailHostsAndStacks)
{
    const QList<GroupRecord> groups{
        thumbnails(makeGroup("host")),
        thumbnails(makeGroup("nestedThumbs", "host")),
        makeGroup("nestedCards", "host"),
        thumbnails(collapsed(makeGroup("closed"))),
        makeGroup("flow", std::nullopt, Kind::Flow),
        thumbnails(makeGroup("inBlock", "flow")),
        thumbnails(makeGroup("orphan", "missing")),
        makeGroup("plainParent"),
        thumbnails(makeGroup("inPlain", "plainParent")),
        thumbnails(makeGroup("block", std::nullopt, Kind::Calendar)),
    };
    GroupRecord row = thumbnails(makeGroup("row"));
    row.isCalendarRow = true;
    QList<GroupRecord> all = groups;
    all.append(row);
    EXPECT_EQ(GH::thumbnailHostIds(all), (QSet<QString>{"host", "orphan", "inPlain"}));

    const QList<CardRecord> cards{makeCard("h", "host"), makeCard("n1", "nestedThumbs"), makeCard("n2", "nestedCards"),
                                  makeCard("x", "inPlain")};
    // Both children of host are stacked, whatever their own style, and their cards n1 and n2 are
    // hidden. The host's own card h stays visible.
    const auto visibility = GH::renderVisibility(all, cards);
    EXPECT_EQ(visibility.thumbnailStackedGroupIds, (QSet<QString>{"nestedThumbs", "nestedCards"}));
    EXPECT_EQ(visibility.hiddenCardIds, (QSet<QString>{"n1", "n2"}));
    EXPECT_TRUE(visibility.hiddenGroupIds.isEmpty());
    EXPECT_TRUE(GH::renderVisibility({makeGroup("g")}, cards).thumbnailStackedGroupIds.isEmpty());
}

// The lock needs a collapsed group and an existing parent that is a block. Each id in the loop
// misses one of these, and an unknown id counts as unlocked.
TEST(GroupHierarchyTest, ExpandLockOnlyForCollapsedChildrenOfBlocks)
{
    const QList<GroupRecord> groups{makeGroup("flow", std::nullopt, Kind::Flow),
                                    collapsed(makeGroup("lockedKid", "flow")), makeGroup("openKid", "flow"),
                                    collapsed(makeGroup("closedBlock", std::nullopt, Kind::Calendar)),
                                    collapsed(makeGroup("orphan", "missing")), makeGroup("plain"),
                                    collapsed(makeGroup("plainKid", "plain"))};
    EXPECT_TRUE(GH::isExpandLocked("lockedKid", groups));
    for (const char *id : {"openKid", "closedBlock", "orphan", "plainKid", "nobody"})
        EXPECT_FALSE(GH::isExpandLocked(id, groups)) << id;
}

// Moving leaves out just the block that has children, since its child is a target in its own
// right. Relocating is narrower: a group needs cards of its own unless it is a block. So
// parentOnly, whose one card lies in kid2, is a target for moving but not for relocating.
TEST(GroupHierarchyTest, MoveAndRelocationTargets)
{
    const QList<GroupRecord> groups{makeGroup("flowWithKids", std::nullopt, Kind::Flow), makeGroup("kid", "flowWithKids"),
                                    makeGroup("bareFlow", std::nullopt, Kind::Flow), makeGroup("emptyPlain"),
                                    makeGroup("fullPlain"), makeGroup("parentOnly"), makeGroup("kid2", "parentOnly")};
    const QList<CardRecord> cards{makeCard("1", "fullPlain"), makeCard("2", "kid2")};
    EXPECT_EQ(idsOf(GH::moveTargets(groups)),
              (QStringList{"kid", "bareFlow", "emptyPlain", "fullPlain", "parentOnly", "kid2"}));
    EXPECT_EQ(idsOf(GH::relocationTargets(groups, cards)), (QStringList{"bareFlow", "fullPlain", "kid2"}));
}

// A block or a group with children is never empty in this sense, even without cards. An id that is
// not in the list counts as empty, so a caller cannot take true as proof that the group exists.
TEST(GroupHierarchyTest, EmptyForCleanup)
{
    const QList<GroupRecord> groups{makeGroup("empty"), makeGroup("block", std::nullopt, Kind::Flow),
                                    makeGroup("parent"), makeGroup("kid", "parent"), makeGroup("full")};
    const QList<CardRecord> cards{makeCard("1", "full")};
    EXPECT_TRUE(GH::isEmptyForCleanup("empty", groups, cards));
    EXPECT_TRUE(GH::isEmptyForCleanup("nobody", groups, cards));
    EXPECT_TRUE(GH::isEmptyForCleanup("anything", {}, cards));
    EXPECT_TRUE(GH::isEmptyForCleanup("kid", groups, cards));
    EXPECT_FALSE(GH::isEmptyForCleanup("block", groups, cards));
    EXPECT_FALSE(GH::isEmptyForCleanup("parent", groups, cards));
    EXPECT_FALSE(GH::isEmptyForCleanup("full", groups, cards));
}

// The kind depends on the parent and on children: a top level leaf, a top level container, a leaf
// in a plain group and a leaf in a block each get their own. A block, a group with a missing
// parent and a nested group that has children get none. Having a kind is not enough to be
// droppable, as container and inner show.
TEST(GroupHierarchyTest, BlockDropKinds)
{
    const QList<GroupRecord> groups{makeGroup("leaf"),
                                    makeGroup("container"),
                                    makeGroup("inner", "container"),
                                    makeGroup("flow", std::nullopt, Kind::Flow),
                                    makeGroup("inFlow", "flow"),
                                    makeGroup("orphan", "missing"),
                                    makeGroup("midParent", "container"),
                                    makeGroup("grandchild", "midParent")};
    struct Row
    {
        QString id;
        std::optional<GH::BlockDropKind> kind;
        bool droppable;
    };
    const Row rows[] = {
        {"leaf", GH::BlockDropKind::Leaf, true},
        {"container", GH::BlockDropKind::FlattenContainer, false},
        {"inner", GH::BlockDropKind::LiftLeaf, false},
        {"inFlow", GH::BlockDropKind::SubgroupMove, true},
        {"flow", std::nullopt, false},
        {"orphan", std::nullopt, false},
        {"midParent", std::nullopt, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.id.toStdString());
        // Each row's id has to be in groups, because the iterator is dereferenced without a
        // comparison against the end.
        const GroupRecord &group = *std::find_if(groups.cbegin(), groups.cend(),
                                                 [&](const GroupRecord &g) { return g.id == row.id; });
        EXPECT_EQ(GH::blockDropKind(group, groups), row.kind);
        EXPECT_EQ(GH::isDroppableIntoBlock(group, groups), row.droppable);
    }
}

// The first group is to go into the second. A target may already have children, as b does, but may
// not be nested itself, and a group with children cannot be moved in, because either would create
// a third level. Both groups must share a session, and blocks are refused on either side.
TEST(GroupHierarchyTest, NestingKeepsTwoLevels)
{
    GroupRecord a = makeGroup("a");
    GroupRecord b = makeGroup("b");
    GroupRecord other = makeGroup("other");
    other.sessionId = "S2";
    GroupRecord child = makeGroup("child", "b");
    GroupRecord block = makeGroup("block", std::nullopt, Kind::Flow);
    GroupRecord parentOfKid = makeGroup("hasKid");
    GroupRecord kid = makeGroup("kid", "hasKid");
    const QList<GroupRecord> groups{a, b, other, child, block, parentOfKid, kid};
    EXPECT_TRUE(GH::canNest(a, b, groups));
    EXPECT_FALSE(GH::canNest(a, a, groups));
    EXPECT_FALSE(GH::canNest(a, other, groups));
    EXPECT_FALSE(GH::canNest(a, child, groups));
    EXPECT_FALSE(GH::canNest(a, block, groups));
    EXPECT_FALSE(GH::canNest(block, a, groups));
    EXPECT_FALSE(GH::canNest(parentOfKid, a, groups));
}

// The third argument holds the cards about to go. A group is doomed when it loses its last card
// and no child group survives it: removing c alone takes C, while P still has p. With p gone as
// well, both go.
TEST(GroupHierarchyTest, DoomedGroups)
{
    const QList<GroupRecord> single{makeGroup("P"), makeGroup("C", "P")};
    const QList<CardRecord> cards{makeCard("p", "P"), makeCard("c", "C")};
    EXPECT_EQ(GH::doomedGroupIds(single, cards, {"p", "c"}), (QSet<QString>{"P", "C"}));
    EXPECT_EQ(GH::doomedGroupIds(single, cards, {"c"}), QSet<QString>{"C"});
    EXPECT_TRUE(GH::doomedGroupIds(single, cards, {}).isEmpty());

    // E has no card to lose, so it is not doomed, and as a surviving child it keeps P alive
    // although both cards go.
    QList<GroupRecord> withEmpty = single;
    withEmpty.append(makeGroup("E", "P"));
    EXPECT_EQ(GH::doomedGroupIds(withEmpty, cards, {"p", "c"}), QSet<QString>{"C"});

    // The block outlives the loss of its cards, while the plain group inside it does not.
    const QList<GroupRecord> block{makeGroup("B", std::nullopt, Kind::Flow), makeGroup("L", "B")};
    EXPECT_EQ(GH::doomedGroupIds(block, {makeCard("b", "B"), makeCard("l", "L")}, {"b", "l"}), QSet<QString>{"L"});
}

// Groups with children become containers, and childless top level groups become loose leaves. The
// aggregate adds a container's own cards to those of its leaves: plain has card 5 plus 3 and 4
// from k1, which makes 3. Leaves without cards are still listed, with a count of 0. Card 8 names a
// group that does not exist and is left out of the ungrouped count, so 6 and 7 give 2.
TEST(GroupHierarchyTest, OverviewSections)
{
    const QList<GroupRecord> groups{makeGroup("block", std::nullopt, Kind::Flow), makeGroup("lane", "block"),
                                    makeGroup("solo"), makeGroup("plain"), makeGroup("k1", "plain"),
                                    makeGroup("k2", "plain")};
    const QList<CardRecord> cards{makeCard("1", "block"), makeCard("2", "lane"), makeCard("3", "k1"),
                                  makeCard("4", "k1"), makeCard("5", "plain"), makeCard("6"), makeCard("7"),
                                  makeCard("8", "ghost")};
    const auto sections = GH::overviewSections(groups, cards);
    // The sizes are asserted rather than expected because the lines after them index into the
    // lists.
    ASSERT_EQ(sections.containers.size(), 2);
    EXPECT_EQ(sections.containers[0].group.id, "block");
    EXPECT_EQ(sections.containers[0].aggregateCount, 2);
    ASSERT_EQ(sections.containers[0].leaves.size(), 1);
    EXPECT_EQ(sections.containers[0].leaves[0].count, 1);
    EXPECT_EQ(sections.containers[1].group.id, "plain");
    EXPECT_EQ(sections.containers[1].aggregateCount, 3);
    ASSERT_EQ(sections.containers[1].leaves.size(), 2);
    EXPECT_EQ(sections.containers[1].leaves[0].group.id, "k1");
    EXPECT_EQ(sections.containers[1].leaves[0].count, 2);
    EXPECT_EQ(sections.containers[1].leaves[1].count, 0);
    ASSERT_EQ(sections.looseLeaves.size(), 1);
    EXPECT_EQ(sections.looseLeaves[0].group.id, "solo");
    EXPECT_EQ(sections.looseLeaves[0].count, 0);
    EXPECT_EQ(sections.ungroupedCount, 2);
}

TEST(GroupHierarchyTest, EmptyInputsGiveEmptyAnswers)
{
    EXPECT_TRUE(GH::renderVisibility({}, {}).hiddenCardIds.isEmpty());
    EXPECT_TRUE(GH::visibleGroups({}, {}, {}).isEmpty());
    EXPECT_TRUE(GH::moveTargets({}).isEmpty());
    EXPECT_EQ(GH::overviewSections({}, {}).ungroupedCount, 0);
    EXPECT_TRUE(GH::doomedGroupIds({}, {}, {"x"}).isEmpty());
}

} // namespace
} // namespace zelvo
