#pragma once

// The relocation suggestions and runs of an open space, kept beside its coordinator, and placing a card in a group.

#include "kit/coordinator/relocation/relocation_rules.h"
#include "kit/coordinator/relocation/relocation_suggestions.h"

#include <QPointF>
#include <QSet>

#include <functional>

namespace zelvo {

class SessionCoordinator;

/// The space's relocation suggestions and runs, made on first use and owned by the coordinator (a child object, so
/// they go with it). Watch their own `changed` signal: the coordinator's does not cover them.
RelocationSuggestions &relocationSuggestions(SessionCoordinator &coordinator);
/// None until relocation was first used in the space.
const RelocationSuggestions *existingRelocationSuggestions(const SessionCoordinator &coordinator);

/// Gives the card a free place and a z-order inside the group (read fresh from the store) without changing its
/// group; false, logged, when the group is gone or a read or the write failed.
bool positionCardInGroup(SessionCoordinator &coordinator, const QString &cardId, const QString &leafId);
/// Gives each card a free place and a z-order inside its group as one placement after the other would, and moves
/// them all into their groups as one move, in one write transaction with the groups' re-layout; answers the cards
/// placed and moved. The groups must place in batch (`RelocationRules::placesInBatch`). Failures are logged; none
/// placed when the places or memberships failed, and the outcome says when only the re-layout did.
RelocationRules::GroupPlacementOutcome placeCardsInGroups(SessionCoordinator &coordinator,
                                 const QList<RelocationRules::GroupPlacementRequest> &requests);
/// `placeCardsInGroups` with the writes on a worker, the edit gate held until they landed: `finished` runs on the GUI
/// thread with what was written, inside one recorded step of the row `AcceptSuggestions` taken from the rows before
/// the writes, and answers that step's outcome. False when nothing was started (then `finished` never runs).
bool placeCardsInGroupsInBackground(
    SessionCoordinator &coordinator, const QList<RelocationRules::GroupPlacementRequest> &requests,
    std::function<CanvasStepOutcome(const RelocationRules::GroupPlacementOutcome &)> finished);
/// The first free slot for the card in the group; `inputs` adds extra rectangles, exclusions or a size (its size
/// function and trashed set are filled here, the trashed files from the published snapshot).
QPointF masonrySlot(SessionCoordinator &coordinator, const QString &cardId, const GroupRecord &group,
                    const QList<CardRecord> &cards, const QList<GroupRecord> &groups,
                    RelocationRules::SlotInputs inputs);

} // namespace zelvo
