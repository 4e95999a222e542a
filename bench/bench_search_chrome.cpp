// The window's search across spaces end to end: 100,000 files in 20 other spaces (a tenth also held by a second
// space, half understood). Prints the time from the last keystroke of a typed query to the results island showing
// the answer (the 200 ms debounce included and left out), the longest turn of the GUI thread meanwhile (goal:
// <= 16 ms), the unfolded list's first build, the engine's cached search beside `grep -ci` over the same texts in a
// file, and the CPU the idle monitor costs while the chrome is faded (goal: about 0). Sizes: ZELVO_BENCH_FILES,
// ZELVO_BENCH_SPACES. Runs offscreen.

#include "bench/bench_figures.h"

#include "app/chrome/idle_quiescence_monitor.h"
#include "app/chrome/search_results_island.h"
#include "app/shell/search_session.h"
#include "kit/base/clock.h"
#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/search/cross_space_search_engine.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <sys/resource.h>

#include <ctime>

#include <cstdio>

using namespace zelvo;
using namespace zelvo::bench;

namespace {

// Builds a throwaway library, then drives a real search session and results island through timed
// phases in one process. Each typed prefix goes to the model and to the session; the session's
// changed signal refreshes the island, which reads its state back through the model. Nothing
// arrives unless main keeps the event loop turning, and the turn watch ticks on that same loop.
// The order matters: the tables are migrated before the fill, the text file is closed before grep
// reads it, and the idle phase comes last so that no typing or search runs beside it.
const char *const kChromeWords[] = {"report", "invoice", "合同", "photo", "budget", "résumé", "draft", "meeting",
                                    "plan",   "notes",   "报销", "scan",  "travel", "design", "final", "summary"};
constexpr int kChromeWordCount = int(sizeof(kChromeWords) / sizeof(kChromeWords[0]));

// Wraps round the list, so any non-negative number yields a word: 18 gives index 2, "合同".
// Neighbouring offsets of one file number therefore give different words.
QString chromeWord(int i)
{
    return QString::fromUtf8(kChromeWords[i % kChromeWordCount]);
}

/// Fills the library; every file's searchable texts also go to `texts`, one line per file.
QStringList fillChromeLibrary(DatabaseQueue &db, int files, int spaces, QFile &texts)
{
    QStringList spaceIds;
    // The closure fills spaceIds by reference and the list is used right after, so this relies on
    // write() finishing the closure before it returns.
    db.write([&](Database &d) {
        for (int s = 0; s < spaces; ++s) {
            const QString id = newIdentifier();
            spaceIds.append(id);
            // Creation times lie one second apart, so no two spaces tie. With 21 spaces, number 20
            // is created at 00:00:20 and is the archived one; the others are active.
            d.execute("INSERT INTO sessions (id, name, source_paths, status, created_at, color) VALUES (?, ?, '[]', ?, ?, ?)",
                      {id, QStringLiteral("Space %1").arg(s),
                       s == spaces - 1 ? QStringLiteral("archived") : QStringLiteral("active"),
                       QDateTime(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC).addSecs(s).toString("yyyy-MM-dd HH:mm:ss.zzz"),
                       QStringLiteral("#4A90E2")});
        }
        // Files are dealt out in turn, file f to space f % spaces, and the words are derived from
        // f alone, so each run with the same sizes gets the same texts under fresh ids.
        for (int f = 0; f < files; ++f) {
            const QString id = newIdentifier();
            const QString space = spaceIds.at(f % spaces);
            // The divisors and the year cycle make words combine differently from file to file.
            // File 50 becomes "合同 report 50.pdf" (50 % 16 = 2, 50 / 3 = 16, which wraps to 0) in
            // the folder "meeting 2000" (50 / 7 = 7, 50 % 25 = 0).
            const QString folder = QStringLiteral("%1 %2").arg(chromeWord(f / 7), QString::number(2000 + f % 25));
            const QString name = QStringLiteral("%1 %2 %3.pdf").arg(chromeWord(f), chromeWord(f / 3), QString::number(f));
            const QString path = QStringLiteral("/home/user/%1/%2").arg(folder, name);
            // The cast comes before the multiplication: in 32-bit int the product would overflow
            // from file 3 on.
            d.execute("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type, "
                      "mtime) VALUES (?, ?, x'00', ?, ?, 'doc', ?)",
                      {id, space, path, path, qint64(f) * 1'000'000'000});
            d.execute("INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES (?, ?, ?, 0, 0)",
                      {newIdentifier(), space, id});
            // The second card refers to the same file from the next space, wrapping at the end:
            // with 21 spaces, file 20 has cards in space 20 and space 0.
            if (f % 10 == 0)
                d.execute("INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES (?, ?, ?, 0, 0)",
                          {newIdentifier(), spaceIds.at((f + 1) % spaces), id});
            QString line = name + u'\t' + folder;
            if (f % 2 == 0) {
                const QString summary = QStringLiteral("A longer summary of the %1 about %2 and %3, written by the model.")
                                            .arg(chromeWord(f + 6), chromeWord(f + 7), chromeWord(f + 8));
                // Tags are stored as a JSON array, ["notes"] for file 0. The words hold no quotes
                // or backslashes, so they need no escaping.
                d.execute("INSERT INTO understanding (file_ref_id, purpose, topic, ai_summary, tags) "
                          "VALUES (?, ?, ?, ?, ?)",
                          {id, chromeWord(f + 1), chromeWord(f + 3), summary,
                           QStringLiteral(R"(["%1"])").arg(chromeWord(f + 9))});
                // The bare tag word goes into the line, not its JSON form. The fields match the
                // row inserted above, so a new searchable column there has to be added here as
                // well.
                line += u'\t' + chromeWord(f + 1) + u'\t' + chromeWord(f + 3) + u'\t' + summary + u'\t'
                        + chromeWord(f + 9);
            }
            // Exactly one newline per file lets grep's count of matching lines stand for a count
            // of files.
            texts.write(line.toUtf8() + '\n');
        }
    });
    return spaceIds;
}

/// The session and the query as the island reads them.
class BenchIslandModel final : public SearchResultsIslandModel
{
public:
    // Only a reference is kept, so the session has to outlive this model.
    explicit BenchIslandModel(SearchSession &session) : m_session(session) {}
    // Set by main before each session refresh. The session is not asked for it, so a stale value
    // here would pair new results with an old query.
    QString query;

    State searchState() const override
    {
        State state;
        state.otherResultsExpanded = m_session.isOtherResultsExpanded();
        state.canToggleOtherResults = m_session.canToggleOtherResults();
        state.queryFailed = m_session.queryFailed();
        state.isSearching = m_session.isSearching();
        state.results = m_session.results();
        state.expandedSections = m_session.expandedSections();
        state.focusedResultID = m_session.focusedResultID();
        state.query = query;
        return state;
    }
    void toggleOtherResults() override { m_session.toggleOtherResults(); }
    void expandSection(const QString &spaceId) override { m_session.expandSection(spaceId); }
    void moveFocus(int step) override { m_session.moveFocus(step); }
    void returnFocusToField() override { m_session.returnFocusToField(); }
    // Jumping to a hit does nothing: the run stops at the answer being shown.
    void goTo(const QString &, const QString &) override {}
    void goToFocused() override {}

private:
    SearchSession &m_session;
};

/// The longest gap between ticks of a 1 ms timer: an upper bound of the longest GUI-thread turn, in wall time and in
/// the GUI thread's own CPU time (on a machine that other work keeps busy, the wall time also counts waiting for a
/// core).
class TurnWatch final : public QObject
{
public:
    TurnWatch()
    {
        // A coarse timer may shift its ticks, and that slack would be counted as a long turn.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double cpu = (bench::threadCpuMilliseconds() / 1e3);
            // The first tick after a restart only sets the baseline. From then on the largest
            // distance between two ticks wins: ticks at 3 ms and 15 ms record 12 ms, which
            // includes the timer's own interval.
            if (m_last >= 0) {
                m_longest = std::max(m_longest, now - m_last);
                m_longestCpu = std::max(m_longestCpu, cpu - m_lastCpu);
            }
            m_last = now;
            m_lastCpu = cpu;
        });
    }
    // The previous CPU reading needs no reset, because the -1 in m_last keeps the next tick from
    // using it.
    void restart()
    {
        m_longest = 0;
        m_longestCpu = 0;
        m_last = -1;
        m_clock.start();
        m_timer.start();
    }
    // The figures stay readable after stopping; only restart() clears them.
    void stop() { m_timer.stop(); }
    double longestMilliseconds() const { return double(m_longest) / 1e6; }
    double longestCpuMilliseconds() const { return m_longestCpu * 1000; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    // Nanoseconds on m_clock at the previous tick; -1 means there has been none since the restart.
    qint64 m_last = -1;
    qint64 m_longest = 0;
    // The CPU figures are kept in seconds, unlike the wall figures in nanoseconds; the two getters
    // convert each to milliseconds.
    double m_lastCpu = 0;
    double m_longestCpu = 0;
};

// Keeps handling events for at least the given time; a slow handler can overrun it. processEvents
// returns once nothing is pending, so the loop goes round without sleeping and uses CPU itself,
// which makes it unfit for the idle measurement.
void spin(int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// User and system time summed over all threads of the process, so work done off the GUI thread
// counts too.
double processCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
           + double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    // Has to happen before the QApplication is built, since that is when the platform plugin is
    // chosen. A value set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = intFromEnvironment("ZELVO_BENCH_FILES", 100'000);
    // One more for the open space: the default of 20 others makes 21.
    const int spaces = intFromEnvironment("ZELVO_BENCH_SPACES", 20) + 1;
    // Declared before the database and the text file, so it is destroyed after them and the folder
    // is removed last.
    QTemporaryDir dir;
    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::open(dir.filePath(QStringLiteral("db.sqlite")));
    DatabaseManager::migrator().migrate(*db);
    db->useWriteAheadLog();
    QFile texts(dir.filePath(QStringLiteral("texts.txt")));
    if (!texts.open(QIODevice::WriteOnly))
        return 1;
    const QStringList spaceIds = fillChromeLibrary(*db, files, spaces, texts);
    // Closing flushes the buffered tail; grep, a separate process, would otherwise read a
    // truncated file.
    texts.close();
    const QString open = spaceIds.front();
    std::printf("search chrome: %d files, the open space and %d others\n", files, spaces - 1);

    const std::shared_ptr<CrossSpaceSearchEngine> engine = CrossSpaceSearchEngine::create(db);
    // Session, model and island are declared in the order they depend on each other, so
    // destruction takes the island down first.
    SearchSession session(engine, zelvo::Clock::system());
    BenchIslandModel model(session);
    SearchResultsIsland island(model);
    int islandRefreshes = 0;
    // The counter rises after the refresh, so a changed count means the island has already taken
    // the new state.
    QObject::connect(&session, &SearchSession::changed, &island, [&] {
        island.refresh();
        ++islandRefreshes;
    });
    island.resize(340, 500);
    island.show();
    session.open(false);
    TurnWatch turns;

    // The index is loaded once before typing, as the first search of a run does.
    engine->searchNow(QStringLiteral("warm"), open);
    // Typing: one keystroke every 80 ms, then the wait for the answer on the island.
    const char *const queries[] = {"report", "budget 2007", "合同", "resume", "plan final", "zzzz-none"};
    std::vector<double> toIsland;
    double longestTurn = 0;
    double longestTurnCpu = 0;
    for (const char *query : queries) {
        const QString text = QString::fromUtf8(query);
        turns.restart();
        // One step per UTF-16 unit: "report" makes six refreshes with five pauses between them.
        // Each 80 ms pause is shorter than the debounce.
        for (qsizetype typed = 1; typed <= text.size(); ++typed) {
            // The model is updated first, so a changed signal raised from within refresh() finds
            // the matching prefix.
            model.query = text.left(typed);
            session.refresh(model.query, open, false);
            if (typed < text.size())
                spin(80);
        }
        QElapsedTimer sinceLastKey;
        sinceLastKey.start();
        const int refreshesBefore = islandRefreshes;
        // All three conditions are needed: the query task has ended, the island has refreshed
        // since the last key, and that refresh was not just the searching state. The loop ends
        // only if a changed signal follows the last key, even for a query without hits.
        while (session.hasQueryTask() || islandRefreshes == refreshesBefore || session.isSearching())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        toIsland.push_back(double(sinceLastKey.nsecsElapsed()) / 1e6);
        // Lets repaints still pending run while the watch is ticking, before its figures are read.
        spin(20);
        // The first query also pays the island's first paint (fonts, icons): reported on its own line.
        if (query != queries[0]) {
            longestTurn = std::max(longestTurn, turns.longestMilliseconds());
            longestTurnCpu = std::max(longestTurnCpu, turns.longestCpuMilliseconds());
        }
        // The debounce is a fixed wait, so subtracting it leaves the work: 212.5 ms to the island
        // prints as 12.5 ms.
        std::printf("  \"%s\": %lld hits in %lld sections; last keystroke to island %.1f ms (%.1f ms after the debounce); "
                    "longest turn %.1f ms CPU\n",
                    query, static_cast<long long>(session.results().count()),
                    static_cast<long long>(session.results().sections.size()), toIsland.back(),
                    toIsland.back() - double(SearchSession::debounce.count()), turns.longestCpuMilliseconds());
    }
    std::printf("  keystroke to island: median %.1f ms, worst %.1f ms (debounce %lld ms included)\n",
                median(toIsland), percentile(toIsland, 1), static_cast<long long>(SearchSession::debounce.count()));

    // The list unfolded for a broad query: headers, five rows and a show-all row per section.
    model.query = QStringLiteral("e");
    session.refresh(model.query, open, false);
    // The answer has to be complete first, so that the unfolding is timed without any search in
    // it.
    while (session.hasQueryTask() || session.isSearching())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    spin(20);
    turns.restart();
    QElapsedTimer unfold;
    unfold.start();
    // The explicit refresh puts the building of the list inside the timed span. The clock is read
    // before the event loop runs again, so posted repaints are not part of the figure.
    session.toggleOtherResults();
    island.refresh();
    const double unfoldMs = double(unfold.nsecsElapsed()) / 1e6;
    spin(50);
    longestTurn = std::max(longestTurn, turns.longestMilliseconds());
    longestTurnCpu = std::max(longestTurnCpu, turns.longestCpuMilliseconds());
    turns.stop();
    std::printf("  unfolding %lld hits in %lld sections: %.1f ms\n", static_cast<long long>(session.results().count()),
                static_cast<long long>(session.results().sections.size()), unfoldMs);
    std::printf("  longest GUI-thread turn while typing (after the first query) and unfolding: %.1f ms wall, %.1f ms of its CPU (goal <= 16 ms)\n",
                longestTurn, longestTurnCpu);

    // What publishing a large answer costs the GUI thread: comparing it with an equal one, and letting one go.
    {
        // Two separate searches, so the comparison is between two answers and not an object and
        // itself. This one is not const because it is overwritten below.
        CrossSpaceSearchResult first = engine->searchNow(QStringLiteral("e"), open);
        const CrossSpaceSearchResult second = engine->searchNow(QStringLiteral("e"), open);
        const double compareStart = (bench::threadCpuMilliseconds() / 1e3);
        // An equal pair is the costly case, as no early difference can end the comparison. The
        // result is printed, which also shows whether that case was really measured.
        const bool equal = first == second;
        const double compareMs = ((bench::threadCpuMilliseconds() / 1e3) - compareStart) * 1000;
        const double releaseStart = (bench::threadCpuMilliseconds() / 1e3);
        // Assigning an empty answer drops the old contents inside the timed span; the second one
        // stays alive for the count printed below.
        first = CrossSpaceSearchResult();
        const double releaseMs = ((bench::threadCpuMilliseconds() / 1e3) - releaseStart) * 1000;
        std::printf("  an answer of %lld hits: comparing with an equal one %.1f ms (%s), letting one go %.1f ms\n",
                    static_cast<long long>(second.count()), compareMs, equal ? "equal" : "different", releaseMs);
    }

    // The engine against grep over the same texts.
    for (const char *query : {"report", "budget", "合同"}) {
        std::vector<double> engineTimes;
        qsizetype hits = 0;
        for (int run = 0; run < 9; ++run) {
            const bench::Clock::time_point start = bench::Clock::now();
            hits = engine->searchNow(QString::fromUtf8(query), open).count();
            engineTimes.push_back(secondsSince(start) * 1000);
        }
        std::vector<double> grepTimes;
        QByteArray grepCount;
        for (int run = 0; run < 5; ++run) {
            QProcess grep;
            const bench::Clock::time_point start = bench::Clock::now();
            // The arguments go to grep directly, without a shell, so the query needs no quoting.
            // The time includes starting the process.
            grep.start(QStringLiteral("grep"), {QStringLiteral("-ci"), QString::fromUtf8(query), texts.fileName()});
            grep.waitForFinished();
            // Taken before the output is read, so collecting the count is not timed.
            grepTimes.push_back(secondsSince(start) * 1000);
            grepCount = grep.readAllStandardOutput().trimmed();
        }
        std::printf("  \"%s\": engine (cached index) median %.1f ms, %lld hits; grep -ci median %.1f ms, %s lines\n",
                    query, median(engineTimes), static_cast<long long>(hits), median(grepTimes), grepCount.constData());
    }

    // Idle and faded: the monitor's polling alone.
    IdleQuiescenceMonitor monitor(zelvo::Clock::system());
    // A fixed position and no held button imitate a user who has gone away. Both callbacks are set
    // before start(), so the polling finds them in place.
    monitor.pointerLocation = [] { return QPointF(10, 10); };
    monitor.pointerHeld = [] { return false; };
    monitor.start();
    // Time for the chrome to fade before measuring; the printed line tells whether it did.
    spin(5600);
    const double cpuBefore = processCpuSeconds();
    QElapsedTimer faded;
    faded.start();
    // A blocking event loop sleeps between timer events, so what is measured is the monitor's
    // polling and not the waiting itself.
    QEventLoop loop;
    QTimer::singleShot(3000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = processCpuSeconds() - cpuBefore;
    // 0.015 s of CPU over 3.0 s prints as 0.50%. Several busy threads could take the figure above
    // 100%.
    std::printf("  idle and faded (%s): CPU %.2f%% of one core over %.1f s\n", monitor.quiescent() ? "faded" : "NOT faded",
                100.0 * cpu / (double(faded.elapsed()) / 1000.0), double(faded.elapsed()) / 1000.0);
    monitor.stop();
    return 0;
}
