#include "kit/commands/command_space.h"

#include "kit/history/operation_history_projection.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/understanding/understanding_models.h"

namespace zelvo {

const SpaceContext &CommandSpace::context() const { return coordinator().context(); }
EditGate &CommandSpace::editGate() const { return coordinator().editGate(); }
SnapshotPublisher &CommandSpace::publisher() const { return coordinator().publisher(); }
CanvasHistory &CommandSpace::history() const { return coordinator().history(); }
ViewLink &CommandSpace::viewLink() const { return coordinator().viewLink(); }
Selection &CommandSpace::selection() const { return coordinator().selection(); }
WatchAndIngest &CommandSpace::watching() const { return coordinator().watching(); }
GroupNotes &CommandSpace::groupNotes() const { return coordinator().groupNotes(); }
CardEditing &CommandSpace::cardEditing() const { return coordinator().cardEditing(); }
GroupEditing &CommandSpace::groupEditing() const { return coordinator().groupEditing(); }
AssociationEditing &CommandSpace::associationEditing() const { return coordinator().associationEditing(); }
BlockEditing &CommandSpace::blockEditing() const { return coordinator().blockEditing(); }
TransferEditing &CommandSpace::transferEditing() const { return coordinator().transferEditing(); }
FileTransfers &CommandSpace::transfers() const { return coordinator().transfers(); }
Audit &CommandSpace::audit() const { return coordinator().audit(); }
Docks &CommandSpace::docks() const { return coordinator().docks(); }
Renaming &CommandSpace::renaming() const { return coordinator().renaming(); }
ViewRequests &CommandSpace::viewRequests() const { return coordinator().viewRequests(); }
Navigation &CommandSpace::navigation() const { return coordinator().navigation(); }

std::optional<QString> CommandSpace::canvasUndoHint() const { return coordinator().canvasUndoHint(); }
void CommandSpace::showCanvasUndoHint(const QString &hint) const { coordinator().showCanvasUndoHint(hint); }
OperationHistoryProjection CommandSpace::operationHistory() const { return coordinator().operationHistory(); }

QCoro::Task<UnderstandingModels> CommandSpace::understandingModels() const
{
    co_return UnderstandingModels{};
}

const EditGate &spaceEditGate(const SessionCoordinator &space) { return space.editGate(); }

} // namespace zelvo
