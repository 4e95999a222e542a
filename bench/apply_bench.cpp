// Applying plans against the plain tools that do the same file work:
// - a plan of same-volume moves (10,000 by default) beside `mv -t DEST` of as many other files of the same sizes;
// - cross-volume moves of 1 GiB in total beside `cp` of the same amount followed by `sync`, as throughput;
// - cross-volume moves of 10,000 files of 4 KiB beside `cp -r` of a folder of as many followed by `sync`.
// The engine does more than the tools: it checks each file's identity, never replaces a target, syncs every
// cross-volume copy before removing its source, and commits the items' rows and references (in groups). The figures
// show what that costs. Targets: same-volume moves at most 3x `mv -t`; the large cross-volume copy at least 0.8x the
// throughput of `cp` + `sync`.
//
// Sizes: ZELVO_BENCH_APPLY_MOVES (number of moves), ZELVO_BENCH_APPLY_CROSS_MIB (MiB moved across volumes) and
// ZELVO_BENCH_APPLY_SMALL_FILES (4 KiB files moved across volumes); ZELVO_BENCH_APPLY_RUNS (default 5) runs of
// everything, each on fresh files, so that a loaded machine shows its spread; the medians of the runs close the output,
// with the load average before and after. CPU seconds (of the plan and of the tools) are printed beside the wall
// clock: a loaded machine moves them far less. The plans run on the runner's worker thread, as in the application; the
// GUI thread's longest turn and the 95th percentile of its turns while they ran are printed beside each.
//
// The sources and databases lie in the temporary folder (TMPDIR), the other volume is /dev/shm, or the folder
// ZELVO_BENCH_APPLY_OTHER_ROOT names (a real disk, to see what its syncs cost): with TMPDIR on a tmpfs mounted for
// the purpose, the figures are those of the engine and not of the disk's removals.

#include "bench/bench_figures.h"

#include "kit/apply/apply_engine.h"
#include "kit/apply/apply_runner.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/planner/plan_builder.h"
#include "kit/store/session_store.h"
#include "tests/support/fakes/fault_injecting_file_system.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

using namespace zelvo;

namespace {

using bench::Clock;
using bench::intFromEnvironment;
using bench::secondsSince;

bool writeFile(const QString &path, qint64 size, char fill)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        return false;
    const QByteArray block(qMin<qint64>(size, 1 << 20), fill);
    qint64 left = size;
    bool ok = true;
    while (ok && left > 0) {
        const qint64 chunk = qMin<qint64>(left, block.size());
        ok = ::write(fd, block.constData(), size_t(chunk)) == chunk;
        left -= chunk;
    }
    return ::close(fd) == 0 && ok;
}

/// CPU seconds (user and system) used so far by this process, or by its finished children: on a loaded machine
/// these move far less than the wall-clock figures.
double cpuSeconds(int who)
{
    rusage usage = {};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

/// Writes the files and returns their paths; `sizeOf(i)` gives each one's size.
QStringList writeFiles(const QString &folder, const QString &prefix, int count, const std::function<qint64(int)> &sizeOf)
{
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/%1-%2.txt").arg(prefix).arg(i, 6, 10, QLatin1Char('0'));
        if (!writeFile(path, sizeOf(i), char('a' + i % 26))) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return {};
        }
        paths.append(path);
    }
    return paths;
}

/// Runs `program fixedArguments... files...` in chunks small enough for the argument list; false on any failure.
bool runInChunks(const QString &program, const QStringList &fixedArguments, const QStringList &files)
{
    constexpr int kChunk = 2000;
    for (qsizetype start = 0; start < files.size(); start += kChunk) {
        QProcess process;
        process.start(program, fixedArguments + files.mid(start, kChunk));
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            std::fprintf(stderr, "%s failed: %s\n", qPrintable(program),
                         process.readAllStandardError().constData());
            return false;
        }
    }
    return true;
}

/// A migrated database with one space whose references are the given files.
struct Space
{
    std::shared_ptr<DatabaseQueue> queue;
    QString sessionId;
    std::vector<FileRefRecord> refs;
};

