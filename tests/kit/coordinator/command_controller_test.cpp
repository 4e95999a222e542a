// Producing and applying commands in an open space: refusals, the frozen picture of the space, results applied
// through the space's own operations as one undoable step, stale reviews and file actions on a recording desktop.

#include "kit/command_bar/command_gate_error.h"
#include "kit/coordinator/command/resolve_context_facts.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/skills/block_slot_proposal.h"
#include "kit/tools/command_error.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/task_wait.h"

#include <QUrl>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

/// Records what the space asked the desktop to do; performs nothing.
class CommandRecordingDesktop final : public SystemFileActionPerforming
{
public:
    // Files are appended and not replaced, so a second, unwanted call would show up as extra
    // entries.
    void open(const QList<QUrl> &files) override { opened.append(files); }
    void reveal(const QList<QUrl> &files) override { revealed.append(files); }
    QList<QUrl> opened;
    QList<QUrl> revealed;
};

// Opens spaces on the recording desktop and hands them ready-made decisions, so that producing and
// applying can be checked one after the other.
class CommandControllerTest : public CoordinatorFixture
{
protected:
    std::shared_ptr<SessionCoordinator> openWithDesktop()
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.systemFileActions = desktop;
        auto space = SessionCoordinator::create(queue, sessionId, at(0), services);
        // The source yields no router, since the tests pass in the decision themselves.
        commandController(*space).setDecisionRouterSource([] { return nullptr; });
        return space;
    }
    Produced produce(SessionCoordinator &space, const RouterDecision &decision,
                     std::optional<QSet<QString>> cards = std::nullopt)
    {
        // Runs the task to its end, so a refusal thrown while producing reaches the caller of
        // `produce`. Without `cards` the command gets no selection.
        return waitForTask(commandController(space).produceCommand(decision, false, std::move(cards), {}));
    }
    int groupCount()
    {
        return int(queue->read([&](Database &db) {
            // Counts in the store and not in the published snapshot. A `COUNT(*)` query returns a
            // row even for an empty table, so the result can be dereferenced.
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM groups WHERE session_id = ?"), {sessionId})
                ->toInt64();
        }));
    }

    // Made once for each test, so spaces opened one after another within a test record into the
    // same lists.
    std::shared_ptr<CommandRecordingDesktop> desktop = std::make_shared<CommandRecordingDesktop>();
};

TEST_F(CommandControllerTest, ProducingAGroupingChangesNothingUntilApplied_AndUndoRestores)
{
    const QString a = addRef("/tmp/cmd/a.txt"), b = addRef("/tmp/cmd/b.txt");
    const QString cardA = addCard(a), cardB = addCard(b);
    auto space = openWithDesktop();
    // The scope is the current selection, so the two cards passed to `produce` decide what is
    // grouped.
    const RouterDecision decision = RouterDecision::fromJson(nlohmann::json::parse(
        R"({"invoke":{"toolId":"group-into","scope":"currentSelection","params":{"groupName":"全部"}}})"));

    // A reply that acts on everything is only produced: the space waits for confirmation.
    const Produced produced = produce(*space, decision, QSet<QString>{cardA, cardB});
    // The scope is given as files and not as cards: the selected `cardA` and `cardB` become `a`
    // and `b`.
    EXPECT_EQ(produced.scope, (QSet<QString>{a, b}));
    EXPECT_EQ(groupCount(), 0);

    // No returned text means that there is nothing to tell the user: the command was accepted.
    EXPECT_EQ(commandController(*space).applyCommand(produced), std::nullopt);
    processEvents();
    EXPECT_EQ(groupCount(), 1);
    // A single undo has to remove the group again, which shows that the whole command was recorded
    // as one step.
    ASSERT_TRUE(waitForTask(space->history().undoCanvasMutation()));
    processEvents();
    EXPECT_EQ(groupCount(), 0);
}

TEST_F(CommandControllerTest, RefusalsCarryTheirTextAndLeaveTheSpaceAlone)
{
    addCard(addRef("/tmp/cmd/a.txt"));
    auto space = openWithDesktop();
    // The selection is required and none is given.
    const RouterDecision grouping = RouterDecision::fromJson(nlohmann::json::parse(
        R"({"invoke":{"toolId":"group-into","scope":"currentSelection","params":{"groupName":"x"}}})"));
    EXPECT_THROW(produce(*space, grouping), CommandError);

    // A rename of an archived space is refused before any tool runs.
    execute("UPDATE sessions SET status = 'archived' WHERE id = ?", {sessionId});
    // A second space is opened after the status is written, so that it reads the archived state
    // when it is created.
    auto archived = openWithDesktop();
    const RouterDecision rename = RouterDecision::fromJson(nlohmann::json::parse(
        R"({"invoke":{"toolId":"template-rename","scope":"wholeSpace","params":{"template":"{name}"}}})"));
    // Caught by hand and not with `EXPECT_THROW`, because the text is what the user sees and has
    // to be compared. `FAIL()` covers the case in which nothing is thrown.
    try {
        produce(*archived, rename);
        FAIL() << "an archived space renamed";
    } catch (const CommandGateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("已归档空间是只读的，不能重命名"));
    }
    // Neither refusal may leave a group behind, the missing selection or the archived space.
    EXPECT_EQ(groupCount(), 0);
}

