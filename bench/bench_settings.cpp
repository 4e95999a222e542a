// The settings pieces, offscreen on the CPU: a selection change in the open-source notices window onto the largest
// notice text, from the click to the painted window. Each figure is one GUI-thread turn (p50, p95, worst; the goal is
// under 16 ms). Turns: ZELVO_BENCH_TURNS.

#include "bench/bench_figures.h"

#include "app/settings/open_source_licenses_window.h"
#include "kit/notices/open_source_license_catalog.h"

#include <QApplication>
#include <QFile>

#include <cstdio>
#include <vector>

using namespace zelvo;

namespace {

QByteArray settingsBenchLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("unknown");
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int turns = bench::intFromEnvironment("ZELVO_BENCH_TURNS", 40);
    std::printf("settings, offscreen; load %s\n", settingsBenchLoad().constData());

    const OpenSourceLicenseCatalog catalog = OpenSourceLicenseCatalog::bundled();
    qsizetype largestSize = -1;
    QString largest;
    QString other;
    for (const auto &entry : catalog.entries) {
        const qsizetype size = catalog.text(entry).size();
        if (size > largestSize) {
            if (!largest.isEmpty())
                other = largest;
            largestSize = size;
            largest = entry.id;
        } else if (other.isEmpty()) {
            other = entry.id;
        }
    }
    if (largest.isEmpty() || other.isEmpty()) {
        std::printf("fewer than two notices; nothing to measure\n");
        return 0;
    }

    OpenSourceLicensesWindowController controller(OpenSourceLicenseCatalog::applicationResourceFolder());
    OpenSourceLicensesWindow &window = *controller.window();
    controller.showWindow();
    QApplication::processEvents();

    std::vector<double> ms;
    for (int turn = 0; turn < turns; ++turn) {
        window.select(other);
        window.repaint();
        QApplication::processEvents();
        const auto start = bench::Clock::now();
        window.select(largest);
        window.repaint();
        QApplication::processEvents();
        ms.push_back(bench::secondsSince(start) * 1000.0);
    }
    std::printf("  notices selection change onto \"%s\" (%lld characters, %zu turns): p50 %.2f ms, p95 %.2f ms, "
                "worst %.2f ms (goal: under 16 ms)\n",
                qPrintable(largest), qint64(largestSize), ms.size(), bench::median(ms), bench::percentile(ms, 0.95),
                *std::max_element(ms.begin(), ms.end()));
    return 0;
}
