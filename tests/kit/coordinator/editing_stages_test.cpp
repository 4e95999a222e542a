/*
 * Checks the commands that edit the stages of a flow block: rename, add, move, color, destination
 * and remove. Stages live in the configuration of the group row, so the tests read them back from
 * there after each edit. Edits without effect must leave rows and history untouched, while real
 * ones add exactly one undo entry that restores the earlier rows. Removing a stage also touches
 * the cards in it, which is tested separately together with the rule that one stage must remain.
 */
#include "editing_fixture.h"

#include "kit/coordinator/editing/block_editing.h"
#include "kit/database/block_config.h"
#include "kit/vocabulary/canvas_operation_kind.h"

namespace zelvo::test {
namespace {

class EditingStagesTest : public EditingFixture
{
protected:
    void SetUp() override
    {
        EditingFixture::SetUp();
        // Only stage A starts with a color, which lets one test set the same color again and
        // another one clear it.
        block = namedGroup("Flow", {}, QRectF(0, 0, 900, 500), "flow",
                           R"({"stages":[{"id":"A","name":"One","color":"#111111"},{"id":"B","name":"Two"},)"
                           R"({"id":"C","name":"Three"}]})");
    }
    // Both optionals are dereferenced without a check, so the block must still exist and carry a
    // configuration whenever this is called.
    QList<BlockConfig::Stage> stages() const { return groupRow(block)->blockConfig->stages; }
    QStringList ids() const
    {
        QStringList result;
        for (const BlockConfig::Stage &stage : stages())
            result.append(stage.id);
        return result;
    }

