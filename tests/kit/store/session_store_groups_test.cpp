/*
 * Exercises the group operations of SessionStore against a database: creating groups and blocks,
 * gathering cards into a group, ungrouping, deleting, setting fields and storing summaries. A
 * typical test arranges rows through fixture helpers such as plainGroup, flowBlock and card, calls
 * the store, then reads the rows back with groupRow and cardRow and compares them. Refused calls
 * go through expectRefused, which compares snapshots taken around the call, so a partial write
 * fails the test as surely as a wrong error. Rows stay in the database from one table case to the
 * next within a test, so a case that depends on the space's top must clear them first.
 */
#include "group_fixture.h"

#include "kit/base/canonical_language.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace zelvo::test {
namespace {

using Error = SessionStore::StoreError;
using Kind = GroupRecord::Kind;

// No stacking or lane number can follow this one in a signed 64-bit column, so a row holding it
// makes the next "highest plus one" impossible.
constexpr qint64 kLargest = std::numeric_limits<qint64>::max();

// Adds shortcuts for the two common shapes of createGroup call and a check for refused calls, so
// that a test states only the values it is about.
class SessionStoreGroupsTest : public GroupFixture
{
protected:
    // Fixes the name, geometry and source and passes no parent. The default config is an empty
    // optional, which suits a plain group; a flow or calendar block needs one passed in or the
    // store refuses the call.
    GroupRecord createTopLevel(Kind kind = Kind::Plain, const std::optional<BlockConfig> &config = {})
    {
        return store.createGroup(space, QStringLiteral("New"), Source::User, std::nullopt, 10, 20, 300, 200, kind,
                                 config, false);
    }
    // The kind is fixed to Plain because the store refuses a flow or calendar block that has a
    // parent.
    GroupRecord createChild(const QString &parentId)
    {
        return store.createGroup(space, QStringLiteral("Child"), Source::Ai, parentId, 0, 0, 50, 50, Kind::Plain,
                                 std::nullopt, true);
    }

