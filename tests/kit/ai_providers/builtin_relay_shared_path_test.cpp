/*
 * Runs a relay provider picked by the selector against a local fake relay and checks that its
 * outcome reaches the process-wide quota centre and the status centre. The work sits in a disabled
 * test, which the ordinary test at the end starts in a child process and judges by exit code and
 * output. Inside the child, order matters: preferences, consent and relay address are set before
 * the shared centres are first used. One chat answer succeeds, the quota is loaded, and a second
 * chat request is refused.
 */
#include "kit/ai_providers/client/ai_status_center.h"
#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/ai_providers/client/model_provider_selector.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/base/clock.h"
#include "kit/base/preferences.h"

#include "tests/support/child_test_process.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/task_wait.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using test::FakeChatServer;
using Reply = FakeChatServer::Reply;

// Gives waitForTask a value to return, since refresh() yields none. The token is taken by value
// and so lives in the coroutine frame across the suspension.
QCoro::Task<bool> sharedPathRefreshed(BuiltinAIQuotaCenter *center, QString token)
{
    QCoro::Task<> refreshing = center->refresh(token);
    co_await refreshing;
    co_return true;
}

// Runs only in a child process: it makes the process's shared consent and quota centres, over a scratch home and a
// relay on 127.0.0.1, which must not outlive it.
TEST(BuiltinRelaySharedPathChild, DISABLED_TheSelectedRelayProviderUsesTheSharedCentres)
{
    test::TemporaryHome home;
    auto preferences = std::make_shared<Preferences>(home.configHome() + QStringLiteral("/zelvo.conf"));
    Preferences::setStandardForTesting(preferences);
    // Consent is stored in the scratch preferences before any shared centre is asked for.
    preferences->setValue(BuiltinAIConsentCenter::kDefaultsKey, true);
    FakeChatServer server;
    ASSERT_TRUE(server.start());
    // The address is known only once the server has started. Nothing resets the variable, which
    // ends with the child process.
    qputenv("ZELVO_RELAY_BASE_URL", server.url().toUtf8());
    // The quota endpoint always reports; chat completions answer first, then refuse for want of credit.
    auto chatReplies = std::make_shared<QList<Reply>>();
    // The handler holds the queue through a shared pointer and takes one reply per chat request:
    // the answer, then the refusal. A third chat request would get a 500.
    chatReplies->append(Reply::content(QStringLiteral("from the relay")));
    Reply refusal = Reply::withStatus(402);
    // The refusal carries its cause in this header beside the 402 status.
    refusal.headers = {{"X-Zelvo-Relay-Error", "quota_exhausted"}};
    chatReplies->append(refusal);
    server.setHandler([chatReplies](const FakeChatServer::Request &request) {
        if (request.path == "/v1/quota")
            return Reply::withStatus(200, R"({"identityKind":"installation","creditsGranted":100,"creditsUsed":40,)"
                                          R"("creditsRemaining":60,"exhausted":false,"poolExhausted":false,)"
                                          R"("month":"2026-12"})");
        return chatReplies->isEmpty() ? Reply::withStatus(500) : chatReplies->takeFirst();
    });

    ModelSettings settings(*preferences, std::make_shared<InMemorySecretStore>());
    settings.setServiceMode(AIServiceMode::Zelvo);
    const std::optional<QString> token = settings.builtinIdentityToken();
    ASSERT_TRUE(token);
    AIStatusCenter status([] { return true; }, AIStatusLocalization::Context::current(),
                          std::make_shared<ManualClock>());
    ModelProviderSelector selector(settings);
    selector.setStatusCenter(&status);
    const std::shared_ptr<ModelProvider> text = selector.selectText();
    ASSERT_TRUE(text && text->isAvailable());

    EXPECT_EQ(test::waitForTask(text->complete(ModelRequest::textConnectionProbe())), QStringLiteral("from the relay"));
    // The chat request must be the very first one the server saw, so a quota request sent ahead of
    // it would fail the path check. It has to carry the settings' own token as its bearer.
    ASSERT_FALSE(server.requests().isEmpty());
    EXPECT_EQ(server.requests().first().path, "/v1/chat/completions");
    EXPECT_EQ(server.requests().first().headers.value("authorization"), "Bearer " + token->toUtf8());
    EXPECT_EQ(server.requests().first().json().value(QStringLiteral("model")).toString(), QStringLiteral("zelvo/auto"));

    // Loads a snapshot with 60 credits before the refusal, so that there is a state to change.
    test::waitForTask(sharedPathRefreshed(&BuiltinAIQuotaCenter::shared(), *token));
    ASSERT_TRUE(BuiltinAIQuotaCenter::shared().state().isAvailable());
    try {
        test::waitForTask(text->complete(ModelRequest::textConnectionProbe()));
        ADD_FAILURE() << "the refusal was not thrown";
    } catch (const ModelProviderError &error) {
        EXPECT_EQ(error, ModelProviderError::of(ModelProviderError::Case::BuiltinQuotaExhausted));
    }
    // The fake endpoint goes on reporting 60 credits and not exhausted, so the 0 and the exhausted
    // flag must come from the refusal, not from another refresh.
    ASSERT_TRUE(BuiltinAIQuotaCenter::shared().state().isAvailable());
    EXPECT_TRUE(BuiltinAIQuotaCenter::shared().state().snapshot()->exhausted);
    EXPECT_EQ(BuiltinAIQuotaCenter::shared().state().snapshot()->creditsRemaining, 0);
    EXPECT_TRUE(status.failureDetail(AICapability::Text)) << "the wrapper reported the refusal";
    Preferences::setStandardForTesting(nullptr);
}

TEST(BuiltinRelaySharedPath, TheSelectedRelayProviderUsesTheSharedCentres)
{
    QProcess child;
    test::startTestInChild(child,
                           QStringLiteral("BuiltinRelaySharedPathChild.DISABLED_TheSelectedRelayProviderUsesTheSharedCentres"));
    // The limit of one minute keeps a stuck child from hanging the suite.
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAllStandardOutput() + child.readAllStandardError();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    // A filter that matches no test also exits with 0, so the output must show that exactly one
    // test ran and passed.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}

} // namespace
} // namespace zelvo
