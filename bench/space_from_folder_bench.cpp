// Creating a space from a folder of 10,000 files: staging (stat and bookmark of each file) and the one write
// transaction that saves the references and lays out the cards. Median of three runs, each into a fresh database.

#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/launcher/session_launcher.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kFiles = 10000;
constexpr int kRuns = 3;

bool writeFiles(const QByteArray &folder)
{
    for (int i = 0; i < kFiles; ++i) {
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

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    const QByteArray folder = QFile::encodeName(root.path()) + "/space";
    if (!root.isValid() || ::mkdir(folder.constData(), 0755) != 0 || !writeFiles(folder)) {
        std::fprintf(stderr, "could not build the folder\n");
        return 1;
    }
    std::vector<double> seconds;
    for (int run = 0; run < kRuns; ++run) {
        auto queue = zelvo::DatabaseQueue::open(root.path() + QStringLiteral("/db-%1.sqlite").arg(run));
        zelvo::DatabaseManager::migrator().migrate(*queue);
        const auto start = std::chrono::steady_clock::now();
        zelvo::SessionLauncher::createSessionWithFiles(queue, QFile::decodeName(folder),
                                                       QDateTime::currentDateTimeUtc());
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("create a space from a folder of %d files: %.3f s (median of %d)\n", kFiles, seconds[kRuns / 2],
                kRuns);
    return 0;
}
