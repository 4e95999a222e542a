// `kitctl decide route|ruv|ruv-router|assembly` run as processes; the Ruv service is a fake on 127.0.0.1.

#include "tests/support/fake_chat_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"
#include "tests/tools/kitctl/kitctl_path.h"

#include <QSettings>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace zelvo {
namespace {

using nlohmann::json;
using test::FakeChatServer;

// The question used throughout. Its two candidates, `draft` and `done`, are the keys that the
// scripted probabilities refer to.
const json kDecideRequest = {{"state", "file: plan.md"},
                             {"instructions", "Which stage?"},
                             {"candidates", {{"draft", "Being written"}, {"done", "Finished"}}}};

// Scripted service answer choosing `done`. The probability of `draft` is the remainder: the
// default gives 0.9 and 0.1, while 1.2 gives 1.2 and -0.2, which still add up to 1 but lie outside
// the range of a probability. The confidence is set separately, so a case can be unconfident or
// invalid on its own.
json decideAnswer(double confidence, double done = 0.9)
{
    return {{"answer",
             {{"choice", "done"},
              {"confidence", confidence},
              {"probabilities", {{"done", done}, {"draft", 1.0 - done}}},
              {"model", "m-1"}}}};
}

// Runs one `decide` subcommand with the JSON text as its input. The variable named last is the one
// the Ruv tests hand to --key-env.
test::SkillsRun decide(const QStringList &args, const json &input)
{
    return test::runGroup(QStringLiteral("decide"), args, input.dump(), QStringLiteral("RUV_TEST_KEY"));
}

TEST(DecideCommandTest, RouteRunsTheRouterOverTheScriptedServices)
{
    const struct
    {
        const char *name;
        json primary;
        json backup;
        // The key that the output must contain: `choice` for a decision, `none` when no service
        // gave a usable one, `error` when the routing was broken off.
        const char *outcome;
        // The services in the order they were asked. It tells a backup that was skipped from one
        // that was asked and failed.
        json asked;
        // Ending without a choice is still a normal result with status 0; only an error gives 1.
        int status;
    } cases[] = {
        {"a confident answer", decideAnswer(0.9), decideAnswer(0.85), "choice", {"primary"}, 0},
        {"unconfident: the backup is not asked", decideAnswer(0.7), decideAnswer(0.9), "none", {"primary"}, 0},
        {"invalid: the backup is asked", decideAnswer(0.9, 1.2), decideAnswer(0.9), "choice", {"primary", "backup"}, 0},
        {"a failure falls back", {{"error", "rateLimited"}}, decideAnswer(0.9), "choice", {"primary", "backup"}, 0},
        {"both fail", {{"error", "unavailable"}}, {{"error", "network"}, {"detail", "reset"}}, "none",
         {"primary", "backup"}, 0},
        {"a quota refusal ends it", {{"error", "builtinQuotaExhausted"}}, decideAnswer(0.9), "error", {"primary"}, 1},
        {"cancelled during the call", {{"cancel", true}, {"error", "unavailable"}}, decideAnswer(0.9), "error",
         {"primary"}, 1},
        {"no services", nullptr, nullptr, "none", json::array(), 0},
    };
    // The rows set out when the backup gets its turn. An invalid answer or an ordinary failure
    // passes the question on. A valid answer with a confidence of 0.7 does not, although the
    // backup would have answered with 0.9. A quota refusal and a cancellation end the routing at
    // once, even with a willing backup.
    for (const auto &c : cases) {
        const test::SkillsRun run =
            decide({QStringLiteral("route")}, {{"request", kDecideRequest}, {"primary", c.primary}, {"backup", c.backup}});
        EXPECT_EQ(run.status, c.status) << c.name;
        // Indexing a const JSON value that is not an object throws, so the test stops here before
        // it reads `asked`.
        ASSERT_TRUE(run.out.is_object()) << c.name;
        EXPECT_TRUE(run.out.contains(c.outcome)) << c.name << ": " << run.out.dump();
        EXPECT_EQ(run.out["asked"], c.asked) << c.name;
    }
    // The table checks only that an error is present; these two runs check which one. They also
    // leave the backup out of the input altogether, where the table passes null for a service that
    // is absent.
    const test::SkillsRun refused = decide({QStringLiteral("route")},
                                           {{"request", kDecideRequest}, {"primary", {{"error", "builtinQuotaExhausted"}}}});
    EXPECT_EQ(refused.out["error"]["case"], "builtinQuotaExhausted");
    const test::SkillsRun cancelled =
        decide({QStringLiteral("route")}, {{"request", kDecideRequest}, {"primary", {{"cancel", true}}}});
    // Cancelling is reported as a case of its own, here with no scripted error beside it.
    EXPECT_EQ(cancelled.out["error"]["case"], "cancelled");
}

TEST(DecideCommandTest, RouteRefusesAMalformedCase)
{
    // One input has no request, one names an unknown error, and one has an answer with a choice
    // but no confidence, probabilities or model. Status 2 marks input that could not be used, as
    // opposed to the 1 of a routing that ended in an error.
    for (const json &input : {json{{"primary", decideAnswer(0.9)}},
                              json{{"request", kDecideRequest}, {"primary", {{"error", "noSuchCase"}}}},
                              json{{"request", kDecideRequest}, {"primary", {{"answer", {{"choice", "done"}}}}}}}) {
        EXPECT_EQ(decide({QStringLiteral("route")}, input).status, 2) << input.dump();
    }
}

// For the tests that talk to a Ruv endpoint: starts the fake server and points the program at it
// before each test.
class DecideRuvCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // Both endpoints get the address of the fake, so a test may choose either of them without
        // a request going to the real service.
        env.set("ZELVO_RUV_TESSARY_BASE_URL", server.url(QString()).toUtf8());
        env.set("ZELVO_RUV_CLOUDFLARE_BASE_URL", server.url(QString()).toUtf8());
    }

    FakeChatServer server;
    test::ScopedEnv env;
};

