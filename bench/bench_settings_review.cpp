// The sheet that saves copies of files at risk, over 10,000 referenced files, offscreen on the CPU: the time from
// building the sheet to its filled, painted list (the candidates are read on a worker; goal about 1 s), and the
// longest GUI-thread turn while the list scrolls from top to bottom (goal under 16 ms).
// Sizes: ZELVO_BENCH_FILES (10,000), ZELVO_BENCH_SCROLL_STEPS (200).

#include "bench/bench_figures.h"

#include "app/settings/file_preservation_view.h"
#include "kit/base/named_pools.h"
#include "kit/database/database_opening.h"
#include "kit/launcher/session_launcher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListView>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

using namespace zelvo;

namespace {

QByteArray reviewBenchLoad()
{
    // The load line ends in a newline, so it is trimmed to keep the benchmark's heading on one
    // line.
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("unknown");
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt picks its platform plugin while QApplication is constructed, so the variable has to be
    // set before that; a value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = bench::intFromEnvironment("ZELVO_BENCH_FILES", 10000);
    const int steps = bench::intFromEnvironment("ZELVO_BENCH_SCROLL_STEPS", 200);
    std::printf("settings review sheet, offscreen; load %s\n", reviewBenchLoad().constData());

    QTemporaryDir dir;
    const QString scratch = dir.filePath(QStringLiteral("scratch"));
    QDir().mkpath(scratch);
    for (int i = 0; i < files; ++i) {
        // Numbers are padded to five digits, so file 7 is "downloaded file 00007.txt" and names
        // keep one length up to file 99999.
        QFile file(scratch + QStringLiteral("/downloaded file %1.txt").arg(i, 5, 10, QLatin1Char('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write("x") != 1) {
            std::printf("cannot write the files\n");
            return 1;
        }
    }
    const std::shared_ptr<DatabaseQueue> db = DatabaseManager::makeQueue(dir.filePath(QStringLiteral("db.sqlite")));
    SessionLauncher::createSessionWithFiles(db, scratch, QDateTime::currentDateTimeUtc());

    FilePreservationInputs inputs;
    inputs.db = db;
    inputs.destination = dir.filePath(QStringLiteral("Imports"));
    inputs.policy = ExternalFileImportPolicy({scratch}, false, QDir::homePath());

    // The clock starts before the constructor, so building the sheet counts towards the filled
    // time.
    const auto start = bench::Clock::now();
    FilePreservationView view(inputs);
    view.show();
    // Without WaitForMoreEvents the call returns at once when nothing is pending, so this polls
    // isLoaded() closely and adds little delay to the figure.
    while (!view.sheet().isLoaded())
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    // repaint() paints before it returns, which puts the painting of the filled list inside the
    // measured time; the loop turn after it handles what was posted meanwhile.
    view.repaint();
    QApplication::processEvents();
    const double filled = bench::secondsSince(start);
    std::printf("  %zu candidates: filled, painted list in %.3f s (goal: about 1 s)\n", view.sheet().visibleRows().size(),
                filled);

    QScrollBar *bar = view.list()->verticalScrollBar();
    std::vector<double> ms;
    for (int step = 1; step <= steps; ++step) {
        const auto turn = bench::Clock::now();
        // The product is taken in 64 bits because a long list's maximum times the step can pass
        // the int range. With a maximum of 1000 and 200 steps, step 50 scrolls to 250 and the last
        // step lands exactly on 1000.
        bar->setValue(int(qint64(bar->maximum()) * step / steps));
        // Painting at once charges each scroll position's paint to its own turn; update() would
        // only queue it.
        view.list()->viewport()->repaint();
        QApplication::processEvents();
        ms.push_back(bench::secondsSince(turn) * 1000.0);
    }
    std::printf("  scrolling %d steps to the end (%d px): p50 %.2f ms, p95 %.2f ms, longest turn %.2f ms "
                "(goal: under 16 ms)\n",
                steps, bar->maximum(), bench::median(ms), bench::percentile(ms, 0.95),
                *std::max_element(ms.begin(), ms.end()));
    NamedPools::drain();
    return 0;
}
