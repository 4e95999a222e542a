// A grouping or a partition applied as a command: its groups are planned and written off the GUI thread, it lands
// as one step to undo, and while it is written the space takes no other edit.

#include "editing_fixture.h"

#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/tools/canvas_mutation.h"
#include "kit/vocabulary/timeline_localization.h"
#include "tests/support/gui_thread_commits.h"

#include <qcoro/qcorotask.h>

#include <functional>

namespace zelvo::test {
namespace {

// Applies ready-made canvas mutations, so that landing them is tested without a decision or a tool
// run.
class CommandGroupingLandingTest : public EditingFixture
{
protected:
    static Produced canvasProduced(CanvasMutation mutation)
    {
        Produced produced;
        produced.result = SkillResult::canvas(std::move(mutation));
        produced.effect = Effect::Canvas;
        return produced;
    }
    // Gives the immediate answer: no text when the command is accepted, otherwise the reason for
    // refusing it. Failures on the worker come later and by another way.
    std::optional<QString> apply(const Produced &produced) { return commandController(c()).applyCommand(produced); }
};

TEST_F(CommandGroupingLandingTest, ALargeGroupingIsWrittenOffTheGuiThreadAndLandsAsOneStepWhileOtherEditsWait)
{
    constexpr int cardCount = 200;
    struct Case
    {
        const char *what;
        // A function and not a finished command, because the file ids are known only after the
        // cards of the case are made.
        std::function<Produced(const QStringList &refs)> produce;
        QString label;
    };
    const Case cases[] = {
        {"a grouping of the files",
         [](const QStringList &refs) {
             return canvasProduced(
                 CanvasMutation::createGroup("大组", QSet<QString>(refs.cbegin(), refs.cend())));
         },
         QString("建组『大组』（%1 张卡）").arg(cardCount)},
        {"a partition of the files", [](const QStringList &refs) {
             // One part with the same group name as in the first case, so the checks below hold
             // for both cases.
             return canvasProduced(CanvasMutation::partition({{"大组", refs}}, {}));
         },
         TimelineLocalization::commandPartition(1)},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.what);
        // The previous case's space is let go before its rows are deleted beneath it.
        coordinator.reset();
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        // The cards come out of four groups, which the grouping empties, and out of one that keeps a card.
        QStringList formerGroups;
        for (int g = 0; g < 5; ++g)
            formerGroups.append(namedGroup(QString("Former %1").arg(g), {}, QRectF(0, 3000.0 * g, 4000, 2800)));
        QStringList ids;
        QStringList refs;
        for (int i = 0; i < cardCount; ++i) {
            // Cards are dealt out in turn, so each of the five groups gets 40 of the 200.
            const QString &in = formerGroups.at(i % formerGroups.size());
            // The groups lie 3000 apart, and the cards form a grid of 20 columns. Card 47 goes to
            // group 2 at x = 200 * 7 = 1400 and y = 6000 + 250 * 2 = 6500.
            ids.append(card(in, 200.0 * (i % 20), 3000.0 * (i % formerGroups.size()) + 250.0 * (i / 20 % 10)));
            // The mutations name files and not cards, so the file of each new card is collected
            // alongside.
            refs.append(cardRow(ids.last())->fileRefId);
        }
        // Left out of `refs`, so the last group is not emptied and has to survive.
        const QString kept = card(formerGroups.last(), 3800, 3000.0 * (formerGroups.size() - 1));
        const QString home = namedGroup("Home", {}, QRectF(-3000, 0, 400, 400));
        // Takes no part in the grouping. If an edit of this card is refused, the reason is the
        // write in progress and not a shared card.
        const QString bystander = card({}, -2000, 0);
        const Rows before = settledRows();
        const qsizetype steps = c().history().canvasUndoStack().size();

        // Counting starts after the setup, whose own writes do not matter here.
        const GuiThreadCommits commits(queue);
        EXPECT_EQ(apply(test.produce(refs)), std::nullopt) << "applying answers at once";
        EXPECT_TRUE(c().editGate().isBackgroundEditInFlight());
        EXPECT_EQ(apply(canvasProduced(CanvasMutation::createGroup("又一组", {cardRow(bystander)->fileRefId}))),
                  "正在放到画布…")
            << "a second grouping is refused while the first is written";
        // The refusal gives no answer here; it shows later, when the card is still in no group.
        c().cardEditing().moveCards({bystander}, home);
        EXPECT_EQ(c().editGate().orderChangeAvailability().reason(), "正在放到画布…");
        waitForBackgroundEdit();

        EXPECT_EQ(commits.commits(), 0) << "the GUI thread waits on no write";
        const std::optional<QString> made = cardRow(ids.first())->groupId;
        // Ends the test if the card has no group, since the value is dereferenced below.
        ASSERT_TRUE(made);
        for (const QString &id : std::as_const(ids))
            ASSERT_EQ(cardRow(id)->groupId, made);
        EXPECT_EQ(groupRow(*made)->name, "大组");
        EXPECT_EQ(cardRow(bystander)->groupId, std::nullopt) << "the move was refused while the grouping was written";
        for (qsizetype g = 0; g + 1 < formerGroups.size(); ++g)
            EXPECT_FALSE(groupRow(formerGroups.at(g))) << "an emptied group goes";
        EXPECT_EQ(cardRow(kept)->groupId, formerGroups.last()) << "a group that keeps a card stays";
        expectCanvasFollowsTheStore();
        // Compared with the count before the command, so neither the refused edits nor the removal
        // of emptied groups may add a step.
        ASSERT_EQ(c().history().canvasUndoStack().size(), steps + 1) << "one step";
        EXPECT_EQ(labels().last(), test.label);
        EXPECT_TRUE(c().editGate().orderChangeAvailability().isAvailable());

        // One undo must bring back everything at once: the four removed groups as well as the
        // former group and place of each card.
        ASSERT_TRUE(QCoro::waitFor(c().history().undoCanvasMutation()));
        EXPECT_EQ(rows(), before);
        expectCanvasFollowsTheStore();
    }
}

// What the worker refuses or cannot write is said once it landed, and leaves no step.
TEST_F(CommandGroupingLandingTest, AGroupingOfFilesWithoutCardsLandsAsNoStepAndAStoreFailureSaysSo)
{
    const QString a = card({}, 0, 0);
    settledRows();

    // The file has no card, but that is found out on the worker, so the command is still accepted
    // at first.
    EXPECT_EQ(apply(canvasProduced(CanvasMutation::createGroup("无", {"NO-SUCH-REF"}))), std::nullopt);
    waitForBackgroundEdit();
    EXPECT_TRUE(labels().isEmpty());

    // The condition 1 holds for each row, so no group can be inserted until the failing is
    // stopped.
    failWritesWhere("groups", "INSERT", "1");
    // Accepted as well, because the write fails only later on the worker. The user learns of it
    // through the undo hint checked below.
    EXPECT_EQ(apply(canvasProduced(CanvasMutation::createGroup("坏", {cardRow(a)->fileRefId}))), std::nullopt);
    waitForBackgroundEdit();
    stopFailingWrites();
    EXPECT_TRUE(labels().isEmpty()) << "nothing was written: no step";
    EXPECT_EQ(cardRow(a)->groupId, std::nullopt);
    EXPECT_EQ(c().canvasUndoHint(), "空间数据暂时无法写入，命令已取消，请稍后重试") << "the failure is said";
    // A failed write must open the gate again, or the space would go on refusing edits.
    EXPECT_TRUE(c().editGate().orderChangeAvailability().isAvailable());
    expectCanvasFollowsTheStore();
}

} // namespace
} // namespace zelvo::test
