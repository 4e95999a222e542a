// Proposals made real on a space's rows: groups and child groups below what stays, emptied groups dissolved, one
// undo step, and what is said when nothing or only part of it can be done.

#include "editing_fixture.h"

#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/vocabulary/canvas_operation_kind.h"
#include "tests/support/gui_thread_commits.h"
#include "tests/support/statements_by_thread.h"

#include <qcoro/qcorotask.h>

#include <algorithm>

namespace zelvo::test {
namespace {

using Group = OrganizeProposal::Group;
using Result = ProposalMaterialization::Result;

// Puts organize proposals onto a seeded space and checks the stored rows, the undo labels and the
// messages to the user. Two paths lead in: materialize() runs the accept to its end and returns
// the result, while materializeInBackground() returns at once and the result arrives through a
// callback in `landed`, after waitForBackgroundEdit() has let the worker finish. Most tests follow
// one order: seed cards and groups, take settledRows() as the state before, accept, compare rows,
// then undo once and expect rows() to equal that state. Write errors are forced by a condition on
// a table, which has to be lifted before the undo.
class OrganizeMaterializeTest : public EditingFixture
{
protected:
    // The row is dereferenced unchecked, so the id must belong to a card that is still in the
    // store.
    QString ref(const QString &cardId) const { return cardRow(cardId)->fileRefId; }
    // Keeps the order of the cards, which a proposal's group then carries as the order of its
    // files; the test of the child grids relies on it.
    QStringList refs(const QStringList &cardIds) const
    {
        QStringList result;
        for (const QString &id : cardIds)
            result.append(ref(id));
        return result;
    }
    // Two loose cards compare equal here, so equal results prove a shared group only together with
    // a check that one of them is set.
    std::optional<QString> groupOf(const QString &cardId) const { return cardRow(cardId)->groupId; }
    // A loose card gives an empty name instead of failing, so comparing with a real name also
    // proves that the card is in a group.
    QString nameOf(const QString &cardId) const
    {
        const std::optional<QString> group = groupOf(cardId);
        return group ? groupRow(*group)->name : QString();
    }
    // The label function ignores the proposal and returns a constant, the text the tests then look
    // for in labels().
    ProposalMaterialization materialize(const OrganizeProposal &proposal)
    {
        return c().groupEditing().materializeProposal(proposal, [](const OrganizeProposal &) { return QString("整理"); }, CanvasOperationKind::Organize, std::nullopt);
    }
    /// Starts the accept with its writes on a worker; `landed` holds the result once it is there.
    void materializeInBackground(const OrganizeProposal &proposal)
    {
        // Clears the result of an earlier accept; otherwise a test that accepts twice could take
        // the first result for the second.
        landed.reset();
        // The callback keeps `this` and runs on a later turn, so a test has to wait for the
        // background edit before the fixture goes away.
        materializeProposalRevealedInBackground(
            c(), proposal, [](const OrganizeProposal &) { return QString("整理"); }, CanvasOperationKind::Organize,
            std::nullopt, [this](const ProposalMaterialization &result) { landed = result; });
    }
    // A group is written as id, name, files, parent id and summary. A child points to its
    // container by the container's id, and the container itself lists no files.
    static OrganizeProposal proposalOf(QList<Group> groups, QStringList unsorted = {})
    {
        OrganizeProposal proposal;
        proposal.groups = std::move(groups);
        proposal.unsorted = std::move(unsorted);
        return proposal;
    }