Space makeSpace(const QString &databasePath, const QString &sourceFolder, const QStringList &files)
{
    Space space;
    // Opened as the application opens its database: migrated, with a write-ahead log.
    space.queue = DatabaseManager::makeQueue(databasePath);
    space.sessionId
        = SessionStore(space.queue).createSession(QStringLiteral("Bench"), {sourceFolder}, QDateTime::currentDateTimeUtc())
              .id;
    FileRefStore refs(space.queue, space.sessionId);
    refs.setNativeMetaExtraction([](const QString &, FileType) { return std::nullopt; });
    space.refs = refs.reuseOrCreateRefs(files, FileRefStore::ImportScope::FilesOnly);
    return space;
}

PlanBuilder::Draft moveDraft(const std::vector<FileRefRecord> &refs, const QString &destination)
{
    PlanBuilder::Draft draft;
    for (const FileRefRecord &ref : refs) {
        PlanBuilder::DraftItem item;
        item.fileRefId = ref.id;
        item.op = PlanItemRecord::Op::Move;
        item.fromPath = ref.currentPath;
        item.toPath = destination + QLatin1Char('/') + QFileInfo(ref.currentPath).fileName();
        draft.items.push_back(item);
    }
    return draft;
}

struct Timing
{
    double freezeSeconds = 0;
    double executeSeconds = 0;
    double cpuSeconds = 0;
    double longestTurnMs = 0;
    double p95TurnMs = 0;
    ApplyEngine::ExecutionReport report;
};

/// One run's figures of one comparison: the plan's and the tool's wall-clock and CPU seconds.
struct Sample
{
    double planWall = 0;
    double planCpu = 0;
    double toolWall = 0;
    double toolCpu = 0;
    /// The GUI thread's longest turn and the 95th percentile of its turns while the plan ran, in milliseconds.
    double longestTurnMs = 0;
    double p95TurnMs = 0;
};

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

/// The medians of the runs: wall clock and CPU of both sides, and the median of the runs' ratios of wall and CPU.
/// `throughput` prints the ratio as tool time over plan time, that is the plan's throughput over the tool's.
void printMedians(const char *what, const char *tool, const std::vector<Sample> &samples, bool throughput = false)
{
    const auto column = [&](const std::function<double(const Sample &)> &of) {
        std::vector<double> values;
        for (const Sample &sample : samples)
            values.push_back(of(sample));
        return median(values);
    };
    std::printf("median of %zu runs, %s: plan %.3f s, %s %.3f s, %s %.2fx; CPU: plan %.3f s, %s %.3f s, "
                "plan/tool %.2fx\n",
                samples.size(), what, column([](const Sample &s) { return s.planWall; }), tool,
                column([](const Sample &s) { return s.toolWall; }),
                throughput ? "throughput plan/tool" : "plan/tool",
                column([&](const Sample &s) { return throughput ? s.toolWall / s.planWall : s.planWall / s.toolWall; }),
                column([](const Sample &s) { return s.planCpu; }), tool,
                column([](const Sample &s) { return s.toolCpu; }),
                column([](const Sample &s) { return s.toolCpu > 0 ? s.planCpu / s.toolCpu : 0.0; }));
    const auto [fewest, most] = std::minmax_element(samples.cbegin(), samples.cend(), [&](const Sample &a, const Sample &b) {
        return (throughput ? a.toolWall / a.planWall : a.planWall / a.toolWall)
            < (throughput ? b.toolWall / b.planWall : b.planWall / b.toolWall);
    });
    if (fewest != samples.cend()) {
        const auto ratio = [&](const Sample &s) { return throughput ? s.toolWall / s.planWall : s.planWall / s.toolWall; };
        std::printf("  spread of the ratio %.2fx to %.2fx; GUI thread: longest turn %.2f ms (median of the runs), "
                    "p95 %.3f ms\n",
                    ratio(*fewest), ratio(*most), column([](const Sample &s) { return s.longestTurnMs; }),
                    column([](const Sample &s) { return s.p95TurnMs; }));
    }
}

