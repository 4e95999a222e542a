// Attaching the canvas view, and what the view link reaches of the space.

#include "kit/coordinator/session_coordinator_part_host.h"

#include "kit/canvas_model/canvas_view_port.h"
#include "kit/plan/pending_semantics.h"
#include "kit/store/session_store.h"

#include <QPointer>

namespace zelvo {

/// The view link's window onto the space: each answer delegates to the coordinator's members.
class SessionCoordinator::ViewLinkHost final : public CoordinatorPartHost<ViewLink::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    std::optional<DatabaseStamp> publishedStamp() const override { return m_c.m_publisher->snapshotStamp(); }
    bool deferUntilIngestPlacement(std::function<void()> action) override
    {
        // The coordinator hands itself to a deferred action, while the view link's action takes
        // nothing, so the wrapper drops that argument. The returned bool passes through unchanged.
        return m_c.deferUntilIngestPlacement([action = std::move(action)](SessionCoordinator &) { action(); });
    }
};

std::unique_ptr<ViewLink::Host> SessionCoordinator::Hosts::makeViewLinkHost(SessionCoordinator &coordinator)
{
    return std::make_unique<ViewLinkHost>(coordinator);
}

QSet<QString> SessionCoordinator::pendingCardIds() const
{
    return PendingSemantics::pendingCardIds(m_snapshot.cards, m_snapshot.groups, m_snapshot.refsById);
}

void SessionCoordinator::attach(CanvasViewPort *view)
{
    assertGuiThread();
    // The assertion disappears where Qt assertions are compiled out, and the view is dereferenced
    // below, so callers must pass a non-null one.
    Q_ASSERT(view);
    m_viewLink->attach(view);

    m_viewRequests->hostPanelsIn(*view);

    m_viewLink->presentSnapshotOnAttach(pendingCardIds());

    // The flag is pushed and the association edges refreshed only when the two sides disagree.
    if (view->showAllAssociations() != m_selection->showAllAssociations()) {
        view->setShowAllAssociations(m_selection->showAllAssociations());
        view->refreshAssociationEdges();
    }
    view->setAssociationSelection(m_selection->selectedAssociationId());

    // Comes last, after the view is linked and the link has been told to present the snapshot with
    // its pending cards.
    m_viewRequests->revealPendingFile();
}

} // namespace zelvo