    std::optional<ProposalMaterialization> landed;
};

// The whole of one accept in one space: a group that is emptied, a group and a loose card that
// stay, a file left unsorted and a blank name.
TEST_F(OrganizeMaterializeTest, AcceptingMakesTheGroupsBelowWhatStaysDissolvesEmptiedGroupsAndUndoesAsOneStep)
{
    const QString old = namedGroup("Old", {}, QRectF(0, 0, 400, 400));
    const QString a = card(old, 10, 50), b = card(old, 200, 50), u = card(old, 10, 250);
    // Its frame ends at y 700 and starts at x 500. The loose card ends at 1092 and starts at -100,
    // so that card alone decides both coordinates of the new group: top 1132, left -100.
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
    // With the group's top at 1132 the first row of cards starts at 1175. Card positions are
    // canvas coordinates, not offsets inside the group.
    EXPECT_EQ(cardRow(a)->y, made.y + 43) << "the header is 13 + 30";
    EXPECT_EQ(cardRow(a)->x, made.x + 12);
    EXPECT_EQ(made.summary, "两张图");
    // The unsorted file leaves its group and stays where it was; the emptied group goes, the other stays.
    EXPECT_EQ(groupOf(u), std::nullopt);
    EXPECT_EQ(QPointF(cardRow(u)->x, cardRow(u)->y), QPointF(10, 250));
    EXPECT_FALSE(groupRow(old));
    EXPECT_TRUE(groupRow(stays));
    EXPECT_EQ(cardRow(loose)->groupId, std::nullopt);
    // One label for moving the cards, freeing the unsorted one and dissolving the old group:
    // together they are a single step.
    EXPECT_EQ(labels(), QStringList{"整理"});

    // One undo has to bring back the dissolved group, the memberships and the positions, which is
    // why whole rows are compared and not single fields.
    undoLast();
    EXPECT_EQ(rows(), before);
}

TEST_F(OrganizeMaterializeTest, TheGroupsGoBelowTheUnsortedFilesThatStayLoose)
{
    // Every card of the space is in the proposal; the unsorted ones stay loose where they are.
    const QString a = card({}, 0, 0), b = card({}, 200, 0), kept = card({}, 400, 0), low = card({}, 0, 250);
    settledRows();

    ASSERT_EQ(materialize(proposalOf({{"g", "甲", refs({a, b}), std::nullopt, std::nullopt}}, refs({kept, low}))).result,
              Result::Applied);

    ASSERT_TRUE(groupOf(a));
    const GroupRecord made = *groupRow(*groupOf(a));
    // `low` ends at 250 + 192 = 442, so the group starts at 482. `kept` ends at 192 and has no
    // say, and neither do the two cards that move into the group.
    EXPECT_EQ(QPointF(made.x, made.y), QPointF(0, 250 + 192 + 40)) << "40 below the lowest card that stays";
    for (const QString &stays : {kept, low}) {
        EXPECT_EQ(groupOf(stays), std::nullopt);
        // The frame is built from the card size of 162 × 192, because the check needs the card's
        // full area and not just its corner.
        const QRectF frame(cardRow(stays)->x, cardRow(stays)->y, 162, 192);
        EXPECT_FALSE(frame.intersects(QRectF(made.x, made.y, made.w, made.h))) << "no loose card under the group";
    }
}

// Three containers with different children. "c" has two children and is made with both, although
// "c2" holds a single card; "tiny1" also holds a single card but has no sibling, and is not made.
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
    // Both cards must be in a group before the next line dereferences their group rows.
    ASSERT_TRUE(groupOf(a) && groupOf(d));
    const GroupRecord first = *groupRow(*groupOf(a)), second = *groupRow(*groupOf(d));
    EXPECT_EQ(first.name, "甲");
    EXPECT_EQ(first.parentId, second.parentId);
    ASSERT_TRUE(first.parentId);
    const GroupRecord container = *groupRow(*first.parentId);
    EXPECT_EQ(container.name, "容器");
    // Children stand side by side with a gap of 12.
    EXPECT_EQ(second.x, first.x + first.w + 12);
    // The 24 is a margin of 12 on each side; the 12 between the widths is the gap. Children 200
    // and 300 wide would make a container of 536.
    EXPECT_EQ(container.w, first.w + 12 + second.w + 24);
    // A container with one surviving child of three cards is that child, as a plain group.
    EXPECT_EQ(nameOf(e), "三张");
    EXPECT_EQ(groupRow(*groupOf(e))->parentId, std::nullopt);
    // One whose only child holds one card makes no group: the card leaves its group and stays.
    EXPECT_EQ(groupOf(h), std::nullopt);
    // Losing its group does not move the card: the position is the one it had inside "Solo".
    EXPECT_EQ(QPointF(cardRow(h)->x, cardRow(h)->y), QPointF(10, 1050));
    EXPECT_FALSE(groupRow(solo));
    // Four group rows are made here, but the result lists the two at the top level, the container
    // and "三张"; the children of the container are not counted.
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
    // Counts the write transactions that are opened, split by thread, from here until stop(). It
    // starts after the seeding so that the seeding is not counted.
    StatementsByThread writes(queue, {QStringLiteral("BEGIN IMMEDIATE")});
    const ProposalMaterialization result = materialize(proposalOf({
        {"c", "容器", {}, std::nullopt, std::nullopt},
        {"c1", "甲", refs(first), QString("c"), std::nullopt},
        {"c2", "乙", refs(second), QString("c"), std::nullopt},
    }));
    const qsizetype count = writes.onGuiThread().size();
    writes.stop();
    ASSERT_EQ(result.result, Result::Applied);
    // The two children hold 24 cards together, so one write for each card would already reach the
    // limit and fail the test.
    EXPECT_LT(count, first.size() + second.size());
    for (const QStringList &members : {first, second}) {
        const std::optional<QString> child = groupOf(members.first());
        ASSERT_TRUE(child && groupRow(*child)->parentId);
        const GroupRecord made = *groupRow(*child);
        // The first card of each child takes the first cell of that child's own grid, 12 in and 43
        // down, just as in a group without a parent.
        EXPECT_EQ(QPointF(cardRow(members.first())->x, cardRow(members.first())->y), QPointF(made.x + 12, made.y + 43));
        for (qsizetype i = 1; i < members.size(); ++i) {
            EXPECT_EQ(groupOf(members.at(i)), child);
            // The stacking order has to rise strictly along the file order of the proposal; equal
            // values would fail as well.
            EXPECT_LT(cardRow(members.at(i - 1))->zOrder, cardRow(members.at(i))->zOrder);
        }
    }
}

// Tests both sides of the limit: 24 cards leave the group open, 25 collapse it.
TEST_F(OrganizeMaterializeTest, AGroupOfMoreThanTwentyFourCardsIsMadeCollapsed)
{
    for (const int count : {24, 25}) {
        SCOPED_TRACE(count);
        coordinator.reset();
        QStringList ids;
        // The cards of the first pass stay in the space, so each pass gets a row of its own: y
        // 72000 for 24 cards and y 75000 for 25.
        for (int i = 0; i < count; ++i)
            ids.append(card({}, 200.0 * i, 3000.0 * count));
        materialize(proposalOf({{"g", "Many", refs(ids), std::nullopt, std::nullopt}}));
        ASSERT_TRUE(groupOf(ids.first()));
        EXPECT_EQ(groupRow(*groupOf(ids.first()))->collapsed, count > 24);
    }
}

// Three refusals in a row on the same space. The rows and labels are compared once at the end, so
// a write by one of them would show there.
TEST_F(OrganizeMaterializeTest, RefusalsWriteNothingAndSayWhy)
{
    const QString ref0 = addRef("/f/twice.png");
    const QString t1 = addCard(ref0, {}, 0, 0), t2 = addCard(ref0, {}, 300, 0);
    const QString a = card({}, 600, 0);
    const Rows before = settledRows();

    // Every moving file has two cards and none is selected: nothing to do, the caller says so.
    const ProposalMaterialization missing = materialize(proposalOf({{"g", "G", {ref0}, std::nullopt, std::nullopt}}));
    EXPECT_EQ(missing.result, Result::TargetsMissing);
    // Counts files, not cards: the one file has two cards and still gives 1.
    EXPECT_EQ(missing.skippedCount, 1);

    // Nothing of the proposal is on the canvas.
    EXPECT_EQ(materialize(proposalOf({{"g", "G", {"NO-SUCH-REF"}, std::nullopt, std::nullopt}})).result,
              Result::NotApplied);
    EXPECT_EQ(c().lastCommandMessage(), "方案涉及的内容已不在画布上，未做任何改动");

    // The rows of the space cannot be read: that is a failure of the data, not a canvas without the files.
    const OrganizeProposal proposal = proposalOf({{"g", "G", refs({a}), std::nullopt, std::nullopt}});
    // Changes no value, but as a write it makes the kept rows out of date. The accept then has to
    // read the table, which the rename has taken away.
    execute("UPDATE cards SET x = x WHERE id = ?", {a});
    execute("ALTER TABLE cards RENAME TO cards_away");
    const ProposalMaterialization unreadable = materialize(proposal);
    // The name comes back before the checks, since rows() below reads this table.
    execute("ALTER TABLE cards_away RENAME TO cards");
    EXPECT_EQ(unreadable.result, Result::NotApplied);
    EXPECT_EQ(c().lastCommandMessage(), "空间数据暂时无法写入，命令已取消，请稍后重试");
    EXPECT_EQ(c().canvasUndoHint(), "空间数据暂时无法写入，命令已取消，请稍后重试");

    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(labels().isEmpty());
    Q_UNUSED(t1);
    Q_UNUSED(t2);
}

// The first group is written, the second is refused by the store. The outcome is still Applied,
// because something did land; `interrupted` is what sets it apart from a full success.
TEST_F(OrganizeMaterializeTest, AStoreErrorHalfWayKeepsTheStepAndSaysItCanBeUndone)
{
    const QString a = card({}, 0, 0), b = card({}, 200, 0);
    const Rows before = settledRows();
    failWritesWhere("groups", "INSERT", "NEW.name = 'Second'");

    const ProposalMaterialization result = materialize(proposalOf({{"g1", "First", refs({a}), std::nullopt, std::nullopt},
                                                                   {"g2", "Second", refs({b}), std::nullopt, std::nullopt}}));
    // Lifted before the undo, which has to write to the store itself.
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

// Each group of the proposal is written whole or not at all, and the writes stop there: the groups before it stay.
TEST_F(OrganizeMaterializeTest, AStoreErrorInAGroupLeavesNothingOfItAndKeepsTheGroupsBefore)
{
    struct Case
    {
        const char *what;
        QString table;
        /// Over OLD and NEW; `%1` stands for the second child's card.
        QString condition;
        /// Whether the container (and so the group before the last) was made.
        bool containerMade;
    };
    // The conditions act on updates, not inserts, so each error comes when the group's row already
    // exists, and that row has to disappear again. The second case relies on a container starting
    // with width 0 and getting its frame later.
    const QList<Case> cases{
        {"the last group's summary", "groups", "NEW.name = 'Last' AND NEW.summary IS NOT NULL", true},
        {"the container's frame", "groups", "OLD.name = 'Box' AND OLD.w = 0 AND NEW.w > 0", false},
        {"a card entering the second child", "cards", "OLD.id = '%1' AND NEW.group_id IS NOT NULL", false},
    };
    double y = 0;
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        coordinator.reset();
        // The cards of the earlier cases remain in the space after their undo, so each case places
        // its own 2000 further down.
        y += 2000;
        const QString a = card({}, 0, y), b = card({}, 200, y), c2 = card({}, 400, y), d = card({}, 600, y),
                      e = card({}, 800, y);
        const Rows before = settledRows();
        // Uses replace() and not arg(), because only the last condition contains the marker, and
        // arg() warns when there is none to fill.
        failWritesWhere(test.table, "UPDATE", QString(test.condition).replace("%1", c2));

        // If "c2" cannot enter "In2", then "Box", "In1" and "In2" all go, though "In1" was
        // complete: a container and its children are one unit. "Last" is then not tried, and
        // "First" stays.
        const ProposalMaterialization result = materialize(proposalOf(
            {{"g1", "First", refs({a}), std::nullopt, std::nullopt},
             {"box", "Box", {}, std::nullopt, QString("两类")},
             {"in1", "In1", refs({b}), QString("box"), QString("一张")},
             {"in2", "In2", refs({c2}), QString("box"), QString("另一张")},
             {"last", "Last", refs({d, e}), std::nullopt, QString("两张")}}));
        stopFailingWrites();

        EXPECT_EQ(result.result, Result::Applied);
        EXPECT_TRUE(result.interrupted);
        EXPECT_EQ(nameOf(a), "First");
        QStringList made;
        for (const GroupRecord &group : groups())
            made.append(group.name);
        // Sorted so that the comparison does not depend on the order of the rows; the expected
        // names are written in sorted order.
        made.sort();
        EXPECT_EQ(made, test.containerMade ? QStringList({"Box", "First", "In1", "In2"}) : QStringList{"First"});
        // The cards of what was not made are loose where they were.
        const Rows after = rows();
        // If the container was made, only the two cards of "Last" must be untouched; otherwise the
        // cards of both children must be as well.
        for (const QString &id : test.containerMade ? QStringList{d, e} : QStringList{b, c2, d, e}) {
            const auto was = std::find_if(before.cards.cbegin(), before.cards.cend(),
                                          [&](const CardRecord &card) { return card.id == id; });
            const auto now = std::find_if(after.cards.cbegin(), after.cards.cend(),
                                          [&](const CardRecord &card) { return card.id == id; });
            ASSERT_NE(now, after.cards.cend());
            // Compares the whole record, so a leftover change to a field other than position or
            // group would be noticed too.
            EXPECT_EQ(*now, *was);
        }
        // value() gives an empty string for an index out of range, so an empty list fails the
        // comparison instead of stopping the run.
        EXPECT_EQ(labels().value(labels().size() - 1), "整理");
        EXPECT_EQ(c().canvasUndoHint(), "整理中途失败，可 Ctrl+Z 撤销");
        undoLast();
        EXPECT_EQ(rows(), before);
    }
}

// Compares two counts instead of naming a number: six groups with seven cards may cost no more
// commits on the GUI thread than one group with one card.
TEST_F(OrganizeMaterializeTest, ManyGroupsAndAContainerCommitAsOftenAsOneGroup)
{
    const QString one = card({}, 0, 0);
    QStringList many;
    for (int i = 0; i < 7; ++i)
        many.append(card({}, 200.0 * (i + 1), 0));
    // Called ahead of the counting, so that whatever the first call does is not charged to the
    // single group.
    c();

    int single = 0;
    {
        const GuiThreadCommits commits(queue);
        ASSERT_EQ(materialize(proposalOf({{"g", "One", refs({one}), std::nullopt, QString("一张")}})).result,
                  Result::Applied);
        single = commits.commits();
    }
    const GuiThreadCommits commits(queue);
    const ProposalMaterialization result = materialize(proposalOf(
        {{"g1", "A", refs({many[0], many[1]}), std::nullopt, QString("两张")},
         {"g2", "B", refs({many[2]}), std::nullopt, QString("一张")},
         {"box", "Box", {}, std::nullopt, QString("两类")},
         {"in1", "In1", refs({many[3], many[4]}), QString("box"), QString("两张")},
         {"in2", "In2", refs({many[5]}), QString("box"), QString("一张")},
         {"g3", "C", refs({many[6]}), std::nullopt, std::nullopt}}));

    EXPECT_EQ(result.result, Result::Applied);
    EXPECT_FALSE(result.interrupted);
    // "A", "B", "Box" and "C"; the two children of "Box" exist as rows but are not in this list.
    EXPECT_EQ(result.createdGroups.size(), 4);
    EXPECT_EQ(nameOf(many[4]), "In1");
    EXPECT_EQ(groupRow(*groupOf(many[4]))->summary, "两张");
    EXPECT_EQ(commits.commits(), single);
}

// Here a file with two cards brings both into the group, whereas an accepted proposal skips such a
// file when none of its cards is selected.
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
    // The label counts cards, not files: one file gives two cards here.
    EXPECT_EQ(labels(), QStringList{"建组『未命名组』（2 张卡）"});
    // With no card to group, no group is made and no step recorded, so the one label from before
    // is still the only one.
    EXPECT_EQ(c().groupEditing().materializeCreateGroup("X", {"NO-SUCH-REF"}), std::nullopt);
    EXPECT_EQ(labels().size(), 1);
    undoLast();
    EXPECT_EQ(rows(), before);
}