/// The kind of file system that holds the path, for the figures' heading.
const char *fileSystemName(const QString &path)
{
    struct statfs info = {};
    if (::statfs(QFile::encodeName(path).constData(), &info) != 0)
        return "unknown";
    switch (static_cast<unsigned long>(info.f_type)) {
    case 0x01021994UL: return "tmpfs";
    case 0xEF53UL: return "ext4";
    case 0x58465342UL: return "xfs";
    case 0x9123683EUL: return "btrfs";
    case 0x794C7630UL: return "overlayfs";
    default: return "other";
    }
}

void printLoad(const char *when)
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("load average %s: %s", when, loadavg.readAll().constData());
}

/// Writes back what earlier steps left dirty, so that neither the plan nor the tool pays for the other's files.
void settleDisk()
{
    ::sync();
}

/// The gaps between the GUI thread's turns while a plan runs on the runner's worker, as the application runs it: a
/// precise timer of `intervalMs` whose lateness is each gap, and the progress of every item delivered to this thread.
/// Not a timer of 0 ms: that spins the GUI thread, which on a machine of two cores (the benchmark pinned) takes close
/// to half their time from the plan, where the application's GUI thread sits idle.
class TurnGaps
{
public:
    static constexpr int intervalMs = 1;

    TurnGaps()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(intervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_last.isValid())
                m_gaps.push_back(std::max(0.0, double(m_last.nsecsElapsed()) / 1e6 - intervalMs));
            m_last.restart();
        });
        m_timer.start();
    }
    double longest() const { return m_gaps.empty() ? 0 : *std::max_element(m_gaps.cbegin(), m_gaps.cend()); }
    double p95() const { return bench::percentile(m_gaps, 0.95); }

private:
    QTimer m_timer;
    QElapsedTimer m_last;
    std::vector<double> m_gaps;
};

Timing applyPlan(const Space &space, const PlanBuilder::Draft &draft, std::shared_ptr<FileSystem> fileSystem)
{
    auto engine = std::make_shared<ApplyEngine>(space.queue, std::make_shared<SafeFileOperations>(std::move(fileSystem)));
    Timing timing;
    settleDisk();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const double cpuStart = cpuSeconds(RUSAGE_SELF);
    auto start = Clock::now();
    const PlanRecord plan = engine->freeze(draft, space.sessionId, PlanRecord::Kind::Apply, now);
    timing.freezeSeconds = secondsSince(start);

    ApplyRunner runner(engine);
    QEventLoop loop;
    int progressed = 0;
    QObject::connect(&runner, &ApplyRunner::itemFinished, &loop, [&](const ApplyEngine::ItemProgress &) { ++progressed; });
    QObject::connect(&runner, &ApplyRunner::finished, &loop,
                     [&](const std::optional<ApplyEngine::ExecutionReport> &report, const QString &errorText) {
                         if (report)
                             timing.report = *report;
                         else
                             std::fprintf(stderr, "the plan stopped: %s\n", qPrintable(errorText));
                         loop.quit();
                     });
    const TurnGaps turns;
    start = Clock::now();
    const double waitingCpuStart = bench::threadCpuMilliseconds();
    runner.start([&](ApplyEngine &e) { return e.execute(plan.id, std::nullopt, 0, now); });
    loop.exec();
    timing.executeSeconds = secondsSince(start);
    // The plan's CPU: this thread's while it waited (the turn probe's) is left out.
    timing.cpuSeconds
        = cpuSeconds(RUSAGE_SELF) - cpuStart - (bench::threadCpuMilliseconds() - waitingCpuStart) / 1000;
    timing.longestTurnMs = turns.longest();
    timing.p95TurnMs = turns.p95();
    return timing;
}

/// The longest GUI-thread turn and the 95th percentile of the turns while the plan ran.
void printTurns(const Timing &timing)
{
    std::printf("  GUI thread while the plan ran: longest turn %.2f ms, p95 %.3f ms\n", timing.longestTurnMs,
                timing.p95TurnMs);
}

bool reportOk(const ApplyEngine::ExecutionReport &report, int expected)
{
    if (report.done == expected && report.failed == 0 && report.pending == 0)
        return true;
    std::fprintf(stderr, "plan ended with done %d, failed %d, pending %d (expected %d done)\n", report.done,
                 report.failed, report.pending, expected);
    return false;
}

