// Resident memory of an open space of 10,000 and 100,000 cards (in groups of about 33), and where it goes. The space
// is opened through the window's steps (database read and snapshot off the GUI thread, card layers prepared, the
// coordinator opened and attached to a canvas view, the first paint, offscreen), and after each step the process's
// resident memory and the heap in use (glibc's count of allocated bytes) are printed, with the heap's growth per
// card (and the share of that growth SQLite holds, by its own count): the snapshot (records and their strings), the
// card layers, and the coordinator with its view. The sizes of the main records are printed beside, for the share of
// each card's bytes that is the record itself. Then where the resident memory goes (what the allocator's arenas hold
// in use, what they keep freed, what lies outside them, and what `malloc_trim` hands back), and the share of the rows
// the coordinator keeps for edits beside the published snapshot. The open space is measured settled: after a second
// of the loop and once a reload that the opening's heal asked for has been published, and whether the dock's keys
// moved onto that snapshot (keys of an older one hold its lists alive). The resident memory after `malloc_trim` is
// what the application comes to a while after a large space opens, when it asks for that trim. No peer tool opens
// such a space, so no ratio is printed.
//
// Sizes: ZELVO_BENCH_MEMORY_CARDS (0: the default 10000 and 100000; otherwise that one size). ZELVO_BENCH_MEMORY_COLLAPSED
// collapses that percentage of the groups (default 0); ZELVO_BENCH_MEMORY_WINDOW=1 opens the space as the window does
// (no layers prepared ahead: the view builds them, the rest in slices, which are waited for). Each size runs in a
// process of its own (the benchmark starts itself again), so one size's freed heap does not hide the next one's.
//
// ZELVO_BENCH_MEMORY_REOPENS=N then closes the space and opens it again N times as the window does (the view retired,
// its layers parked in the lot, the coordinator let go, the loop turned until queued frees ran; then the space read
// again, its parked layers taken back, the view attached and its layers built): after each close and each reopen the
// resident memory and the heap in use are printed, and the resident memory once more after malloc_trim, so that
// memory still held by objects (heap in use) can be told from freed memory the allocator keeps (resident only).
//
// Before opening and after the trim, the resident memory is split by kind of mapping (main arena, the other arenas'
// heaps, thread stacks, other anonymous mappings, mapped files and their private pages);
// ZELVO_BENCH_MEMORY_SMAPS=PREFIX also copies /proc/self/smaps to files named PREFIX and the moment, to compare.
//
// ZELVO_BENCH_MEMORY_RELOADS=N reloads the open space N times as a watcher's batch does (one card moved before each),
// then prints the resident memory after malloc_trim and each large arena's held and free bytes.
//
// ZELVO_BENCH_MEMORY_ARENAS=1 prints the allocator's account of each arena with the space open; =2 prints each large
// arena's held and free bytes after every step.
//
// ZELVO_BENCH_MEMORY_EXIT_OPEN=1 ends the process right after the open space is measured, nothing freed: under
// heaptrack (with ZELVO_BENCH_MEMORY_CARDS set) the memory left unfreed is then where the open space's bytes go.

#include "bench/bench_figures.h"
#include "bench/bench_open_canvas.h"
#include "bench/bench_space.h"

#include "app/window/canvas_host_view_layers.h"
#include "app/window/session_canvas_delegate.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/canvas_view/canvas_parking.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/canvas_view/thumbnail_generator.h"
#include "kit/coordinator/core/canvas_preparation.h"
#include "kit/coordinator/core/canvas_preparation_lot.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/canvas_row_sharing.h"
#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/database_stamp.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QFuture>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <qcoro/qcorotask.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <memory>

using namespace zelvo;

namespace {

/// The bytes the program holds allocated from the heap (small blocks and mapped ones).
qint64 heapBytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return qint64(info.uordblks) + qint64(info.hblkhd);
}


struct MemoryBenchPhase
{
    double residentMB = 0;
    qint64 heap = 0;
    /// Of the heap, what SQLite holds (its page caches, schemas and statements, on every connection).
    qint64 sqlite = 0;
};

MemoryBenchPhase measure()
{
    return {bench::residentMegabytes(), heapBytes(), qint64(sqlite3_memory_used())};
}

