/*
 * Runs OpenAICompatibleProvider over real local connections and checks both what it sends and how
 * it reads what comes back. A test queues replies on a fake server, run() waits for one call and
 * folds its end into an Outcome, and the requests the server received are then inspected. Replies
 * are used up in the order they were queued, so they must be queued before the call. The provider
 * remembers rejected parameters across instances, which is why the fixture clears that memory
 * around each test.
 */
#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/client/cancellable_post.h"

#include "tests/support/fake_chat_server.h"
#include "tests/support/json_nesting_cases.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/task_wait.h"

#include <QJsonArray>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <variant>

namespace zelvo {
namespace {

using test::FakeChatServer;
using Reply = FakeChatServer::Reply;

/// A reply text, a provider error, or cancellation.
struct Outcome
{
    // For one run exactly one of reply, error and cancelled is set.
    std::optional<QString> reply;
    std::optional<ModelProviderError> error;
    bool cancelled = false;
    // Counts the calls of the commit callback. It stays at 1 when a request is resent within one
    // call, and at 0 when the call is refused before sending.
    int commits = 0;
};

ModelRequest plainRequest(std::optional<double> temperature = std::nullopt,
                          ModelReasoningIntent intent = ModelReasoningIntent::Background,
                          std::optional<ModelFeatureTag> tag = ModelFeatureTag::Organize, QList<QByteArray> images = {})
{
    // The argument true asks for a JSON reply, which appears on the wire as the response format
    // "json_object".
    return ModelRequest::make(QStringLiteral("sys"), QStringLiteral("user text"), true, std::move(images), temperature,
                              intent, tag, LocaleProvider::canonical(CanonicalLanguage::ZhHans));
}

class OpenAICompatibleProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server must be listening before a test asks for its URL, since the port is known
        // only then.
        ASSERT_TRUE(server.start());
        // A relay address inherited from the environment could make the server's URL count as the
        // relay, with other headers and parameters.
        env.unset("ZELVO_RELAY_BASE_URL");
        // The memory is shared by all instances in the process. A rejection learned in an earlier
        // test would otherwise drop a parameter here.
        OpenAICompatibleProvider::forgetCompatibilityMemoriesForTesting();
    }
    void TearDown() override { OpenAICompatibleProvider::forgetCompatibilityMemoriesForTesting(); }