bool benchSameVolumeMoves(const QString &root, int count, std::vector<Sample> &samples)
{
    const auto sizeOf = [](int i) { return qint64(1 + (i * 37) % 4096); };
    QDir(root).mkpath(QStringLiteral("plan-src"));
    QDir(root).mkpath(QStringLiteral("plan-dest"));
    QDir(root).mkpath(QStringLiteral("mv-src"));
    QDir(root).mkpath(QStringLiteral("mv-dest"));
    const QStringList planFiles = writeFiles(root + QStringLiteral("/plan-src"), QStringLiteral("p"), count, sizeOf);
    const QStringList mvFiles = writeFiles(root + QStringLiteral("/mv-src"), QStringLiteral("m"), count, sizeOf);
    if (planFiles.size() != count || mvFiles.size() != count)
        return false;

    const Space space = makeSpace(root + QStringLiteral("/moves.sqlite"), root + QStringLiteral("/plan-src"), planFiles);
    const Timing timing = applyPlan(space, moveDraft(space.refs, root + QStringLiteral("/plan-dest")),
                                    FileSystem::posix());
    if (!reportOk(timing.report, count))
        return false;

    settleDisk();
    const double mvCpuStart = cpuSeconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    if (!runInChunks(QStringLiteral("mv"), {QStringLiteral("-t"), root + QStringLiteral("/mv-dest")}, mvFiles))
        return false;
    const double mvSeconds = secondsSince(start);
    const double mvCpuSeconds = cpuSeconds(RUSAGE_CHILDREN) - mvCpuStart;

    std::printf("same-volume moves of %d files: plan %.3f s (freeze %.3f s, execute %.3f s), mv -t %.3f s, "
                "plan/mv %.2fx (target at most 3x); CPU: plan %.3f s, mv -t %.3f s, plan/mv %.2fx\n",
                count, timing.freezeSeconds + timing.executeSeconds, timing.freezeSeconds, timing.executeSeconds,
                mvSeconds, (timing.freezeSeconds + timing.executeSeconds) / mvSeconds, timing.cpuSeconds,
                mvCpuSeconds, timing.cpuSeconds / mvCpuSeconds);
    printTurns(timing);
    samples.push_back({timing.freezeSeconds + timing.executeSeconds, timing.cpuSeconds, mvSeconds, mvCpuSeconds,
                       timing.longestTurnMs, timing.p95TurnMs});
    return true;
}

/// The folder in which the cross-volume plans' destinations are made: ZELVO_BENCH_APPLY_OTHER_ROOT, else /dev/shm.
QString otherFileSystemRoot()
{
    return qEnvironmentVariable("ZELVO_BENCH_APPLY_OTHER_ROOT", QStringLiteral("/dev/shm"));
}

/// A second file system: a folder in the other root when it is another device than `root`.
std::unique_ptr<QTemporaryDir> otherFileSystem(const QString &root)
{
    struct stat rootStat = {};
    struct stat otherStat = {};
    const QString other = otherFileSystemRoot();
    if (::stat(QFile::encodeName(root).constData(), &rootStat) != 0
        || ::stat(QFile::encodeName(other).constData(), &otherStat) != 0 || rootStat.st_dev == otherStat.st_dev)
        return nullptr;
    auto folder = std::make_unique<QTemporaryDir>(other + QStringLiteral("/zelvo-bench-XXXXXX"));
    return folder->isValid() ? std::move(folder) : nullptr;
}

/// The file system the cross-volume plans run on: the real one, as the application's, when a second volume is there;
/// else one that refuses the plain rename of every source in `sourceFolder`, as a second volume would, so the engine
/// takes its copy path.
std::shared_ptr<FileSystem> crossVolumeFileSystem(bool otherVolume, const QString &sourceFolder)
{
    if (otherVolume)
        return FileSystem::posix();
    auto fileSystem = std::make_shared<FaultInjectingFileSystem>();
    fileSystem->failCall(FileSystem::Call::RenameNoReplace, EXDEV, 0, [sourceFolder](const QString &path) {
        return path.startsWith(sourceFolder + QLatin1Char('/'));
    });
    return fileSystem;
}

QByteArray targetDescription(bool otherFileSystem)
{
    return otherFileSystem ? "temporary folder to " + QFile::encodeName(otherFileSystemRoot())
                           : QByteArray("one file system, EXDEV injected to force the copy path");
}

