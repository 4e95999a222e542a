// Undo against the run it takes back: a plan of same-volume moves is applied, then undone, at two sizes (1,500 and
// 6,000 moves by default). An undo does the same file work as its run, so it should cost about the same; the ratio
// undo/run is printed for each size (goal: at most 1.5×). Sizes: ZELVO_BENCH_UNDO_SMALL and ZELVO_BENCH_UNDO_LARGE.

#include "bench/bench_figures.h"

#include "kit/apply/apply_engine.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/planner/plan_builder.h"
#include "kit/store/session_store.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zelvo;

namespace {

using bench::Clock;
using bench::intFromEnvironment;
using bench::secondsSince;

// Builds a fresh folder, database and plan for `count` files, so the two sizes share no state.
// Returns false when the setup fails or a move is missing; a ratio above the goal still returns
// true.
bool benchUndo(int count)
{
    QTemporaryDir root;
    if (!root.isValid())
        return false;
    // Both folders sit under one temporary root, which keeps the moves on one volume.
    const QString source = root.filePath(QStringLiteral("src"));
    const QString destination = root.filePath(QStringLiteral("dest"));
    QDir().mkpath(source);
    QDir().mkpath(destination);
    QStringList files;
    for (int i = 0; i < count; ++i) {
        const QString path = source + QStringLiteral("/f-%1.txt").arg(i, 6, 10, QLatin1Char('0'));
        QFile file(path);
        // Sizes run from 1 to 4096 bytes and the fill letter cycles through a to z: file 0 is one
        // "a", file 111 is 4107 % 4096 + 1 = 12 bytes of "h".
        if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(1 + (i * 37) % 4096, char('a' + i % 26))) < 0) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return false;
        }
        files.append(path);
    }

    // The database lives inside `root`, so `root` must stay declared first: locals are destroyed
    // in reverse order, and the folder is removed last.
    auto queue = DatabaseQueue::open(root.filePath(QStringLiteral("undo.sqlite")));
    DatabaseManager::migrator().migrate(*queue);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString sessionId = SessionStore(queue).createSession(QStringLiteral("Bench"), {source}, now).id;
    FileRefStore refStore(queue, sessionId);
    // Set before the refs are created, so that this extractor, which yields nothing, is in place
    // by then.
    refStore.setNativeMetaExtraction([](const QString &, FileType) { return std::nullopt; });
    const std::vector<FileRefRecord> refs = refStore.reuseOrCreateRefs(files, FileRefStore::ImportScope::FilesOnly);

    PlanBuilder::Draft draft;
    for (const FileRefRecord &ref : refs) {
        PlanBuilder::DraftItem item;
        item.fileRefId = ref.id;
        item.op = PlanItemRecord::Op::Move;
        item.fromPath = ref.currentPath;
        // `mid` keeps the slash after the source folder, so `src/f-000007.txt` becomes
        // `dest/f-000007.txt`. This relies on `currentPath` starting with `source` exactly as
        // spelled here.
        item.toPath = destination + ref.currentPath.mid(source.size());
        draft.items.push_back(item);
    }

    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>());
    // The run's time includes freezing the plan as well as executing it; building the draft stays
    // outside.
    auto start = Clock::now();
    const PlanRecord plan = engine.freeze(draft, sessionId, PlanRecord::Kind::Apply, now);
    const ApplyEngine::ExecutionReport run = engine.execute(plan.id, std::nullopt, 0, now);
    const double runSeconds = secondsSince(start);
    start = Clock::now();
    const ApplyEngine::ExecutionReport undone = engine.undo(plan.id, now);
    const double undoSeconds = secondsSince(start);
    // A ratio only means something if both directions moved every file, so a partial run prints
    // its counts instead.
    if (run.done != count || undone.done != count) {
        std::fprintf(stderr, "%d moves: run moved %d, undo moved back %d\n", count, run.done, undone.done);
        return false;
    }
    // A run of 2.0 s and an undo of 2.5 s give 1.25, within the goal.
    const double ratio = undoSeconds / runSeconds;
    std::printf("%d same-volume moves: run %.3f s, undo %.3f s, undo/run %.2fx%s\n", count, runSeconds, undoSeconds,
                ratio, ratio <= 1.5 ? "" : "  (above the 1.5x goal)");
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int small = intFromEnvironment("ZELVO_BENCH_UNDO_SMALL", 1500);
    const int large = intFromEnvironment("ZELVO_BENCH_UNDO_LARGE", 6000);
    bool ok = true;
    for (const int count : {small, large})
        ok = benchUndo(count) && ok;
    return ok ? 0 : 1;
}
