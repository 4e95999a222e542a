/*
 * Runs the relay provider against a local fake server, with a consent centre and a quota centre
 * that the test can inspect. A call first checks that it has a token and an address, then asks for
 * consent, then sends the chat request; its outcome reaches the quota centre, which fetches a new
 * report later or corrects the shown one. Time for the quota centre comes from a manual clock,
 * while sockets and prompts need the real event loop, so tests advance the one and wait on the
 * other.
 */
#include "kit/ai_providers/client/zelvo_relay_provider.h"

#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/base/clock.h"
#include "kit/base/preferences.h"

#include "tests/support/fake_chat_server.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <stop_token>

namespace zelvo {
namespace {

using test::FakeChatServer;
using Reply = FakeChatServer::Reply;

const QString kRelayToken = QStringLiteral("4f1d2c3b-5a69-4e7f-8a1b-2c3d4e5f6a7b");
// The amounts add up, 40 used and 60 remaining of 100, which lets a test tell a corrected balance
// from the fetched one.
const QByteArray kQuotaBody = R"({"identityKind":"installation","creditsGranted":100,"creditsUsed":40,)"
                              R"("creditsRemaining":60,"exhausted":false,"poolExhausted":false,"month":"2026-12"})";

ModelRequest relayRequest(std::optional<ModelFeatureTag> tag = ModelFeatureTag::Organize)
{
    return ModelRequest::make(QStringLiteral("sys"), QStringLiteral("hello"), false, {}, std::nullopt,
                              ModelReasoningIntent::Background, tag, LocaleProvider::canonical(CanonicalLanguage::ZhHans));
}

/// Runs a task without a value to its end.
void waitUntilDone(QCoro::Task<> task)
{
    // Turns the task into one that yields a bool, so that waitForTask has a value to hand back.
    // The lambda captures nothing and takes the task as a parameter, which the coroutine frame
    // then owns across suspension.
    const auto finished = [](QCoro::Task<> inner) -> QCoro::Task<bool> {
        co_await std::move(inner);
        co_return true;
    };
    test::waitForTask(finished(std::move(task)));
}

// What one call came to. After run returns, just one of reply, error and cancelled is set, while
// commits counts the calls of the commit callback whatever the ending.
struct RelayOutcome
{
    std::optional<QString> reply;
    std::optional<ModelProviderError> error;
    bool cancelled = false;
    int commits = 0;
};

// Sets up one server, consent centre and quota centre for each test. Providers are made afresh for
// a call but share these, so the effects of successive calls add up in the same quota centre.
class ZelvoRelayProviderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The server has to be listening before its address is read for the options below.
        ASSERT_TRUE(server.start());
        // This state belongs to the class and not to one provider, so without the reset an earlier
        // test could affect the requests of this one.
        OpenAICompatibleProvider::forgetCompatibilityMemoriesForTesting();
        // Chat completions from the queue; the quota endpoint always answers with the report.
        server.setHandler([this](const FakeChatServer::Request &request) {
            if (request.path == "/v1/quota")
                return Reply::withStatus(200, quotaBody);
            // A chat call for which the test queued no reply gets a 500, so a forgotten enqueue
            // shows up as an error instead of a hang.
            return Reply::withStatus(500, R"({"error":{"message":"unscripted"}})");
        });
        BuiltinAIQuotaCenter::Options options;
        options.relayBaseURL = server.url();
        options.clock = clock;
        // Asked when needed and not copied now, so a later consent.accept() in the test body
        // counts for the quota centre too.
        options.consentGranted = [this] { return consent.hasAccepted(); };
        quota = std::make_unique<BuiltinAIQuotaCenter>(options);
    }

    // No base means the fake server's address, whereas an empty string is passed on as it is; that
    // is how a test makes a provider without an address.
    ZelvoRelayProvider provider(const QString &token = kRelayToken, std::optional<QString> base = std::nullopt)
    {
        ZelvoRelayProvider::Options options;
        options.relayBaseURL = base ? *base : server.url();
        // Counts the questions before answering, so a test can show that consent was not even
        // asked for.
        options.requestConsent = [this](std::stop_token stop) {
            ++consentRequests;
            return consent.requestConsent(stop);
        };
        options.quotaCenter = quota.get();
        return ZelvoRelayProvider(token, ModelReasoningProfile::Balanced, options);
    }

    // Waits for the call to end and sorts its result or exception into the outcome. The callback
    // may refer to the local outcome because the wait is over before run returns. An exception of
    // another type is not caught and fails the test.
    static RelayOutcome run(ZelvoRelayProvider relay, ModelRequest request, std::stop_token stop = {})
    {
        RelayOutcome outcome;
        try {
            outcome.reply = test::waitForTask(relay.complete(std::move(request), [&] { ++outcome.commits; }, stop));
        } catch (const ModelProviderError &error) {
            outcome.error = error;
        } catch (const ModelRequestCancelled &) {
            outcome.cancelled = true;
        }
        return outcome;
    }

