// The details of a group of 5,000 cards, offscreen on the CPU: showing the group (from another such group's details
// to the painted view), a redraw after the space published a new snapshot, a keystroke in the note editor to its
// painted frame, and expanding the members list to every card. Each figure is a GUI-thread turn (p50, p95, worst;
// the goal is a p95 under 16 ms). Size: ZELVO_BENCH_CARDS (the group's cards).

#include "bench/bench_figures.h"
#include "bench/bench_open_coordinator.h"
#include "bench/bench_space.h"

#include "app/details/group_details_members.h"
#include "app/details/group_details_view.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"

#include <QApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace zelvo;

namespace {

struct GroupBenchTurns
{
    std::vector<double> ms;
    void print(const char *what) const
    {
        std::printf("  %s (%zu turns): p50 %.2f ms, p95 %.2f ms, worst %.2f ms\n", what, ms.size(), bench::median(ms),
                    bench::percentile(ms, 0.95), ms.empty() ? 0.0 : *std::max_element(ms.begin(), ms.end()));
    }
};

void paintGroupDetails(QWidget &widget, QImage &frame)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QPainter painter(&frame);
    widget.render(&painter);
}

bool spinGroupBench(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    return done();
}

QString machineLoad()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2)
                                          : QStringLiteral("?");
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_CARDS", 5000);

    QTemporaryDir folder;
    Preferences::setStandardForTesting(std::make_shared<Preferences>(folder.filePath(QStringLiteral("prefs.conf"))));
    const auto queue = DatabaseQueue::open(folder.filePath(QStringLiteral("db.sqlite")));
    DatabaseManager::migrator().migrate(*queue);
    // The space, its coordinator and the view live inside: what they leave to the pools (the note the editor writes
    // as it goes, the reloads after it) ends below, before the database's folder is removed. Otherwise such a write
    // commits into a database whose files are gone: "disk I/O error", "attempt to write a readonly database".
    const int status = [&]() -> int {
        // Two groups of `cards` cards each: the measured one and the one switched from.
        const QString space =
            bench::writeSpaces(queue, {.cards = cards * 2, .groups = 2, .groupName = QStringLiteral("组 %1")},
                               {QStringLiteral("成员")})
                .value(0);
        const std::shared_ptr<SessionCoordinator> coordinator = bench::openCoordinator(queue, space);
        const SpaceParts open(coordinator);
        spinGroupBench([&] { return !open.publisher().snapshot().cards.isEmpty(); });
        const QList<GroupRecord> groups = open.publisher().snapshot().groups;
        if (groups.size() < 2) {
            std::printf("the space has %lld groups; nothing to measure\n", qint64(groups.size()));
            return 1;
        }
        const QString large = groups.at(0).id;
        const QString other = groups.at(1).id;
        std::printf("group details, offscreen: %lld cards in the space, load %s\n",
                    qint64(open.publisher().snapshot().cards.size()), qPrintable(machineLoad()));

        GroupDetailsView view(coordinator);
        view.resize(300, 900);
        view.show();
        QImage frame(QSize(300, 900), QImage::Format_ARGB32_Premultiplied);

        GroupBenchTurns shows;
        for (int i = 0; i < 20; ++i) {
            view.setGroupId(other);
            paintGroupDetails(view, frame);
            const auto start = bench::Clock::now();
            view.setGroupId(large);
            paintGroupDetails(view, frame);
            shows.ms.push_back(bench::secondsSince(start) * 1000);
        }
        shows.print("another group to the painted details of this one");

        GroupBenchTurns redraws;
        for (int i = 0; i < 20; ++i) {
            const auto start = bench::Clock::now();
            view.refresh();
            paintGroupDetails(view, frame);
            redraws.ms.push_back(bench::secondsSince(start) * 1000);
        }
        redraws.print("redraw on a new snapshot");

        GroupBenchTurns keystrokes;
        for (int i = 0; i < 100; ++i) {
            const auto start = bench::Clock::now();
            view.noteEditor()->insertPlainText(QStringLiteral("字"));
            paintGroupDetails(view, frame);
            keystrokes.ms.push_back(bench::secondsSince(start) * 1000);
            QCoreApplication::processEvents();
        }
        keystrokes.print("note keystroke to painted frame");

        GroupBenchTurns expands;
        for (int i = 0; i < 10; ++i) {
            view.members()->collapseSections();
            paintGroupDetails(view, frame);
            const QStringList rows = view.members()->rowIdentities();
            const auto start = bench::Clock::now();
            view.members()->activateRow(int(rows.size()) - 1);
            paintGroupDetails(view, frame);
            expands.ms.push_back(bench::secondsSince(start) * 1000);
        }
        expands.print("show all members to the painted list");
        std::printf("  rows shown after expanding: %lld\n", qint64(view.members()->rowIdentities().size()));
        return 0;
    }();
    // As the application lets its background work end before it quits.
    NamedPools::drain();
    QCoreApplication::processEvents();
    NamedPools::drain();
    Preferences::setStandardForTesting(nullptr);
    return status;
}
