// Producing and applying commands in an open space: refusals, the frozen picture of the space, results applied
// through the space's own operations as one undoable step, stale reviews and file actions on a recording desktop.

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/model_reasoning.h"
#include "kit/command_bar/command_gate_error.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/resolve_context_facts.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/renaming/renaming.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/database/database.h"
#include "kit/database/row.h"
#include "kit/skills/block_slot_proposal.h"
#include "kit/tools/command_error.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/pool_drain.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

/// Records what the space asked the desktop to do; performs nothing.
class CommandRecordingDesktop final : public SystemFileActionPerforming
{
public:
    // Each call appends its whole list, so the files of two opens would stand one after the other
    // in one list.
    void open(const QList<QUrl> &files) override { opened.append(files); }
    void reveal(const QList<QUrl> &files) override { revealed.append(files); }
    QList<QUrl> opened;
    QList<QUrl> revealed;
};

// Runs a command in its two halves. A test writes refs and cards to the database, opens a space
// over them, gets a Produced from a decision (or builds one by hand) and hands it to applyCommand.
// Grouping is written on a worker, so a test waits for the landing before it counts groups, and
// file actions end in the recording desktop.
class CommandControllerTest : public CoordinatorFixture
{
protected:
    // Each call makes a new coordinator over the same queue and session. A test that changes the
    // session row by SQL can therefore open a second space that starts from the changed row.
    std::shared_ptr<SessionCoordinator> openWithDesktop()
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.systemFileActions = desktop;
        auto space = SessionCoordinator::create(queue, sessionId, at(0), services);
        // The source gives no router, so nothing here turns words into a decision; each test
        // brings its decision ready made.
        commandController(*space).setDecisionRouterSource([] { return nullptr; });
        processEvents();
        return space;
    }
    // Blocks until the produce task ends, and a refusal comes out of this call as an exception.
    // The cards stand for the selection that a currentSelection scope is resolved against; leaving
    // them out passes no selection at all.
    Produced produce(SessionCoordinator &space, const RouterDecision &decision,
                     std::optional<QSet<QString>> cards = std::nullopt)
    {
        return waitForTask(commandController(space).produceCommand(decision, false, std::move(cards), {}));
    }
    /// Serves events until the space's grouping written on a worker has landed.
    static void waitForLanding(const SessionCoordinator &space)
    {
        // ASSERT_TRUE returns from the function it stands in, so a timeout marks the test as
        // failed but the calling test still runs its next lines.
        ASSERT_TRUE(serveEventsUntil([&] { return !space.editGate().isBackgroundEditInFlight(); }));
    }
    int groupCount()
    {
        // Counts rows in the database instead of asking the space, so a grouping shows only once
        // its write is through. COUNT(*) gives a row even for a session without groups, which is
        // why the result is dereferenced unchecked.
        return int(queue->read([&](Database &db) {
            return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM groups WHERE session_id = ?"), {sessionId})
                ->toInt64();
        }));
    }

    // Takes the registry's way in: arguments and answer are JSON, and the command is looked up by
    // its id. The CommandSpace is built for this one call and only refers to the coordinator,
    // which the caller keeps alive.
    static nlohmann::json run(SessionCoordinator &coordinator, const char *id, const nlohmann::json &arguments)
    {
        const CommandSpec *command = spaceCommandRegistry().find(QString::fromLatin1(id));
        EXPECT_NE(command, nullptr) << id;
        CommandSpace space(coordinator);
        return CommandRegistry::run(*command, space, arguments);
    }

    // Shared with the services of every space the test opens, so the test can still read the
    // record after handing the desktop over.
    std::shared_ptr<CommandRecordingDesktop> desktop = std::make_shared<CommandRecordingDesktop>();
};

