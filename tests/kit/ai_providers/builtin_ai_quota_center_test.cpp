/*
 * Drives a quota centre against a local fake relay and a manual clock, checking which requests
 * leave, which report ends up shown and when callers are let go. A plain refresh fetches at once,
 * one after relay use waits for a one-second window, and one for a stale report may be skipped or
 * join a running fetch. The centre follows one token at a time, and that identity decides whether
 * later usage, refusals and replies count. Window and age checks move with the manual clock, while
 * network traffic needs the event loop, so tests combine advancing the clock with waitFor or
 * settle.
 */
#include "kit/ai_providers/client/builtin_ai_quota_center.h"

#include "kit/ai_providers/client/cancellable_post.h"
#include "kit/base/clock.h"

#include "tests/support/fake_chat_server.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <mutex>

namespace zelvo {
namespace {

using test::FakeChatServer;
using State = BuiltinAIQuotaCenter::State;
using CurrentIdentity = BuiltinAIQuotaCenter::CurrentIdentity;

const QString kQuotaTestToken = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");
const QString kQuotaTestOtherToken = QStringLiteral("7c9e6679-7425-40de-944b-e07fc1f90ae7");

// Remaining credits are derived, so 100 granted and 40 used give 60 remaining. The other fields
// are fixed, which makes two reports differ by their credits alone.
QByteArray quotaTestReport(qint64 granted, qint64 used)
{
    return QStringLiteral(R"({"identityKind":"installation","creditsGranted":%1,"creditsUsed":%2,)"
                          R"("creditsRemaining":%3,"exhausted":false,"poolExhausted":false,"month":"2026-12"})")
        .arg(granted)
        .arg(used)
        .arg(granted - used)
        .toUtf8();
}

// Goes through the real decoder, so an expected state compares equal to what the centre decodes
// from the same numbers.
ZelvoQuotaSnapshot quotaTestSnapshot(qint64 granted, qint64 used)
{
    return ZelvoQuotaSnapshot::decode(quotaTestReport(granted, used));
}

/// Runs a refresh and marks it done, keeping what the centre showed at that moment.
QCoro::Task<> quotaTestRun(QCoro::Task<> refresh, BuiltinAIQuotaCenter &center, std::optional<State> &seenWhenDone)
{
    // The task was taken by value, so it stays in this coroutine's frame until it has finished.
    co_await std::move(refresh);
    // Read the moment the caller resumes, before a later fetch can change it. This also runs when
    // a centre is destroyed with callers waiting, so its state must still be readable while it
    // lets them go.
    seenWhenDone = center.state();
}

class BuiltinAIQuotaCenterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running without a server.
        ASSERT_TRUE(server.start());
        center = makeCenter(server.url(QStringLiteral("/v1")));
    }

    std::unique_ptr<BuiltinAIQuotaCenter> makeCenter(const QString &relay,
                                                     std::chrono::milliseconds timeout = std::chrono::seconds(60))
    {
        BuiltinAIQuotaCenter::Options options;
        options.relayBaseURL = relay;
        options.clock = clock;
        // Reads the flag at call time, so a test can withdraw or give consent after the centre is
        // built.
        options.consentGranted = [this] { return consent; };
        // This limit runs in real time, not on the manual clock: the time-out tests see their
        // fetch fail without advancing the clock. The 60-second default lies beyond waitFor's 10
        // seconds, so it does not interfere with tests that leave it alone.
        options.transferTimeout = timeout;
        return std::make_unique<BuiltinAIQuotaCenter>(std::move(options));
    }

    /// Starts a refresh; its slot holds the state seen once it is done.
    std::shared_ptr<std::optional<State>> start(QCoro::Task<> refresh, BuiltinAIQuotaCenter *on = nullptr)
    {
        auto seen = std::make_shared<std::optional<State>>();
        // The refresh has already run to its first wait by the time it is passed in, so one with
        // nothing to wait for has filled its slot when start returns. Tests use that to tell an
        // immediate return from a pending one.
        running.push_back(quotaTestRun(std::move(refresh), on ? *on : *center, *seen));
        return seen;
    }

