// `kitctl telemetry` and `kitctl crash` as processes: the event vocabulary, one request through the egress gate,
// and a crash-report channel sending to a fake receiver on 127.0.0.1.

#include "tests/tools/kitctl/kitctl_path.h"

#include "tests/support/fake_chat_server.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;
using test::FakeChatServer;

// Result of one finished run. The -1 is no exit code the tests accept, and a run fills both fields
// at once from the process's exit code and standard output.
struct TelemetryRun
{
    int status = -1;
    // Standard output read as one JSON document; a discarded value if it was empty or not JSON,
    // which equals none of the expected documents.
    json out;
};

// The fake server answers on this thread, so the run is awaited with the event loop turning.
TelemetryRun runKitctlTelemetry(const QStringList &args, const QByteArray &input = {})
{
    QProcess process;
    process.start(test::kitctlPath(), args);
    EXPECT_TRUE(process.waitForStarted(10000));
    // The whole input goes in first and the channel is then closed, so a command reading standard
    // input to its end gets that end instead of waiting for the timeout.
    process.write(input);
    process.closeWriteChannel();
    EXPECT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000));
    // Parsing with exceptions off turns bad output into a discarded value, so a broken run shows
    // up as a failed expectation with its status rather than as a throw out of the helper.
    return {process.exitCode(), json::parse(process.readAllStandardOutput().toStdString(), nullptr, false)};
}

TEST(TelemetryCommand, EventsPrintTheirSignalAndParameters)
{
    // Arguments after `telemetry`, with the exact document they must print. JSON objects compare
    // by key, so the order of the options does not matter. The signal list is an array, so there
    // the order is checked too. In the `bucket` row the count of -1 comes back unchanged while its
    // bucket is "0".
    const struct
    {
        QStringList args;
        json out;
    } cases[] = {
        {{"event", "plan_executed", "--kind", "export", "--bucket", "100+", "--status", "rolled_back"},
         {{"signal", "plan_executed"}, {"parameters", {{"bucket", "100+"}, {"kind", "export"}, {"status", "rolled_back"}}}}},
        {{"event", "app_launched", "--launch", "cold"},
         {{"signal", "app_launched"}, {"parameters", {{"launch", "cold"}}}}},
        {{"event", "space_created"}, {{"signal", "space_created"}, {"parameters", json::object()}}},
        {{"bucket", "-1"}, {{"count", -1}, {"bucket", "0"}}},
        {{"signals"}, {"app_launched", "onboarding_completed", "space_created", "plan_executed", "ai_request_completed"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(u' ').toStdString());
        const TelemetryRun run = runKitctlTelemetry(QStringList{QStringLiteral("telemetry")} + c.args);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, c.out);
    }
    // The status words are a closed vocabulary in snake case: `rolled_back` passed in the table
    // above, and the same word as `rolledBack` has to end in a non-zero exit code.
    EXPECT_NE(runKitctlTelemetry({"telemetry", "event", "plan_executed", "--kind", "export", "--bucket", "100+",
                                  "--status", "rolledBack"})
                  .status,
              0);
}

// Consent is given and withdrawn within one process. A signal is recorded in each of the three
// phases, and the one recorded between the two `set` operations is the one that may reach the
// server.
TEST(TelemetryCommand, RunGoesLiveOnConsentAndInertWhenItIsRevoked)
{
    FakeChatServer server;
    ASSERT_TRUE(server.start());
    server.setHandler([](const FakeChatServer::Request &) { return FakeChatServer::Reply::withStatus(202); });
    test::TempDir dir;
    const QString cache = dir.filePath(QStringLiteral("telemetrysignalcache"));
    // This test drives the process itself, because the helper parses the output as a single
    // document and three lines of JSON would not parse as one.
    QProcess process;
    process.start(test::kitctlPath(),
                  {"telemetry", "run", "--prefs", dir.filePath(QStringLiteral("prefs.conf")), "--endpoint",
                   server.url(QStringLiteral("/signals")), "--app-id", "0F6A3C1E-6B7D-4C38-9D2A-5E4B7C1A2F90",
                   "--cache", cache});
    ASSERT_TRUE(process.waitForStarted(10000));
    // One operation per line, taken in order. Both `space_created` records are followed by a
    // flush, so their absence from the server is due to the missing consent and not to a batch
    // still waiting to go out.
    process.write(R"({"op":"start"}
{"op":"record","signal":"space_created"}
{"op":"flush"}
{"op":"state"}
{"op":"set","key":"telemetry.shareUsageStatistics","value":true}
{"op":"state"}
{"op":"record","signal":"app_launched","parameters":{"launch":"cold"}}
{"op":"flush"}
{"op":"set","key":"telemetry.shareUsageStatistics","value":false}
{"op":"record","signal":"space_created"}
{"op":"flush"}
{"op":"state"}
)");
    process.closeWriteChannel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000));
    EXPECT_EQ(process.exitCode(), 0);
    // Of the twelve operations the three `state` ones print a line. Without trimmed() the final
    // newline would add an empty fourth entry to the split.
    const QList<QByteArray> lines = process.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    // The generation counts up when consent makes the sender live, from 0 to 1. Revoking consent
    // leaves it at 1 and changes the state alone.
    EXPECT_EQ(json::parse(lines[0].toStdString()), (json{{"state", "idle"}, {"generation", 0}}));
    EXPECT_EQ(json::parse(lines[1].toStdString()), (json{{"state", "live"}, {"generation", 1}}));
    EXPECT_EQ(json::parse(lines[2].toStdString()), (json{{"state", "inert"}, {"generation", 1}}));
    // Three signals were recorded and three flushes asked for, yet one request arrives, holding
    // nothing but the signal recorded while live.
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_EQ(json::parse(server.requests().front().body.toStdString())["signals"],
              json::parse(R"([{"name":"app_launched","parameters":{"launch":"cold"}}])"));
    // After the revocation no cache file may be left at the path that was passed with --cache.
    EXPECT_FALSE(QFileInfo::exists(cache));
}