// Grouping that empties one group sets the measure, and grouping that empties three must commit
// just as often. "Stays" shows that a group keeping its card is not swept away with them.
TEST_F(OrganizeMaterializeTest, TheGroupsAGroupingEmptiesGoInOneCommitHoweverManyTheyAre)
{
    const QString lone = namedGroup("Lone", {}, QRectF(0, 0, 300, 300));
    const QString alone = card(lone, 10, 50);
    QStringList emptied, moved;
    for (int i = 0; i < 3; ++i) {
        emptied.append(namedGroup(QStringLiteral("E%1").arg(i), {}, QRectF(400.0 * (i + 1), 0, 300, 300)));
        moved.append(card(emptied.last(), 400.0 * (i + 1) + 10, 50));
    }
    const QString stays = namedGroup("Stays", {}, QRectF(0, 800, 300, 300));
    const QString kept = card(stays, 10, 850);
    c();

    int single = 0;
    {
        const GuiThreadCommits commits(queue);
        ASSERT_TRUE(c().groupEditing().materializeCreateGroup("One", {ref(alone)}));
        single = commits.commits();
    }
    EXPECT_FALSE(groupRow(lone));
    const Rows before = settledRows();

    const GuiThreadCommits commits(queue);
    // Held in a variable because both iterators of the set must come from the same list; two calls
    // of refs() would give two different lists.
    const QStringList files = refs(moved);
    const std::optional<QString> made =
        c().groupEditing().materializeCreateGroup("Three", QSet<QString>(files.cbegin(), files.cend()));
    ASSERT_TRUE(made);
    EXPECT_EQ(commits.commits(), single);
    for (const QString &card : std::as_const(moved))
        EXPECT_EQ(groupOf(card), made);
    for (const QString &group : std::as_const(emptied))
        EXPECT_FALSE(groupRow(group)) << qPrintable(group);
    EXPECT_TRUE(groupRow(stays));
    EXPECT_EQ(groupOf(kept), stays);
    undoLast();
    EXPECT_EQ(rows(), before);
}

