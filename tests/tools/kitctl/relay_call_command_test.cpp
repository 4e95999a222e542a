// `kitctl relay decide` and `kitctl relay complete` run as processes against a scripted relay on 127.0.0.1.

#include "tests/support/fake_chat_server.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;
using test::FakeChatServer;
using Reply = FakeChatServer::Reply;

// Kept as a QByteArray so that it can be joined to "Bearer " and searched for in the raw output.
const QByteArray kRelayCallToken = "9a8b7c6d-5e4f-4a3b-8c2d-1e0f9a8b7c6d";

// Standard error stays raw bytes here, because the tests show it on failure and search it for the
// token.
struct RelayCallRun
{
    int status = -1;
    json out;
    QByteArray standardError;
};

/// Runs `kitctl relay …` with the relay at `relayBase` and the token in RELAY_TOKEN, while this process's event loop
/// keeps turning so that the fake relay here can answer.
RelayCallRun runRelayCall(const QStringList &args, const QByteArray &input, const QString &relayBase)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An empty relayBase still sets the variable, to an empty value. That overrides an address
    // inherited from the tester's environment and counts as no relay.
    environment.insert(QStringLiteral("ZELVO_RELAY_BASE_URL"), relayBase);
    environment.insert(QStringLiteral("RELAY_TOKEN"), QString::fromLatin1(kRelayCallToken));
    // Points at a socket that does not exist, which keeps the child away from the real session bus
    // of the desktop running the tests.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    process.setProcessEnvironment(environment);
    // waitForFinished() would block this thread, and the fake relay living in it could not answer
    // the child. The loop serves the relay's sockets until the child finishes.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // Ends the loop after a minute if the child hangs; the state check below then fails the test.
    // With the loop as context, the timer does nothing once the loop is gone.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(test::kitctlPath(), QStringList{QStringLiteral("relay")} + args);
    process.write(input);
    process.closeWriteChannel();
    // A child that failed to start may already have left the running state, and a quit() sent
    // before exec() has no effect. Entering the loop then would wait out the whole minute.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    EXPECT_EQ(process.state(), QProcess::NotRunning) << args.join(u' ').toStdString();
    const QByteArray out = process.readAllStandardOutput();
    return {process.exitCode(), json::parse(out.toStdString(), nullptr, false), process.readAllStandardError()};
}

class RelayCallCommand : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    /// A preferences file, with the consent stored or not.
    QString prefs(bool consented)
    {
        // One file name for each answer, so that a test can use both without the first setting
        // showing up in the second file.
        const QString path = dir.filePath(consented ? QStringLiteral("yes.conf") : QStringLiteral("no.conf"));
        QSettings settings(path, QSettings::IniFormat);
        // Missing consent is modelled by leaving the key out, not by storing false.
        if (consented)
            settings.setValue(QStringLiteral("ai.builtin.consent.accepted"), true);
        settings.setValue(QStringLiteral("ai.service.mode"), QStringLiteral("zelvo"));
        // Writes the file to disk now, since another process is about to read it.
        settings.sync();
        return path;
    }

    FakeChatServer server;
    test::TempDir dir;
};

TEST_F(RelayCallCommand, DecideSendsTheQuestionAndPrintsTheValidatedChoice)
{
    // The choice "b" agrees with its probability, 0.7 against 0.3 for "a", and both names are
    // among the candidates sent, so the answer can pass validation.
    server.enqueue(Reply::withStatus(200, R"({"model":"relay-m","answers":{"decision":{"type":"choice","choice":"b",)"
                                          R"("confidence":0.7,"probabilities":{"a":0.3,"b":0.7}}}})"));
    const RelayCallRun run = runRelayCall({QStringLiteral("decide"), QStringLiteral("--token-env"), QStringLiteral("RELAY_TOKEN")},
                                          R"({"state":"s","instructions":"i","candidates":{"b":"B","a":"A"}})", server.url());
    ASSERT_EQ(run.status, 0) << run.standardError.constData();
    EXPECT_EQ(run.out["choice"], "b");
    EXPECT_EQ(run.out["model"], "relay-m");
    // One successful decision asks for one refresh of the quota.
    EXPECT_EQ(run.out["hooks"]["quotaRefresh"], 1);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().first().path, "/v1/decisions");
    EXPECT_EQ(server.requests().first().headers.value("authorization"), "Bearer " + kRelayCallToken);
    EXPECT_FALSE(run.standardError.contains(kRelayCallToken)) << "the token is never printed";

    // The refusal has no body set here, so its reason travels in the header alone: quota_exhausted
    // becomes builtinQuotaExhausted.
    Reply refusal = Reply::withStatus(402);
    refusal.headers = {{"X-Zelvo-Relay-Error", "quota_exhausted"}};
    server.enqueue(refusal);
    const RelayCallRun refused = runRelayCall({QStringLiteral("decide"), QStringLiteral("--token-env"), QStringLiteral("RELAY_TOKEN")},
                                              R"({"state":"s","instructions":"i","candidates":{"a":"","b":""}})", server.url());
    // The error is read from standard output, where a refused call prints its JSON, together with
    // status 1.
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.out["error"]["case"], "builtinQuotaExhausted");
    EXPECT_EQ(refused.out["hooks"]["quotaNote"], json::array({"builtinQuotaExhausted"}));
    EXPECT_EQ(refused.out["hooks"]["statusReport"], json::array({"builtinQuotaExhausted"}));
}

