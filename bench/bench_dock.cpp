// The tool dock's controller, hand-off and view, offscreen: an unchanged refresh of a 10,000-card space (no lookup
// may reach the desktop), a forced refresh over 300 extensions (its GUI-thread part, and until the lookups on the
// worker have landed), opening 5 files through the desktop's entry beside a bare `posix_spawn` of the same stub,
// writing the materials of 1,000 files beside `stat` of them (their physical limit), and the longest GUI-thread turn
// while cards are dragged over a 13-item dock (goal under 16 ms). Rounds: ZELVO_BENCH_ROUNDS.

#include "bench/bench_figures.h"
#include "bench/bench_open_coordinator.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#ifdef ZELVO_BENCH_DOCK_VIEW
#include "app/dock/app_dock.h"
#endif
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/store/session_store.h"

#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/base/preferences.h"
#include "kit/dock/agent_context_draft.h"
#include "kit/dock/agent_dock_application_finder.h"
#include "kit/dock/agent_dock_state.h"
#include "kit/dock/agent_context_materials.h"
#include "kit/dock/app_dock_system_performing.h"
#include "kit/dock/xdg_app_dock_system.h"
#include "kit/fileref/file_ref_store.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDragMoveEvent>
#include <QMimeData>
#include <QFile>
#include <QTemporaryDir>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <atomic>
#include <cstdio>
#include <vector>

// Times four parts of the tool dock, one function each, run in sequence from main over one
// temporary folder. Every benchmark makes its own database or files there, brings its subject to
// rest, then collects milliseconds in vectors that dockBenchPrint reduces to p50, p95 and worst.
// The refresh and drag runs put CountingDockSystem in place of the desktop, so their figures hold
// the dock's own work, while the opening run drives the real XdgAppDockSystem over a made-up
// entry. Lookups finish on a worker, so dockBenchSettle has to run after a coordinator is opened
// and after each forced refresh, before the next reading. The declaration below supplies the
// environment handed to posix_spawn.
extern char **environ;

using namespace zelvo;

namespace {

/// Every extension has an application; every lookup is counted and answered without the disk.
class CountingDockSystem final : public AppDockSystemPerforming
{
public:
    std::optional<AppDockResolvedApplication> defaultApplicationForFileExtension(const QString &extension) const override
    {
        ++lookups;
        return app(QStringLiteral("org.bench.") + extension);
    }
    std::optional<AppDockResolvedApplication> defaultApplicationForFile(const QUrl &) const override
    {
        // Counted although it finds nothing; in this class an application for a file comes from
        // its extension.
        ++lookups;
        return std::nullopt;
    }
    std::optional<AppDockResolvedApplication> installedApplication(const QString &id,
                                                                   const std::optional<QString> &) const override
    {
        ++lookups;
        return app(id);
    }
    // This method and the three after it return constants and leave the counter alone, so the
    // printed lookup figure covers the three methods above.
    std::optional<AppDockResolvedApplication> application(const QUrl &) const override { return std::nullopt; }
    bool open(const QList<QUrl> &, const QUrl &) const override { return true; }
    bool activateApplication(const QUrl &) const override { return true; }
    QSet<QUrl> applicationURLsAbleToOpen(const QList<QUrl> &, const QList<QUrl> &) const override { return {}; }

