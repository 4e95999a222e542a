// AI organize of an open space: the run's state, the dissolve preview and the decisions on the pending proposal.

#include "kit/coordinator/organize/organize.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/skills/organize_proposal.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <memory>

namespace zelvo {

namespace {

// Built from the same rows as `Field`, so a field's enum value is its index here.
constexpr bool organizeFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/organize/organize_fields.h"
#undef ZELVO_FIELD
};

/// The history label of grouping chosen cards.
constexpr const char *organizeCardsLabelText = QT_TRANSLATE_NOOP("Kit", "AI 分组");
// Only marked for translation here; `KitLocalization::text` looks it up when it is shown.
constexpr const char *organizeTargetsMissingText = QT_TRANSLATE_NOOP("Kit", "方案涉及的内容已不在画布上，未做任何改动");

} // namespace

// `m_host` is bound to what `m_ownedHost` holds, so the owner must stay declared before the
// reference.
Organize::Organize(std::unique_ptr<Host> host, QObject *parent)
    : QObject(parent), m_ownedHost(std::move(host)), m_host(*m_ownedHost)
{
    assertGuiThread();
    Q_ASSERT(m_ownedHost);
    // The coordinator owns the part as a child; its flows only need to see when it is gone.
    m_self = std::shared_ptr<Organize>(this, [](Organize *) {});
    m_runFlow.setOwner(m_self);
    m_chooseFlow.setOwner(m_self);
}

Organize::~Organize()
{
    // Goes before the cancels, so that a flow they wake finds no part to resume into and a late
    // materialization callback fails its `lock`.
    m_self.reset();
    m_chooseFlow.cancel();
    m_runFlow.cancel();
}

bool Organize::isObserved(Field field) { return organizeFieldObserved[int(field)]; }

QString Organize::fieldName(Field field) { return fieldTableName(field); }

std::optional<SubdivideTarget> Organize::organizeSubdivideTarget() const
{
    assertGuiThread();
    if (const auto *target = m_organizeScopeTarget ? std::get_if<SubdivideTarget>(&*m_organizeScopeTarget) : nullptr)
        return *target;
    return std::nullopt;
}

// An empty set is still a value: none means the run was not started on chosen cards, so callers
// test `has_value` and not emptiness.
std::optional<QSet<QString>> Organize::organizePartitionCardIds() const
{
    assertGuiThread();
    if (const auto *target =
            m_organizeScopeTarget ? std::get_if<OrganizeCardsTarget>(&*m_organizeScopeTarget) : nullptr)
        return target->cardIds;
    return std::nullopt;
}

std::optional<qint64> Organize::organizeMultiReferenceSkippedCount() const
{
    assertGuiThread();
    if (m_organizeMultiReferenceSkippedRefIds.isEmpty())
        return std::nullopt;
    return m_organizeMultiReferenceSkippedRefIds.size();
}

QStringList Organize::proposalDissolveGroupNames() const
{
    assertGuiThread();
    QStringList names;
    if (!m_organizeProposal)
        return names;
    // A subdivision replaces the children of the split group, so they are read from the snapshot
    // instead of being worked out from the proposal.
    if (const std::optional<SubdivideTarget> target = organizeSubdivideTarget()) {
        const QList<GroupRecord> &groups = m_host.publishedSnapshot().groups;
        for (const GroupRecord &child : GroupHierarchy::children(target->groupId, groups))
            names.append(child.name);
        return names;
    }
    for (const GroupRecord &group : m_host.doomedGroups(*m_organizeProposal))
        names.append(group.name);
    return names;
}

// Two groups of the same name give two entries, so the size counts groups, not distinct names. The
// list is built anew on each call.
qint64 Organize::proposalDissolveGroupCount() const { return proposalDissolveGroupNames().size(); }

// The field is written before the host is called, since the right dock is to follow the new state.
// A bare setter call would leave the dock behind.
void Organize::publishProgress(const OptOrganizeProgress &progress)
{
    setOrganizeProgress(progress);
    m_host.reconcileRightDockForAudit();
}

void Organize::publishProposal(const OptOrganizeProposal &proposal)
{
    setOrganizeProposal(proposal);
    m_host.reconcileRightDockForAudit();
}

void Organize::renameProposalGroup(const QString &groupId, const QString &name)
{
    assertGuiThread();
    if (!m_organizeProposal)
        return;
    // Edited as a copy and published again, so that the change goes through the setter and its
    // notification; editing the member in place would pass both by.
    OrganizeProposal next = *m_organizeProposal;
    const auto found = std::find_if(next.groups.begin(), next.groups.end(),
                                    [&](const OrganizeProposal::Group &group) { return group.id == groupId; });
    if (found == next.groups.end())
        return;
    // As typed: a name left blank is named when its group is made.
    found->name = name;
    publishProposal(next);
}

