// Creating a space from a folder: staging (stat and bookmark of each file) and the one write transaction that saves
// the references and lays out the cards with prepared statements. 10,000 files (median of three runs, each into a
// fresh database; target under 0.5 s) and 100,000 files (one run; printed with the time per file, which stays flat
// when the work grows linearly). No peer tool makes spaces; `find` listing the same folder is printed beside, as the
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

/// Median seconds of `runs` creations from `folder`, each into a fresh database; -1 on failure.
double createSpaces(const QTemporaryDir &root, const QByteArray &folder, int runs, const QString &tag)
{
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        auto queue = zelvo::DatabaseQueue::open(root.path() + QStringLiteral("/db-%1-%2.sqlite").arg(tag).arg(run));
        zelvo::DatabaseManager::migrator().migrate(*queue);
        const auto start = std::chrono::steady_clock::now();
        zelvo::SessionLauncher::createSessionWithFiles(queue, QFile::decodeName(folder),
                                                       QDateTime::currentDateTimeUtc());
        seconds.push_back(secondsSince(start));
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds[size_t(runs) / 2];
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

bool bench(const QTemporaryDir &root, int count, int runs, const char *target)
{
    const QByteArray folder = QFile::encodeName(root.path()) + "/space-" + QByteArray::number(count);
    if (::mkdir(folder.constData(), 0755) != 0 || !writeFiles(folder, count)) {
        std::fprintf(stderr, "could not build the folder of %d files\n", count);
        return false;
    }
    const double seconds = createSpaces(root, folder, runs, QString::number(count));
    const double find = findSeconds(folder);
    std::printf("create a space from a folder of %d files: %.3f s (%.1f us per file%s%s), find -type f %.3f s, "
                "space/find %.1fx\n",
                count, seconds, seconds * 1e6 / count, runs > 1 ? ", median of 3" : "", target, find, seconds / find);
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
    if (files > 0 && !bench(root, files, 3, files == 10000 ? "; target under 0.5 s" : ""))
        return 1;
    if (largeFiles > 0 && !bench(root, largeFiles, 1, ""))
        return 1;
    return 0;
}