TEST_F(RelayCallCommand, DecideWithoutARelayIsNotConfiguredAndMalformedInputIsAUsageError)
{
    // Shared by the first two runs, which differ in relay and input. The third run leaves out
    // --token-env and so ends as a usage error.
    const QStringList decide{QStringLiteral("decide"), QStringLiteral("--token-env"), QStringLiteral("RELAY_TOKEN")};
    const RelayCallRun unconfigured = runRelayCall(decide, R"({"state":"s","instructions":"i","candidates":{"a":"","b":""}})", QString());
    EXPECT_EQ(unconfigured.status, 1);
    EXPECT_EQ(unconfigured.out["error"]["case"], "notConfigured");
    // Candidates must be an object of names and descriptions; the plain list here is turned down
    // with status 2 although a relay is available.
    EXPECT_EQ(runRelayCall(decide, R"({"candidates":["a","b"]})", server.url()).status, 2);
    EXPECT_EQ(runRelayCall({QStringLiteral("decide")}, "{}", server.url()).status, 2);
    // None of the three runs may reach the relay, not even the two that were given its address.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(RelayCallCommand, CompleteFollowsTheStoredConsentAndMapsRefusals)
{
    // Only the first request names a feature, so the header checked at the end can come from that
    // one alone.
    const QByteArray requests = R"([{"system":"s","user":"one","intent":"background","feature":"summary"},)"
                                R"({"system":"s","user":"two","intent":"background"}])";
    // --prefs stands last so that the path appended in each run becomes its value.
    const QStringList complete{QStringLiteral("complete"), QStringLiteral("--token-env"), QStringLiteral("RELAY_TOKEN"),
                               QStringLiteral("--prefs")};

    // Without stored consent nothing is sent, and nothing prompts.
    const RelayCallRun declined = runRelayCall(complete + QStringList{prefs(false)}, requests, server.url());
    // The command as a whole succeeds with status 0 even when each request in it is turned down;
    // the failures are listed under results.
    ASSERT_EQ(declined.status, 0) << declined.standardError.constData();
    EXPECT_EQ(declined.out["results"][0]["error"]["case"], "builtinConsentDeclined");
    EXPECT_EQ(declined.out["results"][1]["committed"], false);
    EXPECT_TRUE(server.requests().isEmpty());

    // Replies are queued in the order of the requests: the first is answered, the second is
    // refused as paused. One refusal must not spoil the result before it.
    server.enqueue(Reply::content(QStringLiteral("relayed")));
    Reply refusal = Reply::withStatus(503);
    refusal.headers = {{"X-Zelvo-Relay-Error", "builtin_paused"}};
    server.enqueue(refusal);
    const RelayCallRun consented = runRelayCall(complete + QStringList{prefs(true)}, requests, server.url());
    ASSERT_EQ(consented.status, 0) << consented.standardError.constData();
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas inside would split the macro's arguments.
    EXPECT_EQ(consented.out["results"][0], (json{{"reply", "relayed"}, {"committed", true}}));
    EXPECT_EQ(consented.out["results"][1]["error"]["case"], "builtinPaused");
    // A lower bound, not an exact count. It is an assertion that stops the test, because the lines
    // below index into the list.
    ASSERT_GE(server.requests().size(), 2);
    EXPECT_EQ(server.requests()[0].headers.value("x-zelvo-feature"), "summary");
    // The input names no model, so this value is filled in by the command.
    EXPECT_EQ(server.requests()[0].json().value(QStringLiteral("model")).toString(), QStringLiteral("zelvo/auto"));
}

} // namespace
} // namespace zelvo
