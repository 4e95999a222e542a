// Parking a space's canvas when the user leaves it, and preparing the canvas of a space about to open.

#include "kit/coordinator/session_coordinator.h"

#include "kit/base/named_pools.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/coordinator/canvas_preparation.h"
#include "kit/coordinator/canvas_preparation_lot.h"
#include "kit/coordinator/coordinator_log.h"
#include "kit/database/database_queue.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace zelvo {

namespace {

/// The pool of work the user waits for.
QThreadPool &userInitiatedPool() { return NamedPools::userInitiated(); }

/// Frees layers of a cancelled preparation in a later turn of the GUI thread, never inside the preparing flow.
void releaseOnGuiThread(const std::shared_ptr<CanvasLayerService> &service, PreparedCardLayers layers)
{
    if (layers.isEmpty())
        return;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [service, layers = std::move(layers)]() mutable { service->releasePreparedLayers(std::move(layers)); },
        Qt::QueuedConnection);
}

} // namespace

SessionCoordinator::BrowsingSnapshot
SessionCoordinator::prepareBrowsingSnapshot(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                                            const std::optional<CanvasSnapshot> &reusing,
                                            const std::optional<DatabaseStamp> &stamp)
{
    const std::optional<DatabaseStamp> before = DatabaseStamp::read(*db);
    if (reusing && stamp && before && *before == *stamp)
        return {*reusing, before};
    CanvasSnapshot loaded = loadSnapshot(db, sessionId);
    const std::optional<DatabaseStamp> after = DatabaseStamp::read(*db);
    // A write that landed during the load leaves the snapshot unstamped, so nobody reuses it later.
    if (before && after && *before == *after)
        return {std::move(loaded), before};
    return {std::move(loaded), std::nullopt};
}

void SessionCoordinator::parkCanvas(CanvasPreparationLot &lot)
{
    assertGuiThread();
    if (!m_canvasView)
        return;
    PreparedCardLayers layers = m_canvasView->takeLayersForParking();
    // A view without layers parks nothing, and an older entry of the space stays usable.
    if (layers.isEmpty())
        return;
    lot.park(m_db.get(), m_sessionId, m_snapshot, m_snapshotStamp, std::move(layers));
}

void SessionCoordinator::setParkingLot(std::weak_ptr<CanvasPreparationLot> lot)
{
    assertGuiThread();
    m_parkingLot = std::move(lot);
}

std::optional<PreparedWorkspaceCanvas> SessionCoordinator::takeParkedCanvas(const std::shared_ptr<DatabaseQueue> &db,
                                                                            const QString &sessionId,
                                                                            CanvasPreparationLot &lot)
{
    std::optional<CanvasPreparationLot::Entry> entry = lot.take(db.get(), sessionId);
    if (!entry)
        return std::nullopt;
    return PreparedWorkspaceCanvas{db, sessionId, std::move(entry->snapshot), entry->stamp, std::move(entry->layers),
                                   std::nullopt};
}

QCoro::Task<std::optional<PreparedWorkspaceCanvas>>
SessionCoordinator::prepareParkedCanvas(std::shared_ptr<DatabaseQueue> db, QString sessionId, CanvasPreparationLot &lot)
{
    // The lot is touched only before the first suspension.
    std::optional<CanvasPreparationLot::Entry> entry = lot.take(db.get(), sessionId);
    if (!entry)
        co_return std::nullopt;
    // Futures and results are named, never temporaries of the co_await or co_return expression: some compilers
    // destroy such temporaries twice across a suspension.
    const QFuture<BrowsingSnapshot> checking = QtConcurrent::run(
        &userInitiatedPool(), [db, sessionId, snapshot = entry->snapshot, stamp = entry->stamp] {
            return prepareBrowsingSnapshot(db, sessionId, snapshot, stamp);
        });
    BrowsingSnapshot checked = co_await checking;
    // The parked layers go on even when the snapshot had to be reloaded: the view adopts and updates them.
    std::optional<PreparedWorkspaceCanvas> prepared = PreparedWorkspaceCanvas{
        db, sessionId, std::move(checked.snapshot), checked.stamp, std::move(entry->layers), std::nullopt};
    co_return prepared;
}

QCoro::Task<std::optional<PreparedWorkspaceCanvas>>
SessionCoordinator::prepareCanvasForBrowsing(std::shared_ptr<DatabaseQueue> db, QString sessionId,
                                             std::shared_ptr<CanvasLayerService> layerService, TaskHandle cancel)
{
    Q_ASSERT(layerService);
    struct FirstRead
    {
        BrowsingSnapshot browsing;
        std::optional<QRectF> predrawRect;
    };
    // The stored viewport is read with the snapshot, off the GUI thread.
    const QFuture<FirstRead> reading = QtConcurrent::run(&userInitiatedPool(), [db, sessionId] {
        return FirstRead{prepareBrowsingSnapshot(db, sessionId, std::nullopt, std::nullopt),
                         storedViewportRect(db, sessionId)};
    });
    FirstRead first = co_await reading;
    if (cancel.isCancelled())
        co_return std::nullopt;

    PreparedCardLayers layers = layerService->prepareNewCardLayers(first.browsing.snapshot, first.predrawRect);
    if (cancel.isCancelled()) {
        releaseOnGuiThread(layerService, std::move(layers));
        co_return std::nullopt;
    }

    // A write since the first read gives a fresh snapshot; the layers built for the first are adopted anyway.
    const QFuture<BrowsingSnapshot> rereading = QtConcurrent::run(
        &userInitiatedPool(),
        [db, sessionId, snapshot = first.browsing.snapshot, stamp = first.browsing.stamp] {
            return prepareBrowsingSnapshot(db, sessionId, snapshot, stamp);
        });
    BrowsingSnapshot second = co_await rereading;
    if (cancel.isCancelled()) {
        releaseOnGuiThread(layerService, std::move(layers));
        co_return std::nullopt;
    }
    std::optional<PreparedWorkspaceCanvas> prepared =
        PreparedWorkspaceCanvas{db, sessionId, std::move(second.snapshot), second.stamp, std::move(layers), std::nullopt};
    co_return prepared;
}

} // namespace zelvo