/// Beside `cp` + `sync` (the target's peer, which leaves its sources) also `mv -t` of as many files + `sync`, which
/// removes its sources as the plan does.
bool benchCrossVolumeMoves(const QString &root, int mib, std::vector<Sample> &samples, std::vector<Sample> &mvSamples)
{
    constexpr qint64 kFileBytes = 16 << 20;
    const qint64 totalBytes = qint64(mib) << 20;
    const int count = int(qMax<qint64>(1, totalBytes / kFileBytes));
    const auto sizeOf = [&](int) { return totalBytes / count; };

    const std::unique_ptr<QTemporaryDir> shm = otherFileSystem(root);
    const QString targetRoot = shm ? shm->path() : root;
    QDir(root).mkpath(QStringLiteral("cross-src"));
    QDir(root).mkpath(QStringLiteral("cp-src"));
    QDir(targetRoot).mkpath(QStringLiteral("cross-dest"));
    QDir(targetRoot).mkpath(QStringLiteral("cp-dest"));
    const QString sourceFolder = root + QStringLiteral("/cross-src");
    const QStringList planFiles = writeFiles(sourceFolder, QStringLiteral("x"), count, sizeOf);
    const QStringList cpFiles = writeFiles(root + QStringLiteral("/cp-src"), QStringLiteral("c"), count, sizeOf);
    if (planFiles.size() != count || cpFiles.size() != count)
        return false;

    const std::shared_ptr<FileSystem> fileSystem = crossVolumeFileSystem(shm != nullptr, sourceFolder);
    const Space space = makeSpace(root + QStringLiteral("/cross.sqlite"), sourceFolder, planFiles);
    const Timing timing
        = applyPlan(space, moveDraft(space.refs, targetRoot + QStringLiteral("/cross-dest")), fileSystem);
    if (!reportOk(timing.report, count))
        return false;
    QDir(targetRoot + QStringLiteral("/cross-dest")).removeRecursively(); // room for cp's copies on a RAM disk

    const QString cpDest = targetRoot + QStringLiteral("/cp-dest");
    settleDisk();
    const double cpCpuStart = cpuSeconds(RUSAGE_CHILDREN);
    auto start = Clock::now();
    if (!runInChunks(QStringLiteral("cp"), {QStringLiteral("-t"), cpDest}, cpFiles))
        return false;
    const double cpSeconds = secondsSince(start);
    start = Clock::now();
    QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), cpDest});
    const double cpSyncSeconds = cpSeconds + secondsSince(start);

    const double mibMoved = double(totalBytes) / (1 << 20);
    const double planSeconds = timing.freezeSeconds + timing.executeSeconds;
    std::printf("cross-volume moves of %.0f MiB in %d files (%s): plan %.1f MiB/s (%.3f s), cp %.1f MiB/s (%.3f s), "
                "cp + sync %.1f MiB/s (%.3f s), plan/(cp + sync) throughput %.2fx (target at least 0.8x)\n",
                mibMoved, count, targetDescription(shm != nullptr).constData(), mibMoved / planSeconds, planSeconds,
                mibMoved / cpSeconds, cpSeconds, mibMoved / cpSyncSeconds, cpSyncSeconds,
                cpSyncSeconds / planSeconds);
    printTurns(timing);
    samples.push_back({planSeconds, timing.cpuSeconds, cpSyncSeconds, cpuSeconds(RUSAGE_CHILDREN) - cpCpuStart,
                       timing.longestTurnMs, timing.p95TurnMs});
    QDir(cpDest).removeRecursively();
    QDir(root + QStringLiteral("/cp-src")).removeRecursively();

    QDir(root).mkpath(QStringLiteral("mv-large-src"));
    QDir(targetRoot).mkpath(QStringLiteral("mv-large-dest"));
    const QStringList mvFiles = writeFiles(root + QStringLiteral("/mv-large-src"), QStringLiteral("v"), count, sizeOf);
    if (mvFiles.size() != count)
        return false;
    const QString mvDest = targetRoot + QStringLiteral("/mv-large-dest");
    settleDisk();
    const double mvCpuStart = cpuSeconds(RUSAGE_CHILDREN);
    start = Clock::now();
    if (!runInChunks(QStringLiteral("mv"), {QStringLiteral("-t"), mvDest}, mvFiles))
        return false;
    QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), mvDest});
    const double mvSyncSeconds = secondsSince(start);
    std::printf("  the same beside mv -t across volumes + sync %.1f MiB/s (%.3f s), plan/(mv -t + sync) throughput "
                "%.2fx\n",
                mibMoved / mvSyncSeconds, mvSyncSeconds, mvSyncSeconds / planSeconds);
    mvSamples.push_back({planSeconds, timing.cpuSeconds, mvSyncSeconds, cpuSeconds(RUSAGE_CHILDREN) - mvCpuStart,
                         timing.longestTurnMs, timing.p95TurnMs});
    QDir(mvDest).removeRecursively();
    return true;
}

