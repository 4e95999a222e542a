/*
 * Sends requests to a local server through network managers tied to an EgressGate and checks which
 * of them are let out. A request is admitted only if the generation it carries equals the one open
 * in the gate; otherwise its reply ends with OperationCanceledError and no connection is made. The
 * generation travels in an internal header, stamped by the manager or set on the request, and is
 * removed before sending. The inert manager has no gate and refuses whatever the request carries.
 */
#include "kit/telemetry/egress/gated_network_access_manager.h"

#include "kit/telemetry/egress/egress_gate.h"
#include "tests/support/fake_chat_server.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace zelvo {
namespace {

using test::FakeChatServer;

class TelemetryGate : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        // The body "taken" shows that an admitted reply really came from the server.
        server.setHandler([](const FakeChatServer::Request &) {
            return FakeChatServer::Reply::withStatus(202, "taken");
        });
    }

    /// Posts through `manager` and waits for the answer; the reply's error, its body when it went out.
    std::pair<QNetworkReply::NetworkError, QByteArray> post(QNetworkAccessManager &manager,
                                                            std::optional<QByteArray> gateHeader = std::nullopt)
    {
        QNetworkRequest request(QUrl(server.url(QStringLiteral("/signals"))));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setRawHeader("X-Other", "kept");
        // An absent header and an empty one are different inputs, and the strict-reading test uses
        // both.
        if (gateHeader)
            request.setRawHeader(kTelemetryGateHeader, *gateHeader);
        std::unique_ptr<QNetworkReply> reply(manager.post(request, QByteArrayLiteral("{}")));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        // wait counts only signals that arrive while it runs, so it is skipped if the spy has
        // already caught one.
        if (finished.isEmpty()) {
            EXPECT_TRUE(finished.wait(5000));
        }
        return {reply->error(), reply->readAll()};
    }

    FakeChatServer server;
    EgressGate gate;
};

// The unrelated X-Other header must survive, which shows that only the gate header is stripped.
TEST_F(TelemetryGate, OnlyTheOpenGenerationGoesOutAndWithoutTheGateHeader)
{
    gate.open(1);
    GatedNetworkAccessManager manager(1, &gate);
    const auto [error, body] = post(manager);
    EXPECT_EQ(error, QNetworkReply::NoError);
    EXPECT_EQ(body, QByteArrayLiteral("taken"));
    ASSERT_EQ(server.requests().size(), 1);
    const auto &headers = server.requests().front().headers;
    EXPECT_FALSE(headers.contains("x-zelvo-telemetry-gate"));
    EXPECT_EQ(headers.value("x-other"), QByteArrayLiteral("kept"));
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(TelemetryGate, AnOlderGenerationOrAClosedGateIsCancelledWithoutAConnection)
{
    struct Case
    {
        const char *label;
        // An empty optional closes the gate.
        std::optional<qint64> open;
        qint64 managerGeneration;
    };
    // The last two rows miss in opposite directions, 1 against an open 2 and 2 against an open 1,
    // so the comparison has to be equality and not a lower or upper bound.
    const Case cases[] = {
        {"closed", std::nullopt, 1},
        {"reopened at the next generation", 2, 1},
        {"a later generation than the open one", 1, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Opens the gate at the manager's own generation first, so each row tests a generation
        // that was valid and then stopped being so.
        gate.open(c.managerGeneration);
        if (c.open)
            gate.open(*c.open);
        else
            gate.close();
        GatedNetworkAccessManager manager(c.managerGeneration, &gate);
        // Code that listens to the manager instead of the reply must also hear of a refused
        // request, and just once.
        QSignalSpy managerFinished(&manager, &QNetworkAccessManager::finished);
        EXPECT_EQ(post(manager).first, QNetworkReply::OperationCanceledError);
        EXPECT_EQ(managerFinished.size(), 1);
    }
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(TelemetryGate, TheGateHeaderIsReadStrictly)
{
    gate.open(7);
    struct Case
    {
        const char *value;
        bool admitted;
    };
    // The value is read as a number and then compared with 7, so "+7" and "007" are admitted. "-7"
    // is a valid number but a different one; spaces, letters, a bare sign, a doubled sign and a
    // hex prefix make the text no number at all.
    const Case cases[] = {
        {"7", true},   {"+7", true},  {"007", true}, {"", false},    {" 7", false}, {"7 ", false},
        {"7a", false}, {"seven", false}, {"+", false}, {"-7", false}, {"++7", false}, {"0x7", false},
    };
    int admitted = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        // A manager without a generation leaves the request's own header as the only one.
        GatedNetworkAccessManager manager(std::nullopt, &gate);
        EXPECT_EQ(post(manager, QByteArray(c.value)).first,
                  c.admitted ? QNetworkReply::NoError : QNetworkReply::OperationCanceledError);
        admitted += c.admitted ? 1 : 0;
    }
    // With neither a stamp nor a header the request is refused, even though the gate is open.
    GatedNetworkAccessManager unstamped(std::nullopt, &gate);
    EXPECT_EQ(post(unstamped).first, QNetworkReply::OperationCanceledError);
    // Each row has its own manager, so no connection is reused and the three admitted values give
    // three connections.
    EXPECT_EQ(server.connectionCount(), admitted);
}

// The largest and smallest 64-bit values are accepted, and one step past either yields no value
// instead of wrapping round to a generation that might match. Negative numbers do parse.
TEST_F(TelemetryGate, GenerationsParseAsSigned64BitDecimalsOnly)
{
    const std::pair<const char *, std::optional<qint64>> cases[] = {
        {"0", 0},
        {"+42", 42},
        {"-42", -42},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"-9223372036854775808", std::numeric_limits<qint64>::min()},
        {"9223372036854775808", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"1 ", std::nullopt},
        {"\t1", std::nullopt},
        {"1.0", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(GatedNetworkAccessManager::parseGeneration(QByteArray(text)), expected) << text;
}

TEST_F(TelemetryGate, StoppingAnAdmittedRequestCancelsItOnTheWire)
{
    // The server takes the connection but never answers, so the request stays in flight until it
    // is aborted.
    FakeChatServer::Reply hang;
    hang.hang = true;
    server.enqueue(hang);
    gate.open(3);
    GatedNetworkAccessManager manager(3, &gate);
    std::unique_ptr<QNetworkReply> reply(
        manager.get(QNetworkRequest(QUrl(server.url(QStringLiteral("/signals"))))));
    // Without this wait the abort could come before the request had left, and the test would not
    // cover a running transfer.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 1; }, 5000));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    reply->abort();
    // abort may emit finished before it returns; waiting alone would then miss the signal and time
    // out.
    EXPECT_TRUE(!finished.isEmpty() || finished.wait(5000));
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
}

// The gate is open at 1 and the second post carries a matching "1", so the refusal comes from the
// manager itself.
TEST_F(TelemetryGate, TheInertManagerRefusesEveryRequestBeforeAnyConnection)
{
    gate.open(1);
    InertNetworkAccessManager manager;
    EXPECT_EQ(post(manager).first, QNetworkReply::OperationCanceledError);
    EXPECT_EQ(post(manager, QByteArrayLiteral("1")).first, QNetworkReply::OperationCanceledError);
    EXPECT_EQ(server.connectionCount(), 0);
}

} // namespace
} // namespace zelvo
