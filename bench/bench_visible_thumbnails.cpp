// The thumbnails a user waits for when a space opens: a space of picture cards whose files exist on disk (camera-size
// JPEGs, large PNG screenshots, some PDFs and text files, a few distinct files linked under many names), opened the
// way the application opens it (the snapshot read on a worker, the coordinator opened on it and attached to a
// 1280 x 800 canvas view that builds its layers, the stored viewport, the first paint; meanwhile the read-only preview
// of the cards under the stored viewport, read on their own and painted first), with the application's own
// thumbnail cache and generator, which run the real metadata helper. From the start of the open it times:
//   - the first visible card showing its thumbnail (in the preview or the opened space's view), and every visible
//     card showing its thumbnail in the opened space's view (target: under 2 s for a 10,000-card space);
//   - every thumbnail the view asked for answered (the margin around the viewport included);
//   - the helper processes started, and the requests the view made;
//   - the memory once every request is answered: this process's resident memory, the helpers' (summed), and the
//     thumbnails the cache holds.
// Cold: a fresh cache and generator, as after a start of the application. Warm: the same space opened again in the
// same process (the application keeps thumbnails in memory only), its canvas not parked.
// Medians of the runs; the load average before and after each size.
//
// Sizes: ZELVO_BENCH_VISIBLE_CARDS (0: the default 10000, 30000, 100000; otherwise that one size);
// ZELVO_BENCH_VISIBLE_RUNS (default 3); ZELVO_BENCH_VISIBLE_AHEAD (default 1; 0: no pictures asked for ahead of
// the open); ZELVO_BENCH_VISIBLE_PREVIEW (default 1; 0: no preview, the first visible thumbnail waits for the whole
// space's first frame); ZELVO_BENCH_VISIBLE_SAMPLES_TO names a folder the distinct files are copied
// to. The helper is found as the application finds it (ZELVO_METADATA_HELPER overrides).

#include "bench/bench_figures.h"
#include "bench/bench_open_canvas.h"
#include "bench/bench_space.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_viewport.h"
#include "kit/canvas_view/canvas_attach_preparation.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/canvas_view/thumbnail_helper_generator.h"
#include "kit/canvas_view/thumbnails_ahead.h"
#include "app/window/canvas_host_view_layers.h"
#include "app/window/opening_preview.h"
#include "kit/coordinator/core/canvas_preparation_lot.h"
#include "kit/coordinator/core/group_frame_healer.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/stored_viewport_read.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_stamp.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_type.h"
#include "kit/store/session_store.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include <time.h>
#include <unistd.h>

using namespace zelvo;

namespace {

const QSize kWindow(1280, 800);

/// One distinct file the space's cards point at, under many names.
struct VisibleBenchSample
{
    QString path;
    QString extension;
    FileType type = FileType::Image;
    std::optional<double> aspectRatio;
};

/// A photograph's worth of detail: gradients, shapes and grain, so the JPEG is as large as a camera's.
QImage photoLike(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, width, height);
    gradient.setColorAt(0, QColor::fromHsv(seed * 37 % 360, 180, 230));
    gradient.setColorAt(1, QColor::fromHsv((seed * 37 + 140) % 360, 150, 70));
    painter.fillRect(image.rect(), gradient);
    QRandomGenerator random(quint32(seed + 1));
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), random.bounded(255), random.bounded(255), 120));
        painter.drawEllipse(QPointF(random.bounded(width), random.bounded(height)), random.bounded(width / 8) + 4,
                            random.bounded(height / 8) + 4);
    }
    painter.end();
    quint32 state = quint32(seed) * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const int grain = int(state >> 27) - 16;
            const QRgb pixel = row[x];
            row[x] = qRgb(std::clamp(qRed(pixel) + grain, 0, 255), std::clamp(qGreen(pixel) + grain, 0, 255),
                          std::clamp(qBlue(pixel) + grain, 0, 255));
        }
    }
    return image;
}

