#pragma once

// The AI organize of a coordinator's space, made with the coordinator's window onto it on first use.

#include "kit/coordinator/organize/organize.h"

namespace zelvo {

class SessionCoordinator;

/// The space's organize state and its decisions on the pending proposal.
Organize &organize(SessionCoordinator &coordinator);
/// None until organize was first used in the space.
const Organize *existingOrganize(const SessionCoordinator &coordinator);

/// Every proposal-shaped result of the space lands through these, whether accepted in the audit dock or applied as a
/// command: the canvas editing's one recorded step, then the groups it made brought into view (at the same zoom) and
/// the relocation suggestions that no longer hold dropped.
ProposalMaterialization materializeProposalRevealed(SessionCoordinator &coordinator, const OrganizeProposal &proposal,
                                                    const std::function<QString(const OrganizeProposal &)> &undoLabel,
                                                    CanvasOperationKind kind,
                                                    const std::optional<QSet<QString>> &scopeCardIds);
/// As `materializeProposalRevealed`, with the planning and the writes on the edits' write thread while the edit gate
/// holds other edits off: `finished` runs with the result once the groups were revealed (at once when refused at
/// once, else on a later turn; not when the space is gone by then).
void materializeProposalRevealedInBackground(SessionCoordinator &coordinator, const OrganizeProposal &proposal,
                                             const std::function<QString(const OrganizeProposal &)> &undoLabel,
                                             CanvasOperationKind kind,
                                             const std::optional<QSet<QString>> &scopeCardIds,
                                             std::function<void(const ProposalMaterialization &)> finished);
/// One group of every card of the files, as `GroupEditing::materializeCreateGroupInBackground` makes it, with the edit
/// gate held as above; `finished` runs with the result (its one created group the one made).
void materializeCreateGroupInBackground(SessionCoordinator &coordinator, const QString &name,
                                        const QSet<QString> &fileRefIds,
                                        std::function<void(const ProposalMaterialization &)> finished);
/// The split of one group, as `materializeProposalRevealed`; the suggestions are looked over even when it was
/// refused or stopped half way.
std::optional<SubdivisionMaterialization> materializeSubdivisionRevealed(SessionCoordinator &coordinator,
                                                                         const OrganizeProposal &proposal,
                                                                         const QString &groupId,
                                                                         const QSet<QString> &multiReferenceRefIds);

} // namespace zelvo
