// The settings pieces, offscreen on the CPU: a selection change in the open-source notices window onto the largest
// notice text, from the click to the painted window showing it: the longest GUI-thread turn of a change (the notice
// is prepared off the GUI thread) and the time until it shows; and the first show of each tab of a new settings
// window (with an application model over an in-memory database), from the selection to the painted window. Each turn
// figure is p50, p95, worst; the goal is under 16 ms. Turns: ZELVO_BENCH_TURNS.

#include "bench/bench_figures.h"

#include "app/settings/open_source_licenses_window.h"
#include "app/settings/settings_window.h"
#include "app/shell/app_model.h"
#include "kit/base/preferences.h"
#include "kit/database/database_opening.h"
#include "kit/notices/open_source_license_catalog.h"

#include <QApplication>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

using namespace zelvo;

namespace {

QByteArray settingsBenchLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("unknown");
}

// The first show of each tab: a new window per turn, its tabs chosen in order, each timed from the selection to the
// painted window (the tab's content is built then).
void settingsBenchTabFirstShow(int turns)
{
    QTemporaryDir scratch;
    Preferences preferences(scratch.filePath(QStringLiteral("prefs.conf")));
    const std::shared_ptr<AppModel> model = AppModel::create(DatabaseManager::makeInMemoryQueue(), preferences);
    SettingsContext context;
    context.model = model.get();
    context.preferences = &preferences;
    std::map<QString, std::vector<double>> figures;
    QStringList order;
    for (int turn = 0; turn < turns; ++turn) {
        preferences.remove(QStringLiteral("settings.selectedTab"));
        SettingsWindow window(context);
        window.present();
        QApplication::processEvents();
        order = window.tabIds();
        // The first tab was built when the window opened; it is measured by opening a window on it.
        for (int index = 1; index < window.tabWidget()->count(); ++index) {
            const auto start = bench::Clock::now();
            window.tabWidget()->setCurrentIndex(index);
            window.repaint();
            QApplication::processEvents();
            figures[order.at(index)].push_back(bench::secondsSince(start) * 1000.0);
        }
        window.close();
    }
    for (int turn = 0; turn < turns; ++turn) {
        preferences.remove(QStringLiteral("settings.selectedTab"));
        const auto start = bench::Clock::now();
        SettingsWindow window(context);
        window.present();
        window.repaint();
        QApplication::processEvents();
        figures[order.value(0)].push_back(bench::secondsSince(start) * 1000.0);
        window.close();
    }
    for (const QString &id : order) {
        std::vector<double> &ms = figures[id];
        std::printf("  settings tab \"%s\" first shown (%zu turns%s): p50 %.2f ms, p95 %.2f ms, worst %.2f ms "
                    "(goal: under 16 ms)\n",
                    qPrintable(id), ms.size(), id == order.value(0) ? ", with the new window" : "", bench::median(ms),
                    bench::percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()));
    }
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int turns = bench::intFromEnvironment("ZELVO_BENCH_TURNS", 40);
    std::printf("settings, offscreen; load %s\n", settingsBenchLoad().constData());
    settingsBenchTabFirstShow(turns);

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

    // One selection change: the click's turn, then every turn until the text pane holds the notice (a long notice
    // is prepared off the GUI thread; the waits between turns are not counted).
    const auto settle = [&window] {
        while (window.isTextPending()) {
            QApplication::processEvents();
            QThread::usleep(200);
        }
        QApplication::processEvents();
    };
    std::vector<double> longest;
    std::vector<double> shown;
    std::vector<double> shortChange;
    for (int turn = 0; turn < turns; ++turn) {
        const auto shortStart = bench::Clock::now();
        window.select(other);
        window.repaint();
        QApplication::processEvents();
        shortChange.push_back(bench::secondsSince(shortStart) * 1000.0);
        settle();
        window.repaint();
        const auto start = bench::Clock::now();
        auto turnStart = bench::Clock::now();
        window.select(largest);
        window.repaint();
        QApplication::processEvents();
        double worst = bench::secondsSince(turnStart) * 1000.0;
        while (window.isTextPending()) {
            QThread::usleep(200);
            turnStart = bench::Clock::now();
            QApplication::processEvents();
            window.repaint();
            worst = std::max(worst, bench::secondsSince(turnStart) * 1000.0);
        }
        longest.push_back(worst);
        shown.push_back(bench::secondsSince(start) * 1000.0);
    }
    if (window.shownText() != window.licenseText())
        std::printf("  the text pane does not hold the selected notice\n");
    std::printf("  notices selection change onto \"%s\" (%lld characters, %zu turns): longest GUI turn p50 %.2f ms, "
                "p95 %.2f ms, worst %.2f ms (goal: under 16 ms); until the notice shows p50 %.2f ms, worst %.2f ms\n",
                qPrintable(largest), qint64(largestSize), longest.size(), bench::median(longest),
                bench::percentile(longest, 0.95), *std::max_element(longest.begin(), longest.end()),
                bench::median(shown), *std::max_element(shown.begin(), shown.end()));
    std::printf("  for comparison, a change onto the short notice \"%s\": p50 %.2f ms, worst %.2f ms\n", qPrintable(other),
                bench::median(shortChange), *std::max_element(shortChange.begin(), shortChange.end()));
    return 0;
}
