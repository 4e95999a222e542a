// Availability of every registered command, as a menu asks when it opens: a space of ZELVO_BENCH_AVAILABILITY_CARDS
// cards (10,000 by default) with ZELVO_BENCH_AVAILABILITY_SELECTED of them selected (1,000), asked
// ZELVO_BENCH_AVAILABILITY_ROUNDS times (200). The goal: every command's availability in under 2 ms in all.

#include "bench/bench_figures.h"
#include "bench/bench_open_coordinator.h"
#include "bench/bench_space.h"

#include "kit/commands/command_registry.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QSet>

#include <cstdio>
#include <memory>
#include <vector>

using namespace zelvo;

int main(int argc, char **argv)
{
    // Has to exist before the event loop is pumped below.
    QCoreApplication app(argc, argv);
    bench::SpaceShape shape;
    shape.cards = bench::intFromEnvironment("ZELVO_BENCH_AVAILABILITY_CARDS", 10'000);
    const int selectedCount = bench::intFromEnvironment("ZELVO_BENCH_AVAILABILITY_SELECTED", 1'000);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_AVAILABILITY_ROUNDS", 200);

    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();
    // The schema must be in place before writeSpaces fills the database.
    DatabaseManager::migrator().migrate(*db);
    const QString sessionId = bench::writeSpaces(db, shape, {QStringLiteral("Bench")}).first();
    const auto coordinator = bench::openCoordinator(db, sessionId);
    const SpaceParts space(coordinator);
    // Let the start-up work settle before measuring.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    // Takes the first cards in snapshot order. A space with fewer cards than asked for ends up
    // wholly selected, which is why the count printed below comes from this set and not from
    // selectedCount.
    QSet<QString> selected;
    for (const CardRecord &card : space.publisher().snapshot().cards) {
        if (selected.size() >= selectedCount)
            break;
        selected.insert(card.id);
    }
    // Selected before the clock starts, so the rounds measure only the availability checks against
    // a standing selection.
    space.selection().selectCards(selected);
    std::printf("space of %lld cards, %lld selected\n", qlonglong(space.publisher().snapshot().cards.size()),
                qlonglong(selected.size()));

    const CommandRegistry &registry = spaceCommandRegistry();
    std::vector<double> milliseconds;
    // Reset at the start of each round, so the printed count is that of the last round and not a
    // sum over them.
    int available = 0;
    for (int round = 0; round < rounds; ++round) {
        available = 0;
        // One sample spans the whole registry, because the goal is for all commands together; 200
        // rounds give 200 samples, not one per command.
        const auto start = bench::Clock::now();
        for (const CommandSpec &command : registry.commands())
            available += CommandRegistry::availability(command, *coordinator).isAvailable() ? 1 : 0;
        milliseconds.push_back(bench::secondsSince(start) * 1e3);
    }
    // The 1.0 percentile serves as the maximum. The goal is only printed beside the figures: a
    // slower run still exits with 0, so a script has to read the output to notice it.
    std::printf("availability of all %zu commands (%d available)  median %7.3f ms  p90 %7.3f ms  max %7.3f ms"
                "  (goal: < 2 ms)\n",
                registry.commands().size(), available, bench::percentile(milliseconds, 0.5),
                bench::percentile(milliseconds, 0.9), bench::percentile(milliseconds, 1.0));
    return 0;
}
