// Accepting the proposal of a split: the group's new child groups side by side inside it, what no child takes below
// them, as one undoable step; and every refusal, which keeps the proposal pending and says why.

#include "editing_fixture.h"
#include "organize_testing.h"

#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/vocabulary/canvas_feedback_localization.h"

namespace zelvo::test {
namespace {

using Group = OrganizeProposal::Group;

// Each proposal here carries a SubdivideTarget, which sends acceptProposal() down the split path.
// The tests check rows straight after the call without waiting for a background edit, so a split
// has to be finished when the call returns.
class OrganizeSubdivisionTest : public EditingFixture
{
protected:
    Organize &o() { return organize(c()); }
    QString ref(const QString &cardId) const { return cardRow(cardId)->fileRefId; }
    std::optional<QString> groupOf(const QString &cardId) const { return cardRow(cardId)->groupId; }
    void pendSplit(const QString &groupId, const QString &groupName, QList<Group> groups,
                   const QSet<QString> &skippedRefIds = {})
    {
        OrganizeProposal proposal;
        proposal.groups = std::move(groups);
        OrganizeTesting::setOrganizeScopeTarget(o(), SubdivideTarget{groupId, groupName, std::nullopt});
        OrganizeTesting::setOrganizeMultiReferenceSkippedRefIds(o(), skippedRefIds);
        OrganizeTesting::setOrganizeProposal(o(), proposal);
    }
    // Direct children only, sorted from left to right. The new children stand side by side in the
    // proposal's order, so at(0) belongs to the first proposal group.
    QList<GroupRecord> childrenOf(const QString &groupId) const
    {
        QList<GroupRecord> result;
        for (const GroupRecord &group : groups())
            if (group.parentId == groupId)
                result.append(group);
        std::sort(result.begin(), result.end(), [](const auto &a, const auto &b) { return a.x < b.x; });
        return result;
    }
    // Puts a message on show beforehand, so that a refusal which sets none is caught by the stale
    // text.
    void leaveStaleMessage() { c().editingCore().host().showCommandMessage("早先命令的消息"); }
};

TEST_F(OrganizeSubdivisionTest, AcceptingASplitMakesChildrenInsideTheGroupAndUndoesAsOneStep)
{
    const QString parent = namedGroup("Parent", {}, QRectF(100, 200, 900, 700));
    const QString kid = namedGroup("Kid", parent, QRectF(110, 250, 300, 300));
    // a, b and d lie directly in Parent, k in its child Kid. A split reaches both levels, so k can
    // be given to a new child too.
    const QString a = card(parent, 120, 600), b = card(parent, 320, 600), d = card(parent, 520, 600);
    const QString k = card(kid, 130, 300);
    const Rows before = settledRows();
    const GroupRecord was = *groupRow(parent);

    // The first child to name a file takes its card; what no child names stays in the group, below the children.
    pendSplit(parent, "Parent",
              {{"g0", "图片", {ref(a), ref(k)}, std::nullopt, std::nullopt},
               {"g1", "其他", {ref(a), ref(b)}, std::nullopt, std::nullopt},
               {"g1s", "Nested", {ref(d)}, QString("g1"), std::nullopt}});
    o().acceptProposal();

    EXPECT_FALSE(groupRow(kid)) << "the former child goes";
    const QList<GroupRecord> made = childrenOf(parent);
    // Three proposal groups make two children: g1s names a parent within the proposal and is
    // passed over, so its card d counts as leftover.
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made.at(0).name, "图片");
    EXPECT_EQ(made.at(1).name, "其他");
    // a is named by g0 and g1 and goes to g0; g1 ends up with b alone.
    EXPECT_EQ(groupOf(a), made.at(0).id);
    EXPECT_EQ(groupOf(k), made.at(0).id);
    EXPECT_EQ(groupOf(b), made.at(1).id);
    EXPECT_EQ(groupOf(d), parent) << "a nested proposal group takes nothing";
    const GroupRecord split = *groupRow(parent);
    for (const GroupRecord &child : made) {
        EXPECT_GE(child.x, split.x);
        EXPECT_GE(child.y, split.y);
        EXPECT_GE(cardRow(d)->y, child.y + child.h) << "the leftover lies below the row of children";
    }
    EXPECT_EQ(split.x, was.x) << "the group keeps its origin";
    EXPECT_EQ(split.y, was.y);
    // Checks that the frame reaches past the top of d, not that it covers the whole card.
    EXPECT_GE(split.y + split.h, cardRow(d)->y + 1) << "the group holds its leftover";

