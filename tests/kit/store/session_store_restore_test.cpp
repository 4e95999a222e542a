/*
 * Checks how a captured canvas grouping is written back over whatever the space holds by then. A
 * typical test builds groups and cards, reads them as the capture, changes the database through
 * the store or with plain SQL, restores, and compares rows. The restore brings back groups first,
 * then hands placement states to the shelf writer, then writes the captured cards, and the
 * caller's extra writes see the result before it is final. Other tests cover which groups get a
 * stale summary, and that a refused or failed restore leaves the database dump unchanged.
 */
#include "tests/kit/store/canvas_fixture.h"

#include "kit/database/association_record.h"
#include "kit/database/database.h"
#include "kit/database/record_persistence.h"
#include "kit/store/canvas_placement_state.h"
#include "kit/store/shelf_placement_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace zelvo::test {
namespace {

using Error = SessionStore::StoreError;

/// Stands in for the shelf: records which states it was given and runs a probe inside the transaction.
class RecordingShelfWriter final : public ShelfPlacementWriter
{
public:
    void applyCanvasPlacementState(const CanvasPlacementState &state, const QString &sessionId,
                                   Database &db) const override
    {
        // Recorded before the probe runs, so a state counts as received whatever the probe does.
        applied.push_back(state);
        if (probe)
            probe(state, sessionId, db);
    }

    // Mutable because the overridden method is const.
    mutable std::vector<CanvasPlacementState> applied;
    // May stay empty. It gets the database handle of the running restore and so can see rows that
    // are not committed yet.
    std::function<void(const CanvasPlacementState &, const QString &, Database &)> probe;
};

class GroupingRestoreTest : public CanvasFixture
{
protected:
    std::vector<GroupRecord> groupsNow() { return store.groups(space); }
    std::vector<CardRecord> cardsNow() { return store.cards(space); }

    // Passes no placement states and no shelf writer. Leaving out the associations means "do not
    // touch them", which differs from passing an empty list.
    void restore(const std::vector<GroupRecord> &groups, const std::vector<CardRecord> &cards,
                 const std::optional<std::vector<AssociationRecord>> &associations = std::nullopt,
                 const SessionStore::ExtraWrites &extraWrites = {})
    {
        store.restoreCanvasGroupingState(space, groups, cards, associations, std::nullopt, {}, extraWrites);
    }

    void markFresh()
    {
        // Clears the flag on every group, so that a flag found after the restore was set by the
        // restore and not by the setup.
        queue->write([&](Database &db) { db.execute("UPDATE groups SET summary_stale = 0"); });
    }

