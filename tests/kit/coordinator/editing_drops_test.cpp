/*
 * Checks drops of a mixed selection, in which group frames, card positions, card memberships and
 * group parents change in one step. Each test fills a CanvasSelectionDrop, hands it to
 * dropSelection, and then reads the stored rows and the newest undo entry. A drop that changes
 * something records a single entry; a refused or empty one records none.
 */
#include "editing_fixture.h"

#include "kit/canvas_model/canvas_selection_drop.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/vocabulary/canvas_operation_kind.h"

namespace zelvo::test {
namespace {

class EditingDropsTest : public EditingFixture
{
protected:
    // Names the groups and cards to raise; the other fields of the request keep their defaults.
    static CanvasZIslandRaiseRequest raise(QSet<QString> groups, QSet<QString> cards)
    {
        CanvasZIslandRaiseRequest request;
        request.groupIds = std::move(groups);
        request.cardIds = std::move(cards);
        return request;
    }
};

TEST_F(EditingDropsTest, TheLabelNamesTheGroupsMovedAndACardOnlyDropIsACardMove)
{
    const QString a = namedGroup("A"), b = namedGroup("B", {}, QRectF(600, 0, 300, 300));
    const QString target = namedGroup("Target", {}, QRectF(0, 1000, 400, 400));
    const QString inA = card(a, 20, 60), inB = card(b, 620, 60), loose = card({}, 2000, 0);
    // Gives the target a member of its own, so it is not an empty group when the cards arrive.
    card(target, 20, 1060);
    struct Case
    {
        CanvasSelectionDrop drop;
        QString label;
        CanvasOperationKind kind;
    };
    // Groups outrank cards in label and kind: the first case also moves a loose card into the
    // target but is named after group A. In the second, A keeps the frame it was built with and
    // still counts, because its frame is part of the drop, which makes two groups.
    const QList<Case> cases{
        {{{{a, QRectF(0, 500, 400, 400)}}, {{inA, 20, 560, 0}}, {{loose, target}}, {}, raise({a}, {loose})},
         "移动组『A』", CanvasOperationKind::MoveGroups},
        {{{{a, QRectF(0, 0, 400, 400)}, {b, QRectF(600, 500, 300, 300)}}, {{inB, 620, 560, 0}}, {{inA, std::nullopt}},
          {}, raise({a, b}, {inA})},
         "移动 2 个组", CanvasOperationKind::MoveGroups},
        {{{}, {{inA, 20, 1100, 0}}, {{inA, target}}, {}, raise({}, {inA})}, "移动 1 张卡片",
         CanvasOperationKind::MoveCards},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Rows before = settledRows();
        // undoLast() restores the rows but leaves the entry on the stack, so the history grows
        // from case to case and is checked against its previous size.
        const qsizetype entries = c().history().canvasUndoStack().size();
        c().groupEditing().dropSelection(cases[i].drop);
        ASSERT_EQ(c().history().canvasUndoStack().size(), entries + 1);
        EXPECT_EQ(c().history().canvasUndoStack().last().label, cases[i].label);
        EXPECT_EQ(c().history().canvasUndoStack().last().kind, cases[i].kind);
        undoLast();
        EXPECT_EQ(rows(), before);
        // The undo went straight to the store, so the published canvas must be rebuilt before the
        // next case drops onto it.
        c().publisher().rebuild(RebuildReason::SearchSetMayChange);
    }
}

TEST_F(EditingDropsTest, ARefusedOrEmptyDropWritesAndRecordsNothing)
{
    const QString a = namedGroup("A");
    const QString inA = card(a, 20, 60);
    const Rows before = settledRows();
    const CanvasSelectionDrop drop{{{a, QRectF(0, 500, 400, 400)}}, {{inA, 20, 560, 0}}, {}, {}, raise({a}, {})};

    // While an ingest placement is open the gate turns this otherwise valid drop away. The gate
    // has to close again, or the empty drop below would be refused for the same reason and prove
    // nothing.
    c().editGate().beginIngestPlacement();
    c().groupEditing().dropSelection(drop);
    c().editGate().endIngestPlacement();
    EXPECT_EQ(rows(), before);

    // Nothing changes: a parent change without a frame is skipped and nothing is raised.
    c().groupEditing().dropSelection({{}, {}, {}, {{a, std::nullopt}}, raise({}, {})});
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
    EXPECT_TRUE(c().groupEditing().groupsAwaitingBatchMembers().isEmpty());
}

TEST_F(EditingDropsTest, ACardStayingInItsBlockKeepsItsLaneAndOnlyMoves)
{
    const QString block = namedGroup("Flow", {}, QRectF(0, 0, 900, 500), "flow",
                                     R"({"stages":[{"id":"S1","name":"One"}]})");
    const QString staying = card(block, 30, 80);
    execute("UPDATE cards SET slot = 'S1' WHERE id = ?", {staying});
    const QString g = namedGroup("G", {}, QRectF(2000, 0, 400, 400));
    settledRows();

    // The card moves by 5 points and has no entry among the group changes. That must leave its
    // membership and slot alone, not clear them.
    c().groupEditing().dropSelection({{{g, QRectF(2000, 600, 400, 400)}}, {{staying, 35, 85, 0}}, {}, {}, raise({g}, {staying})});
    const CardRecord row = *cardRow(staying);
    EXPECT_EQ(row.groupId, block);
    EXPECT_EQ(row.slot, "S1");
    EXPECT_EQ(labels(), QStringList{"移动组『G』"});
}

TEST_F(EditingDropsTest, TidyingDeletesOnlyDestinationsThatLostEverythingInTheDrop)
{
    const QString emptied = namedGroup("Emptied");
    const QString wasEmpty = namedGroup("WasEmpty", {}, QRectF(600, 0, 300, 300));
    const QString target = namedGroup("Target", {}, QRectF(0, 1000, 400, 400));
    const QString only = card(emptied, 20, 60), mover = card({}, 3000, 0);
    card(target, 20, 1060);
    settledRows();

    // Both cards end in "Target"; "Emptied" and "WasEmpty" are named as destinations on the way, so they wait for
    // members during the drop and are tidied at its end.
    c().groupEditing().dropSelection({{},
                       {{only, 20, 1200, 0}, {mover, 40, 1200, 0}},
                       {{only, emptied}, {mover, wasEmpty}, {only, target}, {mover, target}},
                       {},
                       raise({}, {only, mover})});
    // "Emptied" lost its only card in this drop and is deleted, while "WasEmpty" had none to lose
    // and stays. For a card listed several times the last group counts, so both end in the target.
    EXPECT_EQ(groupRow(emptied), std::nullopt);
    EXPECT_TRUE(groupRow(wasEmpty));
    EXPECT_EQ(cardRow(only)->groupId, target);
    EXPECT_EQ(cardRow(mover)->groupId, target);
    EXPECT_EQ(labels().size(), 1);
}

} // namespace
} // namespace zelvo::test