TEST_F(CommandControllerTest, ProducingAGroupingChangesNothingUntilApplied_AndUndoRestores)
{
    const QString a = addRef("/tmp/cmd/a.txt"), b = addRef("/tmp/cmd/b.txt");
    const QString cardA = addCard(a), cardB = addCard(b);
    auto space = openWithDesktop();
    const RouterDecision decision = RouterDecision::fromJson(nlohmann::json::parse(
        R"({"invoke":{"toolId":"group-into","scope":{"currentSelection":{}},"params":{"groupName":"全部"}}})"));

    // A reply that acts on everything is only produced: the space waits for confirmation.
    const Produced produced = produce(*space, decision, QSet<QString>{cardA, cardB});
    // The selection was given as card ids, but the scope holds file refs: cardA and cardB resolve
    // to a and b.
    EXPECT_EQ(produced.scope, (QSet<QString>{a, b}));
    EXPECT_EQ(groupCount(), 0);

    // No feedback text means the change was taken on. The write may still be under way at this
    // point, so counting groups before waitForLanding could read 0.
    EXPECT_EQ(commandController(*space).applyCommand(produced), std::nullopt);
    waitForLanding(*space);
    processEvents();
    EXPECT_EQ(groupCount(), 1);
    // A single undo has to bring the count from 1 back to 0, which shows that making the group and
    // moving both files into it form one step.
    ASSERT_TRUE(waitForTask(space->history().undoCanvasMutation()));
    processEvents();
    EXPECT_EQ(groupCount(), 0);
}

TEST_F(CommandControllerTest, RefusalsCarryTheirTextAndLeaveTheSpaceAlone)
{
    addCard(addRef("/tmp/cmd/a.txt"));
    auto space = openWithDesktop();
    // The pipeline's refusals pass unchanged.
    EXPECT_THROW(produce(*space, RouterDecision::invoke(QStringLiteral("no-such-tool"), ScopeSpec::wholeSpace())),
                 CommandError);

    // A rename of an archived space is refused before any tool runs.
    execute("UPDATE sessions SET status = 'archived' WHERE id = ?", {sessionId});
    // The status was changed by SQL underneath the first space, so a second one is opened to start
    // from the archived row.
    auto archived = openWithDesktop();
    const RouterDecision rename = RouterDecision::fromJson(nlohmann::json::parse(
        R"({"invoke":{"toolId":"template-rename","scope":{"wholeSpace":{}},"params":{"template":"{name}"}}})"));
    // Caught by hand because the text matters as well as the type. This refusal is a
    // CommandGateError, while the unknown tool above is checked as a CommandError. FAIL covers the
    // case where nothing is thrown.
    try {
        produce(*archived, rename);
        FAIL() << "an archived space renamed";
    } catch (const CommandGateError &error) {
        EXPECT_EQ(error.message(), QStringLiteral("已归档空间是只读的，不能重命名"));
    }
    EXPECT_EQ(groupCount(), 0);
}

TEST_F(CommandControllerTest, AnOpenKeepsOnlyOpenableFilesAndIsRecorded)
{
    const QString ok = addRef("/tmp/cmd/ok.txt"), missing = addRef("/tmp/cmd/gone.txt", "missing");
    const QString trashed = addRef("/tmp/cmd/trash.txt", "trashed");
    addCard(ok);
    addCard(missing);
    auto space = openWithDesktop();
    // Built by hand so that the filter meets a missing, a trashed and a present file in a known
    // order, without a tool choosing them first.
    Produced produced;
    produced.result = SkillResult::imperative(ImperativeAction::fileAction(FileActionVerb::Open, {missing, trashed, ok}));
    produced.effect = Effect::Imperative;
    const Produced cleaned = commandController(*space).filteringUnactionableOpenTargets(produced);
    // Three targets go in and one comes out. The missing file has a card on the canvas, so a card
    // alone does not keep a file in the list.
    EXPECT_EQ(std::get<ImperativeAction::FileAction>(std::get<ImperativeAction>(cleaned.result.value).value)
                  .orderedFileRefIds,
              QStringList{ok});

    // A file action reports its result as the returned text, unlike a grouping, which returns
    // nothing when it succeeds.
    EXPECT_EQ(commandController(*space).applyCommand(cleaned), QStringLiteral("已打开 1 个文件"));
    EXPECT_EQ(desktop->opened, QList<QUrl>{QUrl::fromLocalFile("/tmp/cmd/ok.txt")});

    // The copy keeps the Imperative effect and only swaps the action. It goes to applyCommand
    // without passing the filter, so the refusal here is made by applying itself, and the desktop
    // is not called.
    Produced nothing = produced;
    nothing.result = SkillResult::imperative(ImperativeAction::fileAction(FileActionVerb::Reveal, {missing, trashed}));
    EXPECT_EQ(commandController(*space).applyCommand(nothing), QStringLiteral("没有可定位的文件"));
    EXPECT_TRUE(desktop->revealed.isEmpty());
}