TEST_F(DecideRuvCommandTest, AsksTheServiceWithTheKeyFromTheEnvironment)
{
    // Shaped like the Cloudflare reply, with the choice nested under result, answers and decision.
    // The command's output lifts `choice` and `model` to the top level.
    server.enqueue(FakeChatServer::Reply::withStatus(
        200, R"({"success":true,"result":{"model":"ruv-1.13.0","answers":{"decision":{"type":"choice",)"
             R"("choice":"done","confidence":0.9,"probabilities":{"done":0.9,"draft":0.1}}}}})"));
    const QString account = QStringLiteral("0123456789abcdef0123456789abcdef");
    const test::SkillsRun run = decide({QStringLiteral("ruv"), QStringLiteral("--endpoint"), QStringLiteral("cloudflare"),
                                        QStringLiteral("--account"), account, QStringLiteral("--key-env"),
                                        QStringLiteral("RUV_TEST_KEY")},
                                       kDecideRequest);
    EXPECT_EQ(run.status, 0) << run.out.dump();
    EXPECT_EQ(run.out["choice"], "done");
    EXPECT_EQ(run.out["model"], "ruv-1.13.0");
    ASSERT_EQ(server.requests().size(), 1);
    // The account becomes a segment of the request path, which is why its form matters before
    // anything is sent.
    EXPECT_EQ(server.requests().first().path, "/client/v4/accounts/" + account.toUtf8() + "/ai/run");
    // Proves that the key was read from the variable named by --key-env and sent as a bearer
    // token. The search below makes sure that it is not echoed in the output.
    EXPECT_EQ(server.requests().first().headers.value("authorization"), "Bearer sk-test");
    EXPECT_EQ(run.out.dump().find("sk-test"), std::string::npos);
}

TEST_F(DecideRuvCommandTest, RefusalsAreReportedAndABadAccountSendsNothing)
{
    // A single reply is queued, for the first run; the run with the bad account must not need one.
    server.enqueue(FakeChatServer::Reply::withStatus(429, "{}"));
    const test::SkillsRun limited = decide({QStringLiteral("ruv"), QStringLiteral("--endpoint"), QStringLiteral("tessary"),
                                            QStringLiteral("--key-env"), QStringLiteral("RUV_TEST_KEY")},
                                           kDecideRequest);
    EXPECT_EQ(limited.status, 1);
    // An HTTP 429 from the service comes out as `unavailable`.
    EXPECT_EQ(limited.out["error"]["case"], "unavailable");
    const test::SkillsRun account = decide({QStringLiteral("ruv"), QStringLiteral("--endpoint"), QStringLiteral("cloudflare"),
                                            QStringLiteral("--account"), QStringLiteral("xyz"), QStringLiteral("--key-env"),
                                            QStringLiteral("RUV_TEST_KEY")},
                                           kDecideRequest);
    EXPECT_EQ(account.out["error"]["detail"], "invalid Cloudflare account ID");
    // Still the one request of the limited run: the account `xyz` was refused before a request was
    // made.
    EXPECT_EQ(server.requests().size(), 1);
    // Without a key in the variable.
    const test::SkillsRun keyless = decide({QStringLiteral("ruv"), QStringLiteral("--endpoint"), QStringLiteral("tessary"),
                                            QStringLiteral("--key-env"), QStringLiteral("RUV_NO_SUCH_KEY")},
                                           kDecideRequest);
    EXPECT_EQ(keyless.out["error"]["detail"], "invalid semantic choice configuration");
    // An unknown endpoint name is a usage error with status 2, unlike the 429 above, which gives
    // status 1.
    EXPECT_EQ(decide({QStringLiteral("ruv"), QStringLiteral("--endpoint"), QStringLiteral("elsewhere"),
                      QStringLiteral("--key-env"), QStringLiteral("RUV_TEST_KEY")},
                     kDecideRequest)
                  .status,
              2);
}