    OpenAICompatibleProvider provider(const QString &baseURL, const QString &model = QStringLiteral("m1"),
                                      ModelReasoningProfile profile = ModelReasoningProfile::Balanced,
                                      std::chrono::milliseconds timeout = std::chrono::milliseconds(60'000))
    {
        OpenAICompatibleProvider::Options options;
        // The limit is one minute unless a test shortens it, so a slow machine does not turn an
        // ordinary call into a time-out.
        options.transferTimeout = timeout;
        return OpenAICompatibleProvider(baseURL, QStringLiteral("sk-test"), model, profile, options);
    }

    static Outcome run(OpenAICompatibleProvider provider, ModelRequest request, std::stop_token stop = {},
                       std::function<void()> onCommit = {})
    {
        Outcome outcome;
        try {
            // Blocks until the call ends. Only provider errors and cancellation are caught; any
            // other exception escapes and fails the test.
            outcome.reply = test::waitForTask(provider.complete(
                std::move(request),
                [&] {
                    ++outcome.commits;
                    if (onCommit)
                        onCommit();
                },
                stop));
        } catch (const ModelProviderError &error) {
            outcome.error = error;
        } catch (const ModelRequestCancelled &) {
            outcome.cancelled = true;
        }
        return outcome;
    }

    FakeChatServer server;
    test::ScopedEnv env;
};

TEST_F(OpenAICompatibleProviderTest, SendsOneCompactPostWithTheWireShape)
{
    server.enqueue(Reply::content(QStringLiteral("ok")));
    server.enqueue(Reply::content(QStringLiteral("ok")));
    // The first image holds bytes that are not valid text, so it arrives intact only if it is
    // encoded as base64 from the raw bytes.
    const QList<QByteArray> images = {QByteArray("\xff\xd8one", 5), QByteArray("two")};
    const Outcome first = run(provider(server.url(QStringLiteral("/v1"))), plainRequest(0.0, ModelReasoningIntent::Background,
                                                                                       ModelFeatureTag::Organize, images));
    const Outcome second = run(provider(server.url(QStringLiteral("/v1/"))), plainRequest());
    EXPECT_EQ(first.reply, QStringLiteral("ok"));
    EXPECT_EQ(first.commits, 1);
    EXPECT_EQ(second.reply, QStringLiteral("ok"));
    ASSERT_EQ(server.requests().size(), 2);
    for (const FakeChatServer::Request &request : server.requests()) {
        EXPECT_EQ(request.method, "POST");
        // One base URL ends in a slash and the other does not, yet both must lead to the same path
        // without a doubled slash.
        EXPECT_EQ(request.path, "/v1/chat/completions");
        EXPECT_EQ(request.headers.value("authorization"), "Bearer sk-test");
        EXPECT_EQ(request.headers.value("content-type"), "application/json");
        // Own endpoints never get the relay's feature header.
        EXPECT_FALSE(request.headers.contains("x-zelvo-feature"));
        EXPECT_FALSE(request.body.contains('\n'));
    }
    const QJsonObject body = server.requests()[0].json();
    EXPECT_EQ(body.value(u"model").toString(), QStringLiteral("m1"));
    EXPECT_TRUE(body.contains(u"temperature"));
    EXPECT_EQ(body.value(u"temperature").toDouble(), 0.0);
    EXPECT_EQ(body.value(u"response_format").toObject().value(u"type").toString(), QStringLiteral("json_object"));
    const QJsonArray messages = body.value(u"messages").toArray();
    ASSERT_EQ(messages.size(), 2);
    EXPECT_EQ(messages[0].toObject().value(u"role").toString(), QStringLiteral("system"));
    const QJsonArray content = messages[1].toObject().value(u"content").toArray();
    // With images the content is a list, here the text followed by two images. Without images it
    // is a plain string, as the second request shows.
    ASSERT_EQ(content.size(), 3);
    EXPECT_EQ(content[0].toObject().value(u"text").toString(), QStringLiteral("user text"));
    EXPECT_EQ(content[1].toObject().value(u"image_url").toObject().value(u"url").toString(),
              QStringLiteral("data:image/jpeg;base64,") + QString::fromLatin1(images[0].toBase64()));
    // Not a preset: nothing is injected, whatever the profile; no temperature when the request has none.
    const QJsonObject plain = server.requests()[1].json();
    EXPECT_FALSE(plain.contains(u"temperature"));
    EXPECT_FALSE(plain.contains(u"reasoning_effort"));
    EXPECT_EQ(plain.value(u"messages").toArray()[1].toObject().value(u"content").toString(), QStringLiteral("user text"));
}

TEST_F(OpenAICompatibleProviderTest, RefusesWhatCannotBeSentSafelyBeforeSending)
{
    struct Case
    {
        QString baseURL;
        QString key;
        QString model;
    };
    const QString good = server.url();
    // Each row spoils one thing: a missing URL, key or model, a host that plain http must not
    // reach, a query, a fragment, a wrong scheme, or a text that is no URL.
    const Case cases[] = {
        {{}, QStringLiteral("k"), QStringLiteral("m")},
        {good, {}, QStringLiteral("m")},
        {good, QStringLiteral("k"), {}},
        // A key over plain http to another host would travel in the clear.
        {QStringLiteral("http://api.example.com/v1"), QStringLiteral("k"), QStringLiteral("m")},
        {good + QStringLiteral("?x=1"), QStringLiteral("k"), QStringLiteral("m")},
        {good + QStringLiteral("#frag"), QStringLiteral("k"), QStringLiteral("m")},
        {QStringLiteral("ftp://127.0.0.1/v1"), QStringLiteral("k"), QStringLiteral("m")},
        {QStringLiteral("not a url"), QStringLiteral("k"), QStringLiteral("m")},
    };
    for (const Case &c : cases) {
        const Outcome outcome =
            run(OpenAICompatibleProvider(c.baseURL, c.key, c.model, ModelReasoningProfile::Balanced), plainRequest());
        EXPECT_EQ(outcome.error, ModelProviderError::of(ModelProviderError::Case::NotConfigured)) << c.baseURL.toStdString();
        // No commit means that the caller can still treat the request as never sent.
        EXPECT_EQ(outcome.commits, 0);
    }
    // JSON has no way to write NaN, so encoding the body fails. This too must happen before the
    // commit.
    const Outcome nan = run(provider(good), plainRequest(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(nan.error, ModelProviderError::invalidRequest(QStringLiteral("请求体无法编码为 JSON（如非有限的 temperature）")));
    EXPECT_EQ(nan.commits, 0);
    EXPECT_TRUE(server.requests().isEmpty());
    for (const char *loopback : {"http://localhost:%1/v1", "http://[::1]:%1/v1", "http://127.0.0.2:%1/v1"})
        EXPECT_TRUE(OpenAICompatibleProvider::chatCompletionsURL(QString::fromLatin1(loopback).arg(server.port())))
            << loopback;
    // User name and password are dropped before the path is added, so they do not travel in the
    // request URL.
    EXPECT_EQ(OpenAICompatibleProvider::chatCompletionsURL(QStringLiteral("https://u:p@h.example/v1"))->toString(),
              QStringLiteral("https://h.example/v1/chat/completions"));
}

TEST_F(OpenAICompatibleProviderTest, StatusAndReplyShapesMapToErrors)
{
    struct Case
    {
        Reply reply;
        std::optional<QString> text;
        std::optional<ModelProviderError> error;
    };
    const QByteArray nullContent = R"({"choices":[{"message":{"content":null}}]})";
    // A 429 has a case of its own, whatever its message. Other failing statuses become network
    // errors with the status and, if there is one, the server's message. A 200 that holds no text
    // is an invalid response that carries the body, but an empty string is a valid reply.
    const Case cases[] = {
        {Reply::withStatus(429, R"({"error":{"message":"slow down"}})"), {}, ModelProviderError::of(ModelProviderError::Case::RateLimited)},
        {Reply::withStatus(503), {}, ModelProviderError::network(QStringLiteral("HTTP 503"))},
        {Reply::withStatus(401, R"({"error":{"message":"bad key"}})"), {}, ModelProviderError::network(QStringLiteral("HTTP 401 · bad key"))},
        {Reply::withStatus(200, "{not json"), {}, ModelProviderError::invalidResponse(QStringLiteral("{not json"))},
        {Reply::withStatus(200, nullContent), {}, ModelProviderError::invalidResponse(QString::fromUtf8(nullContent))},
        {Reply::withStatus(200, R"({"choices":[]})"), {}, ModelProviderError::invalidResponse(QStringLiteral(R"({"choices":[]})"))},
        {Reply::content(QString()), QString(), {}},
        // Reasoning blocks are only taken off Groq's replies.
        {Reply::content(QStringLiteral("<think>x</think>\n\nanswer")), QStringLiteral("<think>x</think>\n\nanswer"), {}},
    };
    for (const Case &c : cases) {
        server.enqueue(c.reply);
        const Outcome outcome = run(provider(server.url()), plainRequest());
        EXPECT_EQ(outcome.reply, c.text) << c.reply.body.toStdString();
        EXPECT_EQ(outcome.error, c.error) << c.reply.body.toStdString();
        // The commit comes before the answer is known, so failures count one as well.
        EXPECT_EQ(outcome.commits, 1);
    }
    // Transport failures, 429 and 5xx are never resent.
    EXPECT_EQ(server.requests().size(), std::size(cases));
    Reply dropped;
    // The server closes without answering, which must end as a network error and not as an empty
    // reply.
    dropped.drop = true;
    server.enqueue(dropped);
    const Outcome outcome = run(provider(server.url()), plainRequest());
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->errorCase(), ModelProviderError::Case::Network);
}

// A reply nested beyond 64 levels is refused before it is parsed, whatever it nests and however deep; 64 levels read.
TEST_F(OpenAICompatibleProviderTest, RepliesNestedBeyondSixtyFourLevelsAreRefused)
{
    // The reply object is the first level; the extra member brings the rest.
    const auto body = [](int depth, bool objects) {
        // The message comes first and is readable, so a refused case fails for its depth alone.
        // The outer object is one level: for a depth of 65 the extra member brings 64.
        return R"({"choices":[{"message":{"content":"ok"}}],"extra":)"
               + QByteArray::fromStdString(test::nestedValue(depth - 1, objects)) + "}";
    };
    for (const test::NestingCase &c : test::nestingCases) {
        server.enqueue(Reply::withStatus(200, body(c.depth, c.objects)));
        const Outcome outcome = run(provider(server.url()), plainRequest());
        if (c.refused) {
            EXPECT_EQ(outcome.error,
                      ModelProviderError::invalidResponse(QStringLiteral("JSON nested deeper than 64 levels")))
                << c.name;
            EXPECT_FALSE(outcome.reply) << c.name;
        } else {
            EXPECT_EQ(outcome.reply, QStringLiteral("ok")) << c.name;
        }
    }
}

/// Answers every request on 127.0.0.1 with a chunked body of `total` bytes and no length, one piece at a time as the
/// client takes them; counts what it sent before the client went away.
class StreamingBodyServer
{
public:
    explicit StreamingBodyServer(qint64 total) : m_total(total)
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }
    // Port 0 lets the system choose a free port, so url() is right only after this has succeeded.
    bool start() { return m_server.listen(QHostAddress::LocalHost, 0); }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/v1").arg(m_server.serverPort()); }
    qint64 sent() const { return m_sent; }

private:
    void serve(QTcpSocket *socket)
    {
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // The request may arrive in pieces. The buffer is shared with the handler below and lives
        // as long as the connection does.
        auto request = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            // Answers once, when the blank line after the headers has arrived. Whatever follows,
            // such as the request body, is read and ignored; without this check each further piece
            // would send the headers again.
            const bool started = request->contains("\r\n\r\n");
            request->append(socket->readAll());
            if (started || !request->contains("\r\n\r\n"))
                return;
            socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nTransfer-Encoding: chunked\r\n"
                          "Connection: close\r\n\r\n");
            more(socket);
        });
        // Sending goes on each time the socket has passed some bytes on, so the pace is set by the
        // client's reading.
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [this, socket] { more(socket); });
    }

    void more(QTcpSocket *socket)
    {
        const QByteArray piece(64 * 1024, 'a');
        // Stops filling once 256 KiB wait in the socket's buffer. Without this bound the whole
        // body would be queued at once, and m_sent would say nothing about how much the client
        // took.
        while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < 4 * piece.size()
               && m_sent < m_total) {
            // The first piece opens a normal reply object, so the body looks like the start of a
            // very long answer.
            const QByteArray data = m_sent == 0 ? R"({"choices":[{"message":{"content":")" + piece : piece;
            // A chunk begins with its size in hexadecimal: a piece of 65536 bytes is announced as
            // 10000.
            socket->write(QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n");
            m_sent += data.size();
            if (m_sent >= m_total)
                socket->write("0\r\n\r\n");
        }
    }

    QTcpServer m_server;
    qint64 m_total;
    // Counts the bytes of the pieces, without headers and chunk framing, as they are handed to the
    // socket.
    qint64 m_sent = 0;
};

