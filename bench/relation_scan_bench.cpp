// A relation detection pass beside `jdupes -r` on the same tree, at 3,000, 10,000 and 30,000 files of which a tenth
// are byte-identical pairs. The pass does more than jdupes (version clusters, file sets, date-stamped proposals and
// the relation store). Each round runs a first pass (no stored hashes, no stored groups), then jdupes, then a second
// pass over the unchanged files, which must read no file content and write nothing; the figures are medians over
// the rounds, the ratios taken round by round. The database is opened the way start-up opens it (write-ahead log).
//
// Sizes: ZELVO_BENCH_RELATION_FILES (one size instead of the three), ZELVO_BENCH_RELATION_PAIRS (duplicate pairs
// among them, default a tenth), ZELVO_BENCH_RELATION_ROUNDS (default 5), ZELVO_BENCH_RELATION_SECOND_PASSES (unchanged
// passes in each round, the fastest counted; default 1).
//
// The whole command follows each size: `kitctl relations scan` (the lean executable) and `kitctl-full relations scan`
// as processes from start to exit, each on a fresh copy of a database that holds the tree's references and nothing
// else (a first pass), beside `jdupes -r` on the tree in the same run, with the load, their medians and their ratios
// to jdupes. ZELVO_BENCH_RELATION_COMMAND_RUNS sets the runs (default 3; 0 leaves the whole command out).

#include "bench/bench_figures.h"

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/relations/relation_scanner.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <sys/stat.h>

using namespace zelvo;

namespace {

using bench::Clock;
using bench::intFromEnvironment;
using bench::secondsSince;

/// Contents of a given size, different for every seed.
QByteArray contents(QRandomGenerator &random, qint64 size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; i += 4) {
        const quint32 word = random.generate();
        std::memcpy(bytes.data() + i, &word, size_t(std::min<qint64>(4, size - i)));
    }
    return bytes;
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

/// Writes the tree (100 files per folder) and returns the paths: `pairs` pairs of identical files, the rest unique.
/// Sizes are drawn from 1 KiB to 64 KiB for all files alike, so unique files share sizes too, as in real folders.
QStringList writeTree(const QString &root, int files, int pairs)
{
    QRandomGenerator random(20240601);
    QStringList paths;
    const auto nextPath = [&] {
        const int index = int(paths.size());
        const QString folder = root + QStringLiteral("/d%1").arg(index / 100, 3, 10, QLatin1Char('0'));
        QDir().mkpath(folder);
        return folder + QStringLiteral("/file-%1.bin").arg(index, 6, 10, QLatin1Char('0'));
    };
    for (int i = 0; i < pairs; ++i) {
        const QByteArray bytes = contents(random, random.bounded(1024, 65536));
        for (int copy = 0; copy < 2; ++copy) {
            const QString path = nextPath();
            if (!write(path, bytes))
                return {};
            paths.append(path);
        }
    }
    while (paths.size() < files) {
        const QString path = nextPath();
        if (!write(path, contents(random, random.bounded(1024, 65536))))
            return {};
        paths.append(path);
    }
    return paths;
}

std::shared_ptr<DatabaseQueue> makeDatabase(const QString &path, const QStringList &files)
{
    auto queue = DatabaseManager::makeQueue(path);
    queue->write([&](Database &db) {
        SessionRecord space;
        space.id = newIdentifier();
        space.name = QStringLiteral("Bench");
        space.createdAt = QDateTime::currentDateTimeUtc();
        space.insert(db);
        for (const QString &file : files) {
            struct stat status {};
            ::stat(QFile::encodeName(file).constData(), &status);
            FileRefRecord ref;
            ref.id = newIdentifier();
            ref.sessionId = space.id;
            ref.originalPath = file;
            ref.currentPath = file;
            ref.fileType = FileType::Other;
            ref.sizeBytes = qint64(status.st_size);
            ref.mtime = qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
            ref.insert(db);
        }
    });
    return queue;
}

/// The load averages of the machine, as /proc/loadavg gives them.
QByteArray relationBenchLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readAll().split(' ').mid(0, 3).join(' ');
}

/// Rows the database holds in a table.
qint64 relationBenchRows(DatabaseQueue &queue, const char *table)
{
    return queue.read([&](Database &db) {
        return db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table))->toInt64();
    });
}

/// Changes SQLite counted on the connection (every row inserted, updated or deleted) since it opened.
qint64 relationBenchTotalChanges(DatabaseQueue &queue)
{
    return queue.read([](Database &db) { return db.fetchScalar(QStringLiteral("SELECT total_changes()"))->toInt64(); });
}

/// Wall seconds of `program` with `args`, from its start to its exit, its output thrown away; negative when it fails.
double relationBenchProcessSeconds(const QString &program, const QStringList &args)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    const Clock::time_point start = Clock::now();
    process.start(program, args);
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return -1;
    return secondsSince(start);
}