/// A screen's worth of windows, bars and text, as a screenshot shows it.
QImage screenshotLike(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(QColor(0xf4, 0xf4, 0xf6));
    QPainter painter(&image);
    QRandomGenerator random(quint32(seed + 100));
    QFont font;
    font.setPixelSize(14);
    painter.setFont(font);
    for (int w = 0; w < 6; ++w) {
        const QRect window(random.bounded(width / 2), random.bounded(height / 2), width / 3 + random.bounded(width / 3),
                           height / 3 + random.bounded(height / 3));
        painter.fillRect(window, QColor::fromHsv(random.bounded(360), 30, 250));
        painter.fillRect(QRect(window.topLeft(), QSize(window.width(), 28)), QColor(0xdd, 0xdd, 0xe2));
        painter.setPen(QColor(0x33, 0x33, 0x33));
        for (int line = 0; line * 18 + 40 < window.height(); ++line)
            painter.drawText(window.left() + 12, window.top() + 48 + line * 18,
                             QStringLiteral("Line %1 of window %2: the quick brown fox jumps over the lazy dog %3")
                                 .arg(line)
                                 .arg(w)
                                 .arg(random.generate()));
        painter.drawImage(window.topLeft() + QPoint(window.width() / 2, 60),
                          photoLike(window.width() / 3, window.height() / 3, seed + w));
    }
    painter.end();
    return image;
}

bool writePdf(const QString &path, int seed)
{
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    if (!painter.isActive())
        return false;
    QFont font;
    font.setPointSize(11);
    painter.setFont(font);
    for (int line = 0; line < 50; ++line)
        painter.drawText(200, 300 + line * 260,
                         QStringLiteral("Report %1, paragraph %2: figures of the quarter and what they say.")
                             .arg(seed)
                             .arg(line));
    return painter.end();
}

bool writeText(const QString &path, int seed)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int line = 0; line < 200; ++line)
        file.write(QStringLiteral("Note %1, line %2: things to do and things done.\n").arg(seed).arg(line).toUtf8());
    return true;
}

/// The distinct files, written once: the photographs and screenshots at their sizes, the documents.
std::vector<VisibleBenchSample> writeSamples(const QString &folder)
{
    std::vector<VisibleBenchSample> samples;
    const auto add = [&](const QString &name, const QString &extension, FileType type, std::optional<double> ratio) {
        samples.push_back({folder + QLatin1Char('/') + name + QLatin1Char('.') + extension, extension, type, ratio});
        return samples.back().path;
    };
    bool ok = true;
    const QSize photoSizes[] = {{4000, 3000}, {4000, 3000}, {3000, 2000}, {3000, 2000}, {3000, 4000}, {4000, 3000}};
    for (int i = 0; i < 6; ++i) {
        const QSize size = photoSizes[i];
        const QString path = add(QStringLiteral("sample-photo-%1").arg(i), QStringLiteral("jpg"), FileType::Image,
                                 double(size.width()) / size.height());
        ok = ok && photoLike(size.width(), size.height(), i).save(path, "JPEG", 88);
    }
    const QSize shotSizes[] = {{2560, 1600}, {3840, 2160}};
    for (int i = 0; i < 2; ++i) {
        const QSize size = shotSizes[i];
        const QString path = add(QStringLiteral("sample-screenshot-%1").arg(i), QStringLiteral("png"), FileType::Image,
                                 double(size.width()) / size.height());
        ok = ok && screenshotLike(size.width(), size.height(), i).save(path, "PNG");
    }
    for (int i = 0; i < 2; ++i)
        ok = ok && writePdf(add(QStringLiteral("sample-report-%1").arg(i), QStringLiteral("pdf"), FileType::Doc, 0.707), i);
    for (int i = 0; i < 2; ++i)
        ok = ok && writeText(add(QStringLiteral("sample-note-%1").arg(i), QStringLiteral("txt"), FileType::Doc,
                                 std::nullopt),
                             i);
    if (!ok)
        return {};
    return samples;
}

