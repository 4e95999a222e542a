// The canvas menus on a large space, in the application's window: opening the context menu of a selection of
// ZELVO_BENCH_MENU_SELECTED cards (500) on a space of ZELVO_BENCH_MENU_CARDS cards (10,000), and the menu bar's
// refresh after the selection changed, each ZELVO_BENCH_MENU_ROUNDS times (40), and the longest GUI-thread turn of a
// selection change as the window takes it (the change, the coalesced refresh of the menus on a later turn), also for
// a burst of changes in one turn. All run on the GUI thread; the goal of each turn is under 16 ms, one frame.

#include "bench/bench_figures.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#include "app/shell/app_menu_bar.h"
#include "app/shell/app_model.h"
#include "kit/coordinator/session_coordinator.h"
#include "app/shell/main_window.h"
#include "app/window/canvas_area.h"
#include "app/window/canvas_host_view.h"
#include "app/window/session_window.h"
#include "kit/base/preferences.h"
#include "kit/canvas_view/canvas_context_menu.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/space_parts.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"

#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using namespace zelvo;

namespace {

CanvasHostView *menusHostOf(const MainWindow &window)
{
    SessionWindow *session = window.sessionWindow();
    CanvasArea *area = session ? session->canvasArea() : nullptr;
    return area ? area->host() : nullptr;
}

void printFigure(const char *what, std::vector<double> milliseconds)
{
    std::printf("%-52s median %7.2f ms  p90 %7.2f ms  p95 %7.2f ms  max %7.2f ms  (goal: < 16 ms)\n", what,
                bench::percentile(milliseconds, 0.5), bench::percentile(milliseconds, 0.9),
                bench::percentile(milliseconds, 0.95), bench::percentile(milliseconds, 1.0));
}

void printLoad()
{
    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    printLoad();
    bench::SpaceShape shape;
    shape.cards = bench::intFromEnvironment("ZELVO_BENCH_MENU_CARDS", 10'000);
    const int selectedCount = bench::intFromEnvironment("ZELVO_BENCH_MENU_SELECTED", 500);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_MENU_ROUNDS", 40);

    QTemporaryDir dir;
    Preferences prefs(dir.filePath(QStringLiteral("prefs.conf")));
    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();
    DatabaseManager::migrator().migrate(*db);
    const QString sessionId = bench::writeSpaces(db, shape, {QStringLiteral("Bench")}).first();
    const std::shared_ptr<AppModel> model = AppModel::create(db, prefs);
    MainWindow window;
    window.resize(1440, 900);
    window.setModel(model);
    window.show();
    model->openWorkspace(sessionId);
    CanvasHostView *host = nullptr;
    if (!bench::spinEventsUntil([&] {
            host = menusHostOf(window);
            return host && host->canvasView() && host->contextMenu();
        })) {
        std::fprintf(stderr, "the space did not open\n");
        return 1;
    }
    // Let the opening's follow-up work settle before measuring: the watcher's first look finds the benchmark's
    // files missing and marks every card so, a reload of its own that no selection change causes.
    for (int i = 0; i < 40; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (!bench::spinEventsUntil([&] { return !model->coordinator()->hasPendingWatchWork(); })) {
        std::fprintf(stderr, "the opening's follow-up work did not end\n");
        return 1;
    }
    const SpaceParts space(model->coordinator());
    CanvasView &view = *host->canvasView();

    // The selection: the first cards of the snapshot; the menu is opened on the first of them, placed in view.
    QSet<QString> selected;
    QSet<QString> other;
    for (const CardRecord &card : space.publisher().snapshot().cards) {
        if (selected.size() < selectedCount)
            selected.insert(card.id);
        else if (other.size() < selectedCount)
            other.insert(card.id);
    }
    const QString first = *selected.cbegin();
    space.selection().selectCardsOnCanvas(selected);
    QCoreApplication::processEvents();
    const CardLayer *layer = view.cardLayer(first);
    if (!layer) {
        std::fprintf(stderr, "the selected card has no layer\n");
        return 1;
    }
    view.setViewport(1.0, -layer->modelFrame().topLeft() + QPointF(200, 200));
    QCoreApplication::processEvents();
    const QPointF at = view.viewPoint(view.cardLayer(first)->modelFrame().center());
    std::printf("space of %lld cards, %lld selected\n", qlonglong(space.publisher().snapshot().cards.size()),
                qlonglong(selected.size()));

    std::vector<double> menuMs;
    int items = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = bench::Clock::now();
        std::unique_ptr<QMenu> menu = host->contextMenu()->menuAt(at);
        menuMs.push_back(bench::secondsSince(start) * 1e3);
        items = menu ? int(menu->actions().size()) : 0;
    }
    std::printf("context menu: %d items\n", items);
    printFigure("context menu of the selection", menuMs);

    std::vector<double> refreshMs;
    for (int round = 0; round < rounds; ++round) {
        space.selection().selectCardsOnCanvas(round % 2 ? selected : other);
        const auto start = bench::Clock::now();
        window.menus()->refresh();
        refreshMs.push_back(bench::secondsSince(start) * 1e3);
    }
    printFigure("menu bar refresh after a selection change", refreshMs);

    // As the window takes a change: the selection changes on one turn, the menus follow on a later one.
    const auto settleTurns = [] {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    };
    for (const int burst : {1, 10}) {
        std::vector<double> turnMs;
        std::vector<double> changeMs;
        std::vector<double> changeCpuMs;
        std::vector<double> followCpuMs;
        for (int round = 0; round < rounds; ++round) {
            settleTurns();
            bench::TurnProbe probe;
            QCoreApplication::processEvents();
            const auto start = bench::Clock::now();
            const double cpuStart = bench::threadCpuMilliseconds();
            for (int change = 0; change < burst; ++change)
                space.selection().selectCardsOnCanvas((round + change) % 2 ? selected : other);
            changeMs.push_back(bench::secondsSince(start) * 1e3);
            changeCpuMs.push_back(bench::threadCpuMilliseconds() - cpuStart);
            const double followStart = bench::threadCpuMilliseconds();
            settleTurns();
            followCpuMs.push_back(bench::threadCpuMilliseconds() - followStart);
            turnMs.push_back(probe.longestMilliseconds());
        }
        const QByteArray what = burst == 1 ? QByteArray("longest GUI turn of a selection change")
                                           : QByteArray("longest GUI turn of 10 selection changes in one turn");
        printFigure(what.constData(), turnMs);
        printFigure("  of it the change itself (wall)", changeMs);
        printFigure("  of it the change itself (CPU)", changeCpuMs);
        // The refreshes and the paint that follow, on the GUI thread: on a loaded machine their wall time is mostly
        // waiting for a core, so the CPU they take is the figure to compare.
        printFigure("  the turns after it (CPU)", followCpuMs);
    }
    printLoad();
    return 0;
}
