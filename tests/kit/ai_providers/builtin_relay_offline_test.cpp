/*
 * Proves that built-in mode stays off the network when no relay address is configured. A local
 * proxy records what the process sends, and one deliberate request first shows that it does. The
 * text provider from the selector, the decision client and the quota centre are then each asked to
 * work, and each must fail in its own way. The final count must still be the single deliberate
 * request.
 */
#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/ai_providers/client/model_provider_selector.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/ai_providers/client/zelvo_decision_provider.h"
#include "kit/ai_providers/relay_address.h"
#include "kit/base/clock.h"
#include "kit/base/preferences.h"

#include "tests/support/fake_chat_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTest>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::FakeChatServer;

/// Every connection the process's network managers open goes to a proxy on 127.0.0.1 that records it, so that a
/// request to any host at all is seen.
class ConnectionTrap
{
public:
    // The proxy has to start first, because its port is needed for the application-wide setting.
    // Answering 502 lets a trapped request finish at once instead of waiting for a timeout.
    ConnectionTrap()
    {
        m_started = m_proxy.start();
        m_proxy.setHandler([](const FakeChatServer::Request &) { return FakeChatServer::Reply::withStatus(502); });
        QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"),
                                                         m_proxy.port()));
    }
    // Sets NoProxy rather than the earlier proxy, so a proxy installed before the trap is not
    // brought back.
    ~ConnectionTrap() { QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy)); }

    bool started() const { return m_started; }
    qsizetype connections() const { return m_proxy.requests().size(); }

private:
    FakeChatServer m_proxy;
    bool m_started = false;
};

TEST(BuiltinRelayOffline, WithoutARelayAddressNothingInBuiltInModeOpensAConnection)
{
    test::ScopedEnv env;
    env.set("ZELVO_RELAY_BASE_URL", "");
    ConnectionTrap trap;
    ASSERT_TRUE(trap.started());

    // The trap sees a request to an arbitrary host.
    {
        // Positive control: without it, a trap that recorded nothing would let the final check
        // pass. The .invalid domain is reserved and never resolves, so the request can be seen
        // only because it goes to the proxy. It sets the baseline of 1.
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> probe(network.get(QNetworkRequest(QUrl(QStringLiteral("http://relay.invalid/")))));
        ASSERT_TRUE(QTest::qWaitFor([&] { return probe->isFinished(); }, 5000));
        ASSERT_EQ(trap.connections(), 1);
    }

    test::TempDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("prefs.conf")));
    ModelSettings settings(preferences, std::make_shared<InMemorySecretStore>());
    settings.setServiceMode(AIServiceMode::Zelvo);
    AIStatusCenter status([] { return true; }, AIStatusLocalization::Context::current(),
                          std::make_shared<ManualClock>());

    // Selector → relay provider → complete.
    ModelProviderSelector selector(settings);
    selector.setStatusCenter(&status);
    const std::shared_ptr<ModelProvider> text = selector.selectText();
    ASSERT_TRUE(text);
    // The selector still hands out a provider; it reports itself unavailable, and complete()
    // throws NotConfigured.
    EXPECT_FALSE(text->isAvailable());
    try {
        test::waitForTask(text->complete(ModelRequest::textConnectionProbe()));
        // Reached only when nothing was thrown; without it, an unexpected answer would pass
        // unnoticed.
        ADD_FAILURE() << "the relay provider answered without a relay";
    } catch (const ModelProviderError &error) {
        EXPECT_EQ(error, ModelProviderError::of(ModelProviderError::Case::NotConfigured));
    }

    // The decision client.
    const std::optional<QString> token = settings.builtinIdentityToken();
    ASSERT_TRUE(token);
    ZelvoDecisionProvider decisions(*token, ZelvoDecisionProvider::Hooks{});
    SemanticChoiceRequest question{QStringLiteral("s"), QStringLiteral("i"),
                                   {{QStringLiteral("a"), QString()}, {QStringLiteral("b"), QString()}}};
    try {
        test::waitForTask(decisions.choose(question));
        ADD_FAILURE() << "the decision client answered without a relay";
    } catch (const ModelProviderError &error) {
        EXPECT_EQ(error, ModelProviderError::of(ModelProviderError::Case::NotConfigured));
    }

    // The quota centre over the configured (empty) address, with consent given.
    BuiltinAIQuotaCenter::Options options;
    options.relayBaseURL = relayBaseURL();
    options.clock = std::make_shared<ManualClock>();
    // Consent is granted so that a lack of it cannot be what keeps the refresh from going out.
    options.consentGranted = [] { return true; };
    BuiltinAIQuotaCenter quota(options);
    // Wraps the void refresh in a task that yields a bool for waitForTask. The lambda captures
    // nothing and takes the identity by value, so the suspended coroutine depends on no closure or
    // caller's string.
    const auto refresh = [](BuiltinAIQuotaCenter *center, QString identity) -> QCoro::Task<bool> {
        QCoro::Task<> refreshing = center->refresh(identity);
        co_await refreshing;
        co_return true;
    };
    test::waitForTask(refresh(&quota, *token));
    EXPECT_EQ(quota.state(), BuiltinAIQuotaCenter::State::failed());

    // Turns the event loop a little longer, so that a request started late still reaches the trap
    // before the count is read.
    QTest::qWait(50);
    EXPECT_EQ(trap.connections(), 1) << "only the trap's own probe";
}

} // namespace
} // namespace zelvo