TEST(TelemetryCommand, TheGateCancelsAnOlderGenerationWithoutAConnection)
{
    FakeChatServer server;
    ASSERT_TRUE(server.start());
    server.setHandler([](const FakeChatServer::Request &) { return FakeChatServer::Reply::withStatus(200, "{}"); });
    const QString url = server.url(QStringLiteral("/signals"));
    // The gate is open for generation 2 while the request belongs to generation 1, so it is
    // cancelled. The status of 0 stands for no HTTP answer at all.
    const TelemetryRun older = runKitctlTelemetry({"telemetry", "gate", "--url", url, "--open", "2", "--generation", "1"});
    EXPECT_EQ(older.out, (json{{"admitted", false}, {"error", "OperationCanceledError"}, {"status", 0}}));
    EXPECT_EQ(runKitctlTelemetry({"telemetry", "gate", "--url", url, "--open", "1", "--inert"}).out["admitted"], false);
    // Counting connections shows that both refusals came before a socket was opened. The next run
    // uses the same server and address with matching generations, which rules out a bad address as
    // the reason for the zero.
    EXPECT_EQ(server.connectionCount(), 0);
    const TelemetryRun open = runKitctlTelemetry({"telemetry", "gate", "--url", url, "--open", "2", "--generation", "2"});
    EXPECT_EQ(open.out, (json{{"admitted", true}, {"error", "none"}, {"status", 200}}));
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST(CrashCommand, AReceivedCrashIsSentAndTheSweepDropsWhatIsNoEnvelope)
{
    FakeChatServer server;
    ASSERT_TRUE(server.start());
    server.setHandler([](const FakeChatServer::Request &) { return FakeChatServer::Reply::withStatus(201); });
    test::TempDir dir;
    // Shared by both crash runs, so the sweep works on the directory that `receive` wrote to and
    // would send to the same server.
    const QStringList common{"--dir", dir.path(), "--endpoint", server.url(QStringLiteral("/api/crash-reports"))};
    const TelemetryRun received =
        runKitctlTelemetry(QStringList{"crash", "receive", "--share", "1", "--now", "2025-01-31T08:15:30Z"} + common,
                           "{\"crashDiagnostics\":[{\"signal\":11}]}");
    ASSERT_EQ(received.status, 0);
    EXPECT_EQ(received.out["outcome"], "persisted");
    EXPECT_EQ(received.out["uploaded"], true);
    // The file name starts with the time given by --now, its colons turned into hyphens: 08:15:30
    // becomes 08-15-30. What follows the last hyphen is not fixed here.
    EXPECT_TRUE(received.out["file"].get<std::string>().starts_with("2025-01-31T08-15-30Z-"));
    ASSERT_EQ(server.requests().size(), 1);
    // The temporary directory stands for a user's local path, which must not leave the machine
    // inside a report.
    EXPECT_FALSE(server.requests().front().body.contains(dir.path().toUtf8()));

    // Readable JSON with a plausible file name but without the shape of a report. The sweep must
    // drop it unsent: nothing is pending afterwards and the request count stays at 1.
    dir.writeFile(QStringLiteral("CrashReports/pending/2025-01-01T00-00-00Z-X.json"), "{\"path\":\"/home/x\"}");
    const TelemetryRun swept = runKitctlTelemetry(QStringList{"crash", "sweep", "--share", "1"} + common);
    EXPECT_EQ(swept.out, (json{{"pending", json::array()}}));
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(CrashCommand, ASelftestCrashBecomesOneReportAtThePendingStep)
{
    FakeChatServer server;
    ASSERT_TRUE(server.start());
    server.setHandler([](const FakeChatServer::Request &) { return FakeChatServer::Reply::withStatus(201); });
    test::TempDir dir;
    QProcess crashing;
    crashing.start(test::kitctlPath(), {"crash", "selftest", "--dir", dir.path(), "--signal", "SEGV"});
    // A blocking wait is enough here, since this run is given no endpoint and so needs no answer
    // from the server on this thread.
    ASSERT_TRUE(crashing.waitForFinished(60000));
    EXPECT_NE(crashing.exitCode(), 0);
    // The crash itself only leaves something behind in the directory. This later run turns it into
    // a report and delivers it.
    const TelemetryRun pending = runKitctlTelemetry({"crash", "pending", "--dir", dir.path(), "--endpoint",
                                                     server.url(QStringLiteral("/api/crash-reports")), "--share", "1"});
    EXPECT_EQ(pending.out, (json{{"delivered", 1}, {"pending", json::array()}}));
    ASSERT_EQ(server.requests().size(), 1);
    const json envelope = json::parse(server.requests().front().body.toStdString());
    // The signal was asked for as `SEGV`, and the report carries its full name.
    EXPECT_EQ(envelope["payload"]["crashDiagnostics"][0]["diagnosticMetaData"]["signalName"], "SIGSEGV");
    EXPECT_FALSE(server.requests().front().body.contains(dir.path().toUtf8()));
    // Running the same step again delivers 0, so a delivered report is used up and one crash
    // cannot be sent twice.
    EXPECT_EQ(runKitctlTelemetry({"crash", "pending", "--dir", dir.path(), "--endpoint",
                                  server.url(QStringLiteral("/api/crash-reports")), "--share", "1"})
                  .out["delivered"],
              0);
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace
} // namespace zelvo
