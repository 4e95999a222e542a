// The usage telemetry's and the crash reports' own costs: `record` from 8 threads while the client is live, beside an
// uncontended mutex; the egress gate's cost per request, beside a plain network access manager to the same loopback
// server; the longest GUI-thread turn over 1,000 preference writes that switch usage statistics on and off; and a
// start-up sweep of 20 envelopes of 1 MiB to loopback, beside curl posting the same files. Prints every figure.

#include "bench/bench_figures.h"
#include "bench/bench_turn_probe.h"

#include "kit/base/preferences.h"
#include "kit/crash_reports/crash_report_channel.h"
#include "kit/crash_reports/crash_report_envelope.h"
#include "kit/telemetry/analytics/usage_analytics_client.h"
#include "kit/telemetry/analytics/usage_telemetry_controller.h"
#include "kit/telemetry/egress/egress_gate.h"
#include "kit/telemetry/egress/gated_network_access_manager.h"
#include "kit/telemetry/telemetry_preferences.h"
#include "kit/telemetry/usage_telemetry.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <tuple>
#include <mutex>
#include <thread>
#include <vector>

namespace zelvo::bench {
namespace {

/// An HTTP/1.1 server on 127.0.0.1, on its own thread, that reads each request whole and answers 200 at once.
class TelemetryBenchServer final : public QObject
{
public:
    // The object moves to its own thread and then has `listen` run there. The blocking call
    // returns only when `listen` has finished, so the port is known once construction ends. Such a
    // call would deadlock if made from the server's own thread.
    TelemetryBenchServer()
    {
        moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(this, [this] { listen(); }, Qt::BlockingQueuedConnection);
    }
    // The order matters: the server is deleted first, while its thread still runs an event loop to
    // take the call, then the thread is stopped and waited for. A QThread must not be destroyed
    // while it is running.
    ~TelemetryBenchServer() override
    {
        // Qt sockets and servers belong to the thread that made them, so the deletion happens
        // there. The accepted sockets are children of the server and go with it.
        QMetaObject::invokeMethod(this, [this] { delete m_server; m_server = nullptr; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path)); }

private:
    void listen()
    {
        // Made here and not in the constructor's own code, so that it belongs to the server's
        // thread.
        m_server = new QTcpServer;
        // Port 0 lets the system choose a free one, so the real number has to be asked for
        // afterwards.
        m_server->listen(QHostAddress::LocalHost, 0);
        m_port = m_server->serverPort();
        // With the server as context object, the handler runs on the server's thread and is
        // disconnected when the server is deleted.
        QObject::connect(m_server, &QTcpServer::newConnection, m_server, [this] {
            // One signal can stand for several waiting connections, hence the loop until none is
            // left.
            while (QTcpSocket *socket = m_server->nextPendingConnection()) {
                // Each connection has its own buffer, owned by the handler that captures it. It
                // keeps a partly received request until the next read brings the rest.
                auto buffer = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, buffer] {
                    buffer->append(socket->readAll());
                    // One read may hold several requests or only a piece of one. Whole requests
                    // are answered in turn, and the loop ends as soon as the remainder is
                    // incomplete.
                    for (;;) {
                        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
                        if (headEnd < 0)
                            return;
                        qsizetype length = 0;
                        // Lower case, because header names may be written in either case. The
                        // blank line is not included, so the last header has no '\r' after it.
                        const QByteArray head = buffer->left(headEnd).toLower();
                        // The 15 is the length of "content-length:". From "content-length: 512"
                        // the text after it is trimmed and read as 512. Without the header the
                        // length stays 0 and the request is taken to have no body.
                        if (const qsizetype at = head.indexOf("content-length:"); at >= 0)
                            length = head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                        // The 4 is the blank line's "\r\n\r\n". With a head of 200 bytes and a
                        // body of 512, nothing is answered until 716 bytes are there.
                        if (buffer->size() < headEnd + 4 + length)
                            return;
                        // Removes just this request, so the buffer then starts with the next one.
                        buffer->remove(0, headEnd + 4 + length);
                        // The zero length tells the client that the answer is complete, so the
                        // connection can stay open for further requests.
                        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QThread m_thread;
    QTcpServer *m_server = nullptr;
    quint16 m_port = 0;
};

// Blocks until the client reports that it has settled, while this thread goes on handling events.
// The quit is queued, so it also works when the callback comes from another thread or before
// `exec` has started; a direct quit before `exec` would be lost.
void telemetryBenchSettle(UsageTelemetryController &controller)
{
    QEventLoop loop;
    controller.client().whenSettled([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    loop.exec();
}

// Times the recording alone, then the time until the client has settled, then the same number of
// plain mutex locks as a yardstick.
void benchRecord(const QString &folder, const TelemetryBenchServer &server)
{
    const int perThread = intFromEnvironment("ZELVO_BENCH_TELEMETRY_RECORDS", 20000);
    constexpr int threads = 8;
    Preferences prefs(QDir(folder).filePath(QStringLiteral("record.conf")));
    // Consent is stored before the controller is made, so it finds usage statistics switched on
    // when it starts.
    prefs.setValue(QString::fromLatin1(TelemetryPreferences::shareUsageStatisticsKey), true);
    UsageTelemetryController::Environment env;
    env.appID = QStringLiteral("0F6A3C1E-6B7D-4C38-9D2A-5E4B7C1A2F90");
    env.endpoint = server.url(QStringLiteral("/signals"));
    env.defaults = &prefs;
    env.cacheFilePath = QDir(folder).filePath(QStringLiteral("telemetrysignalcache"));
    env.suiteDirectory = folder;
    // One hour in milliseconds, so that the periodic transmission does not fall into a short run.
    env.transmitIntervalMs = 3600 * 1000;
    // The gate and the preferences are handed over as pointers. Both are declared before the
    // controller and therefore outlive it.
    EgressGate gate;
    env.gate = &gate;
    UsageTelemetryController controller(env);
    controller.start();

    // Built once and shared by all the threads, so the cost of making an event is not measured.
    const UsageEvent event = UsageEvent::planExecuted(UsageEvent::PlanKind::Apply, UsageEvent::CountBucket::OneToNine,
                                                      UsageEvent::PlanOutcome::Applied);
    std::vector<std::thread> workers;
    // Taken before the threads start, so creating and joining them is part of the wall time.
    const auto start = Clock::now();
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < perThread; ++i)
                UsageTelemetry::record(event);
        });
    for (std::thread &worker : workers)
        worker.join();
    // Taken when the last `record` call has returned. The figure after the settling below starts
    // from the same moment, so it includes this one.
    const double recordSeconds = secondsSince(start);
    telemetryBenchSettle(controller);
    const double cachedSeconds = secondsSince(start);
    // `record` is a static call that works without a controller at hand, so the installed client
    // is taken away before the controller goes out of scope.
    UsageTelemetry::install(nullptr);

    std::mutex mutex;
    // Equal to the number of events recorded, 160,000 by default, so both figures can be divided
    // by it.
    const int locks = threads * perThread;
    const auto lockStart = Clock::now();
    for (int i = 0; i < locks; ++i) {
        std::lock_guard lock(mutex);
        // An empty instruction that the compiler must assume touches memory, so it can't drop or
        // merge the rounds of the loop.
        asm volatile("" ::: "memory");
    }
    const double lockSeconds = secondsSince(lockStart);
    std::printf("record, 8 threads x %d while live: %.0f ns per event on the caller (wall %.3f s; %.3f s until the "
                "client had cached all); uncontended mutex: %.1f ns per lock\n",
                perThread, recordSeconds / locks * 1e9, recordSeconds, cachedSeconds, lockSeconds / locks * 1e9);
}

// Sends the requests one after another, each only after the previous one has finished, and returns
// the median time in milliseconds.
double telemetryBenchPosts(QNetworkAccessManager &manager, const QUrl &url, int count)
{
    const QByteArray body(512, 'x');
    std::vector<double> each;
    for (int i = 0; i < count; ++i) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        // Starts before `post`, so what the manager does inside that call counts as well.
        const auto start = Clock::now();
        QNetworkReply *reply = manager.post(request, body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // A reply that has finished already will not signal again, and the loop would then wait
        // for ever.
        if (!reply->isFinished())
            loop.exec();
        each.push_back(secondsSince(start) * 1000);
        // A failed request is reported but its time stays among the samples, so the printed
        // failures have to be read along with the figures.
        if (reply->error() != QNetworkReply::NoError)
            std::printf("  request failed: %d\n", int(reply->error()));
        reply->deleteLater();
    }
    return median(each);
}

// Sends the same posts through both kinds of manager to the same server, so that the difference is
// what the gate adds.
void benchGate(const TelemetryBenchServer &server)
{
    const int count = intFromEnvironment("ZELVO_BENCH_TELEMETRY_REQUESTS", 400);
    const QUrl url = server.url(QStringLiteral("/signals"));
    EgressGate gate;
    gate.open(3);
    GatedNetworkAccessManager gated(3, &gate);
    QNetworkAccessManager plain;
    // Warm both connections first.
    telemetryBenchPosts(gated, url, 5);
    telemetryBenchPosts(plain, url, 5);
    // Interleaved rounds, so that neither side has the machine's quieter moments to itself.
    std::vector<double> gatedRounds;
    std::vector<double> plainRounds;
    for (int round = 0; round < 8; ++round) {
        // The count is per side: 400 requests make eight rounds of 50 through the gate and 50
        // without it.
        gatedRounds.push_back(telemetryBenchPosts(gated, url, count / 8));
        plainRounds.push_back(telemetryBenchPosts(plain, url, count / 8));
    }
    // A median of the rounds' medians, so one disturbed round hardly moves the result.
    const double gatedMs = median(gatedRounds);
    const double plainMs = median(plainRounds);
    std::printf("gate, %d requests to loopback: %.3f ms median through the gate, %.3f ms plain (gate's cost %.3f ms, "
                "goal under 1 ms)\n",
                count, gatedMs, plainMs, gatedMs - plainMs);
}

// Runs the same 1,000 writes twice with the controller alive, once on the consent key and once on
// a key of no interest to it.
void benchPreferenceWrites(const QString &folder, const TelemetryBenchServer &server)
{
    Preferences prefs(QDir(folder).filePath(QStringLiteral("writes.conf")));
    UsageTelemetryController::Environment env;
    env.appID = QStringLiteral("0F6A3C1E-6B7D-4C38-9D2A-5E4B7C1A2F90");
    env.endpoint = server.url(QStringLiteral("/signals"));
    env.defaults = &prefs;
    env.cacheFilePath = QDir(folder).filePath(QStringLiteral("writes-cache"));
    env.suiteDirectory = folder;
    EgressGate gate;
    env.gate = &gate;
    UsageTelemetryController controller(env);
    controller.start();
    // Each call makes its own probe, so the longest turn of the first series does not carry over
    // into the second.
    const auto writes = [&prefs](const QString &key) {
        TurnProbe probe;
        const auto start = Clock::now();
        for (int i = 0; i < 1000; ++i) {
            // Even rounds write true and odd ones false, so every write changes the value set by
            // the one before. The last round, 999, leaves it false.
            prefs.setValue(key, i % 2 == 0);
            // Events are handled after each write, so the thousand writes do not pile up into one
            // long turn.
            QCoreApplication::processEvents();
        }
        return std::tuple{probe.longestMilliseconds(), probe.longestCpuMilliseconds(), secondsSince(start)};
    };
    // Each write of the consent key switches the client: live, then inert and purged, and so on. Beside it the same
    // writes of a key nobody watches: what the store itself costs.
    const auto [switchingLongest, switchingCpu, switchingSeconds] =
        writes(QString::fromLatin1(TelemetryPreferences::shareUsageStatisticsKey));
    const auto [plainLongest, plainCpu, plainSeconds] = writes(QStringLiteral("bench.unwatched"));
    // Waits for the work the switching has started, so the client has settled before it is taken
    // down and the generation is printed.
    telemetryBenchSettle(controller);
    UsageTelemetry::install(nullptr);
    std::printf("1,000 preference writes switching usage statistics: longest GUI-thread turn %.2f ms (%.2f ms CPU; "
                "goal under 16 ms), %.3f s in all, generation %lld; 1,000 writes of an unwatched key: longest turn "
                "%.2f ms (%.2f ms CPU), %.3f s\n",
                switchingLongest, switchingCpu, switchingSeconds, static_cast<long long>(controller.gateGeneration()),
                plainLongest, plainCpu, plainSeconds);
}

// Both senders post the same 20 files. The sweep's folder is filled beforehand, and the files
// still there at the end are counted.
void benchSweep(const QString &folder, const TelemetryBenchServer &server)
{
    const QString data = QDir(folder).filePath(QStringLiteral("sweep"));
    // Lies under the folder that the channel gets as its directory further down; the two have to
    // agree for the sweep to find the files.
    const QString pending = QDir(data).filePath(QStringLiteral("CrashReports/pending"));
    QDir().mkpath(pending);
    // Envelopes just under the cap: a crash payload padded to fill it.
    const QByteArray filler(CrashReportChannel::defaultMaxEnvelopeBytes - 600, 'a');
    const QByteArray payload = "{\"crashDiagnostics\":[{\"pad\":\"" + filler + "\"}]}";
    // Both results are dereferenced unchecked, so the payload has to stay acceptable to
    // `crashPayload` and within the size that `make` allows.
    const QByteArray envelope = *CrashReportEnvelope::make(*CrashReportEnvelope::crashPayload(payload),
                                                           AppIdentity{"ai.zelvo.app", "1.0.0", "1"},
                                                           QDateTime::currentDateTimeUtc(), "x86_64", "6.1.0");
    QStringList files;
    for (int i = 0; i < 20; ++i) {
        // The seconds field keeps the names apart, since the last digit of the identifier repeats
        // after ten: files 7 and 17 both end in "F97", but have "00-07Z" and "00-17Z" before it.
        const QString file = QDir(pending).filePath(QStringLiteral("2026-01-01T00-00-%1Z-%2.json")
                                                        .arg(i, 2, 10, QLatin1Char('0'))
                                                        .arg(QStringLiteral("0F6A3C1E-6B7D-4C38-9D2A-5E4B7C1A2F9%1")
                                                                 .arg(i % 10)));
        // Goes out of scope at the end of each round, which flushes and closes the file before
        // anything reads it.
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(envelope);
        files << file;
    }
    // curl first, while the files are there.
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    // Stays at -1 when curl is not installed, and is then printed as such.
    double curlSeconds = -1;
    if (!curl.isEmpty()) {
        const auto start = Clock::now();
        for (const QString &file : std::as_const(files)) {
            QProcess process;
            // The "@" makes curl read the body from the file, and "--data-binary" sends it
            // unchanged. The answer is thrown away.
            process.start(curl, {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                 QStringLiteral("-H"), QStringLiteral("Content-Type: application/json"),
                                 QStringLiteral("--data-binary"), QLatin1Char('@') + file,
                                 server.url(QStringLiteral("/api/crash-reports")).toString()});
            // The next process starts only when this one has ended or 30 seconds have passed, so
            // the posts do not overlap.
            process.waitForFinished(30000);
        }
        curlSeconds = secondsSince(start);
    }
    CrashReportChannel::Options options;
    options.directory = data;
    // Always true, so the sweep does not depend on any stored preference.
    options.isSharingEnabled = [] { return true; };
    options.identity = AppIdentity{"ai.zelvo.app", "1.0.0", "1"};
    options.endpoint = server.url(QStringLiteral("/api/crash-reports"));
    CrashReportChannel channel(std::move(options));
    QEventLoop loop;
    const auto start = Clock::now();
    // The queued quit lets the completion come from any thread, or even before the loop below is
    // entered.
    channel.startupSweep([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    loop.exec();
    const double sweepSeconds = secondsSince(start);
    // The folder is listed after the sweep has completed, so the count shows what it did not
    // clear.
    std::printf("sweep of 20 x %lld bytes to loopback: %.3f s (%d files left); curl of the same files, one process "
                "each: %.3f s\n",
                static_cast<long long>(envelope.size()), sweepSeconds, int(QDir(pending).entryList(QDir::Files).size()),
                curlSeconds);
}

} // namespace
} // namespace zelvo::bench

int main(int argc, char **argv)
{
    // Only a default: a platform chosen by the caller is kept. It must be set before QApplication
    // is made.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    // Shared by all four benchmarks. Being declared last, it is shut down first, while the
    // application object still exists.
    const zelvo::bench::TelemetryBenchServer server;
    // The benchmarks share one temporary folder and keep apart by file name, such as "record.conf"
    // and "writes.conf".
    zelvo::bench::benchRecord(dir.path(), server);
    zelvo::bench::benchGate(server);
    zelvo::bench::benchPreferenceWrites(dir.path(), server);
    zelvo::bench::benchSweep(dir.path(), server);
    return 0;
}