// Reply bodies are taken up to 4 MiB: a longer one is refused whether its length is announced or it streams without
// one, and a streamed one is refused as it arrives, long before the server is done sending.
TEST_F(OpenAICompatibleProviderTest, BodiesOverFourMebibytesAreRefused)
{
    // The size of a reply around an empty text. Taking it off the limit gives the longest text
    // that still fits, as each 'a' adds one byte.
    const qint64 framing = Reply::content(QString()).body.size();
    const QByteArray fiftyMegabytes(50'000'000, 'a');
    struct Case
    {
        const char *name;
        Reply reply;
        bool refused;
    };
    // The first two rows lie on either side of the limit: a body of exactly 4194304 bytes is read,
    // and one more byte is refused. The third is not JSON at all, but the error must name the
    // size, so the size is checked first.
    const Case cases[] = {
        {"exactly 4 MiB", Reply::content(QString(modelReplyBodyLimit - framing, QLatin1Char('a'))), false},
        {"one byte more", Reply::content(QString(modelReplyBodyLimit - framing + 1, QLatin1Char('a'))), true},
        {"50 MB", Reply::withStatus(200, fiftyMegabytes), true},
    };
    for (const Case &c : cases) {
        server.enqueue(c.reply);
        const Outcome outcome = run(provider(server.url()), plainRequest());
        if (c.refused) {
            EXPECT_EQ(outcome.error, ModelProviderError::invalidResponse(modelReplyTooLargeText())) << c.name;
            EXPECT_FALSE(outcome.reply) << c.name;
        } else {
            ASSERT_TRUE(outcome.reply) << c.name;
            EXPECT_EQ(outcome.reply->size(), modelReplyBodyLimit - framing) << c.name;
        }
    }
    EXPECT_EQ(modelReplyTooLargeText(), QStringLiteral("the reply is larger than 4 MiB"));

    StreamingBodyServer streaming(50'000'000);
    ASSERT_TRUE(streaming.start());
    const Outcome streamed = run(provider(streaming.url()), plainRequest());
    EXPECT_EQ(streamed.error, ModelProviderError::invalidResponse(modelReplyTooLargeText()));
    // The client stopped reading at the limit: the server, which sends only as fast as it is read, never finished.
    EXPECT_GT(streaming.sent(), modelReplyBodyLimit);
    EXPECT_LT(streaming.sent(), 50'000'000);
}

