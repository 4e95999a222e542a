// 10,000 files copied into a watched folder of an open space that already shows 10,000 cards: the time until all
// of them are pending, then until all are ingested as cards, and the GUI thread's longest stall meanwhile. The copy
// itself is made by `cp -r` in the same run, whose time is printed beside ours. Then 150 files merged at once into
// the space of 20,000 cards: until their cards are written (the pending set cleared) and until the reload after it
// shows them. Last, the same merge while a card is dragged on a canvas view of the space (offscreen), the pointer
// moving every 16 ms: the longest GUI turn meanwhile and what each pointer move cost.
//
// Switches: ZELVO_BENCH_INGEST_GROUPS=N seeds N groups beside the loose cards; ZELVO_BENCH_NAME_TURNS=MS prints
// every GUI turn of at least MS milliseconds with the event it was spent on, under the name of the stage it fell in.

#include "bench/bench_canvas_doubles.h"
#include "bench/bench_turn_names.h"

#include "kit/base/ids.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/pointer_session.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/canvas_view/thumbnail_generator.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/watching/watch_and_ingest.h"
#include "kit/coordinator/watching/watch_admission.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMouseEvent>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <variant>

using namespace zelvo;

namespace {

constexpr int kCards = 10000;
constexpr int kFiles = 10000;
/// Files merged at once after the ingest, below the background threshold.
constexpr int kSmallMerge = 150;

QString seedSpace(const std::shared_ptr<DatabaseQueue> &db, const QString &source, int groups)
{
    const QString sessionId = SessionStore(db).createSession("Bench", {source}, QDateTime::currentDateTimeUtc()).id;
    db->write([&](Database &database) {
        // Groups (empty, to the left of the cards) that every measure of a loose card consults.
        for (int g = 0; g < groups; ++g)
            database.execute("INSERT INTO groups (id, session_id, name, kind, x, y, w, h) "
                             "VALUES (?, ?, ?, 'plain', ?, ?, 300, 200)",
                             {newIdentifier(), sessionId, QStringLiteral("Group %1").arg(g), -40000.0 + (g % 50) * 320.0,
                              (g / 50) * 220.0});
        for (int c = 0; c < kCards; ++c) {
            const QString ref = newIdentifier();
            const QString path = QStringLiteral("/bench/file-%1.jpg").arg(c);
            database.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, "
                             "file_type, status, aspect_ratio) VALUES (?, ?, x'00', ?, ?, 'image', 'ok', 1.5)",
                             {ref, sessionId, path, path});
            database.execute("INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES (?, ?, ?, ?, ?)",
                             {newIdentifier(), sessionId, ref, (c % 100) * 182.0, (c / 100) * 230.0});
        }
    });
    return sessionId;
}

/// Runs the event loop until `done` or the deadline; false on time-out.
template<typename Done>
bool runUntil(Done &&done, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

/// The GUI thread's CPU time in nanoseconds.
qint64 guiThreadCpuNs()
{
    timespec now {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

/// The longest gap between ticks of a 1 ms timer on the GUI thread, with the CPU time the GUI thread had during it:
/// a gap spent on the CPU is our work, one spent off it is the thread waiting (a lock, or a machine too busy to run
/// it). Also the most CPU time the GUI thread spent within any one gap, which bounds the stalls our work causes.
class StallMeter
{
public:
    StallMeter()
    {
        m_timer.setInterval(1);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { tick(); });
    }
    /// Ends the gap still open: a stage whose wait ends right after a long turn would otherwise never count it.
    void closeGap() { tick(); }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_lastCpu = guiThreadCpuNs();
        m_longest = 0;
        m_longestOnCpu = 0;
        m_mostCpu = 0;
        m_gaps.clear();
        m_timer.start();
    }
    double longestMs() const { return double(m_longest) / 1e6; }
    double longestOnCpuMs() const { return double(m_longestOnCpu) / 1e6; }
    double mostCpuInOneGapMs() const { return double(m_mostCpu) / 1e6; }
    /// The 95th percentile of the gaps between ticks so far.
    double p95Ms() const
    {
        if (m_gaps.empty())
            return 0;
        std::vector<qint64> gaps = m_gaps;
        const auto at = gaps.begin() + qsizetype((gaps.size() - 1) * 95 / 100);
        std::nth_element(gaps.begin(), at, gaps.end());
        return double(*at) / 1e6;
    }

private:
    void tick()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = guiThreadCpuNs();
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestOnCpu = cpu - m_lastCpu;
        }
        m_mostCpu = std::max(m_mostCpu, cpu - m_lastCpu);
        m_gaps.push_back(now - m_last);
        m_last = now;
        m_lastCpu = cpu;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_longest = 0;
    qint64 m_longestOnCpu = 0;
    qint64 m_mostCpu = 0;
    std::vector<qint64> m_gaps;
};