/// Which sample the `index`th card shows: three in four photographs, then screenshots, PDFs and text files.
const VisibleBenchSample &sampleFor(const std::vector<VisibleBenchSample> &samples, int index)
{
    const int slot = (index * 37) % 100;
    if (slot < 75)
        return samples[size_t(index % 6)];
    if (slot < 85)
        return samples[6 + size_t(index % 2)];
    if (slot < 93)
        return samples[8 + size_t(index % 2)];
    return samples[10 + size_t(index % 2)];
}

/// A space of `cards` cards in groups of 33 whose references are files under `folder`: each a hard link to a sample.
std::optional<QString> writeSpace(const std::shared_ptr<DatabaseQueue> &db, const QString &folder, int cards,
                                  const std::vector<VisibleBenchSample> &samples)
{
    const QString space = bench::writeSpaces(db,
                                             {.cards = cards, .groups = std::max(cards / 33, 1),
                                              .groupName = QStringLiteral("Group %1"), .mixedFileTypes = false},
                                             {QStringLiteral("pictures")})
                              .at(0);
    SessionStore(db).setCanvasViewport(space, CanvasViewport{0, 0, 1}.toStoredJson());
    bool linked = true;
    db->write([&](Database &sql) {
        const QStringList refs = sql.fetchTexts(
            "SELECT r.id FROM cards c JOIN file_refs r ON r.id = c.file_ref_id WHERE c.session_id = ? "
            "ORDER BY c.z_order",
            {space});
        for (int i = 0; i < refs.size() && linked; ++i) {
            const VisibleBenchSample &sample = sampleFor(samples, i);
            const QString path = folder + QStringLiteral("/file-%1.%2").arg(i).arg(sample.extension);
            linked = ::link(QFile::encodeName(sample.path).constData(), QFile::encodeName(path).constData()) == 0;
            sql.execute("UPDATE file_refs SET original_path = ?, current_path = ?, file_type = ?, aspect_ratio = ? "
                        "WHERE id = ?",
                        {path, path, fileTypeRawValue(sample.type), SqlValue(sample.aspectRatio), refs[i]});
        }
    });
    if (!linked)
        return std::nullopt;
    return space;
}

struct VisibleBenchRun
{
    double firstFrame = -1;
    /// The view draws the whole published snapshot, and no reload is on its way.
    double opened = -1;
    double firstVisible = -1;
    double allVisible = -1;
    double allAnswered = -1;
    int visibleCards = 0;
    int shown = 0;
    int helpers = 0;
    qsizetype requests = 0;
    double residentMB = 0;
    double helpersResidentMB = 0;
    int cachedThumbnails = 0;
    double cachedMB = 0;
    /// The stages before the first frame: the snapshot read on the worker, the opening and attaching of the
    /// coordinator and view (one GUI-thread turn), the first paint.
    double readMs = 0;
    /// The worker's read by its phases: the snapshot, the heal's plan, the watch set-up and stored viewport, the
    /// view's whole-space part.
    double snapshotMs = 0;
    double healPlanMs = 0;
    double watchMs = 0;
    double preparationMs = 0;
    double attachMs = 0;
    double paintMs = 0;
    /// When the pictures of the cards under the stored viewport were asked for; -1: not asked ahead.
    double aheadMs = -1;
    /// When the read-only preview of the cards under the stored viewport was first painted, and how many of its
    /// cards were visible; -1: no preview.
    double previewFrameMs = -1;
    /// When the worker had read the cards whose pictures are asked for ahead, and then the preview; -1: not read.
    double aheadReadMs = -1;
    double previewReadMs = -1;
    int previewVisibleCards = 0;
    /// When the first visible card showed its thumbnail in the preview; -1: none did before the whole space showed.
    double previewFirstVisibleMs = -1;
    /// GUI-thread turns until every request was answered: the opening, the first paint, and each turn of the loop.
    double longestTurnMs = 0;
    /// The longest turn on the GUI thread's own processor clock (what a loaded machine's waits leave out); the open
    /// and attach count with the first paint as one.
    double longestTurnCpuMs = 0;
    /// The longest turn while the worker read, and the longest after the first paint.
    double longestReadingTurnMs = 0;
    double longestLaterTurnMs = 0;
    /// The longest turn while the opened space was let go, after it was timed.
    double closeLongestTurnMs = 0;
    double p95TurnMs = 0;
    /// Whether the first application took up the whole-space part worked out on the worker.
    bool preparedAttach = false;
};

