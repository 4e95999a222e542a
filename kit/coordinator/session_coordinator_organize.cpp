// The organize part's window onto the space: the canvas editing that makes proposals real, the dissolve preview,
// the command message and hint, the audit dock and the relocation suggestions.

#include "kit/coordinator/session_coordinator_organize.h"

#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/session_coordinator_part_host.h"
#include "kit/coordinator/session_coordinator_relocation.h"
#include "kit/understanding/understanding_batch_callbacks.h"

namespace zelvo {

namespace {

/// Each answer delegates to the coordinator, which owns organize and so outlives this host.
class OrganizeSpaceHost final : public CoordinatorPartHost<Organize::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    // The host only forwards; the gate, the reveal and the scrubbing of suggestions come from the
    // free function, so proposals applied from elsewhere get the same treatment.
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
        return materializeSubdivisionRevealed(m_c, proposal, groupId, multiReferenceRefIds);
    }
    QList<GroupRecord> doomedGroups(const OrganizeProposal &proposal) const override
    {
        return m_c.groupEditing().doomedGroups(proposal);
    }
    const QSet<QString> &selectedCardIds() const override { return m_c.editingCore().host().selectedCardIds(); }
    std::optional<QString> lastCommandMessage() const override { return m_c.lastCommandMessage(); }
    void setLastCommandMessage(const QString &message) override
    {
        m_c.editingCore().host().showCommandMessage(message);
    }
    void clearLastCommandMessage() override { m_c.editingCore().host().clearCommandMessage(); }
    qint64 canvasUndoHintSerial() const override { return m_c.canvasUndoHintSerial(); }
    void showCanvasHint(const QString &hint, const std::optional<QString> &detail) override
    {
        m_c.showCanvasUndoHint(hint, std::nullopt, detail);
    }
    void closeAuditDock() override { m_c.audit().closeAuditDock(); }
    // Passes the dock's present state, so the same call serves after the audit dock opened and
    // after it closed.
    void reconcileRightDockForAudit() override { m_c.viewRequests().followAuditDock(m_c.audit().isAuditDocked()); }

    bool isArchived() const override { return m_c.editGate().isArchived(); }
    // Whether an order change is available now stands here for edits in general.
    bool acceptsEdits() const override { return m_c.editGate().orderChangeAvailability().isAvailable(); }
    // Running work is not the only thing that counts as busy: a rename error still held, or an
    // apply summary still present, keeps this true after the work itself has ended.
    bool otherFlowBusy() const override
    {
        return m_c.hasRenameOrOrganizeInFlight() || m_c.renaming().renameError()
            || m_c.audit().applyResultSummary().has_value();
    }
    QSet<QString> collapsedHiddenCardIdsOutsideStackBrowse() const override
    {
        return m_c.viewRequests().collapsedHiddenCardIdsOutsideStackBrowse();
    }
    std::shared_ptr<DatabaseQueue> db() const override { return m_c.editingCore().db(); }
    QString sessionId() const override { return m_c.editingCore().sessionId(); }
    UnderstandingBatchCallbacks understandingCallbacks() override { return m_c.understanding().batchCallbacks(); }
    void scheduleRelationScan() override { m_c.related().scheduleRelationScan(); }
    // Gives an empty function when the services have no chooser, so the caller must test it before
    // calling. Otherwise the result owns a copy of the chooser and refers to neither this host nor
    // the coordinator. The choice is made anew at each call, not when the function is handed out.
    std::function<OrganizeModels()> modelChooser() const override
    {
        std::function<SpaceModels()> choose = m_c.context().services().chooseModels;
        if (!choose)
            return {};
        return [choose = std::move(choose)] {
            const SpaceModels models = choose();
            return OrganizeModels{models.text, models.vision};
        };
    }
};

/// Brings the groups just made into view, each at the frame the canvas draws it with.
void organizeRevealMadeGroups(SessionCoordinator &coordinator, const QList<std::pair<QString, QRectF>> &groups)
{
    // With nothing made there is nothing to bring into view, and the viewport stays where the user
    // left it.
    if (groups.isEmpty())
        return;
    Navigation &navigation = coordinator.navigation();
    QList<std::pair<std::optional<QString>, QRectF>> targets;
    // The laid-out frame is only the starting point: navigation answers with the frame to reveal
    // for that group. Two made groups give two targets in the same order, handed over in one call
    // so that they are revealed together rather than one after the other.
    for (const auto &[groupId, laidOut] : groups)
        targets.append({groupId, navigation.revealFrame(groupId, laidOut)});
    navigation.revealMaterializedGroups(targets);
}

/// After a proposal landed: suggestions that no longer hold go, and the new groups come into view.
void organizeProposalLanded(SessionCoordinator &coordinator, const ProposalMaterialization &result)
{
    // Any result but Applied leaves both the suggestions and the viewport untouched.
    if (result.result != ProposalMaterialization::Result::Applied)
        return;
    relocationSuggestions(coordinator).scrubPendingSuggestions();
    organizeRevealMadeGroups(coordinator, result.createdGroups);
}

