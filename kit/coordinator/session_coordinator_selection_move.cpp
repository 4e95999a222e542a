// The coordinator's side of the selection move and the flow move: what the audit controller reaches of the space to
// set them up.

#include "kit/coordinator/session_coordinator_part_host.h"

namespace zelvo {

/// The selection move's window onto the space: each answer delegates to the coordinator's members.
class SessionCoordinator::SelectionMoveFacadeHost final : public CoordinatorPartHost<SelectionMoveHost>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    SelectionKind selectionKind() const override
    {
        const Selection &selection = *m_c.m_selection;
        return SelectionKind::of(selection.selectedCardIds(), selection.selectedGroupId(),
                                 selection.spatialSelectionGroupIds(), selection.selectedAssociationId());
    }
    bool isComparing() const override { return !m_c.m_viewRequests->compareRefs().isEmpty(); }
    void showSelectionMoveDialog() override
    {
        m_c.m_docks->openInspector();
        m_c.m_viewRequests->closePreviewIsland();
    }
    void rememberStageDestination(const QString &blockId, const QString &stageId, const QString &directory) override
    {
        m_c.m_blockEditing->setStageDestination(blockId, stageId, directory);
    }
};

std::unique_ptr<SelectionMoveHost> SessionCoordinator::Hosts::makeSelectionMoveHost(SessionCoordinator &coordinator)
{
    return std::make_unique<SelectionMoveFacadeHost>(coordinator);
}

} // namespace zelvo
