// The command pipeline over a space of ZELVO_BENCH_PIPELINE_CARDS files (10,000 by default), half of them
// understood, each decision produced ZELVO_BENCH_PIPELINE_ROUNDS times (50): what resolving, freezing the facts and
// packing cost around the tool's own run. Printed: the median and the 95th percentile per decision.

#include "bench/bench_figures.h"

#include "kit/base/task_wait.h"
#include "kit/command_bar/command_pipeline.h"

#include <QCoreApplication>

#include <cstdio>
#include <vector>

using namespace zelvo;

// Builds a synthetic space in memory, then times four prepared decisions through one pipeline,
// from a plain count to an unsupported request. Every decision runs against the same context,
// which the loop never rebuilds, so the rows differ only in their scope and tool. Both sizes come
// from the environment, and each row ends as one printed line.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_PIPELINE_CARDS", 10'000);
    const int rounds = bench::intFromEnvironment("ZELVO_BENCH_PIPELINE_ROUNDS", 50);

    ResolveContext context;
    // A fixed value instead of the clock, so each run gets the same records; file times count back
    // from it, one equal step per index.
    context.now = 1'700'000'000'000'000'000;
    for (int i = 0; i < cards; ++i) {
        FileRefRecord record;
        record.id = QStringLiteral("F%1").arg(i, 6, 10, QLatin1Char('0'));
        record.currentPath = QStringLiteral("/space/folder%1/file%2.pdf").arg(i % 100).arg(i);
        record.fileType = FileType::Doc;
        record.mtime = context.now - qint64(i) * 60'000'000'000;
        context.records.append(record);
        if (i % 2 == 0)
            context.understandings.insert(record.id, UnderstandingFacts{.purpose = QStringLiteral("invoice %1").arg(i)});
        // Multiples of ten are also even, so each selected file has understanding facts too:
        // 10,000 cards give 1,000 selected.
        if (i % 10 == 0)
            context.selection.insert(record.id);
    }
    // As a substring this matches even indexes whose first digit is 1: with 10,000 cards, 5 + 50 +
    // 500 = 555 files.
    const FilePredicate purpose =
        FilePredicate::leaf(Criterion::contains(Criterion::Field::Purpose, QStringLiteral("invoice 1")));
    struct Row
    {
        const char *name;
        RouterDecision decision;
    };
    const Row rows[] = {
        {"count, whole space", RouterDecision::invoke(QStringLiteral("count"), ScopeSpec::wholeSpace())},
        {"count, predicate on understanding",
         RouterDecision::invoke(QStringLiteral("count"), ScopeSpec::predicate(purpose))},
        {"group-into, selection", RouterDecision::invoke(QStringLiteral("group-into"), ScopeSpec::currentSelection(),
                                                         ToolParams{JSONValue::fromObject(
                                                             {{QStringLiteral("groupName"),
                                                               JSONValue::fromString(QStringLiteral("Bench"))}})})},
        {"unsupported", RouterDecision::unsupported(QStringLiteral("no"))},
    };
    const CommandPipeline pipeline;
    std::printf("space of %d files, %lld selected, %d rounds\n", cards, qlonglong(context.selection.size()), rounds);
    for (const Row &row : rows) {
        std::vector<double> milliseconds;
        qint64 hits = 0;
        for (int round = 0; round < rounds; ++round) {
            // The clock covers both producing the task and waiting for its result, so time spent
            // off this thread counts too.
            const auto start = bench::Clock::now();
            const Produced produced = waitForTask(pipeline.produce(row.decision, context));
            milliseconds.push_back(bench::secondsSince(start) * 1e3);
            // Overwritten each round, so the printed count is that of the last one.
            hits = produced.effectiveHitCount();
        }
        std::printf("%-36s hits %6lld  median %8.3f ms  p95 %8.3f ms\n", row.name, qlonglong(hits),
                    bench::median(milliseconds), bench::percentile(milliseconds, 0.95));
    }
    return 0;
}
