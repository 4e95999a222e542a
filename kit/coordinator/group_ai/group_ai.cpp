// The group AI's state and its name suggestion: the refusals checked on the GUI thread, the members' facts read,
// the model asked and its reply read on a worker, and the answer's late checks once it is back.

#include "kit/coordinator/group_ai/group_ai.h"

#include "kit/ai_providers/client/model_provider.h"
#include "kit/ai_providers/model_provider_error.h"
#include "kit/base/named_pools.h"
#include "kit/base/task_wait.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/flow_gates.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/coordinator/core/request_cancellation.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/text_model_choice.h"
#include "kit/database/session_record.h"
#include "kit/skills/skill_text.h"
#include "kit/skills/smart_group_name_skill.h"
#include "kit/store/session_store.h"
#include "kit/store/understanding_facts.h"
#include "kit/vocabulary/canvas_feedback_localization.h"

#include <QFileInfo>

#include <algorithm>

namespace zelvo {

namespace {

// Including the field list with this macro yields one flag per field. isObserved indexes the array
// with the enum's integer value, so the list and the enum must keep the same order.
constexpr bool groupAIFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/group_ai/group_ai_fields.h"
#undef ZELVO_FIELD
};

} // namespace

// m_host binds to *m_ownedHost because the host parameter has already been moved from by then.
// This relies on m_ownedHost being initialised before m_host.
GroupAI::GroupAI(const SpaceContext &space, const EditGate &gate, std::unique_ptr<Host> host, QObject *parent)
    : QObject(parent), m_space(space), m_gate(gate), m_ownedHost(std::move(host)), m_host(*m_ownedHost)
{
    assertGuiThread();
    Q_ASSERT(m_ownedHost);
    // The coordinator owns the part as a child; its flows only need to see when it is gone.
    m_self = std::shared_ptr<GroupAI>(this, [](GroupAI *) {});
    m_suggestionFlow.setOwner(m_self);
    m_chooseFlow.setOwner(m_self);
}

// m_self goes first, so a flow that resumes during the cancellations below finds its owner gone
// and does not call into a half-destroyed object.
GroupAI::~GroupAI()
{
    m_self.reset();
    m_chooseFlow.cancel();
    m_suggestionFlow.cancel();
    for (auto &[groupId, flow] : m_summaryFlows)
        flow->cancel();
}

// The result points into the given snapshot and is valid only as long as that snapshot is; null
// when no group has the id.
const GroupRecord *GroupAI::groupIn(const CanvasSnapshot &snapshot, const QString &groupId)
{
    const auto found = std::find_if(snapshot.groups.cbegin(), snapshot.groups.cend(),
                                    [&groupId](const GroupRecord &group) { return group.id == groupId; });
    return found == snapshot.groups.cend() ? nullptr : &*found;
}

bool GroupAI::isCancellation(const std::exception_ptr &error)
{
    return isModelRequestCancellation(error);
}

bool GroupAI::isObserved(Field field) { return groupAIFieldObserved[int(field)]; }

QString GroupAI::fieldName(Field field) { return fieldTableName(field); }

// Member lines ------------------------------------------------------------------------------------------------------

QString GroupAI::suggestionMemberLine(const QString &fileName, const UnderstandingFacts *facts)
{
    // Empty or absent facts leave their part out. A file a.pdf with only the topic X becomes "-
    // 名=a.pdf 主题=X", and without facts just the name remains. The summary is cut to
    // suggestionSummaryLimit characters.
    QStringList parts{QStringLiteral("名=") + fileName};
    if (facts) {
        if (facts->purpose && !facts->purpose->isEmpty())
            parts << QStringLiteral("用途=") + *facts->purpose;
        if (!facts->topic.isEmpty())
            parts << QStringLiteral("主题=") + facts->topic;
        if (facts->summary && !facts->summary->isEmpty())
            parts << QStringLiteral("摘要=") + skilltext::firstCharacters(*facts->summary, suggestionSummaryLimit);
    }
    return QStringLiteral("- ") + parts.join(u' ');
}

