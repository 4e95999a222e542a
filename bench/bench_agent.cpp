// The agent's costs over a space of 10,000 files in 1,000 groups: the read context made from it (on the GUI thread,
// goal under 16 ms), the read tools, the fourth request of a run (its build and the decoding of a reply, and its
// bytes), the loop's cost per request beside a bare `complete` against a loopback server that answers at once, and
// the longest GUI-thread turn of a four-step run. Prints every figure.

#include "bench/bench_chat_server.h"
#include "bench/bench_figures.h"
#include "bench/bench_turn_probe.h"

#include "kit/agent/agent_turn.h"
#include "kit/agent/json_value.h"
#include "kit/agent/read_context.h"
#include "kit/agent/read_tool_registry.h"
#include "kit/agent_loop/agent_loop.h"
#include "kit/agent_loop/agent_prompt.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/model_request.h"
#include "kit/base/task_wait.h"
#include "kit/database/card_record.h"
#include "kit/tools/tool_registry.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QTcpServer>

#include <algorithm>
#include <cstdio>

namespace {

using namespace zelvo;

/// The frozen inputs of a space: files, their understanding, groups (a tenth of them flow and calendar blocks) and
/// one card per file, spread over the groups with a tenth left loose.
struct AgentBenchSpace
{
    // The lists are tied together by id: a record's id is the key of its understanding and the
    // fileRefId of its card.
    QList<FileRefRecord> records;
    QHash<QString, UnderstandingFacts> understandings;
    QList<GroupRecord> groups;
    QList<CardRecord> cards;
    // One entry per group, in the order of groups: the form in which the prompt and the loop take
    // them.
    QList<RouterGroupContext> routerGroups;
};

// Everything is derived from the loop indexes, with no randomness, so the same two counts give the
// same space and figures from different runs can be compared. Both counts may be 0, which gives an
// empty space; files without groups are not allowed, because a card picks its group with f %
// groupCount.
AgentBenchSpace agentBenchSpace(int fileCount, int groupCount)
{
    AgentBenchSpace space;
    for (int g = 0; g < groupCount; ++g) {
        GroupRecord group;
        group.id = QStringLiteral("g%1").arg(g);
        group.name = QStringLiteral("组 %1 项目资料").arg(g);
        group.note = QStringLiteral("第 %1 组的说明").arg(g);
        // Out of each 20 groups, number 0 is a flow and number 10 a calendar. With 1,000 groups
        // that makes 50 of each kind and 900 plain ones.
        group.kind = g % 20 == 0 ? GroupRecord::Kind::Flow
                                 : (g % 20 == 10 ? GroupRecord::Kind::Calendar : GroupRecord::Kind::Plain);
        RouterGroupContext router{.name = group.name, .note = group.note};
        if (group.kind == GroupRecord::Kind::Flow) {
            group.blockConfig = BlockConfig({{QStringLiteral("todo"), QStringLiteral("待办")},
                                             {QStringLiteral("doing"), QStringLiteral("进行中")},
                                             {QStringLiteral("done"), QStringLiteral("完成")}});
            // Flow and calendar groups carry a blockId, equal to the group's id; for plain groups
            // it stays at its default.
            router.blockId = group.id;
            for (const BlockConfig::Stage &stage : group.blockConfig->stages)
                router.stages.append({stage.id, stage.name});
        } else if (group.kind == GroupRecord::Kind::Calendar) {
            router.isCalendar = true;
            router.blockId = group.id;
        }
        space.groups.append(group);
        space.routerGroups.append(router);
    }
    for (int f = 0; f < fileCount; ++f) {
        FileRefRecord record;
        record.id = QStringLiteral("r%1").arg(f);
        // The remainder spreads the files over 97 project folders, so file 100 lies in folder 3.
        // The summary below uses the same remainder and so names the same project.
        record.currentPath = record.originalPath = QStringLiteral("/home/u/资料/项目%1/文件%2.pdf").arg(f % 97).arg(f);
        record.fileType = FileType::Doc;
        // One day later per file, in nanoseconds. The cast comes before the multiplication to keep
        // it in 64 bits, and the sum fits for up to about 87,000 files.
        record.mtime = 1'700'000'000'000'000'000LL + qint64(f) * 86'400'000'000'000LL;
        space.records.append(record);
        UnderstandingFacts facts;
        facts.purpose = QStringLiteral("报销");
        // Topics run from 0 to 12, so the text 发票 3 occurs in one topic only, which the queries
        // below rely on.
        facts.topic = QStringLiteral("发票 %1").arg(f % 13);
        facts.entities = {QStringLiteral("甲公司"), QStringLiteral("乙公司")};
        facts.summary = QStringLiteral("一张关于项目 %1 的发票，金额与日期见正文。").arg(f % 97);
        space.understandings.insert(record.id, facts);
        CardRecord card;
        card.id = QStringLiteral("c%1").arg(f);
        card.fileRefId = record.id;
        // Files whose number ends in 9 stay loose. When groupCount is a multiple of 10, the groups
        // whose number ends in 9 therefore get no cards: with 10,000 files and 1,000 groups, 900
        // groups hold 10 cards each and 100 are empty.
        if (f % 10 != 9) {
            const GroupRecord &group = space.groups.at(f % groupCount);
            card.groupId = group.id;
            // A third of the flow cards get no slot, and the rest take stage 1 or 2. File 20 goes
            // to group 20 with 20 % 3 = 2, so its slot is done; file 0 in group 0 has none.
            if (group.kind == GroupRecord::Kind::Flow && f % 3 != 0)
                card.slot = group.blockConfig->stages.at(f % 3).id;
            else if (group.kind == GroupRecord::Kind::Calendar)
                card.slot = QStringLiteral("2026-12-%1").arg(1 + f % 28, 2, 10, QLatin1Char('0'));
        }
        space.cards.append(card);
    }
    return space;
}

ReadContext agentBenchContext(const AgentBenchSpace &space)
{
    // The last argument is a constant instead of the clock, so the context does not change with
    // the day of the run. The prompt inputs take their time from it too.
    return ReadContext::make(space.records, space.understandings, space.groups, space.cards,
                             1'797'768'000'000'000'000LL);
}

// The goal is only text added to the line; nothing here compares the figure with it or fails the
// run.
void printAgentFigure(const char *what, const std::vector<double> &milliseconds, const char *goal = "")
{
    std::printf("%-52s p50 %8.3f ms  p95 %8.3f ms  (%zu runs)%s\n", what, bench::percentile(milliseconds, 0.5),
                bench::percentile(milliseconds, 0.95), milliseconds.size(), goal);
}

ToolParams agentBenchParams(const char *json)
{
    return ToolParams{JSONValue::fromJsonText(QByteArray(json))};
}

/// The three read steps before a run's fourth request, each timed.
QList<AgentStep> agentBenchSteps(const ReadContext &context, int runs)
{
    struct Call
    {
        const char *toolId;
        const char *params;
    };
    // These run in the order a real trace would hold them. The query's topic matches the files
    // with f % 13 == 3, which is 769 of 10,000, far more than its limit of 50.
    const Call calls[] = {
        {"list_groups", "{}"},
        {"query_cards", R"({"scope":{"predicate":{"topic":{"contains":"发票 3"}}},"limit":50,)"
                        R"("fields":["name","dirName","purpose","topic","summary"]})"},
        {"get_understanding", R"({"refIds":["r1","r2","r3","r4","r5","r6","r7","r8","r9","r10"]})"},
    };
    QList<AgentStep> steps;
    for (const Call &call : calls) {
        // The pointer is used without a check, so each id in the table has to be one the built-in
        // registry knows.
        const ReadTool *tool = ReadToolRegistry::builtins().tool(QString::fromLatin1(call.toolId));
        const ToolParams params = agentBenchParams(call.params);
        std::vector<double> times;
        ReadToolResult result;
        for (int i = 0; i < runs; ++i) {
            const auto start = bench::Clock::now();
            // Parsing the parameters stays outside the timing. Each pass overwrites the result,
            // and the last one supplies the step's text.
            result = tool->result(params, context);
            times.push_back(bench::secondsSince(start) * 1000);
        }
        printAgentFigure(qPrintable(QStringLiteral("read tool %1").arg(QLatin1String(call.toolId))), times);
        AgentStep step;
        // The size is read before the append, so the steps are numbered 1, 2, 3.
        step.index = int(steps.size()) + 1;
        step.toolId = QString::fromLatin1(call.toolId);
        step.displayName = tool->metadata().presentationDisplayName();
        step.paramsJSON = AgentPrompt::canonicalJSON(params);
        step.resultText = result.text;
        steps.append(step);
    }
    return steps;
}

void benchFourthRequest(const AgentBenchSpace &space, const ReadContext &context, int runs)
{
    AgentPromptInputs inputs;
    inputs.instruction = QStringLiteral("把项目 3 的发票放进报销流程的待办");
    inputs.now = context.now;
    inputs.selectionCount = 0;
    inputs.groups = space.routerGroups;
    // Three finished steps in the trace are what make the request built here the fourth. The
    // tools' own timings are printed on the way.
    inputs.trace = agentBenchSteps(context, runs);
    // Made once, before the timing, and kept in the inputs so that the system and user texts are
    // built with the same token.
    inputs.token = AgentPrompt::newBoundaryToken();
    std::vector<double> building;
    QString system;
    QString user;
    for (int i = 0; i < runs; ++i) {
        const auto start = bench::Clock::now();
        system = AgentPrompt::systemText(inputs, ReadToolRegistry::builtins(), ToolRegistry::builtins());
        user = AgentPrompt::userText(inputs);
        building.push_back(bench::secondsSince(start) * 1000);
    }
    printAgentFigure("fourth request: system and user texts built", building);
    const ModelRequest request = ModelRequest::make(system, user, true, {}, 0.0, ModelReasoningIntent::Agent,
                                                    ModelFeatureTag::Agent, LocaleProvider::canonical(CanonicalLanguage::ZhHans));
    // Built outside the timing, only to measure its length. Compact output leaves out indentation,
    // which would inflate the byte count.
    const QByteArray body =
        QJsonDocument(OpenAICompatibleProvider::makeRequestBody(QStringLiteral("m"), request)).toJson(QJsonDocument::Compact);
    // Sizes are taken after conversion to UTF-8, since a QString counts UTF-16 units: a Chinese
    // character here is one unit but three bytes.
    std::printf("%-52s system %lld B, user %lld B, body %lld B\n", "fourth request: bytes",
                qint64(system.toUtf8().size()), qint64(user.toUtf8().size()), qint64(body.size()));
    // The reply is wrapped in a Markdown code fence, so the decoding time includes dealing with
    // it. The two raw literals join without a line break between them.
    const QString reply = QStringLiteral(
        R"(```json
{"final":{"invoke":{"toolId":"move-to-slot","scope":{"predicate":{"and":[{"topic":{"contains":"发票 3"}},)"
        R"({"purpose":{"equals":"报销"}}]}},"params":{"blockId":"g0","stageId":"todo"}}}}
```)");
    std::vector<double> decoding;
    for (int i = 0; i < runs; ++i) {
        const auto start = bench::Clock::now();
        const AgentTurn turn = AgentTurn::decode(reply);
        decoding.push_back(bench::secondsSince(start) * 1000);
        Q_UNUSED(turn);
    }
    printAgentFigure("a reply decoded", decoding);
}

/// The turns a run's replies take: four read calls, then a refusal.
QByteArray agentBenchReply(int &served)
{
    static const QByteArray reads[] = {
        R"({"tool_call":{"toolId":"list_groups","params":{}}})",
        R"({"tool_call":{"toolId":"query_cards","params":{"scope":{"predicate":{"topic":{"contains":"发票 3"}}},"limit":50}}})",
        R"({"tool_call":{"toolId":"get_understanding","params":{"refIds":["r1","r2","r3"]}}})",
        R"({"tool_call":{"toolId":"query_cards","params":{"scope":{"groupId":"g1"},"limit":0}}})",
        R"({"final":{"unsupported":{"reason":"nothing to do"}}})",
    };
    // The counter lives with the caller and wraps after five replies. A run stays in step only if
    // it takes exactly five; one request more or fewer would make the next run start in the middle
    // of the list.
    const QByteArray content = reads[served++ % 5];
    // The reply text sits at choices[0].message.content, the shape of an OpenAI-style chat
    // completion.
    return QJsonDocument(QJsonObject{{QStringLiteral("choices"),
                                      QJsonArray{QJsonObject{{QStringLiteral("message"),
                                                              QJsonObject{{QStringLiteral("content"),
                                                                           QString::fromUtf8(content)}}}}}}})
        .toJson(QJsonDocument::Compact);
}

/// What whole four-step runs cost: wall and GUI-thread CPU milliseconds per request (runs without a probe), and the
/// longest GUI-thread turn of each run (runs with one).
struct AgentLoopFigures
{
    std::vector<double> wallPerRequest;
    std::vector<double> guiCpuPerRequest;
    std::vector<double> longestTurn;
    std::vector<double> longestTurnCpu;
};

AgentLoopFigures benchLoopRuns(const std::shared_ptr<ModelProvider> &provider, const AgentBenchSpace &space,
                               const ReadContext &context, int runs)
{
    const AgentLoop loop(provider, ToolRegistry::builtins(), ReadToolRegistry::builtins(), CanonicalLanguage::ZhHans,
                         LocaleProvider::canonical(CanonicalLanguage::ZhHans));
    const auto runOnce = [&] {
        return waitForTask(loop.run(QStringLiteral("整理发票"), space.routerGroups, 0, context, {}, {}, std::nullopt));
    };
    AgentLoopFigures figures;
    for (int i = 0; i < runs; ++i) {
        const auto start = bench::Clock::now();
        const double cpu = bench::threadCpuMilliseconds();
        const AgentResult result = runOnce();
        // The trace holds the tool steps, and the closing answer is one more request: four steps
        // give 4 + 1 = 5.
        const double requests = double(result.trace.size() + 1);
        figures.guiCpuPerRequest.push_back((bench::threadCpuMilliseconds() - cpu) / requests);
        figures.wallPerRequest.push_back(bench::secondsSince(start) * 1000 / requests);
    }
    // A second set of runs, so that the probe's own work does not enter the per-request figures
    // above.
    for (int i = 0; i < runs; ++i) {
        // A new probe for each run, made before the run starts, so its longest turn belongs to
        // that run alone.
        const bench::TurnProbe probe;
        runOnce();
        figures.longestTurn.push_back(probe.longestMilliseconds());
        figures.longestTurnCpu.push_back(probe.longestCpuMilliseconds());
    }
    return figures;
}

void printLoopFigures(const char *space, const AgentLoopFigures &figures, const std::vector<double> &bareSized)
{
    printAgentFigure(qPrintable(QStringLiteral("loop, wall per request (%1)").arg(QLatin1String(space))),
                     figures.wallPerRequest);
    printAgentFigure(qPrintable(QStringLiteral("loop, GUI-thread CPU per request (%1)").arg(QLatin1String(space))),
                     figures.guiCpuPerRequest);
    // This is the difference of two medians, not the median of paired differences, so noise can
    // make it slightly negative. The baseline sends a first request each time, so the growth of
    // later requests in a run counts as overhead.
    std::printf("%-52s %.3f ms\n", qPrintable(QStringLiteral("loop overhead per request at p50 (%1)").arg(QLatin1String(space))),
                bench::percentile(figures.wallPerRequest, 0.5) - bench::percentile(bareSized, 0.5));
    printAgentFigure(qPrintable(QStringLiteral("longest GUI-thread turn of a run (%1)").arg(QLatin1String(space))),
                     figures.longestTurn, "  (goal: under 16 ms)");
    printAgentFigure(qPrintable(QStringLiteral("  the same in GUI-thread CPU time (%1)").arg(QLatin1String(space))),
                     figures.longestTurnCpu);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int runs = bench::intFromEnvironment("BENCH_AGENT_RUNS", 30);
    const int files = bench::intFromEnvironment("BENCH_AGENT_FILES", 10'000);
    const int groupCount = bench::intFromEnvironment("BENCH_AGENT_GROUPS", 1'000);
    const AgentBenchSpace space = agentBenchSpace(files, groupCount);
    std::printf("space: %d files, %d groups\n", files, groupCount);

    std::vector<double> making;
    std::vector<double> makingCpu;
    // Declared outside the loop because the last context made is the one the later measurements
    // use.
    ReadContext context;
    for (int i = 0; i < runs; ++i) {
        const auto start = bench::Clock::now();
        const double cpu = bench::threadCpuMilliseconds();
        context = agentBenchContext(space);
        makingCpu.push_back(bench::threadCpuMilliseconds() - cpu);
        making.push_back(bench::secondsSince(start) * 1000);
    }
    printAgentFigure("ReadContext::make", making, "  (goal: under 16 ms)");
    printAgentFigure("  the same in CPU time", makingCpu);
    benchFourthRequest(space, context, runs);

    // The reply callback holds a reference to this counter, so it is declared before the server
    // and outlives it.
    int served = 0;
    QTcpServer server;
    bench::serveInstantChatReplies(server, [&served] { return agentBenchReply(served); });
    // Port 0 lets the system choose a free one, so serverPort() can be read only after listen has
    // succeeded.
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    QNetworkAccessManager network;
    OpenAICompatibleProvider::Options options;
    // The options keep only a pointer, so the manager is declared before the provider and is
    // destroyed after it.
    options.network = &network;
    const auto provider = std::make_shared<OpenAICompatibleProvider>(
        QStringLiteral("http://127.0.0.1:%1/v1").arg(server.serverPort()), QStringLiteral("sk-bench"),
        QStringLiteral("m"), ModelReasoningProfile::Balanced, options);

    std::vector<double> bare;
    const ModelRequest probe = ModelRequest::textConnectionProbe();
    // Five calls per run match the five requests of a loop run: with 30 runs, 150 samples.
    for (int i = 0; i < runs * 5; ++i) {
        const auto start = bench::Clock::now();
        waitForTask(provider->complete(probe));
        bare.push_back(bench::secondsSince(start) * 1000);
    }
    printAgentFigure("bare complete (loopback, instant reply)", bare);
    // A request of an agent run's size: the model client's own cost for its body, apart from the loop's.
    AgentPromptInputs firstInputs;
    // Only the token is set: no groups and no trace, as at the start of a run over an empty space.
    firstInputs.token = AgentPrompt::newBoundaryToken();
    const ModelRequest sized = ModelRequest::make(
        AgentPrompt::systemText(firstInputs, ReadToolRegistry::builtins(), ToolRegistry::builtins()),
        QStringLiteral("整理发票"), true, {}, 0.0, ModelReasoningIntent::Agent, ModelFeatureTag::Agent,
        LocaleProvider::canonical(CanonicalLanguage::ZhHans));
    std::vector<double> bareSized;
    for (int i = 0; i < runs * 5; ++i) {
        const auto start = bench::Clock::now();
        waitForTask(provider->complete(sized));
        bareSized.push_back(bench::secondsSince(start) * 1000);
    }
    printAgentFigure("bare complete of a first agent request's size", bareSized);
    // The bare calls drew from the same list of replies, so the count goes back to 0 to make the
    // first loop run begin with the first read call.
    served = 0;
    // An empty space shows the loop's cost without any files or groups; what the full space adds
    // to it comes from the size of the data.
    const AgentBenchSpace empty = agentBenchSpace(0, 0);
    printLoopFigures("empty space", benchLoopRuns(provider, empty, agentBenchContext(empty), runs), bareSized);
    printLoopFigures("10,000 files", benchLoopRuns(provider, space, context, runs), bareSized);
    return 0;
}