/// This thread's processor time, in milliseconds.
double threadCpuMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1000 + double(now.tv_nsec) / 1e6;
}

/// The summed resident memory of this process's children (the thumbnail helpers), from /proc.
double helperResidentMegabytes()
{
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    double total = 0;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number)
            continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        bool child = false;
        double resident = 0;
        for (const QByteArray &line : status.readAll().split('\n')) {
            if (line.startsWith("PPid:"))
                child = line.mid(5).trimmed() == self;
            else if (line.startsWith("VmRSS:"))
                resident = line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
        }
        if (child)
            total += resident;
    }
    return total;
}

/// The cards whose frames meet the view's visible rectangle.
std::vector<const CardLayer *> visibleLayers(const bench::OpenSpace &open)
{
    std::vector<const CardLayer *> layers;
    const QRectF visible = open.view->visibleCanvasRect();
    for (const CardRecord &card : SpaceParts(open.coordinator).publisher().snapshot().cards) {
        const CardLayer *layer = open.view->cardLayer(card.id);
        if (layer && !layer->isHidden() && layer->modelFrame().intersects(visible))
            layers.push_back(layer);
    }
    return layers;
}

/// The cards of the opening preview whose frames meet its visible rectangle.
std::vector<const CardLayer *> visiblePreviewLayers(const OpeningPreviewView &preview)
{
    std::vector<const CardLayer *> layers;
    const QRectF visible = preview.canvas()->visibleCanvasRect();
    for (const CardRecord &card : preview.preview().snapshot.cards) {
        const CardLayer *layer = preview.canvas()->cardLayer(card.id);
        if (layer && !layer->isHidden() && layer->modelFrame().intersects(visible))
            layers.push_back(layer);
    }
    return layers;
}

