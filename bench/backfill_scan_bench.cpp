// The source back-fill scan over a tree of 100,000 files, timed beside `find DIR -type f | wc -l` on the same tree.
// Each is run three times on a warm cache; the median is printed, with the ratio scan / find.

#include "kit/fileref/source_backfill_scan.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Builds a throwaway folder tree, then times two ways of walking it with one shared helper. The
// constants here fix the tree's shape, and the tree must be complete before the first timing
// starts, since both walks use the same root. Each timed body leaves its count in a variable of
// main, so the printed counts show whether both walks saw the same number of files.
constexpr int kTopFolders = 100;
constexpr int kSubFolders = 10;
constexpr int kFilesPerFolder = 100;
constexpr int kRuns = 3;

// Indexed with f % 8 below, so the list's length and that 8 have to change together. With 100
// files per folder the first four endings get 13 files each and the other four 12.
const char *const kExtensions[] = {".jpg", ".pdf", ".txt", ".mp4", ".zip", ".docx", ".png", ".mp3"};

bool buildTree(const QByteArray &root)
{
    for (int t = 0; t < kTopFolders; ++t) {
        const QByteArray top = root + "/folder-" + QByteArray::number(t);
        // mkdir makes one level only, so a parent has to exist before its children.
        if (::mkdir(top.constData(), 0755) != 0)
            return false;
        for (int s = 0; s < kSubFolders; ++s) {
            const QByteArray sub = top + "/sub-" + QByteArray::number(s);
            if (::mkdir(sub.constData(), 0755) != 0)
                return false;
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const QByteArray file = sub + "/file-" + QByteArray::number(f) + kExtensions[f % 8];
                // O_EXCL turns an existing name into an error, so a successful build created each
                // file itself, empty.
                const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
                if (fd < 0)
                    return false;
                ::close(fd);
            }
        }
    }
    return true;
}

double medianSeconds(const std::function<void()> &body)
{
    std::vector<double> times;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With three runs, index 3 / 2 = 1 is the middle of the sorted times.
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/zelvo-bench-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const QString root = dir.path();
    std::printf("building %d files in %s\n", kTopFolders * kSubFolders * kFilesPerFolder, qPrintable(root));
    if (!buildTree(QFile::encodeName(root))) {
        std::fprintf(stderr, "cannot build the tree\n");
        return 1;
    }

    qsizetype scanned = 0;
    const double scanSeconds = medianSeconds([&] {
        const auto result = zelvo::SourceBackfillScan::scan({root}, {}, {}, {}, {}, INT_MAX);
        scanned = result.newPaths.size();
    });

    QByteArray findOutput;
    const double findSeconds = medianSeconds([&] {
        QProcess shell;
        // The path travels as $1, after sh as $0, so the shell does not parse its characters. The
        // time includes starting the shell and both commands.
        shell.start(QStringLiteral("/bin/sh"),
                    {QStringLiteral("-c"), QStringLiteral("find \"$1\" -type f | wc -l"), QStringLiteral("sh"), root});
        // -1 waits without a time limit; the default gives up after 30 seconds.
        shell.waitForFinished(-1);
        findOutput = shell.readAllStandardOutput().trimmed();
    });

    std::printf("back-fill scan: %.3f s (%lld files found)\n", scanSeconds, static_cast<long long>(scanned));
    std::printf("find | wc -l:   %.3f s (%s files counted)\n", findSeconds, findOutput.constData());
    std::printf("ratio scan/find: %.2f\n", findSeconds > 0 ? scanSeconds / findSeconds : 0.0);
    return 0;
}