/// Turns the GUI thread's loop for the given time, so that queued calls and slices of work run.
void turnLoopFor(double seconds)
{
    const auto turning = bench::Clock::now();
    while (bench::secondsSince(turning) < seconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

/// Turns the loop until the view builds no more layers in a slice.
qsizetype buildRemainingLayers(CanvasView &view)
{
    qsizetype left = -1;
    while (view.pendingCardLayerCount() != left) {
        left = view.pendingCardLayerCount();
        turnLoopFor(0.1);
    }
    return left;
}

void printArenaSplit(const char *label);

void printPhase(const char *label, const MemoryBenchPhase &now, const MemoryBenchPhase &before, int cards)
{
    const double grown = double(now.heap - before.heap);
    const double sqliteGrown = double(now.sqlite - before.sqlite);
    std::printf("  %-44s resident %7.1f MB, heap in use %7.1f MB (+%6.1f MB, %6.0f bytes a card; SQLite's %+5.0f, "
                "%.1f MB in all)\n",
                label, now.residentMB, double(now.heap) / (1 << 20), grown / (1 << 20), grown / cards,
                sqliteGrown / cards, double(now.sqlite) / (1 << 20));
    if (bench::intFromEnvironment("ZELVO_BENCH_MEMORY_ARENAS", 0, 0) == 2)
        printArenaSplit("now");
}

/// How many arenas the allocator has made (one for the GUI thread, more for the workers that allocated at once).
int allocatorArenaCount()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = ::open_memstream(&text, &size);
    if (!stream)
        return -1;
    ::malloc_info(0, stream);
    std::fclose(stream);
    const QByteArray info(text, qsizetype(size));
    std::free(text);
    return int(info.count("<heap nr="));
}

/// Each arena of 1 MB or more from the system, from the allocator's own account: what it holds, what of that is free,
/// and in how many free chunks (many small ones between blocks in use are what a trim cannot give back).
void printArenaSplit(const char *label)
{
    char *text = nullptr;
    size_t size = 0;
    FILE *stream = ::open_memstream(&text, &size);
    if (!stream)
        return;
    ::malloc_info(0, stream);
    std::fclose(stream);
    const QByteArray info(text, qsizetype(size));
    std::free(text);
    const auto attribute = [](const QByteArray &line, const char *name) {
        const QByteArray key = QByteArray(name) + "=\"";
        const qsizetype at = line.indexOf(key);
        if (at < 0)
            return qint64(0);
        const qsizetype from = at + key.size();
        return line.mid(from, line.indexOf('"', from) - from).toLongLong();
    };
    QByteArray out;
    int heap = -1;
    qint64 freeBytes = 0, freeChunks = 0;
    for (const QByteArray &line : info.split('\n')) {
        if (line.startsWith("<heap nr=")) {
            heap = int(attribute(line, "nr"));
            freeBytes = freeChunks = 0;
        } else if (heap >= 0 && line.startsWith("<total type=")) {
            freeBytes += attribute(line, "size");
            freeChunks += attribute(line, "count");
        } else if (heap >= 0 && line.startsWith("<system type=\"current\"")) {
            const qint64 system = attribute(line, "size");
            if (system >= (1 << 20)) {
                char part[96];
                std::snprintf(part, sizeof part, " %d: %.1f/%.1f MB (%lld);", heap, double(system) / (1 << 20),
                              double(freeBytes) / (1 << 20), qlonglong(freeChunks));
                out += part;
            }
            heap = -1;
        }
    }
    std::printf("    arenas %s (held/free, free chunks):%s\n", label, out.constData());
}

/// The process's resident memory by kind of mapping, from /proc/self/smaps: the main arena (the brk heap), the
/// other arenas (each in a reservation of 64 MB aligned to its size, grown in place), thread stacks (a mapping above a
/// guard page), other anonymous mappings (large blocks the allocator maps one by one, images, caches), and mapped
/// files (the libraries' code and data, of which the private pages are this process's alone).
struct ResidentShare
{
    double mainArenaKB = 0;
    double threadArenasKB = 0;
    int threadArenas = 0;
    /// Each other arena's heap of 1 MB or more resident: its size and what of it is resident, in KB.
    QByteArray threadArenaSizes;
    double stacksKB = 0;
    int stacks = 0;
    double otherAnonymousKB = 0;
    double filesKB = 0;
    double filesPrivateKB = 0;
    int threads = 0;
};

ResidentShare residentShare()
{
    ResidentShare share;
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return share;
    constexpr quint64 arenaReservation = quint64(64) << 20;
    struct Mapping
    {
        quint64 start = 0, end = 0;
        QByteArray perms, name;
        double rssKB = 0, privateKB = 0;
    };
    std::vector<Mapping> mappings;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        // A mapping's first line starts with its range ("start-end"); the lines of its figures with "Name:".
        if (dash > 0 && space > dash && line.at(space - 1) != ':') {
            const QList<QByteArray> fields = line.simplified().split(' ');
            Mapping mapping;
            mapping.start = line.left(dash).toULongLong(nullptr, 16);
            mapping.end = line.mid(dash + 1, space - dash - 1).toULongLong(nullptr, 16);
            mapping.perms = fields.value(1);
            mapping.name = fields.size() > 5 ? fields.mid(5).join(' ') : QByteArray();
            mappings.push_back(mapping);
        } else if (!mappings.empty() && line.startsWith("Rss:")) {
            mappings.back().rssKB = line.mid(4).trimmed().split(' ').value(0).toDouble();
        } else if (!mappings.empty() && (line.startsWith("Private_Dirty:") || line.startsWith("Private_Clean:"))) {
            mappings.back().privateKB += line.mid(14).trimmed().split(' ').value(0).toDouble();
        }
    }
    for (size_t i = 0; i < mappings.size(); ++i) {
        const Mapping &m = mappings[i];
        if (m.rssKB == 0)
            continue;
        const bool anonymous = m.name.isEmpty();
        const bool guarded = i > 0 && mappings[i - 1].end == m.start && mappings[i - 1].perms.startsWith("---")
                             && mappings[i - 1].end - mappings[i - 1].start <= 64 * 1024;
        if (m.name == "[heap]") {
            share.mainArenaKB += m.rssKB;
        } else if (m.name == "[stack]") {
            share.stacksKB += m.rssKB;
            ++share.stacks;
        } else if (anonymous && m.start % arenaReservation == 0 && m.end - m.start <= arenaReservation) {
            share.threadArenasKB += m.rssKB;
            ++share.threadArenas;
            if (m.rssKB >= 1024) {
                char part[64];
                std::snprintf(part, sizeof part, " %.1f/%.1f", double(m.end - m.start) / (1 << 20), m.rssKB / 1024);
                share.threadArenaSizes += part;
            }
        } else if (anonymous && guarded) {
            share.stacksKB += m.rssKB;
            ++share.stacks;
        } else if (anonymous || m.name.startsWith('[')) {
            share.otherAnonymousKB += m.rssKB;
        } else {
            share.filesKB += m.rssKB;
            share.filesPrivateKB += m.privateKB;
        }
    }
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("Threads:"))
                share.threads = line.mid(8).trimmed().toInt();
        }
    }
    return share;
}