TEST_F(CommandControllerTest, AStaleSlotReviewIsRefusedWhole)
{
    // The block's stages s1 and s2 are repeated in the proposal below with the same ids and names,
    // so the stages give no reason for a refusal.
    const QString block = addGroup("flow", {}, QRectF(0, 0, 400, 300),
                                   R"({"stages":[{"id":"s1","name":"待办"},{"id":"s2","name":"完成"}]})");
    execute("UPDATE groups SET name = '流程' WHERE id = ?", {block});
    const QString ref = addRef("/tmp/cmd/a.txt");
    addCard(ref, block);
    auto space = openWithDesktop();
    BlockSlotProposal proposal;
    proposal.blockId = block;
    // This is the mismatch that makes the review stale: the row is now named 流程. The item's file,
    // its source group and its target stage s2 all still exist.
    proposal.blockName = QStringLiteral("旧名字");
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
    // The refusal is returned but not kept as the last message. A partition that finds nothing to
    // move does both, so the two refusals must not be folded into one path without care.
    EXPECT_EQ(space->lastCommandMessage(), std::nullopt);
    EXPECT_TRUE(space->history().canvasUndoStack().isEmpty());
}

TEST_F(CommandControllerTest, AMessageIsKeptAndReturnsNothing)
{
    auto space = openWithDesktop();
    Produced produced;
    produced.result = SkillResult::message(QStringLiteral("共 3 个文件"));
    // The text of a message result goes to lastCommandMessage and not into the return value. A
    // caller that looks only at the return value sees the same nullopt as after a successful
    // grouping.
    EXPECT_EQ(commandController(*space).applyCommand(produced), std::nullopt);
    EXPECT_EQ(space->lastCommandMessage(), QStringLiteral("共 3 个文件"));
}

TEST(CommandCanvasVisibleRecords, CardsComeFirstThenFilesWithoutCardsByIdWithoutTheTrash)
{
    const auto ref = [](const QString &id, FileRefRecord::Status status) {
        FileRefRecord record;
        record.id = id;
        record.status = status;
        return record;
    };
    CanvasSnapshot snapshot;
    // The ids are inserted out of order, so the order expected below has to come from
    // canvasVisibleRecords and not from this list.
    for (const FileRefRecord &record :
         {ref("r-z", FileRefRecord::Status::Trashed), ref("r-m", FileRefRecord::Status::Missing),
          ref("r-t", FileRefRecord::Status::Trashed), ref("r-b", FileRefRecord::Status::Excluded)})
        snapshot.refsById.insert(record.id, record);
    CardRecord card;
    card.id = QStringLiteral("c1");
    card.fileRefId = QStringLiteral("r-z");
    // The same card stands twice, to show that a file is not listed once per card.
    snapshot.cards = {card, card};
    QStringList ids;
    for (const FileRefRecord &record : canvasVisibleRecords(snapshot))
        ids.append(record.id);
    // A file with a card counts whatever its status, and once.
    EXPECT_EQ(ids, (QStringList{"r-z", "r-b", "r-m"}));
}