QStringList GroupAI::suggestionMemberLines(const QStringList &memberCardIds, const CanvasSnapshot &snapshot,
                                           const QHash<QString, UnderstandingFacts> &facts)
{
    // The first members in the hierarchy's order, listed in the snapshot's order.
    const QSet<QString> listed(memberCardIds.cbegin(),
                               memberCardIds.cbegin() + std::min(memberCardIds.size(), suggestionMemberLimit));
    QStringList lines;
    for (const CardRecord &card : snapshot.cards) {
        if (!listed.contains(card.id))
            continue;
        // A card whose file reference is not in the snapshot gets no line, though it still counts
        // in memberCardIds.
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref == snapshot.refsById.cend())
            continue;
        const auto fact = facts.constFind(card.fileRefId);
        lines << suggestionMemberLine(QFileInfo(ref->currentPath).fileName(),
                                      fact == facts.cend() ? nullptr : &*fact);
    }
    // Tells the model how many members lie beyond the limit: with five more than
    // suggestionMemberLimit, the closing line says that five are not listed.
    if (memberCardIds.size() > suggestionMemberLimit)
        lines << QStringLiteral("（另有 ") + QString::number(memberCardIds.size() - suggestionMemberLimit)
                     + QStringLiteral(" 个成员未列出）");
    return lines;
}

// The name suggestion ---------------------------------------------------------------------------------------------

struct GroupAI::Suggestion
{
    QString groupId;
    QString currentName;
    std::optional<QString> note;
    QStringList memberCardIds;
    // A copy taken at the start, so the worker reads the members as they stood then. The late
    // checks in takeSuggestionAnswer use the host's published snapshot instead.
    CanvasSnapshot snapshot;
    std::shared_ptr<ModelProvider> provider;
    std::shared_ptr<DatabaseQueue> db;
    QString sessionId;
    CanonicalLanguage interfaceAnchor = CanonicalLanguage::ZhHans;
};

// What the worker hands back to the GUI thread. With an unreadable anchor both name and error stay
// empty, and takeSuggestionAnswer then reports a failure without a reason.
struct GroupAI::SuggestionAnswer
{
    std::optional<QString> name;
    /// What the skill threw.
    std::exception_ptr error;
    /// The language anchor could not be read: nothing was asked (logged).
    bool anchorUnreadable = false;
};

// Returns the first reason that applies, so the order decides which message the user sees; none
// means the suggestion may start. A null provider is refused here, so the worker can count on
// having one.
std::optional<QString> GroupAI::suggestionRefusal(const QString &groupId, const ModelProvider *provider) const
{
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    if (m_gate.isArchived())
        return CanvasFeedbackLocalization::groupRenameArchived();
    if (!groupIn(snapshot, groupId))
        return CanvasFeedbackLocalization::groupRenameMissing();
    if (m_host.otherFlowBusy())
        return m_host.sharedActionBusyReason().value_or(CanvasFeedbackLocalization::groupRenameBusy());
    if (GroupHierarchy::memberCardIds(groupId, snapshot.groups, snapshot.cards).isEmpty())
        return CanvasFeedbackLocalization::groupRenameNoMembers();
    if (m_host.isAuditDocked())
        return FlowGates::auditDockedBusyReason();
    // One suggestion at a time for the whole part, whichever group it is for.
    if (m_groupRenameSuggestionInFlightId)
        return CanvasFeedbackLocalization::groupSuggestionAlreadyRunning();
    if (!provider)
        return CanvasFeedbackLocalization::groupSuggestionAIUnavailable();
    return std::nullopt;
}

// Gives a message for a start as well as for a refusal. Callers therefore look at
// m_groupRenameSuggestionInFlightId, not at the message, to learn whether a suggestion is under
// way for their group.
std::optional<QString> GroupAI::startSmartGroupRename(const QString &groupId, std::shared_ptr<ModelProvider> provider)
{
    assertGuiThread();
    if (std::optional<QString> refusal = suggestionRefusal(groupId, provider.get()))
        return refusal;
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    // Not null: suggestionRefusal has just found the group in the host's published snapshot, and
    // nothing is awaited in between.
    const GroupRecord *group = groupIn(snapshot, groupId);
    Suggestion suggestion{
        .groupId = groupId,
        .currentName = group->name,
        .note = group->note,
        .memberCardIds = GroupHierarchy::memberCardIds(groupId, snapshot.groups, snapshot.cards),
        .snapshot = snapshot,
        .provider = std::move(provider),
        .db = m_space.db(),
        .sessionId = m_space.sessionId(),
        .interfaceAnchor = interfaceLanguageAnchor(),
    };
    // The id marks which answer is expected; takeSuggestionAnswer drops an answer whose group does
    // not match it.
    setGroupRenameSuggestionInFlightId(groupId);
    setGroupRenameSuggestionTask(m_suggestionFlow.start(
        [suggestion = std::move(suggestion)](FlowSlot::Flow flow) { return runSuggestion(flow, suggestion); }));
    return CanvasFeedbackLocalization::groupSuggestionInProgress();
}