    std::vector<AssociationRecord> associationsNow()
    {
        // The fixed order lets two readings be compared as whole lists.
        return queue->read([&](Database &db) {
            return fetchRecords<AssociationRecord>(db, "SELECT * FROM associations WHERE session_id = ? ORDER BY id",
                                                   {space});
        });
    }
};

TEST_F(GroupingRestoreTest, AnEmptyCaptureRemovesGroupsAndPutsTheirCardsOnTop)
{
    const QString group = makeGroup({.z = 2}).id;
    const QString child = makeGroup({.parentId = group, .z = 2}).id;
    const QString inGroup = makeCard({.groupId = group, .z = 1, .x = 11, .y = 12}).id;
    const QString inChild = makeCard({.groupId = child, .z = 0}).id;
    // At z 7 this card lies above the group at z 2, so the cards freed by the restore are numbered
    // from 8.
    const QString loose = makeCard({.z = 7, .x = 3}).id;

    restore({}, {});

    EXPECT_TRUE(groupsNow().empty());
    const CardRecord first = cardRow(inChild);
    const CardRecord second = cardRow(inGroup);
    EXPECT_FALSE(first.groupId.has_value());
    EXPECT_FALSE(second.groupId.has_value());
    // On top of every island, in grouped order (inner z): the child's card, then the group's own.
    EXPECT_EQ(first.zOrder, 8);
    EXPECT_EQ(second.zOrder, 9);
    EXPECT_EQ(second.x, 11);
    EXPECT_EQ(second.y, 12);
    EXPECT_EQ(cardRow(loose).zOrder, 7);
    EXPECT_EQ(cardRow(loose).x, 3);
}

TEST_F(GroupingRestoreTest, BringsBackTheCapturedGroupingExactly)
{
    const GroupRecord a = makeGroup({.z = 1, .x = 10});
    const GroupRecord block = makeGroup({.z = 2, .kind = GroupRecord::Kind::Flow});
    const CardRecord one = makeCard({.groupId = a.id, .z = 0, .x = 5, .y = 6});
    const CardRecord two = makeCard({.groupId = block.id, .z = 1, .slot = "todo", .slotOrder = 0});
    const CardRecord three = makeCard({.z = 4});
    const std::vector<GroupRecord> capturedGroups = groupsNow();
    const std::vector<CardRecord> capturedCards = cardsNow();

    // Edits after the capture: a new group, cards moved around, a block lane changed, the group moved.
    const QString later = makeGroup({.z = 9}).id;
    // Puts the first card into the new group and the loose one into the captured group, so the
    // restore has to undo a change of group as well as one of position.
    store.applyCanvasCardMutation({{one.id, 70, 80, 3}}, {}, {{one.id, later}, {three.id, a.id}}, false, {}, {}, space);
    store.setSlot({two.id}, {}, block.id, QStringLiteral("done"), std::nullopt, at(5), space);
    store.updateGroupFrame(a.id, 99, 99, 10, 10, space, false);

    // The group made after the capture holds a captured card at this point, yet it must disappear
    // while the card returns to its own group.
    restore(capturedGroups, capturedCards);

    EXPECT_FALSE(groupExists(later));
    for (const CardRecord &card : capturedCards) {
        CardRecord now = cardRow(card.id);
        EXPECT_EQ(now, card) << card.id.toStdString();
    }
    // Iterates over copies, as the flag is overwritten before the comparison.
    for (GroupRecord group : capturedGroups) {
        group.summaryStale = groupRow(group.id).summaryStale; // the stale flag is not the grouping's
        EXPECT_EQ(groupRow(group.id), group);
    }
}

TEST_F(GroupingRestoreTest, CardsAddedOrRemovedSinceTheCaptureStayAsTheyAre)
{
    const QString kept = makeGroup({.z = 1}).id;
    const QString other = makeGroup({.z = 2}).id;
    const CardRecord removed = makeCard({.groupId = other, .z = 0});
    const CardRecord stays = makeCard({.groupId = kept, .z = 0});
    const std::vector<GroupRecord> capturedGroups = groupsNow();
    const std::vector<CardRecord> capturedCards = cardsNow();

    const CardRecord added = makeCard({.groupId = kept, .z = 1, .x = 44, .y = 55});
    // Deletes the row directly instead of through the store, so that only the restore has to deal
    // with the missing card.
    queue->write([&](Database &db) { CardRecord::deleteOne(db, removed.id); });
    markFresh();

    restore(capturedGroups, capturedCards);

    const CardRecord addedNow = cardRow(added.id);
    EXPECT_FALSE(addedNow.groupId.has_value());
    EXPECT_EQ(addedNow.x, 44);
    EXPECT_EQ(addedNow.y, 55);
    // The groups occupy z 1 and 2, so the card made loose goes to 3. Its position does not change.
    EXPECT_EQ(addedNow.zOrder, 3);
    EXPECT_TRUE(groupRow(kept).summaryStale) << "the group lost a card it had";
    // This group's card was gone before the restore began, so the restore itself takes nothing
    // from it.
    EXPECT_FALSE(groupRow(other).summaryStale) << "a removed card marks nothing";
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE id = ?", {removed.id}), 0);
    EXPECT_EQ(cardRow(stays.id).groupId, kept);
}

TEST_F(GroupingRestoreTest, GroupsKeepTheirCurrentNotesAndDeletedOnesComeBackAsCaptured)
{
    const QString living = makeGroup({.z = 1}).id;
    const QString deleted = makeGroup({.z = 2}).id;
    // Has no WHERE clause: both groups carry the old values when the capture is taken.
    queue->write([&](Database &db) {
        db.execute("UPDATE groups SET note = 'old note', summary = 'old', summary_source = 'ai', color = '#111111'");
    });
    const std::vector<GroupRecord> capturedGroups = groupsNow();
    // From here the two groups differ: one lives on with new values and a new name, the other has
    // no row left.
    queue->write([&](Database &db) {
        db.execute("UPDATE groups SET note = 'new note', summary = 'new', summary_source = 'user', color = '#222222', "
                   "summary_stale = 1, name = 'renamed' WHERE id = ?",
                   {living});
        GroupRecord::deleteOne(db, deleted);
    });

    restore(capturedGroups, {});

    const GroupRecord livingNow = groupRow(living);
    EXPECT_EQ(livingNow.note, QStringLiteral("new note"));
    EXPECT_EQ(livingNow.summary, QStringLiteral("new"));
    EXPECT_EQ(livingNow.summarySource, Source::User);
    EXPECT_EQ(livingNow.color, QStringLiteral("#222222"));
    EXPECT_TRUE(livingNow.summaryStale);
    EXPECT_EQ(livingNow.name, QStringLiteral("G")) << "the name is the grouping's";
    // There is no living row to take newer values from, so the captured ones are used.
    const GroupRecord deletedNow = groupRow(deleted);
    EXPECT_EQ(deletedNow.note, QStringLiteral("old note"));
    EXPECT_EQ(deletedNow.color, QStringLiteral("#111111"));
}

TEST_F(GroupingRestoreTest, NestedGroupsListedBeforeTheirParentAreInsertedAfterIt)
{
    const QString parent = makeGroup({.z = 1}).id;
    const QString child = makeGroup({.parentId = parent, .z = 1}).id;
    const CardRecord card = makeCard({.groupId = child});
    // The child comes first on purpose. Writing in list order would give it a parent id whose
    // group has not been written yet.
    std::vector<GroupRecord> captured{groupRow(child), groupRow(parent)};

    restore(captured, {card});

    EXPECT_EQ(groupRow(child).parentId, parent);
    EXPECT_EQ(cardRow(card.id).groupId, child);
}

TEST_F(GroupingRestoreTest, AssociationsComeBackWhereBothFilesExistAndAreLeftAloneWhenAbsent)
{
    const CardRecord a = makeCard();
    const CardRecord b = makeCard();
    const CardRecord c = makeCard();
    // Two links, a to b and b to c, so that removing c later breaks just one of them.
    addAssociation(space, a.fileRefId, b.fileRefId);
    addAssociation(space, b.fileRefId, c.fileRefId);
    const std::vector<AssociationRecord> captured = associationsNow();
    ASSERT_EQ(captured.size(), 2u);

    restore({}, cardsNow());
    EXPECT_EQ(associationsNow(), captured) << "absent associations are not touched";

    // Rows that refer to the file go before the file reference itself. Without c, the second
    // captured link has lost one end and cannot come back.
    queue->write([&](Database &db) {
        db.execute("DELETE FROM associations");
        db.execute("DELETE FROM cards WHERE id = ?", {c.id});
        db.execute("DELETE FROM file_refs WHERE id = ?", {c.fileRefId});
    });
    addAssociation(space, a.fileRefId, b.fileRefId); // made after the capture: the restore drops it
    restore({}, cardsNow(), captured);

    const std::vector<AssociationRecord> now = associationsNow();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now.front().fromRefId, a.fileRefId);
    EXPECT_EQ(now.front().toRefId, b.fileRefId);
    // The capture is ordered by id, so the a to b link may be either entry. Comparing whole
    // records shows that the captured row returned and not the one added in the meantime.
    EXPECT_TRUE(now.front() == captured.front() || now.front() == captured.back());
}

