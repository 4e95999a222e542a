// The audit dock's plan page and the details panel over a space of 20,000 cards, offscreen, while snapshots are
// published one after another, each with one more card (files arriving elsewhere in the space) and the same card
// selected throughout: the GUI thread's time in the turns after each publication, with neither view open, with the
// dock, and with the panel. What a view adds over none is what it redoes for a publication that changed nothing it
// shows. Sizes: ZELVO_BENCH_CARDS, ZELVO_BENCH_PUBLICATIONS.

#include "bench/bench_figures.h"
#include "bench/bench_open_coordinator.h"
#include "bench/bench_space.h"

#include "app/audit/audit_dock_view.h"
#include "app/details/details_panel.h"
#include "kit/base/ids.h"
#include "kit/base/preferences.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/onboarding/onboarding_state.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <memory>

using namespace zelvo;

namespace {

/// Runs the event loop until `done` holds (at most 30 s); false when it never did.
bool spinUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return done();
}

/// The GUI thread's CPU time from a reload's request to the turns after its publication.
struct Turns
{
    std::vector<double> cpuMs;
};

/// Publishes `count` snapshots, each after one more card was written, and times the turns that follow each.
Turns publish(const std::shared_ptr<DatabaseQueue> &queue, const QString &space, const SpaceParts &open, int count,
              int &written)
{
    Turns turns;
    // What the views did before (their making, their first show) is no part of the figures.
    WatchPhaseTimer::take();
    for (int p = 0; p < count; ++p) {
        queue->write([&](Database &db) {
            const QString ref = newIdentifier();
            const QString path = QStringLiteral("/bench/arrived-%1.jpg").arg(written++);
            db.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, "
                       "file_type, status, aspect_ratio) VALUES (?, ?, x'00', ?, ?, 'image', 'ok', 1.5)",
                       {ref, space, path, path});
            db.execute("INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES (?, ?, ?, ?, ?)",
                       {newIdentifier(), space, ref, -5000.0 - 200.0 * written, -5000.0});
        });
        // Read on a worker, as a reload after a watcher batch is: the snapshot comes with its changes.
        const qint64 before = open.publisher().publicationCount();
        SnapshotReloadRequest reload;
        reload.reason = RebuildReason::SearchSetMayChange;
        open.publisher().requestReload(std::move(reload));
        const double start = bench::threadCpuMilliseconds();
        // Waits for events rather than spinning, so that the thread's CPU time is what the turns cost.
        QDeadlineTimer deadline(30000);
        while ((open.publisher().publicationCount() == before || open.publisher().isReloadPending())
               && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        for (int turn = 0; turn < 4; ++turn)
            QCoreApplication::processEvents();
        turns.cpuMs.push_back(bench::threadCpuMilliseconds() - start);
    }
    return turns;
}

void print(const char *what, const Turns &turns)
{
    double total = 0;
    for (const double ms : turns.cpuMs)
        total += ms;
    std::printf("  %-28s GUI CPU after a publication: median %6.2f ms, p95 %6.2f ms, worst %6.2f ms, total %7.1f ms\n",
                what, bench::percentile(turns.cpuMs, 0.5), bench::percentile(turns.cpuMs, 0.95),
                *std::max_element(turns.cpuMs.begin(), turns.cpuMs.end()), total);
    // The views' own reactions, timed where they run: the rest of the turns is the coordinator's, and noisier.
    for (const WatchPhaseTimer::Figure &figure : WatchPhaseTimer::take()) {
        if (std::strncmp(figure.phase, "audit dock", 10) == 0 || std::strncmp(figure.phase, "file details", 12) == 0)
            std::printf("    %-26s %3d runs, total %7.2f ms, longest %6.2f ms\n", figure.phase, figure.count,
                        figure.totalMs, figure.longestMs);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 20000);
    const int publications = bench::intFromEnvironment("ZELVO_BENCH_PUBLICATIONS", 26);

    QTemporaryDir folder;
    Preferences::setStandardForTesting(std::make_shared<Preferences>(folder.filePath(QStringLiteral("prefs.conf"))));
    const auto queue = DatabaseQueue::open(folder.filePath(QStringLiteral("db.sqlite")));
    DatabaseManager::migrator().migrate(*queue);
    const QString space =
        bench::writeSpaces(queue, {.cards = cards, .groups = std::max(1, cards / 33)}, {QStringLiteral("到达")}).value(0);
    const std::shared_ptr<SessionCoordinator> coordinator = bench::openCoordinator(queue, space);
    const SpaceParts open(coordinator);
    spinUntil([&] { return !open.publisher().snapshot().cards.isEmpty(); });
    const CardRecord selected = open.publisher().snapshot().cards.value(open.publisher().snapshot().cards.size() / 2);
    open.selection().selectCards({selected.id});
    QCoreApplication::processEvents();
    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
    std::printf("views after publications, offscreen: %lld cards, %d publications of one more card each\n",
                qint64(open.publisher().snapshot().cards.size()), publications);

    int written = 0;
    // A first run with no view warms the reload up.
    publish(queue, space, open, 3, written);
    WatchPhaseTimer::setEnabled(true);
    print("no view", publish(queue, space, open, publications, written));
    {
        Preferences preferences(folder.filePath(QStringLiteral("dock.conf")));
        AuditViewServices services;
        services.chooseFolder = [](QWidget *, const FolderRequest &) { return std::optional<FolderChoice>(); };
        services.onboarding = std::make_shared<OnboardingState>(&preferences);
        AuditDockView dock(coordinator, services);
        dock.resize(300, 900);
        dock.show();
        spinUntil([] { return true; });
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        print("audit dock (plan page)", publish(queue, space, open, publications, written));
    }
    {
        QWidget window;
        window.resize(292, 900);
        new InspectorPanel(coordinator, InspectorServices{}, &window);
        window.show();
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        print("details panel (one file)", publish(queue, space, open, publications, written));
    }
    return 0;
}