TEST_F(CommandControllerTest, TheRegistryProducesWithoutApplyingAndAppliesOnRequest)
{
    const QString a = addRef("/tmp/cmd/a.txt"), b = addRef("/tmp/cmd/b.txt");
    const QString cardA = addCard(a), cardB = addCard(b);
    auto space = openWithDesktop();
    const nlohmann::json decision = nlohmann::json::parse(
        R"({"invoke":{"toolId":"group-into","scope":{"currentSelection":{}},"params":{"groupName":"两份"}}})");

    // Only cardA is passed, so the scope must come back as a alone, although b also has a card on
    // the canvas.
    const nlohmann::json produced = run(*space, "produce", {{"decision", decision}, {"cards", {cardA.toStdString()}}});
    EXPECT_EQ(produced["scope"], nlohmann::json::array({a.toStdString()})) << produced.dump();
    EXPECT_EQ(produced["effect"], "canvas");
    EXPECT_TRUE(produced["result"]["canvas"].contains("createGroup")) << produced.dump();
    EXPECT_EQ(groupCount(), 0);

    // The refusal that the controller throws for an unknown tool comes back here as a JSON error,
    // with a case for code to test and a text for the user.
    const nlohmann::json refused = run(
        *space, "produce",
        {{"decision", nlohmann::json::parse(R"({"invoke":{"toolId":"no-such-tool","scope":{"wholeSpace":{}},"params":{}}})")}});
    ASSERT_TRUE(refused.contains("error")) << refused.dump();
    EXPECT_EQ(refused["error"]["case"], "unknownTool");
    EXPECT_FALSE(refused["error"]["text"].get<std::string>().empty());

    // Takes the decision again and not the earlier answer, so the command is produced afresh, this
    // time for both cards. The command produced above for one card is never applied, which is why
    // one group is expected and not two.
    const nlohmann::json applied =
        run(*space, "applyCommand", {{"decision", decision}, {"cards", {cardA.toStdString(), cardB.toStdString()}}});
    EXPECT_TRUE(applied["feedback"].is_null()) << applied.dump();
    EXPECT_TRUE(applied["lastCommandMessage"].is_null()) << applied.dump();
    waitForLanding(*space);
    processEvents();
    EXPECT_EQ(groupCount(), 1);
}

TEST_F(CommandControllerTest, ARelocateOnTheSelectionRemembersItsCardsUntilApplied)
{
    const QString a = addRef("/tmp/cmd/a.txt");
    const QString cardA = addCard(a);
    auto space = openWithDesktop();
    CommandController &commands = commandController(*space);
    const Produced produced = produce(*space, RouterDecision::invoke(QStringLiteral("relocate"),
                                                                    ScopeSpec::currentSelection()),
                                      QSet<QString>{cardA});
    EXPECT_EQ(produced.scope, QSet<QString>{a});
    // The scope names only files, so the selected cards are remembered beside it, from producing
    // until applying.
    ASSERT_TRUE(commands.relocateSelectionAtProduce().has_value());
    EXPECT_EQ(commands.relocateSelectionAtProduce()->cardIds, QSet<QString>{cardA});

    // A whole-space relocate forgets the capture.
    produce(*space, RouterDecision::invoke(QStringLiteral("relocate"), ScopeSpec::wholeSpace()));
    // Were the capture to survive, applying this whole-space relocate could still act on the cards
    // of the earlier selection.
    EXPECT_FALSE(commands.relocateSelectionAtProduce().has_value());
}

