// The space list and the archived spaces against the GUI thread, over 50 spaces (ZELVO_BENCH_SPACES) of 2,000 cards
// each (ZELVO_BENCH_CARDS), a fifth of them archived, offscreen: opening the space list on a model that has not read
// it yet (until all its rows are in), opening the archived spaces' list with their undo buttons, and reactivating an
// archived space (until it is open, which the reactivation does). A zero-interval timer on the GUI thread notes
// every turn of the event loop.
// Printed: the longest GUI-thread turn of each, wall time (goal: under 16 ms), and the time until it was done.

#include "bench/bench_figures.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#include "app/shell/app_model.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"

#include <qcoro/qcorotask.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>
#include <memory>

using namespace zelvo;

namespace {

struct ListTurns
{
    double longestTurnMs = 0;
    double totalMs = 0;
    bool done = false;
};

/// Runs `start` and then the event loop until `done` (at most 30 seconds), noting the GUI thread's longest turn;
/// the turn that runs `start` counts.
ListTurns listTimed(const std::function<void()> &start, const std::function<bool()> &done)
{
    ListTurns figures;
    const bench::Clock::time_point begin = bench::Clock::now();
    {
        bench::TurnProbe probe;
        QCoreApplication::processEvents();
        start();
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        QCoreApplication::processEvents();
        figures.longestTurnMs = probe.longestMilliseconds();
    }
    figures.totalMs = bench::secondsSince(begin) * 1000;
    figures.done = done();
    return figures;
}

void listPrint(const char *what, const ListTurns &figures)
{
    std::printf("  %-48s longest GUI-thread turn %6.1f ms (goal under 16 ms), done after %7.1f ms%s\n", what,
                figures.longestTurnMs, figures.totalMs, figures.done ? "" : " (did not finish)");
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int spaces = bench::intFromEnvironment("ZELVO_BENCH_SPACES", 50, 3);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 2000);

    QTemporaryDir folder;
    Preferences preferences(folder.filePath(QStringLiteral("prefs.conf")));
    const auto queue = bench::openMigratedDatabase(folder.filePath(QStringLiteral("db.sqlite")));
    const QStringList names = bench::numberedNames(QStringLiteral("空间 %1 · Project"), spaces);
    bench::SpaceShape shape;
    shape.cards = cards;
    shape.groups = std::max(1, cards / 40);
    const QStringList ids = bench::writeSpaces(queue, shape, names);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 4; i < spaces; i += 5)
        SessionStore(queue).archive(ids.at(i), now);
    std::printf("space list, offscreen: %d spaces of %d cards (%d archived)\n", spaces, cards, spaces / 5);

    const std::shared_ptr<AppModel> model = AppModel::create(queue, preferences);
    // The first ask reads the list; the rows are in once it answers all of them.
    listPrint("opening the space list", listTimed([&] { model->currentWorkspaceSummaries(); }, [&] {
                  return int(model->currentWorkspaceSummaries().size()) == spaces;
              }));
    model->openWorkspace(ids.at(0));
    listTimed([] {}, [&] { return model->coordinator() != nullptr; });
    NamedPools::drain();
    QCoreApplication::processEvents();

    const qint64 archivedRevision = model->archivedSpacesRevision();
    listPrint("opening the archived spaces with their undo buttons",
              listTimed(
                  [&] {
                      model->archivedWorkspaces();
                      model->canUndoSession(ids.at(4));
                  },
                  [&] { return model->archivedSpacesRevision() != archivedRevision; }));

    // The reactivation ends by opening the space, in the turn its write comes back: both count.
    bool reactivated = false;
    listPrint("reactivating an archived space (and opening it)", listTimed(
                  [&] {
                      QCoro::connect(model->reactivateWorkspace(ids.at(4)), qApp,
                                     [&](bool done) { reactivated = done; });
                  },
                  [&] {
                      return reactivated && model->coordinator()
                          && SpaceParts(model->coordinator()).context().sessionId() == ids.at(4);
                  }));
    NamedPools::drain();
    return 0;
}
