// The agent's write tools at scale. Prints: the keyword ranking of ZELVO_BENCH_TOOLS_RANK files (10,000) for a
// three-word query beside `grep -F -i -c` over the same names in a file, both in this run, with their ratio; the
// partition of ZELVO_BENCH_TOOLS_FACTS facts (100,000) by each dimension; the slot partition of
// ZELVO_BENCH_TOOLS_SLOTS files (10,000) of one flow block by ten rules; and the canvas search on a space of
// ZELVO_BENCH_TOOLS_CARDS cards (10,000): a query typed one keystroke at a time, the GUI thread's longest turn per
// keystroke (goal: < 16 ms, one frame) and the time to the highlighted hits. Each timing is the median of
// ZELVO_BENCH_TOOLS_ROUNDS rounds (9). Runs offscreen, without a window.

#include "bench/bench_figures.h"
#include "bench/bench_open_coordinator.h"
#include "bench/bench_space.h"
#include "bench/bench_turn_probe.h"

#include "kit/base/task_wait.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/tools/partition_tool.h"
#include "kit/tools/search_tool.h"
#include "kit/tools/slot_partition_tool.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using namespace zelvo;

namespace {

/// The application, timing every event the GUI thread hands out at the outermost level while `record` holds, in CPU
/// time: which receiver took the longest, so a long turn can be told apart from the scheduler's.
class ToolsTimedApplication final : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;

    // Times an event only when it arrives on the application's own thread, while `record` holds
    // and at depth 0; the rest pass straight through. An event sent from inside another one comes
    // in at depth 1 and gets no figure of its own: its cost stays in the outer event's, so no CPU
    // time is counted twice.
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (QThread::currentThread() != thread() || !record || m_depth > 0)
            return QCoreApplication::notify(receiver, event);
        // Read first: the receiver may be gone after the event.
        const QByteArray what = QByteArray(receiver->metaObject()->className()) + " event "
            + QByteArray::number(int(event->type()));
        // In the thread's CPU time: a busy machine's waits for a core are not the event's.
        const double cpuBefore = bench::threadCpuMilliseconds();
        ++m_depth;
        const bool handled = QCoreApplication::notify(receiver, event);
        --m_depth;
        const double ms = bench::threadCpuMilliseconds() - cpuBefore;
        Longest &longest = showing ? longestShowing : longestTyping;
        // The comparison is strict, so of two equally long events the first keeps its name.
        if (ms > longest.ms) {
            longest.ms = ms;
            longest.what = what;
        }
        return handled;
    }

    struct Longest
    {
        double ms = 0;
        QByteArray what;
    };
    // Off until benchCanvasSearch sets it, which keeps the loading of the space out of both
    // figures.
    bool record = false;
    /// Between the last keystroke and the hits, rather than between keystrokes.
    bool showing = false;
    Longest longestTyping;
    Longest longestShowing;

private:
    // Read and changed on the application's thread alone, because notify tests the thread first; a
    // plain int is enough.
    int m_depth = 0;
};

const char *const kToolsWords[] = {"report", "invoice", "合同", "photo", "budget", "résumé", "draft", "meeting",
                                   "final",  "2024",    "季度", "scan",  "notes",  "plan",   "copy",  "export"};
// toolsFacts reads the empty entry at index 8 as "no extension" and adds no dot.
// benchSlotPartition makes rules of the odd indices only, so the empty entry never becomes a rule.
const char *const kToolsExtensions[] = {"pdf", "txt", "png", "JPG", "mp4", "zip", "docx", "md", "", "tar.gz"};