// Accepted with the writes on a worker, the proposal lands as it does on the GUI thread: the canvas and the kept rows
// are the store's, the GUI thread commits nothing where nothing is left to tidy, and it is one step to undo and redo.
TEST_F(OrganizeMaterializeTest, AcceptedOffTheGuiThreadTheCanvasFollowsTheStoreAndUndoesAndRedoesAsOneStep)
{
    struct Case
    {
        const char *what;
        /// Whether the cards come out of a group, which then goes.
        bool fromAGroup;
        /// Whether the kept rows are current when the accept starts (else its worker reads them).
        bool rowsKept;
    };
    for (const Case &test : {Case{"loose cards, the kept rows current", false, true},
                             Case{"loose cards, the rows read by the worker", false, false},
                             Case{"cards leaving a group", true, false}}) {
        SCOPED_TRACE(test.what);
        coordinator.reset();
        // The case before ends on a redo, so its cards and groups are still stored. Left there,
        // they would count as what stays and move the expected position of the new group.
        for (const CardRecord &card : cards())
            execute("DELETE FROM cards WHERE id = ?", {card.id});
        for (const GroupRecord &group : groups())
            execute("DELETE FROM groups WHERE id = ?", {group.id});
        const QString old = test.fromAGroup ? namedGroup("Old", {}, QRectF(0, 0, 600, 400)) : QString();
        const std::optional<QString> in = test.fromAGroup ? std::optional(old) : std::nullopt;
        const QString a = card(in, 10, 50), b = card(in, 200, 50), d = card(in, 400, 50);
        const QString loose = card({}, -100, 900);
        const Rows before = settledRows();
        // The stack is compared with its size before the accept, so exactly one new step is
        // required whatever was on it.
        const qsizetype steps = c().history().canvasUndoStack().size();

        const OrganizeProposal proposal = proposalOf({{"g0", "两张", refs({a, b}), std::nullopt, QString("两张图")},
                                                      {"g1", "一张", refs({d}), std::nullopt, std::nullopt}});
        // Called for its effect alone: it brings the kept rows up to date, so the worker need not
        // read them.
        if (test.rowsKept)
            c().publisher().canvasRows().rows();
        // Both counters start after the seeding and the read above, so they see only what the
        // accept does.
        const GuiThreadCommits commits(queue);
        StatementsByThread cardReads(queue, {QStringLiteral("FROM cards")});
        materializeInBackground(proposal);
        EXPECT_FALSE(landed) << "the result comes on a later turn";
        waitForBackgroundEdit();
        cardReads.stop();

        ASSERT_TRUE(landed);
        EXPECT_EQ(landed->result, Result::Applied);
        EXPECT_FALSE(landed->interrupted);
        ASSERT_EQ(landed->createdGroups.size(), 2);
        // The created groups come in the order of the proposal, each with its group id as the
        // first part.
        EXPECT_EQ(landed->createdGroups.at(0).first, groupOf(a));
        // When cards leave a group, that emptied group is still to be removed, so the counts of
        // zero are required only for loose cards.
        if (!test.fromAGroup) {
            EXPECT_EQ(commits.commits(), 0) << "the GUI thread waits on no write";
            EXPECT_EQ(cardReads.onGuiThread(), QStringList()) << "nor on a read of the cards";
        }
        EXPECT_EQ(nameOf(a), "两张");
        EXPECT_EQ(groupOf(a), groupOf(b));
        EXPECT_EQ(nameOf(d), "一张");
        const GroupRecord made = *groupRow(*groupOf(a));
        EXPECT_EQ(made.summary, "两张图");
        EXPECT_EQ(QPointF(made.x, made.y), QPointF(-100, 900 + 192 + 40)) << "below what stays";
        EXPECT_EQ(cardRow(a)->y, made.y + 43);
        EXPECT_EQ(groupRow(old).has_value(), false);
        EXPECT_EQ(cardRow(loose)->groupId, std::nullopt);
        expectCanvasFollowsTheStore();
        ASSERT_EQ(c().history().canvasUndoStack().size(), steps + 1);
        EXPECT_EQ(labels().last(), "整理");
        EXPECT_TRUE(c().editGate().orderChangeAvailability().isAvailable());

        const Rows accepted = rows();
        // undoCanvasMutation() is a coroutine; waitFor() serves events until it ends and hands
        // back its result, so the rows are compared only once the undo is complete.
        ASSERT_TRUE(QCoro::waitFor(c().history().undoCanvasMutation()));
        EXPECT_EQ(rows(), before);
        expectCanvasFollowsTheStore();
        ASSERT_TRUE(QCoro::waitFor(c().history().redoCanvasMutation()));
        EXPECT_EQ(rows().cards, accepted.cards);
        expectCanvasFollowsTheStore();
    }
}

