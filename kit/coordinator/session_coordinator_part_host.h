#pragma once

// What the coordinator's own files share: every part's header, the adapters onto the parts' hosts, and their one
// base. Each adapter answers its part's questions from the coordinator's members; the answers every part shares are
// given by the base once.

#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_host.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/audit/audit_selection_move.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/editing/association_editing.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/editing/transfer_editing.h"
#include "kit/coordinator/file_notes/file_notes.h"
#include "kit/coordinator/group_notes/group_notes.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/related_files/related_files.h"
#include "kit/coordinator/renaming/renaming.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/transfers/file_transfers.h"
#include "kit/coordinator/understanding/understanding_tasks.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/coordinator/watching/watch_and_ingest.h"

#include <concepts>
#include <memory>

namespace zelvo {

/// The adapters through which the parts reach the space, one per part that has a host. They are made before the
/// parts and go after them; each is made in the file that defines it.
struct SessionCoordinator::Hosts
{
    explicit Hosts(SessionCoordinator &coordinator);

    std::unique_ptr<SnapshotPublisher::Host> publisher;
    std::unique_ptr<ViewLink::Host> viewLink;
    std::unique_ptr<CanvasHistory::Host> history;
    std::unique_ptr<WatchAndIngest::Host> watching;
    std::unique_ptr<Selection::Host> selection;
    std::unique_ptr<RelatedFiles::Host> relatedFiles;
    std::unique_ptr<EditingCore::Host> editing;
    std::unique_ptr<ViewRequests::Host> viewRequests;
    std::unique_ptr<FileTransfers::Host> transfers;
    std::unique_ptr<Audit::Host> audit;
    std::unique_ptr<Navigation::Host> navigation;
    std::unique_ptr<Docks::Host> docks;
    std::unique_ptr<Renaming::Host> renaming;
    std::unique_ptr<SelectionMoveHost> selectionMove;

    static std::unique_ptr<SnapshotPublisher::Host> makePublisherHost(SessionCoordinator &coordinator);
    static std::unique_ptr<ViewLink::Host> makeViewLinkHost(SessionCoordinator &coordinator);
    static std::unique_ptr<CanvasHistory::Host> makeHistoryHost(SessionCoordinator &coordinator);
    static std::unique_ptr<WatchAndIngest::Host> makeWatchingHost(SessionCoordinator &coordinator);
    static std::unique_ptr<Selection::Host> makeSelectionHost(SessionCoordinator &coordinator);
    static std::unique_ptr<RelatedFiles::Host> makeRelatedFilesHost(SessionCoordinator &coordinator);
    static std::unique_ptr<EditingCore::Host> makeEditingHost(SessionCoordinator &coordinator);
    static std::unique_ptr<ViewRequests::Host> makeViewRequestsHost(SessionCoordinator &coordinator);
    static std::unique_ptr<FileTransfers::Host> makeTransfersHost(SessionCoordinator &coordinator);
    static std::unique_ptr<Audit::Host> makeAuditHost(SessionCoordinator &coordinator);
    static std::unique_ptr<Navigation::Host> makeNavigationHost(SessionCoordinator &coordinator);
    static std::unique_ptr<Docks::Host> makeDocksHost(SessionCoordinator &coordinator);
    static std::unique_ptr<Renaming::Host> makeRenamingHost(SessionCoordinator &coordinator);
    static std::unique_ptr<SelectionMoveHost> makeSelectionMoveHost(SessionCoordinator &coordinator);
};

/// Holds the coordinator the adapter answers from. The coordinator owns its parts, and so outlives every adapter.
template<typename Interface>
class CoordinatorPartHost : public Interface
{
public:
    explicit CoordinatorPartHost(SessionCoordinator &coordinator) : m_c(coordinator) {}

protected:
    SessionCoordinator &m_c;
};

/// A part that reads the published snapshot reads the publisher's.
template<typename Interface>
    requires std::derived_from<Interface, SpaceHost>
class CoordinatorPartHost<Interface> : public Interface
{
public:
    explicit CoordinatorPartHost(SessionCoordinator &coordinator) : m_c(coordinator) {}

    const CanvasSnapshot &publishedSnapshot() const final { return m_c.publisher().snapshot(); }

protected:
    SessionCoordinator &m_c;
};

} // namespace zelvo