/// File `i` of a synthetic space: three words, a number and an extension; a folder of two words.
FileFacts toolsFacts(int i)
{
    // Dividing by 7 and 31 before the modulo lets the second and third word change more slowly
    // than the first, and the number at the end keeps the names distinct. File 42 takes words 10,
    // 6 and 1 and extension 2: "季度-draft invoice 42.png", in the folder "/bench/copy photo" (words
    // 14 and 3).
    const int words = int(std::size(kToolsWords));
    QString name = QStringLiteral("%1-%2 %3 %4")
                       .arg(QString::fromUtf8(kToolsWords[i % words]), QString::fromUtf8(kToolsWords[(i / 7) % words]),
                            QString::fromUtf8(kToolsWords[(i / 31) % words]))
                       .arg(i);
    const char *extension = kToolsExtensions[i % std::size(kToolsExtensions)];
    if (*extension)
        name += u'.' + QString::fromUtf8(extension);
    // The mtime set below is in nanoseconds, a whole number of days from 1970: file 42 gets 42 -
    // 100 = -58 days, and the days start over after 2200 files. Numbers ending in 0 keep the
    // default mtime; as the extension uses the same modulo, those files are all pdf.
    FileFacts facts;
    facts.id = QStringLiteral("F%1").arg(i);
    // The path comes before the type, because inferFileType reads the name that setPath fills in.
    facts.setPath(QStringLiteral("/bench/%1 %2/%3")
                      .arg(QString::fromUtf8(kToolsWords[(i / 3) % words]),
                           QString::fromUtf8(kToolsWords[(i / 11) % words]), name));
    facts.type = inferFileType(facts.name);
    // Spread over about six years, some before 1970, a tenth without a time.
    if (i % 10)
        facts.mtime = (qint64(i % 2200) - 100) * 86'400'000'000'000LL;
    return facts;
}

// The list depends on `count` alone, so repeated runs with the same count work on the same data.
QList<FileFacts> toolsFactsList(int count)
{
    QList<FileFacts> facts;
    facts.reserve(count);
    for (int i = 0; i < count; ++i)
        facts.append(toolsFacts(i));
    return facts;
}

// Runs `work` once per round and returns one wall time for each, in milliseconds and in the order
// they ran. `work` hands its results out through captured variables, so after the call these hold
// the values of the last round. No warm-up round is set apart; the callers' medians dampen a slow
// first one.
std::vector<double> toolsTimed(int rounds, const std::function<void()> &work)
{
    std::vector<double> milliseconds;
    for (int round = 0; round < rounds; ++round) {
        const auto start = bench::Clock::now();
        work();
        milliseconds.push_back(bench::secondsSince(start) * 1e3);
    }
    return milliseconds;
}

ToolParams toolsParams(const QByteArray &json)
{
    return ToolParams{JSONValue::fromJsonText(json)};
}

bool benchRank(int count, int rounds, const QTemporaryDir &dir)
{
    const QList<FileFacts> facts = toolsFactsList(count);
    // Every id goes in, so the ranking has the whole list as its candidates.
    QSet<QString> ids;
    for (const FileFacts &fact : facts)
        ids.insert(fact.id);
    // The ranking reads names, folders and understanding; grep gets the same name and folder texts, one file a line.
    QFile texts(dir.filePath(QStringLiteral("rank-texts.txt")));
    if (!texts.open(QIODevice::WriteOnly))
        return false;
    for (const FileFacts &fact : facts)
        texts.write(fact.dirName.toUtf8() + '/' + fact.name.toUtf8() + '\n');
    // Closing writes out what QFile still buffers; grep is another process and would otherwise
    // miss the end of the list.
    texts.close();

    const QString query = QStringLiteral("Report 2024 final");
    qsizetype ranked = 0;
    const std::vector<double> rankMs = toolsTimed(rounds, [&] {
        ranked = SearchTool::rank(ids, std::span<const FileFacts>(facts.cbegin(), facts.cend()), query).size();
    });
    qint64 grepped = -1;
    const std::vector<double> grepMs = toolsTimed(rounds, [&] {
        // A new process each round: its start and exit are part of grep's time, while the ranking
        // works on facts already in memory.
        QProcess grep;
        // With several `-e` patterns grep counts a line that holds at least one of the words, and
        // counts it once however many it holds. The arguments go in as a list without a shell, so
        // the file name needs no quoting.
        grep.start(QStringLiteral("grep"), {QStringLiteral("-F"), QStringLiteral("-i"), QStringLiteral("-c"),
                                            QStringLiteral("-e"), QStringLiteral("Report"), QStringLiteral("-e"),
                                            QStringLiteral("2024"), QStringLiteral("-e"), QStringLiteral("final"),
                                            texts.fileName()});
        // Blocks without an event loop of its own; the count is read after the wait, since `-c`
        // prints it once the file has been read.
        grep.waitForFinished();
        grepped = grep.readAllStandardOutput().trimmed().toLongLong();
    });
    const double rank = bench::median(rankMs);
    const double grep = bench::median(grepMs);
    // The ratio is printed as 0 when grep's median is not above 0, which avoids a division by
    // zero.
    std::printf("rank of %d files for \"%s\": median %.2f ms (%lld ranked); grep -F -i -c over the same texts: "
                "median %.2f ms (%lld line(s) with a word); rank/grep %.2f\n",
                count, qPrintable(query), rank, qlonglong(ranked), grep, qlonglong(grepped),
                grep > 0 ? rank / grep : 0.0);
    return grepped >= 0;
}

