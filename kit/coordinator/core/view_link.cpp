// The view link: attaching the canvas view, drawing on it, parking its layers, and storing its viewport.

#include "kit/coordinator/core/view_link.h"

#include "kit/base/clock.h"
#include "kit/base/named_pools.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/coordinator/core/canvas_preparation_lot.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/canvas_model/canvas_zoom.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/stored_viewport_writes.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>

#include <algorithm>
#include <utility>

namespace zelvo {

namespace {

constexpr bool viewLinkFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/core/view_link_fields.h"
#undef ZELVO_FIELD
};

/// Only the last viewport of a burst of changes is stored.
constexpr Clock::Duration viewportSaveDelay{500};

} // namespace

ViewLink::ViewLink(const SpaceContext &space, const EditGate &gate, Host &host, QObject *parent)
    : QObject(parent), m_space(space), m_gate(gate), m_host(host)
{
    assertGuiThread();
}

ViewLink::~ViewLink() = default;

void ViewLink::setSelf(std::weak_ptr<ViewLink> self) { m_self = std::move(self); }

bool ViewLink::isObserved(Field field) { return viewLinkFieldObserved[int(field)]; }

QString ViewLink::fieldName(Field field) { return fieldTableName(field); }

// Attachment ------------------------------------------------------------------------------------------------------

void ViewLink::attach(CanvasViewPort *view)
{
    assertGuiThread();
    Q_ASSERT(view);
    setCanvasView(view);

    // The layers go to the lot before the host destroys the view, so a space left this way is never lost.
    connect(view, &CanvasViewPort::aboutToRetire, this, [this, guarded = QPointer<CanvasViewPort>(view)] {
        if (!guarded || m_canvasView != guarded)
            return;
        // The last viewport of a burst is not lost when the space is left or its window closes within the delay.
        flushViewportSave();
        if (const std::shared_ptr<CanvasPreparationLot> lot = m_parkingLot.lock()) {
            park(*lot);
            return;
        }
        qCInfo(lcCoordinator) << "[SessionCoordinator] canvas retired without a parking lot; its layers are released";
    });
}

void ViewLink::presentSnapshotOnAttach(const QSet<QString> &pendingCardIds)
{
    assertGuiThread();
    Q_ASSERT(m_canvasView);
    CanvasViewPort *view = m_canvasView.data();
    const PreparedCardLayers layers = std::exchange(m_preparedAttachmentLayers, {});
    // A viewport known already is given to the view before the cards are: its first application then builds,
    // attaches and asks for the pictures of the cards it shows, not of those around the canvas origin.
    if (m_knownStoredViewport) {
        if (const std::optional<CanvasViewport> stored = storedViewport())
            view->presetFirstViewport(*stored);
    }
    if (PreparedCanvasAttach ahead = std::exchange(m_attachPreparation, {}))
        view->presetAttachPreparation(std::move(ahead));
    view->apply(m_host.publishedSnapshot(), pendingCardIds, {}, false, layers);

    // A viewport still on its way from the worker is put back once it is in (a small space opens at once, with its
    // viewport read on a worker meanwhile).
    if (!m_knownStoredViewport) {
        setStoredViewportRestorePending(true);
        readStoredViewport();
    }
    restoreStoredViewport();
}

void ViewLink::restoreStoredViewport()
{
    assertGuiThread();
    CanvasViewPort *view = m_canvasView.data();
    if (!view)
        return;
    // An unreadable or undecodable viewport leaves the view's own.
    if (const std::optional<CanvasViewport> stored = storedViewport())
        view->setViewport(*stored, ViewportSource::Restore);

    if (view->scale() != m_canvasScale)
        setCanvasScale(view->scale());
}

void ViewLink::showSnapshot(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
                            const QSet<QString> &invalidatedRefIds, bool animate, const PreparedCardLayers &layers)
{
    assertGuiThread();
    if (m_canvasView)
        m_canvasView->apply(snapshot, pendingCardIds, invalidatedRefIds, animate, layers);
}

void ViewLink::revealCard(const QString &cardId)
{
    assertGuiThread();
    if (!m_canvasView)
        return;
    if (const std::optional<QRectF> frame = m_canvasView->renderedCardFrame(cardId, m_host.publishedSnapshot()))
        m_canvasView->centerOnIfOffscreen(frame->center(), std::max(frame->width(), frame->height()) / 2, true);
}

// Prepared layers and parking ---------------------------------------------------------------------------------------

void ViewLink::adoptPreparedLayers(const PreparedCardLayers &layers) { setPreparedAttachmentLayers(layers); }

bool ViewLink::adoptParkedLayers(CanvasPreparationLot &lot)
{
    assertGuiThread();
    if (!m_preparedAttachmentLayers.isEmpty())
        return false;
    std::optional<CanvasPreparationLot::Entry> parked = lot.take(m_space.db().get(), m_space.sessionId());
    if (!parked)
        return false;
    setPreparedAttachmentLayers(parked->layers);
    return !parked->layers.isEmpty();
}

void ViewLink::setParkingLot(std::weak_ptr<CanvasPreparationLot> lot)
{
    assertGuiThread();
    m_parkingLot = std::move(lot);
}

void ViewLink::park(CanvasPreparationLot &lot)
{
    assertGuiThread();
    if (!m_canvasView)
        return;
    PreparedCardLayers layers = m_canvasView->takeLayersForParking();
    // A view without layers parks nothing, and an older entry of the space stays usable.
    if (layers.isEmpty())
        return;
    lot.park(m_space.db().get(), m_space.sessionId(), m_host.publishedSnapshot(), m_host.publishedStamp(),
             std::move(layers));
}