TEST_F(OpenAICompatibleProviderTest, TemperatureRejectionIsRetriedOnceAndRemembered)
{
    // The message spells the parameter with a capital, so the match must ignore case.
    server.enqueue(Reply::withStatus(400, R"({"error":{"message":"Unsupported parameter: Temperature"}})"));
    server.enqueue(Reply::content(QStringLiteral("fine")));
    server.enqueue(Reply::content(QStringLiteral("again")));
    const Outcome outcome = run(provider(server.url()), plainRequest(0.2));
    EXPECT_EQ(outcome.reply, QStringLiteral("fine"));
    // Two requests went out, but for the caller they are one call with one commit.
    EXPECT_EQ(outcome.commits, 1);
    ASSERT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(server.requests()[0].json().contains(u"temperature"));
    EXPECT_FALSE(server.requests()[1].json().contains(u"temperature"));
    // Another provider value for the same endpoint (a trailing slash normalizes away) and model: no temperature.
    EXPECT_EQ(run(provider(server.url(QStringLiteral("/v1/"))), plainRequest(0.2)).reply, QStringLiteral("again"));
    // The rejection was learned from the first call, so this one leaves the temperature out at
    // once and needs no retry.
    EXPECT_FALSE(server.requests()[2].json().contains(u"temperature"));
}