    int requestsTo(const QByteArray &path) const
    {
        int count = 0;
        for (const FakeChatServer::Request &request : server.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

    // The order of these members matters. Preferences needs the directory and the consent centre
    // needs the preferences, so they are built in that sequence; destruction runs backwards, so
    // the quota centre goes before the consent centre it asks and the server it fetches from.
    FakeChatServer server;
    QByteArray quotaBody = kQuotaBody;
    test::TempDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.conf"))};
    // With true the centre does not prompt and answers from what is stored; tests that need a
    // prompt build their own centre with false.
    BuiltinAIConsentCenter consent{&preferences, true, [] {}};
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    std::unique_ptr<BuiltinAIQuotaCenter> quota;
    int consentRequests = 0;
};

TEST_F(ZelvoRelayProviderTest, DeclinedConsentSendsNothing)
{
    // No stored consent, and this centre never prompts.
    const RelayOutcome outcome = run(provider(), relayRequest());
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(*outcome.error, ModelProviderError::of(ModelProviderError::Case::BuiltinConsentDeclined));
    // Consent was asked for once and refused, so the empty request list below is due to the
    // refusal and not to an earlier check.
    EXPECT_EQ(consentRequests, 1);
    EXPECT_EQ(outcome.commits, 0);
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_EQ(quota->state(), BuiltinAIQuotaCenter::State::idle()) << "the quota centre is not told";
}

TEST_F(ZelvoRelayProviderTest, WithoutTokenOrAddressItFailsBeforeConsentAndNetwork)
{
    // Consent is given beforehand so that a refusal cannot be what stops the calls; the count of
    // zero below then shows that the configuration check comes first.
    consent.accept();
    const ZelvoRelayProvider noToken = provider(QString());
    const ZelvoRelayProvider noAddress = provider(kRelayToken, QString());
    EXPECT_FALSE(noToken.isAvailable());
    EXPECT_FALSE(noAddress.isAvailable());
    EXPECT_TRUE(provider().isAvailable());
    for (const ZelvoRelayProvider &relay : {noToken, noAddress}) {
        const RelayOutcome outcome = run(relay, relayRequest());
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(*outcome.error, ModelProviderError::of(ModelProviderError::Case::NotConfigured));
    }
    EXPECT_EQ(consentRequests, 0);
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ZelvoRelayProviderTest, SendsTheRelayRequestWithTokenModelAndFeature)
{
    consent.accept();
    server.enqueue(Reply::content(QStringLiteral("relay says hi")));
    // Rename differs from the helper's default tag, so the header check proves that the request's
    // own tag is sent.
    const RelayOutcome outcome = run(provider(), relayRequest(ModelFeatureTag::Rename));
    ASSERT_EQ(outcome.reply, QStringLiteral("relay says hi"));
    EXPECT_EQ(outcome.commits, 1);
    ASSERT_GE(server.requests().size(), 1);
    const FakeChatServer::Request &sent = server.requests().first();
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/chat/completions");
    EXPECT_EQ(sent.headers.value("authorization"), "Bearer " + kRelayToken.toUtf8());
    EXPECT_EQ(sent.headers.value("x-zelvo-feature"), "rename");
    EXPECT_EQ(sent.json().value(QStringLiteral("model")).toString(), QStringLiteral("zelvo/auto"));
}

// The clock stands at 500 ms after the first call when the second is made, and no fetch has gone
// out. Another 600 ms brings it to 1100 ms, when the single fetch for both calls is due.
TEST_F(ZelvoRelayProviderTest, CallsHalfASecondApartLeadToOneQuotaFetchAfterTheWindow)
{
    consent.accept();
    server.enqueue(Reply::content(QStringLiteral("one")));
    server.enqueue(Reply::content(QStringLiteral("two")));
    ASSERT_TRUE(run(provider(), relayRequest()).reply);
    clock->advance(std::chrono::milliseconds(500));
    ASSERT_TRUE(run(provider(), relayRequest()).reply);
    EXPECT_EQ(requestsTo("/v1/quota"), 0) << "nothing before the window ends";
    clock->advance(std::chrono::milliseconds(600));
    // Advancing the clock only makes the fetch due; the request itself uses a real socket, so the
    // event loop has to run until the report is in.
    EXPECT_TRUE(QTest::qWaitFor([&] { return quota->state().isAvailable(); }, 5000));
    EXPECT_EQ(requestsTo("/v1/quota"), 1);
}

TEST_F(ZelvoRelayProviderTest, AQuotaRefusalTurnsTheShownBalanceExhaustedAtOnce)
{
    consent.accept();
    // Puts a balance on show first, since the correction works on a snapshot already held. This
    // accounts for the one quota request counted here and again at the end.
    waitUntilDone(quota->refresh(kRelayToken));
    ASSERT_TRUE(quota->state().isAvailable());
    ASSERT_EQ(requestsTo("/v1/quota"), 1);

    Reply refusal = Reply::withStatus(402, R"({"error":{"message":"no credits"}})");
    // The code travels in the header alone; the body has only a message, so reading the body would
    // not find it.
    refusal.headers = {{"X-Zelvo-Relay-Error", "quota_exhausted"}};
    server.enqueue(refusal);
    const RelayOutcome outcome = run(provider(), relayRequest());
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(*outcome.error, ModelProviderError::of(ModelProviderError::Case::BuiltinQuotaExhausted));
    // Corrected by the time the caller sees the refusal, without another request.
    ASSERT_TRUE(quota->state().isAvailable());
    const ZelvoQuotaSnapshot &shown = *quota->state().snapshot();
    // The correction moves what remained into what was used: 60 becomes 0 and 40 becomes 100, with
    // the grant of 100 unchanged.
    EXPECT_TRUE(shown.exhausted);
    EXPECT_EQ(shown.creditsRemaining, 0);
    EXPECT_EQ(shown.creditsUsed, 100);
    EXPECT_EQ(requestsTo("/v1/quota"), 1);
}

TEST_F(ZelvoRelayProviderTest, RelayRefusalCodesReachTheCallerMapped)
{
    consent.accept();
    using Case = ModelProviderError::Case;
    struct RefusalCase
    {
        QByteArray code;
        int status;
        Case expected;
    };
    const RefusalCase cases[] = {
        {"pool_exhausted", 403, Case::BuiltinPoolExhausted}, {"topup_required", 402, Case::BuiltinTopupRequired},
        {"builtin_paused", 503, Case::BuiltinPaused},        {"paid_daily_limited", 429, Case::RateLimited},
        {"invalid_identity", 401, Case::Unavailable},
    };
    for (const RefusalCase &test : cases) {
        // Here the code is in the body and no header is set, which covers the other way a refusal
        // can arrive. The pieces join to {"error":{"code":"pool_exhausted"}} for the first row.
        server.enqueue(Reply::withStatus(test.status, R"({"error":{"code":")" + test.code + R"("}})"));
        const RelayOutcome outcome = run(provider(), relayRequest());
        ASSERT_TRUE(outcome.error) << test.code.constData();
        EXPECT_EQ(outcome.error->errorCase(), test.expected) << test.code.constData();
    }
}

// A reply cut off in transit is a network failure, not a reply: the quota centre hears of it and fetches nothing.
TEST_F(ZelvoRelayProviderTest, AReplyCutOffInTransitIsANetworkFailure)
{
    consent.accept();
    Reply whole = Reply::content(QStringLiteral("half a reply"));
    Reply cut = whole;
    // The padding is the part that gets lost. The JSON arrives complete, so parsing would succeed,
    // and only the missing 64 bytes reveal that the transfer broke off.
    cut.body += QByteArray(64, ' ');
    cut.cutAfter = whole.body.size();
    server.enqueue(cut);
    const RelayOutcome outcome = run(provider(), relayRequest());
    EXPECT_FALSE(outcome.reply);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->errorCase(), ModelProviderError::Case::Network);
    // Two seconds is beyond the point at which a successful call would have led to a fetch; the
    // short real wait then gives a wrongly started one time to reach the server.
    clock->advance(std::chrono::seconds(2));
    QTest::qWait(50);
    EXPECT_EQ(requestsTo("/v1/quota"), 0);
}

TEST_F(ZelvoRelayProviderTest, ACancelledCallEndsCancelledWithoutQuotaActivity)
{
    consent.accept();
    Reply hang;
    hang.hang = true;
    server.enqueue(hang);
    std::stop_source stop;
    // The timer fires while run is waiting for the hanging reply, so the stop reaches a request
    // already under way.
    QTimer::singleShot(50, [&] { stop.request_stop(); });
    const RelayOutcome outcome = run(provider(), relayRequest(), stop.get_token());
    EXPECT_TRUE(outcome.cancelled);
    clock->advance(std::chrono::seconds(5));
    QTest::qWait(20);
    EXPECT_EQ(requestsTo("/v1/quota"), 0);
    EXPECT_EQ(quota->state(), BuiltinAIQuotaCenter::State::idle());
}

TEST_F(ZelvoRelayProviderTest, CancelledWhileWaitingForConsentEndsCancelledAndSendsNothing)
{
    // A centre of its own that may prompt, over the same store, which holds no consent, so the
    // call has to wait for an answer.
    BuiltinAIConsentCenter prompting{&preferences, false, [] {}};
    prompting.registerPresentationHost(QUuid::createUuid());
    ZelvoRelayProvider::Options options;
    options.relayBaseURL = server.url();
    options.requestConsent = [&](std::stop_token stop) { return prompting.requestConsent(stop); };
    options.quotaCenter = quota.get();
    std::stop_source stop;
    QTimer::singleShot(30, [&] {
        // Confirms that the call really is waiting at the prompt, so that the stop cannot have
        // come before it.
        EXPECT_TRUE(prompting.isPresented());
        stop.request_stop();
    });
    const RelayOutcome outcome =
        run(ZelvoRelayProvider(kRelayToken, ModelReasoningProfile::Balanced, options), relayRequest(), stop.get_token());
    EXPECT_TRUE(outcome.cancelled);
    EXPECT_TRUE(server.requests().isEmpty());
    // Taking the prompt down may come after the call has ended, so it is waited for and not
    // checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !prompting.isPresented(); }, 2000));
}

TEST_F(ZelvoRelayProviderTest, RunsOnAWorkerThreadAndReachesTheCentresOnTheMainThread)
{
    // The quota centre sees stored consent; the centre asked by the call prompts (a store of its own).
    consent.accept();
    Preferences promptingStore(dir.filePath(QStringLiteral("prompting.conf")));
    BuiltinAIConsentCenter prompting{&promptingStore, false, [] {}};
    prompting.registerPresentationHost(QUuid::createUuid());
    // Fetches a balance from the main thread first, so that the refusal met on the worker has a
    // snapshot to mark as exhausted.
    waitUntilDone(quota->refresh(kRelayToken));
    ASSERT_TRUE(quota->state().isAvailable());
    Reply refusal = Reply::withStatus(402);
    refusal.headers = {{"X-Zelvo-Relay-Error", "quota_exhausted"}};
    server.enqueue(refusal);

    ZelvoRelayProvider::Options options;
    // The server's socket lives on this thread; the worker reaches it over the loopback like any client.
    options.relayBaseURL = server.url();
    options.requestConsent = [&](std::stop_token stop) {
        // The call starts on the worker, yet the consent question must arrive on the main thread,
        // where the centre lives.
        EXPECT_EQ(QThread::currentThread(), qApp->thread());
        return prompting.requestConsent(stop);
    };
    options.quotaCenter = quota.get();
    ZelvoRelayProvider relay(kRelayToken, ModelReasoningProfile::Balanced, options);

    // A plain optional is enough although two threads use it: the worker writes it before setting
    // done, and the main thread reads it only after seeing done and joining the worker.
    std::optional<ModelProviderError> seen;
    std::atomic<bool> done = false;
    QThread worker;
    QObject onWorker;
    // Gives the queued call below a receiver on the worker, so its lambda runs in that thread's
    // event loop.
    onWorker.moveToThread(&worker);
    worker.start();
    QMetaObject::invokeMethod(
        &onWorker,
        [&] {
            // Everything comes in as pointer parameters, which are copied into the coroutine
            // frame. Captures would live in the lambda object, which is gone once the outer lambda
            // returns at the first suspension.
            const auto call = [](ZelvoRelayProvider *provider, std::optional<ModelProviderError> *out,
                                 std::atomic<bool> *finished) -> QCoro::Task<> {
                // Errors are caught inside the coroutine so that done is set after a failure too
                // and the main thread does not wait out its limit.
                try {
                    QCoro::Task<QString> completing = provider->complete(relayRequest());
                    co_await completing;
                } catch (const ModelProviderError &error) {
                    *out = error;
                } catch (const std::exception &error) {
                    ADD_FAILURE() << "unexpected: " << error.what();
                }
                *finished = true;
            };
            // The task object ends with this lambda while the call may still be suspended, which
            // is why done, and not the task, reports the end.
            QCoro::Task<> running = call(&relay, &seen, &done);
        },
        Qt::QueuedConnection);
    // The prompt shows on the main thread; the user agrees.
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompting.isPresented(); }, 5000));
    // Lets the suspended call go on to the server. The wait that follows keeps the main event loop
    // turning, which the server and both centres need to do their part.
    prompting.accept();
    ASSERT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
    // The thread must have ended before its QThread object is destroyed, so the loop is told to
    // quit and then waited for.
    worker.quit();
    worker.wait();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->errorCase(), ModelProviderError::Case::BuiltinQuotaExhausted);
    ASSERT_TRUE(quota->state().isAvailable());
    // Shows that the refusal seen on the worker also reached the quota centre, since the fetched
    // report said exhausted was false.
    EXPECT_TRUE(quota->state().snapshot()->exhausted);
}

} // namespace
} // namespace zelvo
