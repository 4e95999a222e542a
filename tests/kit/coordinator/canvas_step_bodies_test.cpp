// The bodies of single edits started from other screens (card removal, keeping files in place, group rename) and
// the organise flows' preview of the groups a proposal would dissolve.

#include "editing_fixture.h"

#include "kit/skills/organize_proposal.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "tests/kit/coordinator/group_editing_testing.h"

namespace zelvo::test {
namespace {

// Adds a lookup from a card to its file. The tests call the editing objects directly and then
// compare the stored rows, the selection and the recorded step labels.
class CanvasStepBodiesTest : public EditingFixture
{
protected:
    /// The file of a card of this space; a card of another space is not among its rows, and the test fails.
    QString refOf(const QString &cardId) const { return cardRow(cardId).value().fileRefId; }
};

TEST_F(CanvasStepBodiesTest, RemovingASelectedCardHandsTheSelectionToTheTopMostCardOfTheSameFile)
{
    // Three cards of one file at heights 500, 300 and 100. The smallest y is the top-most, so
    // upper is the expected heir and lower is the one that must not be picked.
    const QString removed = card({}, 0, 500);
    const QString ref = refOf(removed);
    const QString lower = addCard(ref, {}, 0, 300);
    const QString upper = addCard(ref, {}, 50, 100);
    const QString other = card({}, 900, 0);
    c().selection().selectCards({removed, other});

    c().cardEditing().removeCard(removed);
    EXPECT_FALSE(cardRow(removed));
    // The handover replaces the whole selection: the other card was selected too and is no longer
    // in it.
    EXPECT_EQ(c().selection().selectedCardIds(), QSet<QString>{upper});
    (void)lower;

    c().selection().selectCards({other});
    c().cardEditing().removeCard(other); // its file has no other card: the id only leaves the selection
    EXPECT_TRUE(c().selection().selectedCardIds().isEmpty());
    EXPECT_EQ(labels(), (QStringList{"移除卡片引用", "移除卡片引用"}));
}

TEST_F(CanvasStepBodiesTest, RemovingTheLastCardOfAGroupTakesTheGroupAndAnArchivedSpaceRefuses)
{
    const QString groupId = namedGroup("Solo");
    const QString only = card(groupId, 20, 60);
    // With the gate archived, the removal has to leave both the card and the history untouched.
    // The same call succeeds once the gate is active again, so only the gate made the difference.
    c().editGate().markArchived();
    c().cardEditing().removeCard(only);
    EXPECT_TRUE(cardRow(only));
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());