void printResidentShare(const char *label)
{
    if (qEnvironmentVariableIsSet("ZELVO_BENCH_MEMORY_SMAPS")) {
        QFile in(QStringLiteral("/proc/self/smaps"));
        QFile out(qEnvironmentVariable("ZELVO_BENCH_MEMORY_SMAPS") + QString::fromLatin1(label).replace(' ', '_'));
        if (in.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
            out.write(in.readAll());
    }
    const ResidentShare share = residentShare();
    const double kb = 1024;
    std::printf("    resident %s: main arena %.1f MB; %d heaps of other arenas %.1f MB; %d stacks %.1f MB (%d threads); "
                "other anonymous %.1f MB; files %.1f MB (%.1f MB private)\n",
                label, share.mainArenaKB / kb, share.threadArenas, share.threadArenasKB / kb, share.stacks,
                share.stacksKB / kb, share.threads, share.otherAnonymousKB / kb, share.filesKB / kb,
                share.filesPrivateKB / kb);
    if (!share.threadArenaSizes.isEmpty())
        std::printf("    other arenas' heaps of 1 MB or more resident (size/resident MB):%s\n",
                    share.threadArenaSizes.constData());
}

/// Where the resident memory goes: what the heap holds in use, what its arenas keep free without handing it back, and
/// what lies outside the heap; then, when `trim`, what the allocator gives back when asked to (`malloc_trim`), and
/// how long that takes. ZELVO_BENCH_MEMORY_ARENAS=1 prints the allocator's own account of each arena beside.
void printAllocatorShare(const MemoryBenchPhase &now, bool trim, double beforeOpeningMB, double beforeWritingMB,
                         int cards)
{
    const struct mallinfo2 info = ::mallinfo2();
    const double megabyte = 1 << 20;
    const double fromSystem = double(info.arena + info.hblkhd) / megabyte;
    std::printf("    allocator: %d arenas hold %.1f MB from the system: %.1f MB in use, %.1f MB free and kept; "
                "%.1f MB resident outside them (code, stacks, mapped files)\n",
                allocatorArenaCount(), fromSystem, double(info.uordblks + info.hblkhd) / megabyte,
                double(info.fordblks) / megabyte, now.residentMB - fromSystem);
    if (bench::intFromEnvironment("ZELVO_BENCH_MEMORY_ARENAS", 0, 0) == 1)
        ::malloc_info(0, stdout);
    if (!trim)
        return;
    const auto trimming = bench::Clock::now();
    ::malloc_trim(0);
    const double trimMs = bench::secondsSince(trimming) * 1000;
    const double trimmedMB = bench::residentMegabytes();
    std::printf("    after malloc_trim (%.1f ms): resident %.1f MB (%+.1f MB): %.2f KB a card above before opening, "
                "%.2f KB above before the space was written\n",
                trimMs, trimmedMB, trimmedMB - now.residentMB, (trimmedMB - beforeOpeningMB) * 1024 / cards,
                (trimmedMB - beforeWritingMB) * 1024 / cards);
    printResidentShare("after the trim");
    printArenaSplit("after the trim");
}

/// The share of the rows the coordinator keeps for edits (read on a worker as the space opens and with every reload)
/// beside the published snapshot whose storage they share: read once more as they are read there.
void printKeptRows(const std::shared_ptr<DatabaseQueue> &db, const QString &space, const CanvasSnapshot &published,
                   int cards)
{
    const MemoryBenchPhase before = measure();
    const auto reading = bench::Clock::now();
    CanvasUndoSnapshot rows = readCanvasRowsSharingWith(*db, space, published);
    const double sharingMs = bench::secondsSince(reading) * 1000;
    const std::shared_ptr<CanvasRowCache::ReadAhead> kept =
        CanvasRowCache::ReadAhead::of(std::move(rows), DatabaseStamp::read(*db).value_or(DatabaseStamp{}));
    printPhase("the rows kept for edits, with their indexes", measure(), before, cards);
    double plainMs = 0;
    {
        // A read that keeps rows of its own, for the time beside (after the one above, on a page cache as warm).
        const auto plainReading = bench::Clock::now();
        const CanvasUndoSnapshot plain =
            db->read([&](Database &sql) { return readCanvasUndoSnapshot(sql, space, QDateTime()); });
        plainMs = bench::secondsSince(plainReading) * 1000;
    }
    std::printf("    kept rows: %lld cards, %lld groups; the cards' list is the published snapshot's: %s; read in %.1f ms "
                "(with rows of their own: %.1f ms)\n",
                qlonglong(kept->rows.cards.size()), qlonglong(kept->rows.groups.size()),
                kept->rows.cards.isSharedWith(published.cards) ? "yes" : "no", sharingMs, plainMs);
    std::fflush(stdout);
}

/// Closes the space as the window leaves it: the view's host retires the view (its layers parked in the lot), the
/// view goes, the coordinator is let go, and the loop turns until the queued frees and slices ran.
void closeSpace(bench::OpenSpace &open)
{
    Q_EMIT open.view->port()->aboutToRetire();
    open.view->retire();
    open.view.reset();
    open.coordinator.reset();
    turnLoopFor(1.0);
}

/// Opens the space again as the window does: read off the GUI thread, its parked layers taken back by the new
/// coordinator, the view attached and painted, the rest of its layers built in slices.
bench::OpenSpace openAgain(const std::shared_ptr<DatabaseQueue> &db, const QString &space,
                           const std::shared_ptr<CanvasLayerService> &service,
                           const std::shared_ptr<ThumbnailCache> &cache,
                           const std::shared_ptr<CanvasPreparationLot> &lot, const QSize &screen)
{
    QCoro::Task<std::optional<PreparedWorkspaceCanvas>> preparing =
        ViewLink::prepareCanvasForBrowsing(db, space, service, &SnapshotPublisher::loadSnapshot);
    std::optional<PreparedWorkspaceCanvas> prepared = QCoro::waitFor(preparing);
    bench::OpenSpace open;
    open.coordinator = SessionCoordinator::create(db, space, QDateTime::currentDateTimeUtc(), {}, std::move(prepared));
    open.coordinator->viewLink().setParkingLot(lot);
    open.coordinator->viewLink().adoptParkedLayers(*lot);
    open.view = std::make_unique<CanvasView>(cache);
    open.view->resize(screen);
    open.view->delegate = SessionCanvasDelegate::forCoordinator(*open.coordinator);
    open.coordinator->attach(open.view->port());
    QImage image(screen, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    open.view->render(&painter, QRectF(image.rect()), image.rect());
    painter.end();
    buildRemainingLayers(*open.view);
    return open;
}

/// Closes and opens the space `times` times, printing the memory after each close and each reopen.
void reopenSpace(const std::shared_ptr<DatabaseQueue> &db, const QString &space,
                 const std::shared_ptr<CanvasLayerService> &service, const std::shared_ptr<ThumbnailCache> &cache,
                 const std::shared_ptr<CanvasPreparationLot> &lot, const QSize &screen, bench::OpenSpace &open,
                 int times, const MemoryBenchPhase &firstOpen)
{
    const bool trim = bench::intFromEnvironment("ZELVO_BENCH_MEMORY_TRIM", 0, 0) != 0;
    std::printf("  closing and opening the space again %d times%s\n", times,
                trim ? " (resident after malloc_trim in brackets)" : "");
    MemoryBenchPhase previous = firstOpen;
    for (int i = 1; i <= times; ++i) {
        closeSpace(open);
        const MemoryBenchPhase closed = measure();
        open = openAgain(db, space, service, cache, lot, screen);
        const MemoryBenchPhase reopened = measure();
        if (trim)
            ::malloc_trim(0);
        const MemoryBenchPhase trimmed = measure();
        std::printf("  reopen %2d: closed: resident %7.1f MB, heap %7.1f MB; open: resident %7.1f MB (%+6.1f MB) "
                    "[%7.1f MB], heap %7.1f MB (%+6.1f MB)\n",
                    i, closed.residentMB, double(closed.heap) / (1 << 20), reopened.residentMB,
                    reopened.residentMB - previous.residentMB, trimmed.residentMB, double(reopened.heap) / (1 << 20),
                    double(reopened.heap - previous.heap) / (1 << 20));
        std::fflush(stdout);
        previous = trimmed;
    }
}

/// Reloads the open space `times` times as the watcher's batches do (a card moved first, so that each reload reads a
/// change), waiting for each reload to be published and the replaced snapshot's frees to run, and prints the memory
/// after each, then after malloc_trim with the arenas' split.
void reloadSpace(const std::shared_ptr<DatabaseQueue> &db, bench::OpenSpace &open, int times, double beforeOpeningMB,
                 int cards)
{
    std::printf("  reloading the open space %d times\n", times);
    SnapshotPublisher &publisher = open.coordinator->publisher();
    for (int i = 1; i <= times; ++i) {
        db->write([&](Database &sql) {
            sql.execute("UPDATE cards SET x = x + 1 WHERE rowid = (SELECT MIN(rowid) FROM cards)");
        });
        const auto reloading = bench::Clock::now();
        const QFuture<void> published = publisher.reloadAfterFilesChanged();
        while ((!published.isFinished() || publisher.isReloadPending()) && bench::secondsSince(reloading) < 60)
            turnLoopFor(0.05);
        const double reloadMs = bench::secondsSince(reloading) * 1000;
        turnLoopFor(0.5);
        const MemoryBenchPhase reloaded = measure();
        std::printf("  reload %2d (%.0f ms): resident %7.1f MB, heap in use %7.1f MB; snapshot %llu published\n", i,
                    reloadMs, reloaded.residentMB, double(reloaded.heap) / (1 << 20),
                    static_cast<unsigned long long>(publisher.snapshot().serial));
        std::fflush(stdout);
    }
    ::malloc_trim(0);
    const double trimmedMB = bench::residentMegabytes();
    std::printf("    after the reloads and malloc_trim: resident %.1f MB, %.2f KB a card above before opening\n",
                trimmedMB, (trimmedMB - beforeOpeningMB) * 1024 / cards);
    printResidentShare("after the reloads and the trim");
    printArenaSplit("after the reloads and the trim");
    std::fflush(stdout);
}

int measureSpace(int cards)
{
    const int groups = std::max(cards / 33, 1);
    const QSize screen(2560, 1600);
    QTemporaryDir folder;
    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::open(folder.filePath("db.sqlite"));
    DatabaseManager::migrator().migrate(*db);
    // What the space costs is counted from before opening it, and also from before writing it: what writing it left
    // (the page cache of its transaction) is then counted too.
    ::malloc_trim(0);
    const double beforeWritingMB = bench::residentMegabytes();
    const QString space = bench::writeSpaces(db,
                                             {.cards = cards, .groups = groups,
                                              .groupName = QStringLiteral("Group %1"), .aspectRatio = 1.333},
                                             {QStringLiteral("memory")})
                              .at(0);
    SessionStore(db).setCanvasViewport(space, CanvasViewport{0, 0, 1}.toStoredJson());
    const int collapsedPercent = std::min(bench::intFromEnvironment("ZELVO_BENCH_MEMORY_COLLAPSED", 0, 0), 100);
    if (collapsedPercent > 0) {
        db->write([&](Database &sql) {
            sql.execute("UPDATE groups SET collapsed = 1 WHERE session_id = ? AND rowid % 100 < ?",
                        {space, collapsedPercent});
        });
    }
    const bool asWindow = bench::intFromEnvironment("ZELVO_BENCH_MEMORY_WINDOW", 0, 0) != 0;
    // What writing the space left behind is given back, so that the steps below start from a settled heap.
    ::malloc_trim(0);

    const auto generator = std::make_shared<bench::CountingThumbnails>();
    const auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    const auto layers = std::make_shared<bench::BenchLayerService>(cache);
    // The heap in use when the layers start to be built: the snapshot is loaded by then.
    qint64 snapshotHeapBytes = 0;
    layers->atBuildStart = [&snapshotHeapBytes] { snapshotHeapBytes = heapBytes(); };
    // As the window opens a space: nothing prepared ahead, the view builds its layers in slices.
    const std::shared_ptr<CanvasLayerService> service =
        asWindow ? std::shared_ptr<CanvasLayerService>(std::make_shared<CanvasHostLayerService>()) : layers;
    const auto lot = std::make_shared<CanvasPreparationLot>(2, service);
    const MemoryBenchPhase start = measure();
    std::printf("space of %d cards in %d groups (%d%% of them collapsed), %dx%d offscreen, layers %s\n", cards,
                groups, collapsedPercent, screen.width(), screen.height(),
                asWindow ? "built by the view as the window opens a space" : "prepared ahead");
    printPhase("before opening", start, start, cards);
    printResidentShare("before opening");

    {
        const auto loading = bench::Clock::now();
        const CanvasSnapshot snapshot = SnapshotPublisher::loadSnapshot(db, space);
        const double loadMs = bench::secondsSince(loading) * 1000;
        const MemoryBenchPhase loaded = measure();
        printPhase("a snapshot alone (cards, references, groups)", loaded, start, cards);
        std::printf("    read and made in %.1f ms\n", loadMs);
        std::printf("    records: CardRecord %zu bytes, FileRefRecord %zu, GroupRecord %zu, CardLayer %zu, GroupLayer %zu "
                    "(LayerPart %zu); %lld cards, %lld references, %lld groups\n",
                    sizeof(CardRecord), sizeof(FileRefRecord), sizeof(GroupRecord), sizeof(CardLayer),
                    sizeof(GroupLayer), sizeof(LayerPart),
                    qlonglong(snapshot.cards.size()), qlonglong(snapshot.refsById.size()),
                    qlonglong(snapshot.groups.size()));
    }
    ::malloc_trim(0);
    const MemoryBenchPhase dropped = measure();

    std::optional<PreparedWorkspaceCanvas> prepared;
    {
        // The task goes once it has answered, as the window's opening lets it go: its frame holds the reads it made.
        QCoro::Task<std::optional<PreparedWorkspaceCanvas>> preparing =
            ViewLink::prepareCanvasForBrowsing(db, space, service, &SnapshotPublisher::loadSnapshot);
        prepared = QCoro::waitFor(preparing);
    }
    const MemoryBenchPhase preparedPhase = measure();
    if (asWindow) {
        printPhase("prepared: the snapshot (no layers)", preparedPhase, dropped, cards);
    } else {
        const MemoryBenchPhase snapshotOnly{0, snapshotHeapBytes, preparedPhase.sqlite};
        printPhase("prepared: the snapshot", {preparedPhase.residentMB, snapshotHeapBytes, preparedPhase.sqlite},
                   dropped, cards);
        printPhase("prepared: its card layers", preparedPhase, snapshotOnly, cards);
    }

    double attachMs = 0, paintMs = 0;
    bench::OpenSpace open = bench::showSpace(db, space, std::move(prepared), cache, lot, screen, attachMs, paintMs);
    MemoryBenchPhase shown = measure();
    printPhase("coordinator, view attached, first paint", shown, preparedPhase, cards);
    if (asWindow) {
        // The rest of the layers, in the view's slices, until no slice builds more.
        const qsizetype left = buildRemainingLayers(*open.view);
        const MemoryBenchPhase sliced = measure();
        printPhase("the view's layers built in slices", sliced, shown, cards);
        std::printf("    %lld card layers left unbuilt (hidden in collapsed groups)\n", qlonglong(left));
        shown = sliced;
    }
    printPhase("open space in all", shown, dropped, cards);
    if (!asWindow) {
        // What the opening started and the loop finishes (reads and heals on workers, queued frees) is in by then,
        // as it is in the window a moment after a space opens. A reload that a heal asked for is waited for (it
        // holds a second read of the space while it runs), then its queued frees are let run.
        turnLoopFor(1.0);
        const auto settling = bench::Clock::now();
        while (open.coordinator->publisher().isReloadPending() && bench::secondsSince(settling) < 60)
            turnLoopFor(0.1);
        turnLoopFor(0.5);
        shown = measure();
        printPhase("open space, settled (loop turned, reloads done)", shown, dropped, cards);
        // Tables kept beside the published snapshot that still hold an older one keep its lists alive too.
        const CanvasSnapshot &published = open.coordinator->publisher().snapshot();
        const AppDockCanvasKeysPtr dockKeys = open.coordinator->appDock().appDockCanvasKeys();
        std::printf("    settled %.1f s after the first second; snapshot %llu published; the dock's keys hold its "
                    "lists: %s\n",
                    bench::secondsSince(settling), static_cast<unsigned long long>(published.serial),
                    !dockKeys ? "no keys"
                    : dockKeys->cards.isSharedWith(published.cards) && dockKeys->refsById.isSharedWith(published.refsById)
                        ? "yes"
                        : "no");
    }
    std::printf("  resident memory with the space open: %.1f MB (%.1f MB above before opening, %.1f KB a card)\n",
                shown.residentMB, shown.residentMB - start.residentMB,
                (shown.residentMB - start.residentMB) * 1024 / cards);
    std::fflush(stdout);
    if (bench::intFromEnvironment("ZELVO_BENCH_MEMORY_EXIT_OPEN", 0, 0) != 0)
        std::_Exit(0); // with the space still open: what a heap profiler finds unfreed is what the open space holds
    const int reopens = bench::intFromEnvironment("ZELVO_BENCH_MEMORY_REOPENS", 0, 0);
    // The reopens measure from the memory as the open left it: then nothing is trimmed first.
    printAllocatorShare(shown, reopens == 0, start.residentMB, beforeWritingMB, cards);
    printKeptRows(db, space, open.coordinator->publisher().snapshot(), cards);
    if (const int reloads = bench::intFromEnvironment("ZELVO_BENCH_MEMORY_RELOADS", 0, 0); reloads > 0)
        reloadSpace(db, open, reloads, start.residentMB, cards);
    if (reopens > 0)
        reopenSpace(db, space, service, cache, lot, screen, open, reopens, shown);
    open.view.reset();
    open.coordinator.reset();
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_MEMORY_CARDS", 0, 0);
    if (cards > 0)
        return measureSpace(cards);
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
    std::fflush(stdout);
    for (const int size : {10000, 100000}) {
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZELVO_BENCH_MEMORY_CARDS"), QString::number(size));
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {});
        if (!child.waitForFinished(-1) || child.exitCode() != 0)
            return 1;
    }
    return 0;
}