    static AppDockResolvedApplication app(const QString &id)
    {
        // The extension "e7" arrives here as "org.bench.e7" and gets the entry
        // /apps/org.bench.e7.desktop. Each extension thus yields a distinct application, and the
        // path is just text that this class never opens.
        return {id, id, QUrl::fromLocalFile(QStringLiteral("/apps/%1.desktop").arg(id)), {}};
    }
    // Mutable because the counting methods are const, atomic because the dock's lookups run on a
    // worker while the GUI thread reads the count.
    mutable std::atomic<int> lookups = 0;
};

/// A desktop without an agent's application: the dock still tells the agents' applications apart, as the
/// application's does.
class NoAgentApplicationsBench final : public AgentDockApplicationFinder
{
public:
    std::optional<QString> installedApplication(AgentDockClient, const QString &) const override
    {
        return std::nullopt;
    }
};

/// Runs the event loop until the dock's lookups on the worker have landed.
void dockBenchSettle(const AppDockController &dock)
{
    // The wait ends after 60 s whatever the flag says, so a lookup that never lands can't hang the
    // run.
    QDeadlineTimer deadline(60000);
    // Events already queued are handled before the flag is first read, since one of them may be
    // what starts a lookup.
    QCoreApplication::processEvents();
    while (dock.appDockLookupsInFlight() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // One more pass delivers whatever the last landing queued, so it doesn't spill into the
    // caller's next timing.
    QCoreApplication::processEvents();
}

void dockBenchPrint(const char *what, const std::vector<double> &values, const char *unit)
{
    // The worst figure is the percentile at 1.0. Labels are padded to 52 columns, the same width
    // the direct printf calls use, which keeps the figures aligned.
    std::printf("  %-52s p50 %9.3f %s, p95 %9.3f %s, worst %9.3f %s\n", what, bench::median(values), unit,
                bench::percentile(values, 0.95), unit, bench::percentile(values, 1.0), unit);
}

void benchRefreshes(const QTemporaryDir &dir, int rounds)
{
    const std::shared_ptr<DatabaseQueue> db = bench::openMigratedDatabase(dir.filePath("dock.sqlite"));
    const QString space = bench::writeSpaces(db, bench::SpaceShape{}, {QStringLiteral("Dock")}).at(0);
    // 300 extensions over the space's files.
    db->write([](Database &database) {
        // Row 301 becomes /bench/dock/file-301.e1, so the extensions run from e0 to e299. This
        // happens before the coordinator opens, so the space is loaded with these paths.
        database.execute("UPDATE file_refs SET current_path = '/bench/dock/file-' || rowid || '.e' || (rowid % 300)");
    });
    auto system = std::make_shared<CountingDockSystem>();
    // Declared ahead of the services and the coordinator, so it is destroyed after them.
    Preferences preferences(dir.filePath("dock-prefs.conf"));
    SpaceServices services;
    services.appDockSystem = system;
    // Nothing in this benchmark advances the clock, so no delay measured on it can run out in the
    // middle of a timing.
    services.clock = std::make_shared<ManualClock>();
    services.agentDockState = std::make_shared<AgentDockState>(preferences, std::make_shared<NoAgentApplicationsBench>());
    const std::shared_ptr<SessionCoordinator> coordinator = bench::openCoordinator(db, space, services);
    AppDockController &dock = coordinator->appDock();
    // The lookups caused by opening the space must land before the counter is read below, or they
    // would be charged to the unchanged refreshes.
    dockBenchSettle(dock);

    std::vector<double> unchanged;
    const int before = system->lookups;
    // The default 20 rounds give 200 samples. No events are processed between them, so each sample
    // is the call alone.
    for (int i = 0; i < rounds * 10; ++i) {
        const auto start = bench::Clock::now();
        dock.refreshAppDockPresentation(false);
        unchanged.push_back(bench::secondsSince(start) * 1000);
    }
    // The card count in this text is a literal while the space takes its size from SpaceShape's
    // defaults; change the two together.
    std::printf("10,000 cards, %d dynamic items, %d overflow items\n", int(dock.presentation().dynamicItems.size()),
                int(dock.presentation().overflowItems.size()));
    dockBenchPrint("unchanged refresh", unchanged, "ms");
    std::printf("  %-52s %d\n", "lookups during unchanged refreshes (goal 0)", system->lookups - before);

    std::vector<double> forced;
    std::vector<double> landed;
    // Made after the unchanged refreshes, so its longest turn belongs to the forced ones.
    bench::TurnProbe probe;
    for (int i = 0; i < rounds; ++i) {
        const auto start = bench::Clock::now();
        dock.refreshAppDockSystemState();
        // Both figures share one start: this one stops when the call returns, the landed one after
        // the worker's answers are in. Settling also keeps one round's lookups out of the next
        // round.
        forced.push_back(bench::secondsSince(start) * 1000);
        dockBenchSettle(dock);
        landed.push_back(bench::secondsSince(start) * 1000);
    }
    dockBenchPrint("forced refresh over 300 extensions, GUI thread", forced, "ms");
    dockBenchPrint("forced refresh over 300 extensions, until landed", landed, "ms");
    std::printf("  %-52s %9.3f ms (cpu %9.3f ms)\n", "longest GUI-thread turn of forced refreshes", probe.longestMilliseconds(),
                probe.longestCpuMilliseconds());
}

#ifdef ZELVO_BENCH_DOCK_VIEW
void benchDragOverDock(const QTemporaryDir &dir, int rounds)
{
    const std::shared_ptr<DatabaseQueue> db = bench::openMigratedDatabase(dir.filePath("drag.sqlite"));
    const QString space = bench::writeSpaces(db, bench::SpaceShape{.cards = 400, .groups = 4}, {"Drag"}).at(0);
    db->write([](Database &database) {
        // Nine extensions, e0 to e8, are more than the five applications the dock shows beside its
        // pins, which leaves some for the overflow.
        database.execute("UPDATE file_refs SET current_path = '/bench/drag/file-' || rowid || '.e' || (rowid % 9)");
    });
    // Eight pins and five applications of the files: 13 items, a divider and the overflow slot.
    for (int i = 0; i < 8; ++i) {
        const QString id = QStringLiteral("org.bench.pin%1").arg(i);
        // Pinned straight through the store before the coordinator opens, so the dock starts out
        // with its pins.
        SessionStore(db).pinApplication({id, id, QStringLiteral("/apps/%1.desktop").arg(id)}, space);
    }
    auto system = std::make_shared<CountingDockSystem>();
    SpaceServices services;
    services.appDockSystem = system;
    // Must stay a ManualClock: the static cast further down relies on it to advance the time.
    services.clock = std::make_shared<ManualClock>();
    const std::shared_ptr<SessionCoordinator> coordinator = bench::openCoordinator(db, space, services);
    dockBenchSettle(coordinator->appDock());
    AppDock dock(coordinator, 2000);
    dock.show();
    QCoreApplication::processEvents();
    // The slot list must have settled (0.4 s on the space's clock) before it takes drops.
    std::static_pointer_cast<ManualClock>(services.clock)->advance(std::chrono::seconds(1));

    QList<QUrl> urls;
    // From 1 upwards these names follow the pattern written to the database: file 10 is file-10.e1
    // in both.
    for (int i = 0; i < 40; ++i)
        urls.append(QUrl::fromLocalFile(QStringLiteral("/bench/drag/file-%1.e%2").arg(i).arg(i % 9)));
    QMimeData mime;
    mime.setUrls(urls);
    // The dragged files are announced before the dragging state turns on, and the events are then
    // processed, so the dock has reacted before the probe and the timings start.
    coordinator->viewRequests().canvasViewDidBeginDraggingOut(urls);
    coordinator->viewRequests().canvasViewDidChangeDraggingOut(true);
    QCoreApplication::processEvents();

    const int width = dock.width();
    // The pointer keeps one height, 22 above the icon baseline; only x changes.
    const int y = int(dock.stripRect().top() + AppDock::iconBaseline - 22);
    bench::TurnProbe probe;
    std::vector<double> moves;
    std::vector<double> movesCpu;
    for (int round = 0; round < rounds; ++round) {
        for (int x = 0; x < width; x += 3) {
            // Odd rounds run backwards, so the pointer turns round at the edge instead of jumping
            // across. At a width of 300, round 0 ends at 297 and round 1 goes 299, 296 and so on.
            const int at = round % 2 == 0 ? x : width - 1 - x;
            const auto start = bench::Clock::now();
            const double startCpu = bench::threadCpuMilliseconds();
            QDragMoveEvent move(QPoint(at, y), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, {});
            QCoreApplication::sendEvent(&dock, &move);
            // repaint() paints at once, where update() would leave the painting to a later event
            // outside the sample.
            dock.repaint();
            moves.push_back(bench::secondsSince(start) * 1000);
            // Thread CPU time leaves out the spells in which the thread was not running, so a gap
            // between the two figures points to waiting or a busy machine.
            movesCpu.push_back(bench::threadCpuMilliseconds() - startCpu);
            QCoreApplication::processEvents();
        }
    }
    coordinator->viewRequests().canvasViewDidChangeDraggingOut(false);
    std::printf("cards dragged over a %d-slot dock (%d items), %zu moves\n", int(dock.slotContents().size()),
                int(coordinator->appDock().presentation().pinnedItems.size()
                    + coordinator->appDock().presentation().dynamicItems.size()),
                moves.size());
    dockBenchPrint("one drag move with its repaint", moves, "ms");
    dockBenchPrint("one drag move with its repaint, thread CPU", movesCpu, "ms");
    std::printf("  %-52s %9.3f ms (cpu %9.3f ms)\n", "longest GUI-thread turn (goal under 16 ms)",
                probe.longestMilliseconds(), probe.longestCpuMilliseconds());
}
#endif

void benchOpening(const QTemporaryDir &dir, int rounds)
{
    const QString stub = dir.filePath("bin/stub");
    QDir().mkpath(dir.filePath("bin"));
    QDir().mkpath(dir.filePath("home/applications"));
    QFile script(stub);
    script.open(QIODevice::WriteOnly);
    // The stub exits at once, so the figures are about launching and not about the program
    // launched.
    script.write("#!/bin/sh\nexit 0\n");
    script.close();
    // The kernel needs the execute bit to start the script, and sh needs the read bit to load it.
    QFile::setPermissions(stub, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString entry = dir.filePath("home/applications/org.bench.stub.desktop");
    QFile desktop(entry);
    desktop.open(QIODevice::WriteOnly);
    // %F stands for a list of files, so one launch takes all five.
    desktop.write(("[Desktop Entry]\nType=Application\nName=Stub\nExec=" + stub + " %F\n").toUtf8());
    desktop.close();
    // Every search folder lies inside the temporary one, so the user's own entries and
    // associations play no part.
    MimeAssociations::Paths paths;
    paths.configHome = dir.filePath("config");
    paths.dataHome = dir.filePath("home");
    paths.dataDirs = {dir.filePath("usr")};
    const XdgAppDockSystem system(paths);
    QList<QUrl> files;
    // These files are never created; the stub ignores its arguments.
    for (int i = 0; i < 5; ++i)
        files.append(QUrl::fromLocalFile(dir.filePath(QStringLiteral("open-%1.txt").arg(i))));
    system.open(files, QUrl::fromLocalFile(entry)); // the entry read once, as a dock's first open reads it

    std::vector<double> opened;
    std::vector<double> spawned;
    std::vector<pid_t> children;
    const QByteArray program = QFile::encodeName(stub);
    std::vector<QByteArray> arguments;
    for (const QUrl &file : files)
        arguments.push_back(QFile::encodeName(file.toLocalFile()));
    for (int i = 0; i < rounds * 5; ++i) {
        auto start = bench::Clock::now();
        system.open(files, QUrl::fromLocalFile(entry));
        opened.push_back(bench::secondsSince(start) * 1000);

        // The vector holds bare pointers into program and arguments, which outlive the call. It is
        // built before the clock restarts, and the list must end in a null pointer.
        std::vector<char *> argv{const_cast<char *>(program.constData())};
        for (QByteArray &argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        pid_t child = 0;
        start = bench::Clock::now();
        posix_spawn(&child, program.constData(), nullptr, nullptr, argv.data(), environ);
        spawned.push_back(bench::secondsSince(start) * 1000);
        children.push_back(child);
    }
    // Children are reaped after the loop, so waiting for them stays out of the spawn figures. The
    // default 20 rounds leave 100 to collect.
    for (const pid_t child : children)
        waitpid(child, nullptr, 0);
    dockBenchPrint("open 5 files through the desktop entry", opened, "ms");
    dockBenchPrint("bare posix_spawn of the stub with 5 files", spawned, "ms");
}

void benchMaterials(const QTemporaryDir &dir, int rounds)
{
    const int count = 1000;
    QDir().mkpath(dir.filePath("files"));
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("files/file-%1.txt").arg(i));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("x");
        paths.append(path);
    }
    const std::shared_ptr<DatabaseQueue> db = bench::openMigratedDatabase(dir.filePath("materials.sqlite"));
    const QString space = bench::writeSpaces(db, bench::SpaceShape{.cards = 0, .groups = 0}, {"Materials"}).at(0);
    FileRefStore store(db, space);
    // Answers every volume lookup with nothing, so creating the references doesn't depend on the
    // machine's disks.
    store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
    const std::vector<FileRefRecord> refs = store.reuseOrCreateRefs(paths, FileRefStore::ImportScope::FilesAndDirectories);
    CanvasSnapshot snapshot;
    QStringList cardIds;
    // The cards exist in this snapshot alone, as the space was written with none. Each one finds
    // its file through fileRefId, the key used in refsById.
    for (size_t i = 0; i < refs.size(); ++i) {
        CardRecord card;
        card.id = QStringLiteral("C%1").arg(i);
        card.sessionId = space;
        card.fileRefId = refs[i].id;
        snapshot.cards.append(card);
        snapshot.refsById.insert(refs[i].id, refs[i]);
        cardIds.append(card.id);
    }
    // Captured once, outside the timings; every round prepares from the same draft.
    const AgentContextDraft draft = AgentContextDraft::capture(AgentContextClient::Codex, "/apps/codex.desktop",
                                                               "Materials", snapshot, {}, std::nullopt, cardIds, {});
    std::vector<double> prepared;
    std::vector<double> stated;
    for (int i = 0; i < rounds; ++i) {
        // A new root for each round, so no round meets the files an earlier one wrote.
        const QString root = dir.filePath(QStringLiteral("materials-%1").arg(i));
        auto start = bench::Clock::now();
        AgentContextMaterials::prepare(draft, AgentContextTarget::newTask(), root, [](const QString &) { return QString(); });
        prepared.push_back(bench::secondsSince(start) * 1000);
        start = bench::Clock::now();
        struct stat info {};
        // as_const keeps the loop from detaching the list, which could copy it inside the timing.
        // The path encoding is part of the figure.
        for (const QString &path : std::as_const(paths))
            ::stat(QFile::encodeName(path).constData(), &info);
        stated.push_back(bench::secondsSince(start) * 1000);
    }
    dockBenchPrint("materials for 1,000 files", prepared, "ms");
    dockBenchPrint("stat of the same 1,000 files", stated, "ms");
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, since that is when the platform is chosen. A value
    // already in the environment wins, so the run can be shown on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The functions scale this number: 20 gives 200 unchanged and 20 forced refreshes, 100
    // openings and 20 material runs.
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_ROUNDS", 20);
    QTemporaryDir dir;
    std::printf("bench_dock (%d rounds)\n", rounds);
    benchRefreshes(dir, rounds);
    benchOpening(dir, rounds);
    benchMaterials(dir, rounds);
#ifdef ZELVO_BENCH_DOCK_VIEW
    benchDragOverDock(dir, rounds);
#endif
    return 0;
}
