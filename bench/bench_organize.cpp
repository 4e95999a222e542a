// AI organize against a loopback chat-completions server that answers at once (it runs on a thread of its own, so
// the GUI thread's turns are the space's alone):
//   1. 200 real text files of a space, from the start of the run to the proposal waiting for review (each file
//      understood, then one grouping request);
//   2. accepting a proposal of 200 chosen cards in 20 groups (4 containers of 5) in a space of 10,000 cards: the
//      accept call, the longest GUI-thread turn and the 95th percentile of the turns until the space is quiet (goal:
//      every turn under 16 ms), with the machine's load from /proc/loadavg;
//   3. 1,000 files placed into a flow block's stages by the text model (50 requests of 20), beside 50 bare POSTs of
//      the same server.
// Prints every figure. ZELVO_BENCH_ORGANIZE_CARDS overrides the size of the large space.

#include "bench/bench_figures.h"
#include "bench/bench_model_space.h"

#include "kit/agent/file_facts.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/base/canonical_language.h"
#include "kit/base/named_pools.h"
#include "kit/base/task_wait.h"
#include "kit/coordinator/core/flow_slot.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/session_coordinator_organize.h"
#include "kit/coordinator/space_parts.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/session_record.h"
#include "kit/skills/block_slot_service.h"
#include "kit/store/session_store.h"
#include "tests/support/fake_chat_server.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace zelvo;