// A store error on the worker keeps what was written before it as one step, and says it can be undone.
TEST_F(OrganizeMaterializeTest, AStoreErrorOnTheWorkerKeepsTheGroupsBeforeItAsOneStepToUndo)
{
    const QString a = card({}, 0, 0), b = card({}, 200, 0);
    const Rows before = settledRows();
    failWritesWhere("groups", "INSERT", "NEW.name = 'Second'");

    materializeInBackground(proposalOf({{"g1", "First", refs({a}), std::nullopt, std::nullopt},
                                        {"g2", "Second", refs({b}), std::nullopt, std::nullopt}}));
    waitForBackgroundEdit();
    // Lifted only after the wait, because the worker writes after the call above has returned;
    // lifting it earlier could let "Second" through.
    stopFailingWrites();

    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->result, Result::Applied);
    EXPECT_TRUE(landed->interrupted);
    EXPECT_EQ(landed->createdGroups.size(), 1);
    EXPECT_EQ(nameOf(a), "First");
    EXPECT_EQ(groupOf(b), std::nullopt);
    EXPECT_EQ(labels(), QStringList{"整理"});
    EXPECT_EQ(c().canvasUndoHint(), "整理中途失败，可 Ctrl+Z 撤销");
    expectCanvasFollowsTheStore();
    undoLast();
    EXPECT_EQ(rows(), before);
}