// Zoom --------------------------------------------------------------------------------------------------------------

bool ViewLink::zoomIn()
{
    assertGuiThread();
    if (!m_canvasView)
        return false;
    m_canvasView->zoomAboutCentre(m_canvasView->scale() * CanvasZoom::inFactor);
    return true;
}

bool ViewLink::zoomOut()
{
    assertGuiThread();
    if (!m_canvasView)
        return false;
    m_canvasView->zoomAboutCentre(m_canvasView->scale() * CanvasZoom::outFactor);
    return true;
}

bool ViewLink::zoomReset()
{
    assertGuiThread();
    if (!m_canvasView)
        return false;
    m_canvasView->zoomAboutCentre(CanvasZoom::resetScale);
    return true;
}

bool ViewLink::canZoomIn() const { return m_canvasScale < CanvasZoom::inLimit; }

bool ViewLink::canZoomOut() const { return m_canvasScale > CanvasZoom::outLimit; }

// Viewport ----------------------------------------------------------------------------------------------------------

void ViewLink::adoptStoredViewport(StoredViewportRead stored)
{
    assertGuiThread();
    setKnownStoredViewport(std::move(stored));
}

void ViewLink::readStoredViewport()
{
    assertGuiThread();
    if (m_knownStoredViewport || m_storedViewportReading)
        return;
    setStoredViewportReading(true);
    // A write asked for before this read is answered by `read` while on its way; one asked for after it makes the
    // link know its viewport, and the read is then dropped.
    runOffGuiThread(
        this, NamedPools::userInitiated(),
        [db = m_space.db(), sessionId = m_space.sessionId()] { return StoredViewportRead::read(db, sessionId); },
        [weak = m_self](const StoredViewportRead &read) {
            if (const auto self = weak.lock())
                self->storedViewportReadArrived(read);
        });
}

void ViewLink::storedViewportReadArrived(StoredViewportRead read)
{
    assertGuiThread();
    setStoredViewportReading(false);
    if (m_knownStoredViewport)
        return;
    setKnownStoredViewport(std::move(read));
    if (std::exchange(m_storedViewportRestorePending, false))
        restoreStoredViewport();
}

std::optional<CanvasViewport> ViewLink::storedViewport()
{
    assertGuiThread();
    // Only the link writes its space's viewport, so what it read ahead, read as the space opened or wrote last is
    // what the store holds. Until the read of a space opened without a read ahead (a small one, opened at once) is
    // in, the viewport is unknown: it is never read here.
    if (!m_knownStoredViewport) {
        readStoredViewport();
        return std::nullopt;
    }
    if (!m_knownStoredViewport->json)
        return std::nullopt;
    try {
        return CanvasViewport::fromStoredJson(*m_knownStoredViewport->json);
    } catch (const std::exception &) {
        return std::nullopt; // undecodable
    }
}

void ViewLink::viewDidChangeViewport(const CanvasViewport &viewport)
{
    assertGuiThread();
    // Moved by the user: a stored viewport still on its way no longer takes the view back.
    setStoredViewportRestorePending(false);
    setCanvasScale(viewport.scale);
    if (m_gate.isArchived())
        return;
    if (m_viewportSaveTask)
        m_viewportSaveTask.cancel();
    const TaskHandle task = TaskHandle::started();
    setViewportSaveTask(task);
    setPendingViewportSave(viewport);
    m_space.services().clock->schedule(viewportSaveDelay, [weak = m_self, task, viewport] {
        const auto self = weak.lock();
        if (self && !task.isCancelled()) {
            self->setPendingViewportSave(std::nullopt);
            self->persistViewport(viewport);
        }
        task.finish();
    });
}

void ViewLink::flushViewportSave()
{
    assertGuiThread();
    const std::optional<CanvasViewport> pending = std::exchange(m_pendingViewportSave, std::nullopt);
    if (!pending || !m_viewportSaveTask || m_viewportSaveTask.isCancelled() || m_viewportSaveTask.isFinished())
        return;
    m_viewportSaveTask.cancel();
    persistViewport(*pending);
}

void ViewLink::persistViewport(const CanvasViewport &viewport)
{
    assertGuiThread();
    if (m_host.deferUntilIngestPlacement([weak = m_self, viewport] {
            if (const auto self = weak.lock())
                self->persistViewport(viewport);
        }))
        return;
    if (m_gate.isArchived())
        return;
    QString text;
    try {
        text = viewport.toStoredJson();
    } catch (const std::exception &) {
        return; // a non-finite viewport is not stored
    }
    // Written on the viewport writer's worker, behind the writes asked for before; a read of the space's stored
    // viewport meanwhile answers this one. The link knows it at once.
    const OptStoredViewportRead before = m_knownStoredViewport;
    const StoredViewportRead written{text};
    setKnownStoredViewport(written);
    QFuture<bool> storing = StoredViewportWrites::submit(m_space.db(), m_space.sessionId(), text);
    // The application object as the context: the link may be gone when the write lands.
    storing.then(QCoreApplication::instance(), [weak = m_self, before, written](bool stored) {
        // The viewport on screen is unaffected by a failed write (logged); the next change tries again. Unless a
        // later viewport was asked for meanwhile, the link goes back to what the store still holds.
        const auto self = weak.lock();
        if (!stored && self && self->m_knownStoredViewport == written)
            self->setKnownStoredViewport(before);
    });
}

} // namespace zelvo