namespace {

using bench::ChatServerThread;
using bench::Clock;
using bench::loadAverage;
using bench::secondsSince;
using bench::serveUntil;
using bench::serveUntilQuiet;
using bench::TurnProbe;
using test::FakeChatServer;

// The comparison with this limit is strict: a turn of exactly 16.0 ms still passes.
constexpr double frameBudgetMs = 16.0;

/// The grouping answer: the files of the request in 4 containers of 5 groups each, in the order sent.
FakeChatServer::Reply groupingReply(const FakeChatServer::Request &request)
{
    // Static, so the pattern is compiled once and not again for each request. It accepts digits,
    // letters and dashes, which covers the dashed UUIDs that writeLooseSpace gives its rows.
    static const QRegularExpression idPattern(QStringLiteral("id=([0-9A-Za-z-]+)"));
    QStringList ids;
    for (auto it = idPattern.globalMatch(request.messageText(-1)); it.hasNext();)
        ids.append(it.next().captured(1));
    // Divides by the 20 groups and rounds up, so that no file is left over: 200 ids give 219 / 20
    // = 10 per group, 201 give 220 / 20 = 11. The lower bound of 1 applies when the request names
    // no ids.
    const qsizetype perGroup = std::max<qsizetype>(1, (ids.size() + 19) / 20);
    QJsonArray containers;
    for (int c = 0; c < 4; ++c) {
        QJsonArray subgroups;
        for (int s = 0; s < 5; ++s) {
            // c * 5 + s numbers the groups from 0 to 19, so with 10 files per group, c = 2 and s =
            // 3 start at id 130. A start beyond the end yields an empty list: 30 ids make 2 per
            // group, which fills groups 0 to 14 and leaves the last five empty.
            const qsizetype first = (c * 5 + s) * perGroup;
            subgroups.append(QJsonObject{{"name", QStringLiteral("子组%1-%2").arg(c).arg(s)},
                                         {"summary", QStringLiteral("一组文件")},
                                         {"files", QJsonArray::fromStringList(ids.mid(first, perGroup))}});
        }
        containers.append(QJsonObject{{"name", QStringLiteral("粗类%1").arg(c)},
                                      {"summary", QStringLiteral("一类文件")},
                                      {"sub", subgroups}});
    }
    return FakeChatServer::Reply::content(QString::fromUtf8(
        QJsonDocument(QJsonObject{{"groups", containers}}).toJson(QJsonDocument::Compact)));
}

/// The text model's answer for flow stages: every file of the request into the second stage.
FakeChatServer::Reply placementReply(const FakeChatServer::Request &request)
{
    // Text that is not a JSON object parses to an empty one, and the answer then holds an empty
    // list of placements. The column "s1" used below has to match a stage id that benchSlots
    // creates.
    const QJsonObject user = QJsonDocument::fromJson(request.messageText(-1).toUtf8()).object();
    QJsonArray placements;
    for (const QJsonValue &file : user.value(QLatin1String("files")).toArray())
        placements.append(QJsonObject{{"id", file.toObject().value("id")}, {"column", "s1"}, {"reason", "因为"}});
    return FakeChatServer::Reply::content(QString::fromUtf8(
        QJsonDocument(QJsonObject{{"placements", placements}}).toJson(QJsonDocument::Compact)));
}

FakeChatServer::Reply benchReply(const FakeChatServer::Request &request)
{
    // One handler serves all three benchmarks, so the kind of request is told from how its first
    // message opens. The slot opening is taken from the service's own instructions and thus
    // follows changes to their wording, while the grouping opening is a literal that has to be
    // kept in step by hand.
    const QString system = request.messageText(0);
    if (system.startsWith(QStringLiteral("你是文件整理助手")))
        return groupingReply(request);
    static const QString slotOpening = BlockSlotService::columnInstructions().left(40);
    if (system.startsWith(slotOpening))
        return placementReply(request);
    // Whatever matches neither opening gets this fixed description of a file. That covers the
    // understanding requests and also the bare POSTs of benchSlots, whose first message is just
    // "ping".
    return FakeChatServer::Reply::content(
        QStringLiteral(R"({"summary":"会议纪要","purpose":"记录","topic":"项目","entities":["预算"]})"));
}

/// Runs organize to its proposal; false when none came.
bool runToProposal(SessionCoordinator &coordinator, ChatServerThread &server,
                   const std::optional<QSet<QString>> &cards)
{
    Organize &part = organize(coordinator);
    part.startSmartOrganize(OrganizeModels{bench::chatProvider(server.url()), nullptr}, std::nullopt, std::nullopt, cards);
    const QFuture<void> finished = FlowSlot::finishedOf(part.smartOrganizeTask());
    // The wait turns the event loop instead of blocking, so that work meant for this thread can go
    // on. It gives up after serveUntil's default limit, and the return value then depends on
    // whether a proposal exists by that time.
    serveUntil([&] { return finished.isFinished(); });
    return part.organizeProposal().has_value();
}

void benchRunToProposal(ChatServerThread &server, const QString &folder)
{
    const int files = 200;
    QDir().mkpath(folder + QStringLiteral("/files"));
    // The same function names the files written here and the paths stored in the database, so each
    // card points at a real file.
    const auto pathOf = [&](int i) { return folder + QStringLiteral("/files/note-%1.txt").arg(i); };
    for (int i = 0; i < files; ++i) {
        QFile file(pathOf(i));
        // The index in the text makes the content of each file different, and the repetition gives
        // it some length.
        if (file.open(QIODevice::WriteOnly))
            file.write(QStringLiteral("第 %1 份会议纪要：预算与进度。\n").arg(i).repeated(40).toUtf8());
    }
    const bench::LooseSpace space = bench::writeLooseSpace(folder + QStringLiteral("/run.sqlite"), files, pathOf);
    const std::shared_ptr<SessionCoordinator> coordinator = bench::openSettled(space);
    // The count and the load are taken once the space has settled, so requests made while opening
    // it are left out of the difference printed below.
    const int before = server.requestCount();
    const double load = loadAverage();
    // The probe starts before the clock and lives until the figures are printed, so it spans the
    // whole run.
    const TurnProbe turns;
    const auto start = Clock::now();
    const bool proposed = runToProposal(*coordinator, server, std::nullopt);
    const double seconds = secondsSince(start);
    const std::optional<OrganizeProposal> &proposal = organize(*coordinator).organizeProposal();
    std::printf("200 files to a proposal:           %7.3f s, %d requests, %lld groups%s (load %.2f)\n", seconds,
                server.requestCount() - before, proposal ? qlonglong(proposal->groups.size()) : 0LL,
                proposed ? "" : " (no proposal!)", load);
    std::printf("  longest GUI-thread turn:         %7.2f ms, p95 %.2f ms over %zu turns\n", turns.longestMilliseconds(),
                bench::percentile(turns.turns(), 0.95), turns.turns().size());
}

void benchAccept(ChatServerThread &server, const QString &folder, int cards)
{
    // These paths are only stored in the rows and no files are created for them, unlike in the run
    // above.
    const bench::LooseSpace space = bench::writeLooseSpace(folder + QStringLiteral("/accept.sqlite"), cards,
                                        [](int i) { return QStringLiteral("/bench/organize/file-%1.txt").arg(i); });
    const std::shared_ptr<SessionCoordinator> coordinator = bench::openSettled(space);
    // Every 50th card, so the chosen ones lie spread over the canvas.
    QSet<QString> chosen;
    // The step spreads the choice: 10,000 cards give 10000 / 200 = 50, hence indexes 0, 50, up to
    // 9950. The size check matters when the division leaves a remainder: 10,150 cards also step by
    // 50 and would otherwise yield 203. Below 200 cards the quotient is 0, and the lower bound of
    // 1 keeps the loop moving.
    for (int i = 0; i < space.cardIds.size() && chosen.size() < 200; i += std::max(1, cards / 200))
        chosen.insert(space.cardIds.at(i));
    if (!runToProposal(*coordinator, server, chosen)) {
        std::printf("accept: no proposal came\n");
        return;
    }
    // Copied, because the group count is printed after the accept, and by then the coordinator is
    // expected to hold no proposal.
    const OrganizeProposal proposal = *organize(*coordinator).organizeProposal();
    qsizetype filesProposed = 0;
    for (const OrganizeProposal::Group &group : proposal.groups)
        filesProposed += group.fileRefIds.size();
    // Work left over from the run has to end first, or its turns would be recorded as part of the
    // accept.
    serveUntilQuiet();

    const double loadBefore = loadAverage();
    double acceptMs = 0;
    double acceptCpuMs = 0;
    std::vector<double> turns;
    double longest = 0;
    {
        // The inner scope limits the recording to the accept and what follows from it. The figures
        // are copied out before the recorder goes.
        const TurnProbe recorder;
        // The condition is never true, so this turns the loop for the full 50 ms and the recorder
        // is already running over ordinary turns when the accept comes.
        serveUntil([] { return false; }, 50);
        // Accepting from a timer puts the call inside a turn of the event loop, where the probe
        // can see it. Called directly, it would run between turns. The references captured here
        // stay valid because the wait below turns the loop within the same scope.
        QTimer::singleShot(0, [&] {
            QElapsedTimer timer;
            timer.start();
            // Processor time is taken beside elapsed time: if the call takes 12 ms but only 5 ms
            // of CPU, the thread spent the other 7 ms waiting or displaced by other work.
            const double cpu = bench::threadCpuMilliseconds();
            organize(*coordinator).acceptProposal();
            acceptCpuMs = bench::threadCpuMilliseconds() - cpu;
            acceptMs = double(timer.nsecsElapsed()) / 1e6;
        });
        // A longer quiet period than the default is asked for, so that follow-up work with short
        // pauses between its steps is still recorded.
        serveUntilQuiet(500);
        turns = recorder.turns();
        longest = recorder.longestMilliseconds();
    }
    // Success is read from the state: a proposal that is still there after the wait means the
    // accept did not take effect.
    const bool accepted = !organize(*coordinator).organizeProposal().has_value();
    std::printf("accept %lld files in %lld groups, %d cards: %s (load %.2f, then %.2f)\n", qlonglong(filesProposed),
                qlonglong(proposal.groups.size()), cards, accepted ? "accepted" : "NOT accepted", loadBefore,
                loadAverage());
    std::printf("  the accept call:                 %7.2f ms (GUI-thread CPU %.2f ms)\n", acceptMs, acceptCpuMs);
    const auto over = std::count_if(turns.begin(), turns.end(), [](double turn) { return turn > frameBudgetMs; });
    std::printf("  longest GUI-thread turn:         %7.2f ms, p95 %.2f ms over %zu turns, %lld over 16 ms%s\n",
                longest, bench::percentile(turns, 0.95), turns.size(), qlonglong(over),
                longest > frameBudgetMs ? "  OVER 16 ms" : "");
}

FileFacts slotFile(int index)
{
    // The understanding is filled in here instead of being asked from the model, and it is the
    // same for each file; only the id and the name differ.
    FileFacts facts;
    facts.id = QStringLiteral("F%1").arg(index);
    facts.name = facts.id + QStringLiteral(".pdf");
    UnderstandingFacts understanding;
    understanding.purpose = QStringLiteral("报销");
    understanding.topic = QStringLiteral("发票");
    facts.understanding = understanding;
    return facts;
}

void benchSlots(ChatServerThread &server)
{
    const int files = 1000;
    BlockSlotContext context;
    QList<BlockConfig::Stage> stages;
    // Creates the stages s0, s1 and s2. The ids matter, since placementReply puts each file into
    // "s1".
    for (int i = 0; i < 3; ++i)
        stages.append({QStringLiteral("s%1").arg(i), QStringLiteral("阶段%1").arg(i), std::nullopt, std::nullopt});
    context.blockStages.insert(QStringLiteral("B"), stages);
    context.blockNames.insert(QStringLiteral("B"), QStringLiteral("报销流程"));
    for (int i = 0; i < files; ++i) {
        const FileFacts facts = slotFile(i);
        // Each file is entered twice under the same id, once as a slot of block B with its second
        // value left empty and once in the list of facts. The two entries have to agree on the id.
        context.slots.insert(facts.id, SlotFacts{QStringLiteral("B"), std::nullopt});
        context.facts.append(facts);
    }
    context.provider = bench::chatProvider(server.url());
    const int before = server.requestCount();
    // The clock starts after the context is built, so preparing the 1,000 files is not part of the
    // figure.
    const auto start = Clock::now();
    const BlockSlotProposal proposal = waitForTask(BlockSlotService::propose(
        QStringLiteral("B"), BlockSlotInput::Unsorted, std::nullopt, std::move(context)));
    const double slotSeconds = secondsSince(start);
    // Has to be read before the bare POSTs, which go to the same server and would raise the count.
    // It also sets how many of them are sent, so both sides make the same number of requests.
    const int slotRequests = server.requestCount() - before;

    // The same number of plain POSTs to the same server, one after another.
    QNetworkAccessManager network;
    const QByteArray body = R"({"model":"bench-model","messages":[{"role":"user","content":"ping"}]})";
    const auto bareStart = Clock::now();
    for (int i = 0; i < slotRequests; ++i) {
        QNetworkRequest request(QUrl(server.url() + QStringLiteral("/chat/completions")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        QNetworkReply *reply = network.post(request, body);
        // Waiting for each reply before sending the next keeps the POSTs strictly one after
        // another, so their total is the plain round-trip cost. A reply that does not finish is
        // given up after 10 seconds.
        serveUntil([reply] { return reply->isFinished(); }, 10'000);
        // Deletion is left to a later turn of the event loop, as Qt advises for replies, which may
        // still have events pending.
        reply->deleteLater();
    }
    const double bareSeconds = secondsSince(bareStart);
    std::printf("1,000 slot files:                  %7.3f s, %d requests, %lld placed\n", slotSeconds, slotRequests,
                qlonglong(proposal.items.size()));
    // The ratio sets the slot run against its bare requests: 1.5 s against 0.5 s prints 3.00x. It
    // falls back to 0 when no time was measured for the POSTs.
    std::printf("  %d bare POSTs:                   %7.3f s (slot files cost %.2fx)\n", slotRequests, bareSeconds,
                bareSeconds > 0 ? slotSeconds / bareSeconds : 0.0);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qputenv("ZELVO_RELAY_BASE_URL", QByteArray());
    const int cards = bench::intFromEnvironment("ZELVO_BENCH_ORGANIZE_CARDS", 10'000, 400);
    // Declared before the server and the spaces, so the folder is removed last, after everything
    // that uses files in it. The two database benchmarks share it under different file names.
    QTemporaryDir folder;
    // One server answers all the benchmarks and its request count keeps growing, which is why they
    // print differences and not totals.
    ChatServerThread server(benchReply);
    if (!folder.isValid() || !server.started()) {
        std::fprintf(stderr, "cannot make a temporary folder or start the server\n");
        return 1;
    }
    benchRunToProposal(server, folder.path());
    benchAccept(server, folder.path(), cards);
    benchSlots(server);
    // The pools are emptied while the server and the folder still exist; both go when main
    // returns, and a job still running then could lose what it works on.
    NamedPools::drain();
    return 0;
}