/// The whole command, lean and full, beside `jdupes -r`, run after run, each on a fresh copy of `cold` (a database
/// with the tree's references alone). False when a command fails.
bool relationBenchWholeCommand(const QTemporaryDir &work, const QString &cold, const QString &tree, int files, int runs)
{
    const QString lean = QStringLiteral(ZELVO_BENCH_KITCTL);
    const QString full = QStringLiteral(ZELVO_BENCH_KITCTL_FULL);
    const QString jdupes = QStandardPaths::findExecutable(QStringLiteral("jdupes"));
    std::vector<double> leanTimes, fullTimes, jdupesTimes, leanOverJdupes, fullOverJdupes;
    for (int run = 1; run <= runs; ++run) {
        const QString leanDb = work.filePath(QStringLiteral("command-lean-%1.sqlite").arg(run));
        const QString fullDb = work.filePath(QStringLiteral("command-full-%1.sqlite").arg(run));
        if (!QFile::copy(cold, leanDb) || !QFile::copy(cold, fullDb)) {
            std::fprintf(stderr, "cannot copy the database\n");
            return false;
        }
        const double leanSeconds = relationBenchProcessSeconds(
            lean, {QStringLiteral("relations"), QStringLiteral("scan"), QStringLiteral("--db"), leanDb});
        const double jdupesSeconds = jdupes.isEmpty() ? -1
                                                      : relationBenchProcessSeconds(
                                                            jdupes, {QStringLiteral("-r"), QStringLiteral("-q"), tree});
        const double fullSeconds = relationBenchProcessSeconds(
            full, {QStringLiteral("relations"), QStringLiteral("scan"), QStringLiteral("--db"), fullDb});
        if (leanSeconds < 0 || fullSeconds < 0) {
            std::fprintf(stderr, "kitctl relations scan failed on the tree of %d files\n", files);
            return false;
        }
        std::printf("  the whole command, run %d (load %s): kitctl %.3f s, kitctl-full %.3f s", run,
                    relationBenchLoad().constData(), leanSeconds, fullSeconds);
        if (jdupesSeconds > 0) {
            std::printf(", jdupes -r %.3f s; kitctl / jdupes %.2fx, kitctl-full / jdupes %.2fx", jdupesSeconds,
                        leanSeconds / jdupesSeconds, fullSeconds / jdupesSeconds);
            jdupesTimes.push_back(jdupesSeconds);
            leanOverJdupes.push_back(leanSeconds / jdupesSeconds);
            fullOverJdupes.push_back(fullSeconds / jdupesSeconds);
        }
        std::printf("\n");
        leanTimes.push_back(leanSeconds);
        fullTimes.push_back(fullSeconds);
        for (const QString &database : {leanDb, fullDb}) {
            for (const char *suffix : {"", "-wal", "-shm"})
                QFile::remove(database + QLatin1String(suffix));
        }
    }
    std::printf("  the whole command, median of %d: kitctl %.3f s, kitctl-full %.3f s", runs, bench::median(leanTimes),
                bench::median(fullTimes));
    if (!jdupesTimes.empty())
        std::printf(", jdupes -r %.3f s; kitctl / jdupes %.2fx (target at most 1.5x), kitctl-full / jdupes %.2fx",
                    bench::median(jdupesTimes), bench::median(leanOverJdupes), bench::median(fullOverJdupes));
    std::printf("\n");
    return true;
}

