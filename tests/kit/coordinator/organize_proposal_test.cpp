// The pending organize proposal: renaming its groups, accepting it as one undo step, cancelling it, and what the
// state and the dissolve preview say around it.

#include "editing_fixture.h"
#include "organize_testing.h"

#include "kit/coordinator/session_coordinator_organize.h"

#include <QSignalSpy>

namespace zelvo::test {
namespace {

using Group = OrganizeProposal::Group;

// Plants proposals and their state directly through OrganizeTesting, so these tests begin at the
// review stage with no run before them. ref() and groupOf() read through the card's row, so the
// card must exist.
class OrganizeProposalTest : public EditingFixture
{
protected:
    Organize &o() { return organize(c()); }
    QString ref(const QString &cardId) const { return cardRow(cardId)->fileRefId; }
    std::optional<QString> groupOf(const QString &cardId) const { return cardRow(cardId)->groupId; }
    // The truncated count of 3 is there only to be cleared: it lets a test see that accepting or
    // cancelling resets more than the proposal itself.
    void pend(QList<Group> groups, const OptOrganizeScopeTarget &scope = std::nullopt)
    {
        OrganizeProposal proposal;
        proposal.groups = std::move(groups);
        OrganizeTesting::setOrganizeScopeTarget(o(), scope);
        OrganizeTesting::setOrganizeProposal(o(), proposal);
        OrganizeTesting::setOrganizeTruncatedCount(o(), 3);
    }
};

TEST_F(OrganizeProposalTest, RenamingChangesOnlyAKnownGroupAndKeepsTheTextAsTyped)
{
    pend({{"g0", "Docs", {"r1"}, std::nullopt, std::nullopt}});
    // Made after pend(), so the count covers the renames alone. An unknown id has to leave it at
    // 0.
    QSignalSpy spy(&o(), &Organize::fieldChanged);

    o().renameProposalGroup("nope", "X");
    EXPECT_EQ(spy.count(), 0);
    o().renameProposalGroup("g0", "");
    EXPECT_EQ(o().organizeProposal()->groups.at(0).name, "");
    // The spaces survive here because trimming belongs to accepting: the next test plants "  新组  "
    // and gets a group named "新组".
    o().renameProposalGroup("g0", "  新名 ");
    EXPECT_EQ(o().organizeProposal()->groups.at(0).name, "  新名 ");
}

TEST_F(OrganizeProposalTest, AcceptingMakesTheGroupsClearsTheStateAndUndoesAsOneLabelledStep)
{
    // Old holds only a, so once the proposal takes a and b together it has no card left and must
    // dissolve.
    const QString old = namedGroup("Old", {}, QRectF(0, 0, 400, 400));
    const QString a = card(old, 10, 50), b = card({}, 600, 0);
    const Rows before = settledRows();
    const struct
    {
        const char *name;
        OptOrganizeScopeTarget scope;
        QString label;
    } cases[] = {
        {"whole space", std::nullopt, "应用整理方案（1 组）"},
        {"chosen cards", OrganizeCardsTarget{{a, b}, std::nullopt}, "AI 分组"},
    };
    // Both cases run on the same rows, so the undo at the end of each pass must bring back
    // everything, the dissolved group included, or the next pass starts from another canvas.
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        pend({{"g0", "  新组  ", {ref(a), ref(b)}, std::nullopt, std::nullopt}}, testCase.scope);
        OrganizeTesting::setOrganizeMultiReferenceSkippedRefIds(o(), {"x"});

        o().acceptProposal();
        // Accepting outside a split writes in the background; the new rows, the label and the
        // cleared state can be checked only after this wait.
        waitForBackgroundEdit();

        ASSERT_TRUE(groupOf(a));
        EXPECT_EQ(groupOf(a), groupOf(b));
        EXPECT_EQ(groupRow(*groupOf(a))->name, "新组");
        EXPECT_FALSE(groupRow(old)) << "the emptied group is dissolved";
        EXPECT_EQ(o().organizeProposal(), std::nullopt);
        EXPECT_EQ(o().organizeScopeTarget(), std::nullopt);
        EXPECT_EQ(o().organizeTruncatedCount(), std::nullopt);
        EXPECT_EQ(o().organizeMultiReferenceSkippedCount(), std::nullopt);
        ASSERT_FALSE(labels().isEmpty());
        // The label depends on the scope: without one it counts the proposal's groups, here 1, and
        // with chosen cards it carries no count.
        EXPECT_EQ(labels().last(), testCase.label);
        undoLast();
        EXPECT_EQ(rows(), before);
        c().publisher().rebuild(RebuildReason::SearchSetMayChange);
    }
}

// The groups land on a later turn; a proposal that came meanwhile is not the one accepted, and waits for its own
// decision.
TEST_F(OrganizeProposalTest, AProposalThatCameWhileTheAcceptedOneWasWrittenStaysPending)
{
    const QString a = card({}, 0, 0), b = card({}, 200, 0);
    settledRows();
    pend({{"g0", "先", {ref(a), ref(b)}, std::nullopt, std::nullopt}});

    o().acceptProposal();
    EXPECT_TRUE(o().organizeProposal()) << "the proposal goes once it landed";
    OrganizeProposal next;
    next.groups = {{"g1", "后", {ref(a)}, std::nullopt, std::nullopt}};
    // Swapped in between the accept and its landing. Landing must tell the two proposals apart
    // before it clears anything, or this one would vanish undecided.
    OrganizeTesting::setOrganizeProposal(o(), next);
    waitForBackgroundEdit();

    ASSERT_TRUE(groupOf(a));
    EXPECT_EQ(groupRow(*groupOf(a))->name, "先");
    EXPECT_EQ(o().organizeProposal(), next);
    EXPECT_EQ(labels().size(), 1);
}

TEST_F(OrganizeProposalTest, ARefusedAcceptKeepsTheProposalPendingAndSaysWhy)
{
    // Two cards share this file reference, and the proposal names files, not cards, so nothing
    // says which card to move.
    const QString ref0 = addRef("/f/twice.png");
    addCard(ref0, {}, 0, 0);
    addCard(ref0, {}, 300, 0);
    const QString a = card({}, 600, 0);
    const Rows before = settledRows();

    // Every file of the proposal has two cards in the space.
    pend({{"g0", "G", {ref0}, std::nullopt, std::nullopt}});
    o().acceptProposal();
    waitForBackgroundEdit();
    EXPECT_TRUE(o().organizeProposal());
    EXPECT_EQ(c().lastCommandMessage(), "方案涉及的内容已不在画布上，未做任何改动");
    EXPECT_EQ(c().canvasUndoHint(), "方案涉及的内容已不在画布上，未做任何改动");

    // An archived space refuses every edit.
    pend({{"g0", "G", {ref(a)}, std::nullopt, std::nullopt}});
    // The proposal now names a, whose file has a single card, so the refusal comes from the
    // archived space and not from a shared file.
    ASSERT_TRUE(QCoro::waitFor(c().watching().archiveCurrentSession()));
    o().acceptProposal();
    waitForBackgroundEdit();
    EXPECT_TRUE(o().organizeProposal());
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(labels().isEmpty());
}

TEST_F(OrganizeProposalTest, TheDissolvePreviewFollowsTheScope)
{
    const QString parent = namedGroup("Parent", {}, QRectF(0, 0, 900, 600));
    const QString first = namedGroup("Kid 1", parent, QRectF(10, 50, 300, 300));
    const QString second = namedGroup("Kid 2", parent, QRectF(400, 50, 300, 300));
    const QString lone = namedGroup("Lone", {}, QRectF(0, 1000, 300, 300));
    const QString a = card(first, 20, 100), b = card(second, 420, 100), d = card(lone, 10, 1050);
    settledRows();

    EXPECT_EQ(o().proposalDissolveGroupCount(), 0);
    OrganizeTesting::setOrganizeScopeTarget(o(), SubdivideTarget{parent, "Parent", std::nullopt});
    EXPECT_EQ(o().proposalDissolveGroupCount(), 0) << "no proposal, whatever the scope";

    // A subdivision replaces the split group's children, even when the proposal would empty other groups.
    pend({{"g0", "All", {ref(a), ref(b), ref(d)}, std::nullopt, std::nullopt}},
         SubdivideTarget{parent, "Parent", std::nullopt});
    // Taking a, b and d would empty Lone as well, yet it is not listed: with a split as scope the
    // names come from the parent's children alone.
    EXPECT_EQ(o().proposalDissolveGroupNames(), (QStringList{"Kid 1", "Kid 2"}));
    // Otherwise the groups the proposal empties.
    OrganizeTesting::setOrganizeScopeTarget(o(), std::nullopt);
    EXPECT_EQ(o().proposalDissolveGroupCount(), o().proposalDissolveGroupNames().size());
    // The same proposal without a scope now counts Lone, whose only card d it takes.
    EXPECT_TRUE(o().proposalDissolveGroupNames().contains("Lone"));
}

TEST_F(OrganizeProposalTest, CancellingDropsTheProposalAndEndsOrganizeThroughTheAuditDock)
{
    pend({{"g0", "G", {"r"}, std::nullopt, std::nullopt}});
    // Set apart from the planted truncated count: cancelling clears that one and must leave this
    // one.
    OrganizeTesting::setOrganizeQuotaRecoveryReason(o(), BuiltinQuotaRecoveryReason::TopupRequired);
    EXPECT_TRUE(c().audit().isAuditDocked()) << "a pending proposal holds the dock";
    EXPECT_FALSE(c().canBeginSmartOrganize());

    o().cancelProposal();

    EXPECT_EQ(o().organizeProposal(), std::nullopt);
    EXPECT_EQ(o().organizeTruncatedCount(), std::nullopt) << "closing the dock resets the rest";
    EXPECT_EQ(o().organizeQuotaRecoveryReason(), BuiltinQuotaRecoveryReason::TopupRequired)
        << "a stored quota reason stays";
    EXPECT_FALSE(c().audit().isAuditDocked());
}

} // namespace
} // namespace zelvo::test