TEST_F(OpenAICompatibleProviderTest, FailedRetryRemembersNothingAndAbsentTemperatureIsNotRetried)
{
    server.enqueue(Reply::withStatus(400, R"({"error":{"message":"temperature must be 1"}})"));
    // The retry without temperature fails as well, so leaving it out has not been shown to help.
    // The caller gets this second error, not the first.
    server.enqueue(Reply::withStatus(400, R"({"error":{"message":"other"}})"));
    const Outcome failed = run(provider(server.url()), plainRequest(0.5));
    EXPECT_EQ(failed.error, ModelProviderError::network(QStringLiteral("HTTP 400 · other")));
    server.enqueue(Reply::content(QStringLiteral("x")));
    run(provider(server.url()), plainRequest(0.5));
    ASSERT_EQ(server.requests().size(), 3);
    // The temperature is sent again because the failed retry left nothing in the memory.
    EXPECT_TRUE(server.requests()[2].json().contains(u"temperature"));

    // The message names the temperature, but the request had none. Sending the same body again
    // could not help, so the count rises only from 3 to 4.
    server.enqueue(Reply::withStatus(400, R"({"error":{"message":"temperature is odd"}})"));
    const Outcome noTemperature = run(provider(server.url()), plainRequest());
    EXPECT_EQ(noTemperature.error->errorCase(), ModelProviderError::Case::Network);
    EXPECT_EQ(server.requests().size(), 4);
}