// While the worker writes, the space takes no other edit: neither a second accept nor a move comes between.
TEST_F(OrganizeMaterializeTest, WhileTheWorkerWritesNoOtherEditComesBetween)
{
    const QString a = card({}, 0, 0), b = card({}, 200, 0);
    const QString home = namedGroup("Home", {}, QRectF(2000, 0, 400, 400));
    const QString bystander = card({}, 3000, 0);
    settledRows();

    materializeInBackground(proposalOf({{"g", "G", refs({a, b}), std::nullopt, std::nullopt}}));
    EXPECT_TRUE(c().editGate().isBackgroundEditInFlight());
    EXPECT_EQ(c().editGate().orderChangeAvailability().reason(), "正在放到画布…");
    std::optional<ProposalMaterialization> second;
    // The callback writes to a local variable by reference. The check right after it needs the
    // refusal to be reported before this call returns, not on a later turn.
    materializeProposalRevealedInBackground(
        c(), proposalOf({{"h", "H", refs({bystander}), std::nullopt, std::nullopt}}),
        [](const OrganizeProposal &) { return QString("再整理"); }, CanvasOperationKind::Organize, std::nullopt,
        [&](const ProposalMaterialization &result) { second = result; });
    ASSERT_TRUE(second) << "refused at once";
    EXPECT_EQ(second->result, Result::NotApplied);
    c().cardEditing().moveCards({bystander}, home);
    waitForBackgroundEdit();

    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->result, Result::Applied);
    EXPECT_EQ(groupOf(bystander), std::nullopt) << "the move was refused while the accept wrote";
    EXPECT_EQ(labels(), QStringList{"整理"});
    EXPECT_TRUE(c().editGate().orderChangeAvailability().isAvailable());
    // The same move as before now succeeds, which shows that it was refused earlier because of the
    // accept in progress and not because of the card or the group.
    c().cardEditing().moveCards({bystander}, home);
    EXPECT_EQ(groupOf(bystander), home);
}