    EXPECT_EQ(o().organizeProposal(), std::nullopt);
    EXPECT_EQ(o().organizeScopeTarget(), std::nullopt);
    // 2 children and 1 leftover card, d. The undo label counts the children only.
    EXPECT_EQ(c().canvasUndoHint(), CanvasFeedbackLocalization::subdivisionApplied("Parent", 2, 1));
    EXPECT_EQ(labels(), QStringList{"拆分『Parent』（2 子组）"});
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(OrganizeSubdivisionTest, OneChildAndALeftoverSplitsButOneChildAloneDoesNot)
{
    const QString parent = namedGroup("P", {}, QRectF(0, 0, 600, 400));
    const QString a = card(parent, 10, 50), b = card(parent, 200, 50);
    settledRows();

    // One child taking both cards would divide nothing, so this is refused as no result and the
    // proposal stays.
    pendSplit(parent, "P", {{"g0", "All", {ref(a), ref(b)}, std::nullopt, std::nullopt}});
    o().acceptProposal();
    EXPECT_EQ(c().lastCommandMessage(), CanvasFeedbackLocalization::subdivisionNoResult());
    EXPECT_TRUE(o().organizeProposal());

    // Planted over the refused one. Now b is left outside the child, and one child with a leftover
    // counts as a split.
    pendSplit(parent, "P", {{"g0", "One", {ref(a)}, std::nullopt, std::nullopt}});
    o().acceptProposal();
    ASSERT_EQ(childrenOf(parent).size(), 1);
    EXPECT_EQ(groupOf(a), childrenOf(parent).at(0).id);
    EXPECT_EQ(groupOf(b), parent);
    EXPECT_EQ(o().organizeProposal(), std::nullopt);
}

TEST_F(OrganizeSubdivisionTest, ARefusedSplitKeepsTheProposalAndShowsItsOwnReason)
{
    const QString parent = namedGroup("P", {}, QRectF(0, 0, 900, 900));
    const QString child = namedGroup("C", parent, QRectF(10, 50, 300, 300));
    const QString empty = namedGroup("Empty", {}, QRectF(0, 1000, 300, 300));
    const QString a = card(parent, 400, 50), x = card(child, 20, 100);
    // Both cards in Twice show the same file, so a proposal that names it cannot tell them apart.
    const QString twice = namedGroup("Twice", {}, QRectF(1000, 0, 600, 300));
    const QString sharedRef = addRef("/f/shared.png");
    addCard(sharedRef, twice, 1010, 50);
    addCard(sharedRef, twice, 1200, 50);
    const Rows before = settledRows();

    // The two cases on twice differ only in the skipped set: with the file listed there, the
    // reason is that every file was skipped; without it, that the file has several cards. In the
    // last case g0 takes a and x, all that P holds, and g1 matches no card, which leaves one child
    // and no leftover.
    const struct
    {
        const char *name;
        QString groupId;
        QList<Group> groups;
        QSet<QString> skipped;
        QString text;
    } cases[] = {
        {"a child group", child, {{"g0", "G", {ref(x)}, std::nullopt, std::nullopt}}, {},
         "组的结构已变化，没有拆分"},
        {"a group that is gone", "NO-SUCH", {{"g0", "G", {ref(a)}, std::nullopt, std::nullopt}}, {},
         "组的结构已变化，没有拆分"},
        {"an empty group", empty, {{"g0", "G", {ref(a)}, std::nullopt, std::nullopt}}, {}, "组是空的，没有拆分"},
        {"two cards of one file", twice, {{"g0", "G", {sharedRef}, std::nullopt, std::nullopt}}, {},
         "此文件有多处引用，请先选中要操作的卡片。"},
        {"every file skipped", twice, {{"g0", "G", {sharedRef}, std::nullopt, std::nullopt}}, {sharedRef},
         "组里的文件都有多张卡片，没有拆分"},
        {"nothing split off", parent,
         {{"g0", "G", {ref(a), ref(x)}, std::nullopt, std::nullopt}, {"g1", "Unknown", {"NO-REF"}, std::nullopt,
                                                                       std::nullopt}},
         {}, CanvasFeedbackLocalization::subdivisionNoResult()},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Needed in each pass: the first two cases expect the same text, so without a stale
        // message between them the second could pass on the first one's.
        leaveStaleMessage();
        pendSplit(testCase.groupId, "G", testCase.groups, testCase.skipped);
        o().acceptProposal();
        EXPECT_TRUE(o().organizeProposal());
        EXPECT_EQ(c().lastCommandMessage(), testCase.text);
        EXPECT_EQ(c().canvasUndoHint(), testCase.text);
        EXPECT_EQ(rows(), before);
        EXPECT_TRUE(labels().isEmpty());
    }

    // A space that refuses edits says why, not what an earlier command left behind.
    ASSERT_TRUE(QCoro::waitFor(c().watching().archiveCurrentSession()));
    // Asked from the gate rather than spelled out, so the test holds whatever the wording is.
    const std::optional<QString> reason = c().editGate().orderChangeAvailability().reason();
    ASSERT_TRUE(reason);
    leaveStaleMessage();
    // On an open space this would split, a into G and x into H, so the refusal comes from the
    // archived space alone.
    pendSplit(parent, "P",
              {{"g0", "G", {ref(a)}, std::nullopt, std::nullopt}, {"g1", "H", {ref(x)}, std::nullopt, std::nullopt}});
    o().acceptProposal();
    EXPECT_TRUE(o().organizeProposal());
    EXPECT_EQ(c().lastCommandMessage(), *reason);
    EXPECT_EQ(c().canvasUndoHint(), *reason);
    EXPECT_EQ(rows(), before);
}

TEST_F(OrganizeSubdivisionTest, SplittingAFlowBlockFoldsItsNewChildren)
{
    const QString a = card({}, 0, 0), b = card({}, 200, 0), d = card({}, 400, 0);
    c();
    // The block is a group of kind Flow made from the three loose cards; its id then serves as the
    // split target like that of a named group.
    const std::optional<QString> block =
        c().blockEditing().createBlock(QSet<QString>{a, b, d}, GroupRecord::Kind::Flow);
    ASSERT_TRUE(block);

    pendSplit(*block, "Flow",
              {{"g0", "A", {ref(a)}, std::nullopt, std::nullopt}, {"g1", "B", {ref(b), ref(d)}, std::nullopt,
                                                                     std::nullopt}});
    o().acceptProposal();

    const QList<GroupRecord> made = childrenOf(*block);
    ASSERT_EQ(made.size(), 2);
    for (const GroupRecord &child : made)
        EXPECT_TRUE(child.collapsed) << child.name.toStdString();
    EXPECT_EQ(o().organizeProposal(), std::nullopt);
}

TEST_F(OrganizeSubdivisionTest, AStoreFailureHalfWayIsOneStepToUndoAndTheProposalWaits)
{
    const QString parent = namedGroup("Parent", {}, QRectF(0, 0, 900, 600));
    const QString a = card(parent, 10, 50), b = card(parent, 200, 50);
    const Rows before = settledRows();

    // The children are made, then the group's new frame cannot be written.
    failWritesWhere("groups", "UPDATE", QString("OLD.id = '%1' AND (NEW.w IS NOT OLD.w OR NEW.h IS NOT OLD.h)").arg(parent));
    // The failing condition matches only an update of the Parent row that changes its width or
    // height. Inserting the children passes, so the failure falls after them.
    pendSplit(parent, "Parent",
              {{"g0", "A", {ref(a)}, std::nullopt, std::nullopt}, {"g1", "B", {ref(b)}, std::nullopt, std::nullopt}});
    o().acceptProposal();
    // Lifted before the undo, which has to write the same table.
    stopFailingWrites();

    EXPECT_TRUE(o().organizeProposal());
    EXPECT_EQ(c().canvasUndoHint(), CanvasFeedbackLocalization::subdivisionFailed());
    // What was written before the failure stays and is recorded as one step, marked as failed, so
    // a single undo can clear it.
    EXPECT_EQ(labels(), QStringList{"拆分『Parent』（失败）"});
    EXPECT_FALSE(childrenOf(parent).isEmpty());
    undoLast();
    EXPECT_EQ(rows(), before);
}

} // namespace
} // namespace zelvo::test
