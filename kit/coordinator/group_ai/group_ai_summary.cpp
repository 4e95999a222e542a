// Group summaries: which groups need one, the members read and the model asked on a worker, and the answer stored
// (on a worker too) only while its generation is the group's newest and the space accepts edits.

#include "kit/coordinator/group_ai/group_ai.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/named_pools.h"
#include "kit/base/task_wait.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/text_model_choice.h"
#include "kit/database/source.h"
#include "kit/database/understanding_record.h"
#include "kit/skills/skill_text.h"
#include "kit/store/session_store.h"

#include <QFileInfo>

#include <algorithm>

namespace zelvo {


// Each run starts in `ensureGroupSummary`, which packs a request by value so that the worker needs
// nothing of the GUI thread's state. `runSummary` then goes through up to three worker waits (read
// the members, ask the model, write the answer) and returns to the object after each one to check
// whether the result still counts. The generation fields are touched once the members are read:
// `beginSummaryGeneration` opens the bookkeeping and `endSummary` closes it, so the two have to
// stay paired. Failure marks live apart from both and don't stop a group from being tried again.
struct GroupAI::SummaryRequest
{
    QString groupId;
    QString groupName;
    /// None: the settings choose the text model on the worker.
    std::shared_ptr<ModelProvider> provider;
    // Filled in when the caller brought no provider, otherwise empty.
    std::function<SpaceModels()> chooseModels;
    std::shared_ptr<DatabaseQueue> db;
    QString sessionId;
    // A copy taken at the start; the cards and file names described to the model come from it,
    // while membership and understandings come from the store.
    CanvasSnapshot snapshot;
    qint64 inputCap = 100;
    CanonicalLanguage interfaceAnchor = CanonicalLanguage::ZhHans;
};

/// What the worker read before the model is asked.
struct GroupAI::SummaryInput
{
    std::shared_ptr<ModelProvider> provider;
    /// The group's member cards as the store has them.
    QSet<QString> memberCardIds;
    // Empty when no usable provider was found or no member card could be read; the run then ends
    // without a generation or a failure mark.
    QList<GroupSummarySkill::Member> members;
    /// Every member card in the snapshot was described.
    bool complete = true;
    // Once members were gathered, either this or `anchorError` is set, so past the error check it
    // can be dereferenced.
    std::optional<CanonicalLanguage> anchor;
    std::exception_ptr anchorError;
};

// Creates the group's slot on first use and ties it to this object, which is what lets
// `flow.resume<GroupAI>()` find its way back. The slot sits behind a pointer, so the returned
// reference holds while other groups are added to the map.
FlowSlot &GroupAI::summaryFlow(const QString &groupId)
{
    std::unique_ptr<FlowSlot> &slot = m_summaryFlows[groupId];
    if (!slot) {
        slot = std::make_unique<FlowSlot>();
        slot->setOwner(m_self);
    }
    return *slot;
}

// Asked before a run starts and again after its members were read. Failed groups aren't looked at
// here, so a failure doesn't block the next attempt.
bool GroupAI::summaryWanted(const QString &groupId) const
{
    if (!m_gate.orderChangeAvailability().isAvailable())
        return false;
    const GroupRecord *group = groupIn(m_host.publishedSnapshot(), groupId);
    // The source is tested before staleness: a summary from the user is left alone even when it is
    // stale.
    if (!group || group->summarySource == Source::User)
        return false;
    if (group->summary && !group->summaryStale)
        return false;
    return m_groupSummaryGeneratingId != groupId;
}

void GroupAI::ensureGroupSummary(const QString &groupId)
{
    assertGuiThread();
    // The status the menus read never waits on the keychain; the model itself is chosen on the worker.
    const std::function<bool()> &textModelAvailable = m_space.services().textModelAvailable;
    // The function itself may be unset, so it is tested before it is called; unset counts as no
    // model.
    if (!summaryWanted(groupId) || !textModelAvailable || !textModelAvailable())
        return;
    ensureGroupSummary(groupId, nullptr);
}

void GroupAI::ensureGroupSummary(const QString &groupId, std::shared_ptr<ModelProvider> provider)
{
    assertGuiThread();
    if (!summaryWanted(groupId))
        return;
    // Settled here because `provider` is moved into the request below, before `chooseModels` is
    // initialized from this flag.
    const bool choosing = !provider;
    if (!choosing && !provider->isAvailable())
        return;
    if (choosing && !m_space.services().chooseModels)
        return;
    // `summaryWanted` just found the group in this snapshot, which is why `groupIn` is
    // dereferenced below without a null check.
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    SummaryRequest request{
        .groupId = groupId,
        .groupName = groupIn(snapshot, groupId)->name,
        .provider = std::move(provider),
        .chooseModels = choosing ? m_space.services().chooseModels : std::function<SpaceModels()>(),
        .db = m_space.db(),
        .sessionId = m_space.sessionId(),
        .snapshot = snapshot,
        .inputCap = m_groupSummaryVisibleInputCap,
        .interfaceAnchor = interfaceLanguageAnchor(),
    };
    // A newer summary of the group takes the place of the one before it.
    summaryFlow(groupId).start(
        [request = std::move(request)](FlowSlot::Flow flow) { return runSummary(flow, request); });
}

// Runs on the GUI thread from inside the flow it records, so the slot's task is that run's own
// handle. The returned number is what the run later compares to learn whether it is still the
// newest.
qint64 GroupAI::beginSummaryGeneration(const QString &groupId)
{
    if (const TaskHandle running = m_groupSummaryTaskByGroup.value(groupId))
        running.cancel();
    // Numbers are shared by all groups and begin at 1: if group A starts first and B second, A
    // holds 1 and B holds 2. The -1 used for a missing entry can therefore never match a
    // generation.
    const qint64 generation = m_groupSummaryGeneration + 1;
    setGroupSummaryGeneration(generation);
    StringIntMap latest = m_groupSummaryLatestGeneration;
    latest.insert(groupId, generation);
    setGroupSummaryLatestGeneration(std::move(latest));
    setGroupSummaryGeneratingId(groupId);
    clearSummaryFailure(groupId);
    const TaskHandle task = summaryFlow(groupId).task();
    setGroupSummaryTask(task);
    TaskHandleMap tasks = m_groupSummaryTaskByGroup;
    tasks.insert(groupId, task);
    setGroupSummaryTaskByGroup(std::move(tasks));
    return generation;
}

void GroupAI::markSummaryFailed(const QString &groupId, const std::optional<ReportedError> &reason)
{
    StringSet failed = m_groupSummaryFailedIds;
    failed.insert(groupId);
    setGroupSummaryFailedIds(std::move(failed));
    ReportedErrorMap reasons = m_groupSummaryFailureReasons;
    // A failure without a reason also removes an older one, so the reason of an earlier attempt
    // isn't shown for this one.
    if (reason)
        reasons.insert(groupId, *reason);
    else
        reasons.remove(groupId);
    setGroupSummaryFailureReasons(std::move(reasons));
}

// The two checks are independent. If A runs as generation 4 and B starts as 5, the end of A leaves
// the space-wide id and task to B but still removes A's own entries.
void GroupAI::endSummary(const QString &groupId, qint64 generation, const TaskHandle &task)
{
    if (generation == m_groupSummaryGeneration) {
        setGroupSummaryGeneratingId(std::nullopt);
        setGroupSummaryTask({});
    }
    if (m_groupSummaryLatestGeneration.value(groupId, -1) == generation) {
        TaskHandleMap tasks = m_groupSummaryTaskByGroup;
        // The entry goes only if it is still this run's handle.
        if (tasks.value(groupId) == task)
            tasks.remove(groupId);
        setGroupSummaryTaskByGroup(std::move(tasks));
        StringIntMap latest = m_groupSummaryLatestGeneration;
        latest.remove(groupId);
        setGroupSummaryLatestGeneration(std::move(latest));
    }
}

// The request is taken by value because the coroutine outlives the call that started it.
QCoro::Task<void> GroupAI::runSummary(FlowSlot::Flow flow, SummaryRequest request)
{
    // The model, the members and their understanding, and the anchor, read on a worker.
    auto reading = flow.run(NamedPools::userInitiated(), [request] {
        SummaryInput input;
        input.provider = request.provider;
        if (!input.provider)
            input.provider = chosenTextModel(request.chooseModels);
        // Returning with no members is enough to stop the run, even though an unavailable provider
        // is still set.
        if (!input.provider || !input.provider->isAvailable())
            return input;
        const SessionStore store(request.db);
        try {
            // A failed read leaves the set empty, so no card matches and the run ends quietly.
            input.memberCardIds = store.memberCardIds(request.groupId);
        } catch (...) {
            logCaught();
        }
        // The pointers lead into the request's snapshot, which the lambda holds for as long as it
        // runs.
        QList<const CardRecord *> cards;
        for (const CardRecord &card : request.snapshot.cards) {
            if (input.memberCardIds.contains(card.id))
                cards.append(&card);
        }
        QHash<QString, UnderstandingRecord> understandings;
        if (!cards.isEmpty()) {
            QStringList refIds;
            for (const CardRecord *card : cards)
                refIds.append(card->fileRefId);
            try {
                // If this fails, the members are still described, by name alone.
                understandings = store.understandings(refIds);
            } catch (...) {
                logCaught();
            }
        }
        // With a cap of 100, a group of 130 cards has its first 100 in snapshot order described
        // and counts as incomplete; a group of exactly 100 is complete.
        const qsizetype described = std::min<qsizetype>(cards.size(), request.inputCap);
        for (qsizetype index = 0; index < described; ++index) {
            const CardRecord &card = *cards.at(index);
            GroupSummarySkill::Member member;
            if (const auto ref = request.snapshot.refsById.constFind(card.fileRefId);
                ref != request.snapshot.refsById.cend())
                member.name = QFileInfo(ref->currentPath).fileName();
            // An understanding of outdated content is left out, so the model isn't told what the
            // file used to say.
            if (const auto row = understandings.constFind(card.fileRefId);
                row != understandings.cend() && !row->contentStale && row->aiSummary)
                member.aiSummary = skilltext::firstCharacters(*row->aiSummary, GroupSummarySkill::memberSummaryLimit);
            input.members.append(std::move(member));
        }
        input.complete = request.inputCap >= cards.size();
        // The error is carried back instead of thrown, since the failure has to be marked on the
        // GUI thread.
        try {
            input.anchor = predictedAnchor(store, request.interfaceAnchor);
        } catch (...) {
            input.anchorError = std::current_exception();
        }
        return input;
    });
    std::optional<SummaryInput> input = co_await reading;
    std::shared_ptr<GroupAI> self = flow.resume<GroupAI>();
    // Whatever changed while the members were read (a summary typed by the user, another ensure) is asked again.
    if (!input || !self || !self->summaryWanted(request.groupId) || !input->provider || input->members.isEmpty())
        co_return;
    // Members aren't empty here, so a group without a remembered input can't match. A card added
    // beyond the cap changes nothing; a changed name or summary among those described makes the
    // lists differ and the model is asked again.
    if (!input->complete
        && self->m_groupSummaryTruncatedInputByGroup.value(request.groupId) == input->members)
        co_return; // the same part of the group was summarized already
    // No generation has begun yet, so leaving here needs no `endSummary`.
    if (input->anchorError) {
        logCoordinatorError(input->anchorError);
        self->markSummaryFailed(request.groupId, std::nullopt);
        co_return;
    }
    // From here on, each path on which the object still lives has to reach `endSummary`, or the
    // group stays marked as generating.
    const qint64 generation = self->beginSummaryGeneration(request.groupId);
    self.reset();

    // The model asked, and its reply read, on a worker. The flow comes back even when a newer summary cancelled it,
    // so that the generation's bookkeeping ends.
    auto asking = flow.run(
        NamedPools::userInitiated(),
        [request, input = *input, stop = flow.stopToken()] {
            return waitForTask(GroupSummarySkill().generateReportingFailure(request.groupName, input.members,
                                                                            input.provider, *input.anchor, stop));
        },
        FlowSlot::Resume::WhileOwnerLives);
    const std::optional<GroupSummarySkill::Outcome> outcome = co_await asking;
    self = flow.resume<GroupAI>(FlowSlot::Resume::WhileOwnerLives);
    if (!self)
        co_return;
    // Judged after the wait: a newer generation replaces the group's number and a vanished group
    // loses its entry, and either makes this false.
    const bool current = self->m_gate.orderChangeAvailability().isAvailable()
        && self->m_groupSummaryLatestGeneration.value(request.groupId, -1) == generation;
    if (outcome && outcome->summary && current) {
        auto writing = flow.run(
            NamedPools::userInitiated(),
            [request, memberCardIds = input->memberCardIds, complete = input->complete, anchor = *input->anchor,
             summary = *outcome->summary] {
                try {
                    SessionStore(request.db).writeGroupSummaryFromPipeline(request.groupId, summary, memberCardIds,
                                                                           request.sessionId, complete, anchor);
                    return true;
                } catch (...) {
                    // A failed write is logged but doesn't mark the group as failed; the partial
                    // input isn't remembered either, so it may be asked about again.
                    logCaught();
                    return false;
                }
            },
            FlowSlot::Resume::WhileOwnerLives);
        self.reset(); // a pointer held across the wait would keep a gone part looking alive
        const std::optional<bool> stored = co_await writing;
        self = flow.resume<GroupAI>(FlowSlot::Resume::WhileOwnerLives);
        if (!self)
            co_return;
        if (stored.value_or(false)) {
            GroupSummaryInputMap truncated = self->m_groupSummaryTruncatedInputByGroup;
            // A complete summary clears the remembered part; a partial one records exactly the
            // members the model was given.
            if (input->complete)
                truncated.remove(request.groupId);
            else
                truncated.insert(request.groupId, input->members);
            self->setGroupSummaryTruncatedInputByGroup(std::move(truncated));
            self->forgetSummaryFailureReason(request.groupId);
            self->m_host.rebuild();
        }
    } else if (outcome && !outcome->summary && !flow.isCancelled() && current) {
        std::optional<ReportedError> reason;
        // An error that only reports a cancellation isn't kept as a reason, though the group still
        // counts as failed.
        if (outcome->failure && !isCancellation(outcome->failure))
            reason = ReportedError::from(outcome->failure);
        self->markSummaryFailed(request.groupId, reason);
    }
    // Reached for stored, failed, cancelled and outdated results alike.
    self->endSummary(request.groupId, generation, flow.task());
}

void GroupAI::discardGroupSummaryState(const QString &groupId)
{
    if (m_groupSummaryTaskByGroup.contains(groupId)) {
        TaskHandleMap tasks = m_groupSummaryTaskByGroup;
        tasks.take(groupId).cancel();
        setGroupSummaryTaskByGroup(std::move(tasks));
    }
    // A summary whose members are still being read stops too.
    if (const auto slot = m_summaryFlows.find(groupId); slot != m_summaryFlows.end())
        slot->second->cancel();
    // Without this entry, an answer that still comes back is no longer current and is neither
    // stored nor marked as failed.
    if (m_groupSummaryLatestGeneration.contains(groupId)) {
        StringIntMap latest = m_groupSummaryLatestGeneration;
        latest.remove(groupId);
        setGroupSummaryLatestGeneration(std::move(latest));
    }
    // Another group's newer generation keeps the space-wide id and task.
    if (m_groupSummaryGeneratingId == groupId) {
        setGroupSummaryGeneratingId(std::nullopt);
        setGroupSummaryTask({});
    }
    clearSummaryFailure(groupId);
}

void GroupAI::clearSummaryFailure(const QString &groupId)
{
    if (m_groupSummaryFailedIds.contains(groupId)) {
        StringSet failed = m_groupSummaryFailedIds;
        failed.remove(groupId);
        setGroupSummaryFailedIds(std::move(failed));
    }
    forgetSummaryFailureReason(groupId);
}

void GroupAI::forgetSummaryFailureReason(const QString &groupId)
{
    if (m_groupSummaryFailureReasons.contains(groupId)) {
        ReportedErrorMap reasons = m_groupSummaryFailureReasons;
        reasons.remove(groupId);
        setGroupSummaryFailureReasons(std::move(reasons));
    }
}

void GroupAI::forgetVanishedGroups(const QSet<QString> &presentGroupIds)
{
    assertGuiThread();
    // Ids are collected first because `discardGroupSummaryState` changes the very maps walked
    // here.
    QSet<QString> known;
    for (auto it = m_groupSummaryTaskByGroup.cbegin(); it != m_groupSummaryTaskByGroup.cend(); ++it)
        known.insert(it.key());
    for (auto it = m_groupSummaryLatestGeneration.cbegin(); it != m_groupSummaryLatestGeneration.cend(); ++it)
        known.insert(it.key());
    known.unite(m_groupSummaryFailedIds);
    for (auto it = m_groupSummaryFailureReasons.cbegin(); it != m_groupSummaryFailureReasons.cend(); ++it)
        known.insert(it.key());
    if (m_groupSummaryGeneratingId)
        known.insert(*m_groupSummaryGeneratingId);
    // While members are being read, no field names the group yet; its running slot is the only
    // trace. Idle slots are passed over.
    for (const auto &[groupId, slot] : m_summaryFlows) {
        if (slot->isRunning())
            known.insert(groupId);
    }
    for (const QString &groupId : std::as_const(known)) {
        if (!presentGroupIds.contains(groupId))
            discardGroupSummaryState(groupId);
    }
}

} // namespace zelvo
