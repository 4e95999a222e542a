// Preparing the canvas of a space about to open: the rectangle drawn ahead, a parked canvas taken back and checked,
// and a fresh canvas loaded and drawn off the GUI thread.

#include "kit/coordinator/core/view_link.h"

#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/coordinator/core/canvas_preparation.h"
#include "kit/coordinator/core/canvas_preparation_lot.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>

namespace zelvo {

namespace {

// The window the preparation draws ahead for; no measured window size is used.
constexpr double referenceWindowWidth = 2560;
constexpr double referenceWindowHeight = 1600;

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

namespace {

/// The rectangle drawn ahead for a stored viewport; none for an absent, undecodable or non-positive one.
std::optional<QRectF> viewLinkPredrawRect(const StoredViewportRead &stored)
{
    CanvasViewport viewport;
    try {
        if (!stored.json)
            return std::nullopt;
        viewport = CanvasViewport::fromStoredJson(*stored.json);
    } catch (const std::exception &) {
        // An undecodable viewport: the space opens with nothing drawn ahead.
        return std::nullopt;
    }
    if (!(viewport.scale > 0))
        return std::nullopt;
    const double width = referenceWindowWidth / viewport.scale;
    const double height = referenceWindowHeight / viewport.scale;
    const double x = -viewport.x / viewport.scale;
    const double y = -viewport.y / viewport.scale;
    return QRectF(x - width / 2, y - height / 2, width * 2, height * 2);
}

} // namespace

std::optional<QRectF> ViewLink::storedViewportRect(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId)
{
    // A missing space or a failed read: nothing drawn ahead.
    return viewLinkPredrawRect(StoredViewportRead::read(db, sessionId));
}

ViewLink::BrowsingSnapshot ViewLink::prepareBrowsingSnapshot(const std::shared_ptr<DatabaseQueue> &db,
                                                             const QString &sessionId,
                                                             const std::optional<CanvasSnapshot> &reusing,
                                                             const std::optional<DatabaseStamp> &stamp,
                                                             const SnapshotLoad &load)
{
    Q_ASSERT(load);
    const std::optional<DatabaseStamp> before = DatabaseStamp::read(*db);
    if (reusing && stamp && before && *before == *stamp)
        return {*reusing, before};
    CanvasSnapshot loaded = load(db, sessionId);
    const std::optional<DatabaseStamp> after = DatabaseStamp::read(*db);
    // A write that landed during the load leaves the snapshot unstamped, so nobody reuses it later.
    if (before && after && *before == *after)
        return {std::move(loaded), before};
    return {std::move(loaded), std::nullopt};
}

std::optional<PreparedWorkspaceCanvas> ViewLink::takeParkedCanvas(const std::shared_ptr<DatabaseQueue> &db,
                                                                  const QString &sessionId, CanvasPreparationLot &lot)
{
    std::optional<CanvasPreparationLot::Entry> entry = lot.take(db.get(), sessionId);
    if (!entry)
        return std::nullopt;
    return PreparedWorkspaceCanvas{db, sessionId, std::move(entry->snapshot), entry->stamp, std::move(entry->layers),
                                   std::nullopt};
}

QCoro::Task<std::optional<PreparedWorkspaceCanvas>>
ViewLink::prepareParkedCanvas(std::shared_ptr<DatabaseQueue> db, QString sessionId, CanvasPreparationLot &lot,
                              SnapshotLoad load)
{
    // The lot is touched only before the first suspension.
    std::optional<CanvasPreparationLot::Entry> entry = lot.take(db.get(), sessionId);
    if (!entry)
        co_return std::nullopt;
    // Futures and results are named, never temporaries of the co_await or co_return expression: some compilers
    // destroy such temporaries twice across a suspension.
    struct Checked
    {
        BrowsingSnapshot browsing;
        StoredViewportRead viewport;
    };
    const QFuture<Checked> checking = runPooled(
        userInitiatedPool(), [db, sessionId, load, snapshot = entry->snapshot, stamp = entry->stamp] {
            return Checked{prepareBrowsingSnapshot(db, sessionId, snapshot, stamp, load),
                           StoredViewportRead::read(db, sessionId)};
        });
    Checked checked = co_await checking;
    // The parked layers go on even when the snapshot had to be reloaded: the view adopts and updates them.
    std::optional<PreparedWorkspaceCanvas> prepared =
        PreparedWorkspaceCanvas{db,           sessionId, std::move(checked.browsing.snapshot), checked.browsing.stamp,
                                std::move(entry->layers), std::nullopt};
    prepared->storedViewport = std::move(checked.viewport);
    co_return prepared;
}

QCoro::Task<std::optional<PreparedWorkspaceCanvas>>
ViewLink::prepareCanvasForBrowsing(std::shared_ptr<DatabaseQueue> db, QString sessionId,
                                   std::shared_ptr<CanvasLayerService> layerService, SnapshotLoad load,
                                   TaskHandle cancel)
{
    Q_ASSERT(layerService);
    struct FirstRead
    {
        BrowsingSnapshot browsing;
        StoredViewportRead viewport;
    };
    // The stored viewport is read with the snapshot, off the GUI thread.
    const QFuture<FirstRead> reading = runPooled(userInitiatedPool(), [db, sessionId, load] {
        return FirstRead{prepareBrowsingSnapshot(db, sessionId, std::nullopt, std::nullopt, load),
                         StoredViewportRead::read(db, sessionId)};
    });
    FirstRead first = co_await reading;
    if (cancel.isCancelled())
        co_return std::nullopt;

    PreparedCardLayers layers =
        layerService->prepareNewCardLayers(first.browsing.snapshot, viewLinkPredrawRect(first.viewport));
    if (cancel.isCancelled()) {
        releaseOnGuiThread(layerService, std::move(layers));
        co_return std::nullopt;
    }

    // A write since the first read gives a fresh snapshot; the layers built for the first are adopted anyway.
    const QFuture<BrowsingSnapshot> rereading = runPooled(
        userInitiatedPool(),
        [db, sessionId, load, snapshot = first.browsing.snapshot, stamp = first.browsing.stamp] {
            return prepareBrowsingSnapshot(db, sessionId, snapshot, stamp, load);
        });
    BrowsingSnapshot second = co_await rereading;
    if (cancel.isCancelled()) {
        releaseOnGuiThread(layerService, std::move(layers));
        co_return std::nullopt;
    }
    std::optional<PreparedWorkspaceCanvas> prepared = PreparedWorkspaceCanvas{
        db, sessionId, std::move(second.snapshot), second.stamp, std::move(layers), std::nullopt};
    prepared->storedViewport = std::move(first.viewport);
    co_return prepared;
}

} // namespace zelvo