// Runs the same fixture with the server registered as the relay, so its URL is treated as a preset
// with reasoning parameters and a feature header.
class RelayPresetProviderTest : public OpenAICompatibleProviderTest
{
protected:
    void SetUp() override
    {
        // The base must run first: it starts the server, whose port is needed for the address, and
        // it unsets the variable that is set next.
        OpenAICompatibleProviderTest::SetUp();
        env.set("ZELVO_RELAY_BASE_URL", server.url().toUtf8());
    }
};

TEST_F(RelayPresetProviderTest, ReasoningRejectionAfterTemperatureMakesAThirdAndLastAttempt)
{
    // Savings on the relay (an OpenAI-family preset) injects "reasoning_effort".
    server.enqueue(Reply::withStatus(400, R"({"error":{"message":"temperature unsupported"}})"));
    server.enqueue(Reply::withStatus(422, R"({"error":{"message":"unknown field REASONING_EFFORT"}})"));
    // The third rejection names both parameters, but both are already gone, so there is nothing
    // left to take out and the error goes to the caller.
    server.enqueue(Reply::withStatus(400, R"({"error":{"message":"temperature and reasoning_effort still bad"}})"));
    const Outcome outcome = run(provider(server.url(), QStringLiteral("m1"), ModelReasoningProfile::Savings),
                                plainRequest(0.0));
    EXPECT_EQ(outcome.error->errorCase(), ModelProviderError::Case::Network);
    EXPECT_EQ(outcome.commits, 1);
    ASSERT_EQ(server.requests().size(), 3);
    // The attempts shrink step by step: first both parameters, then reasoning_effort alone, then
    // neither. Each rejection takes out only the parameter it names.
    EXPECT_EQ(server.requests()[0].json().value(u"reasoning_effort").toString(), QStringLiteral("none"));
    EXPECT_TRUE(server.requests()[1].json().contains(u"reasoning_effort"));
    EXPECT_FALSE(server.requests()[1].json().contains(u"temperature"));
    EXPECT_FALSE(server.requests()[2].json().contains(u"reasoning_effort"));
    EXPECT_FALSE(server.requests()[2].json().contains(u"temperature"));
    // The resent requests must carry the header too, not just the first.
    for (const FakeChatServer::Request &request : server.requests())
        EXPECT_EQ(request.headers.value("x-zelvo-feature"), "organize");
}

TEST_F(RelayPresetProviderTest, ReasoningRejectionIsRememberedOnSuccessAndNotRetriedOn500)
{
    // The text names the parameter, but a 500 is a fault of the server and not a rejection of the
    // request, so it is neither resent nor remembered.
    server.enqueue(Reply::withStatus(500, R"({"error":{"message":"reasoning_effort broke us"}})"));
    EXPECT_EQ(run(provider(server.url(), QStringLiteral("m1"), ModelReasoningProfile::Savings), plainRequest()).error,
              ModelProviderError::network(QStringLiteral("HTTP 500 · reasoning_effort broke us")));
    EXPECT_EQ(server.requests().size(), 1);

    server.enqueue(Reply::withStatus(422, R"({"error":{"message":"reasoning_effort not allowed"}})"));
    server.enqueue(Reply::content(QStringLiteral("ok")));
    server.enqueue(Reply::content(QStringLiteral("ok")));
    EXPECT_EQ(run(provider(server.url(), QStringLiteral("m1"), ModelReasoningProfile::Savings), plainRequest()).reply,
              QStringLiteral("ok"));
    run(provider(server.url(), QStringLiteral("m1"), ModelReasoningProfile::Savings), plainRequest());
    // One request for the 500, two for the rejection and its retry, and one for the last call,
    // which left the parameter out from the start.
    ASSERT_EQ(server.requests().size(), 4);
    EXPECT_FALSE(server.requests()[3].json().contains(u"reasoning_effort"));
}

