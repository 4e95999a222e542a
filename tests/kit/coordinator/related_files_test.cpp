/*
 * Tests the panel of files related to a given one: what it lists, how a proposed relation is
 * decided and what activating a listed file does. Proposals are stored through the relation store,
 * a coordinator is opened on them, and results are read from the database as well as from the
 * published snapshot, because the two can differ until a refresh. Activation prefers to select
 * something on the canvas, expanding a collapsed group where the space may be edited. Failing
 * that, it falls back to a preview, or to nothing when the file itself is gone.
 */
#include "attachment_fake_view.h"
#include "coordinator_fixture.h"

#include "kit/relations/relation_store.h"

#include <qcoro/qcorotask.h>

namespace zelvo::test {
namespace {

using Decision = RelationStore::ProposalDecision;
using Status = RelationGroupRecord::Status;

class RelatedFilesTest : public CoordinatorFixture
{
protected:
    QString addCardWithId(const QString &id, const QString &refId, const std::optional<QString> &groupId, int z)
    {
        // The caller fixes the id and the stacking order, since the choice between several cards
        // of one file depends on both.
        return spaces().card({.id = id, .space = sessionId, .ref = refId, .group = groupId, .zOrder = z});
    }

    QString propose(const QString &a, const QString &b)
    {
        // The key is built from the first file, and the guard passed last lets the write through.
        // The result is dereferenced unchecked, so a test must not call this where the store would
        // refuse the proposal.
        return *RelationStore(queue).upsertProposal(RelationGroupRecord::Kind::VersionCluster, "v:" + a, "versions",
                                                    std::nullopt, {{a, std::nullopt}, {b, std::nullopt}}, at(1),
                                                    [] { return true; });
    }

    Status storedStatus(const QString &groupId)
    {
        // This reads the stored row, not the snapshot, so it shows what was committed. The group
        // has to exist, because the optional is dereferenced.
        return queue->read([&](Database &db) {
            return *RelationGroupRecord::fetchOne(db, groupId);
        }).status;
    }