    QString block;
};

TEST_F(EditingStagesTest, EditsThatChangeNothingRecordNothing)
{
    const Rows before = settledRows();
    // Each entry is a different way of changing nothing: a name that is blank once trimmed, a
    // value that is already set, an unknown stage or block, or a relative destination. For moves
    // the valid positions are 0 to 2, so 3 and -1 are out of range.
    const QList<std::function<void(SessionCoordinator &)>> noOps{
        [&](auto &c) { c.blockEditing().renameStage(block, "A", " \n "); },
        [&](auto &c) { c.blockEditing().renameStage(block, "A", "One"); },
        [&](auto &c) { c.blockEditing().renameStage(block, "NO-SUCH", "X"); },
        [&](auto &c) { c.blockEditing().moveStage(block, 0, 0); },
        [&](auto &c) { c.blockEditing().moveStage(block, 0, 3); },
        [&](auto &c) { c.blockEditing().moveStage(block, -1, 1); },
        [&](auto &c) { c.blockEditing().setStageColor(block, "A", QString("#111111")); },
        [&](auto &c) { c.blockEditing().setStageDestination(block, "A", QString("relative/folder")); },
        [&](auto &c) { c.blockEditing().removeStage(block, "NO-SUCH"); },
        [&](auto &c) { c.blockEditing().addStage("NO-SUCH-BLOCK"); },
    };
    for (qsizetype i = 0; i < noOps.size(); ++i) {
        SCOPED_TRACE(i);
        noOps[i](c());
        EXPECT_EQ(rows(), before);
    }
    EXPECT_TRUE(c().history().canvasUndoStack().isEmpty());
}

TEST_F(EditingStagesTest, EachEditIsOneStepThatUndoTakesBack)
{
    settledRows();
    // Pairs an edit with a check on the stages it leaves behind. The check runs before the undo,
    // while the edit is still in the store.
    struct Case
    {
        std::function<void(SessionCoordinator &)> edit;
        std::function<void(const QList<BlockConfig::Stage> &)> check;
    };
    // Names are trimmed, and a new stage goes to the end with a default name, no color and an
    // upper-case id. Moving 0 to 2 turns A, B, C into B, C, A, so the target is the final
    // position. The destination path is cleaned: the double slash, the dot, the old/.. pair and
    // the trailing slash all disappear.
    const QList<Case> cases{
        {[&](auto &c) { c.blockEditing().renameStage(block, "B", "  Doing \n"); },
         [](const auto &s) { EXPECT_EQ(s[1].name, "Doing"); }},
        {[&](auto &c) { c.blockEditing().addStage(block); },
         [](const auto &s) {
             ASSERT_EQ(s.size(), 4);
             EXPECT_EQ(s[3].name, "新阶段");
             EXPECT_EQ(s[3].color, std::nullopt);
             EXPECT_EQ(s[3].id, s[3].id.toUpper());
         }},
        {[&](auto &c) { c.blockEditing().moveStage(block, 0, 2); },
         [](const auto &s) { EXPECT_EQ((QStringList{s[0].id, s[1].id, s[2].id}), (QStringList{"B", "C", "A"})); }},
        {[&](auto &c) { c.blockEditing().setStageDestination(block, "C", QString("/data//files/./old/../new/")); },
         [](const auto &s) { EXPECT_EQ(s[2].destination, "/data/files/new"); }},
        {[&](auto &c) { c.blockEditing().setStageColor(block, "A", std::nullopt); },
         [](const auto &s) { EXPECT_EQ(s[0].color, std::nullopt); }},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(i);
        const Rows before = rows();
        cases[i].edit(c());
        cases[i].check(stages());
        // The count keeps rising although each case is undone, because undoLast() leaves the entry
        // on the stack. The third case, with i = 2, therefore expects three entries.
        ASSERT_EQ(c().history().canvasUndoStack().size(), i + 1);
        EXPECT_EQ(c().history().canvasUndoStack().last().label, "修改阶段");
        EXPECT_EQ(c().history().canvasUndoStack().last().kind, CanvasOperationKind::RenameGroup);
        undoLast();
        EXPECT_EQ(rows(), before);
        // The undo has just put the old rows back, so the published state is rebuilt before the
        // next case edits the same block.
        c().publisher().rebuild(RebuildReason::SearchSetMayChange);
    }
}

TEST_F(EditingStagesTest, RemovingAStageSendsItsMembersToTheEndOfTheUnsortedLaneAndTheLastStageStays)
{
    const QString waiting = card(block, 30, 80);
    // The card called second is created first but gets the later slot order below. Creation order
    // and lane order thus differ, and the final check can tell which one the command follows.
    const QString second = card(block, 30, 80), first = card(block, 30, 80);
    execute("UPDATE cards SET slot = 'B', slot_order = 1 WHERE id = ?", {second});
    execute("UPDATE cards SET slot = 'B', slot_order = 0 WHERE id = ?", {first});
    settledRows();

    c().blockEditing().removeStage(block, "B");
    EXPECT_EQ(ids(), (QStringList{"A", "C"}));
    std::vector<CardRecord> unsorted;
    for (const CardRecord &row : cards()) {
        // All three cards belong to this block, so after the removal none may still point at stage
        // B or at any other stage.
        EXPECT_EQ(row.slot, std::nullopt);
        unsorted.push_back(row);
    }
    std::sort(unsorted.begin(), unsorted.end(), [](const auto &a, const auto &b) { return a.slotOrder < b.slotOrder; });
    ASSERT_EQ(unsorted.size(), 3u);
    // The card already without a lane keeps its place in front, and the two from B follow in the
    // order they had there.
    EXPECT_EQ((QStringList{unsorted[0].id, unsorted[1].id, unsorted[2].id}), (QStringList{waiting, first, second}));

    c().blockEditing().removeStage(block, "A");
    c().blockEditing().removeStage(block, "C"); // the last stage stays
    EXPECT_EQ(ids(), QStringList{"C"});
    // Three removals were asked for since the setup, but only those of B and A took effect, so
    // there are two labels.
    EXPECT_EQ(labels().size(), 2);
}

} // namespace
} // namespace zelvo::test
