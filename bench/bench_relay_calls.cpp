// The built-in relay's client side: what the relay provider adds over the bare chat-completions client against a
// loopback relay that answers at once; reading and validating a decision answer of 255 candidates; and how many
// quota requests ten presses of the refresh control send, all at once and spread over one second. Prints every
// figure.

#include "bench/bench_figures.h"

#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/client/zelvo_decision_provider.h"
#include "kit/ai_providers/client/zelvo_relay_provider.h"
#include "kit/base/clock.h"
#include "tests/support/task_wait.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdio>

namespace {

using namespace zelvo;
using zelvo::bench::Clock;

// Both providers and every refresh press send this one token; the loopback relay does not check
// it, so its value has no effect on the answers.
const QString kBenchToken = QStringLiteral("7d3e2f1a-4b5c-4d6e-8f7a-9b0c1d2e3f4a");

/// A loopback relay: chat completions at once, the quota report after `quotaDelayMs`; counts quota requests.
struct BenchRelay
{
    QTcpServer server;
    // Read when each quota request arrives, so a change affects later requests and not one already
    // waiting for its answer.
    int quotaDelayMs = 0;
    int quotaRequests = 0;

    // Only an exact "/v1/quota" gets the quota report. Every other path, an empty one from a
    // malformed request line included, gets the chat answer.
    void answer(QTcpSocket *socket, const QByteArray &path)
    {
        static const QByteArray chat = R"({"choices":[{"message":{"content":"ok"}}]})";
        static const QByteArray quota = R"({"identityKind":"installation","creditsGranted":100,"creditsUsed":1,)"
                                        R"("creditsRemaining":99,"exhausted":false,"poolExhausted":false,"month":"m"})";
        const bool isQuota = path == "/v1/quota";
        const QByteArray body = isQuota ? quota : chat;
        // The connection stays open after the answer, so the client depends on Content-Length to
        // know where the body ends.
        const QByteArray text = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        if (!isQuota) {
            socket->write(text);
            return;
        }
        // Counted on arrival, before the delay, so a request still waiting for its answer is
        // already in the figure.
        ++quotaRequests;
        // The socket is the timer's context object: if the client disconnects and the socket is
        // deleted first, the write is dropped instead of reaching a dead pointer. Even a delay of
        // 0 answers from a later event-loop turn.
        QTimer::singleShot(quotaDelayMs, socket, [socket, text] { socket->write(text); });
    }

    bool start()
    {
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // drained until it gives null.
            while (QTcpSocket *socket = server.nextPendingConnection()) {
                // Each connection has its own buffer, held by its readyRead handler and so
                // released with the socket.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
                    buffer->append(socket->readAll());
                    // A read may hold part of a request or several at once. The loop answers every
                    // complete request and returns on an incomplete one, leaving its bytes for the
                    // next readyRead.
                    for (;;) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        // Header names are case-insensitive, so the search runs on a lower-cased
                        // copy; the request line is read from the untouched buffer below.
                        const QByteArray head = buffer->left(end).toLower();
                        const qsizetype lengthAt = head.indexOf("content-length:");
                        // The 15 is the length of "content-length:", so the slice starts just
                        // after the colon and stops at the line's end. A request without the
                        // header counts as having no body.
                        const qsizetype length = lengthAt < 0
                            ? 0
                            : head.mid(lengthAt + 15, head.indexOf('\r', lengthAt) - lengthAt - 15).trimmed().toLongLong();
                        // The 4 is the blank line's "\r\n\r\n". With 120 bytes of head and a
                        // 30-byte body, 154 bytes must have arrived before the request is
                        // answered.
                        if (buffer->size() < end + 4 + length)
                            return;
                        // The request line splits at spaces into method, path and version, so
                        // index 1 is the path; value() gives an empty array when there is none.
                        const QByteArray path = buffer->left(buffer->indexOf('\r')).split(' ').value(1);
                        buffer->remove(0, end + 4 + length);
                        answer(socket, path);
                    }
                });
            }
        });
        // Port 0 lets the system pick a free port, so base() names a usable address only after
        // this has succeeded.
        return server.listen(QHostAddress::LocalHost, 0);
    }

    QString base() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(server.serverPort()); }
};

// The unit is only printed: callers scale their values to it first.
void printPercentiles(const char *what, const std::vector<double> &values, const char *unit)
{
    std::printf("%-52s p50 %.3f %s  p95 %.3f %s  (%zu runs)\n", what, bench::percentile(values, 0.5), unit,
                bench::percentile(values, 0.95), unit, values.size());
}