QCoro::Task<void> GroupAI::runSuggestion(FlowSlot::Flow flow, Suggestion suggestion)
{
    // The worker lambda copies the suggestion and the stop token and holds no GroupAI, so the part
    // may be destroyed while the model is still being asked.
    auto asking = flow.run(
        NamedPools::userInitiated(),
        [suggestion, stop = flow.stopToken()] {
            SuggestionAnswer answer;
            const SessionStore store(suggestion.db);
            SmartGroupNameSkill::Context context;
            try {
                context.languageAnchor = predictedAnchor(store, suggestion.interfaceAnchor);
            } catch (...) {
                logCaught();
                answer.anchorUnreadable = true;
                return answer;
            }
            // What only enriches the prompt never stops it: a failed read counts as nothing.
            QHash<QString, UnderstandingFacts> facts;
            try {
                // The same cut as in suggestionMemberLines, so facts are read only for members
                // that can get a line. If the read fails, the lines carry file names alone.
                const QSet<QString> listed(
                    suggestion.memberCardIds.cbegin(),
                    suggestion.memberCardIds.cbegin()
                        + std::min(suggestion.memberCardIds.size(), suggestionMemberLimit));
                QStringList refIds;
                for (const CardRecord &card : suggestion.snapshot.cards) {
                    if (listed.contains(card.id))
                        refIds << card.fileRefId;
                }
                facts = store.understandingFacts(refIds);
            } catch (...) {
                logCaught();
            }
            try {
                // If the space can't be read, spaceName keeps its default and the question is
                // still asked.
                context.spaceName = store.session(suggestion.sessionId).name;
            } catch (...) {
                logCaught();
            }
            context.currentName = suggestion.currentName;
            context.note = suggestion.note;
            context.memberLines = suggestionMemberLines(suggestion.memberCardIds, suggestion.snapshot, facts);
            context.provider = suggestion.provider;
            try {
                // The provider's transfer lives in this thread's event loop; only the parsed name leaves it.
                answer.name = waitForTask(SmartGroupNameSkill().suggestName(std::move(context), stop));
            } catch (...) {
                // The exception travels as a value, so the GUI thread can decide whether its
                // reason is worth showing.
                answer.error = std::current_exception();
            }
            return answer;
        },
        FlowSlot::Resume::WhileOwnerLives);
    const std::optional<SuggestionAnswer> answer = co_await asking;
    // WhileOwnerLives also lets a cancelled flow come back here, so the in-flight state gets
    // cleared after a cancellation too. Only a vanished owner or a missing answer ends it early.
    const std::shared_ptr<GroupAI> self = flow.resume<GroupAI>(FlowSlot::Resume::WhileOwnerLives);
    if (!answer || !self)
        co_return;
    self->takeSuggestionAnswer(suggestion, *answer, flow.isCancelled());
}

// Takes the answer on the GUI thread: clears the in-flight state, checks that the space still
// allows the rename, then either offers the name or shows one hint saying why not.
void GroupAI::takeSuggestionAnswer(const Suggestion &suggestion, const SuggestionAnswer &answer, bool cancelled)
{
    if (m_groupRenameSuggestionInFlightId != suggestion.groupId)
        return;
    // Cleared before the checks that follow, so that each early return still leaves the part ready
    // for another suggestion.
    setGroupRenameSuggestionInFlightId(std::nullopt);
    setGroupRenameSuggestionTask({});
    // The space may have changed while the model answered.
    if (!m_gate.orderChangeAvailability().isAvailable() || !groupIn(m_host.publishedSnapshot(), suggestion.groupId))
        return;
    const bool busy = m_host.otherFlowBusy();
    const bool editorOpen = m_host.hasPendingGroupEdit();
    // The name is offered only when no other flow is busy, no group edit is pending, the text is
    // not empty and no audit is docked. Otherwise the first obstacle in this order picks the hint
    // and the name is discarded.
    if (answer.name && !answer.error) {
        if (busy)
            m_host.showCanvasHint(CanvasFeedbackLocalization::groupSuggestionBlockedByAction(), std::nullopt);
        else if (editorOpen)
            m_host.showCanvasHint(CanvasFeedbackLocalization::groupSuggestionBlockedByEditor(), std::nullopt);
        else if (answer.name->isEmpty())
            m_host.showCanvasHint(CanvasFeedbackLocalization::groupSuggestionFailed(), std::nullopt);
        else if (m_host.isAuditDocked())
            m_host.showCanvasHint(CanvasFeedbackLocalization::groupSuggestionCancelledForAudit(), std::nullopt);
        else
            m_host.offerGroupRenameSuggestion(suggestion.groupId, *answer.name);
        return;
    }
    // A failure never touches the editor, the pending suggestion or the pending edit. Its reason is shown only when
    // nothing else holds the user's attention; a cancellation has none.
    std::optional<ReportedError> reason;
    // A provider error with nothing else going on is shown with its reason; the same error while a
    // group edit is pending gives just the plain failure hint.
    if (answer.error && !cancelled && !isCancellation(answer.error) && !busy && !editorOpen)
        reason = ReportedError::from(answer.error);
    m_host.showCanvasHint(CanvasFeedbackLocalization::groupSuggestionFailed(), reason);
}

