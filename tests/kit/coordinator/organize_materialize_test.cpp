// Proposals made real on a space's rows: groups and child groups below what stays, emptied groups dissolved, one
// undo step, and what is said when nothing or only part of it can be done.

#include "editing_fixture.h"

#include "kit/coordinator/editing/group_editing.h"
#include "kit/vocabulary/canvas_operation_kind.h"
#include "tests/support/statements_by_thread.h"

namespace zelvo::test {
namespace {

using Group = OrganizeProposal::Group;
using Result = ProposalMaterialization::Result;

class OrganizeMaterializeTest : public EditingFixture
{
protected:
    QString ref(const QString &cardId) const { return cardRow(cardId)->fileRefId; }
    QStringList refs(const QStringList &cardIds) const
    {
        QStringList result;
        for (const QString &id : cardIds)
            result.append(ref(id));
        return result;
    }
    std::optional<QString> groupOf(const QString &cardId) const { return cardRow(cardId)->groupId; }
    QString nameOf(const QString &cardId) const
    {
        const std::optional<QString> group = groupOf(cardId);
        return group ? groupRow(*group)->name : QString();
    }
    ProposalMaterialization materialize(const OrganizeProposal &proposal)
    {
        return c().groupEditing().materializeProposal(proposal, [](const OrganizeProposal &) { return QString("整理"); }, CanvasOperationKind::Organize, std::nullopt);
    }
    static OrganizeProposal proposalOf(QList<Group> groups, QStringList unsorted = {})
    {
        OrganizeProposal proposal;
        proposal.groups = std::move(groups);
        proposal.unsorted = std::move(unsorted);
        return proposal;
    }
};

TEST_F(OrganizeMaterializeTest, AcceptingMakesTheGroupsBelowWhatStaysDissolvesEmptiedGroupsAndUndoesAsOneStep)
{
    const QString old = namedGroup("Old", {}, QRectF(0, 0, 400, 400));
    const QString a = card(old, 10, 50), b = card(old, 200, 50), u = card(old, 10, 250);
    const QString stays = namedGroup("Stays", {}, QRectF(500, 100, 300, 600));
    card(stays, 510, 150);
    const QString loose = card({}, -100, 900);
    const Rows before = settledRows();

    const ProposalMaterialization result =
        materialize(proposalOf({{"g0", "  ", refs({a, b}), std::nullopt, QString("两张图")}}, refs({u})));

    EXPECT_EQ(result.result, Result::Applied);
    ASSERT_TRUE(groupOf(a));
    EXPECT_EQ(groupOf(a), groupOf(b));
    // A name blank after trimming is named when the group is made.
    EXPECT_EQ(nameOf(a), "未命名组");
    const GroupRecord made = *groupRow(*groupOf(a));
    // 40 below the lowest of what stays (the loose card, 162 × 192 at y 900), at its left edge.
    EXPECT_EQ(QPointF(made.x, made.y), QPointF(-100, 900 + 192 + 40));
    EXPECT_EQ(cardRow(a)->y, made.y + 43) << "the header is 13 + 30";
    EXPECT_EQ(cardRow(a)->x, made.x + 12);
    EXPECT_EQ(made.summary, "两张图");
    // The unsorted file leaves its group and stays where it was; the emptied group goes, the other stays.
    EXPECT_EQ(groupOf(u), std::nullopt);
    EXPECT_EQ(QPointF(cardRow(u)->x, cardRow(u)->y), QPointF(10, 250));
    EXPECT_FALSE(groupRow(old));
    EXPECT_TRUE(groupRow(stays));
    EXPECT_EQ(cardRow(loose)->groupId, std::nullopt);
    EXPECT_EQ(labels(), QStringList{"整理"});

    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(OrganizeMaterializeTest, ChildGroupsBecomeAContainerAPlainGroupOrNothingByWhatSurvives)
{
    const QString a = card({}, 0, 0), b = card({}, 200, 0), d = card({}, 400, 0), e = card({}, 600, 0);
    const QString f = card({}, 800, 0), g = card({}, 1000, 0);
    const QString solo = namedGroup("Solo", {}, QRectF(0, 1000, 300, 300));
    const QString h = card(solo, 10, 1050);
    settledRows();

    const ProposalMaterialization result = materialize(proposalOf({
        {"c", "容器", {}, std::nullopt, QString("sum")},
        {"c1", "甲", refs({a, b}), QString("c"), std::nullopt},
        {"c2", "乙", refs({d}), QString("c"), std::nullopt},
        {"one", "单", {}, std::nullopt, std::nullopt},
        {"one1", "三张", refs({e, f, g}), QString("one"), std::nullopt},
        {"tiny", "小", {}, std::nullopt, std::nullopt},
        {"tiny1", "一张", refs({h}), QString("tiny"), std::nullopt},
    }));

    ASSERT_EQ(result.result, Result::Applied);
    ASSERT_TRUE(groupOf(a) && groupOf(d));
    const GroupRecord first = *groupRow(*groupOf(a)), second = *groupRow(*groupOf(d));
    EXPECT_EQ(first.name, "甲");
    EXPECT_EQ(first.parentId, second.parentId);
    ASSERT_TRUE(first.parentId);
    const GroupRecord container = *groupRow(*first.parentId);
    EXPECT_EQ(container.name, "容器");
    EXPECT_EQ(second.x, first.x + first.w + 12);
    EXPECT_EQ(container.w, first.w + 12 + second.w + 24);
    // A container with one surviving child of three cards is that child, as a plain group.
    EXPECT_EQ(nameOf(e), "三张");
    EXPECT_EQ(groupRow(*groupOf(e))->parentId, std::nullopt);
    // One whose only child holds one card makes no group: the card leaves its group and stays.
    EXPECT_EQ(groupOf(h), std::nullopt);
    EXPECT_EQ(QPointF(cardRow(h)->x, cardRow(h)->y), QPointF(10, 1050));
    EXPECT_FALSE(groupRow(solo));
    EXPECT_EQ(result.createdGroups.size(), 2);
}

// Accepting writes on the GUI thread and every write waits for the disk: child groups take a few writes each, not one
// or two per card, and their cards still land in their grids, in order.
TEST_F(OrganizeMaterializeTest, ChildGroupsAreWrittenWithFewerWritesThanTheyHaveCards)
{
    QStringList first, second;
    for (int i = 0; i < 12; ++i) {
        first.append(card({}, i * 200, 0));
        second.append(card({}, i * 200, 300));
    }
    settledRows();
    StatementsByThread writes(queue, {QStringLiteral("BEGIN IMMEDIATE")});
    const ProposalMaterialization result = materialize(proposalOf({
        {"c", "容器", {}, std::nullopt, std::nullopt},
        {"c1", "甲", refs(first), QString("c"), std::nullopt},
        {"c2", "乙", refs(second), QString("c"), std::nullopt},
    }));
    const qsizetype count = writes.onGuiThread().size();
    writes.stop();
    ASSERT_EQ(result.result, Result::Applied);
    EXPECT_LT(count, first.size() + second.size());
    for (const QStringList &members : {first, second}) {
        const std::optional<QString> child = groupOf(members.first());
        ASSERT_TRUE(child && groupRow(*child)->parentId);
        const GroupRecord made = *groupRow(*child);
        EXPECT_EQ(QPointF(cardRow(members.first())->x, cardRow(members.first())->y), QPointF(made.x + 12, made.y + 43));
        for (qsizetype i = 1; i < members.size(); ++i) {
            EXPECT_EQ(groupOf(members.at(i)), child);
            EXPECT_LT(cardRow(members.at(i - 1))->zOrder, cardRow(members.at(i))->zOrder);
        }
    }
}

TEST_F(OrganizeMaterializeTest, AGroupOfMoreThanTwentyFourCardsIsMadeCollapsed)
{
    for (const int count : {24, 25}) {
        SCOPED_TRACE(count);
        coordinator.reset();
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids.append(card({}, 200.0 * i, 3000.0 * count));
        materialize(proposalOf({{"g", "Many", refs(ids), std::nullopt, std::nullopt}}));
        ASSERT_TRUE(groupOf(ids.first()));
        EXPECT_EQ(groupRow(*groupOf(ids.first()))->collapsed, count > 24);
    }
}

TEST_F(OrganizeMaterializeTest, RefusalsWriteNothingAndSayWhy)
{
    const QString ref0 = addRef("/f/twice.png");
    const QString t1 = addCard(ref0, {}, 0, 0), t2 = addCard(ref0, {}, 300, 0);
    const QString a = card({}, 600, 0);
    const Rows before = settledRows();

    // Every moving file has two cards and none is selected: nothing to do, the caller says so.
    const ProposalMaterialization missing = materialize(proposalOf({{"g", "G", {ref0}, std::nullopt, std::nullopt}}));
    EXPECT_EQ(missing.result, Result::TargetsMissing);
    EXPECT_EQ(missing.skippedCount, 1);

    // Nothing of the proposal is on the canvas.
    EXPECT_EQ(materialize(proposalOf({{"g", "G", {"NO-SUCH-REF"}, std::nullopt, std::nullopt}})).result,
              Result::NotApplied);
    EXPECT_EQ(c().lastCommandMessage(), "方案涉及的内容已不在画布上，未做任何改动");

    // The rows of the space cannot be read: that is a failure of the data, not a canvas without the files.
    const OrganizeProposal proposal = proposalOf({{"g", "G", refs({a}), std::nullopt, std::nullopt}});
    execute("UPDATE cards SET x = x WHERE id = ?", {a});
    execute("ALTER TABLE cards RENAME TO cards_away");
    const ProposalMaterialization unreadable = materialize(proposal);
    execute("ALTER TABLE cards_away RENAME TO cards");
    EXPECT_EQ(unreadable.result, Result::NotApplied);
    EXPECT_EQ(c().lastCommandMessage(), "空间数据暂时无法写入，命令已取消，请稍后重试");
    EXPECT_EQ(c().canvasUndoHint(), "空间数据暂时无法写入，命令已取消，请稍后重试");

    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(labels().isEmpty());
    Q_UNUSED(t1);
    Q_UNUSED(t2);
}

TEST_F(OrganizeMaterializeTest, AStoreErrorHalfWayKeepsTheStepAndSaysItCanBeUndone)
{
    const QString a = card({}, 0, 0), b = card({}, 200, 0);
    const Rows before = settledRows();
    failWritesWhere("groups", "INSERT", "NEW.name = 'Second'");

    const ProposalMaterialization result = materialize(proposalOf({{"g1", "First", refs({a}), std::nullopt, std::nullopt},
                                                                   {"g2", "Second", refs({b}), std::nullopt, std::nullopt}}));
    stopFailingWrites();

    EXPECT_EQ(result.result, Result::Applied);
    EXPECT_TRUE(result.interrupted);
    EXPECT_EQ(nameOf(a), "First");
    EXPECT_EQ(groupOf(b), std::nullopt);
    EXPECT_EQ(labels(), QStringList{"整理"});
    EXPECT_EQ(c().canvasUndoHint(), "整理中途失败，可 Ctrl+Z 撤销");
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(OrganizeMaterializeTest, OneGroupFromFilesTakesEveryCardOfEachFile)
{
    const QString old = namedGroup("Old", {}, QRectF(0, 0, 400, 400));
    const QString ref0 = addRef("/f/twice.png");
    const QString first = addCard(ref0, old, 10, 50), second = addCard(ref0, {}, 600, 0);
    const QString other = card({}, 900, 0);
    const Rows before = settledRows();

    const std::optional<QString> made = c().groupEditing().materializeCreateGroup("  ", {ref0});

    ASSERT_TRUE(made);
    EXPECT_EQ(groupOf(first), made);
    EXPECT_EQ(groupOf(second), made);
    EXPECT_EQ(groupOf(other), std::nullopt);
    EXPECT_EQ(groupRow(*made)->name, "未命名组");
    EXPECT_FALSE(groupRow(old));
    EXPECT_EQ(labels(), QStringList{"建组『未命名组』（2 张卡）"});
    EXPECT_EQ(c().groupEditing().materializeCreateGroup("X", {"NO-SUCH-REF"}), std::nullopt);
    EXPECT_EQ(labels().size(), 1);
    undoLast();
    EXPECT_EQ(rows(), before);
}

} // namespace
} // namespace zelvo::test
