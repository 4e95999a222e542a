// The coordinator's side of the navigation: what revealing and searching reach of the space.

#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/session_coordinator_part_host.h"

#include "kit/canvas_model/canvas_view_port.h"

namespace zelvo {

/// The navigation's window onto the space: each answer delegates to the coordinator's members.
class SessionCoordinator::NavigationHost final : public CoordinatorPartHost<Navigation::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    // Null while no canvas view is attached, so callers must check it before use.
    CanvasViewPort *canvasView() const override { return m_c.m_canvasView.data(); }
    void rebuild(RebuildReason reason, bool animate) override { m_c.m_publisher->rebuild(reason, {}, animate); }

    std::optional<QString> selectedGroupId() const override { return m_c.m_selection->selectedGroupId(); }
    // Leaves the given cards as the whole selection: the group selection is emptied and the
    // association selection ended, so neither lingers beside the new cards. An empty set therefore
    // clears all three.
    void selectCards(const QSet<QString> &cardIds) override
    {
        m_c.m_selection->selectCardsOnCanvas(cardIds);
        m_c.m_selection->selectSpatialGroups({});
        m_c.m_selection->clearAssociationSelection();
    }
    void adoptGroupSelection(const QString &groupId) override { m_c.m_selection->adoptGroupSelection(groupId); }

    bool focusCardInStackBrowse(const QString &cardId) override
    {
        return m_c.m_relatedFiles->focusCardInStackBrowse(cardId);
    }
    void revealCardIfHidden(const QString &cardId) override { m_c.m_relatedFiles->revealCardIfHidden(cardId); }
    std::optional<QString> thumbnailStackHiding(const QString &cardId) const override
    {
        return m_c.m_relatedFiles->thumbnailStackHiding(cardId);
    }
    // The underlying edit is a toggle, so this is meant for a collapsed group: called on one that
    // is already open, it would collapse it and answer false. False also comes back when the group
    // may not be toggled, in which case nothing was changed.
    bool expandGroupAsStep(const QString &groupId) override
    {
        if (!m_c.m_cardEditing->canToggleGroupCollapsed(groupId))
            return false;
        m_c.m_cardEditing->toggleGroupCollapsed(groupId);
        const QList<GroupRecord> &groups = m_c.m_snapshot.groups;
        // The answer is read from the snapshot after the toggle, not assumed from the call, so it
        // relies on the toggle having updated the snapshot before it returns. A group no longer in
        // the snapshot counts as not expanded.
        const auto group = std::find_if(groups.cbegin(), groups.cend(),
                                        [&](const GroupRecord &g) { return g.id == groupId; });
        return group != groups.cend() && !group->collapsed;
    }

    void showCalendarFilesOf(const QString &blockId) override
    {
        m_c.m_viewRequests->followFocusedCalendarBlock(blockId);
    }
    void reflowFlowBlock(const QString &blockId) override { m_c.m_editingCore->reflowFlowBlock(blockId); }

    void persistViewportNow(const CanvasViewport &viewport) override
    {
        // The pending save is cancelled before the new write, since it could otherwise run later
        // and put an older viewport over this one.
        if (const TaskHandle &pending = m_c.m_viewLink->viewportSaveTask())
            pending.cancel();
        m_c.m_viewLink->persistViewport(viewport);
    }
};

std::unique_ptr<Navigation::Host> SessionCoordinator::Hosts::makeNavigationHost(SessionCoordinator &coordinator)
{
    return std::make_unique<NavigationHost>(coordinator);
}

} // namespace zelvo
