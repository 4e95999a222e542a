// The coordinator's side of the view requests: what they reach of the space.

#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/session_coordinator_part_host.h"

#include "kit/canvas_model/canvas_view_port.h"
#include "kit/coordinator/core/snapshot_reload.h"

namespace zelvo {

/// The view requests' window onto the space: each answer delegates to the coordinator's members.
class SessionCoordinator::ViewRequestsHost final : public CoordinatorPartHost<ViewRequests::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    void rebuild(RebuildReason reason) override { m_c.m_publisher->rebuild(reason); }

    void removeCard(const QString &cardId) override { m_c.m_cardEditing->removeCard(cardId); }
    void toggleCardPreview(const QSet<QString> &cardIds) override { m_c.m_cardEditing->toggleCardPreview(cardIds); }

    bool hasSelectionMove() const override { return m_c.m_audit->selectionMove().has_value(); }
    void closeAuditDock() override { m_c.m_audit->closeAuditDock(); }
    const AppDockPresentation &appDockPresentation() const override { return m_c.m_docks->appDockPresentation(); }
    void openInspector() override { m_c.m_docks->openInspector(); }

    // Two places can hide a card, so both are asked in turn: the calendar placement is revealed
    // first, with no second argument given, then the related files get the same card id.
    void revealCardIfHidden(const QString &cardId) override
    {
        m_c.m_navigation->revealCalendarPlacement(cardId, std::nullopt);
        m_c.m_relatedFiles->revealCardIfHidden(cardId);
    }
    void selectRevealedCards(CanvasViewPort &view, const QSet<QString> &cardIds) override
    {
        // An empty set means clear everything, a filled set means select exactly these cards.
        // Either way the ids stored in the selection are the ones the view hands back from
        // setSelection, so the canvas and the selection state agree.
        Selection &selection = *m_c.m_selection;
        if (cardIds.isEmpty()) {
            selection.selectCards(view.setSelection({}, false));
            // With a group selected, deselectGroup ends that selection; otherwise the spatial
            // groups are emptied directly.
            if (selection.selectedGroupId())
                selection.deselectGroup();
            else
                selection.selectSpatialGroups({});
            selection.clearAssociationSelection();
            return;
        }
        // A selected group wins over revealed cards: this returns before the view is touched, so
        // neither side changes.
        if (selection.selectedGroupId())
            return;
        // Cards replace the other kinds of selection, so spatial groups and associations are
        // cleared after the cards are set.
        selection.selectCards(view.setSelection(cardIds, false));
        selection.selectSpatialGroups({});
        selection.clearAssociationSelection();
    }

    void revealCardOnCanvas(const QString &cardId) override { m_c.m_navigation->revealCardOnCanvas(cardId); }

    bool inspectorOpen() const override { return m_c.m_docks->inspectorOpen(); }
    bool isAuditDocked() const override { return m_c.m_audit->isAuditDocked(); }
    std::optional<QString> singleSelectedCardId() const override
    {
        // The kind is kept in a local because the pointer from get_if points into it. No card,
        // several cards or a group all give nullopt.
        const SelectionKind kind = m_c.m_selection->kind();
        if (const auto *single = std::get_if<SelectionKind::SingleCard>(&kind.value))
            return single->cardId;
        return std::nullopt;
    }

    QStringList placeDroppedRefs(const std::vector<FileRefRecord> &refs, QPointF origin, bool looseLayout) override
    {
        return m_c.m_watching->placeIngestedRefs(refs, origin, looseLayout);
    }
    void groupDroppedCards(const QSet<QString> &cardIds, const QString &name) override
    {
        m_c.m_groupEditing->moveCardsToNewGroup(cardIds, name, true);
    }
    void droppedCardsPlaced(const QStringList &cardIds) override { m_c.m_cardEditing->scheduleRelocate(cardIds); }
    QFuture<void> reloadSnapshot(RebuildReason reason, std::function<void()> then) override
    {
        SnapshotReloadRequest request;
        request.reason = reason;
        // An empty callback is left out, since calling an empty std::function throws.
        if (then)
            request.whenSettled.push_back(std::move(then));
        // The future has to be taken before the request is moved into the publisher; afterwards
        // this local no longer holds the request's state.
        QFuture<void> settled = request.settledFuture();
        m_c.m_publisher->requestReload(std::move(request));
        return settled;
    }
};

std::unique_ptr<ViewRequests::Host> SessionCoordinator::Hosts::makeViewRequestsHost(SessionCoordinator &coordinator)
{
    return std::make_unique<ViewRequestsHost>(coordinator);
}

} // namespace zelvo
