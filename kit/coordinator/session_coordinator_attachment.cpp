// Attaching the canvas view, revealing a file on it, and the calendar panel's tabs.

#include "kit/coordinator/session_coordinator.h"

#include "kit/canvas_model/canvas_view_port.h"
#include "kit/coordinator/canvas_preparation_lot.h"
#include "kit/coordinator/coordinator_log.h"
#include "kit/database/session_record.h"
#include "kit/plan/pending_semantics.h"
#include "kit/store/session_store.h"

#include <QPointer>

namespace zelvo {

QSet<QString> SessionCoordinator::pendingCardIds() const
{
    const std::vector<CardRecord> cards(m_snapshot.cards.cbegin(), m_snapshot.cards.cend());
    const std::vector<GroupRecord> groups(m_snapshot.groups.cbegin(), m_snapshot.groups.cend());
    return PendingSemantics::pendingCardIds(cards, groups, m_snapshot.refsById);
}

void SessionCoordinator::attach(CanvasViewPort *view)
{
    assertGuiThread();
    Q_ASSERT(view);
    setCanvasView(view);

    // The layers go to the lot before the host destroys the view, so a space left this way is never lost.
    connect(view, &CanvasViewPort::aboutToRetire, this, [this, guarded = QPointer<CanvasViewPort>(view)] {
        if (!guarded || m_canvasView != guarded)
            return;
        if (const std::shared_ptr<CanvasPreparationLot> lot = m_parkingLot.lock()) {
            parkCanvas(*lot);
            return;
        }
        qCInfo(lcCoordinator) << "[SessionCoordinator] canvas retired without a parking lot; its layers are released";
    });

    view->setPreferredCalendarPanelGroupId(m_preferredCalendarPanelGroupId);
    view->setCalendarPanelItemActivated([weak = m_self] {
        if (const auto self = weak.lock())
            self->showCalendarDetails();
    });
    if (m_calendarPanelHostingEnabled)
        view->hostCalendarPanel(m_calendarPanelHost.data());

    setStackBrowsePresentation(std::nullopt);
    view->hostStackBrowse(m_stackBrowseHost.data());

    const PreparedCardLayers layers = std::exchange(m_preparedAttachmentLayers, {});
    view->apply(m_snapshot, pendingCardIds(), {}, false, layers);

    try {
        if (const std::optional<QString> stored = m_sessionStore->session(m_sessionId).canvasViewport)
            view->setViewport(CanvasViewport::fromStoredJson(*stored), ViewportSource::Restore);
    } catch (const std::exception &) {
        // An unreadable or undecodable viewport leaves the view's own.
    }

    if (view->scale() != m_canvasScale)
        setCanvasScale(view->scale());
    if (view->showAllAssociations() != m_showAllAssociations) {
        view->setShowAllAssociations(m_showAllAssociations);
        view->refreshAssociationEdges();
    }
    view->setAssociationSelection(m_selectedAssociationId);

    if (const std::optional<QString> pending = m_pendingFileReveal) {
        setPendingFileReveal(std::nullopt);
        revealFileOnCanvas(*pending);
    }
}

void SessionCoordinator::revealFileOnCanvas(const QString &fileRefId)
{
    assertGuiThread();
    if (!m_canvasView) {
        setPendingFileReveal(fileRefId);
        return;
    }
    CanvasViewPort *view = m_canvasView.data();
    const QRectF bounds = view->bounds();
    if (bounds.width() == 0 || bounds.height() == 0) {
        // The latest request wins: the action reads the pending id when the layout arrives.
        setPendingFileReveal(fileRefId);
        view->setOnUsableLayout([weak = m_self, guarded = QPointer<CanvasViewPort>(view)] {
            const auto self = weak.lock();
            if (!self || !guarded || self->m_canvasView != guarded || !self->m_pendingFileReveal)
                return;
            self->revealFileOnCanvas(*self->m_pendingFileReveal);
        });
        return;
    }
    setPendingFileReveal(std::nullopt);
    view->setOnUsableLayout({});

    QStringList cardIds;
    for (const CardRecord &card : std::as_const(m_snapshot.cards)) {
        if (card.fileRefId == fileRefId)
            cardIds.append(card.id);
    }
    if (cardIds.isEmpty()) {
        setSelectedCardIds(view->setSelection({}, false));
        if (m_selectedGroupId)
            setSelectedGroupId(std::nullopt);
        else
            setSpatialSelectionGroupIds({});
        setSelectedAssociationId(std::nullopt);
        return;
    }

    for (const QString &cardId : std::as_const(cardIds))
        revealCardIfHidden(cardId);
    if (!m_canvasView)
        return;

    // Scroll within the part of the view the search island leaves free.
    const std::optional<QRectF> remembered = view->revealAreaOverride();
    if (const std::optional<QRectF> searchArea = view->searchRevealArea()) {
        const QRectF free = searchArea->intersected(view->bounds());
        if (!free.isNull() && !free.isEmpty())
            view->setRevealAreaOverride(free);
    }
    revealCardOnCanvas(cardIds.first());
    view->setRevealAreaOverride(remembered);

    if (m_selectedGroupId)
        return;
    setSelectedCardIds(view->setSelection(QSet<QString>(cardIds.cbegin(), cardIds.cend()), false));
    setSpatialSelectionGroupIds({});
    setSelectedAssociationId(std::nullopt);
}

void SessionCoordinator::revealCardOnCanvas(const QString &cardId)
{
    if (!m_canvasView)
        return;
    if (const std::optional<QRectF> frame = m_canvasView->renderedCardFrame(cardId, m_snapshot))
        m_canvasView->centerOnIfOffscreen(frame->center(), std::max(frame->width(), frame->height()) / 2, true);
}

void SessionCoordinator::showCalendarDetails()
{
    assertGuiThread();
    setInspectorOpen(true);
    setCalendarPanelTab(CalendarPanelTab::Details);
}

void SessionCoordinator::showCalendarFiles()
{
    assertGuiThread();
    setCalendarPanelTab(CalendarPanelTab::Files);
    setPreviewIslandOpen(false);
}

} // namespace zelvo
