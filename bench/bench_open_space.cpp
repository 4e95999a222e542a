// Opening a space of 10,000 cards in 300 groups to its first frame, through the same steps as the window: the
// database read and snapshot off the GUI thread, the card layers prepared ahead (the stored viewport's cards drawn
// ahead), the coordinator opened on them and attached to a canvas view, and the first paint (offscreen, CPU). Then a
// switch to a second such space and back: the first space's canvas is parked before its view goes and taken out of
// the parking lot on the way back. On the way back the thumbnails already cached must not be generated again; the
// view's requests to the cache and the generator's calls are counted. Resident memory after each phase. Sizes:
// ZELVO_BENCH_CARDS, ZELVO_BENCH_GROUPS. No peer tool opens such a space, so no ratio is printed.

#include "bench/bench_figures.h"
#include "bench/bench_open_canvas.h"
#include "bench/bench_space.h"

#include "app/window/session_canvas_delegate.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/canvas_view/canvas_parking.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/canvas_view/thumbnail_generator.h"
#include "kit/coordinator/core/canvas_preparation.h"
#include "kit/coordinator/core/canvas_preparation_lot.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <cstdio>
#include <memory>

using namespace zelvo;
using zelvo::bench::BenchLayerService;
using zelvo::bench::CountingThumbnails;
using zelvo::bench::OpenSpace;
using zelvo::bench::showSpace;

namespace {

/// Parks the space's layers before its view goes, as the window's host does when it retires the view, and closes it.
void leaveSpace(OpenSpace &open, const std::shared_ptr<DatabaseQueue> &db, CanvasPreparationLot &lot)
{
    const SpaceParts space(open.coordinator);
    const SnapshotPublisher &publisher = space.publisher();
    lot.park(db.get(), space.context().sessionId(), publisher.snapshot(), publisher.snapshotStamp(),
             open.view->takeLayersForParking());
    open.view.reset();
    open.coordinator.reset();
    QCoreApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 10000);
    const int groups = bench::intFromEnvironment("ZELVO_BENCH_GROUPS", 300);
    const QSize screen(2560, 1600);

    QTemporaryDir folder;
    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::open(folder.filePath("db.sqlite"));
    DatabaseManager::migrator().migrate(*db);
    const QStringList spaces = bench::writeSpaces(db,
                                                  {.cards = cards, .groups = groups,
                                                   .groupName = QStringLiteral("Group %1"), .aspectRatio = 1.333},
                                                  {QStringLiteral("first"), QStringLiteral("second")});
    // Each opens on the top-left of the grid, the way its stored viewport was left.
    for (const QString &space : spaces)
        SessionStore(db).setCanvasViewport(space, CanvasViewport{0, 0, 1}.toStoredJson());
    const QString first = spaces[0];
    const QString second = spaces[1];

    const auto generator = std::make_shared<CountingThumbnails>();
    const auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    const auto layers = std::make_shared<BenchLayerService>(cache);
    const auto lot = std::make_shared<CanvasPreparationLot>(2, layers);
    const double baseline = bench::residentMegabytes();
    std::printf("open space: %d cards in %d groups each, %dx%d offscreen, database on disk\n", cards, groups,
                screen.width(), screen.height());

    const auto openFresh = [&](const QString &sessionId, const char *label) {
        auto start = bench::Clock::now();
        QCoro::Task<std::optional<PreparedWorkspaceCanvas>> preparing =
            ViewLink::prepareCanvasForBrowsing(db, sessionId, layers, &SnapshotPublisher::loadSnapshot);
        std::optional<PreparedWorkspaceCanvas> prepared = QCoro::waitFor(preparing);
        const double prepareMs = bench::secondsSince(start) * 1000;
        double attachMs = 0, paintMs = 0;
        OpenSpace open = showSpace(db, sessionId, std::move(prepared), cache, lot, screen, attachMs, paintMs);
        std::printf("%s: database load and snapshot %.1f ms, prepared layers %.1f ms, coordinator and attach %.1f ms, "
                    "first paint %.1f ms: first frame after %.1f ms; %d thumbnails generated; resident %.0f MB "
                    "(%.0f MB above the start)\n",
                    label, prepareMs - layers->lastSeconds * 1000, layers->lastSeconds * 1000, attachMs, paintMs,
                    prepareMs + attachMs + paintMs, generator->calls.load(), bench::residentMegabytes(),
                    bench::residentMegabytes() - baseline);
        return open;
    };

    OpenSpace open = openFresh(first, "first space");
    leaveSpace(open, db, *lot);
    generator->calls = 0;
    open = openFresh(second, "second space");
    leaveSpace(open, db, *lot);

    // Back to the first space: its parked canvas (snapshot checked against the database, layers kept).
    generator->calls = 0;
    auto start = bench::Clock::now();
    QCoro::Task<std::optional<PreparedWorkspaceCanvas>> parked =
        ViewLink::prepareParkedCanvas(db, first, *lot, &SnapshotPublisher::loadSnapshot);
    std::optional<PreparedWorkspaceCanvas> prepared = QCoro::waitFor(parked);
    const double checkMs = bench::secondsSince(start) * 1000;
    const qsizetype reusedLayers = prepared ? prepared->layers.size() : 0;
    double attachMs = 0, paintMs = 0;
    open = showSpace(db, first, std::move(prepared), cache, lot, screen, attachMs, paintMs);
    std::printf("back to the first space (parked): snapshot check %.1f ms, coordinator and attach %.1f ms, first "
                "paint %.1f ms: first frame after %.1f ms; %lld parked layers reused; %lld thumbnail requests to "
                "the cache, %d thumbnails generated anew (target 0); resident %.0f MB\n",
                checkMs, attachMs, paintMs, checkMs + attachMs + paintMs, qlonglong(reusedLayers),
                qlonglong(open.view->thumbnailRequestCount()), generator->calls.load(), bench::residentMegabytes());
    leaveSpace(open, db, *lot);
    return 0;
}