// What the worker refuses writes nothing and says why, as on the GUI thread, and lets the next edit in.
TEST_F(OrganizeMaterializeTest, ARefusalOnTheWorkerWritesNothingAndSaysWhy)
{
    const QString ref0 = addRef("/f/twice.png");
    addCard(ref0, {}, 0, 0);
    addCard(ref0, {}, 300, 0);
    const Rows before = settledRows();

    materializeInBackground(proposalOf({{"g", "G", {"NO-SUCH-REF"}, std::nullopt, std::nullopt}}));
    waitForBackgroundEdit();
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->result, Result::NotApplied);
    EXPECT_EQ(c().lastCommandMessage(), "方案涉及的内容已不在画布上，未做任何改动");

    // A second accept on the same space can start only if the refusal before it has released the
    // edit gate.
    materializeInBackground(proposalOf({{"g", "G", {ref0}, std::nullopt, std::nullopt}}));
    waitForBackgroundEdit();
    ASSERT_TRUE(landed);
    EXPECT_EQ(landed->result, Result::TargetsMissing);
    EXPECT_EQ(landed->skippedCount, 1);

    // Checked after both refusals: neither may leave a changed row or an undo step.
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(labels().isEmpty());
    EXPECT_TRUE(c().editGate().orderChangeAvailability().isAvailable());
}

} // namespace
} // namespace zelvo::test
