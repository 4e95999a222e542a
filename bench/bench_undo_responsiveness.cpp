// Undo of an applied plan through the coordinator of an open space, against the GUI thread: a space of 2,000 cards
// whose files one plan moved into another folder is undone with `undoLastApply`, while a zero-interval timer on the
// GUI thread notes every turn of the event loop. Printed: the longest GUI-thread turn while the undo runs (goal:
// under 16 ms, from the call to the published snapshot) with the GUI thread's own CPU time in it, the most CPU time the
// GUI thread spent in any turn, and the total time, beside `mv` moving the same files back
// in the same run, with the ratio undo/mv. Size: ZELVO_BENCH_UNDO_MOVES (2,000 by default).

#include "bench/bench_figures.h"
#include "bench/bench_open_coordinator.h"

#include "kit/apply/apply_engine.h"
#include "kit/base/ids.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/planner/plan_builder.h"
#include "kit/store/session_store.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <vector>

using namespace zelvo;

namespace {

using bench::Clock;
using bench::secondsSince;

constexpr double frameBudgetMs = 16.0;

struct Space
{
    std::shared_ptr<DatabaseQueue> queue;
    QString sessionId;
    std::vector<FileRefRecord> refs;
};

/// `count` files in `source`, each the file of one card of a new space over that folder.
std::optional<Space> makeSpace(const QTemporaryDir &root, const QString &source, int count)
{
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = source + QStringLiteral("/f-%1.txt").arg(i, 6, 10, QLatin1Char('0'));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(1 + (i * 37) % 4096, char('a' + i % 26))) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return std::nullopt;
        }
        files.append(path);
    }
    Space space;
    space.queue = DatabaseQueue::open(root.filePath(QStringLiteral("undo.sqlite")));
    DatabaseManager::migrator().migrate(*space.queue);
    space.sessionId =
        SessionStore(space.queue).createSession(QStringLiteral("Bench"), {source}, QDateTime::currentDateTimeUtc()).id;
    FileRefStore refStore(space.queue, space.sessionId);
    refStore.setNativeMetaExtraction([](const QString &, FileType) { return std::nullopt; });
    space.refs = refStore.reuseOrCreateRefs(files, FileRefStore::ImportScope::FilesOnly);
    space.queue->write([&](Database &db) {
        int index = 0;
        for (const FileRefRecord &ref : space.refs) {
            db.execute("INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES (?, ?, ?, ?, ?)",
                       {newIdentifier(), space.sessionId, ref.id, double(index % 50) * 180, double(index / 50) * 140});
            ++index;
        }
    });
    return space;
}

/// Moves every file into `destination` through the coordinator's engine, as an applied plan of the space.
bool applyMoves(const SpaceParts &coordinator, const Space &space, const QString &source,
                const QString &destination)
{
    PlanBuilder::Draft draft;
    for (const FileRefRecord &ref : space.refs) {
        PlanBuilder::DraftItem item;
        item.fileRefId = ref.id;
        item.op = PlanItemRecord::Op::Move;
        item.fromPath = ref.currentPath;
        item.toPath = destination + ref.currentPath.mid(source.size());
        draft.items.push_back(item);
    }
    ApplyEngine &engine = coordinator.context().applyEngine();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const PlanRecord plan = engine.freeze(draft, space.sessionId, PlanRecord::Kind::Apply, now);
    const ApplyEngine::ExecutionReport run = engine.execute(plan.id, std::nullopt, 0, now);
    if (run.done != int(space.refs.size())) {
        std::fprintf(stderr, "the plan moved %d of %zu files\n", run.done, space.refs.size());
        return false;
    }
    return true;
}

struct UndoFigures
{
    double totalSeconds = 0;
    double longestTurnMs = 0;
    /// The GUI thread's own CPU time in the longest turn, and the most it spent in any turn: on a loaded machine a
    /// turn also lasts while the thread waits for a core.
    double longestTurnCpuMs = 0;
    double mostCpuInATurnMs = 0;
    int turns = 0;
    std::optional<ApplyEngine::ExecutionReport> report;
};