    c().editGate().markActive();
    c().cardEditing().removeCard(only);
    EXPECT_FALSE(cardRow(only));
    // The group held just this card, so it goes in the same step and needs no removal of its own.
    EXPECT_FALSE(groupRow(groupId));
    const CanvasUndoEntry &entry = c().history().canvasUndoStack().last();
    // The ASSERT guards the dereferences below. The transition carries the removed card in its
    // before state and no cards in its after state.
    ASSERT_TRUE(entry.shelfTransition.has_value());
    EXPECT_EQ(entry.shelfTransition->before.cards.size(), 1u);
    EXPECT_EQ(entry.shelfTransition->before.cards.front().id, only);
    EXPECT_TRUE(entry.shelfTransition->after.cards.empty());
}

TEST_F(CanvasStepBodiesTest, AFailedRemovalRecordsNothing)
{
    const QString doomed = card();
    // The bare call runs c() once before the failure is armed, so whatever it does on a first call
    // still finds deletes working.
    c();
    // The condition "1" holds for every row, so any delete from cards fails from here on.
    failWritesWhere("cards", "DELETE", "1");
    c().cardEditing().removeCard(doomed);
    EXPECT_TRUE(cardRow(doomed));
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

TEST_F(CanvasStepBodiesTest, KeepingFilesInPlaceLeavesCleanupSuggestionsAlone)
{
    const QString groupId = namedGroup("Old");
    // The action is written straight into the store, because the test needs a group that already
    // carries a cleanup suggestion.
    execute("UPDATE groups SET action = 'cleanup_suggest' WHERE id = ?", {groupId});
    c().audit().setGroupKeepingFilesInPlace(groupId, true);
    EXPECT_EQ(groupRow(groupId)->action, GroupRecord::Action::CleanupSuggest);

    execute("UPDATE groups SET action = 'move' WHERE id = ?", {groupId});
    c().audit().setGroupKeepingFilesInPlace(groupId, true);
    c().audit().setGroupKeepingFilesInPlace(groupId, false);
    EXPECT_EQ(groupRow(groupId)->action, GroupRecord::Action::Move);
    // Three calls were made but two steps are recorded: the one on the cleanup suggestion changed
    // nothing and left no entry.
    EXPECT_EQ(labels(), (QStringList{"保留『Old』在原位", "恢复『Old』的移动"}));
}

TEST_F(CanvasStepBodiesTest, CommittingANameClosesTheEditorAndAnUnchangedNameOnlyEndsIt)
{
    const QString groupId = namedGroup("Draft");
    // The testing helper puts the editor into its open state directly, so no part of the user
    // interface is needed.
    GroupEditingTesting::setPendingGroupEdit(c().groupEditing(), GroupEdit::rename(groupId));
    GroupEditingTesting::setPendingGroupRenameSuggestion(c().groupEditing(), QString("Suggested"));
    // Consuming does three things at once: it hands out the suggested name, clears it so that it
    // is not offered twice, and marks the edit as prefilled.
    EXPECT_EQ(c().groupEditing().consumeGroupRenameSuggestion(), QString("Suggested"));
    EXPECT_TRUE(c().groupEditing().groupEditPrefilledFromSuggestion());
    EXPECT_FALSE(c().groupEditing().pendingGroupRenameSuggestion());

    c().groupEditing().commitGroupRename(groupId, "Suggested");
    EXPECT_EQ(groupRow(groupId)->name, "Suggested");
    // The name counts as the user's own although its text came from a suggestion, because
    // committing it is the user's choice.
    EXPECT_EQ(groupRow(groupId)->nameSource, Source::User);
    EXPECT_FALSE(c().groupEditing().pendingGroupEdit());
    EXPECT_FALSE(c().groupEditing().groupEditPrefilledFromSuggestion());

    GroupEditingTesting::setPendingGroupEdit(c().groupEditing(), GroupEdit::rename(groupId));
    // The stored name and its source already match, so this commit closes the editor and adds no
    // step.
    c().groupEditing().commitGroupRename(groupId, "Suggested");
    EXPECT_FALSE(c().groupEditing().pendingGroupEdit());
    EXPECT_EQ(labels().size(), 1);

    // A model's name is written as the user's when committed unchanged.
    execute("UPDATE groups SET name_source = 'ai' WHERE id = ?", {groupId});
    // The text is the same again, but the source is now 'ai', so there is a change to write and a
    // second step. No editor is open at this point, and the commit works all the same.
    c().groupEditing().commitGroupRename(groupId, "Suggested");
    EXPECT_EQ(groupRow(groupId)->nameSource, Source::User);
    EXPECT_EQ(labels().size(), 2);
}

TEST_F(CanvasStepBodiesTest, ABlankNameKeepsTheEditorOpenAndWritesNothing)
{
    const QString groupId = namedGroup("Draft");
    GroupEditingTesting::setPendingGroupEdit(c().groupEditing(), GroupEdit::rename(groupId));
    // A name of spaces and a tab only counts as empty. The editor stays on the same group, and the
    // old name remains stored.
    c().groupEditing().commitGroupRename(groupId, " \t ");
    EXPECT_EQ(groupRow(groupId)->name, "Draft");
    EXPECT_EQ(c().groupEditing().pendingGroupEdit(), GroupEdit::rename(groupId));
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

TEST_F(CanvasStepBodiesTest, AFailedRenameRecordsNothingAndLeavesTheEditorOpen)
{
    const QString groupId = namedGroup("Draft");
    GroupEditingTesting::setPendingGroupEdit(c().groupEditing(), GroupEdit::rename(groupId));
    // The failure is armed after the group was created and the editor opened, so it hits the
    // rename alone.
    failWritesWhere("groups", "UPDATE", "1");
    c().groupEditing().commitGroupRename(groupId, "New");
    EXPECT_EQ(groupRow(groupId)->name, "Draft");
    // The editor closes only when the write succeeds. This differs from an unchanged name, which
    // closes it without any write.
    EXPECT_TRUE(c().groupEditing().pendingGroupEdit());
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

TEST_F(CanvasStepBodiesTest, CancellingTheEditForgetsTheSuggestionMark)
{
    // No group "g" was created: cancelling works on the editor's state alone and needs no stored
    // group.
    GroupEditingTesting::setPendingGroupEdit(c().groupEditing(), GroupEdit::rename("g"));
    GroupEditingTesting::setGroupEditPrefilledFromSuggestion(c().groupEditing(), true);
    c().groupEditing().cancelGroupEdit();
    EXPECT_FALSE(c().groupEditing().pendingGroupEdit());
    EXPECT_FALSE(c().groupEditing().groupEditPrefilledFromSuggestion());
}

// The groups an organise proposal would dissolve ------------------------------------------------------------------

class DoomedGroupsTest : public CanvasStepBodiesTest
{
protected:
    // A proposal names files and not cards, so the card ids are turned into file references first.
    OrganizeProposal proposalOf(const QStringList &cardIds, bool asUnsorted = false)
    {
        QStringList refs;
        for (const QString &id : cardIds)
            refs << refOf(id);
        return proposalOfRefs(refs, asUnsorted);
    }
    // The same files go either into one new group or into the unsorted list, never both. This lets
    // a test show that the two ways of leaving a group count alike.
    static OrganizeProposal proposalOfRefs(const QStringList &refs, bool asUnsorted = false)
    {
        OrganizeProposal proposal;
        if (asUnsorted)
            proposal.unsorted = refs;
        else
            proposal.groups = {{"g0", "New", refs, std::nullopt, std::nullopt}};
        return proposal;
    }
    static QStringList names(const QList<GroupRecord> &groups)
    {
        QStringList result;
        for (const GroupRecord &g : groups)
            result << g.name;
        return result;
    }
};

TEST_F(DoomedGroupsTest, GroupsLeftEmptyByTheProposalInSnapshotOrder)
{
    // Parent holds one card of its own and the children Child and Keeper, each with one card.
    // Single stands apart. Each case below takes cards out of this layout.
    const QString parent = namedGroup("Parent");
    const QString child = namedGroup("Child", parent, QRectF(10, 40, 200, 200));
    const QString keeper = namedGroup("Keeper", parent, QRectF(10, 300, 200, 200));
    const QString inParent = card(parent, 300, 60);
    const QString inChild = card(child, 20, 60);
    const QString inKeeper = card(keeper, 20, 320);
    const QString single = namedGroup("Single", {}, QRectF(900, 0, 300, 300));
    const QString inSingle = card(single, 920, 60);
    // A file whose only card lies on another space's canvas.
    const QString elsewhereRef = addRef("/f/elsewhere.png");
    addCard(elsewhereRef, {}, 0, 0, SessionStore(queue).createSession("Other", {}, at(0)).id);

    struct Case
    {
        const char *name;
        OrganizeProposal proposal;
        QStringList expected;
    };
    // When only Keeper keeps its card, Parent survives with it and Child alone goes. When every
    // card is taken, all four groups go, so the expected names are the whole snapshot list in its
    // own order.
    const QList<Case> cases = {
        {"all of a single group", proposalOf({inSingle}), {"Single"}},
        {"unsorted files count too", proposalOf({inSingle}, true), {"Single"}},
        {"a parent that keeps a child", proposalOf({inParent, inChild}), {"Child"}},
        {"a parent whose children all go", proposalOf({inParent, inChild, inKeeper, inSingle}),
         names(c().publisher().snapshot().groups)},
        {"files of another canvas", proposalOfRefs({elsewhereRef}), {}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // The call only previews: the cases run one after another, and each expects the full
        // starting layout.
        EXPECT_EQ(names(c().groupEditing().doomedGroups(k.proposal)), k.expected);
    }
}

TEST_F(DoomedGroupsTest, AnUnreadableStoreFallsBackToTheSnapshot)
{
    const QString single = namedGroup("Single");
    const QString inSingle = card(single, 20, 60);
    // The proposal is built while the tables are still readable, because refOf() looks up the
    // card's row.
    const OrganizeProposal proposal = proposalOf({inSingle});
    c();
    execute("ALTER TABLE groups RENAME TO groups_away");
    execute("ALTER TABLE cards RENAME TO cards_away");
    // With both tables renamed away, reading the store fails, so this answer can only come from
    // the snapshot already in memory.
    EXPECT_EQ(names(c().groupEditing().doomedGroups(proposal)), QStringList{"Single"});
    execute("ALTER TABLE groups_away RENAME TO groups");
    execute("ALTER TABLE cards_away RENAME TO cards");
}

TEST(DirNameTest, TheParentFoldersName)
{
    // The result is the name of the folder above the last path part. A trailing slash does not
    // count as a part, so "/home/u/Photos/" gives "u". Repeated slashes act as one, and a file
    // directly below the root or without any folder gives nothing.
    const QList<std::pair<QString, std::optional<QString>>> cases = {
        {"/home/u/Photos/a.jpg", "Photos"},
        {"/home/u/Photos/", "u"},
        {"/a.jpg", std::nullopt},
        {"a.jpg", std::nullopt},
        {"Photos/a.jpg", "Photos"},
        {"/home/u//Photos//a.jpg", "Photos"},
        {"", std::nullopt},
    };
    for (const auto &[path, expected] : cases)
        EXPECT_EQ(GroupEditing::dirName(path), expected) << path.toStdString();
}

} // namespace
} // namespace zelvo::test