// Partitions the same facts and ids once per dimension, so the dimension is the only input that
// changes between the printed lines.
bool benchPartition(int count, int rounds)
{
    ToolContext context;
    context.facts = toolsFactsList(count);
    QSet<QString> ids;
    for (const FileFacts &fact : context.facts)
        ids.insert(fact.id);
    const PartitionTool tool;
    for (const char *dimension : {"type", "ext", "mtime"}) {
        // Gives, for instance, {"dimension":"mtime"}; built and parsed once, outside the timed
        // rounds.
        const ToolParams params = toolsParams(QByteArray(R"({"dimension":")") + dimension + "\"}");
        qsizetype buckets = 0;
        const std::vector<double> ms = toolsTimed(rounds, [&] {
            // A round ends when the task has ended, so starting it and waiting for it are both in
            // the figure. The `std::get` calls check the kind of the result as well: anything but
            // a partition throws std::bad_variant_access.
            const SkillResult result = waitForTask(tool.run(ids, params, context));
            buckets = std::get<CanvasMutation::Partition>(std::get<CanvasMutation>(result.value).value).buckets.size();
        });
        std::printf("partition of %d facts by %-5s: median %8.2f ms, max %8.2f ms (%lld buckets)\n", count, dimension,
                    bench::median(ms), bench::percentile(ms, 1.0), qlonglong(buckets));
    }
    return true;
}

bool benchSlotPartition(int count, int rounds)
{
    // Also bounds the index into kToolsExtensions, which has ten entries: with 12 stages, rule 11
    // would read past its end.
    constexpr int stageCount = 10;
    ToolContext context;
    context.facts = toolsFactsList(count);
    QList<BlockConfig::Stage> stages;
    QByteArray rules = "[";
    // Rule 0 becomes {"slot":"s0","predicate":{"name":{"contains":"report"}}} and rule 3
    // {"slot":"阶段 3","predicate":{"ext":{"equals":"JPG"}}}. Even rules name the stage by its first
    // string, odd ones by its second, so both ways of naming a slot are exercised. File 42,
    // "季度-draft invoice 42.png", misses rules 0 to 5 and hits rule 6 through "draft".
    for (int s = 0; s < stageCount; ++s) {
        stages.append(BlockConfig::Stage{QStringLiteral("s%1").arg(s), QStringLiteral("阶段 %1").arg(s), std::nullopt,
                                         std::nullopt});
        // A comma before each rule but the first keeps the array valid JSON.
        if (s)
            rules += ',';
        // Names for half the rules, extensions for the others; the first rule a file hits decides.
        rules += s % 2 ? QByteArray(R"({"slot":"阶段 )") + QByteArray::number(s) + R"(","predicate":{"ext":{"equals":")" +
                             kToolsExtensions[s] + "\"}}}"
                       : QByteArray(R"({"slot":"s)") + QByteArray::number(s) + R"(","predicate":{"name":{"contains":")" +
                             kToolsWords[s] + "\"}}}";
    }
    rules += ']';
    // The id "flow" ties together the stages here, the SlotFacts of each file and the `groupId` of
    // the parameters; a change to one needs the same change in the other two.
    context.blockStages = {{QStringLiteral("flow"), stages}};
    for (const FileFacts &fact : context.facts)
        context.slots.insert(fact.id, SlotFacts{QStringLiteral("flow"), std::nullopt});
    // "input":"all" goes with the empty id set handed to `run` below: the files to sort are named
    // by the context, not by a selection.
    const ToolParams params = toolsParams(QByteArray(R"({"groupId":"flow","input":"all","rules":)") + rules + "}");
    const SlotPartitionTool tool;
    qsizetype assignments = 0;
    qint64 unmatched = 0;
    bool failed = false;
    const std::vector<double> ms = toolsTimed(rounds, [&] {
        // Caught inside the round, so the remaining rounds still run and the figures are still
        // printed; `failed` then makes the function return false. A result of another kind ends up
        // here too, as std::bad_variant_access is a std::exception.
        try {
            const SkillResult result = waitForTask(tool.run({}, params, context));
            const auto &slots = std::get<CanvasMutation::AssignSlots>(std::get<CanvasMutation>(result.value).value);
            assignments = slots.assignments.size();
            unmatched = slots.unmatchedCount;
        } catch (const std::exception &error) {
            std::fprintf(stderr, "slot-partition failed: %s\n", error.what());
            failed = true;
        }
    });
    std::printf("slot-partition of %d files by %d rules: median %.2f ms, max %.2f ms (%lld stage(s) filled, %lld "
                "file(s) no rule hit)\n",
                count, stageCount, bench::median(ms), bench::percentile(ms, 1.0), qlonglong(assignments),
                qlonglong(unmatched));
    return !failed;
}

