#include "kit/ai_providers/client/ruv_decision_provider.h"

#include "kit/ai_providers/client/cancellable_post.h"
#include "kit/ai_providers/model_provider_error.h"

#include "tests/support/fake_chat_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/task_wait.h"

#include <QStringList>
#include <QMessageLogContext>

#include <gtest/gtest.h>

#include <stop_token>

namespace zelvo {
namespace {

using test::FakeChatServer;
using Reply = FakeChatServer::Reply;
using Endpoint = RuvDecisionProvider::Endpoint;

const QString kRuvAccount = QStringLiteral("0123456789abcdef0123456789ABCDEF");

SemanticChoiceRequest ruvRequest()
{
    return SemanticChoiceRequest{QStringLiteral("file: plan.md"), QStringLiteral("Which stage?"),
                                 {{QStringLiteral("draft"), QStringLiteral("Being written")},
                                  {QStringLiteral("done"), QStringLiteral("Finished")}}};
}

/// The answer object for the request above, choosing "done".
QByteArray ruvAnswer(const QByteArray &type = "choice", const QByteArray &probabilities = R"({"done":0.9,"draft":0.1})")
{
    return R"({"decision":{"type":")" + type + R"(","choice":"done","confidence":0.9,"probabilities":)"
        + probabilities + "}}";
}

QByteArray ruvBody(const QByteArray &model = "ruv-1.13.0", const QByteArray &answers = ruvAnswer())
{
    return R"({"model":")" + model + R"(","answers":)" + answers + "}";
}

struct RuvOutcome
{
    std::optional<SemanticChoice> choice;
    std::optional<ModelProviderError> error;
    bool cancelled = false;
};

class RuvDecisionProviderTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    RuvDecisionProvider provider(Endpoint endpoint, const QString &key = QStringLiteral("ruv-key"),
                                 std::chrono::milliseconds timeout = std::chrono::milliseconds(12'000))
    {
        RuvDecisionProvider::Options options;
        options.origin = server.url(QString());
        options.transferTimeout = timeout;
        return RuvDecisionProvider(std::move(endpoint), key, options);
    }

    RuvOutcome run(RuvDecisionProvider client, SemanticChoiceRequest request = ruvRequest())
    {
        RuvOutcome outcome;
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
    std::stop_source stopSource;
};

TEST_F(RuvDecisionProviderTest, EachEndpointGetsItsPathAndBody)
{
    const struct
    {
        const char *name;
        Endpoint endpoint;
        QByteArray path;
        QByteArray body;
    } cases[] = {
        {"vendor", Endpoint::tessary(), "/v1/corestep",
         R"({"model":"ruv-1.13.0","questions":{"decision":{"criteria":{"done":"Finished","draft":"Being written"},)"
         R"("instructions":"Which stage?","type":"choice"}},"state":"file: plan.md"})"},
        {"Cloudflare", Endpoint::cloudflare(kRuvAccount), "/client/v4/accounts/" + kRuvAccount.toUtf8() + "/ai/run",
         R"({"input":{"questions":{"decision":{"criteria":{"done":"Finished","draft":"Being written"},)"
         R"("instructions":"Which stage?","type":"choice"}},"state":"file: plan.md"},"model":"tessary/ruv"})"},
    };
    for (const auto &c : cases) {
        server.enqueue(Reply::withStatus(200, ruvBody()));
        const RuvOutcome outcome = run(provider(c.endpoint, QStringLiteral("key with space")));
        ASSERT_TRUE(outcome.choice) << c.name;
        EXPECT_EQ(*outcome.choice,
                  (SemanticChoice{QStringLiteral("done"), 0.9,
                                  {{QStringLiteral("done"), 0.9}, {QStringLiteral("draft"), 0.1}},
                                  QStringLiteral("ruv-1.13.0")}));
        const FakeChatServer::Request &sent = server.requests().last();
        EXPECT_EQ(sent.method, "POST") << c.name;
        EXPECT_EQ(sent.path, c.path) << c.name;
        EXPECT_EQ(sent.body, c.body) << c.name;
        EXPECT_EQ(sent.headers.value("authorization"), "Bearer key with space") << c.name;
        EXPECT_EQ(sent.headers.value("content-type"), "application/json") << c.name;
    }
}

TEST_F(RuvDecisionProviderTest, BadConfigurationIsRefusedBeforeAnythingIsSent)
{
    const ModelProviderError configuration =
        ModelProviderError::invalidRequest(QStringLiteral("invalid semantic choice configuration"));
    const ModelProviderError account = ModelProviderError::invalidRequest(QStringLiteral("invalid Cloudflare account ID"));
    SemanticChoiceRequest one = ruvRequest();
    one.candidates.remove(QStringLiteral("done"));
    SemanticChoiceRequest nameless = ruvRequest();
    nameless.candidates.insert(QString(), QStringLiteral("nobody"));
    SemanticChoiceRequest many{QStringLiteral("s"), QStringLiteral("i"), {}};
    for (int index = 0; index < 256; ++index)
        many.candidates.insert(QString::number(index), QStringLiteral("c"));
    const struct
    {
        const char *name;
        Endpoint endpoint;
        QString key;
        SemanticChoiceRequest request;
        ModelProviderError error;
    } cases[] = {
        {"an empty key", Endpoint::tessary(), QString(), ruvRequest(), configuration},
        {"a key of white space", Endpoint::tessary(), QStringLiteral("  \n\t "), ruvRequest(), configuration},
        {"a key that would break the header", Endpoint::tessary(), QStringLiteral("k\r\nX-Injected: 1"), ruvRequest(),
         configuration},
        {"one candidate", Endpoint::tessary(), QStringLiteral("k"), one, configuration},
        {"256 candidates", Endpoint::tessary(), QStringLiteral("k"), many, configuration},
        {"an empty candidate id", Endpoint::tessary(), QStringLiteral("k"), nameless, configuration},
        {"an account of 31 digits", Endpoint::cloudflare(kRuvAccount.left(31)), QStringLiteral("k"), ruvRequest(),
         account},
        {"an account of 33 digits", Endpoint::cloudflare(kRuvAccount + u'0'), QStringLiteral("k"), ruvRequest(),
         account},
        {"a letter beyond f", Endpoint::cloudflare(kRuvAccount.left(31) + u'g'), QStringLiteral("k"), ruvRequest(),
         account},
        {"the configuration first", Endpoint::cloudflare(QStringLiteral("x")), QString(), ruvRequest(), configuration},
    };
    for (const auto &c : cases) {
        const RuvOutcome outcome = run(provider(c.endpoint, c.key), c.request);
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(*outcome.error, c.error) << c.name;
    }
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(server.connectionCount(), 0);
}

// A key with a trailing space is taken as it stands (HTTP parsers strip the space from a header, so the fake server
// cannot show it): it is sent, and kept untrimmed.
TEST_F(RuvDecisionProviderTest, AKeyWithATrailingSpaceIsSent)
{
    server.enqueue(Reply::withStatus(200, ruvBody()));
    const RuvDecisionProvider client = provider(Endpoint::tessary(), QStringLiteral("key "));
    EXPECT_EQ(client.apiKey(), QStringLiteral("key "));
    EXPECT_TRUE(run(client).choice);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST(RuvDecisionAccountTest, FullWidthHexDigitsCount)
{
    const QString fullWidth = QString(16, QChar(0xFF10)) + QString(8, QChar(0xFF41)) + QString(8, QChar(0xFF26));
    EXPECT_TRUE(RuvDecisionProvider::isCloudflareAccountID(fullWidth));
    EXPECT_TRUE(RuvDecisionProvider::isCloudflareAccountID(kRuvAccount));
    EXPECT_FALSE(RuvDecisionProvider::isCloudflareAccountID(QString(31, u'a') + QChar(0xFF47)));
    EXPECT_FALSE(RuvDecisionProvider::isCloudflareAccountID(QString(31, u'a') + u' '));
}

TEST_F(RuvDecisionProviderTest, RepliesAreReadStrictly)
{
    using Case = ModelProviderError::Case;
    const QByteArray wrapped = R"({"success":true,"result":)" + ruvBody() + "}";
    const struct
    {
        const char *name;
        Reply reply;
        /// None: the choice is returned.
        std::optional<Case> error;
    } cases[] = {
        {"plain", Reply::withStatus(200, ruvBody()), std::nullopt},
        {"wrapped in result", Reply::withStatus(200, wrapped), std::nullopt},
        {"wrapped but not a success",
         Reply::withStatus(200, R"({"success":false,"result":)" + ruvBody() + "}"), Case::Unavailable},
        {"success false at the top", Reply::withStatus(200, R"({"success":false,)" + ruvBody().mid(1)),
         Case::Unavailable},
        {"another model", Reply::withStatus(200, ruvBody("ruv-1.14.0")), Case::Unavailable},
        {"no model", Reply::withStatus(200, R"({"answers":)" + ruvAnswer() + "}"), Case::Unavailable},
        {"no answers", Reply::withStatus(200, R"({"model":"ruv-1.13.0"})"), Case::Unavailable},
        {"empty answers", Reply::withStatus(200, ruvBody("ruv-1.13.0", "{}")), Case::Unavailable},
        {"no decision",
         Reply::withStatus(200, ruvBody("ruv-1.13.0", R"({"other":)" + ruvAnswer().mid(12))), Case::Unavailable},
        {"not a choice", Reply::withStatus(200, ruvBody("ruv-1.13.0", ruvAnswer("rank"))), Case::Unavailable},
        {"an invalid answer",
         Reply::withStatus(200, ruvBody("ruv-1.13.0", ruvAnswer("choice", R"({"done":0.9})"))), Case::Unavailable},
        {"status 429", Reply::withStatus(429, ruvBody()), Case::Unavailable},
        {"status 500", Reply::withStatus(500, ruvBody()), Case::Unavailable},
        {"not JSON", Reply::withStatus(200, "<html>"), Case::InvalidResponse},
        {"an answer missing its confidence",
         Reply::withStatus(200, ruvBody("ruv-1.13.0", R"({"decision":{"type":"choice","choice":"done",)"
                                                      R"("probabilities":{"done":1,"draft":0}}})")),
         Case::InvalidResponse},
        {"a success that is a text", Reply::withStatus(200, R"({"success":"yes",)" + ruvBody().mid(1)),
         Case::InvalidResponse},
        {"nested beyond the bound", Reply::withStatus(200, QByteArray(100, '[') + QByteArray(100, ']')),
         Case::InvalidResponse},
        {"16 MB", Reply::withStatus(200, QByteArray(16 << 20, ' ')), Case::InvalidResponse},
    };
    for (const auto &c : cases) {
        server.enqueue(c.reply);
        const RuvOutcome outcome = run(provider(Endpoint::cloudflare(kRuvAccount)));
        if (!c.error) {
            ASSERT_TRUE(outcome.choice) << c.name;
            EXPECT_EQ(outcome.choice->choice, QStringLiteral("done")) << c.name;
            continue;
        }
        ASSERT_TRUE(outcome.error) << c.name;
        EXPECT_EQ(outcome.error->errorCase(), *c.error) << c.name;
    }
}

TEST_F(RuvDecisionProviderTest, TransportFailuresAndTimeOutsAreNetworkErrors)
{
    Reply hang;
    hang.hang = true;
    server.enqueue(hang);
    const RuvOutcome unanswered =
        run(provider(Endpoint::tessary(), QStringLiteral("k"), std::chrono::milliseconds(150)));
    ASSERT_TRUE(unanswered.error);
    EXPECT_EQ(*unanswered.error, ModelProviderError::network(modelRequestTimedOutText()));

    // Every attempt dropped, should the network layer try the request once more on a fresh connection.
    server.setHandler([](const FakeChatServer::Request &) {
        Reply drop;
        drop.drop = true;
        return drop;
    });
    const RuvOutcome dropped = run(provider(Endpoint::tessary()));
    ASSERT_TRUE(dropped.error);
    EXPECT_EQ(dropped.error->errorCase(), ModelProviderError::Case::Network);
}

TEST_F(RuvDecisionProviderTest, CancellationBeforeOrDuringTheCallIsACancellation)
{
    stopSource.request_stop();
    EXPECT_TRUE(run(provider(Endpoint::tessary())).cancelled);
    EXPECT_EQ(server.connectionCount(), 0);

    stopSource = std::stop_source();
    server.setHandler([this](const FakeChatServer::Request &) {
        stopSource.request_stop();
        return Reply::withStatus(200, ruvBody());
    });
    EXPECT_TRUE(run(provider(Endpoint::tessary())).cancelled);
}

TEST_F(RuvDecisionProviderTest, WithoutAConfiguredHostNothingIsSent)
{
    test::ScopedEnv env;
    env.set("ZELVO_RUV_TESSARY_BASE_URL", "");
    env.set("ZELVO_RUV_CLOUDFLARE_BASE_URL", "http://example.com");
    for (const Endpoint &endpoint : {Endpoint::tessary(), Endpoint::cloudflare(kRuvAccount)}) {
        const RuvOutcome outcome = run(RuvDecisionProvider(endpoint, QStringLiteral("k")));
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(*outcome.error, ModelProviderError::of(ModelProviderError::Case::NotConfigured));
    }
    // The configuration is checked first, as though there were a host.
    EXPECT_EQ(*run(RuvDecisionProvider(Endpoint::cloudflare(QStringLiteral("x")), QStringLiteral("k"))).error,
              ModelProviderError::invalidRequest(QStringLiteral("invalid Cloudflare account ID")));
    EXPECT_EQ(server.connectionCount(), 0);

    // The variable names the fake: it is reached.
    env.set("ZELVO_RUV_TESSARY_BASE_URL", server.url(QStringLiteral("/")).toUtf8());
    server.enqueue(Reply::withStatus(200, ruvBody()));
    EXPECT_TRUE(run(RuvDecisionProvider(Endpoint::tessary(), QStringLiteral("k"))).choice);
}

QStringList gRuvLogged;

void ruvRecordMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    gRuvLogged.append(message);
}

// A refused address is logged, but not the parts of it that may hold a credential.
TEST(RuvDecisionAddressTest, ARefusedHostIsLoggedWithoutItsCredentials)
{
    test::ScopedEnv env;
    env.set("ZELVO_RUV_TESSARY_BASE_URL", "http://user:hunter2@ruv.example/?key=s3cret#frag");
    gRuvLogged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(ruvRecordMessage);
    const QString origin = RuvDecisionProvider::configuredOrigin(Endpoint::Kind::Tessary);
    qInstallMessageHandler(previous);
    EXPECT_TRUE(origin.isEmpty());
    ASSERT_EQ(gRuvLogged.size(), 1);
    EXPECT_TRUE(gRuvLogged.first().contains(QStringLiteral("ruv.example")));
    EXPECT_FALSE(gRuvLogged.first().contains(QStringLiteral("hunter2")));
    EXPECT_FALSE(gRuvLogged.first().contains(QStringLiteral("s3cret")));
}

TEST(RuvDecisionAddressTest, OnlyAnOriginThatMayCarryAKeyIsTaken)
{
    const struct
    {
        const char *origin;
        const char *expected;
    } cases[] = {
        {"https://ruv.example", "https://ruv.example/v1/corestep"},
        {"https://ruv.example:8443/", "https://ruv.example:8443/v1/corestep"},
        {"http://127.0.0.1:9000", "http://127.0.0.1:9000/v1/corestep"},
        {"http://ruv.example", nullptr},
        {"https://ruv.example/api", nullptr},
        {"https://user@ruv.example", nullptr},
        {"https://ruv.example?x=1", nullptr},
        {"ftp://ruv.example", nullptr},
        {"", nullptr},
    };
    for (const auto &c : cases) {
        const std::optional<QUrl> url = RuvDecisionProvider::serviceURL(Endpoint::tessary(), QString::fromUtf8(c.origin));
        EXPECT_EQ(url ? url->toString().toStdString() : std::string("none"), c.expected ? c.expected : "none")
            << c.origin;
    }
}

} // namespace
} // namespace zelvo