void Organize::acceptProposal()
{
    assertGuiThread();
    if (!m_organizeProposal)
        return;
    if (const std::optional<SubdivideTarget> target = organizeSubdivideTarget()) {
        acceptSubdivision(*target);
        return;
    }
    // The callback may run on a later turn, when the member can already hold another proposal or
    // none, so it keeps this copy to compare with.
    const OrganizeProposal proposal = *m_organizeProposal;
    // Read now and captured by value, so the label does not depend on the scope target at the time
    // it is asked for.
    const bool chosenCards = organizePartitionCardIds().has_value();
    const auto label = [chosenCards](const OrganizeProposal &filtered) {
        if (chosenCards)
            return KitLocalization::text(organizeCardsLabelText);
        // Nested groups are not counted: two top-level groups, one of them with three subgroups,
        // give 2.
        const qint64 topLevel = std::count_if(filtered.groups.cbegin(), filtered.groups.cend(),
                                              [](const OrganizeProposal::Group &group) { return !group.parentId; });
        return TimelineLocalization::acceptOrganization(topLevel);
    };
    // A strong handle would not keep the part alive, as its deleter does nothing. The weak one
    // stops locking once the destructor has reset `m_self`.
    const std::weak_ptr<Organize> self = m_self;
    m_host.materializeProposalInBackground(proposal, label, CanvasOperationKind::Organize, organizePartitionCardIds(),
                                           [self, proposal](const ProposalMaterialization &result) {
                                               if (const std::shared_ptr<Organize> part = self.lock())
                                                   part->finishAccept(proposal, result);
                                           });
}

// Only an applied result may clear the proposal; the other two leave it pending, so the user can
// accept again or cancel.
void Organize::finishAccept(const OrganizeProposal &accepted, const ProposalMaterialization &result)
{
    assertGuiThread();
    switch (result.result) {
    case ProposalMaterialization::Result::Applied:
        // An interrupted step gets no hint about skipped files, even when the count is above 0.
        if (result.skippedCount > 0 && !result.interrupted)
            m_host.showCanvasHint(CanvasFeedbackLocalization::multiReferenceSkipped(result.skippedCount));
        // A proposal that came while the accepted one was written waits for its own decision.
        if (!m_organizeProposal || *m_organizeProposal == accepted)
            clearAcceptedState();
        break;
    case ProposalMaterialization::Result::TargetsMissing: {
        const QString text = KitLocalization::text(organizeTargetsMissingText);
        m_host.setLastCommandMessage(text);
        m_host.showCanvasHint(text);
        break;
    }
    case ProposalMaterialization::Result::NotApplied:
        break;
    }
}

// Needs a pending proposal, which is dereferenced unchecked; `acceptProposal` has tested it.
// Unlike the other accept, this one has its result when the host call returns.
void Organize::acceptSubdivision(const SubdivideTarget &target)
{
    const std::optional<SubdivisionMaterialization> result = m_host.materializeSubdivision(
        *m_organizeProposal, target.groupId, m_organizeMultiReferenceSkippedRefIds);
    if (!result) {
        // The proposal waits, so the user can set the group right and accept again.
        if (const std::optional<QString> message = m_host.lastCommandMessage(); message && !message->isEmpty())
            m_host.showCanvasHint(*message);
        return;
    }
    // This empties the stored scope target, yet `target` stays valid for the hint below because
    // `acceptProposal` passes its own copy.
    clearAcceptedState();
    m_host.showCanvasHint(
        CanvasFeedbackLocalization::subdivisionApplied(target.groupName, result->childCount, result->dissolvedCount));
}

// The proposal goes first: `fieldChanged` is emitted synchronously, and a listener seeing a
// proposal without its scope target would take it for one over the whole space.
void Organize::clearAcceptedState()
{
    publishProposal(std::nullopt);
    setOrganizeTruncatedCount(std::nullopt);
    setOrganizeMultiReferenceSkippedRefIds({});
    setOrganizeScopeTarget(std::nullopt);
}

void Organize::cancelProposal()
{
    assertGuiThread();
    publishProposal(std::nullopt);
    publishProgress(std::nullopt);
    setOrganizeScopeTarget(std::nullopt);
    // The lines above only empty fields. Stopping a run that still works is left to `endOrganize`,
    // which closing the dock leads to.
    m_host.closeAuditDock();
}

void Organize::endOrganize()
{
    assertGuiThread();
    // Cancelling the run keeps a pending proposal, so that is dropped separately.
    cancelOrganize();
    publishProposal(std::nullopt);
}

} // namespace zelvo