    /// Runs `body`, expects `expected` and no change to any canvas row.
    void expectRefused(const std::function<void()> &body, const Error &expected)
    {
        // Must be taken before the body runs. Comparing it with a second snapshot catches writes
        // made before the error was raised and not rolled back.
        const QStringList before = snapshot();
        expectStoreError(body, expected);
        EXPECT_EQ(snapshot(), before) << "a refused call changed the database";
    }
};

// --- creating groups and blocks ---------------------------------------------------------------------------------

TEST_F(SessionStoreGroupsTest, NewGroupHasTheDefaultsOfEveryNewGroupAndIsStoredAsReturned)
{
    const GroupRecord created = store.createGroup(space, QStringLiteral("Receipts"), Source::Ai, std::nullopt, 1.5, 2.5,
                                                  300, 200, Kind::Plain, std::nullopt, true);

    // Starts from a default record, so each field not assigned below is expected to hold its
    // default. A new field with a different initial value in createGroup would fail here.
    GroupRecord expected;
    // The store generates the id, so it is copied from the result here and only its form is
    // checked at the end.
    expected.id = created.id;
    expected.sessionId = space;
    expected.name = QStringLiteral("Receipts");
    expected.nameSource = Source::Ai;
    expected.action = GroupRecord::Action::Move;
    expected.x = 1.5;
    expected.y = 2.5;
    expected.w = 300;
    expected.h = 200;
    expected.collapsed = true;
    // In an empty space the top counts as 0, so the first group gets 1.
    expected.zOrder = 1;
    EXPECT_EQ(created, expected);
    // The returned record and the stored row are compared separately, because a value could be
    // right in memory and still be lost or altered on the way to the table.
    EXPECT_EQ(groupRow(created.id), created);
    // Equality with its own upper-case form means the id holds no lower-case letters; digits and
    // hyphens are unaffected by toUpper.
    EXPECT_EQ(created.id, created.id.toUpper());
    EXPECT_EQ(created.id.size(), 36);
}

// A new top-level group gets one more than the highest number among the loose cards and top-level
// groups of its own space. Cards inside groups and child groups are left out, since their numbers
// do not place them on the canvas directly.
TEST_F(SessionStoreGroupsTest, StackingNumberOfNewGroups)
{
    struct Case
    {
        const char *name;
        std::function<void()> arrange;
        qint64 expectedZ;
    };
    // Each case holds one candidate for the top and the number that follows. With a group at 3 and
    // a card at 40 inside it the answer is 4, not 41. With a single loose card at -5 it is -4, so
    // the 0 used for an empty space is not a lower limit.
    const std::vector<Case> cases = {
        {"empty space", [] {}, 1},
        {"loose card on top", [&] { card({.zOrder = 12}); }, 13},
        {"group on top", [&] { plainGroup(12); }, 13},
        {"grouped card does not count", [&] { card({.groupId = plainGroup(3), .zOrder = 40}); }, 4},
        {"child group does not count",
         [&] {
             // The child's own 50 must be ignored; only its parent at 2 counts, which gives 3.
             GroupRecord child = groupRecord(50);
             child.parentId = plainGroup(2);
             insert(child);
         },
         3},
        {"other space does not count", [&] { insert(groupRecord(30, otherSpace)); }, 1},
        {"negative top", [&] { card({.zOrder = -5}); }, -4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The group created by the previous case would otherwise count towards the top and shift
        // the expected number. The deletes have no condition, so they also remove the rows put
        // into the other space.
        queue->write([](Database &db) {
            db.execute("DELETE FROM cards");
            db.execute("DELETE FROM groups");
        });
        c.arrange();
        EXPECT_EQ(createTopLevel().zOrder, c.expectedZ);
    }
}

TEST_F(SessionStoreGroupsTest, ChildGroupJoinsItsParentsIslandWhateverTheTop)
{
    // The loose card at 12 would send a top-level group to 13. The child takes its parent's 5
    // instead, so the parent and its children share one level in the stack.
    const QString parent = plainGroup(5);
    card({.zOrder = 12});

    const GroupRecord child = createChild(parent);

    EXPECT_EQ(child.zOrder, 5);
    EXPECT_EQ(child.parentId, parent);
    EXPECT_EQ(child.slotOrder, 0);
    EXPECT_EQ(groupRow(child.id), child);
}

TEST_F(SessionStoreGroupsTest, ChildOfABlockGoesLastInTheUnsortedLane)
{
    // The unsorted lane holds the members without a slot. Here it has orders 0 and 1, so the new
    // child gets 2, while the card at 9 and the child group at 7 in stage A are ignored.
    const QString block = flowBlock({"A"}, 4);
    card({.groupId = block, .slotOrder = 0});
    card({.groupId = block, .slotOrder = 1});
    // Members of a stage do not count, however large their order.
    card({.groupId = block, .slot = QStringLiteral("A"), .slotOrder = 9});
    childGroup(block, QStringLiteral("A"), 7);
    // Read before the call so that the whole row can be compared afterwards: adding an empty child
    // must not mark the block's summary as stale.
    const GroupRecord blockBefore = groupRow(block);

    const GroupRecord child = createChild(block);

    EXPECT_EQ(child.slotOrder, 2);
    EXPECT_EQ(child.slot, std::nullopt);
    EXPECT_EQ(child.slotEnteredAt, std::nullopt);
    EXPECT_EQ(child.zOrder, 4);
    // Nothing else is written: not the block's summary, not its members' lanes.
    EXPECT_EQ(groupRow(block), blockBefore);
}

TEST_F(SessionStoreGroupsTest, ChildOfABlockWithAnEmptyUnsortedLaneGetsOrderZero)
{
    const QString block = calendarBlock();
    // This member sits in a dated slot, so its order 3 does not count and the unsorted lane is
    // still empty.
    childGroup(block, QStringLiteral("2024-05-02"), 3);
    EXPECT_EQ(createChild(block).slotOrder, 0);
}

TEST_F(SessionStoreGroupsTest, BlocksKeepTheirConfigurationAndPlainGroupsStoreNone)
{
    const GroupRecord flow = createTopLevel(Kind::Flow, flowConfig({"A", "B"}));
    const GroupRecord calendar = createTopLevel(Kind::Calendar, calendarConfig());
    // A configuration passed along with a plain kind is dropped without an error, unlike a missing
    // or malformed one for a block.
    const GroupRecord plain = createTopLevel(Kind::Plain, flowConfig({"A"}));

    EXPECT_EQ(groupRow(flow.id).blockConfig, flowConfig({"A", "B"}));
    EXPECT_EQ(groupRow(flow.id).kind, Kind::Flow);
    EXPECT_EQ(groupRow(calendar.id).blockConfig, calendarConfig());
    EXPECT_EQ(plain.blockConfig, std::nullopt);
    EXPECT_EQ(groupRow(plain.id).blockConfig, std::nullopt);
    // Each new top-level group lands above the one before.
    EXPECT_EQ(flow.zOrder, 1);
    EXPECT_EQ(calendar.zOrder, 2);
    EXPECT_EQ(plain.zOrder, 3);
}

TEST_F(SessionStoreGroupsTest, CreateGroupRefusesBadInputAndChangesNothing)
{
    const QString topLevel = plainGroup(1);
    // A child of a top-level group, used below to show that createGroup accepts only top-level
    // groups as parents.
    const QString child = plainGroup(1, topLevel);
    const QString foreign = insert(groupRecord(0, otherSpace));
    const QString unknown = newIdentifier();
    // This and the calendar variant below combine parts of two configurations that are valid on
    // their own, so the refusal can only come from mixing stages with calendar settings.
    BlockConfig flowWithCalendar = flowConfig({"A"});
    flowWithCalendar.calendar = calendarConfig().calendar;
    BlockConfig calendarWithStage = calendarConfig();
    calendarWithStage.stages = flowConfig({"A"}).stages;

    struct Case
    {
        const char *name;
        QString sessionId;
        std::optional<QString> parentId;
        Kind kind;
        std::optional<BlockConfig> config;
        Error expected;
    };
    // Some cases break more than one rule to fix which error wins. A flow block with a parent and
    // no configuration reports the parent, so that check has to stay ahead of the configuration
    // check.
    const std::vector<Case> cases = {
        {"unknown space", unknown, std::nullopt, Kind::Plain, std::nullopt, Error::sessionNotFound(unknown)},
        {"block with parent, checked before its configuration", space, topLevel, Kind::Flow, std::nullopt,
         Error::blockMustBeTopLevel(topLevel)},
        {"calendar block with parent", space, topLevel, Kind::Calendar, calendarConfig(),
         Error::blockMustBeTopLevel(topLevel)},
        {"flow without configuration", space, std::nullopt, Kind::Flow, std::nullopt, Error::blockConfigNeedsStage()},
        {"flow without stages", space, std::nullopt, Kind::Flow, BlockConfig(), Error::blockConfigNeedsStage()},
        {"flow with two stages of one id", space, std::nullopt, Kind::Flow, flowConfig({"A", "B", "A"}),
         Error::blockConfigNeedsStage()},
        {"flow with calendar settings", space, std::nullopt, Kind::Flow, flowWithCalendar,
         Error::blockConfigNeedsStage()},
        {"calendar with a stage", space, std::nullopt, Kind::Calendar, calendarWithStage,
         Error::blockConfigNeedsStage()},
        {"calendar without settings", space, std::nullopt, Kind::Calendar, BlockConfig(),
         Error::blockConfigNeedsStage()},
        {"unknown parent", space, unknown, Kind::Plain, std::nullopt, Error::groupNotFound(unknown)},
        {"parent of another space", space, foreign, Kind::Plain, std::nullopt,
         Error::sessionMismatch(space, otherSpace)},
        {"parent that is a child", space, child, Kind::Plain, std::nullopt, Error::parentMustBeTopLevel(child)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectRefused(
            [&] {
                // Name, source and geometry are the same acceptable values throughout, so the
                // error depends only on the fields of the case.
                store.createGroup(c.sessionId, QStringLiteral("X"), Source::User, c.parentId, 0, 0, 10, 10, c.kind,
                                  c.config, false);
            },
            c.expected);
    }
}

TEST_F(SessionStoreGroupsTest, OrdersThatWouldOverflowAreRefusedNotWrapped)
{
    // The loose card already holds the largest number, so anything placed on top of it would need
    // a value that does not exist.
    card({.zOrder = kLargest});
    expectRefused([&] { createTopLevel(); }, Error::zOrderExhausted(space));
    expectRefused(
        [&] {
            store.createGroupWithMembers(space, QStringLiteral("X"), Source::User, 0, 0, 10, 10, false, {});
        },
        Error::zOrderExhausted(space));

    // A child still joins its parent's island, but a full unsorted lane cannot take one more member.
    queue->write([](Database &db) { db.execute("DELETE FROM cards"); });
    // With the cards gone the space's top is low again, so the next refusal comes from the lane
    // alone.
    const QString block = flowBlock({"A"});
    // Occupies the last possible order in the unsorted lane; a new child would need one more.
    card({.groupId = block, .slotOrder = kLargest});
    // A full lane is reported by a different error from a full stack: slotStageNotFound instead of
    // zOrderExhausted.
    expectRefused([&] { createChild(block); }, Error::slotStageNotFound(QString()));
}

// --- a group around cards ---------------------------------------------------------------------------------------

TEST_F(SessionStoreGroupsTest, GroupWithMembersPlacesEachMemberExactly)
{
    // The former block holds a, b and c at orders 0, 1 and 2. Taking b from the middle leaves a
    // gap, which shows whether the lane it left is renumbered.
    const QString former = flowBlock({"A"}, 2);
    const QString a = card({.groupId = former, .slotOrder = 0});
    const QString b = card({.groupId = former, .slotOrder = 1});
    const QString c = card({.groupId = former, .slotOrder = 2});
    // The highest loose card, at 9, so the new group must land at 10. That number is fixed even
    // though this card then moves into the group.
    const QString loose = card({.x = 5, .y = 6, .zOrder = 9});

    // Each member entry carries the card's id, its new x and y and its stacking number inside the
    // group. Those numbers are stored as given, negative ones included, and are not renumbered.
    const GroupRecord group = store.createGroupWithMembers(
        space, QStringLiteral("Picked"), Source::Ai, 100, 100, 400, 300, false,
        {{b, 110, 120, 3}, {loose, 130, 140, -2}});

    EXPECT_EQ(group.zOrder, 10);
    EXPECT_EQ(group.kind, Kind::Plain);
    EXPECT_EQ(group.parentId, std::nullopt);
    // The returned record describes the group at insertion, before placing the members marks its
    // summary stale. A caller that needs the current flag has to read the row again.
    EXPECT_FALSE(group.summaryStale); // as inserted
    EXPECT_TRUE(groupRow(group.id).summaryStale);

    const struct
    {
        QString id;
        double x, y;
        qint64 z;
    } expected[] = {{b, 110, 120, 3}, {loose, 130, 140, -2}};
    for (const auto &e : expected) {
        const CardRecord row = cardRow(e.id);
        EXPECT_EQ(row.groupId, group.id);
        EXPECT_EQ(row.x, e.x);
        EXPECT_EQ(row.y, e.y);
        EXPECT_EQ(row.zOrder, e.z);
        EXPECT_EQ(row.slot, std::nullopt);
        // b had order 1 in the block's lane. It must be reset, since a plain group has no lanes.
        EXPECT_EQ(row.slotOrder, 0);
    }
    // The block that lost b is marked and its lane closed up.
    EXPECT_TRUE(groupRow(former).summaryStale);
    EXPECT_EQ(cardRow(a).slotOrder, 0);
    // c moves from 2 to 1 to fill the place b left, while a stays at 0.
    EXPECT_EQ(cardRow(c).slotOrder, 1);
}

TEST_F(SessionStoreGroupsTest, GroupWithoutMembersIsAnEmptyPlainGroupOnTop)
{
    plainGroup(7);
    const GroupRecord group =
        store.createGroupWithMembers(space, QStringLiteral("Empty"), Source::User, 0, 0, 10, 10, true, {});
    EXPECT_EQ(group.zOrder, 8);
    EXPECT_TRUE(group.collapsed);
    // With no members to place nothing marks the summary stale, so here the returned record and
    // the stored row agree completely.
    EXPECT_EQ(groupRow(group.id), group);
    EXPECT_TRUE(store.memberCardIds(group.id).isEmpty());
}

TEST_F(SessionStoreGroupsTest, GroupWithMembersRefusesBadMembersAndChangesNothing)
{
    const QString mine = card({.zOrder = 1});
    const QString foreign = card({}, otherSpace);
    const QString unknown = newIdentifier();
    // Returns a closure for expectRefused to run later. It captures the ids by copy, so it does
    // not depend on the parameters of this lambda, which are gone once it returns.
    const auto create = [&](const QString &sessionId, const QString &memberId) {
        return [=, this] {
            // The valid card comes first and the tested one second. If the store moved cards while
            // still checking the list, the first card would already have changed and the snapshot
            // would show it.
            store.createGroupWithMembers(sessionId, QStringLiteral("X"), Source::User, 0, 0, 10, 10, false,
                                         {{mine, 1, 1, 1}, {memberId, 2, 2, 2}});
        };
    };
    expectRefused(create(space, unknown), Error::cardNotFound(unknown));
    expectRefused(create(space, foreign), Error::sessionMismatch(space, otherSpace));
    // Both entries name the same valid card here, yet the unknown space is what gets reported.
    expectRefused(create(unknown, mine), Error::sessionNotFound(unknown));
}

// --- ungrouping -------------------------------------------------------------------------------------------------

TEST_F(SessionStoreGroupsTest, UngroupedCardsStackAboveTheTopInVisualOrder)
{
    // Visual order compares the groups' stacking numbers first and the cards' own numbers second.
    // That gives inLowerLow (2, 4), inLowerHigh (2, 5) and inUpper (6, 1), although inUpper has
    // the smallest number of its own.
    const QString lower = plainGroup(2);
    const QString upper = plainGroup(6);
    const QString inUpper = card({.groupId = upper, .x = 7, .y = 8, .zOrder = 1});
    const QString inLowerHigh = card({.groupId = lower, .zOrder = 5});
    const QString inLowerLow = card({.groupId = lower, .zOrder = 4});
    const QString loose = card({.x = 3, .y = 4, .zOrder = 10});

    // Duplicates count once; a loose card is passed over.
    store.ungroupCards({inUpper, loose, inLowerHigh, inLowerLow, inUpper}, space, false);

    // The top of the space is the loose card at 10, so the freed cards take 11, 12 and 13 in
    // visual order, not in the order of the list.
    EXPECT_EQ(cardRow(inLowerLow).zOrder, 11);
    EXPECT_EQ(cardRow(inLowerHigh).zOrder, 12);
    EXPECT_EQ(cardRow(inUpper).zOrder, 13);
    EXPECT_EQ(cardRow(loose).zOrder, 10);
    EXPECT_EQ(cardRow(loose).x, 3);
    EXPECT_EQ(cardRow(inUpper).groupId, std::nullopt);
    // Position is kept as it was; ungrouping changes membership and stacking but does not move the
    // card.
    EXPECT_EQ(cardRow(inUpper).x, 7);
    EXPECT_TRUE(groupRow(lower).summaryStale);
    EXPECT_TRUE(groupRow(upper).summaryStale);
}

TEST_F(SessionStoreGroupsTest, UngroupPreservingOrderKeepsOneIslandsNumbersAndRenumbersSeveral)
{
    // The root and its child form one island, so cards taken from both still count as coming from
    // a single one and keep their 30 and 20.
    const QString root = plainGroup(5);
    const QString child = plainGroup(5, root);
    const QString other = plainGroup(1);
    const QString a = card({.groupId = root, .zOrder = 30});
    const QString b = card({.groupId = child, .zOrder = 20});
    const QString c = card({.groupId = other, .zOrder = 9});

    store.ungroupCards({a, b}, space, true);
    EXPECT_EQ(cardRow(a).zOrder, 30);
    EXPECT_EQ(cardRow(b).zOrder, 20);
    EXPECT_EQ(cardRow(b).groupId, std::nullopt);
    EXPECT_TRUE(groupRow(root).summaryStale); // marked upward from the child

    const QString d = card({.groupId = root, .zOrder = 1});
    // c comes first because its group is at 1 and d's is at 5, although c's own number 9 is larger
    // than d's 1. Numbering starts at 0 whatever else is loose: a and b are already out with 30
    // and 20 and do not raise it.
    store.ungroupCards({d, c}, space, true);
    // Several islands: 0, 1, … in visual order (the lower island first).
    EXPECT_EQ(cardRow(c).zOrder, 0);
    EXPECT_EQ(cardRow(d).zOrder, 1);
}

TEST_F(SessionStoreGroupsTest, UngroupClearsLanesAndClosesTheBlocksGaps)
{
    const QString block = flowBlock({"A"});
    // Three cards fill stage A without gaps. Removing the middle one must clear its slot fields
    // and move the third from 2 to 1.
    const QString first = card({.groupId = block, .slot = QStringLiteral("A"), .slotOrder = 0});
    const QString second = card({.groupId = block, .slot = QStringLiteral("A"), .slotOrder = 1});
    const QString third = card({.groupId = block, .slot = QStringLiteral("A"), .slotOrder = 2});

    store.ungroupCards({second}, space, false);

    const CardRecord out = cardRow(second);
    EXPECT_EQ(out.slot, std::nullopt);
    EXPECT_EQ(out.slotOrder, 0);
    EXPECT_EQ(out.slotEnteredAt, std::nullopt);
    EXPECT_EQ(cardRow(first).slotOrder, 0);
    EXPECT_EQ(cardRow(third).slotOrder, 1);
}

TEST_F(SessionStoreGroupsTest, UngroupRefusesBadInputAndChangesNothing)
{
    const QString group = plainGroup(1);
    const QString mine = card({.groupId = group});
    const QString foreign = card({}, otherSpace);
    const QString unknown = newIdentifier();

    // A valid card precedes the bad one in both lists, so the snapshot shows whether anything was
    // ungrouped before the whole list had been checked.
    expectRefused([&] { store.ungroupCards({mine, unknown}, space, false); }, Error::cardNotFound(unknown));
    expectRefused([&] { store.ungroupCards({mine, foreign}, space, true); }, Error::sessionMismatch(space, otherSpace));
    expectRefused([&] { store.ungroupCards({}, unknown, false); }, Error::sessionNotFound(unknown));
    // An empty list only checks the space.
    const QStringList before = snapshot();
    store.ungroupCards({}, space, false);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(SessionStoreGroupsTest, UngroupAboveTheLargestOrderIsRefused)
{
    const QString group = plainGroup(1);
    // Freed above the top, this card would need a number beyond the largest one, so the store has
    // to refuse and leave it in its group.
    const QString grouped = card({.groupId = group});
    card({.zOrder = kLargest});
    expectRefused([&] { store.ungroupCards({grouped}, space, false); }, Error::zOrderExhausted(space));
}

// --- deleting ---------------------------------------------------------------------------------------------------

TEST_F(SessionStoreGroupsTest, DeletingAGroupKeepsItsCardsAndThoseOfItsChildren)
{
    // The bystander at 9 is the top of what remains. The freed cards follow it in visual order by
    // their own numbers: inChild (0) gets 10 and inRoot (1) gets 11.
    const QString root = plainGroup(4);
    const QString child = plainGroup(4, root);
    const QString bystander = plainGroup(9);
    const QString inRoot = card({.groupId = root, .x = 1, .y = 2, .zOrder = 1});
    const QString inChild = card({.groupId = child, .x = 3, .y = 4, .zOrder = 0});
    const QString inBystander = card({.groupId = bystander});
    const QString loose = card({.zOrder = 2});

    store.deleteGroup(root, space);

    EXPECT_FALSE(groupExists(root));
    EXPECT_FALSE(groupExists(child));
    EXPECT_TRUE(groupExists(bystander));
    // Only the groups that lose cards may be touched; marking the bystander would make a correct
    // summary look outdated.
    EXPECT_FALSE(groupRow(bystander).summaryStale);
    for (const QString &id : {inRoot, inChild, inBystander, loose})
        EXPECT_TRUE(cardExists(id));
    EXPECT_EQ(cardRow(inRoot).groupId, std::nullopt);
    EXPECT_EQ(cardRow(inChild).groupId, std::nullopt);
    EXPECT_EQ(cardRow(inBystander).groupId, bystander);
    // Above the space's top (9), in visual order, at their places.
    EXPECT_EQ(cardRow(inChild).zOrder, 10);
    EXPECT_EQ(cardRow(inRoot).zOrder, 11);
    EXPECT_EQ(cardRow(inRoot).x, 1);
    EXPECT_EQ(cardRow(inChild).y, 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM file_refs"), 2);
}

TEST_F(SessionStoreGroupsTest, DeletingAChildOfABlockClosesTheGapInItsLane)
{
    const QString block = flowBlock({"A"});
    // Cards and child groups share one sequence in a lane: card 0, group 1, group 2, card 3.
    // Closing the gap therefore has to renumber both tables together, giving 0, 1 and 2 for those
    // that remain.
    const QString first = card({.groupId = block, .slotOrder = 0});
    const QString gone = childGroup(block, std::nullopt, 1);
    const QString kept = childGroup(block, std::nullopt, 2);
    const QString last = card({.groupId = block, .slotOrder = 3});
    // This card ends up loose on the canvas. It does not move up into the block in place of its
    // deleted group.
    const QString inGone = card({.groupId = gone});

    store.deleteGroup(gone, space);

    EXPECT_FALSE(groupExists(gone));
    EXPECT_EQ(cardRow(first).slotOrder, 0);
    EXPECT_EQ(groupRow(kept).slotOrder, 1);
    EXPECT_EQ(cardRow(last).slotOrder, 2);
    EXPECT_EQ(cardRow(inGone).groupId, std::nullopt);
    // The block counts the cards of its child groups as members, so losing inGone makes its
    // summary outdated.
    EXPECT_TRUE(groupRow(block).summaryStale);
}

TEST_F(SessionStoreGroupsTest, DeletingAnEmptyGroupMarksNothing)
{
    const QString parent = plainGroup(1);
    const QString child = plainGroup(1, parent);
    store.deleteGroup(child, space);
    EXPECT_FALSE(groupExists(child));
    // The child held no cards, so the parent's set of member cards is the same as before and its
    // summary still fits.
    EXPECT_FALSE(groupRow(parent).summaryStale);
}

TEST_F(SessionStoreGroupsTest, RemovingAGroupWithItsCardsAnswersThemAndKeepsTheirFiles)
{
    const QString root = plainGroup(4);
    const QString child = plainGroup(4, root);
    const QString a = card({.groupId = root, .x = 1, .y = 2, .zOrder = 3});
    const QString b = card({.groupId = child});
    const QString loose = card({});
    // The rows are read before the removal because the call must return the cards exactly as they
    // were, with group, position and stacking number, although they no longer exist afterwards.
    const CardRecord aBefore = cardRow(a);
    const CardRecord bBefore = cardRow(b);

    const std::vector<CardRecord> removed = store.removeGroupIncludingCards(root, space);

    ASSERT_EQ(removed.size(), 2u);
    // The order of the returned cards is not part of the contract, so either one is accepted.
    EXPECT_TRUE((removed[0] == aBefore && removed[1] == bBefore) || (removed[0] == bBefore && removed[1] == aBefore));
    EXPECT_FALSE(cardExists(a));
    EXPECT_FALSE(cardExists(b));
    EXPECT_TRUE(cardExists(loose));
    EXPECT_FALSE(groupExists(root));
    EXPECT_FALSE(groupExists(child));
    // The cards are deleted but the file row they refer to stays, so other cards can go on using
    // it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM file_refs WHERE id = ?", {ref}), 1);
}

TEST_F(SessionStoreGroupsTest, RemovingAChildDecidesThePlainParentsFate)
{
    struct Case
    {
        const char *name;
        bool parentHasCard;
        bool parentHasOtherChild;
        bool parentSurvives;
    };
    // A plain parent is removed along with its last child only if it has neither a card nor
    // another child left. Either of them is enough to keep it, and it is then marked stale because
    // a member card has gone.
    const Case cases[] = {
        {"only child of an empty parent", false, false, false},
        {"parent with a card of its own", true, false, true},
        {"parent with another child", false, true, true},
    };
    // No cleaning up is needed between cases, since each one makes its own parent and child and
    // looks only at those.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString parent = plainGroup(1);
        const QString child = plainGroup(1, parent);
        card({.groupId = child});
        if (c.parentHasCard)
            card({.groupId = parent});
        if (c.parentHasOtherChild)
            plainGroup(1, parent);

        store.removeGroupIncludingCards(child, space);

        EXPECT_FALSE(groupExists(child));
        EXPECT_EQ(groupExists(parent), c.parentSurvives);
        if (c.parentSurvives) {
            EXPECT_TRUE(groupRow(parent).summaryStale);
        }
    }
}

TEST_F(SessionStoreGroupsTest, RemovingAChildOfABlockKeepsTheBlockAndClosesItsLane)
{
    const QString block = flowBlock({"A"});
    const QString gone = childGroup(block, QStringLiteral("A"), 0);
    const QString kept = childGroup(block, QStringLiteral("A"), 1);
    card({.groupId = gone});

    store.removeGroupIncludingCards(gone, space);

    EXPECT_TRUE(groupExists(block));
    EXPECT_TRUE(groupRow(block).summaryStale);
    // The remaining child moves from 1 to 0 and keeps its stage; closing a gap changes the order
    // but not the lane.
    EXPECT_EQ(groupRow(kept).slotOrder, 0);
    EXPECT_EQ(groupRow(kept).slot, QStringLiteral("A"));
}

// --- guards of the group operations -------------------------------------------------------------------------------

TEST_F(SessionStoreGroupsTest, GroupOperationsRefuseUnknownGroupsAndGroupsOfAnotherSpace)
{
    const QString foreign = insert(groupRecord(0, otherSpace));
    // Gives the foreign group a card, so an operation that touched members before checking the
    // space would show up in the snapshot.
    card({.groupId = foreign}, otherSpace);
    const QString unknown = newIdentifier();

    // Every operation takes only the id and fills in ordinary values for the rest, so the id is
    // the only reason to refuse. An operation added to the store with the same guards belongs in
    // this list.
    const std::vector<std::pair<const char *, std::function<void(const QString &)>>> operations = {
        {"deleteGroup", [&](const QString &id) { store.deleteGroup(id, space); }},
        {"removeGroupIncludingCards", [&](const QString &id) { store.removeGroupIncludingCards(id, space); }},
        {"renameGroup", [&](const QString &id) { store.renameGroup(id, "N", Source::User, space); }},
        {"setGroupDest", [&](const QString &id) { store.setGroupDest(id, "/d", Source::User, space); }},
        {"setGroupAction", [&](const QString &id) { store.setGroupAction(id, GroupRecord::Action::Keep, space); }},
        {"setGroupNote", [&](const QString &id) { store.setGroupNote(id, "n", space); }},
        {"setGroupSummary", [&](const QString &id) { store.setGroupSummary(id, "s", Source::User, space); }},
        {"setGroupColor", [&](const QString &id) { store.setGroupColor(id, "#112233", space); }},
        {"setGroupLayout",
         [&](const QString &id) { store.setGroupLayout(id, 1, 2, true, GroupRecord::ArrangementRule::Name, space); }},
        {"setGroupDisplayStyle",
         [&](const QString &id) { store.setGroupDisplayStyle(id, GroupRecord::DisplayStyle::Thumbnails, space); }},
        {"writeGroupSummaryFromPipeline",
         [&](const QString &id) {
             store.writeGroupSummaryFromPipeline(id, "s", {}, space, true, CanonicalLanguage::English);
         }},
    };
    for (const auto &[name, refusedOperation] : operations) {
        SCOPED_TRACE(name);
        // Gives the lambdas below an ordinary reference to capture, because some compilers reject
        // capturing a structured binding.
        const auto &operation = refusedOperation;
        expectRefused([&] { operation(unknown); }, Error::groupNotFound(unknown));
        expectRefused([&] { operation(foreign); }, Error::sessionMismatch(space, otherSpace));
    }
}

// --- field setters ----------------------------------------------------------------------------------------------

TEST_F(SessionStoreGroupsTest, SettersWriteTheirFieldsAsGivenAndNothingElse)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &)> call;
        std::function<void(GroupRecord &)> expectedChange;
    };
    // Each case pairs a call with the change it should make to the record. The values are stored
    // untouched: surrounding spaces in a name stay, and text that is no colour is accepted, so any
    // validation has to happen before the store is called.
    const std::vector<Case> cases = {
        {"rename", [&](const QString &id) { store.renameGroup(id, QStringLiteral("  Tax 2024 "), Source::Ai, space); },
         [](GroupRecord &g) {
             g.name = QStringLiteral("  Tax 2024 ");
             g.nameSource = Source::Ai;
         }},
        {"destination", [&](const QString &id) { store.setGroupDest(id, QStringLiteral("~/Docs"), Source::Ai, space); },
         [](GroupRecord &g) {
             g.suggestedDest = QStringLiteral("~/Docs");
             g.destSource = Source::Ai;
         }},
        {"destination cleared", [&](const QString &id) { store.setGroupDest(id, std::nullopt, std::nullopt, space); },
         [](GroupRecord &g) {
             g.suggestedDest.reset();
             g.destSource.reset();
         }},
        {"action", [&](const QString &id) { store.setGroupAction(id, GroupRecord::Action::CleanupSuggest, space); },
         [](GroupRecord &g) { g.action = GroupRecord::Action::CleanupSuggest; }},
        {"note", [&](const QString &id) { store.setGroupNote(id, QString(), space); },
         [](GroupRecord &g) { g.note = QString(); }},
        {"summary keeps the stale flag",
         [&](const QString &id) { store.setGroupSummary(id, QStringLiteral("Mine"), Source::User, space); },
         [](GroupRecord &g) {
             // Only the text and its source change. The stale flag was set to true before the call
             // and has to stay that way.
             g.summary = QStringLiteral("Mine");
             g.summarySource = Source::User;
         }},
        {"colour", [&](const QString &id) { store.setGroupColor(id, QStringLiteral("not a colour"), space); },
         [](GroupRecord &g) { g.color = QStringLiteral("not a colour"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts with the stale flag, destination and note already filled. This makes clearing a
        // value visible, and it also reveals a setter that resets a field it should leave alone.
        GroupRecord group = groupRecord(3);
        group.summaryStale = true;
        group.suggestedDest = QStringLiteral("/old");
        group.destSource = Source::User;
        group.note = QStringLiteral("old note");
        insert(group);
        // A second group catches an update that is not limited to the given id.
        const QString sibling = plainGroup(4);
        const GroupRecord siblingBefore = groupRow(sibling);

        c.call(group.id);

        // Applies the expected change to the record in memory and then compares the entire row, so
        // an unexpected write to any other field fails as well.
        c.expectedChange(group);
        EXPECT_EQ(groupRow(group.id), group);
        EXPECT_EQ(groupRow(sibling), siblingBefore);
    }
}

TEST_F(SessionStoreGroupsTest, ManualLayoutAppliesToPlainGroupsOnly)
{
    GroupRecord plain = groupRecord(1);
    plain.manualWidth = 10;
    plain.manualHeight = 20;
    insert(plain);
    const QString block = flowBlock({"A"});
    const GroupRecord blockBefore = groupRow(block);

    // A missing height clears the stored 20 instead of keeping it: the call replaces both sizes,
    // and a caller that wants to change one has to pass the other too.
    store.setGroupLayout(plain.id, 300, std::nullopt, true, GroupRecord::ArrangementRule::Modified, space);
    // For a block the call is not an error; it returns normally and leaves the row as it was.
    store.setGroupLayout(block, 300, 200, true, GroupRecord::ArrangementRule::Name, space);

    plain.manualWidth = 300;
    plain.manualHeight.reset();
    plain.autoArrange = true;
    plain.arrangementRule = GroupRecord::ArrangementRule::Modified;
    EXPECT_EQ(groupRow(plain.id), plain);
    EXPECT_EQ(groupRow(block), blockBefore);
}

TEST_F(SessionStoreGroupsTest, DisplayStyleOnlyForPlainGroupsOutsideBlocks)
{
    using Style = GroupRecord::DisplayStyle;
    const QString plainParent = plainGroup(1);
    const QString flow = flowBlock({"A"}, 2);
    const QString calendar = calendarBlock(3);
    struct Case
    {
        const char *name;
        QString groupId;
        bool written;
    };
    // Both the group and its parent have to be plain. The two children of blocks are plain
    // themselves and are still turned down because of where they sit.
    const Case cases[] = {
        {"plain top-level group", plainGroup(4), true},
        {"child of a plain group", plainGroup(1, plainParent), true},
        {"child of a flow block", childGroup(flow), false},
        {"child of a calendar block", childGroup(calendar), false},
        {"flow block", flow, false},
        {"calendar block", calendar, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QStringList before = snapshot();
        // The result tells whether a row was written. A group that does not support styles gives
        // false, not an error, so a caller cannot tell that apart from a style that was already
        // set.
        EXPECT_EQ(store.setGroupDisplayStyle(c.groupId, Style::Thumbnails, space), c.written);
        EXPECT_EQ(groupRow(c.groupId).displayStyle, c.written ? Style::Thumbnails : Style::Cards);
        if (!c.written) {
            EXPECT_EQ(snapshot(), before);
        }
        // The same style again is no change.
        EXPECT_FALSE(store.setGroupDisplayStyle(c.groupId, groupRow(c.groupId).displayStyle, space));
    }
}

TEST_F(SessionStoreGroupsTest, DisplayStyleRuleOfTheRecordsAlone)
{
    GroupRecord plain = groupRecord();
    GroupRecord flow = groupRecord();
    flow.kind = Kind::Flow;
    GroupRecord row = groupRecord();
    // Differs from the plain record only in this flag, which is enough to rule out a display
    // style.
    row.isCalendarRow = true;
    // The second argument is the parent's record, or nothing for a top-level group. The rule reads
    // only these two records and needs no database.
    EXPECT_TRUE(SessionStore::supportsDisplayStyle(plain, std::nullopt));
    EXPECT_TRUE(SessionStore::supportsDisplayStyle(plain, plain));
    EXPECT_FALSE(SessionStore::supportsDisplayStyle(plain, flow));
    EXPECT_FALSE(SessionStore::supportsDisplayStyle(flow, std::nullopt));
    EXPECT_FALSE(SessionStore::supportsDisplayStyle(row, std::nullopt));
}

// --- summaries from the pipeline ----------------------------------------------------------------------------------

TEST_F(SessionStoreGroupsTest, PipelineSummaryIsFreshOnlyFromCompleteInputOverTheCurrentMembers)
{
    struct Case
    {
        const char *name;
        bool inputComplete;
        bool memberAddedAfterwards;
        bool expectedStale;
    };
    // The stale flag is cleared only if the input was complete and the given set still equals the
    // current members. A card added in the meantime means the text does not cover it, so the
    // summary is stored but stays stale.
    const Case cases[] = {
        {"complete, same members", true, false, false},
        {"complete, a member added since", true, true, true},
        {"incomplete input", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString parent = plainGroup(1);
        GroupRecord group = groupRecord(1);
        group.parentId = parent;
        group.summaryStale = true;
        insert(group);
        // This makes three levels, which createGroup itself would refuse, so the row comes from
        // the fixture. It lets one test cover both the cards below the group and the parent above
        // it.
        const QString child = plainGroup(1, group.id); // cards of sub-groups count as members
        // The set is fixed before the optional extra card is added, just as the pipeline would
        // hold the members it read before a later change.
        const QSet<QString> members{card({.groupId = group.id}), card({.groupId = child})};
        if (c.memberAddedAfterwards)
            card({.groupId = group.id});

        store.writeGroupSummaryFromPipeline(group.id, QStringLiteral("Receipts of May"), members, space,
                                            c.inputComplete, CanonicalLanguage::English);

        const GroupRecord row = groupRow(group.id);
        EXPECT_EQ(row.summary, QStringLiteral("Receipts of May"));
        EXPECT_EQ(row.summarySource, Source::Ai);
        EXPECT_EQ(row.summaryStale, c.expectedStale);
        EXPECT_FALSE(groupRow(parent).summaryStale); // ancestors are left alone
    }
    // Nothing in this test inserts the anchor, so the first summary written must have stored it,
    // and the later ones in the same language leave it at that value.
    EXPECT_EQ(scalar("SELECT value FROM app_meta WHERE key = 'language_anchor'"), QStringLiteral("en"));
}

TEST_F(SessionStoreGroupsTest, PipelineNeverReplacesTheUsersSummary)
{
    GroupRecord group = groupRecord(1);
    group.summary = QStringLiteral("My words");
    group.summarySource = Source::User;
    group.summaryStale = true;
    insert(group);
    const QStringList before = snapshot();

    // The group has no cards, so the empty set matches its members, and the input is complete.
    // Only the user's authorship of the existing summary can stop this write.
    store.writeGroupSummaryFromPipeline(group.id, QStringLiteral("AI words"), {}, space, true,
                                        CanonicalLanguage::ZhHans);

    EXPECT_EQ(snapshot(), before); // not even the anchor is fixed
}

TEST_F(SessionStoreGroupsTest, PipelineSummaryMustBeInTheAnchorLanguage)
{
    const QString group = plainGroup(1);
    const auto write = [&](CanonicalLanguage language) {
        return [=, this] {
            store.writeGroupSummaryFromPipeline(group, QStringLiteral("x"), {}, space, true, language);
        };
    };
    // Sets the anchor directly, as if an earlier summary had been stored in English.
    queue->write(
        [](Database &db) { db.execute("INSERT INTO app_meta (key, value) VALUES ('language_anchor', 'en')"); });
    expectRefused(write(CanonicalLanguage::ZhHans), Error::languageAnchorMismatch("zh-Hans", "en"));

    // A stored anchor the store does not recognise is an error of its own. It is reported as
    // unknown and not as a mismatch, and it is not overwritten by the language of the call.
    queue->write([](Database &db) { db.execute("UPDATE app_meta SET value = 'de' WHERE key = 'language_anchor'"); });
    expectRefused(write(CanonicalLanguage::English), Error::unknownLanguageAnchor("de"));
}

TEST_F(SessionStoreGroupsTest, MemberCardsIncludeThoseOfChildGroups)
{
    const QString root = plainGroup(1);
    const QString child = plainGroup(1, root);
    const QString a = card({.groupId = root});
    const QString b = card({.groupId = child});
    // This loose card and the one in an unrelated group below must not appear in either result.
    card({});
    card({.groupId = plainGroup(2)});

    EXPECT_EQ(store.memberCardIds(root), (QSet<QString>{a, b}));
    // Members are collected downwards only: the child answers its own card and not the one in its
    // parent.
    EXPECT_EQ(store.memberCardIds(child), (QSet<QString>{b}));
    // An unknown group gives an empty set here, where the changing operations would raise
    // groupNotFound.
    EXPECT_TRUE(store.memberCardIds(newIdentifier()).isEmpty());
}

} // namespace
} // namespace zelvo::test