TEST_F(GroupingRestoreTest, PlacementStatesRunInOrderBetweenTheGroupsAndTheCards)
{
    const QString group = makeGroup({.z = 1}).id;
    const CardRecord card = makeCard({.groupId = group, .x = 1});
    const std::vector<GroupRecord> capturedGroups = groupsNow();
    const std::vector<CardRecord> capturedCards = cardsNow();
    // Sets up two signs the probe can read: the group is missing until groups are restored, and x
    // stays 50 until the captured cards are written, which sets it to 1.
    queue->write([&](Database &db) {
        GroupRecord::deleteOne(db, group);
        db.execute("UPDATE cards SET x = 50 WHERE id = ?", {card.id});
    });

    // The reference id serves only as a label, from which the probe learns the order of the calls.
    const auto state = [](const QString &marker) {
        CanvasPlacementState s;
        s.affectedShelfFileRefIds = {marker};
        return s;
    };
    RecordingShelfWriter shelf;
    QStringList seen;
    shelf.probe = [&](const CanvasPlacementState &s, const QString &sessionId, Database &db) {
        EXPECT_EQ(sessionId, space);
        EXPECT_TRUE(GroupRecord::fetchOne(db, group).has_value()) << "groups are back first";
        EXPECT_EQ(CardRecord::fetchOne(db, card.id)->x, 50) << "captured cards are written afterwards";
        seen.append(*s.affectedShelfFileRefIds.begin());
    };
    // The single state is applied before the list, and the list in its given order.
    store.restoreCanvasGroupingState(space, capturedGroups, capturedCards, std::nullopt, state("state"),
                                     {state("first"), state("second")}, {}, &shelf);
    EXPECT_EQ(seen, (QStringList{"state", "first", "second"}));
    EXPECT_EQ(cardRow(card.id).x, 1);
}

