/*
 * Checks how stowing moves visible top-level groups to given positions, and how restoring brings
 * them back. A stow records each group's old position and collapsed flag as an anchor on its row,
 * and a restore reads that anchor and clears it, so the tests run stow first, then restore, and
 * read rows back in between. Refused calls are checked by comparing a dump of the store taken
 * before and after. Some tests write to the tables through the queue between the two calls, to
 * change positions or file status while the anchor stays in place.
 */
#include "tests/kit/store/canvas_fixture.h"

#include "kit/database/database.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using Error = SessionStore::StoreError;
using Anchor = GroupRecord::StowAnchor;

// Adds nothing to the base; it only gives these tests their own suite name. The store, queue,
// space and row helpers are inherited.
class GroupStowTest : public CanvasFixture
{
};

TEST_F(GroupStowTest, StowWithoutVisibleGroupsIsEmptyAndWithThemMustCoverThem)
{
    // A plain group whose only file is trashed is not visible and takes no part.
    const QString hidden = makeGroup({.x = 7, .y = 8}).id;
    makeCard({.groupId = hidden, .status = "trashed"});
    const QString before = dump();
    EXPECT_TRUE(store.applyCanvasGroupStowMutation({}, space).isEmpty());
    EXPECT_EQ(dump(), before);
    expectStoreError([&] { store.applyCanvasGroupStowMutation({{hidden, 0, 0}}, space); },
                     Error::stowPlacementSetMismatch(space));

    // A group with no cards at all counts as visible, unlike one whose only card is trashed. From
    // here on an empty placement list no longer covers the visible set and is refused.
    const QString visible = makeGroup().id;
    expectStoreError([&] { store.applyCanvasGroupStowMutation({}, space); }, Error::stowPlacementSetMismatch(space));
    expectStoreError([&] { store.applyCanvasGroupStowMutation({{visible, 0, 0}, {hidden, 0, 0}}, space); },
                     Error::stowPlacementSetMismatch(space));
    // The refused calls asked for 0, so an x still at 7 shows that the hidden group was not moved.
    EXPECT_EQ(groupRow(hidden).x, 7);
    EXPECT_FALSE(groupRow(hidden).stowAnchor.has_value());
    EXPECT_FALSE(groupRow(visible).stowAnchor.has_value());
}

