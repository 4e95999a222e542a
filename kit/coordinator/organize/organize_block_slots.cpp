// The stages of a flow block from the menus: the block-slot service proposes a stage for each card of the block's
// unsorted lane, and the cards move there as one recorded step once the proposal is checked against the canvas.

#include "kit/coordinator/organize/organize.h"

#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/named_pools.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/coordinator/core/canvas_step.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/skills/block_slot_error.h"
#include "kit/skills/block_slot_service.h"
#include "kit/store/session_store.h"
#include "kit/tools/slot_assignment.h"
#include "kit/vocabulary/kit_localization.h"

#include <algorithm>

namespace zelvo {

namespace {

/// The examples of one stage the proposal is shown.
constexpr qsizetype blockSlotReferencesPerStage = 3;

bool blockSlotIsBlock(GroupRecord::Kind kind)
{
    return kind == GroupRecord::Kind::Flow || kind == GroupRecord::Kind::Calendar;
}

const GroupRecord *blockSlotGroup(const CanvasSnapshot &snapshot, const QString &groupId)
{
    const auto group = std::find_if(snapshot.groups.cbegin(), snapshot.groups.cend(),
                                    [&groupId](const GroupRecord &group) { return group.id == groupId; });
    return group == snapshot.groups.cend() ? nullptr : &*group;
}

/// What the worker reads for a stage proposal: the models, the space's language and the files' understanding.
struct BlockSlotReads
{
    OrganizeModels models;
    std::optional<CanonicalLanguage> anchor;
    QHash<QString, UnderstandingFacts> understandings;
};

BlockSlotReads blockSlotRead(const std::function<OrganizeModels()> &choose, const std::shared_ptr<DatabaseQueue> &db,
                             CanonicalLanguage interfaceAnchor, const QStringList &refIds)
{
    BlockSlotReads reads;
    if (choose) {
        try {
            reads.models = choose();
        } catch (...) {
            // Without a model only files the decisions place are proposed; the service says so when it needs one.
            logCaught();
        }
    }
    const SessionStore store(db);
    try {
        reads.anchor = predictedAnchor(store, interfaceAnchor);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return reads;
    }
    try {
        reads.understandings = store.understandingFacts(refIds);
    } catch (const std::exception &error) {
        // Files without understanding are reported as such, not moved.
        logCoordinatorError(error);
    }
    return reads;
}

QString blockSlotText(const char *key) { return KitLocalization::text(key); }

} // namespace

BlockSlotContext Organize::blockSlotContext(const CanvasSnapshot &snapshot, const QString &blockId)
{
    BlockSlotContext context;
    context.scopeOrigin = ToolScopeOrigin::WholeSpace;
    for (const GroupRecord &group : snapshot.groups) {
        if (group.kind == GroupRecord::Kind::Flow)
            context.blockStages.insert(group.id, group.blockConfig ? group.blockConfig->stages
                                                                   : QList<BlockConfig::Stage>());
        if (blockSlotIsBlock(group.kind))
            context.blockNames.insert(group.id, group.name);
        if (group.note)
            context.blockNotes.insert(group.id, *group.note);
    }

    QHash<QString, int> cardsOfFile;
    for (const CardRecord &card : snapshot.cards)
        ++cardsOfFile[card.fileRefId];
    QStringList blockFiles;
    for (const CardRecord &card : snapshot.cards) {
        if (!card.groupId || cardsOfFile.value(card.fileRefId) != 1)
            continue;
        context.cardGroups.insert(card.fileRefId, *card.groupId);
        const GroupRecord *group = blockSlotGroup(snapshot, *card.groupId);
        if (!group || !blockSlotIsBlock(group->kind))
            continue;
        context.slots.insert(card.fileRefId, SlotFacts{group->id, card.slot});
        if (group->id == blockId && snapshot.refsById.contains(card.fileRefId))
            blockFiles.append(card.fileRefId);
    }

    // The block's files, in card order, are the only ones the proposal can place.
    for (const QString &refId : std::as_const(blockFiles)) {
        const auto slot = context.slots.constFind(refId);
        context.facts.append(FileFacts::of(snapshot.refsById.value(refId), std::nullopt, *slot));
    }
    for (const BlockConfig::Stage &stage : context.blockStages.value(blockId)) {
        QStringList inStage;
        for (const QString &refId : std::as_const(blockFiles)) {
            if (context.slots.value(refId).stage == stage.id)
                inStage.append(refId);
        }
        std::sort(inStage.begin(), inStage.end());
        for (const QString &refId : inStage.first(std::min(inStage.size(), blockSlotReferencesPerStage)))
            context.blockReferenceFacts.append(
                FileFacts::of(snapshot.refsById.value(refId), std::nullopt, context.slots.value(refId)));
    }
    return context;
}

bool Organize::blockSlotProposalFits(const BlockSlotProposal &proposal, const CanvasSnapshot &snapshot)
{
    const GroupRecord *block = blockSlotGroup(snapshot, proposal.blockId);
    if (!block || block->kind != GroupRecord::Kind::Flow || block->name != proposal.blockName
        || block->note != proposal.blockNote || !block->blockConfig || block->blockConfig->stages != proposal.stages)
        return false;
    return std::all_of(proposal.items.cbegin(), proposal.items.cend(), [&](const BlockSlotProposal::Item &item) {
        return std::any_of(snapshot.cards.cbegin(), snapshot.cards.cend(), [&](const CardRecord &card) {
            return card.fileRefId == item.fileRefId && card.groupId == item.sourceGroupId
                && card.slot == item.sourceStage;
        });
    });
}

void Organize::proposeBlockSlots(const QString &blockId)
{
    assertGuiThread();
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const GroupRecord *block = blockSlotGroup(snapshot, blockId);
    if (!block || block->kind != GroupRecord::Kind::Flow)
        return;
    m_host.showCanvasHint(KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "正在为「%@」生成分槽建议…"), {block->name}));
    auto context = std::make_shared<BlockSlotContext>(blockSlotContext(snapshot, blockId));
    m_blockSlotFlow.start([choose = m_host.modelChooser(), blockId, context](FlowSlot::Flow flow) {
        return runBlockSlots(flow, choose, blockId, context);
    });
}

