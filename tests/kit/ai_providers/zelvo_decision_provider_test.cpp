#include "kit/ai_providers/client/zelvo_decision_provider.h"

#include "kit/ai_providers/client/cancellable_post.h"

#include "tests/support/fake_chat_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/task_wait.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTimer>

#include <gtest/gtest.h>

#include <stop_token>

namespace zelvo {
namespace {

using test::FakeChatServer;
using Reply = FakeChatServer::Reply;

const QString kDecisionToken = QStringLiteral("0b7c3f6e-8a51-4d2f-9c3e-2f4a5b6c7d8e");

SemanticChoiceRequest requestWith(int count)
{
    SemanticChoiceRequest request{QStringLiteral("file: report.pdf"), QStringLiteral("Pick the stage"), {}};
    for (int index = 0; index < count; ++index)
        request.candidates.insert(QStringLiteral("c%1").arg(index, 3, 10, QLatin1Char('0')), QStringLiteral("stage"));
    return request;
}

/// A 200 answer choosing `choice` with the given probabilities.
Reply answerReply(const QString &choice, const QByteArray &probabilities, const QByteArray &type = "choice",
                  const QByteArray &model = R"("model":"relay-m")")
{
    return Reply::withStatus(200, "{" + model + R"(,"answers":{"decision":{"type":")" + type + R"(","choice":")"
                                      + choice.toUtf8() + R"(","confidence":0.8,"probabilities":)" + probabilities
                                      + "}}}");
}

/// What reached each hook.
struct HookLog
{
    QStringList refreshed;
    QList<ModelProviderError> noted;
    QList<ModelProviderError> reported;
    int successes = 0;
};

struct DecisionOutcome
{
    std::optional<SemanticChoice> choice;
    std::optional<ModelProviderError> error;
    bool cancelled = false;
};

class ZelvoDecisionProviderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    ZelvoDecisionProvider::Hooks hooks()
    {
        ZelvoDecisionProvider::Hooks result;
        result.quotaRefresh = [this](const QString &token) {
            log.refreshed.append(token);
            if (stopAfterAnswer)
                stopSource.request_stop();
        };
        result.quotaNote = [this](const ModelProviderError &error) -> QCoro::Task<void> {
            log.noted.append(error);
            co_return;
        };
        result.statusReport = [this](const ModelProviderError &error) -> QCoro::Task<void> {
            log.reported.append(error);
            co_return;
        };
        result.statusSuccess = [this]() -> QCoro::Task<void> {
            ++log.successes;
            co_return;
        };
        return result;
    }

    ZelvoDecisionProvider provider(const QString &token = kDecisionToken,
                                   std::chrono::milliseconds timeout = std::chrono::milliseconds(30'000))
    {
        ZelvoDecisionProvider::Options options;
        options.relayBaseURL = server.url();
        options.transferTimeout = timeout;
        return ZelvoDecisionProvider(token, hooks(), options);
    }

    DecisionOutcome run(ZelvoDecisionProvider client, SemanticChoiceRequest request)
    {
        DecisionOutcome outcome;
        try {
            outcome.choice = test::waitForTask(client.choose(std::move(request), stopSource.get_token()));
        } catch (const ModelProviderError &error) {
            outcome.error = error;
        } catch (const ModelRequestCancelled &) {
            outcome.cancelled = true;
        }
        return outcome;
    }

    FakeChatServer server;
    HookLog log;
    std::stop_source stopSource;
    bool stopAfterAnswer = false;
};

TEST_F(ZelvoDecisionProviderTest, SendsTheQuestionAsSortedCompactJson)
{
    server.enqueue(answerReply(QStringLiteral("b"), R"({"a":0.25,"b":0.75})"));
    SemanticChoiceRequest request{QStringLiteral("当前: a/b"), QStringLiteral("Pick one"),
                                  {{QStringLiteral("b"), QStringLiteral("Beta")}, {QStringLiteral("a"), QString()}}};
    const DecisionOutcome outcome = run(provider(), request);

    ASSERT_TRUE(outcome.choice);
    EXPECT_EQ(*outcome.choice, (SemanticChoice{QStringLiteral("b"), 0.8,
                                               {{QStringLiteral("a"), 0.25}, {QStringLiteral("b"), 0.75}},
                                               QStringLiteral("relay-m")}));
    ASSERT_EQ(server.requests().size(), 1);
    const FakeChatServer::Request &sent = server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/decisions");
    EXPECT_EQ(sent.headers.value("authorization"), "Bearer " + kDecisionToken.toUtf8());
    EXPECT_EQ(sent.headers.value("content-type"), "application/json");
    EXPECT_EQ(sent.body, QStringLiteral(R"({"questions":{"decision":{"criteria":{"a":"","b":"Beta"},)"
                                        R"("instructions":"Pick one","type":"choice"}},"state":"当前: a/b"})")
                             .toUtf8());
    EXPECT_EQ(log.refreshed, QStringList{kDecisionToken});
    EXPECT_EQ(log.successes, 1);
    EXPECT_TRUE(log.noted.isEmpty());
}

TEST_F(ZelvoDecisionProviderTest, CandidateCountsAreCheckedBeforeAnythingIsSent)
{
    // Answers every question with even probabilities over its criteria, choosing the first.
    server.setHandler([](const FakeChatServer::Request &request) {
        const QJsonObject criteria = request.json()[QStringLiteral("questions")][QStringLiteral("decision")]
                                         [QStringLiteral("criteria")].toObject();
        QJsonObject probabilities;
        for (const QString &id : criteria.keys())
            probabilities.insert(id, 1.0 / criteria.size());
        const QJsonObject answer{{QStringLiteral("type"), QStringLiteral("choice")},
                                 {QStringLiteral("choice"), criteria.keys().value(0)},
                                 {QStringLiteral("confidence"), 0.5},
                                 {QStringLiteral("probabilities"), probabilities}};
        return Reply::withStatus(200, QJsonDocument(QJsonObject{{QStringLiteral("model"), QStringLiteral("m")},
                                                                {QStringLiteral("answers"),
                                                                 QJsonObject{{QStringLiteral("decision"), answer}}}})
                                          .toJson(QJsonDocument::Compact));
    });
    struct Case
    {
        int count;
        bool sent;
    };
    for (const Case test : {Case{1, false}, Case{2, true}, Case{255, true}, Case{256, false}}) {
        const qsizetype before = server.requests().size();
        const DecisionOutcome outcome = run(provider(), requestWith(test.count));
        EXPECT_EQ(server.requests().size() - before, test.sent ? 1 : 0) << test.count;
        EXPECT_EQ(outcome.choice.has_value(), test.sent) << test.count;
        if (!test.sent) {
            ASSERT_TRUE(outcome.error) << test.count;
            EXPECT_EQ(*outcome.error,
                      ModelProviderError::invalidRequest(QStringLiteral("invalid semantic choice configuration")));
        }
    }
    EXPECT_TRUE(log.noted.isEmpty()) << "refused before sending: no hook";
    EXPECT_EQ(log.successes, 2);
}

TEST_F(ZelvoDecisionProviderTest, AnEmptyIdentifierIsRefusedAndAnEmptyTokenComesFirst)
{
    SemanticChoiceRequest request = requestWith(2);
    request.candidates.insert(QString(), QStringLiteral("nameless"));
    EXPECT_EQ(*run(provider(), request).error,
              ModelProviderError::invalidRequest(QStringLiteral("invalid semantic choice configuration")));
    EXPECT_EQ(*run(provider(QString()), requestWith(1)).error,
              ModelProviderError::of(ModelProviderError::Case::NotConfigured));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ZelvoDecisionProviderTest, RefusalsBecomeProviderErrorsAndReachTheHooks)
{
    using Case = ModelProviderError::Case;
    struct RefusalCase
    {
        const char *name;
        Reply reply;
        ModelProviderError expected;
        bool reported;
    };
    Reply headerQuota = Reply::withStatus(402);
    headerQuota.headers = {{"X-Zelvo-Relay-Error", "quota_exhausted"}};
    Reply dailyLimit = Reply::withStatus(429);
    dailyLimit.headers = {{"x-zelvo-relay-error", "paid_daily_limited"}};
    const RefusalCase cases[] = {
        {"header quota code", headerQuota, ModelProviderError::of(Case::BuiltinQuotaExhausted), true},
        {"body pool code", Reply::withStatus(403, R"({"error":{"code":"pool_exhausted"}})"),
         ModelProviderError::of(Case::BuiltinPoolExhausted), true},
        {"top-up", Reply::withStatus(403, R"({"error":{"code":"topup_required"}})"),
         ModelProviderError::of(Case::BuiltinTopupRequired), true},
        {"paused", Reply::withStatus(503, R"({"error":{"code":"builtin_paused"}})"),
         ModelProviderError::of(Case::BuiltinPaused), false},
        {"503 without code", Reply::withStatus(503), ModelProviderError::of(Case::Unavailable), false},
        {"429 mapped", dailyLimit, ModelProviderError::of(Case::RateLimited), false},
        {"429 unknown code", Reply::withStatus(429, R"({"error":{"code":"mystery"}})"),
         ModelProviderError::of(Case::RateLimited), false},
        {"400 unknown code", Reply::withStatus(400, R"({"error":{"code":"mystery"}})"),
         ModelProviderError::of(Case::Unavailable), false},
        {"decision refused", Reply::withStatus(422, R"({"error":{"code":"decision_invalid"}})"),
         ModelProviderError::invalidRequest(QStringLiteral("decision_invalid")), false},
        {"invalid identity", Reply::withStatus(401, R"({"error":{"code":"invalid_identity"}})"),
         ModelProviderError::of(Case::Unavailable), false},
    };
    for (const RefusalCase &test : cases) {
        log = {};
        server.enqueue(test.reply);
        const DecisionOutcome outcome = run(provider(), requestWith(2));
        ASSERT_TRUE(outcome.error) << test.name;
        EXPECT_EQ(*outcome.error, test.expected) << test.name;
        EXPECT_EQ(log.noted, QList<ModelProviderError>{test.expected}) << test.name;
        EXPECT_EQ(log.reported.size(), test.reported ? 1 : 0) << test.name;
        EXPECT_TRUE(log.refreshed.isEmpty()) << test.name;
        EXPECT_EQ(log.successes, 0) << test.name;
    }
}

TEST_F(ZelvoDecisionProviderTest, OnlyAUsableValidAnswerIsAccepted)
{
    struct AnswerCase
    {
        const char *name;
        Reply reply;
        bool accepted;
    };
    const AnswerCase cases[] = {
        {"sum 0.991", answerReply(QStringLiteral("a"), R"({"a":0.6,"b":0.391})"), true},
        {"sum 0.98", answerReply(QStringLiteral("a"), R"({"a":0.6,"b":0.38})"), false},
        {"a tie, the second chosen", answerReply(QStringLiteral("b"), R"({"a":0.5,"b":0.5})"), true},
        {"the chosen below another", answerReply(QStringLiteral("a"), R"({"a":0.4,"b":0.6})"), false},
        {"integers are numbers", answerReply(QStringLiteral("a"), R"({"a":1,"b":0})"), true},
        {"another type", answerReply(QStringLiteral("a"), R"({"a":0.6,"b":0.4})", "ranking"), false},
        {"no model", answerReply(QStringLiteral("a"), R"({"a":0.6,"b":0.4})", "choice", R"("other":1)"), false},
        {"empty model", answerReply(QStringLiteral("a"), R"({"a":0.6,"b":0.4})", "choice", R"("model":"")"), false},
        {"a model of another type", answerReply(QStringLiteral("a"), R"({"a":0.6,"b":0.4})", "choice", R"("model":7)"),
         false},
        {"a probability as text", answerReply(QStringLiteral("a"), R"({"a":"0.6","b":0.4})"), false},
        {"candidates missing", answerReply(QStringLiteral("a"), R"({"a":1.0})"), false},
        {"no answers", Reply::withStatus(200, R"({"model":"m"})"), false},
        {"another question only",
         Reply::withStatus(200, R"({"model":"m","answers":{"other":{"type":"choice","choice":"a","confidence":1,)"
                                R"("probabilities":{"a":1,"b":0}}}})"),
         false},
        {"a second answer that does not decode",
         Reply::withStatus(200, R"({"model":"m","answers":{"decision":{"type":"choice","choice":"a","confidence":1,)"
                                R"("probabilities":{"a":1,"b":0}},"other":{"type":"choice"}}})"),
         false},
        {"unknown keys are ignored",
         Reply::withStatus(200, R"({"model":"m","extra":[1],"answers":{"decision":{"type":"choice","choice":"a",)"
                                R"("confidence":1,"probabilities":{"a":1,"b":0},"why":"x"}}})"),
         true},
        {"confidence missing",
         Reply::withStatus(200, R"({"model":"m","answers":{"decision":{"type":"choice","choice":"a",)"
                                R"("probabilities":{"a":1,"b":0}}}})"),
         false},
        {"not JSON", Reply::withStatus(200, "<html>"), false},
        {"an array", Reply::withStatus(200, "[]"), false},
    };
    QMap<QString, QString> candidates{{QStringLiteral("a"), QStringLiteral("A")}, {QStringLiteral("b"), QStringLiteral("B")}};
    for (const AnswerCase &test : cases) {
        log = {};
        server.enqueue(test.reply);
        const DecisionOutcome outcome = run(provider(), SemanticChoiceRequest{QStringLiteral("s"), QStringLiteral("i"), candidates});
        EXPECT_EQ(outcome.choice.has_value(), test.accepted) << test.name;
        if (!test.accepted) {
            ASSERT_TRUE(outcome.error) << test.name;
            EXPECT_EQ(*outcome.error, ModelProviderError::of(ModelProviderError::Case::Unavailable)) << test.name;
            EXPECT_EQ(log.noted.size(), 1) << test.name;
            EXPECT_TRUE(log.reported.isEmpty()) << test.name;
        }
    }
}

TEST_F(ZelvoDecisionProviderTest, CancellingWhileTheRequestRunsCallsNoHook)
{
    Reply hang;
    hang.hang = true;
    server.enqueue(hang);
    QTimer::singleShot(50, [this] { stopSource.request_stop(); });
    const DecisionOutcome outcome = run(provider(), requestWith(2));
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(log.noted.isEmpty());
    EXPECT_TRUE(log.refreshed.isEmpty());
    EXPECT_EQ(log.successes, 0);
}

TEST_F(ZelvoDecisionProviderTest, CancelledAfterTheAnswerRefreshesTheQuotaButReportsNoSuccess)
{
    stopAfterAnswer = true;
    server.enqueue(answerReply(QStringLiteral("c000"), R"({"c000":1,"c001":0})"));
    const DecisionOutcome outcome = run(provider(), requestWith(2));
    EXPECT_TRUE(outcome.choice);
    EXPECT_EQ(log.refreshed.size(), 1);
    EXPECT_EQ(log.successes, 0);
}

TEST_F(ZelvoDecisionProviderTest, AlreadyCancelledSendsNothing)
{
    stopSource.request_stop();
    EXPECT_TRUE(run(provider(), requestWith(2)).cancelled);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ZelvoDecisionProviderTest, ATimeOutIsANetworkFailure)
{
    Reply hang;
    hang.hang = true;
    server.enqueue(hang);
    const DecisionOutcome outcome = run(provider(kDecisionToken, std::chrono::milliseconds(150)), requestWith(2));
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->errorCase(), ModelProviderError::Case::Network);
    EXPECT_EQ(log.noted.size(), 1);
}