// Client and relay share this thread, so each wait has to keep the event loop turning for the
// relay to answer at all.
void benchRelayOverhead(BenchRelay &relay, int runs)
{
    QNetworkAccessManager network;
    OpenAICompatibleProvider::Options clientOptions;
    clientOptions.network = &network;
    OpenAICompatibleProvider bare(relay.base(), kBenchToken, ZelvoRelayProvider::kModel,
                                  ModelReasoningProfile::Balanced, clientOptions);
    // The post-usage refresh waits on a clock that never moves, so no quota request disturbs the timing.
    BuiltinAIQuotaCenter::Options quotaOptions;
    quotaOptions.relayBaseURL = relay.base();
    quotaOptions.clock = std::make_shared<ManualClock>();
    quotaOptions.consentGranted = [] { return true; };
    BuiltinAIQuotaCenter quota(quotaOptions);
    ZelvoRelayProvider::Options options;
    options.relayBaseURL = relay.base();
    options.client = clientOptions;
    // Consent is granted at once, so the figure includes the asking but no wait for a person.
    options.requestConsent = [](std::stop_token) -> QCoro::Task<bool> { co_return true; };
    // The options hold plain pointers to the quota centre and the network manager. Both are
    // declared before the provider and so destroyed after it.
    options.quotaCenter = &quota;
    ZelvoRelayProvider provider(kBenchToken, ModelReasoningProfile::Balanced, options);
    const ModelRequest request = ModelRequest::textConnectionProbe();

    std::vector<double> relayed;
    std::vector<double> direct;
    // The two clients take turns within each pass, so a drift in the machine's load falls on both
    // series alike.
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        test::waitForTask(provider.complete(request));
        relayed.push_back(bench::secondsSince(start) * 1000);
        const auto bareStart = Clock::now();
        test::waitForTask(bare.complete(request));
        direct.push_back(bench::secondsSince(bareStart) * 1000);
    }
    printPercentiles("relay provider complete (loopback, instant)", relayed, "ms");
    printPercentiles("bare chat-completions client, same relay", direct, "ms");
    // This is the difference of the two medians, not the median of the paired differences: 1.2 ms
    // against 0.9 ms prints 0.300.
    std::printf("%-52s %.3f ms\n", "added by the relay provider at p50",
                bench::percentile(relayed, 0.5) - bench::percentile(direct, 0.5));
}

/// The same comparison from a worker thread, where the relay provider asks for consent and tells the quota centre
/// by hops to the main thread (the way AI features call it).
struct WorkerFigures
{
    std::vector<double> relayed;
    std::vector<double> direct;
    // Set after the last push, and atomic because the main thread polls it while the worker is
    // still running.
    std::atomic<bool> done = false;
};

// The base address is taken by value so that it lives in the coroutine's frame across suspensions.
// The quota centre and the figures belong to the caller, which must outlast the run.
QCoro::Task<> runOnWorker(QString base, BuiltinAIQuotaCenter *quota, int runs, WorkerFigures *figures)
{
    // Created inside the coroutine so that it belongs to the worker thread, as a QObject doing
    // network work there must.
    QNetworkAccessManager network;
    OpenAICompatibleProvider::Options clientOptions;
    clientOptions.network = &network;
    OpenAICompatibleProvider bare(base, kBenchToken, ZelvoRelayProvider::kModel, ModelReasoningProfile::Balanced,
                                  clientOptions);
    ZelvoRelayProvider::Options options;
    options.relayBaseURL = base;
    options.client = clientOptions;
    options.requestConsent = [](std::stop_token) -> QCoro::Task<bool> { co_return true; };
    options.quotaCenter = quota;
    ZelvoRelayProvider provider(kBenchToken, ModelReasoningProfile::Balanced, options);
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        QCoro::Task<QString> relayed = provider.complete(ModelRequest::textConnectionProbe());
        co_await relayed;
        figures->relayed.push_back(bench::secondsSince(start) * 1000);
        const auto bareStart = Clock::now();
        QCoro::Task<QString> direct = bare.complete(ModelRequest::textConnectionProbe());
        co_await direct;
        figures->direct.push_back(bench::secondsSince(bareStart) * 1000);
    }
    figures->done = true;
}

void benchRelayOverheadOnWorker(BenchRelay &relay, int runs)
{
    BuiltinAIQuotaCenter::Options quotaOptions;
    quotaOptions.relayBaseURL = relay.base();
    quotaOptions.clock = std::make_shared<ManualClock>();
    quotaOptions.consentGranted = [] { return true; };
    BuiltinAIQuotaCenter quota(quotaOptions);
    WorkerFigures figures;
    QThread worker;
    QObject onWorker;
    onWorker.moveToThread(&worker);
    worker.start();
    const QString base = relay.base();
    // The functor runs on the thread onWorker was moved to. The task handle goes away at the first
    // suspension while the coroutine runs on, and the captured locals stay valid because this
    // function remains in the loop below.
    QMetaObject::invokeMethod(
        &onWorker, [&] { QCoro::Task<> running = runOnWorker(base, &quota, runs, &figures); }, Qt::QueuedConnection);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (figures.done)
            loop.quit();
    });
    poll.start(5);
    // The main thread must keep serving events here: the relay's sockets live on it, and so do the
    // provider's hops for consent and quota. Blocking in wait() instead would stall the worker's
    // first request.
    loop.exec();
    worker.quit();
    // The figures are read only after the thread has ended, and a QThread must not be destroyed
    // while it runs.
    worker.wait();
    printPercentiles("relay provider from a worker thread", figures.relayed, "ms");
    printPercentiles("bare client from the same worker", figures.direct, "ms");
    std::printf("%-52s %.3f ms\n", "added by the relay provider at p50 (worker)",
                bench::percentile(figures.relayed, 0.5) - bench::percentile(figures.direct, 0.5));
}