    // Returns as soon as the condition holds; the 10 seconds are just the ceiling for a failing
    // test.
    static bool waitFor(const std::function<bool()> &condition) { return QTest::qWaitFor(condition, 10'000); }

    /// Lets the event loop run a little, for checks that nothing arrives.
    static void settle() { QTest::qWait(50); }

    /// A fetched report for the token, checked.
    void showReport(qint64 granted, qint64 used, const QString &token = kQuotaTestToken)
    {
        server.enqueue(FakeChatServer::Reply::withStatus(200, quotaTestReport(granted, used)));
        const auto done = start(center->refresh(token));
        // A failed ASSERT leaves this helper, not the calling test, though the failure is still
        // recorded.
        ASSERT_TRUE(waitFor([&] { return done->has_value(); }));
        ASSERT_EQ(center->state(), State::available(quotaTestSnapshot(granted, used)));
    }

    FakeChatServer server;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    bool consent = true;
    // Declared after the server, the clock and the consent flag it uses, so it is destroyed before
    // them.
    std::unique_ptr<BuiltinAIQuotaCenter> center;
    std::vector<QCoro::Task<>> running;
};

TEST_F(BuiltinAIQuotaCenterTest, RefreshFetchesTheReportWithTheTokenAsBearer)
{
    QSignalSpy changes(center.get(), &BuiltinAIQuotaCenter::stateChanged);
    EXPECT_EQ(center->state(), State::idle());
    server.enqueue(FakeChatServer::Reply::withStatus(200, quotaTestReport(100, 40)));
    const auto done = start(center->refresh(kQuotaTestToken));
    // Loading shows before the event loop has run, because refresh sets it ahead of its first
    // wait.
    EXPECT_EQ(center->state(), State::loading());
    ASSERT_TRUE(waitFor([&] { return done->has_value(); }));

    EXPECT_EQ(center->state(), State::available(quotaTestSnapshot(100, 40)));
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(center->currentIdentity(), CurrentIdentity::set(kQuotaTestToken));
    // The manual clock has not moved, so the time of the fetch equals now.
    EXPECT_EQ(center->lastSuccessfulRefresh(), std::make_pair(clock->now(), kQuotaTestToken));
    ASSERT_EQ(server.requests().size(), 1);
    const FakeChatServer::Request &request = server.requests().first();
    EXPECT_EQ(request.method, "GET");
    // The centre appends /quota to the base address ending in /v1 that SetUp gave it.
    EXPECT_EQ(request.path, "/v1/quota");
    EXPECT_EQ(request.headers.value("authorization"), "Bearer " + kQuotaTestToken.toUtf8());
    EXPECT_TRUE(request.body.isEmpty());
}

TEST_F(BuiltinAIQuotaCenterTest, ARelayIdentityStandsForItsToken)
{
    const std::optional<ZelvoRelayIdentity> identity = ZelvoRelayIdentity::installation(kQuotaTestToken);
    ASSERT_TRUE(identity);
    server.enqueue(FakeChatServer::Reply::withStatus(200, quotaTestReport(100, 40)));
    const auto done = start(center->refresh(identity));
    ASSERT_TRUE(waitFor([&] { return done->has_value(); }));
    EXPECT_EQ(center->currentIdentity(), CurrentIdentity::set(kQuotaTestToken));
    center->note(ModelProviderError::of(ModelProviderError::Case::BuiltinTopupRequired), *identity);
    EXPECT_TRUE(center->state().snapshot()->bannedUntilTopup);
    // The clock has not moved, so the report is zero seconds old against a limit of 30, and the
    // call returns without a request.
    const auto young = start(center->refreshIfStale(identity, std::chrono::seconds(30)));
    EXPECT_TRUE(young->has_value());
    // An empty identity ends as failed without asking the relay, which is why the request count
    // stays at 1.
    const auto none = start(center->refresh(std::optional<ZelvoRelayIdentity>()));
    EXPECT_EQ(center->state(), State::failed());
    EXPECT_EQ(center->requestsSent(), 1);
}

TEST_F(BuiltinAIQuotaCenterTest, ThreeRefreshesAtOnceSendTwoRequests)
{
    server.enqueue(FakeChatServer::Reply::withStatus(200, quotaTestReport(100, 1)));
    server.enqueue(FakeChatServer::Reply::withStatus(200, quotaTestReport(100, 2)));
    const auto first = start(center->refresh(kQuotaTestToken));
    const auto second = start(center->refresh(kQuotaTestToken));
    // The first call is in flight, the second queues one follow-up, and this third shares that
    // follow-up. A reply to a request sent before a call may miss the latest use, so later callers
    // must not be handed the first one.
    const auto third = start(center->refresh(kQuotaTestToken));
    ASSERT_TRUE(waitFor([&] { return first->has_value() && second->has_value() && third->has_value(); }));
    settle();

    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_EQ(center->requestsSent(), 2);
    // The first caller returns after the first request, the other two after the one queued behind it.
    EXPECT_EQ(**first, State::available(quotaTestSnapshot(100, 1)));
    EXPECT_EQ(**second, State::available(quotaTestSnapshot(100, 2)));
    EXPECT_EQ(**third, State::available(quotaTestSnapshot(100, 2)));
    EXPECT_EQ(center->generation(), 2);
}

TEST_F(BuiltinAIQuotaCenterTest, ARefreshForAnotherTokenOvertakesAndItsPredecessorIsDropped)
{
    server.setHandler([](const FakeChatServer::Request &request) {
        const bool first = request.headers.value("authorization").endsWith(kQuotaTestToken.toUtf8());
        FakeChatServer::Reply reply = FakeChatServer::Reply::withStatus(200, quotaTestReport(100, first ? 1 : 2));
        // The first token's reply is held back 300 ms, so it is due after the other token's
        // report. The used credits tell them apart: 1 for the late one, 2 for the current one.
        reply.delayMs = first ? 300 : 0;
        return reply;
    });
    const auto slow = start(center->refresh(kQuotaTestToken));
    const auto fast = start(center->refresh(kQuotaTestOtherToken));
    // The overtaken caller must be released too, although its reply is dropped.
    ASSERT_TRUE(waitFor([&] { return slow->has_value() && fast->has_value(); }));
    settle();
    EXPECT_EQ(server.requests().size(), 2);
    // Showing the late reply would put one identity's balance under another.
    EXPECT_EQ(center->state(), State::available(quotaTestSnapshot(100, 2)));
    EXPECT_EQ(center->currentIdentity(), CurrentIdentity::set(kQuotaTestOtherToken));
    EXPECT_EQ(center->lastSuccessfulRefresh()->second, kQuotaTestOtherToken);
}

TEST_F(BuiltinAIQuotaCenterTest, TwoRelayCallsHalfASecondApartLeadToOneRequestASecondAfterTheFirst)
{
    server.setHandler([](const FakeChatServer::Request &) {
        return FakeChatServer::Reply::withStatus(200, quotaTestReport(100, 7));
    });
    // On a centre that follows nobody yet, this adopts the token and opens a one-second window.
    const auto first = start(center->refreshAfterUsage(kQuotaTestToken));
    EXPECT_EQ(center->currentIdentity(), CurrentIdentity::set(kQuotaTestToken));
    clock->advance(std::chrono::milliseconds(500));
    // Joins the open window without extending it: at 999 ms nothing has been sent, and at 1000 ms
    // the single request goes. Restarting the window here would delay it to 1500 ms.
    const auto second = start(center->refreshAfterUsage(kQuotaTestToken));
    clock->advance(std::chrono::milliseconds(499));
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
    // Waiting for the window leaves the shown state alone; loading starts with the request.
    EXPECT_EQ(center->state(), State::idle());

    clock->advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(waitFor([&] { return first->has_value() && second->has_value(); }));
    settle();
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(center->state(), State::available(quotaTestSnapshot(100, 7)));
    EXPECT_EQ(clock->pendingCount(), 0);

    // A later call opens a new window.
    const auto third = start(center->refreshAfterUsage(kQuotaTestToken));
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitFor([&] { return third->has_value(); }));
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(BuiltinAIQuotaCenterTest, APostUsageRefreshForAnotherTokenSendsNothing)
{
    showReport(100, 40);
    // A usage refresh does not switch a followed identity: for another token it returns at once
    // and starts no timer.
    const auto other = start(center->refreshAfterUsage(kQuotaTestOtherToken));
    EXPECT_TRUE(other->has_value());
    EXPECT_EQ(clock->pendingCount(), 0);
    // Five seconds is well past the one-second window, so a window opened by mistake would show up
    // as a second request.
    clock->advance(std::chrono::seconds(5));
    settle();
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(center->currentIdentity(), CurrentIdentity::set(kQuotaTestToken));
}

TEST_F(BuiltinAIQuotaCenterTest, RefreshIfStaleSkipsAYoungReportOnly)
{
    showReport(100, 40);
    clock->advance(std::chrono::seconds(10));
    const auto young = start(center->refreshIfStale(kQuotaTestToken, std::chrono::seconds(30)));
    EXPECT_TRUE(young->has_value());
    settle();
    EXPECT_EQ(server.requests().size(), 1);

    // Another token is never taken as fresh.
    server.enqueue(FakeChatServer::Reply::withStatus(200, quotaTestReport(10, 1)));
    const auto other = start(center->refreshIfStale(kQuotaTestOtherToken, std::chrono::seconds(30)));
    ASSERT_TRUE(waitFor([&] { return other->has_value(); }));
    EXPECT_EQ(server.requests().size(), 2);

    server.enqueue(FakeChatServer::Reply::withStatus(200, quotaTestReport(100, 41)));
    // No clock time has passed since the last fetch, but that one was for the other token, so its
    // freshness does not carry over to this one.
    const auto back = start(center->refreshIfStale(kQuotaTestToken, std::chrono::seconds(30)));
    ASSERT_TRUE(waitFor([&] { return back->has_value(); }));
    EXPECT_EQ(server.requests().size(), 3);

    // The last report is now 31 seconds old against a limit of 30 and belongs to the same token,
    // so its age alone causes the next request.
    clock->advance(std::chrono::seconds(31));
    server.enqueue(FakeChatServer::Reply::withStatus(200, quotaTestReport(100, 42)));
    const auto stale = start(center->refreshIfStale(kQuotaTestToken, std::chrono::seconds(30)));
    ASSERT_TRUE(waitFor([&] { return stale->has_value(); }));
    EXPECT_EQ(server.requests().size(), 4);
    EXPECT_EQ(center->state(), State::available(quotaTestSnapshot(100, 42)));
}

TEST_F(BuiltinAIQuotaCenterTest, RefreshIfStaleJoinsARunningRequestAndAlwaysRetriesAFailure)
{
    server.enqueue(FakeChatServer::Reply::withStatus(500));
    const auto first = start(center->refresh(kQuotaTestToken));
    // Unlike a second refresh, which would queue a follow-up, this waits for the running fetch and
    // shares its result, even a failure: one request serves two callers.
    const auto joined = start(center->refreshIfStale(kQuotaTestToken, std::chrono::seconds(30)));
    ASSERT_TRUE(waitFor([&] { return first->has_value() && joined->has_value(); }));
    settle();
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(center->state(), State::failed());

    server.enqueue(FakeChatServer::Reply::withStatus(200, quotaTestReport(100, 40)));
    // The clock has not moved since the failure. The age limit protects successful reports and
    // must not hold back a retry.
    const auto retry = start(center->refreshIfStale(kQuotaTestToken, std::chrono::seconds(30)));
    ASSERT_TRUE(waitFor([&] { return retry->has_value(); }));
    EXPECT_EQ(server.requests().size(), 2);
    EXPECT_TRUE(center->state().isAvailable());
}

TEST_F(BuiltinAIQuotaCenterTest, RefusalsCorrectTheShownReportWithoutARequest)
{
    using Case = ModelProviderError::Case;
    // Pairs a refusal with the change it should make to a shown report of 100 granted and 40 used;
    // an empty function means the report stays as it was.
    struct Correction
    {
        Case refusal;
        std::function<void(ZelvoQuotaSnapshot &)> expected;
    };
    const std::vector<Correction> corrections = {
        {Case::BuiltinQuotaExhausted,
         [](ZelvoQuotaSnapshot &s) {
             // A quota refusal means nothing is left, so used rises from 40 to the granted 100 and
             // remaining falls from 60 to 0, which keeps the two adding up to the grant.
             s.creditsUsed = 100;
             s.creditsRemaining = 0;
             s.exhausted = true;
         }},
        {Case::BuiltinPoolExhausted, [](ZelvoQuotaSnapshot &s) { s.poolExhausted = true; }},
        {Case::BuiltinTopupRequired, [](ZelvoQuotaSnapshot &s) { s.bannedUntilTopup = true; }},
        {Case::RateLimited, [](ZelvoQuotaSnapshot &) {}},
        {Case::BuiltinPaused, [](ZelvoQuotaSnapshot &) {}},
        {Case::Unavailable, [](ZelvoQuotaSnapshot &) {}},
    };
    for (const Correction &correction : corrections) {
        SCOPED_TRACE(ModelProviderError::caseName(correction.refusal).toStdString());
        center = makeCenter(server.url(QStringLiteral("/v1")));
        showReport(100, 40);
        // The server's request list grows across the rounds, so the check compares with a count
        // taken just before the refusal rather than a fixed number.
        const qsizetype before = server.requests().size();
        center->note(ModelProviderError::of(correction.refusal), kQuotaTestToken);
        ZelvoQuotaSnapshot expected = quotaTestSnapshot(100, 40);
        correction.expected(expected);
        EXPECT_EQ(center->state(), State::available(expected));
        EXPECT_EQ(clock->pendingCount(), 0);
        settle();
        EXPECT_EQ(server.requests().size(), before);
    }
}

TEST_F(BuiltinAIQuotaCenterTest, ARefusalWithoutAShownReportRefreshesAfterTheWindow)
{
    // Nothing shown yet: the quota refusal asks for a fresh report a second later; a rate limit does not.
    center->note(ModelProviderError::of(ModelProviderError::Case::RateLimited), kQuotaTestToken);
    EXPECT_EQ(clock->pendingCount(), 0);
    center->note(ModelProviderError::network(QStringLiteral("down")), kQuotaTestToken);
    EXPECT_EQ(clock->pendingCount(), 0);

    server.enqueue(FakeChatServer::Reply::withStatus(
        200, QByteArray(R"({"identityKind":"installation","creditsGranted":100,"creditsUsed":100,)"
                        R"("creditsRemaining":0,"exhausted":true,"poolExhausted":false,"month":"2026-12"})")));
    center->note(ModelProviderError::of(ModelProviderError::Case::BuiltinQuotaExhausted), kQuotaTestToken);
    EXPECT_EQ(clock->pendingCount(), 1);
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitFor([&] { return center->state().isAvailable(); }));
    // This flag comes from the fetched report, not from a local correction, as there was no shown
    // report to correct.
    EXPECT_TRUE(center->state().snapshot()->exhausted);
    EXPECT_EQ(server.requests().size(), 1);

    // A shown report for another token is not corrected; the refusal of a token not followed changes nothing.
    center->note(ModelProviderError::of(ModelProviderError::Case::BuiltinPoolExhausted), kQuotaTestOtherToken);
    EXPECT_FALSE(center->state().snapshot()->poolExhausted);
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(BuiltinAIQuotaCenterTest, WithoutConsentNothingIsFetchedUntilConsentIsGiven)
{
    consent = false;
    const auto gated = start(center->refresh(kQuotaTestToken));
    EXPECT_TRUE(gated->has_value());
    EXPECT_EQ(center->state(), State::consentRequired());
    // The reason is kept with the cleared identity, which tells this case from a refresh without a
    // token, cleared as Explicit.
    EXPECT_EQ(center->currentIdentity(), CurrentIdentity::cleared(BuiltinAIQuotaCenter::ClearReason::ConsentGate));

    // While the gate holds, relay use does not reach the relay's quota either.
    const auto usage = start(center->refreshAfterUsage(kQuotaTestToken));
    EXPECT_TRUE(usage->has_value());
    EXPECT_EQ(clock->pendingCount(), 0);
    settle();
    EXPECT_TRUE(server.requests().isEmpty());

    consent = true;
    // Returns the identity to uninitialized, from which the next usage refresh adopts its token as
    // on a new centre. It sends nothing itself: the one request counted below comes from that
    // refresh.
    center->consentAccepted();
    EXPECT_EQ(center->currentIdentity(), CurrentIdentity::uninitialized());
    server.enqueue(FakeChatServer::Reply::withStatus(200, quotaTestReport(100, 0)));
    const auto after = start(center->refreshAfterUsage(kQuotaTestToken));
    clock->advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitFor([&] { return after->has_value(); }));
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(center->state().isAvailable());

    // Consent given while following an identity leaves it followed.
    center->consentAccepted();
    EXPECT_EQ(center->currentIdentity(), CurrentIdentity::set(kQuotaTestToken));
}

TEST_F(BuiltinAIQuotaCenterTest, WithoutIdentityTheRefreshFails)
{
    // A missing token and an empty one must end alike: failed at once, with the identity cleared
    // as Explicit.
    for (const std::optional<QString> &token : {std::optional<QString>(), std::optional<QString>(QString())}) {
        const auto done = start(center->refresh(token));
        EXPECT_TRUE(done->has_value());
        EXPECT_EQ(center->state(), State::failed());
        EXPECT_EQ(center->currentIdentity(), CurrentIdentity::cleared(BuiltinAIQuotaCenter::ClearReason::Explicit));
    }
    // Cleared explicitly: relay use changes nothing.
    const auto usage = start(center->refreshAfterUsage(kQuotaTestToken));
    EXPECT_TRUE(usage->has_value());
    EXPECT_EQ(clock->pendingCount(), 0);
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(BuiltinAIQuotaCenterTest, FailedAnswersEndFailedAndReplaceTheShownReport)
{
    struct Case
    {
        const char *name;
        FakeChatServer::Reply reply;
    };
    FakeChatServer::Reply dropped;
    dropped.drop = true;
    // The whole report arrives, but the connection closes before the announced length: a transport failure.
    FakeChatServer::Reply cut = FakeChatServer::Reply::withStatus(200, quotaTestReport(100, 40) + QByteArray(64, ' '));
    // The cut falls exactly at the end of the JSON, and the 64 missing bytes are spaces, so what
    // arrives would decode well. The failure must therefore come from the broken transfer, not
    // from the decoder.
    cut.cutAfter = quotaTestReport(100, 40).size();
    // The 401 entry carries a valid report in its body, so it passes only if the status is judged
    // and the body is not shown.
    const std::vector<Case> cases = {
        {"401", FakeChatServer::Reply::withStatus(401, quotaTestReport(1, 1))},
        {"500", FakeChatServer::Reply::withStatus(500)},
        {"not JSON", FakeChatServer::Reply::withStatus(200, "<html>")},
        {"no month", FakeChatServer::Reply::withStatus(
                         200, R"({"identityKind":"i","creditsGranted":1,"creditsUsed":0,"creditsRemaining":1,)"
                              R"("exhausted":false,"poolExhausted":false})")},
        {"dropped connection", dropped},
        {"cut off in transit", cut},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        center = makeCenter(server.url(QStringLiteral("/v1")));
        showReport(100, 40);
        // Attached after showReport, so the count covers this one refresh and not the one that set
        // the scene.
        QSignalSpy changes(center.get(), &BuiltinAIQuotaCenter::stateChanged);
        server.enqueue(testCase.reply);
        const auto done = start(center->refresh(kQuotaTestToken));
        ASSERT_TRUE(waitFor([&] { return done->has_value(); }));
        EXPECT_EQ(center->state(), State::failed());
        EXPECT_EQ(changes.count(), 2); // loading, then failed
        // The last good fetch is kept.
        EXPECT_EQ(center->lastSuccessfulRefresh()->second, kQuotaTestToken);
    }
}

TEST_F(BuiltinAIQuotaCenterTest, AStalledTransferFailsAfterTheTimeOut)
{
    center = makeCenter(server.url(QStringLiteral("/v1")), std::chrono::milliseconds(200));
    FakeChatServer::Reply hang;
    hang.hang = true;
    server.enqueue(hang);
    const auto done = start(center->refresh(kQuotaTestToken));
    ASSERT_TRUE(waitFor([&] { return done->has_value(); }));
    EXPECT_EQ(center->state(), State::failed());
}

// The time-out bounds the whole fetch: a relay that sends its report a byte at a time leaves the balance failed at
// the time-out, not loading until the last byte.
TEST_F(BuiltinAIQuotaCenterTest, ATrickledReportFailsAtTheTimeOut)
{
    center = makeCenter(server.url(QStringLiteral("/v1")), std::chrono::milliseconds(300));
    FakeChatServer::Reply trickled = FakeChatServer::Reply::withStatus(200, quotaTestReport(100, 40));
    // The 30 ms between bytes is far below the 300 ms limit, so a time-out that restarted with
    // each byte would not fire. A limit on the total time is what ends this fetch early.
    trickled.trickleMs = 30; // about 5 s for the whole report
    server.enqueue(trickled);
    QElapsedTimer elapsed;
    elapsed.start();
    const auto done = start(center->refresh(kQuotaTestToken));
    ASSERT_TRUE(waitFor([&] { return done->has_value(); }));
    // The bound lies between the 300 ms limit and the seconds a full transfer takes, leaving room
    // for a slow machine while still proving the fetch was cut short.
    EXPECT_LT(elapsed.elapsed(), 2'500);
    EXPECT_EQ(center->state(), State::failed());
    EXPECT_FALSE(center->lastSuccessfulRefresh());
}

// A credit report is small: one past the limit on reply bodies is refused as it arrives, announced or not, and the
// balance fails rather than holding it.
TEST_F(BuiltinAIQuotaCenterTest, AReportLargerThanTheReplyLimitIsRefused)
{
    const QByteArray report = quotaTestReport(100, 40);
    // The report with an ignored member that pads it to `size` bytes.
    const auto padded = [&](qint64 size) {
        QByteArray body = report;
        // Drops the closing brace so that another member can follow; it is put back with the last
        // append.
        body.chop(1);
        body += R"(,"note":")";
        // The 2 accounts for the closing quote and brace added next. For the 149-byte report and a
        // size of 200: 148 bytes after the chop, 157 with the member's opening, then 41 fillers
        // and the last 2 make 200.
        body += QByteArray(size - body.size() - 2, 'x');
        body += "\"}";
        return body;
    };
    struct Case
    {
        const char *name;
        qint64 size;
        bool refused;
    };
    // The limit is inclusive: a body of exactly modelReplyBodyLimit bytes is accepted and one more
    // byte is refused.
    const Case cases[] = {
        {"exactly the limit", modelReplyBodyLimit, false},
        {"one byte more", modelReplyBodyLimit + 1, true},
        {"50 MB", 50'000'000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        center = makeCenter(server.url(QStringLiteral("/v1")));
        const QByteArray body = padded(c.size);
        // A padding error of a single byte would move the boundary cases off the boundary, so the
        // size is checked before the body is used.
        ASSERT_EQ(body.size(), c.size);
        server.enqueue(FakeChatServer::Reply::withStatus(200, body));
        const auto done = start(center->refresh(kQuotaTestToken));
        ASSERT_TRUE(waitFor([&] { return done->has_value(); }));
        if (c.refused)
            EXPECT_EQ(center->state(), State::failed());
        else
            EXPECT_EQ(center->state(), State::available(quotaTestSnapshot(100, 40)));
    }
}

TEST_F(BuiltinAIQuotaCenterTest, WithoutAUsableRelayAddressNothingIsOpened)
{
    for (const QString &relay : {QString(), QStringLiteral("http://relay.example.com/v1")}) {
        SCOPED_TRACE(relay.toStdString());
        // With no address the refresh ends failed either way. With the plain HTTP address, consent
        // leads to failed and its absence to consentRequired, so the gate is asked before that
        // address is turned down.
        for (const bool consented : {true, false}) {
            consent = consented;
            center = makeCenter(relay);
            const auto done = start(center->refresh(kQuotaTestToken));
            ASSERT_TRUE(waitFor([&] { return done->has_value(); }));
            // No relay: failed at once, before the consent gate.
            EXPECT_EQ(center->state(), relay.isEmpty() || consented ? State::failed() : State::consentRequired());
            const auto usage = start(center->refreshAfterUsage(kQuotaTestToken));
            // Two seconds exceed the one-second window, so a refresh scheduled by the usage call
            // would have come due; the same wait follows the refusal below.
            clock->advance(std::chrono::seconds(2));
            center->note(ModelProviderError::of(ModelProviderError::Case::BuiltinQuotaExhausted), kQuotaTestToken);
            clock->advance(std::chrono::seconds(2));
            // No network manager was ever made, so no connection can have been opened.
            EXPECT_TRUE(center->findChildren<QNetworkAccessManager *>().isEmpty());
        }
    }
    settle();
    EXPECT_TRUE(server.requests().isEmpty());
}

// Qt can call a message handler from whichever thread logs, so the sink pointer and the string
// behind it are touched under this mutex.
std::mutex quotaTestLogMutex;
QString *quotaTestLogSink = nullptr;

void quotaTestCaptureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    const std::lock_guard lock(quotaTestLogMutex);
    // A null sink means no test is capturing, and the message is dropped.
    if (quotaTestLogSink)
        quotaTestLogSink->append(message + QLatin1Char('\n'));
}

TEST_F(BuiltinAIQuotaCenterTest, TheTokenNeverReachesTheLog)
{
    QString captured;
    {
        const std::lock_guard lock(quotaTestLogMutex);
        quotaTestLogSink = &captured;
    }
    const QtMessageHandler previous = qInstallMessageHandler(quotaTestCaptureMessage);
    // The token is planted in an error body and then in a malformed report, besides the header the
    // centre sends, so a log line quoting either side of the exchange would be caught. The third
    // attempt meets a dropped connection.
    server.enqueue(FakeChatServer::Reply::withStatus(500, kQuotaTestToken.toUtf8()));
    server.enqueue(FakeChatServer::Reply::withStatus(200, "{\"identityKind\":\"" + kQuotaTestToken.toUtf8() + "\"}"));
    FakeChatServer::Reply dropped;
    dropped.drop = true;
    server.enqueue(dropped);
    for (int attempt = 0; attempt < 3; ++attempt) {
        const auto done = start(center->refresh(kQuotaTestToken));
        ASSERT_TRUE(waitFor([&] { return done->has_value(); }));
        EXPECT_EQ(center->state(), State::failed());
    }
    // The old handler goes back before the sink is cleared, and both happen before captured, a
    // local, goes out of scope.
    qInstallMessageHandler(previous);
    {
        const std::lock_guard lock(quotaTestLogMutex);
        quotaTestLogSink = nullptr;
    }
    // Without this check, a run that logged nothing would pass the next one while proving nothing.
    EXPECT_FALSE(captured.isEmpty());
    EXPECT_FALSE(captured.contains(kQuotaTestToken)) << captured.toStdString();
}

TEST_F(BuiltinAIQuotaCenterTest, WaitingCallersAreLetGoWhenTheCentreGoes)
{
    FakeChatServer::Reply hang;
    hang.hang = true;
    server.enqueue(hang);
    auto doomed = makeCenter(server.url(QStringLiteral("/v1")));
    // The second argument makes the slot record the state of doomed rather than that of the
    // fixture's own centre.
    const auto first = start(doomed->refresh(kQuotaTestToken), doomed.get());
    const auto queued = start(doomed->refresh(kQuotaTestToken), doomed.get());
    const auto usage = start(doomed->refreshAfterUsage(kQuotaTestToken), doomed.get());
    EXPECT_FALSE(first->has_value());
    EXPECT_FALSE(queued->has_value());
    // Destroying the centre resumes the callers within this call, whether their fetch was in
    // flight, queued or waiting after usage: the slots are checked with no turn of the event loop
    // in between.
    doomed.reset();
    EXPECT_TRUE(first->has_value());
    EXPECT_TRUE(queued->has_value());
    EXPECT_TRUE(usage->has_value());
    // The window's timer went with the centre.
    EXPECT_EQ(clock->pendingCount(), 0);
}

} // namespace
} // namespace zelvo
