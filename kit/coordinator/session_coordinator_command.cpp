// The command part's window onto the space: its selection and gates, the command message and hint, and the
// operations of the other parts that carry a command's result out.

#include "kit/coordinator/session_coordinator_command.h"

#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/group_ai/group_ai.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/session_coordinator_group_ai.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/coordinator/session_coordinator_part_host.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "kit/skills/semantic_decision_assembly.h"

namespace zelvo {

/// Each answer delegates to the coordinator, which owns the part and so outlives this host.
class SessionCoordinator::CommandHost final : public CoordinatorPartHost<CommandController::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    std::shared_ptr<DatabaseQueue> db() const override { return m_c.editingCore().db(); }
    QString sessionId() const override { return m_c.editingCore().sessionId(); }
    Clock &clock() const override { return *m_c.context().services().clock; }
    // The chooser itself is returned, not its result, so models are chosen when the command calls
    // it.
    std::function<SpaceModels()> modelChooser() const override { return m_c.context().services().chooseModels; }
    std::function<std::shared_ptr<SemanticDecisionRouter>()> decisionRouterSource() const override
    {
        // The router is looked up when the returned function runs, not when the command asks for
        // the source, so each call asks for the configured router anew.
        return [] { return SemanticDecisionAssembly::configuredRouter(); };
    }

    const QSet<QString> &selectedCardIds() const override { return m_c.selection().selectedCardIds(); }
    QSet<QString> selectedFileRefIds(const std::optional<QSet<QString>> &selectionOverride) const override
    {
        return m_c.selection().selectedFileRefIds(selectionOverride);
    }
    // Builds the command's own type from the flight's utterance and selected block id; no flight
    // stays nullopt.
    std::optional<CommandController::BlockTargetFlight> blockTargetFlight() const override
    {
        const OptNLBlockTargetFlight &flight = m_c.selection().nlBlockTargetFlight();
        if (!flight)
            return std::nullopt;
        return CommandController::BlockTargetFlight{flight->utterance, flight->selectedBlockId};
    }
    void recordNLBlockTargetFlight(const OptNLBlockTargetFlight &flight) override
    {
        m_c.selection().recordNLBlockTargetFlight(flight);
    }
    // Unlike selectedFileRefIds, this takes no override, so a command's overriding selection does
    // not reach the answer.
    std::optional<QString> currentSelectedBlockId() const override { return m_c.selection().currentSelectedBlockId(); }
    qint64 searchIntentSeq() const override { return m_c.navigation().searchIntentSeq(); }
    std::optional<QString> fsPlanGateRejection() const override { return m_c.renaming().fsPlanGateRejection(); }
    CanonicalLanguage queryAnchor() const override { return m_c.audit().queryAnchor(); }
    bool acceptsEdits() const override { return m_c.editGate().orderChangeAvailability().isAvailable(); }
    bool isArchived() const override { return m_c.editGate().isArchived(); }
    // Busy can outlast the work itself: with nothing in flight any more, a rename error or an
    // apply summary that is still set keeps this true until it is cleared.
    bool renameOrOrganizeBusy() const override
    {
        return m_c.hasRenameOrOrganizeInFlight() || m_c.renaming().renameError()
            || m_c.audit().applyResultSummary().has_value();
    }
    bool smartOrganizeTaskExists() const override
    {
        // The lookup can yield null, and null reads as no task, so a mere question does not have
        // to bring the organize part into being.
        const Organize *state = existingOrganize(m_c);
        return state && bool(state->smartOrganizeTask());
    }
    bool isAuditDocked() const override { return m_c.audit().isAuditDocked(); }
    QSet<QString> collapsedHiddenCardIdsOutsideStackBrowse() const override
    {
        return m_c.viewRequests().collapsedHiddenCardIdsOutsideStackBrowse();
    }

    std::optional<QString> lastCommandMessage() const override { return m_c.lastCommandMessage(); }
    void setLastCommandMessage(const QString &message) override { m_c.setLastCommandMessage(message); }
    // Clears with nullopt; an empty string would still count as a message that is set.
    void clearLastCommandMessage() override { m_c.setLastCommandMessage(std::nullopt); }
    void clearLastCommandFeedbackDetail() override { m_c.setLastCommandFeedbackDetail(std::nullopt); }
    void showCanvasHint(const QString &hint, const std::optional<QString> &detail) override
    {
        // The middle argument, the reported error, stays nullopt: a command's hint carries at most
        // a detail text.
        m_c.showCanvasUndoHint(hint, std::nullopt, detail);
    }
    qint64 canvasUndoHintSerial() const override { return m_c.canvasUndoHintSerial(); }

