// The coordinator's side of the related-files controller: what the relation scans and the related-files panel reach
// of the space.

#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/session_coordinator_part_host.h"

#include "kit/canvas_model/canvas_view_port.h"

#include <QMetaObject>

namespace zelvo {

/// The controller's window onto the space: each answer delegates to the coordinator's members.
class SessionCoordinator::RelatedFilesHost final : public CoordinatorPartHost<RelatedFiles::Host>
{
public:
    using CoordinatorPartHost::CoordinatorPartHost;

    // The returned function owns the cards and a handle to the database and captures nothing of
    // this host, so it can run later, away from the coordinator.
    std::function<QList<RelationGroupWithMembers>()> relationGroupsReader(QList<CardRecord> cards) const override
    {
        return [db = m_c.m_db, cards = std::move(cards)] { return SnapshotPublisher::loadRelationGroups(db, cards); };
    }
    void replaceRelationGroups(QList<RelationGroupWithMembers> groups) override
    {
        m_c.m_publisher->replaceRelationGroups(std::move(groups));
        // The view is given the current snapshot again, unanimated and with no invalidated
        // references, so that it draws the new groups. Without a view only the publisher's data
        // changes.
        if (m_c.m_canvasView)
            m_c.m_viewLink->showSnapshot(m_c.m_snapshot, m_c.pendingCardIds(), {}, false, {});
    }
    void rebuild(RebuildReason reason, bool animate) override { m_c.m_publisher->rebuild(reason, {}, animate); }
    // False means the action was not taken on and will not run from here, so the caller has to act
    // itself. True means it was queued behind the ingest, though it may still be dropped.
    bool runAfterIngestPlacement(std::function<void()> action) override
    {
        const FlowSlot &ingest = m_c.m_watching->ingestFlow();
        if (!m_c.m_editGate->isIngestPlacementInFlight() || !ingest.task())
            return false;
        // Once after this ingest ends, unless the coordinator is gone or a newer ingest (or none) took its place.
        const qint64 generation = ingest.generation();
        // The generation tells this ingest from a later one: registered at 7, the action is
        // dropped if the flow stands at 8 when the callback runs. The weak handle keeps the
        // waiting callback from prolonging the coordinator's life.
        ingest.whenFinished([weak = m_c.m_self, generation, action = std::move(action)] {
            const auto self = weak.lock();
            if (!self || self->m_watching->ingestFlow().generation() != generation)
                return;
            // Queued, so the action runs in a later turn and not inside the flow's finishing
            // callback. The coordinator can go in between, hence the second lock.
            QMetaObject::invokeMethod(
                self.get(),
                [weak, action] {
                    if (weak.lock())
                        action();
                },
                Qt::QueuedConnection);
        });
        return true;
    }
    bool expandGroupsAndShow(const QSet<QString> &groupIds) override
    {
        return m_c.m_cardEditing->expandGroupsOutsideStep(groupIds);
    }

    CanvasViewPort *canvasView() const override { return m_c.m_canvasView.data(); }
    const QSet<QString> &selectedCardIds() const override { return m_c.m_selection->selectedCardIds(); }
    void selectCardAlone(const QString &cardId, bool endsAssociationSelection) override
    {
        m_c.m_selection->selectCardsOnCanvas({cardId});
        if (endsAssociationSelection)
            m_c.m_selection->clearAssociationSelection();
    }
    // The canvas selection is cleared first and what the view answers is recorded as the selected
    // cards; without a view that is the empty set. The group is selected last, once the cards are
    // settled.
    void selectStackedGroup(const QString &groupId) override
    {
        CanvasViewPort *view = m_c.m_canvasView.data();
        m_c.m_selection->selectCards(view ? view->setSelection({}, false) : QSet<QString>());
        m_c.m_selection->selectGroup(groupId);
    }
    void previewFile(const QUrl &url) override { m_c.m_viewRequests->previewFile(url); }
};

std::unique_ptr<RelatedFiles::Host> SessionCoordinator::Hosts::makeRelatedFilesHost(SessionCoordinator &coordinator)
{
    return std::make_unique<RelatedFilesHost>(coordinator);
}

} // namespace zelvo