TEST_F(GroupingRestoreTest, CardsAPlacementStateOwnsAreNotMadeLoose)
{
    const QString group = makeGroup({.z = 1}).id;
    const CardRecord shelved = makeCard({.groupId = group, .z = 0});
    CanvasPlacementState state;
    // The capture passed below has the group but not this card. Without being named here, the card
    // would count as added later and get a new z above the group's 1.
    state.affectedCardIds = {shelved.id};
    RecordingShelfWriter shelf;

    store.restoreCanvasGroupingState(space, groupsNow(), {}, std::nullopt, state, {}, {}, &shelf);
    EXPECT_EQ(shelf.applied.size(), 1u);
    // The stand-in writer leaves the card as the deletion of the groups left it: loose, z untouched.
    EXPECT_EQ(cardRow(shelved.id).zOrder, 0);
}

TEST_F(GroupingRestoreTest, WithoutAShelfOnlyEmptyPlacementStatesAreAccepted)
{
    const QString group = makeGroup().id;
    const std::vector<GroupRecord> captured = groupsNow();
    const QString before = dump();
    CanvasPlacementState busy;
    // One affected card is enough to make the state non-empty, and the id does not have to exist.
    busy.affectedCardIds = {QStringLiteral("SOME-CARD")};
    // A missing shelf writer is reported as a std::logic_error and not as a StoreError, and it
    // must be noticed without leaving anything written.
    EXPECT_THROW(store.restoreCanvasGroupingState(space, {}, {}, std::nullopt, busy, {}), std::logic_error);
    EXPECT_EQ(dump(), before);
    store.restoreCanvasGroupingState(space, captured, {}, std::nullopt, CanvasPlacementState{}, {});
    EXPECT_TRUE(groupExists(group));
}

TEST_F(GroupingRestoreTest, AMovedCardMarksBothGroupsOrTheNearestAncestorThatExists)
{
    const QString a = makeGroup({.z = 1}).id;
    const QString bParent = makeGroup({.z = 2}).id;
    const QString b = makeGroup({.parentId = bParent, .z = 2}).id;
    const QString unrelated = makeGroup({.z = 3}).id;
    const CardRecord card = makeCard({.groupId = a});
    std::vector<GroupRecord> captured = groupsNow();
    const std::vector<CardRecord> capturedCards = cardsNow();

    // In the capture the card is in `a`. Moving it to `b` makes the restore take it out of one
    // group and put it into another.
    store.applyCanvasCardMutation({}, {}, {{card.id, b}}, false, {}, {}, space);
    // The edit just made may have set flags itself, so they are cleared before the restore.
    markFresh();
    restore(captured, capturedCards);
    EXPECT_EQ(cardRow(card.id).groupId, a);
    EXPECT_TRUE(groupRow(a).summaryStale);
    EXPECT_TRUE(groupRow(b).summaryStale);
    // The parent is marked along with the nested group, although the card was never directly in
    // it.
    EXPECT_TRUE(groupRow(bParent).summaryStale);
    EXPECT_FALSE(groupRow(unrelated).summaryStale);

    // The same, with B missing from the capture: its former parent is marked in its place.
    store.applyCanvasCardMutation({}, {}, {{card.id, b}}, false, {}, {}, space);
    markFresh();
    // With `b` gone from the capture, the restore deletes it, and no row is left there to carry
    // the flag.
    std::erase_if(captured, [&](const GroupRecord &group) { return group.id == b; });
    restore(captured, capturedCards);
    EXPECT_FALSE(groupExists(b));
    EXPECT_TRUE(groupRow(bParent).summaryStale);
    EXPECT_TRUE(groupRow(a).summaryStale);
    EXPECT_FALSE(groupRow(unrelated).summaryStale);
}

TEST_F(GroupingRestoreTest, AReparentedGroupMarksBothParents)
{
    const QString first = makeGroup({.z = 1}).id;
    const QString second = makeGroup({.z = 2}).id;
    const QString child = makeGroup({.parentId = first, .z = 1}).id;
    const std::vector<GroupRecord> captured = groupsNow();
    queue->write([&](Database &db) {
        // Parent and z change together, because a child group has the z of its root and the second
        // parent is at 2.
        db.execute("UPDATE groups SET parent_id = ?, z_order = 2 WHERE id = ?", {second, child});
        db.execute("UPDATE groups SET summary_stale = 0");
    });
    restore(captured, {});
    EXPECT_EQ(groupRow(child).parentId, first);
    // The group comes back to one parent and leaves the other, so the contents of both have
    // changed.
    EXPECT_TRUE(groupRow(first).summaryStale);
    EXPECT_TRUE(groupRow(second).summaryStale);
}

