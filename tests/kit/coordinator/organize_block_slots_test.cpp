// AI organize on a flow block, from the split tool: the command bar shows the block's command starting, the model
// proposes a stage for each card of the block's unsorted lane, and once the user confirms the proposal the cards move
// there as one recorded step; a proposal that no longer fits the canvas, files without understanding and a missing
// model each say why nothing moved.

#include "editing_fixture.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/command_bar/command_agent_localization.h"
#include "kit/coordinator/session_coordinator_command.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/skills/block_slot_service.h"
#include "kit/tools/canvas_mutation.h"

#include "kit/ai_providers/client/model_provider.h"
#include "tests/support/pool_drain.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <utility>

namespace zelvo::test {
namespace {

const char *const slotStages = R"({"stages":[{"id":"S1","name":"待处理"},{"id":"S2","name":"已完成"}]})";

/// A model that places files as told; keeps what it was asked.
class SlotPlacingModel final : public ModelProvider
{
public:
    bool isAvailable() const override { return true; }
    QCoro::Task<QString> complete(ModelRequest request, CommitCallback onRequestCommitted = {},
                                  std::stop_token stop = {}) override
    {
        Q_UNUSED(stop);
        if (onRequestCommitted)
            onRequestCommitted();
        asked.append(request.user());
        // Once: what the test does while the model works runs for the first request only.
        if (const std::function<void()> meanwhile = std::exchange(whileAsked, {}))
            meanwhile();
        QJsonArray list;
        for (auto it = placements.cbegin(); it != placements.cend(); ++it)
            list.append(QJsonObject{{"id", it.key()}, {"column", it.value()}, {"reason", "票据已付"}});
        const QString reply =
            QString::fromUtf8(QJsonDocument(QJsonObject{{"placements", list}}).toJson(QJsonDocument::Compact));
        co_return reply;
    }
    QHash<QString, QString> placements;
    QStringList asked;
    std::function<void()> whileAsked;
};

class OrganizeBlockSlotsTest : public EditingFixture
{
protected:
    Organize &o() { return organize(c()); }

    void openWith(std::shared_ptr<ModelProvider> model)
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.chooseModels = [model] { return SpaceModels{model, nullptr}; };
        coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
        EXPECT_TRUE(waitForOpeningHeal(*coordinator));
        processEvents();
    }

    /// A card of a new file in the block's lane (none: unsorted), understood when `purpose` is given.
    QString inLane(const QString &name, const std::optional<QString> &lane, const std::optional<QString> &purpose)
    {
        const QString ref = addRef("/f/" + name);
        const QString card = addCard(ref, flow, 30, 80);
        execute("UPDATE cards SET slot = ? WHERE id = ?", {lane ? SqlValue(*lane) : SqlValue(), card});
        if (purpose)
            execute("INSERT INTO understanding (file_ref_id, pipeline_stage, purpose, topic, ai_summary) "
                    "VALUES (?, 'done', ?, '财务', '一张发票')",
                    {ref, *purpose});
        refs.insert(card, ref);
        return card;
    }

