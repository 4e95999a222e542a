// Creating a space from a folder: listing with one statx per file, staging (bookmark of each file) and the one write
// transaction that saves the references and lays out the cards with prepared statements. Folders of 3,000, 10,000
// and 30,000 files, then 100,000 (five runs each and their median, each into a fresh database; printed with the time
// per file, which stays flat when the work grows linearly; target at most 3x the peer). A creation is timed until the
// space is there to open; copying its commit from the write-ahead log into the database file, which the application
// leaves to a worker and kitctl does after printing, is timed after it and printed beside it. No peer tool makes spaces;
// `find DIR -maxdepth 1 -printf '%s %T@ %i\n'`, which lists the same folder and stats every file for the facts a
// card keeps (size, modification time, inode), runs beside each creation in the same run, as the floor of reading
// the folder at all. CPU seconds are printed beside each wall-clock figure: on a loaded machine the wall clock mostly
// measures the load.
//
// The whole command follows each size: `kitctl space from-folder` (the lean executable, which prints the card count)
// and `kitctl-full space from-folder --cards` (the full one, printing every card) as processes from start to exit,
// each into a fresh database and beside `find` in the same run, with their medians, spread and ratio to `find`
// (target: the lean command at most 3x). Before them, a new database made both ways: stepped through every migration
// and written from the current schema script. No GUI thread runs here, so there is no GUI turn to print.
//
// Sizes: ZELVO_BENCH_SPACE_FILES (0: the default 3000, 10000, 30000; otherwise that one size) and
// ZELVO_BENCH_SPACE_FILES_LARGE (default 100000; 0 skips it); ZELVO_BENCH_SPACE_RUNS (default 5) runs of each. The
// load average is printed before and after each size.

#include "bench/bench_figures.h"

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/launcher/session_launcher.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using zelvo::bench::secondsSince;


bool writeFiles(const QByteArray &folder, int count)
{
    for (int i = 0; i < count; ++i) {
        const QByteArray path = folder + "/file-" + QByteArray::number(i) + (i % 2 ? ".txt" : ".pdf");
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, "x", 1) == 1;
        ::close(fd);
        if (!written)
            return false;
    }
    return true;
}

/// CPU seconds (user and system) used so far by this process or by its finished children (`who`): on a loaded
/// machine these move far less than the wall-clock figures.
double cpuSeconds(int who)
{
    rusage usage = {};
    ::getrusage(who, &usage);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Seconds
{
    double wall = 0;
    double cpu = 0;
    /// Copying the creation's commit from the write-ahead log into the database file, which the application and
    /// kitctl do once the space is reported (a worker; after printing): not part of `wall` and `cpu`.
    double copyWall = 0;
    double copyCpu = 0;
};

/// Seconds of one creation from `folder` into a fresh database, until the space is there to open, then of copying
/// its log back.
Seconds createSpace(const QTemporaryDir &root, const QByteArray &folder, const QString &name)
{
    auto queue = zelvo::DatabaseQueue::open(root.path() + QStringLiteral("/db-%1.sqlite").arg(name));
    zelvo::DatabaseManager::migrator().migrate(*queue);
    // As the application's database: with a write-ahead log.
    queue->useWriteAheadLog();
    Seconds seconds;
    double cpuStart = cpuSeconds(RUSAGE_SELF);
    auto start = std::chrono::steady_clock::now();
    const zelvo::SessionLauncher::FolderSession made = zelvo::SessionLauncher::createSessionFromFolder(
        queue, QFile::decodeName(folder), QDateTime::currentDateTimeUtc());
    seconds.wall = secondsSince(start);
    seconds.cpu = cpuSeconds(RUSAGE_SELF) - cpuStart;
    cpuStart = cpuSeconds(RUSAGE_SELF);
    start = std::chrono::steady_clock::now();
    if (made.logLeftToCopy)
        zelvo::SessionLauncher::copyLogBack(queue);
    seconds.copyWall = secondsSince(start);
    seconds.copyCpu = cpuSeconds(RUSAGE_SELF) - cpuStart;
    return seconds;
}

Seconds findSeconds(const QByteArray &folder)
{
    const double cpuStart = cpuSeconds(RUSAGE_CHILDREN);
    const auto start = std::chrono::steady_clock::now();
    QProcess find;
    find.start(QStringLiteral("find"), {QFile::decodeName(folder), QStringLiteral("-maxdepth"), QStringLiteral("1"),
                                        QStringLiteral("-type"), QStringLiteral("f"), QStringLiteral("-printf"),
                                        QStringLiteral("%s %T@ %i\n")});
    find.waitForFinished(-1);
    find.readAllStandardOutput();
    return {secondsSince(start), cpuSeconds(RUSAGE_CHILDREN) - cpuStart};
}

/// Wall seconds of `program` with `args`, from its start to its exit, its output thrown away; negative when it fails.
double processSeconds(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const auto start = std::chrono::steady_clock::now();
    process.start(program, args);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return secondsSince(start);
}

struct Spread
{
    double median = 0;
    double least = 0;
    double most = 0;
};

Spread spreadOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front(), values.back()};
}