/// Opens the space on `cache` and turns the event loop until every visible card shows its thumbnail and every
/// request is answered, or 60 s passed.
VisibleBenchRun openAndWait(const std::shared_ptr<DatabaseQueue> &db, const QString &space,
                            const std::shared_ptr<ThumbnailCache> &cache,
                            const std::shared_ptr<HelperThumbnailGenerator> &generator)
{
    // The window's parking lot and layer service: the view builds its layers in its first application.
    const auto lot = std::make_shared<CanvasPreparationLot>(2, std::make_shared<CanvasHostLayerService>());
    VisibleBenchRun run;
    const int helpersBefore = generator->helpersStarted();
    const auto start = bench::Clock::now();
    // As the window does when a large space starts opening: the helpers start while the space is read, and the
    // cards under the stored viewport are read first, on a worker of their own, their pictures asked for as soon
    // as they are known (ZELVO_BENCH_VISIBLE_AHEAD=0: not, as before).
    cache->prepareGenerator();
    ThumbnailsAhead ahead(cache);
    // Then, as the window does, on the same worker: the cards under the stored viewport read on their own, to be
    // drawn read-only while the rest is read (ZELVO_BENCH_VISIBLE_PREVIEW=0: not, as before).
    const bool askingAhead = bench::intFromEnvironment("ZELVO_BENCH_VISIBLE_AHEAD", 1, 0) != 0;
    const bool previewing = bench::intFromEnvironment("ZELVO_BENCH_VISIBLE_PREVIEW", 1, 0) != 0;
    using AheadRead = std::pair<std::vector<ThumbnailsAhead::Card>, std::shared_ptr<const OpeningPreview>>;
    std::optional<QFuture<AheadRead>> readingAhead;
    // When the worker had read the pictures' cards and the preview, from the start (read once it finished).
    double aheadReadMs = -1;
    double previewReadMs = -1;
    if (askingAhead || previewing) {
        readingAhead = QtConcurrent::run([db, space, askingAhead, previewing, start, &aheadReadMs, &previewReadMs] {
            AheadRead read;
            if (previewing) {
                // One read for both: the pictures are those of the preview's visible cards.
                read.second = OpeningPreview::read(db, space, QSizeF(kWindow));
                previewReadMs = bench::secondsSince(start) * 1000;
                if (askingAhead && read.second)
                    read.first = ThumbnailsAhead::shownBy(
                        read.second->snapshot, ThumbnailsAhead::visibleRect(read.second->viewport, QSizeF(kWindow)));
            } else if (askingAhead) {
                read.first = ThumbnailsAhead::read(db, space, StoredViewportRead::read(db, space).json, QSizeF(kWindow));
            }
            if (askingAhead)
                aheadReadMs = bench::secondsSince(start) * 1000;
            return read;
        });
    }
    // As the application's model reads a space it browses to: the snapshot between two stamps, on a worker.
    std::array<double, 4> phases{};
    QFuture<PreparedWorkspaceCanvas> reading = QtConcurrent::run([db, space, &phases] {
        PreparedWorkspaceCanvas canvas;
        canvas.database = db;
        canvas.sessionId = space;
        auto phase = bench::Clock::now();
        const auto endPhase = [&phase](double &ms) {
            ms = bench::secondsSince(phase) * 1000;
            phase = bench::Clock::now();
        };
        const std::optional<DatabaseStamp> before = DatabaseStamp::read(*db);
        canvas.snapshot = SnapshotPublisher::loadSnapshot(db, space);
        endPhase(phases[0]);
        // ZELVO_BENCH_VISIBLE_HEAL_AHEAD=1: the heal of stale group frames planned here, as the application's read
        // did before; otherwise the opened space plans and writes it on a worker, as the application's does.
        if (bench::intFromEnvironment("ZELVO_BENCH_VISIBLE_HEAL_AHEAD", 0, 0) != 0) {
            try {
                canvas.heal = GroupFrameHealer::plan(*db, space, canvas.snapshot);
            } catch (...) {
                std::fprintf(stderr, "planning the heal failed\n");
            }
        }
        const std::optional<DatabaseStamp> after = DatabaseStamp::read(*db);
        if (before && before == after)
            canvas.stamp = before;
        canvas.standsInWhenStale = true;
        endPhase(phases[1]);
        // As the application's read does: the watch set-up and the stored viewport, read here.
        canvas.watch = WatchAndIngest::prepareWatch(db, space);
        canvas.storedViewport = StoredViewportRead::read(db, space);
        endPhase(phases[2]);
        // As the application's read does: the view's whole-space part is worked out here for a large space
        // (ZELVO_BENCH_VISIBLE_PREPARE=0: not, as before).
        if (bench::intFromEnvironment("ZELVO_BENCH_VISIBLE_PREPARE", 1, 0) != 0)
            canvas.attachPreparation = CanvasAttachPreparation::makeIfLarge(canvas.snapshot);
        endPhase(phases[3]);
        return canvas;
    });
    std::vector<double> turns;
    std::vector<double> turnsCpu;
    const auto turn = [&turns, &turnsCpu] {
        const auto began = bench::Clock::now();
        const double cpuBegan = threadCpuMs();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        turns.push_back(bench::secondsSince(began) * 1000);
        turnsCpu.push_back(threadCpuMs() - cpuBegan);
    };
    std::shared_ptr<const OpeningPreview> previewRead;
    const auto askAhead = [&] {
        if (readingAhead && readingAhead->isFinished()) {
            // At the scale the view asks at: one never shown in a window draws for a screen of scale 2.
            if (askingAhead) {
                ahead.request(readingAhead->result().first, 2);
                run.aheadMs = bench::secondsSince(start) * 1000;
            }
            previewRead = readingAhead->result().second;
            readingAhead.reset();
            run.aheadReadMs = aheadReadMs;
            run.previewReadMs = previewReadMs;
        }
    };
    // The preview drawn as soon as it is read, as the window does.
    std::unique_ptr<OpeningPreviewView> preview;
    std::vector<const CardLayer *> previewVisible;
    const auto showPreview = [&] {
        if (previewRead) {
            if (std::shared_ptr<const OpeningPreview> read = std::exchange(previewRead, nullptr)) {
                preview = std::make_unique<OpeningPreviewView>(read, cache);
                preview->resize(kWindow);
                preview->canvas()->resize(kWindow);
                QImage image(kWindow, QImage::Format_ARGB32_Premultiplied);
                QPainter painter(&image);
                preview->canvas()->render(&painter, QRectF(image.rect()), image.rect());
                painter.end();
                run.previewFrameMs = bench::secondsSince(start) * 1000;
                previewVisible = visiblePreviewLayers(*preview);
                run.previewVisibleCards = int(previewVisible.size());
            }
        }
        if (run.previewFirstVisibleMs < 0) {
            for (const CardLayer *layer : previewVisible) {
                if (layer->hasThumbnail()) {
                    run.previewFirstVisibleMs = bench::secondsSince(start) * 1000;
                    break;
                }
            }
        }
    };
    while (!reading.isFinished()) {
        askAhead();
        showPreview();
        turn();
    }
    askAhead();
    showPreview();
    run.readMs = bench::secondsSince(start) * 1000;
    run.longestReadingTurnMs = turns.empty() ? 0 : *std::max_element(turns.begin(), turns.end());
    run.snapshotMs = phases[0];
    run.healPlanMs = phases[1];
    run.watchMs = phases[2];
    run.preparationMs = phases[3];
    const double cpuBeforeShow = threadCpuMs();
    bench::OpenSpace open =
        bench::showSpace(db, space, reading.result(), cache, lot, kWindow, run.attachMs, run.paintMs);
    turns.push_back(run.attachMs);
    turns.push_back(run.paintMs);
    // The open and attach and the first paint together, on this thread's clock.
    turnsCpu.push_back(threadCpuMs() - cpuBeforeShow);
    const size_t laterTurns = turns.size();
    run.preparedAttach = open.view->preparedApplyCount() > 0;
    run.firstFrame = bench::secondsSince(start);
    // The preview makes way for the opened space, as the window's does.
    previewVisible.clear();
    preview.reset();
    if (run.previewFirstVisibleMs >= 0)
        run.firstVisible = run.previewFirstVisibleMs / 1000;
    // As the window does once the space is open: what the view did not ask for itself is withdrawn.
    ahead.release();
    const std::vector<const CardLayer *> visible = visibleLayers(open);
    run.visibleCards = int(visible.size());
    while (bench::secondsSince(start) < 60) {
        int shown = 0;
        for (const CardLayer *layer : visible)
            shown += layer->hasThumbnail() ? 1 : 0;
        run.shown = shown;
        if (shown > 0 && run.firstVisible < 0)
            run.firstVisible = bench::secondsSince(start);
        if (shown == run.visibleCards && run.allVisible < 0)
            run.allVisible = bench::secondsSince(start);
        // The opening ends once the view draws the whole published snapshot and no reload is on its way: the turns
        // until then count as the opening's, whatever the thumbnails do.
        const SnapshotPublisher &publisher = SpaceParts(open.coordinator).publisher();
        const bool opened = open.view->currentSnapshot()
            && open.view->currentSnapshot()->cards.size() == publisher.snapshot().cards.size()
            && !publisher.isReloadPending();
        if (opened && run.opened < 0)
            run.opened = bench::secondsSince(start);
        if (opened && run.allVisible >= 0 && cache->pendingCount() == 0) {
            run.allAnswered = bench::secondsSince(start);
            break;
        }
        turn();
        ::usleep(500);
    }
    run.longestTurnMs = turns.empty() ? 0 : *std::max_element(turns.begin(), turns.end());
    if (turns.size() > laterTurns)
        run.longestLaterTurnMs = *std::max_element(turns.begin() + qsizetype(laterTurns), turns.end());
    run.p95TurnMs = bench::percentile(turns, 0.95);
    run.longestTurnCpuMs = turnsCpu.empty() ? 0 : *std::max_element(turnsCpu.begin(), turnsCpu.end());
    run.helpers = generator->helpersStarted() - helpersBefore;
    run.residentMB = bench::residentMegabytes();
    run.helpersResidentMB = helperResidentMegabytes();
    run.cachedThumbnails = cache->cachedCount();
    run.cachedMB = double(cache->totalCost()) / (1 << 20);
    run.requests = open.view->thumbnailRequestCount();
    open.view.reset();
    open.coordinator.reset();
    // The space is let go here, not in the next opening's turns: the coordinator's deferred delete, and the slices
    // its release left to the loop (a second of turns), timed apart.
    const auto closing = bench::Clock::now();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    run.closeLongestTurnMs = bench::secondsSince(closing) * 1000;
    while (bench::secondsSince(closing) < 1) {
        const auto began = bench::Clock::now();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
        run.closeLongestTurnMs = std::max(run.closeLongestTurnMs, bench::secondsSince(began) * 1000);
        ::usleep(500);
    }
    return run;
}