void GroupAI::requestGroupSmartRename(const QString &groupId)
{
    assertGuiThread();
    // The lambda captures only the id; chooseAndSuggest gets the part from the flow. False means
    // that a refusal shows its hint without opening the rename editor.
    m_chooseFlow.start([groupId](FlowSlot::Flow flow) { return chooseAndSuggest(flow, groupId, false); });
}

// None is returned only when the group could not be created. Once it exists its id comes back
// whatever happens to the suggestion, since a refused suggestion does not undo the group.
std::optional<QString> GroupAI::groupCardsWithSmartName(const QSet<QString> &cardIds,
                                                        std::shared_ptr<ModelProvider> provider)
{
    assertGuiThread();
    const std::optional<QString> groupId = m_host.createGroupSelecting(cardIds);
    if (!groupId)
        return std::nullopt;
    const std::optional<QString> message = startSmartGroupRename(*groupId, std::move(provider));
    if (!message)
        return groupId;
    // Nothing suggests a name for the new group: the user types one.
    if (m_groupRenameSuggestionInFlightId != groupId && m_gate.orderChangeAvailability().isAvailable())
        m_host.openGroupRename(*groupId);
    // Shown in both cases: the progress text after a start, the reason after a refusal.
    m_host.showCanvasHint(*message, std::nullopt);
    return groupId;
}

// Returns the new group's id at once, while the provider is still being chosen on a worker. A
// later refusal opens the rename editor, as in the overload that is given a provider.
std::optional<QString> GroupAI::groupCardsWithSmartName(const QSet<QString> &cardIds)
{
    assertGuiThread();
    const std::optional<QString> groupId = m_host.createGroupSelecting(cardIds);
    if (groupId)
        m_chooseFlow.start([groupId = *groupId](FlowSlot::Flow flow) { return chooseAndSuggest(flow, groupId, true); });
    return groupId;
}

// Chooses a text model on a worker, then goes through startSmartGroupRename, which runs all the
// refusal checks on the state as it is after the wait.
QCoro::Task<void> GroupAI::chooseAndSuggest(FlowSlot::Flow flow, QString groupId, bool opensEditorOnRefusal)
{
    std::shared_ptr<GroupAI> self = flow.resume<GroupAI>();
    if (!self)
        co_return;
    // Choosing may read the preferences and the keychain.
    auto choosing = flow.run(NamedPools::userInitiated(),
                             [choose = self->m_space.services().chooseModels] { return chosenTextModel(choose); });
    // Dropped before the wait because the pointer's deleter does nothing: holding it would not
    // keep the part alive, only make a destroyed owner look present.
    self.reset();
    std::optional<std::shared_ptr<ModelProvider>> provider = co_await choosing;
    self = flow.resume<GroupAI>();
    // An empty outer optional means the choice did not come back, and the flow ends silently. A
    // null provider inside it goes on and is refused with the AI-unavailable message.
    if (!provider || !self)
        co_return;
    const std::optional<QString> message = self->startSmartGroupRename(groupId, std::move(*provider));
    if (!message)
        co_return;
    // The editor opens only if no suggestion is under way for this group and the gate still allows
    // changes; otherwise the hint stands alone.
    if (opensEditorOnRefusal && self->m_groupRenameSuggestionInFlightId != groupId
        && self->m_gate.orderChangeAvailability().isAvailable())
        self->m_host.openGroupRename(groupId);
    self->m_host.showCanvasHint(*message, std::nullopt);
}

} // namespace zelvo
