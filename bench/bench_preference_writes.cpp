// What preference writes cost the GUI thread: a burst of writes (ZELVO_BENCH_WRITES, default 50, to keys of a store
// that holds 200 values) made in one turn of the event loop, as a settings page or a window that saves its state does,
// then the event loop turned until the writes are on disk. Printed, as medians of the rounds (ZELVO_BENCH_RUNS,
// default 30): the GUI thread's time in the burst itself (wall and CPU), its longest turn after the burst (wall and the thread's CPU
// time), and its whole time from the burst to the file on disk, with the load average beside them. The file lies in
// a fresh folder of the temporary folder (ZELVO_BENCH_DIR to choose the disk). Goal: the burst and every turn after
// it under 1 ms, whatever the disk does.

#include "bench/bench_figures.h"
#include "bench/bench_turn_probe.h"

#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <utility>
#include <vector>

using namespace zelvo;

namespace {

/// Which file lies at `path`: its inode with the time it was made (a freed inode is soon given to the next new file).
std::pair<ino_t, qint64> identityOf(const QString &path)
{
    struct stat status = {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {0, 0};
    return {status.st_ino, qint64(status.st_ctim.tv_sec) * 1'000'000'000 + status.st_ctim.tv_nsec};
}

QByteArray loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    if (!file.open(QIODevice::ReadOnly))
        return "unknown";
    return file.readLine().trimmed();
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int writes = bench::intFromEnvironment("ZELVO_BENCH_WRITES", 50);
    const int runs = bench::intFromEnvironment("ZELVO_BENCH_RUNS", 30);
    const QString base = qEnvironmentVariable("ZELVO_BENCH_DIR");
    QTemporaryDir folder(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench_preference_writes-XXXXXX")
                                        : base + QStringLiteral("/bench_preference_writes-XXXXXX"));
    const QString file = folder.filePath(QStringLiteral("prefs.conf"));
    Preferences prefs(file);
    for (int i = 0; i < 200; ++i)
        prefs.setValue(QStringLiteral("seed/key%1").arg(i), QStringLiteral("value %1 of the store").arg(i));
    prefs.sync();
    std::printf("preference writes: bursts of %d writes into a store of 200 values, %d rounds; load before: %s\n",
                writes, runs, loadAverage().constData());

    std::vector<double> burst;
    std::vector<double> burstCpu;
    std::vector<double> longestTurn;
    std::vector<double> longestTurnCpu;
    std::vector<double> untilOnDisk;
    for (int run = 0; run < runs; ++run) {
        bench::TurnProbe probe;
        const auto before = identityOf(file);
        const auto start = bench::Clock::now();
        const double startCpu = bench::threadCpuMilliseconds();
        for (int i = 0; i < writes; ++i)
            prefs.setValue(QStringLiteral("window/state%1").arg(i % 10), QStringLiteral("round %1 write %2").arg(run).arg(i));
        burst.push_back(bench::secondsSince(start) * 1000);
        burstCpu.push_back(bench::threadCpuMilliseconds() - startCpu);
        probe.startTurn();
        // The file is written as a new one renamed into place (on the event loop or on a worker): the burst is on
        // disk once the file was replaced and no worker is still at it. Only a stat each turn, to keep the turns as
        // they are.
        if (!bench::spinEventsUntil([&] { return identityOf(file) != before && NamedPools::isIdle(); }, 30)) {
            std::printf("  the writes never reached the file\n");
            return 1;
        }
        untilOnDisk.push_back(bench::secondsSince(start) * 1000);
        longestTurn.push_back(probe.longestMilliseconds());
        longestTurnCpu.push_back(probe.longestCpuMilliseconds());
        const QString last = QStringLiteral("round %1 write %2").arg(run).arg(writes - 1);
        if (QSettings(file, QSettings::IniFormat).value(QStringLiteral("window/state%1").arg((writes - 1) % 10)) != last) {
            std::printf("  the file lacks the burst's last value\n");
            return 1;
        }
    }
    std::printf("  burst on the GUI thread %7.3f ms wall, %7.3f ms CPU; longest turn after it %7.3f ms wall, %7.3f ms CPU "
                "(worst %7.3f); on disk after %7.2f ms\n",
                bench::median(burst), bench::median(burstCpu), bench::median(longestTurn), bench::median(longestTurnCpu),
                *std::max_element(longestTurn.begin(), longestTurn.end()), bench::median(untilOnDisk));
    std::printf("  load after: %s\n", loadAverage().constData());
    return 0;
}
