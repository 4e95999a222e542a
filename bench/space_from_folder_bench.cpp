// Creating a space from a folder: staging (stat and bookmark of each file) and the one write transaction that saves
// the references and lays out the cards with prepared statements. 10,000 files (three runs and their median, each
// into a fresh database; target under 0.5 s) and 100,000 files (likewise; printed with the time per file, which stays
// flat when the work grows linearly). No peer tool makes spaces; `find` listing the same folder is printed beside, as the
// floor of reading the folder at all.
//
// Sizes: ZELVO_BENCH_SPACE_FILES (default 10000) and ZELVO_BENCH_SPACE_FILES_LARGE (default 100000; 0 skips it).

#include "bench/bench_figures.h"

#include "kit/database/database_manager.h"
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

/// Seconds of one creation from `folder` into a fresh database.
double createSpace(const QTemporaryDir &root, const QByteArray &folder, const QString &name)
{
    auto queue = zelvo::DatabaseQueue::open(root.path() + QStringLiteral("/db-%1.sqlite").arg(name));
    zelvo::DatabaseManager::migrator().migrate(*queue);
    // As the application's database: with a write-ahead log.
    queue->useWriteAheadLog();
    const auto start = std::chrono::steady_clock::now();
    zelvo::SessionLauncher::createSessionWithFiles(queue, QFile::decodeName(folder), QDateTime::currentDateTimeUtc());
    return secondsSince(start);
}

double findSeconds(const QByteArray &folder)
{
    const auto start = std::chrono::steady_clock::now();
    QProcess find;
    find.start(QStringLiteral("find"), {QFile::decodeName(folder), QStringLiteral("-maxdepth"), QStringLiteral("1"),
                                        QStringLiteral("-type"), QStringLiteral("f")});
    find.waitForFinished(-1);
    find.readAllStandardOutput();
    return secondsSince(start);
}

/// Each run beside `find` on the same folder, then the median.
bool bench(const QTemporaryDir &root, int count, int runs, const char *target)
{
    const QByteArray folder = QFile::encodeName(root.path()) + "/space-" + QByteArray::number(count);
    if (::mkdir(folder.constData(), 0755) != 0 || !writeFiles(folder, count)) {
        std::fprintf(stderr, "could not build the folder of %d files\n", count);
        return false;
    }
    std::vector<double> spaces;
    std::vector<double> finds;
    for (int run = 1; run <= runs; ++run) {
        const double seconds = createSpace(root, folder, QStringLiteral("%1-%2").arg(count).arg(run));
        const double find = findSeconds(folder);
        std::printf("create a space from a folder of %d files, run %d: %.3f s (%.1f us per file%s), find -type f "
                    "%.3f s, space/find %.1fx\n",
                    count, run, seconds, seconds * 1e6 / count, target, find, seconds / find);
        spaces.push_back(seconds);
        finds.push_back(find);
    }
    if (runs > 1) {
        std::sort(spaces.begin(), spaces.end());
        std::sort(finds.begin(), finds.end());
        const double seconds = spaces[spaces.size() / 2];
        const double find = finds[finds.size() / 2];
        std::printf("create a space from a folder of %d files, median of %d: %.3f s%s, find -type f %.3f s, "
                    "space/find %.1fx\n",
                    count, runs, seconds, target, find, seconds / find);
    }
    std::fflush(stdout);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    if (!root.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const int files = zelvo::bench::intFromEnvironment("ZELVO_BENCH_SPACE_FILES", 10000, 0);
    const int largeFiles = zelvo::bench::intFromEnvironment("ZELVO_BENCH_SPACE_FILES_LARGE", 100000, 0);
    if (files > 0 && !bench(root, files, 3, files == 10000 ? ", target under 0.5 s" : ""))
        return 1;
    if (largeFiles > 0 && !bench(root, largeFiles, 3, ""))
        return 1;
    return 0;
}