/// One size: `rounds` rounds of first pass, jdupes, second pass. False when a pass found the wrong groups, the
/// second pass read a file or wrote a row.
bool relationBenchSize(int files, int pairs, int rounds)
{
    const int secondPasses = intFromEnvironment("ZELVO_BENCH_RELATION_SECOND_PASSES", 1);
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return false;
    }
    const QString tree = work.filePath(QStringLiteral("tree"));
    const QStringList paths = writeTree(tree, files, pairs);
    if (paths.size() != files) {
        std::fprintf(stderr, "cannot write the tree\n");
        return false;
    }
    // The whole command's database: the references alone, closed before it is copied.
    const QString cold = work.filePath(QStringLiteral("cold.sqlite"));
    const int commandRuns = intFromEnvironment("ZELVO_BENCH_RELATION_COMMAND_RUNS", 3);
    if (commandRuns > 0)
        makeDatabase(cold, paths).reset();
    const auto queue = makeDatabase(work.filePath(QStringLiteral("db.sqlite")), paths);
    const QString jdupes = QStandardPaths::findExecutable(QStringLiteral("jdupes"));
    if (jdupes.isEmpty())
        std::fprintf(stderr, "jdupes is not installed (tools/packages.txt); its figures are left out\n");

    std::atomic<int> opens = 0;
    const auto countingHasher = [&](const QString &path, qint64 size) {
        ++opens;
        return RelationScanner::streamingSHA256(path, size);
    };
    RelationScanner::Config config;
    config.contentHasherIsThreadSafe = true; // it only counts, atomically
    const RelationScanner scanner(queue, config, [] { return true; }, {}, countingHasher);

    std::vector<double> firstTimes, jdupesTimes, secondTimes, firstOverJdupes, secondOverFirst, secondOverJdupes;
    int firstOpens = 0;
    int secondOpens = 0;
    qint64 secondChanges = 0;
    bool right = true;
    for (int round = 0; round < rounds; ++round) {
        // Cold: no stored content hashes, no stored groups, no perceptual hashes in memory.
        queue->write([](Database &db) {
            db.execute(QStringLiteral("DELETE FROM content_hashes"));
            db.execute(QStringLiteral("DELETE FROM relation_groups"));
        });
        RelationScanner::clearCaches();
        opens = 0;
        Clock::time_point start = Clock::now();
        const RelationScanner::Summary first = scanner.runDetectionPass(QDateTime::currentDateTimeUtc());
        const double firstSeconds = secondsSince(start);
        firstOpens = opens.exchange(0);

        double jdupesSeconds = -1;
        if (!jdupes.isEmpty()) {
            QProcess process;
            start = Clock::now();
            process.start(jdupes, {QStringLiteral("-r"), QStringLiteral("-q"), tree});
            if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
                std::fprintf(stderr, "jdupes failed: %s\n", process.readAllStandardError().constData());
                return false;
            }
            jdupesSeconds = secondsSince(start);
            // Sets are separated by empty lines; the last one ends without one.
            const QByteArray sets = process.readAllStandardOutput().trimmed();
            right = right && (sets.isEmpty() ? 0 : int(sets.count("\n\n")) + 1) == pairs;
        }

        const qint64 changesBefore = relationBenchTotalChanges(*queue);
        start = Clock::now();
        RelationScanner::Summary second = scanner.runDetectionPass(QDateTime::currentDateTimeUtc());
        double secondSeconds = secondsSince(start);
        // Further unchanged passes, the fastest counted: what a pass over unchanged files costs, apart from the load.
        for (int again = 1; again < secondPasses; ++again) {
            start = Clock::now();
            second = scanner.runDetectionPass(QDateTime::currentDateTimeUtc());
            secondSeconds = std::min(secondSeconds, secondsSince(start));
        }
        secondOpens = opens.load();
        secondChanges = relationBenchTotalChanges(*queue) - changesBefore;
        right = right && first.duplicateGroups == pairs && second.duplicateGroups == pairs && secondOpens == 0
            && secondChanges == 0;

        firstTimes.push_back(firstSeconds);
        secondTimes.push_back(secondSeconds);
        secondOverFirst.push_back(secondSeconds / firstSeconds);
        if (jdupesSeconds > 0) {
            jdupesTimes.push_back(jdupesSeconds);
            firstOverJdupes.push_back(firstSeconds / jdupesSeconds);
            secondOverJdupes.push_back(secondSeconds / jdupesSeconds);
        }
    }

    std::printf("%d files, %d duplicate pairs, %d rounds (load %s):\n", files, pairs, rounds,
                relationBenchLoad().constData());
    std::printf("  first pass   median %.3f s (%d files read whole, %lld hashes stored)\n", bench::median(firstTimes),
                firstOpens, qlonglong(relationBenchRows(*queue, "content_hashes")));
    if (!jdupesTimes.empty())
        std::printf("  jdupes -r    median %.3f s; first pass / jdupes median %.2fx (target at most 1.5x)\n",
                    bench::median(jdupesTimes), bench::median(firstOverJdupes));
    std::printf("  second pass  median %.3f s (%d files read, %lld rows written); second / first median %.2fx "
                "(target at most 0.3x)",
                bench::median(secondTimes), secondOpens, qlonglong(secondChanges), bench::median(secondOverFirst));
    if (!secondOverJdupes.empty())
        std::printf("; second / jdupes %.2fx", bench::median(secondOverJdupes));
    std::printf("\n");
    // What an unchanged pass must check grows faster than the tree: the files that share their size with another
    // (any of them may have become a duplicate), of which there are ever more as sizes are drawn from one range.
    QHash<qint64, int> filesBySize;
    for (const QString &path : paths)
        ++filesBySize[QFileInfo(path).size()];
    qint64 sharing = 0;
    for (const int count : std::as_const(filesBySize))
        sharing += count > 1 ? count : 0;
    std::printf("  second pass  %lld files share their size with another: %.2f us each\n", qlonglong(sharing),
                sharing ? bench::median(secondTimes) * 1e6 / double(sharing) : 0.0);
    if (commandRuns > 0)
        right = relationBenchWholeCommand(work, cold, tree, files, commandRuns) && right;
    return right;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int rounds = intFromEnvironment("ZELVO_BENCH_RELATION_ROUNDS", 5);
    std::vector<int> sizes{3000, 10000, 30000};
    if (std::getenv("ZELVO_BENCH_RELATION_FILES"))
        sizes = {intFromEnvironment("ZELVO_BENCH_RELATION_FILES", 10000)};
    bool right = true;
    for (const int files : sizes) {
        const int pairs = std::min(intFromEnvironment("ZELVO_BENCH_RELATION_PAIRS", files / 10), files / 2);
        right = relationBenchSize(files, pairs, rounds) && right;
    }
    if (!right)
        std::fprintf(stderr, "a pass found other groups than the tree holds, or the second pass read or wrote\n");
    return right ? 0 : 1;
}