// Tests `done` before the limit, so a condition that came true during one long turn counts as met
// even when the time is over. The limit is looked at between turns and cannot cut a running event
// short. The 0.2 ms sleep keeps the wait from occupying a core; it enters a TurnProbe's wall time
// but not its CPU time.
bool toolsSpinUntil(const std::function<bool()> &done, double seconds)
{
    const auto start = bench::Clock::now();
    while (!done()) {
        if (bench::secondsSince(start) > seconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(200);
    }
    return true;
}

bool benchCanvasSearch(int cards, int rounds)
{
    const std::shared_ptr<DatabaseQueue> db = DatabaseQueue::openInMemory();
    // The tables must exist before writeSpaces fills them.
    DatabaseManager::migrator().migrate(*db);
    bench::SpaceShape shape;
    shape.cards = cards;
    const QString sessionId = bench::writeSpaces(db, shape, {QStringLiteral("Bench")}).first();
    const SpaceParts space(bench::openCoordinator(db, sessionId));
    // The load advances as the event loop turns; waiting for the full number of cards keeps it out
    // of the measurements.
    if (!toolsSpinUntil([&] { return space.publisher().snapshot().cards.size() == qsizetype(cards); }, 120)) {
        std::fprintf(stderr, "the space did not load its %d cards\n", cards);
        return false;
    }
    // Gives work that follows the load 40 chances to run, about 10 ms each at most, before the
    // first key.
    for (int i = 0; i < 40; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);

    // Paths are /bench/<prefix>/file-<n>.<extension>: "file-42" narrows keystroke by keystroke.
    const QString query = QStringLiteral("file-42 txt");
    // The query has 11 characters, so nine rounds give 99 samples in each per-keystroke vector,
    // but only nine in showTurn, showCpu and toHitsMs.
    std::vector<double> perKeystrokeTurn;
    std::vector<double> perKeystrokeCpu;
    std::vector<double> showCpu;
    std::vector<double> keystrokeCallMs;
    std::vector<double> showTurn;
    std::vector<double> toHitsMs;
    qint64 hits = 0;
    // The cast is unchecked: it holds because main constructs a ToolsTimedApplication.
    auto *app = static_cast<ToolsTimedApplication *>(QCoreApplication::instance());
    app->record = true;
    for (int round = 0; round < rounds; ++round) {
        // Ends the search of the round before: were it still active, the wait for searchActive
        // below would be over before the new hits came.
        space.navigation().clearSearch();
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        bench::Clock::time_point lastKey;
        app->showing = false;
        for (qsizetype typed = 1; typed <= query.size(); ++typed) {
            // A new probe per key, so its longest turn belongs to this key alone. Its timer first
            // fires once the loop turns, and that first shot only starts the clock; the
            // updateSearch call is therefore timed apart, in keystrokeCallMs.
            bench::TurnProbe probe;
            const auto call = bench::Clock::now();
            // Overwritten with each key, so after the loop it holds the moment before the last
            // call. The time to the hits thus includes that call and the 80 ms that follow it.
            lastKey = call;
            space.navigation().updateSearch(query.left(typed));
            keystrokeCallMs.push_back(bench::secondsSince(call) * 1e3);
            // A keystroke every 80 ms, as a quick typist: the turn the keystroke itself takes and those before the
            // next one.
            const auto keystroke = bench::Clock::now();
            toolsSpinUntil([&] { return bench::secondsSince(keystroke) >= 0.08; }, 1);
            perKeystrokeTurn.push_back(probe.longestMilliseconds());
            perKeystrokeCpu.push_back(probe.longestCpuMilliseconds());
        }
        // Another fresh probe, so that no turn taken while typing counts towards the showing of
        // the hits.
        bench::TurnProbe probe;
        app->showing = true;
        if (!toolsSpinUntil([&] { return space.navigation().searchActive(); }, 30)) {
            std::fprintf(stderr, "the search for %s never showed\n", qPrintable(query));
            return false;
        }
        showTurn.push_back(probe.longestMilliseconds());
        showCpu.push_back(probe.longestCpuMilliseconds());
        toHitsMs.push_back(bench::secondsSince(lastKey) * 1e3);
        hits = space.navigation().searchMatchCount();
    }
    app->record = false;
    std::printf("canvas search on %d cards, \"%s\" typed a key at a time (%lld hit card(s)): longest GUI turn per "
                "keystroke median %.2f ms, p90 %.2f ms, max %.2f ms (goal: < 16 ms), GUI-thread CPU in one turn median "
                "%.2f ms, at most %.2f ms; the keystroke's own call median "
                "%.3f ms, max %.3f ms; longest turn while the hits show median %.2f ms, max %.2f ms (CPU at most %.2f ms); "
                "last key to hits "
                "median %.0f ms (the 200 ms pause included)\n",
                cards, qPrintable(query), qlonglong(hits), bench::percentile(perKeystrokeTurn, 0.5),
                bench::percentile(perKeystrokeTurn, 0.9), bench::percentile(perKeystrokeTurn, 1.0),
                bench::percentile(perKeystrokeCpu, 0.5), bench::percentile(perKeystrokeCpu, 1.0),
                bench::percentile(keystrokeCallMs, 0.5), bench::percentile(keystrokeCallMs, 1.0),
                bench::percentile(showTurn, 0.5), bench::percentile(showTurn, 1.0), bench::percentile(showCpu, 1.0),
                bench::median(toHitsMs));
    // These figures are for single events, while a turn in the line above can hold several, so the
    // two need not agree.
    std::printf("canvas search: the longest event the GUI thread handled while typing took %.2f ms of CPU (%s), while "
                "the hits came %.2f ms (%s)\n",
                app->longestTyping.ms, app->longestTyping.what.constData(), app->longestShowing.ms,
                app->longestShowing.what.constData());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Only a missing or empty value is replaced, so a caller can still choose the platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ToolsTimedApplication app(argc, argv);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_TOOLS_ROUNDS", 9);
    // Holds the text file for grep and is removed with its contents when main returns.
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    // The benchmarks run one after another, and the first that returns false ends the run with
    // exit code 1; what was printed before stays valid.
    if (!benchRank(bench::intFromEnvironment("ZELVO_BENCH_TOOLS_RANK", 10'000), rounds, dir))
        return 1;
    if (!benchPartition(bench::intFromEnvironment("ZELVO_BENCH_TOOLS_FACTS", 100'000), rounds))
        return 1;
    if (!benchSlotPartition(bench::intFromEnvironment("ZELVO_BENCH_TOOLS_SLOTS", 10'000), rounds))
        return 1;
    if (!benchCanvasSearch(bench::intFromEnvironment("ZELVO_BENCH_TOOLS_CARDS", 10'000), rounds))
        return 1;
    return 0;
}
