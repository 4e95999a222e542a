/*
 * Forwards a view's calls to the one coordinator that the handle shares, so that views can reach
 * single parts without including the coordinator's header. Each accessor goes straight through the
 * shared pointer and keeps no state of its own. A default-constructed handle has no coordinator,
 * so callers test the handle before they use any accessor. Change notices take the same path, as a
 * Qt connection from the coordinator's signal to the caller's slot.
 */
#include "kit/coordinator/space_parts.h"

#include "kit/coordinator/session_coordinator.h"
#include "kit/history/operation_history_projection.h"

namespace zelvo {

// The result is a reference that does not share ownership: a caller that stores it must also keep
// a handle, or another owner of the coordinator, alive.
const SpaceContext &SpaceParts::context() const { return m_space->context(); }
EditGate &SpaceParts::editGate() const { return m_space->editGate(); }
SnapshotPublisher &SpaceParts::publisher() const { return m_space->publisher(); }
CanvasHistory &SpaceParts::history() const { return m_space->history(); }
ViewLink &SpaceParts::viewLink() const { return m_space->viewLink(); }
Selection &SpaceParts::selection() const { return m_space->selection(); }
WatchAndIngest &SpaceParts::watching() const { return m_space->watching(); }
RelatedFiles &SpaceParts::related() const { return m_space->related(); }
const FileNotes &SpaceParts::fileNotes() const { return m_space->fileNotes(); }
GroupNotes &SpaceParts::groupNotes() const { return m_space->groupNotes(); }
UnderstandingTasks &SpaceParts::understanding() const { return m_space->understanding(); }
CardEditing &SpaceParts::cardEditing() const { return m_space->cardEditing(); }
GroupEditing &SpaceParts::groupEditing() const { return m_space->groupEditing(); }
AssociationEditing &SpaceParts::associationEditing() const { return m_space->associationEditing(); }
BlockEditing &SpaceParts::blockEditing() const { return m_space->blockEditing(); }
TransferEditing &SpaceParts::transferEditing() const { return m_space->transferEditing(); }
Docks &SpaceParts::docks() const { return m_space->docks(); }
ViewRequests &SpaceParts::viewRequests() const { return m_space->viewRequests(); }
Navigation &SpaceParts::navigation() const { return m_space->navigation(); }
FileTransfers &SpaceParts::transfers() const { return m_space->transfers(); }
Audit &SpaceParts::audit() const { return m_space->audit(); }
Renaming &SpaceParts::renaming() const { return m_space->renaming(); }

OperationHistoryProjection SpaceParts::operationHistory() const { return m_space->operationHistory(); }
bool SpaceParts::hasActionInFlight() const { return m_space->hasActionInFlight(); }
QString SpaceParts::spaceName() const { return m_space->spaceName(); }
void SpaceParts::showCanvasUndoHint(const QString &hint) const { m_space->showCanvasUndoHint(hint); }

QMetaObject::Connection SpaceParts::onChanged(const QObject *context, std::function<void()> slot) const
{
    Q_ASSERT(m_space);
    // The connection holds the sender by raw pointer, so it does not keep the space alive. Qt
    // drops it when either the coordinator or the context object is destroyed.
    return QObject::connect(m_space.get(), &SessionCoordinator::changed, context, std::move(slot));
}

} // namespace zelvo