TEST_F(RelayPresetProviderTest, RelayRefusalCodesComeBeforeTheStatus)
{
    // The code in the body decides before the status does: without it, a 429 would be a plain rate
    // limit.
    server.enqueue(Reply::withStatus(429, R"({"error":{"code":"quota_exhausted"}})"));
    // The body is a readable reply with status 200, and still the refusal in the header wins.
    Reply header = Reply::withStatus(200, R"({"choices":[{"message":{"content":"x"}}]})");
    header.headers = {{"X-Zelvo-Relay-Error", "builtin_paused"}};
    server.enqueue(header);
    // Codes are compared exactly. This spelling is unknown, so the status 429 decides.
    server.enqueue(Reply::withStatus(429, R"({"error":{"code":"Quota_Exhausted"}})"));
    EXPECT_EQ(run(provider(server.url()), plainRequest()).error,
              ModelProviderError::of(ModelProviderError::Case::BuiltinQuotaExhausted));
    EXPECT_EQ(run(provider(server.url()), plainRequest()).error,
              ModelProviderError::of(ModelProviderError::Case::BuiltinPaused));
    EXPECT_EQ(run(provider(server.url()), plainRequest()).error,
              ModelProviderError::of(ModelProviderError::Case::RateLimited));
    // Connection tests carry no feature, so no feature header.
    server.enqueue(Reply::content(QStringLiteral("ok")));
    run(provider(server.url()), ModelRequest::textConnectionProbe());
    EXPECT_FALSE(server.requests().last().headers.contains("x-zelvo-feature"));
}

// A reply whose connection closes before its announced length is a transport failure, not a reply, even when the
// part that arrived reads as one; and it is not resent.
TEST_F(OpenAICompatibleProviderTest, AReplyCutOffInTransitIsANetworkFailure)
{
    const Reply whole = Reply::content(QStringLiteral("complete-looking"));
    Reply cut = whole;
    // The blanks lengthen the body without changing its meaning as JSON. The connection closes
    // right after the real object, 64 bytes short, so only a check of the length can tell that
    // something is missing.
    cut.body += QByteArray(64, ' ');
    cut.cutAfter = whole.body.size();
    server.enqueue(cut);
    const Outcome outcome = run(provider(server.url()), plainRequest());
    EXPECT_FALSE(outcome.reply);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->errorCase(), ModelProviderError::Case::Network);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(OpenAICompatibleProviderTest, CancellationIsToldApartFromATimeOut)
{
    Reply hang;
    // The server takes the request and never answers, so the short time limit below is what ends
    // the call.
    hang.hang = true;
    server.enqueue(hang);
    const Outcome timedOut =
        run(provider(server.url(), QStringLiteral("m1"), ModelReasoningProfile::Balanced, std::chrono::milliseconds(200)),
            plainRequest());
    ASSERT_TRUE(timedOut.error);
    EXPECT_EQ(timedOut.error->errorCase(), ModelProviderError::Case::Network);
    EXPECT_FALSE(timedOut.cancelled);

    server.enqueue(hang);
    std::stop_source source;
    const Outcome cancelled = run(provider(server.url()), plainRequest(), source.get_token(), [&] {
        // The stop comes 50 ms after the commit, while the call is waiting for a server that stays
        // silent. The timer fires because run() keeps the event loop going while it waits.
        QTimer::singleShot(50, [&] { source.request_stop(); });
    });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.commits, 1);

    std::stop_source early;
    early.request_stop();
    const Outcome before = run(provider(server.url()), plainRequest(), early.get_token());
    EXPECT_TRUE(before.cancelled);
    // A stop requested beforehand ends the call before the commit and before anything is sent: the
    // server still counts the two earlier requests.
    EXPECT_EQ(before.commits, 0);
    EXPECT_EQ(server.requests().size(), 2);
}