// The time-out bounds the whole call: a relay that keeps sending, a byte at a time, is cut off as surely as a silent
// one, long before its answer would be complete.
TEST_F(ZelvoDecisionProviderTest, TheTimeOutBoundsTheWholeAnswerNotOnlySilence)
{
    struct Case
    {
        const char *name;
        Reply reply;
    };
    Reply trickled = answerReply(QStringLiteral("c000"), R"({"c000":0.7,"c001":0.3})");
    trickled.trickleMs = 40; // about 4 s for the whole answer
    Reply slowHead = trickled;
    slowHead.trickleMs = 0;
    slowHead.delayMs = 4'000;
    const Case cases[] = {{"trickled answer", trickled}, {"late answer", slowHead}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        log = {};
        server.enqueue(c.reply);
        QElapsedTimer elapsed;
        elapsed.start();
        const DecisionOutcome outcome = run(provider(kDecisionToken, std::chrono::milliseconds(300)), requestWith(2));
        EXPECT_LT(elapsed.elapsed(), 2'500);
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(*outcome.error, ModelProviderError::network(modelRequestTimedOutText()));
        // A time-out is an ordinary failure: the quota centre hears of it, the status centre does not.
        EXPECT_EQ(log.noted.size(), 1);
        EXPECT_TRUE(log.reported.isEmpty());
        EXPECT_TRUE(log.refreshed.isEmpty());
    }
}

// An answer whose connection closes before the announced length is a transport failure, even when what did arrive
// reads as a valid answer.
TEST_F(ZelvoDecisionProviderTest, AnAnswerCutOffInTransitIsANetworkFailure)
{
    Reply whole = answerReply(QStringLiteral("c000"), R"({"c000":0.7,"c001":0.3})");
    Reply cut = whole;
    cut.body += QByteArray(64, ' ');
    cut.cutAfter = whole.body.size();
    server.enqueue(cut);
    const DecisionOutcome outcome = run(provider(), requestWith(2));
    EXPECT_FALSE(outcome.choice);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->errorCase(), ModelProviderError::Case::Network);
    EXPECT_FALSE(outcome.error->detail().isEmpty());
    EXPECT_EQ(log.noted.size(), 1);
    EXPECT_TRUE(log.refreshed.isEmpty());
    EXPECT_EQ(log.successes, 0);
}

