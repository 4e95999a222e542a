// Applying a produced command to an open space: each kind of result through the operation the space's menus run
// for it, canvas changes as one recorded step, a rename as the proposal under review, imperative actions as the flow
// they name.

#include "kit/coordinator/command/command_controller.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/command_bar/command_feedback_localization.h"
#include "kit/coordinator/core/proposal_layout.h"
#include "kit/skills/block_slot_proposal.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QHash>

#include <algorithm>
#include <memory>

#include <utility>

namespace zelvo {

namespace {

QString commandApplyText(CommandFeedbackLocalization::Key key)
{
    return CommandFeedbackLocalization::localized(key);
}

} // namespace

std::optional<QString> CommandController::applyCommand(const Produced &produced)
{
    assertGuiThread();
    const Produced *outer = std::exchange(m_applying, &produced);
    const std::weak_ptr<CommandController> weak = m_self;
    // The handlers find this part afresh: one that starts a flow never outlives it, but the check costs nothing.
    std::optional<QString> feedback = applyCommandResult(
        produced.result, [weak]() -> CommandEffectHost * { return weak.lock().get(); });
    m_applying = outer;
    return feedback;
}

void CommandController::clearCommandFeedbackDetail() { m_host.clearLastCommandFeedbackDetail(); }

void CommandController::showCommandMessage(const QString &text) { m_host.setLastCommandMessage(text); }

std::optional<QString> CommandController::presentCommandPlan(const PlanProposal &proposal)
{
    return presentPlanProposal(proposal);
}

std::optional<QString> CommandController::presentPlanProposal(const PlanProposal &proposal)
{
    assertGuiThread();
    const RenameProposal &rename = std::get<PlanProposal::Rename>(proposal.value).proposal;
    QString text;
    if (const std::optional<QString> reason = m_host.fsPlanGateRejection()) {
        text = *reason;
    } else if (!rename.entries.isEmpty() || !rename.skipped.isEmpty()) {
        m_host.presentRenameProposal(rename);
        return std::nullopt;
    } else {
        text = commandApplyText(CommandFeedbackLocalization::Key::RenameNoEligibleFiles);
    }
    m_host.setLastCommandMessage(text);
    return text;
}

// Canvas mutations -------------------------------------------------------------------------------------------------

std::optional<QString> CommandController::materializeCommandCanvas(const CanvasMutation &mutation)
{
    if (m_host.renameOrOrganizeBusy()) {
        const QString busy = commandApplyText(CommandFeedbackLocalization::Key::CanvasMutationBusy);
        m_host.setLastCommandMessage(busy);
        return busy;
    }
    m_host.clearLastCommandMessage();
    return std::visit(
        [this](const auto &payload) -> std::optional<QString> {
            using Payload = std::decay_t<decltype(payload)>;
            if constexpr (std::is_same_v<Payload, CanvasMutation::CreateGroup>) {
                return applyCreateGroup(payload);
            } else if constexpr (std::is_same_v<Payload, CanvasMutation::Partition>) {
                return applyPartition(payload);
            } else if constexpr (std::is_same_v<Payload, CanvasMutation::Subdivide>) {
                return applySubdivide(payload);
            } else if constexpr (std::is_same_v<Payload, CanvasMutation::SetGroupsCollapsed>) {
                return m_host.materializeGroupVisibility(payload.groupIds, payload.collapsed, payload.requestedAll);
            } else if constexpr (std::is_same_v<Payload, CanvasMutation::SetGroupStow>) {
                return m_host.materializeGroupStow(payload.direction);
            } else if constexpr (std::is_same_v<Payload, CanvasMutation::AssignSlots>) {
                // The files no stage took and the unmatched count were the preview's to tell.
                return m_host.materializeAssignSlots(payload.blockId, payload.assignments);
            } else {
                return applyReviewSlots(payload.proposal);
            }
        },
        mutation.value);
}

std::optional<QString> CommandController::startedOrRefused(const std::optional<ProposalMaterialization> &atOnce) const
{
    // Refused at once: the refusal left its text in the command message. Started: what it comes to is said when it
    // landed.
    return atOnce ? m_host.lastCommandMessage() : std::nullopt;
}

namespace {

/// A materialization's result, held apart from the one it started with at once and the one it lands with later.
struct CommandApplyLanding
{
    bool returned = false;
    std::optional<ProposalMaterialization> atOnce;
};

} // namespace

// A grouping and a partition are written off the GUI thread: applying answers at once, and what is said of the
// result follows in the canvas hint once the groups landed.
std::optional<QString> CommandController::applyCreateGroup(const CanvasMutation::CreateGroup &grouping)
{
    const auto landing = std::make_shared<CommandApplyLanding>();
    m_host.materializeCreateGroupInBackground(grouping.name, grouping.fileRefIds,
                                              [landing](const ProposalMaterialization &result) {
                                                  // What it lands with later said itself.
                                                  if (!landing->returned)
                                                      landing->atOnce = result;
                                              });
    landing->returned = true;
    return startedOrRefused(landing->atOnce);
}

std::optional<QString> CommandController::applyPartition(const CanvasMutation::Partition &partition)
{
    const OrganizeProposal proposal = m_host.proposalFromPartition(partition.buckets, partition.unsorted);
    // Every file to move has several cards: nothing would land, and that is said at once (the worker finds the same
    // should the canvas change before it plans).
    const proposal_layout::CardResolution resolution = proposal_layout::resolveProposalCards(
        proposal, m_host.publishedSnapshot().cards, std::nullopt, m_host.selectedCardIds());
    const auto moves = [&resolution](const QStringList &refIds) {
        return std::any_of(refIds.cbegin(), refIds.cend(),
                           [&](const QString &refId) { return resolution.cardIdByRef.contains(refId); });
    };
    const bool nothingMoves = !moves(proposal.unsorted)
        && std::none_of(proposal.groups.cbegin(), proposal.groups.cend(),
                        [&](const OrganizeProposal::Group &group) { return moves(group.fileRefIds); });
    if (m_host.acceptsEdits() && !resolution.multiReferenceRefIds.isEmpty() && nothingMoves
        && !resolution.hasUnscopedRequest) {
        partitionLanded({ProposalMaterialization::Result::TargetsMissing, qint64(resolution.multiReferenceRefIds.size())},
                        m_host.canvasUndoHintSerial());
        return m_host.lastCommandMessage();
    }
    const std::weak_ptr<CommandController> weak = m_self;
    const auto landing = std::make_shared<CommandApplyLanding>();
    const qint64 hintSerial = m_host.canvasUndoHintSerial();
    // The whole proposal goes to the materialization, which leaves the files with several cards where they are and
    // counts them, so that the hint can say so; the label counts the groups made without them.
    m_host.materializeProposalInBackground(
        proposal,
        [](const OrganizeProposal &withoutSkipped) {
            return TimelineLocalization::commandPartition(withoutSkipped.groups.size());
        },
        CanvasOperationKind::Partition, std::nullopt,
        [weak, landing, hintSerial](const ProposalMaterialization &outcome) {
            if (!landing->returned) {
                landing->atOnce = outcome;
                return;
            }
            if (const std::shared_ptr<CommandController> self = weak.lock())
                self->partitionLanded(outcome, hintSerial);
        });
    landing->returned = true;
    if (landing->atOnce) {
        // Refused at once: what it says goes back to the caller, who shows it.
        return startedOrRefused(landing->atOnce);
    }
    return std::nullopt;
}

void CommandController::partitionLanded(const ProposalMaterialization &outcome, qint64 hintSerial)
{
    assertGuiThread();
    switch (outcome.result) {
    case ProposalMaterialization::Result::Applied:
        if (outcome.skippedCount > 0)
            m_host.showCanvasHint(CanvasFeedbackLocalization::multiReferenceSkipped(outcome.skippedCount));
        return;
    case ProposalMaterialization::Result::TargetsMissing: {
        const QString missing = commandApplyText(CommandFeedbackLocalization::Key::ProposalTargetsMissing);
        m_host.setLastCommandMessage(missing);
        m_host.showCanvasHint(missing);
        return;
    }
    case ProposalMaterialization::Result::NotApplied:
        // The caller is no longer there to show a refusal that only left its text in the command message.
        if (m_host.canvasUndoHintSerial() == hintSerial) {
            if (const std::optional<QString> refusal = m_host.lastCommandMessage(); refusal && !refusal->isEmpty())
                m_host.showCanvasHint(*refusal);
        }
        return;
    }
}

std::optional<QString> CommandController::applySubdivide(const CanvasMutation::Subdivide &subdivide)
{
    QString parentName;
    for (const GroupRecord &group : m_host.publishedSnapshot().groups) {
        if (group.id == subdivide.parentGroupId)
            parentName = group.name;
    }
    const OrganizeProposal proposal = m_host.proposalFromPartition(subdivide.buckets, subdivide.unsorted);
    const QSet<QString> multi = memberMultiReferenceRefIds(subdivide.parentGroupId);
    const std::optional<SubdivisionMaterialization> made =
        m_host.materializeSubdivision(proposal, subdivide.parentGroupId, multi);
    if (made) {
        m_host.showCanvasHint(
            CanvasFeedbackLocalization::subdivisionApplied(parentName, made->childCount, made->dissolvedCount),
            multi.isEmpty() ? std::nullopt
                            : std::optional(CanvasFeedbackLocalization::multiReferenceSkippedSubdivision(multi.size())));
        return std::nullopt;
    }
    const std::optional<QString> refusal = m_host.lastCommandMessage();
    if (refusal)
        m_host.showCanvasHint(*refusal);
    return refusal;
}

std::optional<QString> CommandController::applyReviewSlots(const BlockSlotProposal &proposal)
{
    // The user reviewed these placements: they land only on the canvas they were made for.
    if (!m_host.slotProposalFits(proposal))
        return commandApplyText(CommandFeedbackLocalization::Key::SlotTargetChanged);
    QList<SlotAssignment> assignments;
    assignments.reserve(proposal.items.size());
    for (const BlockSlotProposal::Item &item : proposal.items)
        assignments.append(SlotAssignment{item.targetStage, {item.fileRefId}});
    return m_host.materializeAssignSlots(proposal.blockId, assignments);
}

QSet<QString> CommandController::memberMultiReferenceRefIds(const QString &groupId) const
{
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const QStringList members = GroupHierarchy::memberCardIds(groupId, snapshot.groups, snapshot.cards);
    const QSet<QString> memberSet(members.cbegin(), members.cend());
    QHash<QString, int> cardsPerFile;
    for (const CardRecord &card : snapshot.cards) {
        if (memberSet.contains(card.id))
            ++cardsPerFile[card.fileRefId];
    }
    QSet<QString> multi;
    for (auto each = cardsPerFile.cbegin(); each != cardsPerFile.cend(); ++each) {
        if (each.value() > 1)
            multi.insert(each.key());
    }
    return multi;
}

// Imperative actions -----------------------------------------------------------------------------------------------

std::optional<QString> CommandController::runCommandImperative(const ImperativeAction &action)
{
    const std::shared_ptr<ModelProvider> textModel = m_modelsAtProduce.text;
    if (const auto *relocate = std::get_if<ImperativeAction::Relocate>(&action.value)) {
        const OptProducedSelection captured = m_relocateSelectionAtProduce;
        setRelocateSelectionAtProduce(std::nullopt);
        std::optional<QSet<QString>> selectedCards;
        if (captured && captured->fileRefIds == relocate->fileRefIds)
            selectedCards = captured->cardIds;
        return m_host.startManualRelocate(relocate->fileRefIds, selectedCards, textModel);
    }
    if (const auto *organize = std::get_if<ImperativeAction::SmartOrganize>(&action.value))
        return runSmartOrganize(*organize);
    if (const auto *hits = std::get_if<ImperativeAction::RevealSearchHits>(&action.value))
        return runRevealSearchHits(*hits);
    if (const auto *subdivide = std::get_if<ImperativeAction::SubdivideGroup>(&action.value))
        return m_host.startSmartOrganize(m_modelsAtProduce, subdivide->groupId, subdivide->instruction, std::nullopt);
    if (const auto *rename = std::get_if<ImperativeAction::SmartRenameGroup>(&action.value))
        return m_host.startSmartGroupRename(rename->groupId, textModel);
    if (const auto *files = std::get_if<ImperativeAction::FileAction>(&action.value))
        return runFileAction(*files);
    const auto &open = std::get<ImperativeAction::OpenWithApplication>(action.value);
    return performAppDockOpen(open.bundleIdentifier, open.lastKnownPath, open.orderedFileRefIds);
}

std::optional<QString> CommandController::runSmartOrganize(const ImperativeAction::SmartOrganize &action)
{
    if (!action.fileRefIds)
        return m_host.startSmartOrganize(m_modelsAtProduce, std::nullopt, std::nullopt, std::nullopt);
    const OptProducedSelection captured = m_smartOrganizeSelectionAtProduce;
    setSmartOrganizeSelectionAtProduce(std::nullopt);
    const QSet<QString> remembered =
        captured && captured->fileRefIds == *action.fileRefIds ? captured->cardIds : QSet<QString>();
    // A file shown by several cards takes part through the cards the user had selected, else through all of them.
    QHash<QString, QStringList> cardsOfFile;
    QStringList fileOrder;
    for (const CardRecord &card : m_host.publishedSnapshot().cards) {
        if (!action.fileRefIds->contains(card.fileRefId))
            continue;
        if (!cardsOfFile.contains(card.fileRefId))
            fileOrder.append(card.fileRefId);
        cardsOfFile[card.fileRefId].append(card.id);
    }
    QSet<QString> scope;
    for (const QString &file : std::as_const(fileOrder)) {
        const QStringList &cards = cardsOfFile[file];
        QSet<QString> kept;
        for (const QString &card : cards) {
            if (remembered.contains(card))
                kept.insert(card);
        }
        scope.unite(kept.isEmpty() ? QSet<QString>(cards.cbegin(), cards.cend()) : kept);
    }
    return m_host.startSmartOrganize(m_modelsAtProduce, std::nullopt, action.instruction, scope);
}

std::optional<QString> CommandController::runRevealSearchHits(const ImperativeAction::RevealSearchHits &hits)
{
    const std::optional<RouterDecision> decision = m_applying ? m_applying->decision : std::nullopt;
    const OptNLSearchFlight flight = m_nlSearchFlight;
    // A search typed or cleared since the instruction lifted off, or a decision other than the flight's: the
    // newer search stays on screen.
    if (flight && (m_host.searchIntentSeq() != flight->intentSeq || flight->decision != decision))
        return commandApplyText(CommandFeedbackLocalization::Key::StaleSearch);
    setNLSearchFlight(std::nullopt);
    return m_host.showSearchHits(hits.orderedFileRefIds, decision,
                                 flight ? flight->selectionOverride : std::nullopt);
}

std::optional<QString> CommandController::runFileAction(const ImperativeAction::FileAction &action)
{
    const OptNLSearchFlight flight = m_nlSearchFlight;
    setNLSearchFlight(std::nullopt);
    const FileActionOutcome outcome = performFileAction(action.action, action.orderedFileRefIds);
    // A file action on a query leaves its files highlighted as the search's hits.
    const RouterDecision::Invoke *call = m_applying && m_applying->decision ? m_applying->decision->invokeValue()
                                                                            : nullptr;
    const bool onQuery = call && call->toolId == QLatin1String("file-action")
        && std::holds_alternative<FilePredicate>(call->scope.value);
    // Not over a search typed since the instruction lifted off.
    if (onQuery && (!flight || m_host.searchIntentSeq() == flight->intentSeq)) {
        m_host.clearSearch();
        if (!outcome.fileRefIds.isEmpty())
            m_host.showSearchHits(outcome.fileRefIds, std::nullopt, std::nullopt);
    }
    return outcome.message;
}

} // namespace zelvo