void benchDecisionValidation()
{
    QMap<QString, QString> candidates;
    nlohmann::json probabilities = nlohmann::json::object();
    for (int index = 0; index < 255; ++index) {
        const QString id = QStringLiteral("stage-%1").arg(index, 3, 10, QLatin1Char('0'));
        candidates.insert(id, QStringLiteral("A stage of the flow block"));
        // The first stage takes what the other 254 leave, 1 - 254 × 0.003 = 0.238, so the
        // probabilities add up to 1 and the chosen stage-000 is also the most probable.
        probabilities[id.toStdString()] = index == 0 ? 1.0 - 254 * 0.003 : 0.003;
    }
    const nlohmann::json answer = {
        {"model", "relay-decider"},
        {"answers",
         {{"decision",
           {{"type", "choice"}, {"choice", "stage-000"}, {"confidence", 0.9}, {"probabilities", probabilities}}}}}};
    const QByteArray body = QByteArray::fromStdString(answer.dump());
    std::vector<double> reading;
    std::vector<double> checking;
    SemanticChoice choice;
    for (int i = 0; i < 2000; ++i) {
        const auto start = Clock::now();
        choice = ZelvoDecisionProvider::choiceFromBody(body, candidates);
        reading.push_back(bench::secondsSince(start) * 1e6);
        const auto checkStart = Clock::now();
        const bool valid = choice.isValid(candidates);
        checking.push_back(bench::secondsSince(checkStart) * 1e6);
        Q_ASSERT(valid);
        // Q_ASSERT disappears in builds without assertions, where the variable would otherwise be
        // unused.
        Q_UNUSED(valid);
    }
    std::printf("decision answer of 255 candidates: %lld bytes\n", static_cast<long long>(body.size()));
    printPercentiles("  decode and validate the answer", reading, "us");
    printPercentiles("  isValid alone", checking, "us");
}

/// Ten presses of the refresh control, `spacingMs` apart, against a relay that answers the quota in `delayMs`;
/// answers the quota requests sent once every press has finished.
int refreshPresses(BenchRelay &relay, int spacingMs, int delayMs)
{
    relay.quotaDelayMs = delayMs;
    relay.quotaRequests = 0;
    BuiltinAIQuotaCenter::Options options;
    options.relayBaseURL = relay.base();
    options.consentGranted = [] { return true; };
    // A new centre for each scenario, so no earlier refresh can influence the count.
    BuiltinAIQuotaCenter quota(options);
    int finished = 0;
    QEventLoop loop;
    // The lambda captures nothing and takes pointers as parameters: parameters are copied into the
    // coroutine's frame, whereas captures would be lost with the closure if it died during a
    // suspension.
    const auto press = [](BuiltinAIQuotaCenter *center, int *count, QEventLoop *owner) -> QCoro::Task<> {
        QCoro::Task<> refreshing = center->refresh(kBenchToken);
        co_await refreshing;
        if (++*count == 10)
            owner->quit();
    };
    for (int index = 0; index < 10; ++index) {
        if (spacingMs == 0) {
            // Called straight from the loop, each press runs up to its first suspension, so all
            // ten begin before control returns to the event loop.
            QCoro::Task<> pressed = press(&quota, &finished, &loop);
        } else {
            // At a spacing of 100 ms the presses fall due at 0, 100, and so on to 900 ms.
            QTimer::singleShot(index * spacingMs, &quota, [&, press] { QCoro::Task<> pressed = press(&quota, &finished, &loop); });
        }
    }
    // If all ten finished without suspending, quit() has already been called on a loop that was
    // not running, and exec() would then never return.
    if (finished < 10)
        loop.exec();
    return relay.quotaRequests;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    BenchRelay relay;
    if (!relay.start())
        return 1;
    benchRelayOverhead(relay, bench::intFromEnvironment("BENCH_RELAY_RUNS", 300));
    benchRelayOverheadOnWorker(relay, bench::intFromEnvironment("BENCH_RELAY_RUNS", 300));
    benchDecisionValidation();
    std::printf("quota requests for 10 presses of refresh (goal: at most 2)\n");
    std::printf("  all within one turn, relay answering in 300 ms:      %d\n", refreshPresses(relay, 0, 300));
    // The last press comes at 900 ms, before a request sent at 0 ms gets its answer at 1,000 ms,
    // so all the presses fall within the first request's wait.
    std::printf("  100 ms apart (within 1 s), relay answering in 1 s:   %d\n", refreshPresses(relay, 100, 1000));
    // Here a request sent at 0 ms is answered at about 300 ms, while later presses are still to
    // come, so this case shows what presses after a finished refresh send.
    std::printf("  100 ms apart (within 1 s), relay answering in 300 ms: %d\n", refreshPresses(relay, 100, 300));
    return 0;
}
