// Search across spaces over a large library: 100,000 files in 20 spaces (a tenth of them also held by a second
// space, half of them understood), searched from one of the spaces. Prints the time to load the index (goal: under
// 1 s), each query's median and worst time over repeated runs against the loaded index (goal: under 50 ms), each
// query typed through the engine as the window asks it, from keystroke to the answer taken on the GUI thread (goal:
// under 50 ms) with the longest GUI-thread turn meanwhile (goal: under 16 ms) and the longest drop of the answer shown
// before, and a cached engine search, which adds only the stamp read. Sizes: ZELVO_BENCH_FILES, ZELVO_BENCH_SPACES.

#include "bench/bench_figures.h"
#include "bench/bench_turn_probe.h"

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/search/cross_space_search_engine.h"
#include "kit/search/cross_space_search_index.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QTemporaryDir>

#include <cstdio>
#include <ctime>

using namespace zelvo;
using namespace zelvo::bench;

namespace {

const char *const kWords[] = {"report", "invoice", "合同", "photo", "budget", "résumé", "draft", "meeting",
                              "plan",   "notes",   "报销", "scan",  "travel", "design", "final", "summary"};
constexpr int kWordCount = int(sizeof(kWords) / sizeof(kWords[0]));

QString word(int i)
{
    return QString::fromUtf8(kWords[i % kWordCount]);
}

QStringList fillLibrary(DatabaseQueue &db, int files, int spaces)
{
    QStringList spaceIds;
    db.write([&](Database &d) {
        for (int s = 0; s < spaces; ++s) {
            const QString id = newIdentifier();
            spaceIds.append(id);
            d.execute("INSERT INTO sessions (id, name, source_paths, status, created_at) VALUES (?, ?, '[]', ?, ?)",
                      {id, QStringLiteral("Space %1").arg(s), s == spaces - 1 ? QStringLiteral("archived") : QStringLiteral("active"),
                       QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(s).toString("yyyy-MM-dd HH:mm:ss.zzz")});
        }
        for (int f = 0; f < files; ++f) {
            const QString id = newIdentifier();
            const QString space = spaceIds.at(f % spaces);
            const QString path = QStringLiteral("/home/user/%1 %2/%3 %4 %5.pdf")
                                     .arg(word(f / 7), QString::number(2000 + f % 25), word(f), word(f / 3),
                                          QString::number(f));
            d.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type, "
                      "mtime) VALUES (?, ?, x'00', ?, ?, 'doc', ?)",
                      {id, space, path, path, qint64(f) * 1'000'000'000});
            d.execute("INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES (?, ?, ?, 0, 0)",
                      {newIdentifier(), space, id});
            if (f % 10 == 0) {
                d.execute("INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES (?, ?, ?, 0, 0)",
                          {newIdentifier(), spaceIds.at((f + 1) % spaces), id});
            }
            if (f % 2 == 0) {
                d.execute("INSERT INTO understanding (file_ref_id, purpose, topic, entities, ai_summary, tags, note) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?)",
                          {id, word(f + 1) + " for " + word(f + 2), word(f + 3),
                           QStringLiteral(R"(["%1 Ltd", "%2"])").arg(word(f + 4), word(f + 5)),
                           QStringLiteral("A longer summary of the %1 about %2 and %3, written by the model.")
                               .arg(word(f + 6), word(f + 7), word(f + 8)),
                           QStringLiteral(R"(["%1"])").arg(word(f + 9)),
                           f % 6 == 0 ? SqlValue(QStringLiteral("remember the %1").arg(word(f + 10))) : SqlValue()});
            }
        }
    });
    return spaceIds;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int files = intFromEnvironment("ZELVO_BENCH_FILES", 100'000);
    const int spaces = intFromEnvironment("ZELVO_BENCH_SPACES", 20);
    QTemporaryDir dir;
    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::open(dir.filePath(QStringLiteral("db.sqlite")));
    DatabaseManager::migrator().migrate(*db);
    db->useWriteAheadLog();
    const QStringList spaceIds = fillLibrary(*db, files, spaces);
    const QString open = spaceIds.front();
    if (QFile loadavg(QStringLiteral("/proc/loadavg")); loadavg.open(QIODevice::ReadOnly))
        std::printf("load average: %s", loadavg.readAll().constData());
    std::printf("cross-space search: %d files in %d spaces\n", files, spaces);

    std::vector<double> loads;
    std::vector<double> loadCpu;
    std::optional<CrossSpaceSearchIndex> index;
    for (int run = 0; run < 5; ++run) {
        index.reset();
        const Clock::time_point start = Clock::now();
        const double cpu = (bench::threadCpuMilliseconds() / 1e3);
        index = db->read([](Database &d) { return CrossSpaceSearchIndex::load(d); });
        loadCpu.push_back((bench::threadCpuMilliseconds() / 1e3) - cpu);
        loads.push_back(secondsSince(start));
    }
    std::printf("  index load: median %.1f ms (CPU %.1f ms), worst %.1f ms (goal < 1000 ms), %zu entries\n",
                median(loads) * 1000, median(loadCpu) * 1000, percentile(loads, 1) * 1000, index->entries().size());

    const char *const queries[] = {"report", "2013", "pdf", "e", "invoice 2007", "合同", "RESUME", "plan final budget",
                                   "nothing-matches-this"};
    for (const char *query : queries) {
        std::vector<double> times;
        std::vector<double> cpuTimes;
        qsizetype hits = 0;
        for (int run = 0; run < 15; ++run) {
            const Clock::time_point start = Clock::now();
            const double cpu = (bench::threadCpuMilliseconds() / 1e3);
            hits = index->search(QString::fromUtf8(query), open).count();
            cpuTimes.push_back((bench::threadCpuMilliseconds() / 1e3) - cpu);
            times.push_back(secondsSince(start));
        }
        std::printf("  query %-22s %6lld hits: median %6.1f ms (CPU %6.1f ms), worst %6.1f ms (goal < 50 ms)\n",
                    query, static_cast<long long>(hits), median(times) * 1000, median(cpuTimes) * 1000,
                    percentile(times, 1) * 1000);
    }

    // As the window asks: each query handed to the engine, whose worker reads and searches, and its answer taken
    // on this (the GUI) thread from its event loop, which sleeps until the answer is there, as the window's does.
    // The answer taken replaces the one shown before, which is dropped in the same turn; the longest turn of the
    // event loop meanwhile, and the longest drop of a shown answer.
    {
        const std::shared_ptr<CrossSpaceSearchEngine> typed = CrossSpaceSearchEngine::create(db);
        typed->searchNow(QStringLiteral("warm"), open); // the index is loaded once, before the typing starts
        int withinGoal = 0;
        int queryCount = 0;
        double longestTurn = 0;
        double longestDrop = 0;
        qsizetype longestDropHits = 0;
        CrossSpaceSearchResult shown;
        int unanswered = 0;
        for (const char *query : queries) {
            std::vector<double> times;
            std::vector<double> turns;
            for (int run = 0; run < 5; ++run) {
                bench::TurnProbe probe;
                QCoreApplication::processEvents();
                QEventLoop loop;
                QFutureWatcher<CrossSpaceSearchResult> watcher;
                double took = 0;
                const Clock::time_point start = Clock::now();
                bool answered = false;
                QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, [&] {
                    loop.quit();
                    QFuture<CrossSpaceSearchResult> future = watcher.future();
                    if (answered || future.resultCount() == 0)
                        return; // counted below as a search that gave no answer
                    answered = true;
                    took = secondsSince(start);
                    // Taken out of the future, which then holds nothing to release.
                    CrossSpaceSearchResult answer = future.takeResult();
                    const qsizetype dropped = shown.count();
                    const Clock::time_point dropStart = Clock::now();
                    shown = std::move(answer);
                    const double drop = secondsSince(dropStart);
                    if (drop > longestDrop) {
                        longestDrop = drop;
                        longestDropHits = dropped;
                    }
                });
                watcher.setFuture(typed->search(QString::fromUtf8(query), open));
                loop.exec();
                if (!answered)
                    ++unanswered;
                times.push_back(took);
                QCoreApplication::processEvents();
                turns.push_back(probe.longestMilliseconds());
            }
            ++queryCount;
            withinGoal += median(times) * 1000 < 50 ? 1 : 0;
            longestTurn = std::max(longestTurn, percentile(turns, 1));
            std::printf("  typed %-22s keystroke to results: median %6.1f ms, p95 %6.1f ms; longest GUI-thread turn "
                        "%5.2f ms\n",
                        query, median(times) * 1000, percentile(times, 0.95) * 1000, percentile(turns, 1));
        }
        std::printf("  typed queries within 50 ms: %d of %d; longest GUI-thread turn %.2f ms (goal < 16 ms); longest "
                    "drop of a shown answer %.2f ms (%lld hits)\n",
                    withinGoal, queryCount, longestTurn, longestDrop * 1000, static_cast<long long>(longestDropHits));
        if (unanswered > 0)
            std::printf("  typed searches that finished without an answer: %d\n", unanswered);
    }

    // A poll after a write loads the index again and answers as before: the GUI thread asks only whether the two
    // answers are known to be equal, which a full comparison would answer hit by hit.
    {
        const CrossSpaceSearchIndex reloaded = db->read([](Database &d) { return CrossSpaceSearchIndex::load(d); });
        const CrossSpaceSearchResult shown = index->search(QStringLiteral("pdf"), open);
        const CrossSpaceSearchResult again = reloaded.search(QStringLiteral("pdf"), open);
        Clock::time_point start = Clock::now();
        const bool equal = shown == again;
        const double full = secondsSince(start);
        start = Clock::now();
        const bool known = CrossSpaceSearchResult::knownEqual(shown, again);
        const double cheap = secondsSince(start);
        std::printf("  equal answers of two loads (%lld hits): full comparison %.1f ms (%s), known-equal check %.3f ms "
                    "(%s)\n",
                    static_cast<long long>(shown.count()), full * 1000, equal ? "equal" : "different", cheap * 1000,
                    known ? "equal" : "not known");
    }

    const std::shared_ptr<CrossSpaceSearchEngine> engine = CrossSpaceSearchEngine::create(db);
    const Clock::time_point first = Clock::now();
    engine->searchNow(QStringLiteral("report"), open);
    const double firstSearch = secondsSince(first);
    std::vector<double> cached;
    for (int run = 0; run < 15; ++run) {
        const Clock::time_point start = Clock::now();
        engine->searchNow(QStringLiteral("invoice 2007"), open);
        cached.push_back(secondsSince(start));
    }
    std::printf("  engine: first search (with load) %.1f ms; cached search median %.1f ms; %d loads\n",
                firstSearch * 1000, median(cached) * 1000, engine->indexBuildCount());
    return 0;
}