    void materializeCreateGroupInBackground(const QString &name, const QSet<QString> &fileRefIds,
                                            std::function<void(const ProposalMaterialization &)> finished) override
    {
        // The qualifier is needed: unqualified lookup would stop at this method of the same name,
        // which takes no coordinator, and the call would not compile.
        zelvo::materializeCreateGroupInBackground(m_c, name, fileRefIds, std::move(finished));
    }
    void materializeProposalInBackground(const OrganizeProposal &proposal,
                                         const std::function<QString(const OrganizeProposal &)> &undoLabel,
                                         CanvasOperationKind kind, const std::optional<QSet<QString>> &scopeCardIds,
                                         std::function<void(const ProposalMaterialization &)> finished) override
    {
        materializeProposalRevealedInBackground(m_c, proposal, undoLabel, kind, scopeCardIds, std::move(finished));
    }
    std::optional<SubdivisionMaterialization> materializeSubdivision(const OrganizeProposal &proposal,
                                                                     const QString &groupId,
                                                                     const QSet<QString> &multiReferenceRefIds) override
    {
        // The result comes back directly, unlike the two background calls above, which report
        // through their finished callback.
        return materializeSubdivisionRevealed(m_c, proposal, groupId, multiReferenceRefIds);
    }
    std::optional<QString> materializeGroupVisibility(const QSet<QString> &groupIds, bool collapsed,
                                                      bool requestedAll) override
    {
        // Visibility is carried out by card editing, while the stow and slot assignment that
        // follow go to block editing.
        return m_c.cardEditing().materializeGroupVisibility(groupIds, collapsed, requestedAll);
    }
    std::optional<QString> materializeGroupStow(GroupStowDirection direction) override
    {
        return m_c.blockEditing().materializeGroupStow(direction);
    }
    std::optional<QString> materializeAssignSlots(const QString &blockId,
                                                  const QList<SlotAssignment> &assignments) override
    {
        return m_c.blockEditing().materializeAssignSlots(blockId, assignments);
    }
    bool slotProposalFits(const BlockSlotProposal &proposal) const override
    {
        // The proposal is checked against the snapshot the publisher holds at the time of the
        // call, so the answer can go stale once another snapshot replaces it.
        return Organize::blockSlotProposalFits(proposal, m_c.publisher().snapshot());
    }
    OrganizeProposal proposalFromPartition(const QList<PartitionBucket> &buckets,
                                           const QStringList &unsorted) const override
    {
        return Organize::proposalFromPartition(buckets, unsorted);
    }

    QString startManualRelocate(const QSet<QString> &fileRefIds, const std::optional<QSet<QString>> &selectedCardIds,
                                std::shared_ptr<ModelProvider> provider) override
    {
        return relocationSuggestions(m_c).startManualRelocate(fileRefIds, selectedCardIds, std::move(provider));
    }
    std::optional<QString> startSmartOrganize(const SpaceModels &models, const std::optional<QString> &groupId,
                                              const std::optional<QString> &instruction,
                                              const std::optional<QSet<QString>> &cardIds) override
    {
        // Starting a run needs the organize part itself, so this goes through organize() and not
        // the nullable lookup used for questions. Of the models, text and vision are handed over.
        return organize(m_c).startSmartOrganize(OrganizeModels{models.text, models.vision}, groupId, instruction,
                                                cardIds);
    }
    std::optional<QString> startSmartGroupRename(const QString &groupId,
                                                 std::shared_ptr<ModelProvider> provider) override
    {
        return groupAI(m_c).startSmartGroupRename(groupId, std::move(provider));
    }
    void presentRenameProposal(const RenameProposal &proposal) override
    {
        // The renaming part gets the proposal before the inspector opens, so the inspector does
        // not open ahead of what it is to show.
        m_c.renaming().presentRenameProposal(proposal);
        m_c.docks().openInspector();
    }

    void clearSearch() override { m_c.navigation().clearSearch(); }
    // Returns the feedback text of the reveal, or an empty string when the navigation gives none,
    // so a caller should read empty as no feedback.
    QString showSearchHits(const QStringList &orderedFileRefIds, const std::optional<RouterDecision> &decision,
                           const std::optional<QSet<QString>> &selectionOverride) override
    {
        Navigation &navigation = m_c.navigation();
        // The command's hits replace whatever the field searched for.
        navigation.clearSearch();
        // Revealed once: the hits as the search's own, and their feedback text from that same reveal.
        return navigation.applySearchProduced(SearchProduced{orderedFileRefIds, decision}, selectionOverride)
            .value_or(QString());
    }

    SystemFileActionPerforming &systemFileActions() const override
    {
        // Dereferenced without a check, here and in appDockSystem, so the services must hold both
        // objects before a command asks for them.
        return *m_c.context().services().systemFileActions;
    }
    AppDockSystemPerforming &appDockSystem() const override { return *m_c.context().services().appDockSystem; }
    void showCompareFiles(const QList<FileRefRecord> &refs) override { m_c.viewRequests().showCompareFiles(refs); }
    void previewFile(const QUrl &url) override { m_c.viewRequests().previewFile(url); }
    // Selects this one card, drops the selected association, then opens the inspector and the
    // island in that order. The result is read back from the view requests, so it tells whether
    // the island is visible, not merely that it was asked to open.
    bool previewCardInIsland(const QString &cardId) override
    {
        m_c.selection().selectCardsOnCanvas({cardId});
        m_c.selection().selectAssociationId(std::nullopt);
        m_c.docks().openInspector();
        m_c.viewRequests().openPreviewIsland();
        return m_c.viewRequests().previewIslandVisible();
    }
};

// Looks for the controller among the coordinator's direct children and otherwise makes one with
// the coordinator as parent. That parenting lets the next call find the same controller, and it
// ties the controller's lifetime to the coordinator's.
CommandController &commandController(SessionCoordinator &coordinator)
{
    if (auto *existing = coordinator.findChild<CommandController *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    return *new CommandController(std::make_unique<SessionCoordinator::CommandHost>(coordinator), &coordinator);
}

// Looks without creating: null means that no controller has been made for this coordinator yet, so
// callers must check the result. It suits callers that hold a const coordinator or must not bring
// the controller into being by asking.
const CommandController *existingCommandController(const SessionCoordinator &coordinator)
{
    return coordinator.findChild<CommandController *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace zelvo
