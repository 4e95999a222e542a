// A relation detection pass beside `jdupes -r` on the same tree: 10,000 files of which 1,000 pairs are byte-identical
// by default. The pass does more than jdupes (version clusters, file sets, date-stamped proposals and the relation
// store), and it hashes whole files where jdupes compares a first block before it hashes. A second pass over the
// unchanged files shows what the content-hash cache saves: it reads no file content.
//
// Sizes: ZELVO_BENCH_RELATION_FILES (files in all) and ZELVO_BENCH_RELATION_PAIRS (duplicate pairs among them).

#include "bench/bench_figures.h"

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/relations/relation_scanner.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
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
    auto queue = DatabaseQueue::open(path);
    DatabaseManager::migrator().migrate(*queue);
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    const int files = intFromEnvironment("ZELVO_BENCH_RELATION_FILES", 10000);
    const int pairs = std::min(intFromEnvironment("ZELVO_BENCH_RELATION_PAIRS", 1000), files / 2);

    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const QString tree = work.filePath(QStringLiteral("tree"));
    const QStringList paths = writeTree(tree, files, pairs);
    if (paths.size() != files) {
        std::fprintf(stderr, "cannot write the tree\n");
        return 1;
    }
    const auto queue = makeDatabase(work.filePath(QStringLiteral("db.sqlite")), paths);

    std::atomic<int> opens = 0;
    const auto countingHasher = [&](const QString &path, qint64 size) {
        ++opens;
        return RelationScanner::streamingSHA256(path, size);
    };
    const RelationScanner scanner(queue, RelationScanner::Config{}, [] { return true; }, {}, countingHasher);

    RelationScanner::clearCaches();
    Clock::time_point start = Clock::now();
    const RelationScanner::Summary first = scanner.runDetectionPass(QDateTime::currentDateTimeUtc());
    const double firstSeconds = secondsSince(start);
    const int firstOpens = opens.exchange(0);

    double jdupesSeconds = -1;
    int jdupesSets = -1;
    const QString jdupes = QStandardPaths::findExecutable(QStringLiteral("jdupes"));
    if (jdupes.isEmpty()) {
        std::fprintf(stderr, "jdupes is not installed (tools/packages.txt); its figures are left out\n");
    } else {
        QProcess process;
        start = Clock::now();
        process.start(jdupes, {QStringLiteral("-r"), QStringLiteral("-q"), tree});
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit) {
            std::fprintf(stderr, "jdupes failed: %s\n", process.readAllStandardError().constData());
            return 1;
        }
        jdupesSeconds = secondsSince(start);
        // Sets are separated by empty lines.
        const QByteArray output = process.readAllStandardOutput();
        jdupesSets = int(output.count("\n\n"));
    }

    start = Clock::now();
    const RelationScanner::Summary second = scanner.runDetectionPass(QDateTime::currentDateTimeUtc());
    const double secondSeconds = secondsSince(start);
    const int secondOpens = opens.load();

    std::printf("relation pass over %d files with %d duplicate pairs: %.3f s (%d files hashed, %d duplicate groups)\n",
                first.scannedRefs, pairs, firstSeconds, firstOpens, first.duplicateGroups);
    if (jdupesSeconds >= 0)
        std::printf("jdupes -r on the same tree: %.3f s (%d sets); pass / jdupes = %.2f\n", jdupesSeconds, jdupesSets,
                    firstSeconds / jdupesSeconds);
    std::printf("second pass, nothing changed: %.3f s (%d files read, %d duplicate groups)\n", secondSeconds,
                secondOpens, second.duplicateGroups);
    return first.duplicateGroups == pairs && second.duplicateGroups == pairs && secondOpens == 0 ? 0 : 1;
}