/// Starts a materialization whose writes run on a worker and holds the edit gate until it landed: `landed` runs
/// with the result, at once when it was refused at once, else on a later turn once the gate opened again.
void materializeHoldingGate(
    SessionCoordinator &coordinator,
    const std::function<std::optional<ProposalMaterialization>(std::function<void(const ProposalMaterialization &)>)>
        &start,
    std::function<void(const ProposalMaterialization &)> landed)
{
    // `start` must either return a result and never call its callback, or return nothing and call
    // the callback exactly once, on the GUI thread. Doing both would run `landed` twice and end a
    // background edit that was never begun.
    assertOnGuiThread("SessionCoordinator");
    Q_ASSERT(start && landed);
    EditGate &gate = coordinator.editGate();
    // `landed` is copied into the callback, because the immediate path below still needs its own.
    // The gate is held by reference, so the callback must not run once the coordinator is gone.
    // Ending the background edit comes first, so whatever `landed` does is not turned away by the
    // very edit that has just finished.
    const std::optional<ProposalMaterialization> atOnce = start([&gate, landed](const ProposalMaterialization &result) {
        gate.endBackgroundEdit();
        landed(result);
    });
    // A value here means the outcome is already known, for example a refusal. The gate was not
    // taken on this path, so it must not be released either.
    if (atOnce) {
        landed(*atOnce);
        return;
    }
    // Held before the event loop runs again: no other edit comes between the rows the groups were planned on and
    // the writes, and the writes end (on a later turn) before the gate opens.
    gate.beginBackgroundEdit();
}

} // namespace

// The blocking form: the materialization is over when the call returns, so no background edit is
// held on the gate. The result is returned whatever it was, while the follow-up acts only on an
// applied one.
ProposalMaterialization materializeProposalRevealed(SessionCoordinator &coordinator, const OrganizeProposal &proposal,
                                                    const std::function<QString(const OrganizeProposal &)> &undoLabel,
                                                    CanvasOperationKind kind,
                                                    const std::optional<QSet<QString>> &scopeCardIds)
{
    assertOnGuiThread("SessionCoordinator");
    const ProposalMaterialization result =
        coordinator.groupEditing().materializeProposal(proposal, undoLabel, kind, scopeCardIds);
    organizeProposalLanded(coordinator, result);
    return result;
}

void materializeProposalRevealedInBackground(SessionCoordinator &coordinator, const OrganizeProposal &proposal,
                                             const std::function<QString(const OrganizeProposal &)> &undoLabel,
                                             CanvasOperationKind kind,
                                             const std::optional<QSet<QString>> &scopeCardIds,
                                             std::function<void(const ProposalMaterialization &)> finished)
{
    // The first lambda may capture by reference because it is called before this function returns.
    // The second outlives the call, so it owns `finished` and refers only to the coordinator.
    // Inside it the reveal precedes `finished`, which can thus count on suggestions and viewport
    // being up to date.
    materializeHoldingGate(
        coordinator,
        [&](std::function<void(const ProposalMaterialization &)> landed) {
            return coordinator.groupEditing().materializeProposalInBackground(proposal, undoLabel, kind, scopeCardIds,
                                                                              std::move(landed));
        },
        [&coordinator, finished = std::move(finished)](const ProposalMaterialization &result) {
            organizeProposalLanded(coordinator, result);
            finished(result);
        });
}

void materializeCreateGroupInBackground(SessionCoordinator &coordinator, const QString &name,
                                        const QSet<QString> &fileRefIds,
                                        std::function<void(const ProposalMaterialization &)> finished)
{
    // `finished` is passed on directly, without the landing step of a proposal: from here the new
    // group is not brought into view and the relocation suggestions are not scrubbed. A caller
    // that wants either must do it in `finished`.
    materializeHoldingGate(
        coordinator,
        [&](std::function<void(const ProposalMaterialization &)> landed) {
            return coordinator.groupEditing().materializeCreateGroupInBackground(name, fileRefIds, std::move(landed));
        },
        std::move(finished));
}

std::optional<SubdivisionMaterialization> materializeSubdivisionRevealed(SessionCoordinator &coordinator,
                                                                         const OrganizeProposal &proposal,
                                                                         const QString &groupId,
                                                                         const QSet<QString> &multiReferenceRefIds)
{
    assertOnGuiThread("SessionCoordinator");
    const std::optional<SubdivisionMaterialization> result =
        coordinator.groupEditing().materializeSubdivision(proposal, groupId, multiReferenceRefIds);
    // Placed before the result is examined, so that it also runs when no value came back. The
    // reveal below needs a value, and does nothing if its list of created groups is empty.
    relocationSuggestions(coordinator).scrubPendingSuggestions();
    if (result)
        organizeRevealMadeGroups(coordinator, result->createdGroups);
    return result;
}

// One organize exists per coordinator, and the coordinator's child list is the only record of it
// kept here: the first call makes it, and a second call finds that same object. The search stays
// with direct children, so one nested deeper would not be picked up.
Organize &organize(SessionCoordinator &coordinator)
{
    if (auto *existing = coordinator.findChild<Organize *>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    // Passing the coordinator as parent does two things: it gives the coordinator ownership, so
    // nobody else may delete the object, and it makes the object findable by the next call.
    // Without the parent, each call would make another. The host belongs to the organize and goes
    // with it.
    auto *made = new Organize(std::make_unique<OrganizeSpaceHost>(coordinator), &coordinator);
    return *made;
}

// Looks without creating, so a mere question does not bring organize into being; callers must
// handle null.
const Organize *existingOrganize(const SessionCoordinator &coordinator)
{
    return coordinator.findChild<Organize *>(QString(), Qt::FindDirectChildrenOnly);
}

} // namespace zelvo