/// Undoes the space's last applied plan while a zero-interval timer notes each turn of the GUI thread's event loop;
/// the first turn starts at the call, so the part of the operation that runs before it returns counts too.
UndoFigures timedUndo(const SpaceParts &coordinator)
{
    UndoFigures figures;
    QEventLoop loop;
    QTimer ticker;
    ticker.setInterval(0);
    Clock::time_point last = Clock::now();
    double lastCpu = bench::threadCpuMilliseconds();
    const auto noteTurn = [&] {
        const Clock::time_point now = Clock::now();
        const double cpu = bench::threadCpuMilliseconds();
        const double turn = std::chrono::duration<double, std::milli>(now - last).count();
        if (turn > figures.longestTurnMs) {
            figures.longestTurnMs = turn;
            figures.longestTurnCpuMs = cpu - lastCpu;
        }
        figures.mostCpuInATurnMs = std::max(figures.mostCpuInATurnMs, cpu - lastCpu);
        last = now;
        lastCpu = cpu;
        ++figures.turns;
    };
    QObject::connect(&ticker, &QTimer::timeout, &loop, noteTurn);
    bool done = false;
    const Clock::time_point start = Clock::now();
    ticker.start();
    QCoro::connect(coordinator.audit().undoLastApply(), &loop,
                   [&](const std::optional<ApplyEngine::ExecutionReport> &report) {
                       figures.report = report;
                       done = true;
                       loop.quit();
                   });
    if (!done)
        loop.exec();
    noteTurn();
    ticker.stop();
    figures.totalSeconds = secondsSince(start);
    return figures;
}

/// `mv` moving the files from `destination` back to `source`, refusing to replace anything, in one process.
std::optional<double> timedMvBack(const Space &space, const QString &source, const QString &destination)
{
    const QString mv = QStandardPaths::findExecutable(QStringLiteral("mv"));
    if (mv.isEmpty()) {
        std::fprintf(stderr, "mv not found\n");
        return std::nullopt;
    }
    QStringList arguments{QStringLiteral("-n"), QStringLiteral("-t"), source};
    for (const FileRefRecord &ref : space.refs)
        arguments.append(destination + ref.currentPath.mid(source.size()));
    QProcess process;
    const Clock::time_point start = Clock::now();
    process.start(mv, arguments);
    if (!process.waitForFinished(-1) || process.exitCode() != 0) {
        std::fprintf(stderr, "mv failed: %s\n", process.readAllStandardError().constData());
        return std::nullopt;
    }
    return secondsSince(start);
}

/// Puts the files back where the plan had moved them, for `mv` to move back (not timed).
bool moveAgain(const Space &space, const QString &source, const QString &destination)
{
    for (const FileRefRecord &ref : space.refs) {
        if (!QFile::rename(ref.currentPath, destination + ref.currentPath.mid(source.size()))) {
            std::fprintf(stderr, "cannot move %s again\n", qPrintable(ref.currentPath));
            return false;
        }
    }
    return true;
}

bool benchUndo(int count)
{
    QTemporaryDir root;
    if (!root.isValid())
        return false;
    const QString source = root.filePath(QStringLiteral("src"));
    const QString destination = root.filePath(QStringLiteral("dest"));
    QDir().mkpath(source);
    QDir().mkpath(destination);
    const std::optional<Space> space = makeSpace(root, source, count);
    if (!space)
        return false;

    const SpaceParts coordinator(bench::openCoordinator(space->queue, space->sessionId));
    if (!applyMoves(coordinator, *space, source, destination))
        return false;
    // The coordinator's start-up work (the aspect back-fill) settles before the measured run.
    QCoreApplication::processEvents();

    const UndoFigures undo = timedUndo(coordinator);
    if (!undo.report || undo.report->done != count) {
        std::fprintf(stderr, "the undo moved back %d of %d files\n", undo.report ? undo.report->done : -1, count);
        return false;
    }
    if (!moveAgain(*space, source, destination))
        return false;
    const std::optional<double> mvSeconds = timedMvBack(*space, source, destination);
    if (!mvSeconds)
        return false;

    std::printf("undo of %d applied moves through the coordinator: longest GUI-thread turn %.1f ms over %d turns%s\n",
                count, undo.longestTurnMs, undo.turns,
                undo.longestTurnMs < frameBudgetMs ? "" : "  (above the 16 ms goal)");
    std::printf("  GUI-thread CPU in that turn %.1f ms; most GUI-thread CPU in any turn %.1f ms\n", undo.longestTurnCpuMs,
                undo.mostCpuInATurnMs);
    std::printf("  total %.3f s; mv of the same files back %.3f s; undo/mv %.1fx\n", undo.totalSeconds, *mvSeconds,
                undo.totalSeconds / *mvSeconds);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    return benchUndo(bench::intFromEnvironment("ZELVO_BENCH_UNDO_MOVES", 2000)) ? 0 : 1;
}
