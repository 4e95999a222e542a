/*
 * Splits the opening of a space into parts that can be timed apart. The layer service builds card
 * layers in a view of its own and keeps the duration; showSpace then creates a coordinator on the
 * prepared canvas, attaches a fresh view and paints one frame into an image. The caller hands in
 * the thumbnail cache for both, so sharing one lets the shown view find pictures requested during
 * preparation.
 */
#include "bench/bench_open_canvas.h"

#include "bench/bench_figures.h"

#include "app/window/session_canvas_delegate.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/coordinator/core/canvas_preparation_lot.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/database/database_queue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QPainter>

namespace zelvo::bench {

void CountingThumbnails::generate(const ThumbnailRequest &, Completion completion)
{
    ++calls;
    QImage image(32, 24, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::gray);
    // The completion runs before generate returns, so no waiting for pictures enters the measured
    // times.
    completion(image);
}

BenchLayerService::BenchLayerService(std::shared_ptr<ThumbnailCache> cache) : m_cache(std::move(cache)) {}

PreparedCardLayers BenchLayerService::prepareNewCardLayers(const CanvasSnapshot &snapshot,
                                                           const std::optional<QRectF> &predrawRect)
{
    // The hook runs before the clock is read, so the time it takes for sampling is not counted as
    // building.
    if (atBuildStart)
        atBuildStart();
    const auto start = Clock::now();
    CanvasView builder(m_cache);
    std::optional<PreparedCardLayers> built;
    builder.prepareNewCardLayers(snapshot, true, predrawRect, [] { return true; },
                                 [&](PreparedCardLayers layers) { built = std::move(layers); });
    // The layers may arrive in a later turn of the loop, and the callback writes to a local, so
    // the method must stay here until they do. Waiting for events lets the thread sleep between
    // slices instead of spinning.
    while (!built)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    lastSeconds = secondsSince(start);
    return std::move(*built);
}

void BenchLayerService::forgetThumbnail(CardLayer &layer)
{
    CanvasParkingLot::forgetThumbnail(layer);
}

void BenchLayerService::releasePreparedLayers(PreparedCardLayers layers)
{
    releaseCardLayersInBatches(std::move(layers));
}

OpenSpace showSpace(const std::shared_ptr<DatabaseQueue> &db, const QString &sessionId,
                    std::optional<PreparedWorkspaceCanvas> prepared, const std::shared_ptr<ThumbnailCache> &cache,
                    const std::shared_ptr<CanvasPreparationLot> &lot, const QSize &screen, double &attachMs,
                    double &paintMs)
{
    OpenSpace open;
    auto start = Clock::now();
    open.coordinator =
        SessionCoordinator::create(db, sessionId, QDateTime::currentDateTimeUtc(), {}, std::move(prepared));
    open.coordinator->viewLink().setParkingLot(lot);
    open.view = std::make_unique<CanvasView>(cache);
    open.view->resize(screen);
    open.view->delegate = SessionCanvasDelegate::forCoordinator(*open.coordinator);
    open.coordinator->attach(open.view->port());
    attachMs = secondsSince(start) * 1000;

    QImage image(screen, QImage::Format_ARGB32_Premultiplied);
    // The image is allocated before the clock restarts, so the paint figure covers the painter and
    // the rendering but not the allocation.
    start = Clock::now();
    QPainter painter(&image);
    open.view->render(&painter, QRectF(image.rect()), image.rect());
    painter.end();
    paintMs = secondsSince(start) * 1000;
    return open;
}

} // namespace zelvo::bench
