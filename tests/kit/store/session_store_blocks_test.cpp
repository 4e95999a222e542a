/*
 * Checks how SessionStore turns groups into blocks and back, changes a block's configuration,
 * nests groups and collapses them. The tests insert rows through the fixture's helpers, make store
 * calls and read the rows back. A block keeps cards and child groups together in lanes: a member
 * without a slot is in the unsorted lane, and slotOrder runs across both kinds of member. Refusals
 * go through expectRefused, and tables of cases list the bad input for kind, configuration and
 * nesting.
 */
#include "group_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace zelvo::test {
namespace {

using Error = SessionStore::StoreError;
using Kind = GroupRecord::Kind;

class SessionStoreBlocksTest : public GroupFixture
{
protected:
    // Takes the snapshot just before the call, so the rows a case needs must be in place by then.
    // The right error alone is not enough: the rows must also be as they were.
    void expectRefused(const std::function<void()> &body, const Error &expected)
    {
        const QStringList before = snapshot();
        expectStoreError(body, expected);
        EXPECT_EQ(snapshot(), before) << "a refused call changed the database";
    }

    GroupRecord::StowAnchor anchor() { return {1, 2, true}; }
};

// --- kind changes -----------------------------------------------------------------------------------------------

TEST_F(SessionStoreBlocksTest, NewBlockSeedsTheUnsortedLaneInReadingOrder)
{
    // Reading order goes by y first and then by x: left at (10, 0) gets 0, right at (50, 0) gets 1
    // and low at (0, 100) gets 2. The cards are created, and stacked by z, in the opposite order,
    // so neither of those can produce the result.
    const QString group = plainGroup(3);
    const QString low = card({.groupId = group, .x = 0, .y = 100, .zOrder = 7});
    const QString right = card({.groupId = group, .x = 50, .y = 0, .zOrder = 8});
    const QString left = card({.groupId = group, .x = 10, .y = 0, .zOrder = 9});
    const CardRecord lowBefore = cardRow(low);

    store.setGroupKind(group, Kind::Flow, flowConfig({"todo", "done"}), space);

    const GroupRecord block = groupRow(group);
    EXPECT_EQ(block.kind, Kind::Flow);
    EXPECT_EQ(block.blockConfig, flowConfig({"todo", "done"}));
    EXPECT_EQ(cardRow(left).slotOrder, 0);
    EXPECT_EQ(cardRow(right).slotOrder, 1);
    CardRecord lowExpected = lowBefore;
    lowExpected.slotOrder = 2;
    EXPECT_EQ(cardRow(low), lowExpected); // place, z-order and display mode untouched
}

TEST_F(SessionStoreBlocksTest, KindChangesBetweenPlainAndEitherBlock)
{
    const QString group = plainGroup(1);
    const QString member = card({.groupId = group, .y = 5});
    const QString child = childGroup(group);
    // Puts the child group at y 1, above the card at y 5, which fixes the reading order that the
    // calendar step at the end depends on.
    queue->write([&](Database &db) { db.execute("UPDATE groups SET y = 1 WHERE id = ?", {child}); });

    store.setGroupKind(group, Kind::Flow, flowConfig({"A"}), space);
    store.setBlockConfig(group, flowConfig({"A", "B"}), space);
    // Gives the member a stage and an entry time by hand, so that the return to plain has
    // something to clear.
    queue->write([&](Database &db) {
        db.execute("UPDATE cards SET slot = 'A', slot_order = 0, slot_entered_at = '2024-05-01 10:00:00.000' "
                   "WHERE id = ?",
                   {member});
    });

    // Straight from one block kind to the other is refused.
    expectRefused([&] { store.setGroupKind(group, Kind::Calendar, calendarConfig(), space); },
                  Error::unsupportedBlockKind("calendar"));

    // Back to plain: no configuration, every member out of its lane.
    store.setGroupKind(group, Kind::Plain, flowConfig({"A"}), space);
    // The configuration passed along with Plain is not stored. Going through plain is what makes
    // the way from flow to calendar possible, since the direct change was refused above.
    EXPECT_EQ(groupRow(group).kind, Kind::Plain);
    EXPECT_EQ(groupRow(group).blockConfig, std::nullopt);
    EXPECT_EQ(cardRow(member).slot, std::nullopt);
    EXPECT_EQ(cardRow(member).slotEnteredAt, std::nullopt);
    EXPECT_EQ(cardRow(member).slotOrder, 0);
    EXPECT_EQ(groupRow(child).slotOrder, 0);

    // Then on to a calendar block: everything in the unsorted lane, child group first (it lies higher).
    store.setGroupKind(group, Kind::Calendar, calendarConfig(), space);
    EXPECT_EQ(groupRow(group).kind, Kind::Calendar);
    EXPECT_EQ(groupRow(group).blockConfig, calendarConfig());
    // The lane counts child groups and cards in one sequence, so the child at y 1 takes 0 and the
    // card at y 5 takes 1.
    EXPECT_EQ(groupRow(child).slotOrder, 0);
    EXPECT_EQ(cardRow(member).slotOrder, 1);
    EXPECT_EQ(cardRow(member).slot, std::nullopt);
}

// Taking the same kind again is allowed, unlike a change between block kinds, but it drops the old
// lanes. Staged leaves stage A, and the old orders 4 and 9 become 0 and 1, from the y values 10
// and 20.
TEST_F(SessionStoreBlocksTest, BlockMayTakeItsOwnKindAgainAndStartsOverInTheUnsortedLane)
{
    const QString block = flowBlock({"A"});
    const QString staged = card({.groupId = block, .x = 0, .y = 10, .slot = QStringLiteral("A"), .slotOrder = 4});
    const QString unsorted = card({.groupId = block, .x = 0, .y = 20, .slotOrder = 9});

    store.setGroupKind(block, Kind::Flow, flowConfig({"X", "Y"}), space);

    EXPECT_EQ(groupRow(block).blockConfig, flowConfig({"X", "Y"}));
    EXPECT_EQ(cardRow(staged).slot, std::nullopt);
    EXPECT_EQ(cardRow(staged).slotOrder, 0);
    EXPECT_EQ(cardRow(unsorted).slotOrder, 1);
}

TEST_F(SessionStoreBlocksTest, KindChangeRefusesBadInputAndChangesNothing)
{
    const QString plain = plainGroup(1);
    card({.groupId = plain});
    const QString child = plainGroup(1, plain);
    const QString flow = flowBlock({"A"});
    const QString calendar = calendarBlock();
    const QString foreign = insert(groupRecord(0, otherSpace));
    const QString unknown = newIdentifier();
    BlockConfig flowWithCalendar = flowConfig({"A"});
    flowWithCalendar.calendar = calendarConfig().calendar;

    struct Case
    {
        const char *name;
        QString groupId;
        Kind kind;
        std::optional<BlockConfig> config;
        Error expected;
    };
    // The changes between flow and calendar pass a configuration that suits the new kind, so the
    // change itself is refused, and unsupportedBlockKind names the kind asked for.
    // blockConfigNeedsStage is the error for each unfit configuration here, also where the trouble
    // is a repeated stage or the calendar settings.
    const std::vector<Case> cases = {
        {"unknown group", unknown, Kind::Plain, std::nullopt, Error::groupNotFound(unknown)},
        {"group of another space", foreign, Kind::Flow, flowConfig({"A"}), Error::sessionMismatch(space, otherSpace)},
        {"flow to calendar", flow, Kind::Calendar, calendarConfig(), Error::unsupportedBlockKind("calendar")},
        {"calendar to flow", calendar, Kind::Flow, flowConfig({"A"}), Error::unsupportedBlockKind("flow")},
        {"child group to block", child, Kind::Flow, flowConfig({"A"}), Error::blockMustBeTopLevel(child)},
        {"no configuration", plain, Kind::Flow, std::nullopt, Error::blockConfigNeedsStage()},
        {"flow with repeated stage", plain, Kind::Flow, flowConfig({"A", "A"}), Error::blockConfigNeedsStage()},
        {"flow with calendar settings", plain, Kind::Flow, flowWithCalendar, Error::blockConfigNeedsStage()},
        {"calendar with stages", plain, Kind::Calendar, flowConfig({"A"}), Error::blockConfigNeedsStage()},
        {"flow block given a calendar configuration", flow, Kind::Flow, calendarConfig(),
         Error::blockConfigNeedsStage()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused([&] { store.setGroupKind(c.groupId, c.kind, c.config, space); }, c.expected);
    }
}

// --- block configuration ------------------------------------------------------------------------------------------

TEST_F(SessionStoreBlocksTest, DroppedStageMovesItsMembersToTheEndOfTheUnsortedLane)
{
    // Stage B disappears from the configuration, and its members go behind u1, which has order 1.
    // They keep their old lane order: b3a and b3z, tied at 3, take 2 and 3, and b5 takes 4.
    const QString block = flowBlock({"A", "B"});
    const QString u0 = card({.groupId = block, .slotOrder = 0});
    const QString u1 = childGroup(block, std::nullopt, 1);
    const QString keptA = card({.groupId = block, .slot = QStringLiteral("A"), .slotOrder = 0});
    // Stage B: orders with a tie, broken by id.
    const QString b5 = card({.groupId = block, .slot = QStringLiteral("B"), .slotOrder = 5});
    // Created before b3a although its id sorts after A-CARD, so breaking the tie by creation order
    // would give the wrong result.
    const QString b3z = childGroup(block, QStringLiteral("B"), 3, QStringLiteral("Z-GROUP"));
    const QString b3a = card({.groupId = block, .slot = QStringLiteral("B"), .slotOrder = 3, .id = "A-CARD"});
    const CardRecord keptBefore = cardRow(keptA);

    store.setBlockConfig(block, flowConfig({"A", "C"}), space);

    EXPECT_EQ(groupRow(block).blockConfig, flowConfig({"A", "C"}));
    EXPECT_EQ(cardRow(u0).slotOrder, 0);
    EXPECT_EQ(groupRow(u1).slotOrder, 1);
    EXPECT_EQ(cardRow(b3a).slotOrder, 2);
    EXPECT_EQ(groupRow(b3z).slotOrder, 3);
    EXPECT_EQ(cardRow(b5).slotOrder, 4);
    for (const QString &id : {b3a, b5}) {
        EXPECT_EQ(cardRow(id).slot, std::nullopt);
        EXPECT_EQ(cardRow(id).slotEnteredAt, std::nullopt);
    }
    EXPECT_EQ(groupRow(b3z).slot, std::nullopt);
    EXPECT_EQ(groupRow(b3z).slotEnteredAt, std::nullopt);
    EXPECT_EQ(cardRow(keptA), keptBefore);
}

// With no member in the unsorted lane there is no last order to count on from, so the first orphan
// gets 0. Its old order 8 in stage B is not carried over.
TEST_F(SessionStoreBlocksTest, OrphansStartAtZeroInAnEmptyUnsortedLane)
{
    const QString block = flowBlock({"A", "B"});
    const QString b = card({.groupId = block, .slot = QStringLiteral("B"), .slotOrder = 8});
    store.setBlockConfig(block, flowConfig({"A"}), space);
    EXPECT_EQ(cardRow(b).slotOrder, 0);
    EXPECT_EQ(cardRow(b).slot, std::nullopt);
}

// The day lanes of a calendar are not listed in its configuration as the stages of a flow are.
// Emptying lanes that the configuration does not name, as is done for a flow, would take the card
// off its day.
TEST_F(SessionStoreBlocksTest, CalendarConfigurationLeavesTheDayLanesAlone)
{
    const QString block = calendarBlock();
    const QString onDay = card({.groupId = block, .slot = QStringLiteral("2023-01-09"), .slotOrder = 2});
    const CardRecord before = cardRow(onDay);
    BlockConfig week = calendarConfig();
    week.calendar->mode = CalendarBlockConfiguration::Mode::Week;
    week.calendar->focusedSlot = QStringLiteral("earlier");

    store.setBlockConfig(block, week, space);

    EXPECT_EQ(groupRow(block).blockConfig, week);
    EXPECT_EQ(cardRow(onDay), before);
}

TEST_F(SessionStoreBlocksTest, BlockConfigurationRefusesBadInputAndChangesNothing)
{
    const QString plain = plainGroup(1);
    const QString flow = flowBlock({"A"});
    card({.groupId = flow, .slot = QStringLiteral("A")});
    const QString calendar = calendarBlock();
    const QString foreign = insert(groupRecord(0, otherSpace));
    const QString unknown = newIdentifier();
    BlockConfig calendarWithStage = calendarConfig();
    calendarWithStage.stages = flowConfig({"A"}).stages;
    BlockConfig flowWithCalendar = flowConfig({"B"});
    flowWithCalendar.calendar = calendarConfig().calendar;

    struct Case
    {
        const char *name;
        QString groupId;
        BlockConfig config;
        Error expected;
    };
    // The error for the plain group names the kind the group has, while the one from setGroupKind
    // names the kind asked for. An empty BlockConfig fits neither block kind, as a calendar needs
    // its settings and a flow needs a stage.
    const std::vector<Case> cases = {
        {"unknown group", unknown, flowConfig({"A"}), Error::groupNotFound(unknown)},
        {"group of another space", foreign, flowConfig({"A"}), Error::sessionMismatch(space, otherSpace)},
        {"plain group", plain, flowConfig({"A"}), Error::unsupportedBlockKind("plain")},
        {"calendar with a stage", calendar, calendarWithStage, Error::blockConfigNeedsStage()},
        {"calendar without settings", calendar, BlockConfig(), Error::blockConfigNeedsStage()},
        {"flow without stages", flow, BlockConfig(), Error::blockConfigNeedsStage()},
        {"flow with calendar settings", flow, flowWithCalendar, Error::blockConfigNeedsStage()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused([&] { store.setBlockConfig(c.groupId, c.config, space); }, c.expected);
    }
}

// --- nesting ----------------------------------------------------------------------------------------------------

TEST_F(SessionStoreBlocksTest, NestingIntoABlockCollapsesAndQueuesTheGroupLast)
{
    // The unsorted lane ends at 4, so the newcomer gets 4 + 1 = 5; the child at 11 is in stage A
    // and does not count. Its z goes from 8 to the block's 3, because a child group takes the z of
    // its root, and it is collapsed because groups in blocks stay that way.
    const QString block = flowBlock({"A"}, 3);
    card({.groupId = block, .slotOrder = 0});
    childGroup(block, std::nullopt, 4);
    childGroup(block, QStringLiteral("A"), 11);
    GroupRecord group = groupRecord(8);
    group.stowAnchor = anchor();
    insert(group);
    const QString member = card({.groupId = group.id, .zOrder = 2});
    const CardRecord memberBefore = cardRow(member);

    store.setGroupParent(group.id, block, space);

    const GroupRecord nested = groupRow(group.id);
    EXPECT_EQ(nested.parentId, block);
    EXPECT_TRUE(nested.collapsed);
    EXPECT_EQ(nested.slot, std::nullopt);
    EXPECT_EQ(nested.slotOrder, 5);
    EXPECT_EQ(nested.zOrder, 3);
    EXPECT_EQ(nested.stowAnchor, std::nullopt);
    EXPECT_TRUE(groupRow(block).summaryStale);
    EXPECT_EQ(cardRow(member), memberBefore); // cards keep group, place and z-order
}

// A plain group has no lanes, so the order 3 is reset to 0, and the z follows the new root from 2
// to 6. Both parents changed their content and must be marked stale, while the bystander shows
// that the mark does not go to unrelated groups.
TEST_F(SessionStoreBlocksTest, MovingBetweenPlainGroupsKeepsTheCollapsedFlagAndMarksBothParents)
{
    const QString former = plainGroup(2);
    const QString target = plainGroup(6);
    const QString bystander = plainGroup(9);
    GroupRecord group = groupRecord(2);
    group.parentId = former;
    group.slotOrder = 3;
    insert(group);

    store.setGroupParent(group.id, target, space);

    const GroupRecord nested = groupRow(group.id);
    EXPECT_EQ(nested.parentId, target);
    EXPECT_FALSE(nested.collapsed);
    EXPECT_EQ(nested.slotOrder, 0);
    EXPECT_EQ(nested.zOrder, 6);
    EXPECT_TRUE(groupRow(former).summaryStale);
    EXPECT_TRUE(groupRow(target).summaryStale);
    EXPECT_FALSE(groupRow(bystander).summaryStale);
}

// Leaving for the canvas clears slot, order and entry time, which belong to the lane, but neither
// expands nor raises the group. In stage A the orders were 0, 1 and 2; with 1 gone, last moves
// from 2 to 1 so that the lane has no gap.
TEST_F(SessionStoreBlocksTest, OntoTheCanvasAChildKeepsItsLookAndTheBlockClosesItsLane)
{
    const QString block = flowBlock({"A"}, 4);
    const QString first = card({.groupId = block, .slot = QStringLiteral("A"), .slotOrder = 0});
    GroupRecord leaving = groupRecord(4);
    leaving.parentId = block;
    leaving.collapsed = true;
    leaving.slot = QStringLiteral("A");
    leaving.slotOrder = 1;
    leaving.slotEnteredAt = at(3);
    insert(leaving);
    const QString last = childGroup(block, QStringLiteral("A"), 2);

    store.setGroupParent(leaving.id, std::nullopt, space);

    const GroupRecord out = groupRow(leaving.id);
    EXPECT_EQ(out.parentId, std::nullopt);
    EXPECT_EQ(out.slot, std::nullopt);
    EXPECT_EQ(out.slotOrder, 0);
    EXPECT_EQ(out.slotEnteredAt, std::nullopt);
    EXPECT_TRUE(out.collapsed);
    EXPECT_EQ(out.zOrder, 4);
    EXPECT_EQ(cardRow(first).slotOrder, 0);
    EXPECT_EQ(groupRow(last).slotOrder, 1);
    EXPECT_TRUE(groupRow(block).summaryStale);
}

// The parent stays the same, yet the call has an effect: the group goes behind the other one and
// the block is marked stale. Only the relative order is checked, so the test does not fix the
// number the group ends up with.
TEST_F(SessionStoreBlocksTest, RenestingIntoTheSameBlockMovesTheGroupToTheEndOfTheUnsortedLane)
{
    const QString block = flowBlock({"A"});
    const QString group = childGroup(block, std::nullopt, 0);
    const QString other = childGroup(block, std::nullopt, 1);

    store.setGroupParent(group, block, space);

    EXPECT_GT(groupRow(group).slotOrder, groupRow(other).slotOrder);
    EXPECT_EQ(groupRow(group).slot, std::nullopt);
    EXPECT_TRUE(groupRow(block).summaryStale);
}

TEST_F(SessionStoreBlocksTest, NestingFromTheTopLevelConsumesOnlyThatGroupsAnchor)
{
    GroupRecord group = groupRecord(1);
    group.stowAnchor = anchor();
    insert(group);
    // Carries the same anchor as the moved group, so clearing anchors without regard to the group
    // id would be noticed.
    GroupRecord bystander = groupRecord(2);
    bystander.stowAnchor = anchor();
    insert(bystander);
    const QString target = plainGroup(3);

    store.setGroupParent(group.id, target, space);

    EXPECT_EQ(groupRow(group.id).stowAnchor, std::nullopt);
    EXPECT_EQ(groupRow(bystander.id).stowAnchor, anchor());
}

TEST_F(SessionStoreBlocksTest, NestingRefusesBadInputAndChangesNothing)
{
    const QString topLevel = plainGroup(1);
    // Already lies on the canvas, and asking to put it there is still refused because it has a
    // child, not accepted as a call without effect.
    const QString withChildren = plainGroup(2);
    const QString child = plainGroup(2, withChildren);
    const QString block = flowBlock({"A"});
    const QString foreign = insert(groupRecord(0, otherSpace));
    const QString unknown = newIdentifier();

    struct Case
    {
        const char *name;
        QString groupId;
        std::optional<QString> parentId;
        Error expected;
    };
    // These rules keep setGroupParent from building a third level: the new parent may not be a
    // child, and the group may not have children. parentMustBeTopLevel carries the id of whichever
    // breaks the rule, or of a block that is to be nested. A block into itself gets this error and
    // not groupNotDroppable, so the block check wins over the self check.
    const std::vector<Case> cases = {
        {"unknown group", unknown, topLevel, Error::groupNotFound(unknown)},
        {"group of another space", foreign, std::nullopt, Error::sessionMismatch(space, otherSpace)},
        {"into itself", topLevel, topLevel, Error::groupNotDroppable(topLevel)},
        {"into a child group", topLevel, child, Error::parentMustBeTopLevel(child)},
        {"a group with children", withChildren, topLevel, Error::parentMustBeTopLevel(withChildren)},
        {"a group with children onto the canvas", withChildren, std::nullopt,
         Error::parentMustBeTopLevel(withChildren)},
        {"a block", block, topLevel, Error::parentMustBeTopLevel(block)},
        {"a block into itself", block, block, Error::parentMustBeTopLevel(block)},
        {"unknown parent", topLevel, unknown, Error::groupNotFound(unknown)},
        {"parent of another space", topLevel, foreign, Error::sessionMismatch(space, otherSpace)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused([&] { store.setGroupParent(c.groupId, c.parentId, space); }, c.expected);
    }
}

TEST_F(SessionStoreBlocksTest, AFullUnsortedLaneTakesNoFurtherGroup)
{
    const QString block = flowBlock({"A"});
    // The lane already ends at the largest qint64, and an order one higher cannot be stored.
    // Wrapping to a negative number would put the newcomer first instead of last.
    card({.groupId = block, .slotOrder = std::numeric_limits<qint64>::max()});
    GroupRecord group = groupRecord(1);
    group.stowAnchor = anchor(); // consumed on the way, and back after the refusal
    insert(group);
    expectRefused([&] { store.setGroupParent(group.id, block, space); }, Error::slotStageNotFound(QString()));
}

// --- collapsing -------------------------------------------------------------------------------------------------

TEST_F(SessionStoreBlocksTest, ChildrenOfBlocksStayCollapsed)
{
    const QString block = calendarBlock();
    GroupRecord child = groupRecord();
    child.parentId = block;
    insert(child);

    store.setGroupCollapsed(child.id, true, space, false);
    EXPECT_TRUE(groupRow(child.id).collapsed);

    // Expanding is turned down without an error, so the snapshots are compared here directly;
    // expectRefused would wait for an error that does not come.
    const QStringList before = snapshot();
    store.setGroupCollapsed(child.id, false, space, true);
    EXPECT_EQ(snapshot(), before);
}

// The anchor is on the root, while the call names its child. It is cleared when two things hold:
// the flag really changes and consuming is set. The third and fourth cases each break one of them
// and keep the anchor.
TEST_F(SessionStoreBlocksTest, CollapsingConsumesTheRootsStowAnchorOnlyWhenTheFlagChanges)
{
    struct Case
    {
        const char *name;
        bool startCollapsed;
        bool collapse;
        bool consuming;
        bool anchorCleared;
    };
    const Case cases[] = {
        {"changed, consuming", false, true, true, true},
        {"expanded, consuming", true, false, true, true},
        {"unchanged, consuming", true, true, true, false},
        {"changed, not consuming", false, true, false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each pass builds its own root and child, because the calls before it have already
        // changed theirs.
        GroupRecord root = groupRecord(1);
        root.stowAnchor = anchor();
        insert(root);
        GroupRecord child = groupRecord(1);
        child.parentId = root.id;
        child.collapsed = c.startCollapsed;
        insert(child);

        store.setGroupCollapsed(child.id, c.collapse, space, c.consuming);

        EXPECT_EQ(groupRow(child.id).collapsed, c.collapse);
        EXPECT_EQ(groupRow(root.id).stowAnchor.has_value(), !c.anchorCleared);
    }
}

// A group that does not exist and one that lives in another space are told apart by their errors,
// and the mismatch names the caller's space first.
TEST_F(SessionStoreBlocksTest, CollapsingRefusesUnknownGroupsAndGroupsOfAnotherSpace)
{
    const QString foreign = insert(groupRecord(0, otherSpace));
    const QString unknown = newIdentifier();
    expectRefused([&] { store.setGroupCollapsed(unknown, true, space, true); }, Error::groupNotFound(unknown));
    expectRefused([&] { store.setGroupCollapsed(foreign, true, space, true); },
                  Error::sessionMismatch(space, otherSpace));
}

} // namespace
} // namespace zelvo::test