void printLoad(const char *when)
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("load average %s: %s", when, loadavg.readAll().constData());
}

void printRun(const char *label, int cards, int run, const VisibleBenchRun &figures)
{
    std::printf("%d cards, %s, run %d: first frame %.3f s, first visible %.3f s, all %d visible %.3f s (%d shown), whole "
                "snapshot drawn %.3f s, every request "
                "answered %.3f s (%lld requests), %d helpers started; resident %.0f MB, helpers %.0f MB, %d thumbnails "
                "cached in %.1f MB; read %.0f ms (snapshot %.0f, heal plan %.0f, watch and viewport %.0f, view's "
                "preparation %.0f), open and attach %.0f ms, first paint %.0f ms; GUI turns longest %.1f ms, "
                "p95 %.1f ms (while reading %.1f ms, after the first paint %.1f ms), on the thread's clock %.1f ms; "
                "visible asked ahead at %.0f ms (read by %.0f ms); preview read by %.0f ms, painted at %.0f ms (%d "
                "visible cards), its first thumbnail at %.0f ms; %s; then let go with turns of %.1f ms at most\n",
                cards, label, run, figures.firstFrame, figures.firstVisible, figures.visibleCards, figures.allVisible,
                figures.shown, figures.opened,
                figures.allAnswered, qlonglong(figures.requests), figures.helpers, figures.residentMB,
                figures.helpersResidentMB, figures.cachedThumbnails, figures.cachedMB, figures.readMs, figures.snapshotMs,
                figures.healPlanMs, figures.watchMs, figures.preparationMs, figures.attachMs,
                figures.paintMs, figures.longestTurnMs, figures.p95TurnMs, figures.longestReadingTurnMs,
                figures.longestLaterTurnMs, figures.longestTurnCpuMs, figures.aheadMs, figures.aheadReadMs,
                figures.previewReadMs, figures.previewFrameMs,
                figures.previewVisibleCards, figures.previewFirstVisibleMs,
                figures.preparedAttach ? "attached from the worker's preparation" : "attached from the snapshot alone",
                figures.closeLongestTurnMs);
    std::fflush(stdout);
}