double ms(const QElapsedTimer &timer) { return double(timer.nsecsElapsed()) / 1e6; }

/// CPU time of a clock (the whole process, or the calling thread) in milliseconds.
double cpuMs(clockid_t clock)
{
    timespec now {};
    ::clock_gettime(clock, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

/// CPU time spent during one stage, by the whole process and by the GUI thread alone, beside its wall time: on a
/// shared machine the wall time alone says little.
class CpuMeter
{
public:
    void start()
    {
        m_process = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        m_gui = cpuMs(CLOCK_THREAD_CPUTIME_ID);
    }
    double processMs() const { return cpuMs(CLOCK_PROCESS_CPUTIME_ID) - m_process; }
    double guiMs() const { return cpuMs(CLOCK_THREAD_CPUTIME_ID) - m_gui; }

private:
    double m_process = 0;
    double m_gui = 0;
};

/// Where the GUI thread spent its time in one stage, longest single run first.
void printPhases(const char *stage, std::vector<WatchPhaseTimer::Figure> figures)
{
    std::sort(figures.begin(), figures.end(),
              [](const auto &a, const auto &b) { return a.longestMs > b.longestMs; });
    std::printf("  GUI thread while %s (phase: runs, total ms, longest ms):\n", stage);
    for (const WatchPhaseTimer::Figure &figure : figures)
        std::printf("    %-34s %6d %10.1f %10.1f\n", figure.phase, figure.count, figure.totalMs, figure.longestMs);
}

/// A card held under the pointer on the view, moved by the event loop every 16 ms while it runs: the wall time each
/// move's event took.
class PointerDrag
{
public:
    PointerDrag(CanvasView &view, CanvasController &controller, QPointF from)
        : m_view(view), m_controller(controller), m_at(from)
    {
        m_timer.setInterval(16);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { move(); });
    }
    void press()
    {
        send(QEvent::MouseButtonPress, Qt::LeftButton);
        // Past the drag threshold before anything is measured.
        for (int i = 0; i < 4; ++i)
            move();
        m_moves.clear();
    }
    void start() { m_timer.start(); }
    void stop() { m_timer.stop(); }
    void release() { send(QEvent::MouseButtonRelease, Qt::NoButton); }
    bool dragging() const
    {
        return std::holds_alternative<MouseSession::DraggingCards>(m_controller.pointerState().mouseSession);
    }
    const std::vector<double> &moves() const { return m_moves; }

private:
    void move()
    {
        m_at += QPointF(3, 2);
        QElapsedTimer timer;
        timer.start();
        send(QEvent::MouseMove, Qt::LeftButton);
        m_moves.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    void send(QEvent::Type type, Qt::MouseButtons buttons)
    {
        const QPointF at = m_view.viewPoint(m_at);
        QMouseEvent event(type, at, m_view.viewport()->mapToGlobal(at),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
        event.setTimestamp(m_time);
        m_time += 16;
        QCoreApplication::sendEvent(m_view.viewport(), &event);
    }

    CanvasView &m_view;
    CanvasController &m_controller;
    QPointF m_at;
    QTimer m_timer;
    quint64 m_time = 1000;
    std::vector<double> m_moves;
};

/// Writes `count` files named `stem-NNN.txt` into `folder`; false when one cannot be written.
bool writeLateFiles(const QString &folder, const char *stem, int count)
{
    for (int i = 0; i < count; ++i) {
        QFile file(QStringLiteral("%1/%2-%3.txt").arg(folder, QLatin1String(stem)).arg(i, 3, 10, QChar('0')));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("late");
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    bench::NamingApplication app(argc, argv);
    const bool namingTurns = bench::intFromEnvironment("ZELVO_BENCH_NAME_TURNS", 0, 0) > 0;
    // Heads the long turns printed from here on with the stage they fall in.
    const auto stage = [namingTurns](const char *name) {
        if (namingTurns)
            std::printf("  stage: %s\n", name);
    };
    QTemporaryDir work;
    const QString staging = work.filePath("staging");
    const QString source = work.filePath("watched");
    QDir().mkpath(staging);
    QDir().mkpath(source);
    for (int i = 0; i < kFiles; ++i) {
        QFile file(QStringLiteral("%1/file-%2.txt").arg(staging).arg(i, 5, 10, QChar('0')));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        file.write("bench");
    }

    const auto db = DatabaseQueue::open(work.filePath("db.sqlite"));
    DatabaseManager::migrator().migrate(*db);
    // ZELVO_BENCH_INGEST_GROUPS: groups in the space besides its loose cards (default none).
    const int groups = qEnvironmentVariableIntValue("ZELVO_BENCH_INGEST_GROUPS");
    const QString sessionId = seedSpace(db, source, groups);
    const auto coordinator = SessionCoordinator::create(db, sessionId, QDateTime::currentDateTimeUtc(), {});
    coordinator->watching().startWatching();
    runUntil([&] { return !coordinator->hasPendingWatchWork(); }, 60000);

    StallMeter stalls;
    stage("arriving");
    WatchPhaseTimer::setEnabled(true);
    WatchPhaseTimer::take();
    stalls.start();
    CpuMeter cpu;
    cpu.start();
    // The peer: cp copies the files into the watched folder while the space watches.
    QElapsedTimer total;
    total.start();
    QElapsedTimer copy;
    copy.start();
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-r"), staging + QStringLiteral("/."), source});
    runUntil([&] { return cp.state() == QProcess::NotRunning; }, 120000);
    const double copyMs = ms(copy);
    const bool allPending =
        runUntil([&] { return coordinator->watching().pendingNewFilePaths().size() >= kFiles; }, 120000);
    const double pendingMs = ms(total);
    stalls.closeGap();
    const double pendingStallMs = stalls.longestMs();
    const double pendingStallOnCpuMs = stalls.longestOnCpuMs();
    const double pendingMostCpuMs = stalls.mostCpuInOneGapMs();
    const double pendingP95Ms = stalls.p95Ms();
    const double pendingCpuMs = cpu.processMs();
    const double pendingGuiCpuMs = cpu.guiMs();
    const std::vector<WatchPhaseTimer::Figure> arrivingPhases = WatchPhaseTimer::take();

    stage("ingesting");
    stalls.start();
    QElapsedTimer ingest;
    ingest.start();
    cpu.start();
    coordinator->watching().mergeNewFiles();
    const bool allIngested = runUntil([&] { return !coordinator->watching().ingestProgress(); }, 300000);
    const double ingestMs = ms(ingest);
    stalls.closeGap();
    const double ingestStallMs = stalls.longestMs();
    const double ingestStallOnCpuMs = stalls.longestOnCpuMs();
    const double ingestMostCpuMs = stalls.mostCpuInOneGapMs();
    const double ingestP95Ms = stalls.p95Ms();
    const double ingestCpuMs = cpu.processMs();
    const double ingestGuiCpuMs = cpu.guiMs();
    const std::vector<WatchPhaseTimer::Figure> ingestPhases = WatchPhaseTimer::take();
    runUntil([&] { return !coordinator->hasPendingWatchWork(); }, 60000);

    // A few files arrive in the now larger space and are merged at once (below the background threshold): the
    // stall from the merge until the canvas shows them.
    if (!writeLateFiles(source, "late", kSmallMerge))
        return 1;
    const bool smallPending =
        runUntil([&] { return coordinator->watching().pendingNewFilePaths().size() >= kSmallMerge; }, 60000);
    runUntil([&] { return !coordinator->hasPendingWatchWork(); }, 60000);
    const qsizetype cardsBeforeMerge = coordinator->publisher().snapshot().cards.size();
    WatchPhaseTimer::take();
    stage("merging at once");
    stalls.start();
    QElapsedTimer merge;
    merge.start();
    cpu.start();
    coordinator->watching().mergeNewFiles();
    // The cards are written once the files leave the pending set; the reload after it shows them.
    runUntil([&] { return coordinator->watching().pendingNewFilePaths().isEmpty(); }, 60000);
    const double mergeWrittenMs = ms(merge);
    const bool smallShown = runUntil(
        [&] { return coordinator->publisher().snapshot().cards.size() >= cardsBeforeMerge + kSmallMerge; }, 60000);
    const double mergeMs = ms(merge);
    stalls.closeGap();
    const double mergeStallMs = stalls.longestMs();
    const double mergeStallOnCpuMs = stalls.longestOnCpuMs();
    const double mergeMostCpuMs = stalls.mostCpuInOneGapMs();
    const double mergeP95Ms = stalls.p95Ms();
    const double mergeCpuMs = cpu.processMs();
    const double mergeGuiCpuMs = cpu.guiMs();
    const std::vector<WatchPhaseTimer::Figure> mergePhases = WatchPhaseTimer::take();
    runUntil([&] { return !coordinator->hasPendingWatchWork(); }, 60000);

    // The reads that used to run on the GUI thread, timed here on the main thread: one snapshot load of the space
    // (every reload after a watcher batch or an ingest) and one read of the admission's decisions.
    QElapsedTimer read;
    read.start();
    const qsizetype loadedCards = SnapshotPublisher::loadSnapshot(db, sessionId).cards.size();
    const double snapshotLoadMs = ms(read);
    read.restart();
    WatchAdmission decisions;
    decisions.load(db, sessionId);
    const double decisionsLoadMs = ms(read);

    // The same merge while a card is dragged on a canvas view of the space.
    CanvasView view(std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes,
                                                     std::make_shared<bench::InstantThumbnails>()));
    view.resize(1440, 900);
    view.delegate = std::make_shared<bench::GestureAllowingDelegate>();
    CanvasController controller(view);
    coordinator->attach(view.port());
    view.show();
    runUntil([&] { return !coordinator->hasPendingWatchWork(); }, 60000);
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The seeded card at the canvas origin, held by its middle.
    PointerDrag drag(view, controller, QPointF(60, 60));
    drag.press();
    const bool dragStarted = drag.dragging();
    if (!writeLateFiles(source, "dragged", kSmallMerge))
        return 1;
    const qsizetype expectedPending = coordinator->watching().pendingNewFilePaths().size() + kSmallMerge;
    drag.start();
    const bool dragPending = runUntil(
        [&] { return coordinator->watching().pendingNewFilePaths().size() >= expectedPending; }, 60000);
    runUntil([&] { return !coordinator->hasPendingWatchWork(); }, 60000);
    const qsizetype cardsBeforeDragMerge = coordinator->publisher().snapshot().cards.size();
    WatchPhaseTimer::take();
    const std::size_t movesBefore = drag.moves().size();
    stage("merging while a card is dragged");
    stalls.start();
    QElapsedTimer dragMerge;
    dragMerge.start();
    coordinator->watching().mergeNewFiles();
    runUntil([&] { return coordinator->watching().pendingNewFilePaths().isEmpty(); }, 60000);
    const double dragMergeWrittenMs = ms(dragMerge);
    const bool dragShown = runUntil(
        [&] { return coordinator->publisher().snapshot().cards.size() >= cardsBeforeDragMerge + kSmallMerge; },
        60000);
    const double dragMergeMs = ms(dragMerge);
    stalls.closeGap();
    const double dragStallMs = stalls.longestMs();
    const double dragStallOnCpuMs = stalls.longestOnCpuMs();
    const double dragP95Ms = stalls.p95Ms();
    const std::vector<WatchPhaseTimer::Figure> dragPhases = WatchPhaseTimer::take();
    drag.stop();
    const bool stillDragging = drag.dragging();
    const std::vector<double> duringMerge(drag.moves().begin() + qsizetype(movesBefore), drag.moves().end());
    drag.release();
    runUntil([&] { return !coordinator->hasPendingWatchWork(); }, 60000);
    stage("done");

    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
    std::printf("files copied into the watched folder: %d (space with %d cards, %d groups)\n", kFiles, kCards, groups);
    std::printf("cp -r:                            %10.1f ms\n", copyMs);
    std::printf("until all pending (from cp start): %10.1f ms%s  ratio to cp %.2f\n", pendingMs,
                allPending ? "" : " (TIMED OUT)", pendingMs / std::max(copyMs, 0.001));
    std::printf("pending now:                       %10lld\n",
                qlonglong(coordinator->watching().pendingNewFilePaths().size()));
    std::printf("longest GUI stall while arriving:  %10.1f ms (GUI thread on CPU %.1f ms of it; most GUI CPU in one gap %.1f ms)\n", pendingStallMs,
                pendingStallOnCpuMs, pendingMostCpuMs);
    std::printf("  CPU while arriving (process, GUI thread): %10.1f ms %10.1f ms\n", pendingCpuMs, pendingGuiCpuMs);
    std::printf("background ingest of all of them:  %10.1f ms%s\n", ingestMs, allIngested ? "" : " (TIMED OUT)");
    std::printf("longest GUI stall while ingesting: %10.1f ms (GUI thread on CPU %.1f ms of it; most GUI CPU in one gap %.1f ms)\n", ingestStallMs,
                ingestStallOnCpuMs, ingestMostCpuMs);
    std::printf("  CPU while ingesting (process, GUI thread): %9.1f ms %10.1f ms\n", ingestCpuMs, ingestGuiCpuMs);
    std::printf("cards now:                         %10lld\n",
                qlonglong(coordinator->publisher().snapshot().cards.size()));
    std::printf("immediate merge of %d files in a space of %lld cards, until shown: %8.1f ms%s\n", kSmallMerge,
                qlonglong(cardsBeforeMerge), mergeMs, smallPending && smallShown ? "" : " (TIMED OUT)");
    std::printf("  of which until the cards were written: %8.1f ms, the reload after it until shown: %8.1f ms\n",
                mergeWrittenMs, mergeMs - mergeWrittenMs);
    std::printf("longest GUI stall while merging:   %10.1f ms (GUI thread on CPU %.1f ms of it; most GUI CPU in one gap %.1f ms)\n", mergeStallMs,
                mergeStallOnCpuMs, mergeMostCpuMs);
    std::printf("  CPU while merging (process, GUI thread): %11.1f ms %10.1f ms\n", mergeCpuMs, mergeGuiCpuMs);
    std::printf("GUI turns (gaps between 1 ms ticks), longest / p95: arriving %.1f / %.1f ms, ingesting %.1f / %.1f ms, "
                "merging at once %.1f / %.1f ms\n",
                pendingStallMs, pendingP95Ms, ingestStallMs, ingestP95Ms, mergeStallMs, mergeP95Ms);
    std::printf("merge of %d files while a card is dragged (pointer moves every 16 ms; drag %s, still %s), until "
                "shown: %8.1f ms%s (written after %.1f ms)\n",
                kSmallMerge, dragStarted ? "running" : "NOT STARTED", stillDragging ? "running" : "ENDED", dragMergeMs,
                dragPending && dragShown ? "" : " (TIMED OUT)", dragMergeWrittenMs);
    std::printf("longest GUI turn while dragging and merging: %.1f ms (GUI thread on CPU %.1f ms of it), p95 %.1f ms; "
                "%zu pointer moves meanwhile, the longest move event %.1f ms\n",
                dragStallMs, dragStallOnCpuMs, dragP95Ms, duringMerge.size(),
                duringMerge.empty() ? 0.0 : *std::max_element(duringMerge.begin(), duringMerge.end()));
    printPhases("arriving", arrivingPhases);
    printPhases("ingesting", ingestPhases);
    printPhases("merging at once", mergePhases);
    printPhases("merging while a card is dragged", dragPhases);
    std::printf("  now off the GUI thread (timed on the main thread for comparison):\n");
    std::printf("    snapshot load of %lld cards:           %10.1f ms\n", qlonglong(loadedCards), snapshotLoadMs);
    std::printf("    admission decisions read:              %10.1f ms\n", decisionsLoadMs);
    // The watch ends before the temporary folder goes, so that its removal is not taken for outside changes.
    coordinator->watching().stopWatching(true);
    watcherActorPool().waitForDone(60000);
    runUntil([&] { return !coordinator->hasPendingWatchWork(); }, 60000);
    return allPending && allIngested && smallPending && smallShown && dragStarted && dragPending && dragShown ? 0 : 1;
}