    static RelatedFileMember member(const QString &refId, FileRefRecord::Status status = FileRefRecord::Status::Ok)
    {
        RelatedFileMember result;
        result.refId = refId;
        // The path is made from the ref id, not from the path stored for that ref. The activation
        // test uses this to tell where a preview's path came from.
        result.currentPath = "/files/" + refId;
        result.status = status;
        return result;
    }
};

TEST_F(RelatedFilesTest, AssociatedFileUsesTheSnapshotsRecordOverAnOlderRead)
{
    const QString a = addRef("/files/a.txt");
    const QString b = addRef("/files/b.txt");
    addCard(a);
    addCard(b);
    addAssociation(a, b);
    propose(a, b);
    const auto coordinator = open();
    // The path changes after opening and without a rebuild. The snapshot still says "/files/b.txt"
    // while a fresh read would say "/elsewhere/b.txt", and the panel has to agree with the canvas.
    execute("UPDATE file_refs SET current_path = '/elsewhere/b.txt' WHERE id = ?", {b});

    const RelatedFilesPresentation content = QCoro::waitFor(coordinator->related().presentation(a));
    ASSERT_EQ(content.associations.size(), 1);
    EXPECT_EQ(content.associations.first().other.currentPath, "/files/b.txt");
    ASSERT_EQ(content.suggestions.size(), 1);
    EXPECT_EQ(content.suggestions.first().members.first().refId, a);
}

TEST_F(RelatedFilesTest, ResolvingAProposal)
{
    struct Case
    {
        const char *name;
        Decision decision;
        std::function<void(SessionCoordinator &)> before;
        /// Runs after the write started and before its answer arrives.
        std::function<void(SessionCoordinator &)> during;
        // This is the answer the caller gets, whereas the last field tells whether the panel was
        // refreshed. They are kept apart from the stored status so that each can be checked by
        // itself.
        bool expected;
        Status stored;
        bool refreshed;
    };
    const auto nothing = [](SessionCoordinator &) {};
    const auto archive = [](SessionCoordinator &c) { c.editGate().markArchived(); };
    const QList<Case> cases = {
        {"confirm", Decision::Confirm, nothing, {}, true, Status::Confirmed, true},
        {"dismiss", Decision::Dismiss, nothing, {}, true, Status::Dismissed, true},
        {"gate refused before", Decision::Confirm,
         archive, {}, false,
         Status::Proposed, false},
        // The write is committed when the gate closes: reported done and shown.
        {"gate closed during the write", Decision::Confirm, nothing, archive, true, Status::Confirmed, true},
    };
    const QString a = addRef("/files/a.txt");
    const QString b = addRef("/files/b.txt");
    addCard(a);
    addCard(b);
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The proposals of all cases share one key, so the decided group of the previous case has
        // to go before a new proposal is made.
        execute("DELETE FROM relation_groups");
        const QString groupId = propose(a, b);
        const auto coordinator = open();
        testCase.before(*coordinator);
        // The revision is read after the preparing step, so the comparison below measures the
        // decision alone.
        const qint64 revision = coordinator->publisher().relatedFilesRevision();

        // A QCoro task starts running when it is called, up to its first suspension. The write is
        // therefore already under way when the next step closes the gate, and only the answer is
        // still to come.
        QCoro::Task<bool> resolving = coordinator->related().resolveProposal(groupId, testCase.decision);
        if (testCase.during)
            testCase.during(*coordinator);
        EXPECT_EQ(QCoro::waitFor(std::move(resolving)), testCase.expected);
        EXPECT_EQ(storedStatus(groupId), testCase.stored);
        // A confirmed or dismissed proposal moves the revision by exactly one. A refused decision
        // leaves it untouched, since nothing was written.
        EXPECT_EQ(coordinator->publisher().relatedFilesRevision(), revision + (testCase.refreshed ? 1 : 0));
        if (testCase.refreshed)
            EXPECT_EQ(coordinator->publisher().snapshot().relationGroups.first().group.status, testCase.stored);
    }
}

TEST_F(RelatedFilesTest, ConfirmingAProposalDismissedMeanwhileAnswersFalseAndLeavesThePanel)
{
    const QString a = addRef("/files/a.txt");
    const QString b = addRef("/files/b.txt");
    addCard(a);
    addCard(b);
    const QString groupId = propose(a, b);
    const auto coordinator = open();
    // The dismissal goes through a separate store, so the coordinator does not hear of it and
    // still shows the proposal as open.
    ASSERT_TRUE(RelationStore(queue).resolveProposal(groupId, Decision::Dismiss, at(2), [] { return true; }));
    const qint64 revision = coordinator->publisher().relatedFilesRevision();

    // The first decision stands: confirming answers false, the stored status stays dismissed and
    // no refresh is made.
    EXPECT_FALSE(QCoro::waitFor(coordinator->related().resolveProposal(groupId, Decision::Confirm)));
    EXPECT_EQ(storedStatus(groupId), Status::Dismissed);
    EXPECT_EQ(coordinator->publisher().relatedFilesRevision(), revision);
}

TEST_F(RelatedFilesTest, PreferredCardIsTheVisibleOneOnTopAndOnATieTheLastId)
{
    const QString collapsed = addGroup();
    execute("UPDATE groups SET collapsed = 1 WHERE id = ?", {collapsed});
    struct Case
    {
        const char *name;
        int lowZ;
        int highZ;
        QString expected;
    };
    // With z 5 against 1, CARD-B wins although its id sorts before CARD-C. With both at 3 the ids
    // decide, and CARD-C comes last.
    const QList<Case> cases = {{"higher z", 1, 5, "CARD-B"}, {"equal z", 3, 3, "CARD-C"}};
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // The cards are inserted again under the same ids in each round, so the old ones are
        // removed first.
        execute("DELETE FROM cards");
        const QString ref = addRef("/files/a.txt");
        addCardWithId("CARD-A", ref, collapsed, 99); // hidden in a collapsed group
        addCardWithId("CARD-B", ref, {}, testCase.highZ);
        addCardWithId("CARD-C", ref, {}, testCase.lowZ);
        const auto coordinator = open();
        FakeCanvasView view;
        coordinator->attach(&view);

        coordinator->related().activate(member(ref));
        EXPECT_EQ(coordinator->selection().selectedCardIds(), QSet<QString>{testCase.expected});
        // The chosen card is also brought into view, exactly once.
        EXPECT_EQ(view.centered.size(), 1);
    }
}