TEST_F(GroupStowTest, StowRefusesBadPlacementsBeforeWritingAnything)
{
    const QString other = createSpace(QStringLiteral("Other"));
    const QString top = makeGroup().id;
    const QString child = makeGroup({.parentId = top}).id;
    const QString foreign = makeGroup({.sessionId = other}).id;
    // One snapshot serves every case below, because none of them may change the store. Most lists
    // start with the valid group top, so a stow that wrote placements one by one before checking
    // them all would show up in the final comparison.
    const QString before = dump();

    struct Case
    {
        const char *name;
        std::vector<SessionStore::GroupStowPlacement> placements;
        QString spaceId;
        Error expected;
    };
    // Each row breaks one rule and names the exact error. In the last row top exists but belongs
    // to another space, and the missing space must be reported rather than a session mismatch.
    const std::vector<Case> cases{
        // Repeated ids are refused before any group is read, unknown ones included.
        {"repeated", {{"NO-SUCH-GROUP", 0, 0}, {"NO-SUCH-GROUP", 1, 1}}, space, Error::stowPlacementSetMismatch(space)},
        {"unknownGroup", {{top, 0, 0}, {"NO-SUCH-GROUP", 0, 0}}, space, Error::groupNotFound("NO-SUCH-GROUP")},
        {"foreignGroup", {{top, 0, 0}, {foreign, 0, 0}}, space, Error::sessionMismatch(space, other)},
        {"nestedGroup", {{top, 0, 0}, {child, 0, 0}}, space, Error::parentMustBeTopLevel(child)},
        {"unknownSpace", {{top, 0, 0}}, "NO-SUCH-SPACE", Error::sessionNotFound("NO-SUCH-SPACE")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectStoreError([&] { store.applyCanvasGroupStowMutation(c.placements, c.spaceId); }, c.expected);
    }
    expectStoreError([&] { store.applyCanvasGroupRestoreMutation(std::nullopt, "NO-SUCH-SPACE"); },
                     Error::sessionNotFound("NO-SUCH-SPACE"));
    EXPECT_EQ(dump(), before);
}

TEST_F(GroupStowTest, StowMovesTheWholeIslandByOneOffsetAndRestoreBringsItBack)
{
    // The group goes from (400, 300) to (100, 50), an offset of (-300, -250) that its child groups
    // and all their cards must share: the nested card at (430, 340) ends at (130, 90).
    const QString group = makeGroup({.z = 4, .x = 400, .y = 300}).id;
    const QString child = makeGroup({.parentId = group, .z = 4, .x = 420, .y = 330, .collapsed = true}).id;
    const QString openChild = makeGroup({.parentId = group, .z = 4, .x = 600, .y = 330}).id;
    const QString own = makeCard({.groupId = group, .z = 1, .x = 410, .y = 310}).id;
    const QString nested = makeCard({.groupId = child, .z = 2, .x = 430, .y = 340}).id;
    const QString other = makeGroup({.z = 5, .x = 900, .y = 900, .collapsed = true}).id;
    const QString otherCard = makeCard({.groupId = other, .x = 910, .y = 910}).id;
    // Lies within the area of the group but belongs to none, so it must stay put: membership
    // decides what moves, not position.
    const QString loose = makeCard({.z = 6, .x = 405, .y = 305}).id;

    // The result is expected in the order of the request, whereas the restore further down is
    // expected to return ids in ascending order.
    EXPECT_EQ(store.applyCanvasGroupStowMutation({{other, 0, 0}, {group, 100, 50}}, space),
              (QStringList{other, group}));

    const GroupRecord stowed = groupRow(group);
    EXPECT_EQ(stowed.x, 100);
    EXPECT_EQ(stowed.y, 50);
    EXPECT_TRUE(stowed.collapsed);
    // The third anchor field is the collapsed flag from before the stow. Stowing collapses the
    // group itself, so without this field a restore could not tell open groups from collapsed
    // ones.
    EXPECT_EQ(stowed.stowAnchor, (Anchor{400, 300, false}));
    EXPECT_EQ(stowed.w, 200);
    EXPECT_EQ(stowed.zOrder, 4);
    EXPECT_EQ(groupRow(child).x, 120);
    EXPECT_EQ(groupRow(child).y, 80);
    EXPECT_TRUE(groupRow(child).collapsed);
    // Only the stowed top-level group is collapsed; child groups keep their own state and get no
    // anchor.
    EXPECT_FALSE(groupRow(openChild).collapsed);
    EXPECT_FALSE(groupRow(child).stowAnchor.has_value());
    EXPECT_EQ(cardRow(own).x, 110);
    EXPECT_EQ(cardRow(own).y, 60);
    EXPECT_EQ(cardRow(nested).x, 130);
    EXPECT_EQ(cardRow(nested).y, 90);
    EXPECT_EQ(cardRow(nested).zOrder, 2);
    EXPECT_EQ(cardRow(otherCard).x, 10);
    EXPECT_EQ(cardRow(loose).x, 405);
    EXPECT_EQ(groupRow(other).stowAnchor, (Anchor{900, 900, true}));

    // Which stowed group is named follows the read order; either one serves.
    try {
        store.applyCanvasGroupStowMutation({{other, 0, 0}, {group, 1, 1}}, space);
        ADD_FAILURE() << "a second stow was accepted";
    } catch (const Error &error) {
        EXPECT_EQ(error.errorCase(), Error::Case::StowAnchorAlreadyExists);
        EXPECT_TRUE(error.text() == group || error.text() == other) << error.what();
    }
    EXPECT_EQ(groupRow(group).x, 100);

    // Moved while stowed (anchor kept): the restore still returns exactly to the anchor.
    queue->write([&](Database &db) {
        // Shifts the island to (150, 60). The restore offset must therefore come from the current
        // position, 400 - 150 = 250; undoing the stow's own 300 would leave the group at 450. The
        // card at 110 goes to 160 and then back to 410.
        db.execute("UPDATE groups SET x = x + 50, y = y + 10 WHERE id = ?1 OR parent_id = ?1", {group});
        db.execute("UPDATE cards SET x = x + 50, y = y + 10 WHERE group_id IN (?, ?, ?)", {group, child, openChild});
    });
    const QStringList restored = store.applyCanvasGroupRestoreMutation(std::nullopt, space);
    QStringList ascending{group, other};
    ascending.sort();
    EXPECT_EQ(restored, ascending);
    const GroupRecord back = groupRow(group);
    EXPECT_EQ(back.x, 400);
    EXPECT_EQ(back.y, 300);
    EXPECT_FALSE(back.collapsed) << "open before the stow, open again";
    EXPECT_FALSE(back.stowAnchor.has_value());
    EXPECT_TRUE(groupRow(other).collapsed) << "collapsed before the stow, collapsed still";
    EXPECT_EQ(cardRow(own).x, 410);
    EXPECT_EQ(cardRow(own).y, 310);
    EXPECT_EQ(groupRow(child).x, 420);
    EXPECT_EQ(cardRow(otherCard).x, 910);
}

TEST_F(GroupStowTest, BlocksAreStowedAndRestoredLikeGroups)
{
    const QString flow = makeGroup({.x = 10, .y = 10, .kind = GroupRecord::Kind::Flow}).id;
    const QString calendar = makeGroup({.x = 20, .y = 20, .kind = GroupRecord::Kind::Calendar}).id;
    const QString laned = makeCard({.groupId = flow, .x = 15, .y = 15, .slot = "todo", .slotOrder = 0}).id;
    // Blocks whose files are all trashed still count as visible.
    makeCard({.groupId = calendar, .status = "trashed"});

    store.applyCanvasGroupStowMutation({{flow, 0, 0}, {calendar, 5, 5}}, space);
    EXPECT_TRUE(groupRow(flow).collapsed);
    EXPECT_EQ(cardRow(laned).x, 5);
    // The move changes coordinates only; the card keeps its slot in the block.
    EXPECT_EQ(cardRow(laned).slot, QStringLiteral("todo"));
    EXPECT_EQ(store.applyCanvasGroupRestoreMutation(QSet<QString>{flow, calendar}, space).size(), 2);
    EXPECT_EQ(groupRow(calendar).x, 20);
    EXPECT_EQ(cardRow(laned).x, 15);
}

TEST_F(GroupStowTest, RestoreChecksTheExpectedSetAndSkipsConsumedAnchors)
{
    const QString before = dump();
    // An empty set states that no anchors are expected, while nullopt skips that check. They agree
    // here because nothing is stowed, but once anchors exist the empty set is refused.
    EXPECT_TRUE(store.applyCanvasGroupRestoreMutation(QSet<QString>{}, space).isEmpty());
    EXPECT_TRUE(store.applyCanvasGroupRestoreMutation(std::nullopt, space).isEmpty());
    EXPECT_EQ(dump(), before);

    const QString first = makeGroup({.x = 1, .y = 1}).id;
    const QString second = makeGroup({.x = 2, .y = 2}).id;
    store.applyCanvasGroupStowMutation({{second, 50, 50}, {first, 60, 60}}, space);
    const QString stowed = dump();
    expectStoreError([&] { store.applyCanvasGroupRestoreMutation(QSet<QString>{}, space); },
                     Error::restoreAnchorSetMismatch(space));
    expectStoreError([&] { store.applyCanvasGroupRestoreMutation(QSet<QString>{first}, space); },
                     Error::restoreAnchorSetMismatch(space));
    EXPECT_EQ(dump(), stowed);

    // A manual move that consumes the anchor: the group keeps its new place and a later restore leaves it alone.
    store.updateGroupFrame(first, 70, 80, 200, 150, space, true);
    // The first group no longer has an anchor, so the expected set must leave it out. It also
    // stays collapsed, since the flag to reopen it went with the anchor.
    EXPECT_EQ(store.applyCanvasGroupRestoreMutation(QSet<QString>{second}, space), QStringList{second});
    EXPECT_EQ(groupRow(first).x, 70);
    EXPECT_TRUE(groupRow(first).collapsed);
    EXPECT_EQ(groupRow(second).x, 2);
}

TEST_F(GroupStowTest, AGroupHiddenWhileStowedKeepsItsAnchorUntilVisibleAgain)
{
    const QString group = makeGroup({.x = 30, .y = 40}).id;
    const CardRecord card = makeCard({.groupId = group});
    store.applyCanvasGroupStowMutation({{group, 0, 0}}, space);
    queue->write(
        [&](Database &db) { db.execute("UPDATE file_refs SET status = 'trashed' WHERE id = ?", {card.fileRefId}); });

    // Restoring without an expected set passes over hidden groups and leaves their anchors, so the
    // old position is not lost.
    EXPECT_TRUE(store.applyCanvasGroupRestoreMutation(std::nullopt, space).isEmpty());
    EXPECT_TRUE(store.applyCanvasGroupStowMutation({}, space).isEmpty()) << "a hidden stowed group blocks no stow";
    EXPECT_TRUE(groupRow(group).stowAnchor.has_value());

    queue->write(
        [&](Database &db) { db.execute("UPDATE file_refs SET status = 'ok' WHERE id = ?", {card.fileRefId}); });
    // Once the file is back to ok the group is visible again, and the anchor kept from the first
    // stow returns it to x 30.
    EXPECT_EQ(store.applyCanvasGroupRestoreMutation(std::nullopt, space), QStringList{group});
    EXPECT_EQ(groupRow(group).x, 30);
}

} // namespace
} // namespace zelvo::test