bool benchSize(const QTemporaryDir &root, int cards, int runs, const std::vector<VisibleBenchSample> &samples)
{
    const QString folder = root.path() + QStringLiteral("/space-%1").arg(cards);
    if (!QDir().mkpath(folder))
        return false;
    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::open(folder + QStringLiteral("/db.sqlite"));
    DatabaseManager::migrator().migrate(*db);
    const std::optional<QString> space = writeSpace(db, folder, cards, samples);
    if (!space) {
        std::fprintf(stderr, "could not link the files of %d cards\n", cards);
        return false;
    }
    printLoad("before");
    std::vector<double> coldFirst, coldAll, coldAnswered, warmFirst, warmAll;
    std::vector<double> coldFrame, coldLongest, warmFrame, warmLongest, coldLongestCpu, warmLongestCpu;
    int helpers = 0;
    for (int run = 1; run <= runs; ++run) {
        // As the application makes them: the window's cache over a helper generator with its default options.
        const auto generator = std::make_shared<HelperThumbnailGenerator>();
        const auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
        const VisibleBenchRun cold = openAndWait(db, *space, cache, generator);
        printRun("cold", cards, run, cold);
        const VisibleBenchRun warm = openAndWait(db, *space, cache, generator);
        printRun("warm", cards, run, warm);
        coldFirst.push_back(cold.firstVisible);
        coldAll.push_back(cold.allVisible);
        coldAnswered.push_back(cold.allAnswered);
        warmFirst.push_back(warm.firstVisible);
        warmAll.push_back(warm.allVisible);
        coldFrame.push_back(cold.firstFrame);
        coldLongest.push_back(cold.longestTurnMs);
        coldLongestCpu.push_back(cold.longestTurnCpuMs);
        warmFrame.push_back(warm.firstFrame);
        warmLongest.push_back(warm.longestTurnMs);
        warmLongestCpu.push_back(warm.longestTurnCpuMs);
        helpers = cold.helpers;
    }
    std::printf("%d cards, median of %d: cold first visible %.3f s, all visible %.3f s (target under 2 s), every "
                "request %.3f s, %d helpers; warm first visible %.3f s, all visible %.3f s\n",
                cards, runs, bench::median(coldFirst), bench::median(coldAll), bench::median(coldAnswered), helpers,
                bench::median(warmFirst), bench::median(warmAll));
    std::printf("%d cards, median of %d: cold first frame %.3f s, longest GUI turn while opening %.1f ms (%.1f ms on "
                "the thread's clock); warm first frame %.3f s, longest GUI turn while opening %.1f ms (%.1f ms on the "
                "thread's clock)\n",
                cards, runs, bench::median(coldFrame), bench::median(coldLongest), bench::median(coldLongestCpu),
                bench::median(warmFrame), bench::median(warmLongest), bench::median(warmLongestCpu));
    printLoad("after");
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_VISIBLE_CARDS", 0, 0);
    const int runs = bench::intFromEnvironment("ZELVO_BENCH_VISIBLE_RUNS", 3);
    const auto start = bench::Clock::now();
    const std::vector<VisibleBenchSample> samples = writeSamples(root.path());
    if (samples.empty()) {
        std::fprintf(stderr, "could not write the sample files\n");
        return 1;
    }
    std::printf("visible thumbnails: window %dx%d, %zu distinct files written in %.1f s\n", kWindow.width(),
                kWindow.height(), samples.size(), bench::secondsSince(start));
    // For looking at one kind of file alone: the samples copied to a folder of one's choice.
    const QString keep = qEnvironmentVariable("ZELVO_BENCH_VISIBLE_SAMPLES_TO");
    for (const VisibleBenchSample &sample : samples) {
        if (!keep.isEmpty())
            QFile::copy(sample.path, keep + QLatin1Char('/') + QFileInfo(sample.path).fileName());
        std::printf("  %s %lld bytes\n", qPrintable(QFileInfo(sample.path).fileName()), QFileInfo(sample.path).size());
    }
    const std::vector<int> sizes = cards > 0 ? std::vector<int>{cards} : std::vector<int>{10000, 30000, 100000};
    for (const int size : sizes) {
        if (!benchSize(root, size, runs, samples))
            return 1;
    }
    return 0;
}