TEST_F(ZelvoDecisionProviderTest, WithoutARelayAddressNothingIsSent)
{
    test::ScopedEnv env;
    env.set("ZELVO_RELAY_BASE_URL", "");
    ZelvoDecisionProvider client(kDecisionToken, hooks());
    EXPECT_EQ(*run(client, requestWith(2)).error, ModelProviderError::of(ModelProviderError::Case::NotConfigured));
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(ZelvoDecisionAddressTest, TheDecisionEndpointSharesTheRelayOrigin)
{
    struct Case
    {
        const char *base;
        const char *expected;
    };
    const Case cases[] = {
        {"https://relay.example/v1", "https://relay.example/v1/decisions"},
        {"https://relay.example:8443/v1", "https://relay.example:8443/v1/decisions"},
        {"http://127.0.0.1:5000/v1", "http://127.0.0.1:5000/v1/decisions"},
        {"http://localhost/v1", "http://localhost/v1/decisions"},
        {"", nullptr},
        {"   ", nullptr},
        {"http://relay.example/v1", nullptr},
        {"https://user:secret@relay.example/v1", nullptr},
        {"https://relay.example/v1?x=1", nullptr},
        {"ftp://relay.example/v1", nullptr},
        {"relay.example", nullptr},
    };
    for (const Case &test : cases) {
        const std::optional<QUrl> url = ZelvoDecisionProvider::decisionsURL(QString::fromUtf8(test.base));
        if (test.expected) {
            ASSERT_TRUE(url) << test.base;
            EXPECT_EQ(url->toString(), QString::fromUtf8(test.expected)) << test.base;
        } else {
            EXPECT_FALSE(url) << test.base;
        }
    }
}

} // namespace
} // namespace zelvo