QCoro::Task<void> Organize::runBlockSlots(FlowSlot::Flow flow, std::function<OrganizeModels()> choose, QString blockId,
                                          std::shared_ptr<BlockSlotContext> context)
{
    std::shared_ptr<Organize> self = flow.resume<Organize>();
    if (!self)
        co_return;
    const std::shared_ptr<DatabaseQueue> db = self->m_host.db();
    self.reset();
    QStringList refIds;
    for (const FileFacts &file : std::as_const(context->facts))
        refIds.append(file.id);
    auto reading = flow.run(NamedPools::userInitiated(),
                            [choose, db, interfaceAnchor = interfaceLanguageAnchor(), refIds] {
                                return blockSlotRead(choose, db, interfaceAnchor, refIds);
                            });
    std::optional<BlockSlotReads> reads = co_await reading;
    self = flow.resume<Organize>();
    if (!reads || !self)
        co_return;
    if (!reads->anchor) {
        // Reasons would be written in a language the space cannot say: nothing is proposed.
        const QString unwritable = spaceDataUnwritableMessage();
        self->m_host.setLastCommandMessage(unwritable);
        self->m_host.showCanvasHint(unwritable);
        co_return;
    }
    const QString modelUnavailable = self->m_host.modelUnavailableReason();
    self.reset();

    const auto understood = [&reads](FileFacts &file) { file.understanding = reads->understandings.value(file.id); };
    const auto withUnderstanding = [&](QList<FileFacts> &files) {
        for (FileFacts &file : files) {
            if (reads->understandings.contains(file.id))
                understood(file);
        }
    };
    withUnderstanding(context->facts);
    withUnderstanding(context->blockReferenceFacts);
    context->provider = reads->models.text;
    context->languageAnchor = *reads->anchor;

    std::optional<BlockSlotProposal> proposal;
    std::optional<QString> refusal;
    try {
        QCoro::Task<BlockSlotProposal> proposing = BlockSlotService::propose(
            blockId, BlockSlotInput::Unsorted, std::nullopt, std::move(*context), flow.stopToken());
        proposal = co_await proposing;
    } catch (const ModelRequestCancelled &) {
        co_return;
    } catch (const BlockSlotError &error) {
        // Stages the service cannot work with read as the command bar shows an unusable command; the error's own
        // description is written for the model (tool ids, list_groups) and stays in the log.
        logCoordinatorError(error);
        refusal = error.errorCase() == BlockSlotError::Case::InvalidParams
                      ? blockSlotText(QT_TRANSLATE_NOOP("Kit", "这个操作暂时做不了。"))
                      : blockSlotText(QT_TRANSLATE_NOOP("Kit", "目标组不是流程框架或已不存在"));
    } catch (const ModelProviderError &error) {
        logCoordinatorError(error);
        refusal = error.errorCase() == ModelProviderError::Case::NotConfigured
                      ? modelUnavailable
                      : blockSlotText(QT_TRANSLATE_NOOP("Kit", "分槽建议没有生成：模型暂时不可用，请稍后重试"));
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        refusal = blockSlotText(QT_TRANSLATE_NOOP("Kit", "分槽建议没有生成：模型暂时不可用，请稍后重试"));
    }
    self = flow.resume<Organize>();
    if (!self)
        co_return;
    if (refusal) {
        self->m_host.setLastCommandMessage(*refusal);
        self->m_host.showCanvasHint(*refusal);
        co_return;
    }
    self->landBlockSlots(*proposal);
}

void Organize::landBlockSlots(const BlockSlotProposal &proposal)
{
    assertGuiThread();
    const auto say = [this](const QString &text, bool keep) {
        if (keep)
            m_host.setLastCommandMessage(text);
        m_host.showCanvasHint(text);
    };
    // Something else took the space while the model worked.
    if (!m_host.acceptsEdits() || m_host.otherFlowBusy() || m_runFlow.isRunning()) {
        say(blockSlotText(QT_TRANSLATE_NOOP("Kit", "有整理或重命名正在进行，先完成或关闭它再用命令调整组")), true);
        return;
    }
    if (!blockSlotProposalFits(proposal, m_host.publishedSnapshot())) {
        say(blockSlotText(QT_TRANSLATE_NOOP("Kit", "目标框架或阶段已变化，未执行")), false);
        return;
    }
    if (proposal.items.isEmpty()) {
        if (!proposal.undetermined.isEmpty())
            say(KitLocalization::formatPlural(
                    QT_TRANSLATE_N_NOOP("Kit", "分类前需要先解读 %lld 个文件（含尚未解读的列内示例）。"),
                    proposal.undetermined.size(), {qint64(proposal.undetermined.size())}),
                false);
        else
            say(KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "「%@」里没有要换阶段的文件"), {proposal.blockName}),
                false);
        return;
    }
    QList<SlotAssignment> assignments;
    assignments.reserve(proposal.items.size());
    for (const BlockSlotProposal::Item &item : proposal.items)
        assignments.append(SlotAssignment{item.targetStage, {item.fileRefId}});
    const qint64 serial = m_host.canvasUndoHintSerial();
    const std::optional<QString> refused = m_host.materializeAssignSlots(proposal.blockId, assignments);
    if (refused && m_host.canvasUndoHintSerial() == serial)
        m_host.showCanvasHint(*refused);
}

} // namespace zelvo