TEST_F(DecideRuvCommandTest, WithoutAHostNothingIsSent)
{
    // Replaces the address from SetUp for this endpoint alone. The server keeps running, so the
    // connection count can show that nothing tried to reach it.
    env.set("ZELVO_RUV_TESSARY_BASE_URL", "");
    const test::SkillsRun run = decide({QStringLiteral("ruv"), QStringLiteral("--endpoint"), QStringLiteral("tessary"),
                                        QStringLiteral("--key-env"), QStringLiteral("RUV_TEST_KEY")},
                                       kDecideRequest);
    EXPECT_EQ(run.out["error"]["case"], "notConfigured");
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST(DecideCommandTest, RuvRouterDescribesTheEnvironmentsRouterWithoutItsKeys)
{
    test::ScopedEnv env;
    // Removed explicitly, since a value in the environment of whoever runs the tests would
    // otherwise be inherited. While it is unset the router is null.
    env.unset("ZELVO_RUV_ENABLED");
    EXPECT_EQ(decide({QStringLiteral("ruv-router")}, json::object()).out, (json{{"router", nullptr}}));
    env.set("ZELVO_RUV_ENABLED", "1");
    env.set("ZELVO_RUV_TESSARY_KEY", "tessary-secret");
    env.set("ZELVO_RUV_CLOUDFLARE_KEY", "cloudflare-secret");
    // The Cloudflare key is set but its account is not. The key alone does not make a backup, so
    // the router has a primary and a null backup until the account is added below.
    env.unset("ZELVO_RUV_CLOUDFLARE_ACCOUNT");
    env.set("ZELVO_RUV_TESSARY_BASE_URL", "https://ruv.example");
    const test::SkillsRun run = decide({QStringLiteral("ruv-router")}, json::object());
    EXPECT_EQ(run.out, (json{{"router",
                              {{"primary", {{"endpoint", "tessary"}, {"origin", "https://ruv.example"}}},
                               {"backup", nullptr}}}}));
    env.set("ZELVO_RUV_CLOUDFLARE_ACCOUNT", "0123456789abcdef0123456789abcdef");
    const test::SkillsRun both = decide({QStringLiteral("ruv-router")}, json::object());
    EXPECT_EQ(both.out["router"]["backup"]["endpoint"], "cloudflare");
    EXPECT_EQ(both.out["router"]["backup"]["account"], "0123456789abcdef0123456789abcdef");
    // Both keys contain the word `secret`, so one search covers the two of them.
    EXPECT_EQ(both.out.dump().find("secret"), std::string::npos);
}

// The first row meets three conditions: the built-in mode, the flag and the consent. Each of the
// others breaks exactly one of them and must get no router, so none of the three can be dropped
// unnoticed.
TEST(DecideCommandTest, AssemblyFollowsThePreferences)
{
    test::TempDir dir;
    const struct
    {
        const char *name;
        const char *mode;
        bool flag;
        bool consent;
        bool router;
    } cases[] = {
        {"built-in, on, consented", "zelvo", true, true, true},
        {"own key", "byok", true, true, false},
        {"flag off", "zelvo", false, true, false},
        {"no consent", "zelvo", true, false, false},
    };
    int index = 0;
    for (const auto &c : cases) {
        // A new file for each row, p0.conf to p3.conf, so no setting carries over from the row
        // before.
        const QString path = dir.filePath(QStringLiteral("p%1.conf").arg(index++));
        {
            // The block ends the life of the settings object before the command starts. QSettings
            // writes pending changes in its destructor, so without the block the process could
            // read a file that is not written yet.
            QSettings settings(path, QSettings::IniFormat);
            settings.setValue(QStringLiteral("ai.service.mode"), QLatin1String(c.mode));
            settings.setValue(QStringLiteral("ai.decision.ruv.enabled"), c.flag);
            settings.setValue(QStringLiteral("ai.builtin.consent.accepted"), c.consent);
        }
        const test::SkillsRun run = decide({QStringLiteral("assembly"), QStringLiteral("--prefs"), path}, json::object());
        EXPECT_EQ(run.status, 0) << c.name;
        // The router built from preferences has the built-in service as its primary and no backup.
        if (c.router)
            EXPECT_EQ(run.out["router"], (json{{"primary", "zelvo"}, {"backup", nullptr}})) << c.name;
        else
            EXPECT_TRUE(run.out["router"].is_null()) << c.name;
        // An identity is made only for a router.
        EXPECT_EQ(run.out["identityMade"], c.router) << c.name;
    }
}

} // namespace
} // namespace zelvo