TEST_F(CommandControllerTest, AnOpenKeepsOnlyOpenableFilesAndIsRecorded)
{
    const QString ok = addRef("/tmp/cmd/ok.txt"), missing = addRef("/tmp/cmd/gone.txt", "missing");
    const QString trashed = addRef("/tmp/cmd/trash.txt", "trashed");
    addCard(ok);
    addCard(missing);
    auto space = openWithDesktop();
    Produced produced;
    // The openable file is put last, so the filter has to skip two entries and not just cut off
    // the end.
    produced.result = SkillResult::imperative(ImperativeAction::fileAction(FileActionVerb::Open, {missing, trashed, ok}));
    produced.effect = Effect::Imperative;
    // Returns a filtered copy; `produced` itself keeps all three files.
    const Produced cleaned = commandController(*space).filteringUnactionableOpenTargets(produced);
    // `std::get` throws if the result is of another kind, so this also checks that the filter
    // leaves a file action in place.
    EXPECT_EQ(std::get<ImperativeAction::FileAction>(std::get<ImperativeAction>(cleaned.result.value).value)
                  .orderedFileRefIds,
              QStringList{ok});

    // The reply counts the files that were opened: 1 after filtering, although three were asked
    // for.
    EXPECT_EQ(commandController(*space).applyCommand(cleaned), QStringLiteral("已打开 1 个文件"));
    EXPECT_EQ(desktop->opened, QList<QUrl>{QUrl::fromLocalFile("/tmp/cmd/ok.txt")});

    Produced nothing = produced;
    nothing.result = SkillResult::imperative(ImperativeAction::fileAction(FileActionVerb::Reveal, {missing, trashed}));
    // Applied without the filter, and still no file reaches the desktop. Neither the missing nor
    // the trashed file can be shown, so the reply says that there is nothing to locate.
    EXPECT_EQ(commandController(*space).applyCommand(nothing), QStringLiteral("没有可定位的文件"));
    EXPECT_TRUE(desktop->revealed.isEmpty());
}

TEST_F(CommandControllerTest, AStaleSlotReviewIsRefusedWhole)
{
    const QString block = addGroup("flow", {}, QRectF(0, 0, 400, 300),
                                   R"({"stages":[{"id":"s1","name":"待办"},{"id":"s2","name":"完成"}]})");
    // The block is now called 流程 in the store, while the proposal below still carries an older
    // name.
    execute("UPDATE groups SET name = '流程' WHERE id = ?", {block});
    const QString ref = addRef("/tmp/cmd/a.txt");
    addCard(ref, block);
    auto space = openWithDesktop();
    BlockSlotProposal proposal;
    proposal.blockId = block;
    proposal.blockName = QStringLiteral("旧名字");
    // The stages match the stored ones in id and name, and the item's target s2 exists. The
    // block's name is thus the one thing out of date, and it is enough to refuse the whole review.
    proposal.stages = {BlockConfig::Stage{"s1", "待办", {}, {}}, BlockConfig::Stage{"s2", "完成", {}, {}}};
    BlockSlotProposal::Item item;
    item.fileRefId = ref;
    item.targetStage = QStringLiteral("s2");
    item.sourceGroupId = block;
    proposal.items = {item};
    Produced produced;
    produced.result = SkillResult::canvas(CanvasMutation{CanvasMutation::ReviewSlots{proposal}});
    produced.effect = Effect::Canvas;
    EXPECT_EQ(commandController(*space).applyCommand(produced), QStringLiteral("目标框架或阶段已变化，未执行"));
    // The refusal goes back to the caller and is not also kept as the space's last message.
    EXPECT_EQ(space->lastCommandMessage(), std::nullopt);
    EXPECT_TRUE(space->history().canvasUndoStack().isEmpty());
}

// A plain message takes the opposite way to a refusal: it is stored on the space, and the caller
// gets nothing.
TEST_F(CommandControllerTest, AMessageIsKeptAndReturnsNothing)
{
    auto space = openWithDesktop();
    Produced produced;
    produced.result = SkillResult::message(QStringLiteral("共 3 个文件"));
    EXPECT_EQ(commandController(*space).applyCommand(produced), std::nullopt);
    EXPECT_EQ(space->lastCommandMessage(), QStringLiteral("共 3 个文件"));
}

TEST_F(CommandControllerTest, CanvasVisibleRecordsPutCardsFirstAndLeaveTheTrashOut)
{
    // Trashed, but with a card on the canvas, so it still counts as visible. The trashed file
    // without a card below does not.
    const QString withCard = addRef("/tmp/cmd/z.txt", "trashed");
    const QString missing = addRef("/tmp/cmd/m.txt", "missing");
    const QString trashed = addRef("/tmp/cmd/t.txt", "trashed");
    addCard(withCard);
    auto space = openWithDesktop();
    QStringList ids;
    for (const FileRefRecord &record : canvasVisibleRecords(space->publisher().snapshot()))
        ids.append(record.id);
    // z.txt comes before m.txt because it has a card, so the order is not by path. The missing
    // file is listed even without one.
    EXPECT_EQ(ids, (QStringList{withCard, missing}));
    EXPECT_FALSE(ids.contains(trashed));
}

} // namespace
} // namespace zelvo::test