TEST_F(RelatedFilesTest, ActivationOfFilesThatCannotBeShownOnTheCanvas)
{
    const QString collapsed = addGroup();
    execute("UPDATE groups SET collapsed = 1 WHERE id = ?", {collapsed});
    const QString hidden = addRef("/files/hidden.txt");
    addCard(hidden, collapsed);
    const QString elsewhere = addRef("/files/elsewhere.txt");
    // The space is archived before it is opened, so the coordinator starts out read-only and
    // cannot expand the group that hides the card.
    execute("UPDATE sessions SET status = 'archived' WHERE id = ?", {sessionId});
    const auto coordinator = open();
    ASSERT_TRUE(coordinator->editGate().isArchived());

    struct Case
    {
        const char *name;
        RelatedFileMember member;
        RelatedFileActivation expected;
    };
    // File status decides between the two outcomes: a file that is there can be previewed with or
    // without a card, while a missing or trashed one offers nothing.
    const QList<Case> cases = {
        {"hidden card in an archived space", member(hidden), RelatedFileActivation::Preview},
        {"same, file missing", member(hidden, FileRefRecord::Status::Missing), RelatedFileActivation::Unavailable},
        {"no card in the space", member(elsewhere), RelatedFileActivation::Preview},
        {"no card, trashed", member(elsewhere, FileRefRecord::Status::Trashed), RelatedFileActivation::Unavailable},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        EXPECT_EQ(coordinator->related().activation(testCase.member), testCase.expected);
    }

    coordinator->related().activate(member(elsewhere));
    // The expected URL contains the ref id, not "elsewhere.txt", so it shows that the preview
    // follows the path carried by the member.
    EXPECT_EQ(coordinator->viewRequests().previewURL(), QUrl::fromLocalFile("/files/" + elsewhere));
    EXPECT_EQ(coordinator->viewRequests().previewItems(), QList<QUrl>{QUrl::fromLocalFile("/files/" + elsewhere)});
}

TEST_F(RelatedFilesTest, CardShownOnlyInAThumbnailStackSelectsTheStackedGroup)
{
    const QString host = addGroup();
    // The host draws its child groups as thumbnails, so a card in the nested group has no place of
    // its own on the canvas to select.
    execute("UPDATE groups SET display_style = 'thumbnails' WHERE id = ?", {host});
    const QString stacked = addGroup("plain", host);
    const QString ref = addRef("/files/a.txt");
    const QString card = addCard(ref, stacked);
    const auto coordinator = open();
    ASSERT_EQ(coordinator->related().thumbnailStackHiding(card), stacked);
    FakeCanvasView view;
    coordinator->attach(&view);

    coordinator->related().activate(member(ref));
    // The group takes the selection in place of its card, and the card selection stays empty.
    EXPECT_EQ(coordinator->selection().selectedGroupId(), stacked);
    EXPECT_TRUE(coordinator->selection().selectedCardIds().isEmpty());
}

TEST_F(RelatedFilesTest, CardInACollapsedChildOfAThumbnailParentExpandsOnlyTheParent)
{
    const QString parent = addGroup();
    // Both levels start collapsed, so the two flags can show separately which of them the
    // activation cleared.
    execute("UPDATE groups SET display_style = 'thumbnails', collapsed = 1 WHERE id = ?", {parent});
    const QString child = addGroup("plain", parent);
    execute("UPDATE groups SET collapsed = 1 WHERE id = ?", {child});
    const QString ref = addRef("/files/a.txt");
    addCard(ref, child);
    const auto coordinator = open();
    FakeCanvasView view;
    coordinator->attach(&view);

    coordinator->related().activate(member(ref));
    const auto collapsedOf = [&](const QString &id) {
        // The flags are read from the database directly after the activation, without running the
        // event loop. The expansion therefore has to be stored by the time the call returns.
        return queue->read([&](Database &db) { return GroupRecord::fetchOne(db, id)->collapsed; });
    };
    EXPECT_FALSE(collapsedOf(parent));
    EXPECT_TRUE(collapsedOf(child));
}

} // namespace
} // namespace zelvo::test