TEST_F(CommandControllerTest, OpeningAFileThatRunsCodeIsToldApart)
{
    TempDir dir;
    const QString script = dir.path() + QStringLiteral("/run.sh");
    const QString text = dir.path() + QStringLiteral("/notes.txt");
    for (const QString &path : {script, text}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Adds the owner's execute bit to the permissions already there, which leaves reading and
    // writing as they were. The two files now differ in both suffix and execute bit, so this test
    // does not tell which of them decides.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    const QString scriptRef = addRef(script), textRef = addRef(text);
    addCard(scriptRef);
    addCard(textRef);
    auto space = openWithDesktop();
    EXPECT_TRUE(commandController(*space).opensRunnableFile(scriptRef));
    EXPECT_FALSE(commandController(*space).opensRunnableFile(textRef));
    // An id without a record is answered with false and is not treated as an error.
    EXPECT_FALSE(commandController(*space).opensRunnableFile(QStringLiteral("unknown")));
}

// Wraps a canvas change as if a tool had produced it, so that applying can be tested without a
// decision or a model. The scope keeps its default value.
Produced commandCanvas(CanvasMutation mutation)
{
    Produced produced;
    produced.result = SkillResult::canvas(std::move(mutation));
    produced.effect = Effect::Canvas;
    return produced;
}

TEST_F(CommandControllerTest, ACommandPartitionLeavesFilesWithSeveralCardsAndSaysSoInOneStep)
{
    const QString twice = addRef("/tmp/cmd/twice.txt"), b = addRef("/tmp/cmd/b.txt"), c = addRef("/tmp/cmd/c.txt");
    addCard(twice);
    // A second card for the same file. A partition names files and not cards, so it cannot say
    // which of the two should move.
    addCard(twice, {}, 300, 0);
    addCard(b, {}, 600, 0);
    addCard(c, {}, 900, 0);
    auto space = openWithDesktop();
    // The first bucket holds only the file with two cards and so ends up empty; the second keeps b
    // and c. Two buckets therefore make one group, the number the undo label gives.
    const Produced produced = commandCanvas(CanvasMutation::partition(
        {PartitionBucket{QStringLiteral("甲"), {twice}}, PartitionBucket{QStringLiteral("乙"), {b, c}}}, {}));

    EXPECT_EQ(commandController(*space).applyCommand(produced), std::nullopt);
    waitForLanding(*space);
    processEvents();
    ASSERT_EQ(space->history().canvasUndoStack().size(), 1);
    // The label counts the groups made without the file left in place; the hint says it stayed.
    EXPECT_EQ(space->history().canvasUndoStack().last().label, QStringLiteral("按命令分组（1 组）"));
    EXPECT_EQ(space->canvasUndoHint(), QStringLiteral("1 个文件有多张卡片，未参与本轮，保持不动"));

    // Every file to move has several cards: nothing lands, and it is said and kept.
    const Produced onlyTwice = commandCanvas(CanvasMutation::partition({PartitionBucket{"甲", {twice}}}, {}));
    EXPECT_EQ(commandController(*space).applyCommand(onlyTwice),
              QStringLiteral("方案涉及的内容已不在画布上，未做任何改动"));
    EXPECT_EQ(space->lastCommandMessage(), QStringLiteral("方案涉及的内容已不在画布上，未做任何改动"));
    // Still the one step from the first partition: a command that changes nothing must not leave
    // an empty step for undo to take back.
    EXPECT_EQ(space->history().canvasUndoStack().size(), 1);
}

TEST_F(CommandControllerTest, ACanvasChangeWaitsWhileARenameIsUnderReview)
{
    const QString a = addRef("/tmp/cmd/a.txt");
    addCard(a);
    auto space = openWithDesktop();
    // The proposal is assigned directly, so a rename is under review without any model having been
    // asked. One entry is enough to block the grouping below, which names a file that is present
    // on the canvas.
    RenameProposal pending;
    pending.entries.append({.fileRefId = a, .newName = QStringLiteral("b.txt")});
    space->renaming().assignRenameProposal(pending);

    const QString busy = QStringLiteral("有整理或重命名正在进行，先完成或关闭它再用命令调整组");
    EXPECT_EQ(commandController(*space).applyCommand(commandCanvas(CanvasMutation::createGroup("组", {a}))), busy);
    EXPECT_EQ(space->lastCommandMessage(), busy);
    processEvents();
    EXPECT_EQ(groupCount(), 0);
}

TEST_F(CommandControllerTest, SmartOrganizeOfAFileWithSeveralCardsTakesTheCardThatWasSelected)
{
    const QString twice = addRef("/tmp/cmd/twice.txt"), once = addRef("/tmp/cmd/once.txt");
    // The file has two cards, so its file id alone could not tell which one the user had selected.
    const QString chosen = addCard(twice), other = addCard(twice, {}, 300, 0);
    const QString onceCard = addCard(once, {}, 600, 0);
    auto space = openWithDesktop();
    Q_UNUSED(other);
    const Produced produced =
        produce(*space, RouterDecision::invoke(QStringLiteral("smart-organize"), ScopeSpec::currentSelection()),
                QSet<QString>{chosen, onceCard});
    ASSERT_EQ(produced.result.resultCase(), SkillResult::Case::Imperative) << skillResultCaseName(produced.result.resultCase()).toStdString();
    ASSERT_TRUE(commandController(*space).smartOrganizeSelectionAtProduce().has_value());

    commandController(*space).applyCommand(produced);
    // Applying uses up the capture, so a later command cannot pick up this selection by mistake.
    EXPECT_FALSE(commandController(*space).smartOrganizeSelectionAtProduce().has_value());
    // The run works on cards: the chosen card of the file with two and the only card of the other.
    // The second card of the first file stays out.
    EXPECT_EQ(organize(*space).organizePartitionCardIds(), (QSet<QString>{chosen, onceCard}));
    organize(*space).cancelOrganize();
    processEvents();
}

TEST_F(CommandControllerTest, PreviewingShowsSixSideBySideOrOneInTheIsland)
{
    QStringList refs;
    // Seven files are one more than can be shown side by side.
    for (int i = 0; i < 7; ++i) {
        refs.append(addRef(QStringLiteral("/tmp/cmd/p%1.txt").arg(i)));
        addCard(refs.last(), {}, 200.0 * i, 0);
    }
    auto space = openWithDesktop();
    CommandController &commands = commandController(*space);
    const FileActionOutcome seven = commands.performFileAction(FileActionVerb::Preview, refs);
    EXPECT_EQ(seven.message, QStringLiteral("共 7 个文件，已先看前 6 个；请缩小范围后继续预览"));
    // The outcome names only the files really shown, in the order they were asked for, and the
    // message gives both numbers, 7 and 6.
    EXPECT_EQ(seven.fileRefIds, refs.first(6));
    EXPECT_EQ(space->viewRequests().compareRefs().size(), 6);

    // The comparison is closed first, so the single preview does not start from the state the
    // seven files left behind.
    space->viewRequests().closeCompare();
    const FileActionOutcome one = commands.performFileAction(FileActionVerb::Preview, {refs.first()});
    EXPECT_EQ(one.message, QStringLiteral("已预览 1 个文件"));
    EXPECT_TRUE(space->viewRequests().previewIslandVisible());
    EXPECT_EQ(commands.performFileAction(FileActionVerb::Preview, {QStringLiteral("gone")}).message,
              QStringLiteral("没有可预览的文件"));
}

/// Commands whose tool asks a model, against a scripted chat server on 127.0.0.1, over real files.
class CommandModelTest : public CommandControllerTest
{
protected:
    // The server has to run before the provider is built, because the provider is given its
    // address. EXPECT_TRUE is used because ASSERT_TRUE cannot stand in a function that returns a
    // value.
    std::shared_ptr<SessionCoordinator> openWithModel()
    {
        EXPECT_TRUE(server.start());
        SessionCoordinator::Services services;
        services.clock = clock;
        services.systemFileActions = desktop;
        OpenAICompatibleProvider::Options options;
        options.transferTimeout = std::chrono::milliseconds(20000);
        auto provider = std::make_shared<OpenAICompatibleProvider>(server.url(), QStringLiteral("sk-test"),
                                                                   QStringLiteral("m"),
                                                                   ModelReasoningProfile::Balanced, options);
        // The lambda holds the provider by shared pointer, so it outlives this function, and every
        // choice of models gives the same one.
        services.chooseModels = [provider] { return SpaceModels{provider, nullptr}; };
        auto space = SessionCoordinator::create(queue, sessionId, at(0), services);
        commandController(*space).setDecisionRouterSource([] { return nullptr; });
        processEvents();
        return space;
    }
    // Leaves a real file in the test's directory and returns its path. The QFile closes, and so
    // writes out its content, when the function ends.
    QString realFile(const QString &name)
    {
        const QString path = dir.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("content");
        return path;
    }
    // Builds the reply the scripted model gives: one item per ref, its new name ending in the
    // first four characters of the ref's id.
    static QString renameReply(const QStringList &refIds)
    {
        QJsonArray items;
        for (const QString &id : refIds)
            items.append(QJsonObject{{"fileRefId", id}, {"suggestedName", QStringLiteral("全部改名-") + id.left(4)}});
        return QString::fromUtf8(QJsonDocument(QJsonObject{{"items", items}}).toJson(QJsonDocument::Compact));
    }

    TempDir dir;
    FakeChatServer server;
};

TEST_F(CommandModelTest, AReplyThatRenamesEverythingStillWaitsForTheReview)
{
    SessionStore(queue).resolveLanguageAnchor(CanonicalLanguage::ZhHans);
    const QString pathA = realFile("a.txt"), pathB = realFile("b.txt");
    const QString a = addRef(pathA), b = addRef(pathB);
    addCard(a);
    addCard(b);
    auto space = openWithModel();
    // Queued before producing, because produce blocks until the model's answer has been dealt
    // with.
    server.enqueue(FakeChatServer::Reply::content(renameReply({a, b})));

    const Produced produced =
        produce(*space, RouterDecision::invoke(QStringLiteral("smart-rename"), ScopeSpec::wholeSpace()));
    ASSERT_EQ(produced.result.resultCase(), SkillResult::Case::Plan);
    // Producing applied nothing: no review, no file renamed.
    EXPECT_FALSE(space->renaming().renameProposal().has_value());
    EXPECT_TRUE(QFile::exists(pathA) && QFile::exists(pathB));

    // Applying puts the plan under review; the files still wait for the user's accept.
    EXPECT_EQ(commandController(*space).applyCommand(produced), std::nullopt);
    ASSERT_TRUE(space->renaming().renameProposal().has_value());
    EXPECT_EQ(space->renaming().renameProposal()->entries.size(), 2);
    EXPECT_TRUE(QFile::exists(pathA) && QFile::exists(pathB));
}

TEST_F(CommandModelTest, AFailingOrGarbledReplyChangesNothing)
{
    SessionStore(queue).resolveLanguageAnchor(CanonicalLanguage::ZhHans);
    const QString path = realFile("a.txt");
    addCard(addRef(path));
    auto space = openWithModel();
    // The two ways a model can fail: the server answers with an HTTP error, or it answers with
    // prose where JSON is needed. Both go through the same space, so the second also shows that
    // the first left nothing behind.
    for (const FakeChatServer::Reply &reply :
         {FakeChatServer::Reply::withStatus(500), FakeChatServer::Reply::content(QStringLiteral("Sure! report, notes."))}) {
        server.enqueue(reply);
        // Only the fact of throwing is checked, so the two failures are free to throw different
        // types.
        EXPECT_ANY_THROW(
            produce(*space, RouterDecision::invoke(QStringLiteral("smart-rename"), ScopeSpec::wholeSpace())));
        EXPECT_FALSE(space->renaming().renameProposal().has_value());
        EXPECT_EQ(space->lastCommandMessage(), std::nullopt);
        EXPECT_TRUE(QFile::exists(path));
    }
    EXPECT_EQ(groupCount(), 0);
    // Two replies and two requests: neither the HTTP error nor the unreadable text is followed by
    // another try.
    EXPECT_EQ(server.requests().size(), 2);
}

} // namespace
} // namespace zelvo::test