/// Beside `cp -r` + `sync` (the peer, which leaves its sources), `mv -t` of as many files to the same volume +
/// `sync`: a move removes every source too, which on a file system mounted with "discard" costs more than the copy.
bool benchCrossVolumeSmallFiles(const QString &root, int count, std::vector<Sample> &samples,
                                std::vector<Sample> &mvSamples)
{
    const std::unique_ptr<QTemporaryDir> shm = otherFileSystem(root);
    const QString targetRoot = shm ? shm->path() : root;
    const QString sourceFolder = root + QStringLiteral("/small-src");
    const QString cpSource = root + QStringLiteral("/small-cp-src");
    QDir(root).mkpath(QStringLiteral("small-src"));
    QDir(root).mkpath(QStringLiteral("small-cp-src"));
    QDir(targetRoot).mkpath(QStringLiteral("small-dest"));
    const auto sizeOf = [](int) { return qint64(4096); };
    const QStringList planFiles = writeFiles(sourceFolder, QStringLiteral("s"), count, sizeOf);
    const QStringList cpFiles = writeFiles(cpSource, QStringLiteral("c"), count, sizeOf);
    if (planFiles.size() != count || cpFiles.size() != count)
        return false;

    const std::shared_ptr<FileSystem> fileSystem = crossVolumeFileSystem(shm != nullptr, sourceFolder);
    const Space space = makeSpace(root + QStringLiteral("/small.sqlite"), sourceFolder, planFiles);
    const Timing timing
        = applyPlan(space, moveDraft(space.refs, targetRoot + QStringLiteral("/small-dest")), fileSystem);
    if (!reportOk(timing.report, count))
        return false;
    QDir(targetRoot + QStringLiteral("/small-dest")).removeRecursively();

    const QString cpDest = targetRoot + QStringLiteral("/small-cp-dest");
    settleDisk();
    const double cpCpuStart = cpuSeconds(RUSAGE_CHILDREN);
    const auto start = Clock::now();
    QProcess cp;
    cp.start(QStringLiteral("cp"), {QStringLiteral("-r"), cpSource, cpDest});
    if (!cp.waitForFinished(-1) || cp.exitCode() != 0) {
        std::fprintf(stderr, "cp -r failed\n");
        return false;
    }
    QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), cpDest});
    const double cpSyncSeconds = secondsSince(start);
    const double planSeconds = timing.freezeSeconds + timing.executeSeconds;
    std::printf("cross-volume moves of %d files of 4 KiB (%s): plan %.3f s (freeze %.3f s, execute %.3f s), "
                "cp -r + sync %.3f s, plan/(cp -r + sync) %.2fx\n",
                count, targetDescription(shm != nullptr).constData(), planSeconds, timing.freezeSeconds, timing.executeSeconds,
                cpSyncSeconds, planSeconds / cpSyncSeconds);
    printTurns(timing);
    samples.push_back({planSeconds, timing.cpuSeconds, cpSyncSeconds, cpuSeconds(RUSAGE_CHILDREN) - cpCpuStart,
                       timing.longestTurnMs, timing.p95TurnMs});
    QDir(cpDest).removeRecursively();

    QDir(root).mkpath(QStringLiteral("small-mv-src"));
    QDir(targetRoot).mkpath(QStringLiteral("small-mv-dest"));
    const QStringList mvFiles = writeFiles(root + QStringLiteral("/small-mv-src"), QStringLiteral("m"), count, sizeOf);
    if (mvFiles.size() != count)
        return false;
    const QString mvDest = targetRoot + QStringLiteral("/small-mv-dest");
    settleDisk();
    const double mvCpuStart = cpuSeconds(RUSAGE_CHILDREN);
    const auto mvStart = Clock::now();
    if (!runInChunks(QStringLiteral("mv"), {QStringLiteral("-t"), mvDest}, mvFiles))
        return false;
    QProcess::execute(QStringLiteral("sync"), {QStringLiteral("-f"), mvDest});
    const double mvSyncSeconds = secondsSince(mvStart);
    std::printf("  the same beside mv -t across volumes + sync %.3f s, plan/(mv -t + sync) %.2fx\n", mvSyncSeconds,
                planSeconds / mvSyncSeconds);
    mvSamples.push_back({planSeconds, timing.cpuSeconds, mvSyncSeconds, cpuSeconds(RUSAGE_CHILDREN) - mvCpuStart,
                         timing.longestTurnMs, timing.p95TurnMs});
    QDir(mvDest).removeRecursively();
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root(QDir::tempPath() + QStringLiteral("/zelvo-apply-bench-XXXXXX"));
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    // The engine's Trash, data and settings folders must never be the user's.
    qputenv("XDG_DATA_HOME", QFile::encodeName(root.path() + QStringLiteral("/data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(root.path() + QStringLiteral("/config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(root.path() + QStringLiteral("/cache")));
    // A size of 0 skips that comparison.
    const int moves = intFromEnvironment("ZELVO_BENCH_APPLY_MOVES", 10000, 0);
    const int crossMib = intFromEnvironment("ZELVO_BENCH_APPLY_CROSS_MIB", 1024, 0);
    const int smallFiles = intFromEnvironment("ZELVO_BENCH_APPLY_SMALL_FILES", 10000, 0);
    const int runs = intFromEnvironment("ZELVO_BENCH_APPLY_RUNS", 5);
    std::vector<Sample> moveSamples;
    std::vector<Sample> crossSamples;
    std::vector<Sample> crossMvSamples;
    std::vector<Sample> smallSamples;
    std::vector<Sample> smallMvSamples;
    {
        const std::unique_ptr<QTemporaryDir> other = otherFileSystem(root.path());
        std::printf("sources and databases on %s (%s), the other volume %s\n", qPrintable(root.path()),
                    fileSystemName(root.path()), other ? fileSystemName(other->path()) : "none (EXDEV injected)");
    }
    printLoad("before");
    for (int run = 1; run <= runs; ++run) {
        std::printf("run %d of %d\n", run, runs);
        // Each run on fresh files and databases; the folder goes afterwards, for the disk's sake.
        const QString runRoot = root.path() + QStringLiteral("/run-%1").arg(run);
        QDir().mkpath(runRoot);
        if (moves > 0 && !benchSameVolumeMoves(runRoot, moves, moveSamples))
            return 1;
        if (crossMib > 0 && !benchCrossVolumeMoves(runRoot, crossMib, crossSamples, crossMvSamples))
            return 1;
        if (smallFiles > 0 && !benchCrossVolumeSmallFiles(runRoot, smallFiles, smallSamples, smallMvSamples))
            return 1;
        std::fflush(stdout);
        QDir(runRoot).removeRecursively();
    }
    printLoad("after");
    if (!moveSamples.empty())
        printMedians("same-volume moves (target at most 3x)", "mv -t", moveSamples);
    if (!crossSamples.empty())
        printMedians("cross-volume moves of large files (target at least 0.8x)", "cp + sync", crossSamples, true);
    if (!crossMvSamples.empty())
        printMedians("cross-volume moves of large files", "mv -t + sync", crossMvSamples, true);
    if (!smallSamples.empty())
        printMedians("cross-volume moves of 4 KiB files", "cp -r + sync", smallSamples);
    if (!smallMvSamples.empty())
        printMedians("cross-volume moves of 4 KiB files", "mv -t + sync", smallMvSamples);
    return 0;
}
