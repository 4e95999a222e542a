// The smart organize run: the checks before it starts, understanding the scope's files, the grouping request, and
// pausing, resuming and cancelling it. Nothing on the canvas changes during a run.

#include "kit/coordinator/organize/organize.h"

#include "kit/ai_providers/client/organize_quota_observer.h"
#include "kit/base/named_pools.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_step.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/coordinator/core/space_run_reads.h"
#include "kit/database/file_type.h"
#include "kit/database/session_record.h"
#include "kit/skills/smart_organize_skill.h"
#include "kit/store/session_store.h"
#include "kit/understanding/file_content_extractor.h"
#include "kit/understanding/understanding_service.h"
#include "kit/vocabulary/kit_localization.h"

#include <QFileInfo>
#include <QUrl>

namespace zelvo {

namespace {

/// The most files one run sends.
constexpr qsizetype organizeRunFileCap = 200;

QString organizeRunText(const char *key) { return KitLocalization::text(key); }

} // namespace

// Both members are copies, so a run keeps working on the files it chose even when the snapshot
// changes during its waits. The inputs keep the order of the snapshot's cards and end at the cap,
// while the refs are filled before that cut and may hold more. Each input therefore has its entry
// in refs.
struct Organize::RunFiles
{
    QList<FileUnderstandingInput> inputs;
    QHash<QString, FileRefRecord> refs;
};

// Goes through the refusals in order and returns the text of the first that applies; none means
// the run may start. The scope is written only when a card selection or a group passes its checks.
// For the whole space it stays as the caller passed it, which is empty.
std::optional<QString> Organize::startRefusal(const std::optional<QString> &groupId,
                                              const std::optional<QString> &instruction,
                                              const std::optional<QSet<QString>> &cardIds,
                                              OptOrganizeScopeTarget &scope)
{
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    if (m_host.isArchived())
        return organizeRunText(QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能整理"));
    // A paused run keeps its progress, so it refuses a new start here too until it is resumed or
    // cancelled.
    if (m_runFlow.isRunning() || m_organizeProgress)
        return organizeRunText(QT_TRANSLATE_NOOP("Kit", "整理正在进行中"));
    if (m_organizeProposal)
        return organizeRunText(QT_TRANSLATE_NOOP("Kit", "已有整理方案在审阅栏待确认，先应用或取消它"));
    if (m_host.otherFlowBusy())
        return organizeRunText(QT_TRANSLATE_NOOP("Kit", "有整理或重命名正在进行，先完成或关闭它再整理"));
    if (snapshot.cards.isEmpty())
        return organizeRunText(QT_TRANSLATE_NOOP("Kit", "空间里还没有文件，加入文件后再整理"));
    // A card selection wins over a group id, since this branch returns before the group is looked
    // at. A set that is given but empty is refused below rather than taken as the whole space.
    if (cardIds) {
        const QSet<QString> hidden = m_host.collapsedHiddenCardIdsOutsideStackBrowse();
        QSet<QString> inScope;
        // Only cards both on the canvas and visible count. With a, b and c selected, b hidden in a
        // collapsed group and c no longer in the snapshot, the scope holds just a.
        for (const CardRecord &card : snapshot.cards) {
            if (cardIds->contains(card.id) && !hidden.contains(card.id))
                inScope.insert(card.id);
        }
        if (inScope.isEmpty())
            return organizeRunText(QT_TRANSLATE_NOOP("Kit", "选中的卡片不在画布上，没有可分组的文件"));
        scope = OrganizeCardsTarget{inScope, instruction};
        return std::nullopt;
    }
    if (groupId) {
        const std::optional<GroupHierarchy::SubdivideEligibility> eligibility =
            GroupHierarchy::subdivideEligibility(*groupId, snapshot.groups);
        if (!eligibility)
            return organizeRunText(QT_TRANSLATE_NOOP("Kit", "找不到要拆分的组（可能已被删除）"));
        if (std::holds_alternative<GroupHierarchy::SubdivideNestedLeaf>(*eligibility))
            return organizeRunText(QT_TRANSLATE_NOOP("Kit", "子组不能再拆分，先把它移出来"));
        if (GroupHierarchy::memberCardIds(*groupId, snapshot.groups, snapshot.cards).isEmpty())
            return organizeRunText(QT_TRANSLATE_NOOP("Kit", "组还是空的，无法拆分"));
        // The name is stored with the target, so the grouping request uses the one the group had
        // at the start even if it is renamed during the run.
        QString name;
        for (const GroupRecord &group : snapshot.groups) {
            if (group.id == *groupId)
                name = group.name;
        }
        scope = SubdivideTarget{*groupId, name, instruction};
    }
    return std::nullopt;
}

// Returns a text in both cases, the refusal or the notice that a run began, so the text alone does
// not tell a caller which it was. chooseModelsAndStart compares generations for that.
std::optional<QString> Organize::startSmartOrganize(const OrganizeModels &models,
                                                    const std::optional<QString> &groupId,
                                                    const std::optional<QString> &instruction,
                                                    const std::optional<QSet<QString>> &cardIds)
{
    assertGuiThread();
    OptOrganizeScopeTarget scope;
    if (const std::optional<QString> refusal = startRefusal(groupId, instruction, cardIds, scope)) {
        if (m_host.lastCommandMessage() != refusal)
            m_host.setLastCommandMessage(*refusal);
        return refusal;
    }
    // The scope must be stored before startRun, because the run takes it from the field and not as
    // an argument. The models are kept in a field as well, so that resumeOrganize can start again
    // with the same ones.
    setOrganizeScopeTarget(scope);
    setOrganizePaused(false);
    m_runModels = models;
    startRun();
    if (const auto *cards = scope ? std::get_if<OrganizeCardsTarget>(&*scope) : nullptr) {
        const qint64 count = cards->cardIds.size();
        return KitLocalization::formatPlural(
            QT_TRANSLATE_N_NOOP("Kit", "正在给选中的 %lld 张卡片分组，方案就绪后到审阅栏查看"), count, {count});
    }
    if (scope)
        return organizeRunText(QT_TRANSLATE_NOOP("Kit", "正在拆分组，方案就绪后到审阅栏查看"));
    return organizeRunText(QT_TRANSLATE_NOOP("Kit", "正在整理，方案就绪后到审阅栏查看"));
}

void Organize::startSmartOrganizeWithChosenModels(const std::optional<QString> &groupId,
                                                  const std::optional<QSet<QString>> &cardIds)
{
    assertGuiThread();
    // The chooser is fetched here, on the GUI thread, and captured by value; the coroutine then
    // calls it on a worker without touching the host.
    m_chooseFlow.start([choose = m_host.modelChooser(), groupId, cardIds](FlowSlot::Flow flow) {
        return chooseModelsAndStart(flow, choose, groupId, cardIds);
    });
}

QCoro::Task<void> Organize::chooseModelsAndStart(FlowSlot::Flow flow, std::function<OrganizeModels()> choose,
                                                 std::optional<QString> groupId, std::optional<QSet<QString>> cardIds)
{
    auto choosing = flow.run(NamedPools::userInitiated(), [choose] {
        if (!choose)
            return OrganizeModels{};
        try {
            return choose();
        } catch (...) {
            // Without the models the run still proposes groups, by file type.
            logCaught();
            return OrganizeModels{};
        }
    });
    const std::optional<OrganizeModels> models = co_await choosing;
    const std::shared_ptr<Organize> self = flow.resume<Organize>();
    if (!models || !self)
        co_return;
    // A run that starts shows itself in the audit dock; only a refusal needs words on the canvas.
    const qint64 before = self->m_organizeGeneration;
    // startRun raises the generation, so an unchanged number means a refusal. If it was 4 before
    // and is 5 now, the text is the start notice and is dropped; if it is still 4, the text is
    // shown as a hint.
    const std::optional<QString> feedback = self->startSmartOrganize(*models, groupId, std::nullopt, cardIds);
    if (feedback && self->m_organizeGeneration == before)
        self->m_host.showCanvasHint(*feedback);
}

void Organize::startRun()
{
    // Raised before the flow starts, so that the run captures its own number and quota reports
    // from an earlier run no longer match it. Both a fresh start and a resume pass through here.
    setOrganizeGeneration(m_organizeGeneration + 1);
    m_runFlow.start([models = m_runModels](FlowSlot::Flow flow) { return runSmartOrganize(flow, models); });
}

void Organize::pauseOrganize()
{
    assertGuiThread();
    // Only a run has progress to stand at: a rule partition is not paused.
    if (!m_organizeProgress || m_organizePaused)
        return;
    // Progress, scope and models stay in place, since resumeOrganize needs them. Raising the
    // generation below makes quota reports that still arrive from the stopped run count as
    // outdated.
    setOrganizePaused(true);
    m_runFlow.cancel();
    setOrganizeGeneration(m_organizeGeneration + 1);
}

void Organize::resumeOrganize()
{
    assertGuiThread();
    if (!m_organizePaused || !m_organizeProgress || m_runFlow.isRunning() || !m_host.acceptsEdits())
        return;
    // Lowered before the run starts: runSmartOrganize clears the last quota reason only while the
    // pause flag is down. The new run picks its files again from the snapshot published by then.
    setOrganizePaused(false);
    startRun();
}

void Organize::cancelOrganize()
{
    assertGuiThread();
    // Works for a running and a paused run alike. Clearing the progress is what lets startRefusal
    // accept a new run. A proposal already published and the last quota reason are left as they
    // are.
    m_runFlow.cancel();
    setOrganizeGeneration(m_organizeGeneration + 1);
    publishProgress(std::nullopt);
    setOrganizePaused(false);
    setOrganizeTruncatedCount(std::nullopt);
    setOrganizeMultiReferenceSkippedRefIds({});
    setOrganizeScopeTarget(std::nullopt);
}

void Organize::noteQuotaRefusal(qint64 generation, BuiltinQuotaRecoveryReason reason)
{
    // The generation ties a report to its run. A run started at generation 5 and then paused
    // leaves the field at 6, so its late report carrying 5 is ignored.
    assertGuiThread();
    // A top-up the relay asked for stays what the user must do, whatever it says after.
    if (generation != m_organizeGeneration || m_organizeQuotaRecoveryReason == BuiltinQuotaRecoveryReason::TopupRequired)
        return;
    setOrganizeQuotaRecoveryReason(reason);
}

// Narrows the snapshot's cards to the scope, drops files that have several cards there, and turns
// the rest into inputs. Along the way it sets the truncated count, the skipped references and the
// first progress. None means there is nothing to run on, and the caller ends quietly.
std::optional<Organize::RunFiles> Organize::runFiles()
{
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    if (snapshot.cards.isEmpty())
        return std::nullopt;
    QList<CardRecord> scoped;
    if (const std::optional<QSet<QString>> cards = organizePartitionCardIds()) {
        // Filtering the snapshot's list, rather than walking the set, keeps the cards in snapshot
        // order, which later decides which files fall under the cap.
        std::copy_if(snapshot.cards.cbegin(), snapshot.cards.cend(), std::back_inserter(scoped),
                     [&](const CardRecord &card) { return cards->contains(card.id); });
    } else if (const std::optional<SubdivideTarget> target = organizeSubdivideTarget()) {
        const QStringList members = GroupHierarchy::memberCardIds(target->groupId, snapshot.groups, snapshot.cards);
        const QSet<QString> memberSet(members.cbegin(), members.cend());
        std::copy_if(snapshot.cards.cbegin(), snapshot.cards.cend(), std::back_inserter(scoped),
                     [&](const CardRecord &card) { return memberSet.contains(card.id); });
    } else {
        scoped = snapshot.cards;
    }
    if (scoped.isEmpty()) {
        setOrganizeScopeTarget(std::nullopt);
        return std::nullopt;
    }
    // Cards are counted within the scope only. If file f has cards 1 and 2 in scope and g has card
    // 3, both cards of f are dropped and g stays. With only card 1 selected, f counts once and is
    // kept, which is why the message below asks the user to select cards. The items sent for
    // grouping carry a file reference and no card id.
    QHash<QString, int> cardsPerRef;
    for (const CardRecord &card : std::as_const(scoped))
        ++cardsPerRef[card.fileRefId];
    QSet<QString> multi;
    for (auto it = cardsPerRef.cbegin(); it != cardsPerRef.cend(); ++it) {
        if (it.value() > 1)
            multi.insert(it.key());
    }
    scoped.removeIf([&](const CardRecord &card) { return multi.contains(card.fileRefId); });
    if (scoped.isEmpty()) {
        // The message covers the case where every file was skipped, so no list of skipped
        // references is left beside it. Progress goes too, as a resumed run still has some
        // standing.
        setOrganizeMultiReferenceSkippedRefIds({});
        publishProgress(std::nullopt);
        setOrganizeScopeTarget(std::nullopt);
        const QString text =
            organizeRunText(QT_TRANSLATE_NOOP("Kit", "范围内的文件都有多张卡片，没有整理。请先选中要整理的卡片。"));
        m_host.setLastCommandMessage(text);
        m_host.showCanvasHint(text);
        return std::nullopt;
    }
    RunFiles files;
    for (const CardRecord &card : std::as_const(scoped)) {
        // A card whose file reference is not in the snapshot has no path to read and is left out
        // without a message.
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref == snapshot.refsById.cend())
            continue;
        const QUrl url = QUrl::fromLocalFile(ref->currentPath);
        files.inputs.append({card.fileRefId, url, inferFileType(ref->currentPath)});
        files.refs.insert(card.fileRefId, *ref);
    }
    if (files.inputs.isEmpty())
        return std::nullopt;
    const qsizetype count = files.inputs.size();
    // Counted before the list is cut. With 230 inputs the count is 30 and the first 200 are sent;
    // with 200 or fewer there is no count.
    setOrganizeTruncatedCount(count > organizeRunFileCap ? OptCount(count - organizeRunFileCap) : std::nullopt);
    setOrganizeMultiReferenceSkippedRefIds(multi);
    files.inputs = files.inputs.mid(0, organizeRunFileCap);
    // A resumed run still has the progress from its pause, and that stays until the first new
    // report instead of falling back to zero.
    if (!m_organizeProgress)
        publishProgress(OrganizeProgress{OrganizePhase::Understanding, 0, files.inputs.size(), {}});
    return files;
}

// After every wait: the part still exists, the run was not cancelled or replaced, and the space accepts edits.
QCoro::Task<void> Organize::runSmartOrganize(FlowSlot::Flow flow, OrganizeModels models)
{
    // The strong pointer is let go before each wait and fetched again after it, so a waiting run
    // does not keep the controller alive. What the steps in between need is copied into locals
    // first.
    std::shared_ptr<Organize> self = flow.resume<Organize>();
    if (!self || !self->m_host.acceptsEdits() || self->m_organizeProposal)
        co_return;
    // A TopupRequired left from an earlier run would make noteQuotaRefusal drop every report of
    // this one.
    if (!self->m_organizePaused)
        self->setOrganizeQuotaRecoveryReason(std::nullopt);
    const qint64 generation = self->m_organizeGeneration;
    const QPointer<Organize> weak(self.get());
    const auto onQuota = [weak, generation](BuiltinQuotaRecoveryReason reason) {
        if (weak)
            weak->noteQuotaRefusal(generation, reason);
    };
    const auto observed = [&onQuota](const std::shared_ptr<ModelProvider> &provider) -> std::shared_ptr<ModelProvider> {
        // A missing model stays null, so the later steps can still tell that none was given.
        return provider ? std::make_shared<OrganizeQuotaObserver>(provider, onQuota) : nullptr;
    };
    const std::shared_ptr<ModelProvider> text = observed(models.text);
    const std::shared_ptr<ModelProvider> vision = observed(models.vision);

    const std::optional<RunFiles> files = self->runFiles();
    if (!files)
        co_return;
    // Copied right after the files were chosen, so the mode of the grouping request below matches
    // the files it is made for.
    const OptOrganizeScopeTarget scope = self->m_organizeScopeTarget;
    const std::shared_ptr<DatabaseQueue> db = self->m_host.db();
    const QString sessionId = self->m_host.sessionId();
    const CanonicalLanguage interfaceAnchor = interfaceLanguageAnchor();
    UnderstandingService::Configuration configuration;
    configuration.db = db;
    configuration.extractor = std::make_shared<FileContentExtractor>();
    configuration.provider = text;
    configuration.visionProvider = vision;
    configuration.setCallbacks(self->m_host.understandingCallbacks());
    self.reset();

    auto reading = flow.run(NamedPools::userInitiated(), [db, sessionId, interfaceAnchor] {
        return readSpaceForModelRun(db, sessionId, interfaceAnchor);
    });
    const std::optional<SpaceRunReads> reads = co_await reading;
    self = flow.resume<Organize>();
    if (!reads || !self)
        co_return;
    if (!reads->anchor) {
        // Names would be written in a language the space cannot say: nothing is proposed, and the user hears why.
        self->publishProgress(std::nullopt);
        self->setOrganizeScopeTarget(std::nullopt);
        const QString unwritable = spaceDataUnwritableMessage();
        self->m_host.setLastCommandMessage(unwritable);
        self->m_host.showCanvasHint(unwritable);
        co_return;
    }
    configuration.languageAnchor = *reads->anchor;
    self.reset();

    // Keep the task in a named variable, as with the later waits; GCC 12 mishandles a temporary
    // inside `co_await`.
    QCoro::Task<UnderstandingService> making = UnderstandingService::create(configuration);
    const UnderstandingService service = co_await making;
    if (!flow.resume<Organize>())
        co_return;
    // The check for the current flow matters after a cancel: a late report would otherwise bring
    // the progress back, and startRefusal would then turn down every new run.
    const UnderstandingService::Progress progress = [weak, flow](int index, int count, const QString &name) {
        if (weak && flow.isCurrent())
            weak->publishProgress(OrganizeProgress{OrganizePhase::Understanding, index, count, name});
    };
    QCoro::Task<QList<UnderstandingResult>> understanding =
        service.run(files->inputs, false, progress, flow.stopToken());
    const QList<UnderstandingResult> results = co_await understanding;
    self = flow.resume<Organize>();
    if (!self || !self->m_host.acceptsEdits())
        co_return;
    self->m_host.scheduleRelationScan();
    // Results are matched by file reference, so their order does not matter. A file without a
    // result gets a default one and still goes into the request with its paths and modification
    // time.
    QHash<QString, UnderstandingResult> byRef;
    for (const UnderstandingResult &result : results)
        byRef.insert(result.fileRefId, result);
    OrganizeContext context;
    for (const FileUnderstandingInput &input : files->inputs) {
        const FileRefRecord &ref = files->refs[input.fileRefId];
        const UnderstandingResult result = byRef.value(input.fileRefId);
        context.items.append(OrganizeItem::of(input.fileRefId, ref.currentPath, ref.originalPath, ref.mtime,
                                              result.purpose, result.topic, result.entities, result.summary,
                                              result.extracted));
    }
    // The grouping is a single request, hence 0 of 1 rather than a count of files.
    self->publishProgress(OrganizeProgress{OrganizePhase::Organizing, 0, 1, {}});
    context.spaceName = reads->spaceName;
    context.intent = reads->intent;
    context.provider = text;
    context.languageAnchor = *reads->anchor;
    // Without a scope neither branch applies and the context keeps its default mode, which serves
    // the whole space.
    if (const auto *target = scope ? std::get_if<SubdivideTarget>(&*scope) : nullptr)
        context.mode = OrganizeContext::Subdivide{target->groupName, target->instruction};
    else if (const auto *cards = scope ? std::get_if<OrganizeCardsTarget>(&*scope) : nullptr)
        context.mode = OrganizeContext::Cards{cards->instruction};
    self.reset();

    QCoro::Task<OrganizeProposal> organizing = SmartOrganizeSkill::organize(std::move(context), flow.stopToken());
    OrganizeProposal proposal = co_await organizing;
    self = flow.resume<Organize>();
    if (!self || !self->m_host.acceptsEdits())
        co_return;
    // The proposal replaces the progress in one step: the dock never shows both.
    self->publishProposal(std::move(proposal));
    // The scope target is not cleared here, as it now tells what the proposal covers. From here on
    // startRefusal answers that a proposal is waiting.
    self->publishProgress(std::nullopt);
}

} // namespace zelvo