TEST_F(GroupingRestoreTest, RefusedRestoresChangeNothing)
{
    const QString other = createSpace(QStringLiteral("Other"));
    const QString group = makeGroup({.z = 1}).id;
    const CardRecord card = makeCard({.groupId = group});
    const CardRecord second = makeCard();
    addAssociation(space, card.fileRefId, second.fileRefId);
    const std::vector<GroupRecord> groups = groupsNow();
    const std::vector<CardRecord> cards = cardsNow();
    const std::vector<AssociationRecord> associations = associationsNow();
    const CardRecord foreignCard = makeCard({.sessionId = other});

    // The altered copies below differ from valid records only in the space they name, so a refusal
    // can have no other cause.
    GroupRecord foreignGroup = groups.front();
    foreignGroup.sessionId = other;
    CardRecord claimed = card;
    claimed.sessionId = other;
    AssociationRecord foreignAssociation = associations.front();
    foreignAssociation.sessionId = other;
    CanvasPlacementState foreignState;
    foreignState.cards = {claimed};
    // A capture that names, as its own, a card that is stored for another space.
    CardRecord stolen = foreignCard;
    // The record itself looks right for this space. The mismatch shows only when it is compared
    // with the stored row.
    stolen.sessionId = space;

    struct Case
    {
        // The callables hold references to the records above, which must outlive the loop that
        // runs them.
        const char *name;
        std::function<void()> run;
        Error expected;
    };
    const std::vector<Case> cases{
        {"unknownSpace",
         [&] { store.restoreCanvasGroupingState("NO-SUCH-SPACE", {}, {}, std::nullopt, std::nullopt, {}); },
         Error::sessionNotFound("NO-SUCH-SPACE")},
        {"foreignGroup",
         [&] { store.restoreCanvasGroupingState(space, {foreignGroup}, cards, associations, std::nullopt, {}); },
         Error::sessionMismatch(space, other)},
        {"foreignCard",
         [&] { store.restoreCanvasGroupingState(space, groups, {claimed}, associations, std::nullopt, {}); },
         Error::sessionMismatch(space, other)},
        {"foreignPlacementCard",
         [&] {
             // An empty state comes first, so the check has to look at every state in the list and
             // not just at the first.
             store.restoreCanvasGroupingState(space, groups, cards, associations, std::nullopt, {{}, foreignState});
         },
         Error::sessionMismatch(space, other)},
        {"foreignAssociation",
         [&] { store.restoreCanvasGroupingState(space, groups, cards, {{foreignAssociation}}, std::nullopt, {}); },
         Error::sessionMismatch(space, other)},
        {"storedInAnotherSpace",
         [&] {
             store.restoreCanvasGroupingState(space, {}, {stolen}, std::vector<AssociationRecord>{}, std::nullopt, {});
         },
         Error::sessionMismatch(space, other)},
    };
    // Taken once for all cases: if one of them wrote something, its own comparison fails.
    const QString before = dump();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectStoreError(c.run, c.expected);
        EXPECT_EQ(dump(), before);
    }
}

TEST_F(GroupingRestoreTest, ExtraWritesSeeTheRestoredRowsAndTheirFailureUndoesIt)
{
    const QString group = makeGroup({.z = 1}).id;
    const CardRecord card = makeCard({.groupId = group});
    const std::vector<GroupRecord> captured = groupsNow();
    const std::vector<CardRecord> capturedCards = cardsNow();
    // Gives the restore a row to bring back. Otherwise finding the card in its group would not
    // show that the callback runs after the writes.
    queue->write([&](Database &db) { GroupRecord::deleteOne(db, group); });
    const QString before = dump();

    bool sawGroup = false;
    EXPECT_THROW(restore(captured, capturedCards, std::vector<AssociationRecord>{},
                         [&](Database &db) {
                             // Reads through the handle of the running restore, so it sees the
                             // card back in its group before anything is committed.
                             sawGroup = CardRecord::fetchOne(db, card.id)->groupId == group;
                             throw std::runtime_error("caller failed");
                         }),
                 std::runtime_error);
    // The flag is an ordinary variable and survives the rollback, which proves that the rows were
    // written first and then undone.
    EXPECT_TRUE(sawGroup);
    // The dump was taken without the group, so equality means that the restored group is gone
    // again.
    EXPECT_EQ(dump(), before);
}

} // namespace
} // namespace zelvo::test