// The time-out bounds the whole call: a server that never answers and one that keeps the transfer alive a byte a
// second both end in the time-out error once it has passed.
TEST_F(OpenAICompatibleProviderTest, ACallEndsInTheTimeOutErrorWhenItsTimeIsUp)
{
    Reply silent;
    silent.hang = true;
    Reply trickling = Reply::content(QStringLiteral("an answer that takes a minute to arrive"));
    // At this pace some data arrives within the 1500 ms allowed, so a limit that started again
    // with each byte would not end the call in time.
    trickling.trickleMs = 1000;
    // Both servers must lead to the same message, and the end must not look like a cancellation,
    // since nobody asked for a stop.
    for (const auto &[name, reply] : {std::pair{"silent", silent}, std::pair{"trickling", trickling}}) {
        SCOPED_TRACE(name);
        server.enqueue(reply);
        const auto timeOut = std::chrono::milliseconds(1500);
        const Outcome outcome =
            run(provider(server.url(), QStringLiteral("m1"), ModelReasoningProfile::Balanced, timeOut), plainRequest());
        EXPECT_EQ(outcome.error, ModelProviderError::network(QStringLiteral("The request timed out.")));
        EXPECT_FALSE(outcome.reply);
        EXPECT_FALSE(outcome.cancelled);
        EXPECT_EQ(outcome.commits, 1);
    }
}

TEST_F(OpenAICompatibleProviderTest, RedirectsAreFollowedOnlyWithinTheOrigin)
{
    // The second server differs from the first only in its port, which is enough to make it
    // another origin.
    FakeChatServer elsewhere;
    ASSERT_TRUE(elsewhere.start());
    elsewhere.enqueue(Reply::content(QStringLiteral("leaked")));
    // A 307 asks the client to repeat the same POST, body included, at the new address.
    Reply away = Reply::withStatus(307);
    away.headers = {{"Location", elsewhere.url(QStringLiteral("/v1/chat/completions")).toUtf8()}};
    server.enqueue(away);
    const Outcome crossOrigin = run(provider(server.url()), plainRequest());
    ASSERT_TRUE(crossOrigin.error);
    EXPECT_EQ(crossOrigin.error->errorCase(), ModelProviderError::Case::Network);
    // The key never reaches the other origin.
    EXPECT_TRUE(elsewhere.requests().isEmpty());

    Reply here = Reply::withStatus(307);
    // Scheme, host and port stay the same and only the path changes, so this redirect is followed.
    here.headers = {{"Location", server.url(QStringLiteral("/v2/chat/completions")).toUtf8()}};
    server.enqueue(here);
    server.enqueue(Reply::content(QStringLiteral("moved")));
    EXPECT_EQ(run(provider(server.url()), plainRequest()).reply, QStringLiteral("moved"));
    EXPECT_EQ(server.requests().last().path, "/v2/chat/completions");
}

TEST(GroqVisibleContent, LeadingReasoningBlocksAreRemoved)
{
    struct Case
    {
        QString text;
        std::optional<QString> expected;
    };
    // Tags match in any case, and several blocks in a row are removed together with the blanks
    // around them. After the last block only line feeds are dropped: a space, tab or carriage
    // return ends the trimming. A block after the answer has begun, and a text without blocks,
    // stay as they are, leading blanks included.
    const Case cases[] = {
        {QStringLiteral("<THINK>plan</think>\n\nanswer"), QStringLiteral("answer")},
        {QStringLiteral("  <think>a</think> <think>b</think>\nanswer"), QStringLiteral("answer")},
        {QStringLiteral("answer <think>x</think>"), QStringLiteral("answer <think>x</think>")},
        {QStringLiteral("  plain"), QStringLiteral("  plain")},
        {QStringLiteral("<think>x</think>\n \tanswer"), QStringLiteral(" \tanswer")},
        {QStringLiteral("<think>x</think>\r\nanswer"), QStringLiteral("\r\nanswer")},
        {QStringLiteral("<think>never closed"), std::nullopt},
    };
    for (const Case &c : cases) {
        if (c.expected) {
            EXPECT_EQ(OpenAICompatibleProvider::groqVisibleContent(c.text), *c.expected) << c.text.toStdString();
        } else {
            // An open block without its end leaves no answer to show, so this is an error and not
            // an empty text.
            EXPECT_THROW(OpenAICompatibleProvider::groqVisibleContent(c.text), ModelProviderError);
        }
    }
}

} // namespace
} // namespace zelvo
