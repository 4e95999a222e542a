// `kitctl relay quota` run as a process against a scripted relay on 127.0.0.1.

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

// A plain C string, converted where it is used: to QString for the environment and to QByteArray
// for the header comparison.
const char *const kRelayQuotaTestToken = "0f8fad5b-d9cb-469f-a165-70867728950e";

// Standard error stays unparsed, for failure messages and for the search for the token.
struct RelayQuotaRun
{
    int status = -1;
    json out;
    QByteArray standardError;
};

/// Runs `kitctl relay quota …` while this process's event loop turns, so that the fake relay here can answer.
RelayQuotaRun runRelayQuota(const QStringList &args, const QString &relay)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // An empty address removes the variable altogether, so a relay set in the tester's own
    // environment cannot take its place.
    if (relay.isEmpty())
        environment.remove(QStringLiteral("ZELVO_RELAY_BASE_URL"));
    else
        environment.insert(QStringLiteral("ZELVO_RELAY_BASE_URL"), relay);
    environment.insert(QStringLiteral("RELAY_QUOTA_TEST_TOKEN"), QString::fromLatin1(kRelayQuotaTestToken));
    process.setProcessEnvironment(environment);
    // The fake relay answers from this thread, so waiting has to keep events moving; a blocking
    // wait would leave the child without a reply. The timer bounds the wait to one minute.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start(test::kitctlPath(), QStringList{QStringLiteral("relay"), QStringLiteral("quota")} + args);
    // No input is needed; closing the channel gives the child an end of file in case it reads.
    process.closeWriteChannel();
    // If the child is already known to have stopped, its finished signal will not come again and
    // the loop would only end with the timer.
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    EXPECT_EQ(process.state(), QProcess::NotRunning);
    const QByteArray out = process.readAllStandardOutput();
    return {process.exitCode(), json::parse(out.toStdString(), nullptr, false), process.readAllStandardError()};
}

class RelayQuotaCommand : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    QString prefs(bool consented)
    {
        // Separate names keep the two settings apart, since QSettings would otherwise add to a
        // file that already exists.
        const QString path = dir.filePath(consented ? QStringLiteral("yes.conf") : QStringLiteral("no.conf"));
        QSettings settings(path, QSettings::IniFormat);
        if (consented)
            settings.setValue(QStringLiteral("ai.builtin.consent.accepted"), true);
        // The child reads the file from disk, so the values must be written out before the path is
        // handed over.
        settings.sync();
        return path;
    }

    // Also writes the preferences file, through prefs(), so it must be called before the run that
    // is to read it.
    QStringList args(bool consented, int refreshes = 1)
    {
        return {QStringLiteral("--token-env"), QStringLiteral("RELAY_QUOTA_TEST_TOKEN"), QStringLiteral("--prefs"),
                prefs(consented), QStringLiteral("--refreshes"), QString::number(refreshes)};
    }

    test::TempDir dir;
    FakeChatServer server;
};

TEST_F(RelayQuotaCommand, ThreeRefreshesAtOnceSendTwoRequests)
{
    // A handler answers whatever number of requests arrives, so a third one would be counted by
    // the check below and not fail for lack of a queued reply.
    server.setHandler([](const FakeChatServer::Request &) {
        FakeChatServer::Reply reply = FakeChatServer::Reply::withStatus(
            200, R"({"identityKind":"installation","creditsGranted":100,"creditsUsed":40,"creditsRemaining":60,)"
                 R"("exhausted":false,"poolExhausted":false,"month":"2026-12","gift":null})");
        // Holds the first request open for 50 ms, long enough for the other refreshes to be asked
        // for while it is still under way.
        reply.delayMs = 50;
        return reply;
    });
    const RelayQuotaRun run = runRelayQuota(args(true, 3), server.url(QStringLiteral("/v1")));
    ASSERT_EQ(run.status, 0) << run.standardError.toStdString();
    // The first refresh sends a request at once; the two asked for meanwhile share one that
    // follows it. Three refreshes thus make two requests, by the command's own count and by the
    // relay's.
    EXPECT_EQ(run.out["requestsSent"], 2);
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(server.requests().first().headers.value("authorization"), QByteArray("Bearer ") + kRelayQuotaTestToken);
    EXPECT_EQ(run.out["last"]["state"], "available");
    EXPECT_EQ(run.out["last"]["snapshot"]["creditsRemaining"], 60);
    // The report has "gift":null, and the snapshot reads that as a gift already granted.
    EXPECT_EQ(run.out["last"]["snapshot"]["initialGift"], "granted");
    // The states show the same merging: one loading and available pair for each request sent, so
    // two pairs after idle and not three.
    const json expected = json::array({"idle", "loading", "available", "loading", "available"});
    json names = json::array();
    // Only the names are collected, because the entries may carry more, such as the snapshot in
    // "last".
    for (const json &state : run.out["states"])
        names.push_back(state["state"]);
    EXPECT_EQ(names, expected);
    // The token is in no output.
    EXPECT_EQ(run.out.dump().find(kRelayQuotaTestToken), std::string::npos);
    EXPECT_FALSE(run.standardError.contains(kRelayQuotaTestToken));
}

TEST_F(RelayQuotaCommand, WithoutConsentOrWithoutRelayNothingIsSent)
{
    // The relay address is valid here, so consent alone holds the request back. That is a state to
    // report and not a failure of the command, hence status 0.
    const RelayQuotaRun gated = runRelayQuota(args(false), server.url(QStringLiteral("/v1")));
    ASSERT_EQ(gated.status, 0) << gated.standardError.toStdString();
    // Comparing the whole object also shows that no snapshot or other field comes with this state.
    EXPECT_EQ(gated.out["last"], (json{{"state", "consentRequired"}}));
    EXPECT_EQ(gated.out["requestsSent"], 0);

    // Consent is stored this time and two refreshes are asked for, yet without an address the
    // state is "failed" and nothing is sent.
    const RelayQuotaRun unconfigured = runRelayQuota(args(true, 2), QString());
    ASSERT_EQ(unconfigured.status, 0) << unconfigured.standardError.toStdString();
    EXPECT_EQ(unconfigured.out["relayConfigured"], false);
    EXPECT_EQ(unconfigured.out["last"], (json{{"state", "failed"}}));
    EXPECT_EQ(unconfigured.out["requestsSent"], 0);

    // A relay address that would send the token in clear to another machine counts as none.
    const RelayQuotaRun refused = runRelayQuota(args(true), QStringLiteral("http://relay.example.com/v1"));
    // Plain http is accepted for the scripted relay on this machine but not for another host, and
    // the result is the same as with no address.
    EXPECT_EQ(refused.out["relayConfigured"], false);
    EXPECT_EQ(refused.out["last"], (json{{"state", "failed"}}));
    EXPECT_TRUE(server.requests().isEmpty());

    // Leaving out --token-env is a usage error, status 2, and not a failed refresh, which ends
    // with 0 above.
    EXPECT_EQ(runRelayQuota({QStringLiteral("--prefs"), prefs(true)}, QString()).status, 2);
}

} // namespace
} // namespace zelvo