/// The whole command, lean and full, beside `find` on the same folder, run after run.
bool benchWholeCommand(const QTemporaryDir &root, const QByteArray &folder, int count, int runs)
{
    const QString kitctl = QStringLiteral(ZELVO_BENCH_KITCTL);
    const QString full = QStringLiteral(ZELVO_BENCH_KITCTL_FULL);
    const QString dir = QFile::decodeName(folder);
    std::vector<double> lean;
    std::vector<double> fullCards;
    std::vector<double> finds;
    for (int run = 1; run <= runs; ++run) {
        const QString leanDb = root.path() + QStringLiteral("/command-lean-%1-%2.sqlite").arg(count).arg(run);
        const QString fullDb = root.path() + QStringLiteral("/command-full-%1-%2.sqlite").arg(count).arg(run);
        const double leanSeconds = processSeconds(kitctl, {QStringLiteral("space"), QStringLiteral("from-folder"),
                                                           QStringLiteral("--db"), leanDb, dir});
        const double findSeconds = processSeconds(
            QStringLiteral("find"), {dir, QStringLiteral("-maxdepth"), QStringLiteral("1"), QStringLiteral("-type"),
                                     QStringLiteral("f"), QStringLiteral("-printf"), QStringLiteral("%s %T@ %i\n")});
        const double fullSeconds
            = processSeconds(full, {QStringLiteral("space"), QStringLiteral("from-folder"), QStringLiteral("--db"),
                                    fullDb, QStringLiteral("--cards"), dir});
        if (leanSeconds < 0 || fullSeconds < 0 || findSeconds < 0) {
            std::fprintf(stderr, "a command failed on the folder of %d files\n", count);
            return false;
        }
        std::printf("the whole command on %d files, run %d: kitctl %.3f s, kitctl-full --cards %.3f s, find %.3f s; "
                    "kitctl/find %.1fx, kitctl-full --cards/find %.1fx\n",
                    count, run, leanSeconds, fullSeconds, findSeconds, leanSeconds / findSeconds,
                    fullSeconds / findSeconds);
        lean.push_back(leanSeconds);
        fullCards.push_back(fullSeconds);
        finds.push_back(findSeconds);
        QFile::remove(leanDb);
        QFile::remove(fullDb);
    }
    const Spread l = spreadOf(lean);
    const Spread f = spreadOf(fullCards);
    const Spread p = spreadOf(finds);
    std::printf("the whole command on %d files, median of %d (least-most): kitctl %.3f s (%.3f-%.3f), kitctl-full "
                "--cards %.3f s (%.3f-%.3f), find %.3f s (%.3f-%.3f); kitctl/find %.1fx (target at most 3x), "
                "kitctl-full --cards/find %.1fx\n",
                count, runs, l.median, l.least, l.most, f.median, f.least, f.most, p.median, p.least, p.most,
                l.median / p.median, f.median / p.median);
    return true;
}