    /// Serves events until the block's command was produced.
    void settle()
    {
        for (int i = 0; i < 5000; ++i) {
            const CommandController *commands = existingCommandController(c());
            if (!commands || commands->menuCommandsInFlight() == 0)
                break;
            drainPoolsServingEvents();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        drainPoolsServingEvents();
        QCoreApplication::processEvents();
    }

    /// What the split tool left for the command bar.
    const CommandBarModel::PresentationRequest::Content &barContent()
    {
        const OptCommandBarPresentationRequest &request = commandController(c()).commandBarPresentationRequest();
        Q_ASSERT(request);
        return request->content;
    }
    /// The line the command bar shows while the block's command starts; empty when it did not start.
    QString startLine()
    {
        const auto *started = std::get_if<CommandBarModel::PresentationRequest::Started>(&barContent());
        return started ? CommandBarModel::slotProgressLine(SlotProposalProgress{SlotProposalProgress::Generating{}},
                                                           started->blockName)
                       : QString();
    }
    /// The produced stage proposal the command bar asks the user to confirm.
    std::optional<Produced> reviewed()
    {
        const auto *produced = std::get_if<CommandBarModel::PresentationRequest::ProducedContent>(&barContent());
        if (!produced)
            return std::nullopt;
        return produced->produced;
    }
    static const BlockSlotProposal *reviewedProposal(const Produced &produced)
    {
        const auto *canvas = std::get_if<CanvasMutation>(&produced.result.value);
        const auto *review = canvas ? std::get_if<CanvasMutation::ReviewSlots>(&canvas->value) : nullptr;
        return review ? &review->proposal : nullptr;
    }
    /// The sentence the command bar shows for the command's failure; empty when it did not fail.
    QString failureSentence()
    {
        const auto *failed = std::get_if<CommandBarModel::PresentationRequest::Failed>(&barContent());
        return failed ? CommandAgentLocalization::humanize(failed->error) : QString();
    }

    std::optional<QString> slotOf(const QString &card) const { return cardRow(card)->slot; }

    QString flow;
    QHash<QString, QString> refs;
};

TEST_F(OrganizeBlockSlotsTest, TheUnsortedCardsMoveIntoTheProposedStagesAsOneStep)
{
    flow = namedGroup("Stages", {}, QRectF(0, 0, 900, 500), "flow", QString::fromUtf8(slotStages));
    const QString example = inLane("example.pdf", "S1", "待付款发票");
    const QString paid = inLane("paid.pdf", std::nullopt, "已付款发票");
    const QString unclear = inLane("unclear.pdf", std::nullopt, "说明");
    const auto model = std::make_shared<SlotPlacingModel>();
    model->placements = {{refs.value(paid), "S2"}, {refs.value(unclear), "keep"}};
    openWith(model);
    const qsizetype steps = c().history().canvasUndoStack().size();

    // The first line the bar is given: a producer that has already finished may replace it before the call returns.
    QString firstLine;
    const QMetaObject::Connection watching = QObject::connect(
        &commandController(c()), &CommandController::fieldChanged, [&](CommandController::Field field) {
            if (field == CommandController::Field::commandBarPresentationRequest && firstLine.isEmpty())
                firstLine = startLine();
        });
    c().runSubdivideGroupTool(flow);
    QObject::disconnect(watching);
    EXPECT_EQ(firstLine, "正在为「Stages」生成分槽建议…");
    settle();

    ASSERT_EQ(model->asked.size(), 1) << "the two unsorted files go to the model in one request";
    const std::optional<Produced> produced = reviewed();
    ASSERT_TRUE(produced) << "the proposal waits for the user in the command bar";
    EXPECT_EQ(slotOf(paid), std::nullopt) << "nothing moves before the user confirms";
    EXPECT_EQ(commandController(c()).applyCommand(*produced), std::nullopt);
    EXPECT_TRUE(model->asked.first().contains("paid.pdf"));
    EXPECT_FALSE(model->asked.first().contains(refs.value(example) + "\"")) << "a placed file is an example only";
    EXPECT_EQ(slotOf(paid), "S2");
    EXPECT_EQ(slotOf(unclear), std::nullopt);
    EXPECT_EQ(slotOf(example), "S1");
    EXPECT_EQ(c().history().canvasUndoStack().size(), steps + 1);
    EXPECT_EQ(o().organizeProposal(), std::nullopt) << "nothing waits in the audit dock";
    EXPECT_EQ(o().organizeScopeTarget(), std::nullopt);

    undoLast();
    EXPECT_EQ(slotOf(paid), std::nullopt);
}

TEST_F(OrganizeBlockSlotsTest, WhatStopsTheStagesIsSaidAndNothingMoves)
{
    const struct
    {
        const char *name;
        const char *config;
        std::optional<QString> purpose;
        bool withModel;
        /// What the user is told: the command bar's failure sentence, or, for a proposal that can only be made once
        /// the files are understood, the number of files to understand first.
        QString failure;
        qsizetype toUnderstand;
    } cases[] = {
        // The bar offers to understand the file first: "分类前需要先解读 1 个文件（含尚未解读的列内示例）。"
        {"a file not understood yet", slotStages, std::nullopt, true, QString(), 1},
        {"no text model", slotStages, QStringLiteral("已付款发票"), false,
         QStringLiteral("AI 未配置或不可用，请在设置里配置后再试。"), 0},
        {"a block without stages", R"({"stages":[]})", QStringLiteral("已付款发票"), true,
         QStringLiteral("这个操作暂时做不了。"), 0},
    };
    for (const auto &refused : cases) {
        SCOPED_TRACE(refused.name);
        coordinator.reset();
        flow = namedGroup("Stages", {}, QRectF(0, 0, 900, 500), "flow", QString::fromUtf8(refused.config));
        const QString card = inLane(QStringLiteral("%1.pdf").arg(refused.name), std::nullopt, refused.purpose);
        const auto model = std::make_shared<SlotPlacingModel>();
        model->placements = {{refs.value(card), "S2"}};
        openWith(refused.withModel ? model : nullptr);
        const Rows before = rows();

        c().runSubdivideGroupTool(flow);
        settle();
        EXPECT_EQ(failureSentence(), refused.failure);
        if (refused.toUnderstand > 0) {
            const std::optional<Produced> produced = reviewed();
            ASSERT_TRUE(produced);
            EXPECT_EQ(produced->undetermined.size(), refused.toUnderstand);
            const BlockSlotProposal *proposal = reviewedProposal(*produced);
            ASSERT_TRUE(proposal);
            EXPECT_TRUE(proposal->items.isEmpty());
        }
        EXPECT_EQ(rows(), before);
        EXPECT_TRUE(model->asked.isEmpty());
    }
}

TEST_F(OrganizeBlockSlotsTest, AnOrganizeRunStartedMeanwhileKeepsTheCardsWhereTheyAre)
{
    flow = namedGroup("Stages", {}, QRectF(0, 0, 900, 500), "flow", QString::fromUtf8(slotStages));
    const QString paid = inLane("paid.pdf", std::nullopt, "已付款发票");
    addCard(addRef("/f/loose.pdf"), {}, 0, 900);
    const auto model = std::make_shared<SlotPlacingModel>();
    model->placements = {{refs.value(paid), "S2"}};
    model->whileAsked = [this] { o().startSmartOrganize(OrganizeModels{}, std::nullopt, std::nullopt, std::nullopt); };
    openWith(model);

    c().runSubdivideGroupTool(flow);
    settle();
    ASSERT_EQ(model->asked.size(), 1);
    const std::optional<Produced> produced = reviewed();
    ASSERT_TRUE(produced);
    // Confirmed in the bar after the run took the space: the bar shows what applying answers.
    EXPECT_EQ(commandController(c()).applyCommand(*produced), "有整理或重命名正在进行，先完成或关闭它再用命令调整组");
    EXPECT_EQ(c().lastCommandMessage(), "有整理或重命名正在进行，先完成或关闭它再用命令调整组");
    EXPECT_EQ(slotOf(paid), std::nullopt);

    // The organize run the test started ends with it, so none of its work outlives the space.
    o().cancelOrganize();
    for (int i = 0; i < 5000 && o().smartOrganizeTask() && !o().smartOrganizeTask().isFinished(); ++i) {
        drainPoolsServingEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    drainPoolsServingEvents();
}

TEST_F(OrganizeBlockSlotsTest, AProposalFitsOnlyTheCanvasItWasMadeFor)
{
    CanvasSnapshot snapshot;
    GroupRecord block;
    block.id = "B";
    block.name = "Stages";
    block.kind = GroupRecord::Kind::Flow;
    block.blockConfig = BlockConfig({{"S1", "待处理", std::nullopt, std::nullopt}, {"S2", "已完成", std::nullopt, std::nullopt}});
    snapshot.groups = {block};
    CardRecord card;
    card.id = "C";
    card.fileRefId = "R";
    card.groupId = "B";
    snapshot.cards = {card};

    BlockSlotProposal proposal;
    proposal.blockId = "B";
    proposal.blockName = "Stages";
    proposal.stages = block.blockConfig->stages;
    BlockSlotProposal::Item item;
    item.fileRefId = "R";
    item.targetStage = "S2";
    item.sourceGroupId = "B";
    proposal.items = {item};
    ASSERT_TRUE(Organize::blockSlotProposalFits(proposal, snapshot));

    const struct
    {
        const char *name;
        std::function<void(CanvasSnapshot &)> change;
    } changes[] = {
        {"a stage renamed", [](CanvasSnapshot &s) { s.groups[0].blockConfig->stages[1].name = "归档"; }},
        {"the stages reordered", [](CanvasSnapshot &s) { s.groups[0].blockConfig->stages.swapItemsAt(0, 1); }},
        {"a stage added", [](CanvasSnapshot &s) {
             s.groups[0].blockConfig->stages.append({"S3", "新阶段", std::nullopt, std::nullopt});
         }},
        {"the block renamed", [](CanvasSnapshot &s) { s.groups[0].name = "Other"; }},
        {"a note written on the block", [](CanvasSnapshot &s) { s.groups[0].note = "备注"; }},
        {"the block turned plain", [](CanvasSnapshot &s) { s.groups[0].kind = GroupRecord::Kind::Plain; }},
        {"the block turned calendar", [](CanvasSnapshot &s) { s.groups[0].kind = GroupRecord::Kind::Calendar; }},
        {"the card moved to a stage", [](CanvasSnapshot &s) { s.cards[0].slot = "S1"; }},
        {"the card moved out of the block", [](CanvasSnapshot &s) { s.cards[0].groupId.reset(); }},
        {"the block gone", [](CanvasSnapshot &s) { s.groups.clear(); }},
    };
    for (const auto &change : changes) {
        SCOPED_TRACE(change.name);
        CanvasSnapshot changed = snapshot;
        change.change(changed);
        EXPECT_FALSE(Organize::blockSlotProposalFits(proposal, changed));
    }
}

} // namespace
} // namespace zelvo::test
