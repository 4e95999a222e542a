// Start-up time of the database: opening a current database of about 1 GiB, and bringing a "v14" database of
// 100 MiB to the current schema, recovery copies included. Prints its figures.
//
// Fixtures are built once and kept in <temp>/zelvo-bench-startup between runs. Sizes can be changed with
// ZELVO_BENCH_STARTUP_CURRENT_MIB and ZELVO_BENCH_STARTUP_OLD_MIB. Arguments are ignored, so that the common
// benchmark runner can pass its own.

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

using namespace zelvo;

namespace {

constexpr int kBlobBytes = 64 * 1024;

int mibFromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

/// Rows of one space whose file bookmarks carry the bulk: `mib` MiB in 64 KiB blobs, each file with a card.
/// The paths do not exist, as for files that moved away since they were last seen.
void fill(Database &db, int mib)
{
    db.execute(QStringLiteral("INSERT INTO sessions (id, name, source_paths, created_at) "
                              "VALUES ('S1', 'Bench', '[]', '2024-01-01 00:00:00.000')"));
    const int rows = mib * (1024 * 1024 / kBlobBytes);
    for (int n = 0; n < rows; ++n) {
        const QString id = QStringLiteral("F%1").arg(n, 8, 10, QLatin1Char('0'));
        const QString path = QStringLiteral("/nonexistent/bench/") + id + QStringLiteral(".pdf");
        db.execute(QStringLiteral("INSERT INTO file_refs (id, session_id, bookmark_data, inode, original_path, "
                                  "current_path, file_type, size_bytes, mtime) "
                                  "VALUES (?, 'S1', randomblob(?), ?, ?, ?, 'doc', 1000, 0)"),
                   {id, kBlobBytes, qint64(n + 1), path, path});
        db.execute(QStringLiteral("INSERT INTO cards (id, session_id, file_ref_id, x, y, z_order) "
                                  "VALUES (?, 'S1', ?, 0, 0, ?)"),
                   {QStringLiteral("C") + id, id, n});
    }
}

/// Builds the fixture at `path` unless a finished one is there already.
void ensureFixture(const QString &path, const QString &version, int mib)
{
    const QString done = path + QStringLiteral(".done");
    if (QFileInfo::exists(path) && QFileInfo::exists(done))
        return;
    QFile::remove(path);
    std::printf("building %s (%s, %d MiB)...\n", qPrintable(QFileInfo(path).fileName()), qPrintable(version), mib);
    std::fflush(stdout);
    auto queue = DatabaseQueue::open(path);
    DatabaseManager::migrator().migrate(*queue, version);
    queue->inDatabase([](Database &db) { db.execute(QStringLiteral("PRAGMA synchronous = OFF")); });
    queue->write([&](Database &db) { fill(db, mib); });
    queue.reset();
    QFile marker(done);
    marker.open(QIODevice::WriteOnly);
}

/// Runs `body` with standard output sent to /dev/null: the maintenance lines are not part of the figures.
qint64 timedQuietly(const std::function<void()> &body)
{
    std::fflush(stdout);
    const int saved = ::dup(STDOUT_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::close(null);
    QElapsedTimer timer;
    timer.start();
    body();
    const qint64 elapsed = timer.nsecsElapsed();
    std::fflush(stdout);
    ::dup2(saved, STDOUT_FILENO);
    ::close(saved);
    return elapsed;
}

void report(const char *label, std::vector<qint64> samples)
{
    std::sort(samples.begin(), samples.end());
    const double min = double(samples.front()) / 1e6;
    const double median = double(samples[samples.size() / 2]) / 1e6;
    std::printf("%-58s min %10.2f ms   median %10.2f ms   (%zu runs)\n", label, min, median, samples.size());
    std::fflush(stdout);
}

} // namespace

int main()
{
    const int currentMib = mibFromEnvironment("ZELVO_BENCH_STARTUP_CURRENT_MIB", 1024);
    const int oldMib = mibFromEnvironment("ZELVO_BENCH_STARTUP_OLD_MIB", 100);
    const QString cache = QDir(QDir::tempPath()).filePath(QStringLiteral("zelvo-bench-startup"));
    QDir().mkpath(cache);

    try {
        // A current database: nothing is pending, so start-up is open, read the applied migrations, check, done.
        const QString currentFolder = QDir(cache).filePath(QStringLiteral("current-%1mib").arg(currentMib));
        QDir().mkpath(currentFolder);
        const QString current = QDir(currentFolder).filePath(QStringLiteral("db.sqlite"));
        ensureFixture(current, QStringLiteral("v44"), currentMib);
        std::vector<qint64> samples;
        for (int run = 0; run < 7; ++run)
            samples.push_back(timedQuietly([&] { DatabaseManager::makeQueue(current).reset(); }));
        report(qPrintable(QStringLiteral("start-up, current v44 database of %1 MiB").arg(currentMib)), samples);

        // An old database: orphan probe, three verified read-only copies, 27 migrations including two identity
        // merges and the rebuild of the file-reference table. Each run starts from a fresh copy of the fixture.
        const QString old = QDir(cache).filePath(QStringLiteral("v14-%1mib.sqlite").arg(oldMib));
        ensureFixture(old, QStringLiteral("v14"), oldMib);
        samples.clear();
        for (int run = 0; run < 3; ++run) {
            QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("zelvo-bench-run-XXXXXX")));
            const QString path = QDir(folder.path()).filePath(QStringLiteral("db.sqlite"));
            QFile::copy(old, path);
            QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            samples.push_back(timedQuietly([&] { DatabaseManager::makeQueue(path).reset(); }));
        }
        report(qPrintable(QStringLiteral("start-up, v14 database of %1 MiB to v44 with copies").arg(oldMib)), samples);

        // A first start on an empty folder, for reference.
        samples.clear();
        for (int run = 0; run < 3; ++run) {
            QTemporaryDir folder(QDir(QDir::tempPath()).filePath(QStringLiteral("zelvo-bench-run-XXXXXX")));
            const QString path = QDir(folder.path()).filePath(QStringLiteral("db.sqlite"));
            samples.push_back(timedQuietly([&] { DatabaseManager::makeQueue(path).reset(); }));
        }
        report("start-up, first start on an empty folder", samples);
    } catch (const std::exception &error) {
        std::fprintf(stderr, "bench_startup: %s\n", error.what());
        return 1;
    }
    return 0;
}