/// A new database file, made as kitctl and start-up make one: stepped through every migration, and written from the
/// current schema script.
void benchNewDatabase(const QTemporaryDir &root, int runs)
{
    std::vector<double> stepped;
    std::vector<double> scripted;
    for (int run = 1; run <= runs; ++run) {
        for (const bool script : {false, true}) {
            const QString path = root.path() + QStringLiteral("/new-%1-%2.sqlite").arg(script).arg(run);
            const auto start = std::chrono::steady_clock::now();
            {
                auto queue = zelvo::DatabaseQueue::open(path);
                if (!script || !zelvo::DatabaseManager::createCurrentSchema(*queue))
                    zelvo::DatabaseManager::migrator().migrate(*queue);
                zelvo::DatabaseManager::useWriteAheadLogOnceOpened(*queue, path);
            }
            (script ? scripted : stepped).push_back(secondsSince(start));
            QFile::remove(path);
        }
    }
    const Spread a = spreadOf(stepped);
    const Spread b = spreadOf(scripted);
    std::printf("a new database, median of %d (least-most): through every migration %.1f ms (%.1f-%.1f), from the "
                "schema script %.1f ms (%.1f-%.1f), %.1fx faster\n",
                runs, a.median * 1e3, a.least * 1e3, a.most * 1e3, b.median * 1e3, b.least * 1e3, b.most * 1e3,
                a.median / b.median);
}

void printLoad(const char *when)
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (loadavg.open(QIODevice::ReadOnly))
        std::printf("load average %s: %s", when, loadavg.readAll().constData());
}

/// Each run beside `find` on the same folder, then the median.
bool bench(const QTemporaryDir &root, int count, int runs, const char *target)
{
    const QByteArray folder = QFile::encodeName(root.path()) + "/space-" + QByteArray::number(count);
    if (::mkdir(folder.constData(), 0755) != 0 || !writeFiles(folder, count)) {
        std::fprintf(stderr, "could not build the folder of %d files\n", count);
        return false;
    }
    std::vector<Seconds> spaces;
    std::vector<Seconds> finds;
    for (int run = 1; run <= runs; ++run) {
        const Seconds space = createSpace(root, folder, QStringLiteral("%1-%2").arg(count).arg(run));
        const Seconds find = findSeconds(folder);
        std::printf("create a space from a folder of %d files, run %d: %.3f s (%.1f us per file%s), find -printf "
                    "%.3f s, space/find %.1fx; CPU: space %.3f s, find %.3f s; then the log copied back: %.3f s, "
                    "CPU %.3f s\n",
                    count, run, space.wall, space.wall * 1e6 / count, target, find.wall, space.wall / find.wall,
                    space.cpu, find.cpu, space.copyWall, space.copyCpu);
        spaces.push_back(space);
        finds.push_back(find);
    }
    if (runs > 1) {
        const auto median = [](std::vector<Seconds> values, double Seconds::*member) {
            std::sort(values.begin(), values.end(),
                      [member](const Seconds &a, const Seconds &b) { return a.*member < b.*member; });
            return values[values.size() / 2].*member;
        };
        const double seconds = median(spaces, &Seconds::wall);
        const double find = median(finds, &Seconds::wall);
        std::printf("create a space from a folder of %d files, median of %d: %.3f s (%.1f us per file)%s, find -printf "
                    "%.3f s, space/find %.1fx; CPU median: space %.3f s, find %.3f s; then the log copied back: "
                    "median %.3f s, CPU %.3f s (with it: %.1fx)\n",
                    count, runs, seconds, seconds * 1e6 / count, target, find, seconds / find,
                    median(spaces, &Seconds::cpu), median(finds, &Seconds::cpu), median(spaces, &Seconds::copyWall),
                    median(spaces, &Seconds::copyCpu), (seconds + median(spaces, &Seconds::copyWall)) / find);
    }
    std::fflush(stdout);
    if (!benchWholeCommand(root, folder, count, runs))
        return false;
    printLoad("after");
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // As the application and kitctl set SQLite up.
    zelvo::DatabaseManager::configureSqliteForProcess();
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const int files = zelvo::bench::intFromEnvironment("ZELVO_BENCH_SPACE_FILES", 0, 0);
    const int largeFiles = zelvo::bench::intFromEnvironment("ZELVO_BENCH_SPACE_FILES_LARGE", 100000, 0);
    const int runs = zelvo::bench::intFromEnvironment("ZELVO_BENCH_SPACE_RUNS", 5);
    std::vector<int> sizes = files > 0 ? std::vector<int>{files} : std::vector<int>{3000, 10000, 30000};
    if (largeFiles > 0)
        sizes.push_back(largeFiles);
    printLoad("before");
    benchNewDatabase(root, runs);
    for (const int size : sizes) {
        printLoad("before");
        if (!bench(root, size, runs, ", target at most 3x find"))
            return 1;
    }
    return 0;
}
