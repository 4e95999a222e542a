/*
 * Runs a usage telemetry controller against a local HTTP server and checks what reaches the wire
 * and the disk under different consent choices. Events recorded through the process-wide
 * UsageTelemetry pass to the controller's client, which keeps them in a cache file until a flush
 * posts them. Tests change consent by writing the usage preference or by calling completeConsent,
 * then read back the controller's state, the gate's open generation and the files left behind. The
 * client works on its own thread, so checks on recorded events come after settle or flush.
 */
#include "kit/telemetry/analytics/usage_telemetry_controller.h"

#include "kit/ai_providers/client/openai_compatible_provider.h"
#include "kit/ai_providers/client/reporting_provider.h"
#include "kit/ai_providers/model_request.h"
#include "kit/base/preferences.h"
#include "kit/telemetry/analytics/usage_analytics_client.h"
#include "kit/telemetry/egress/egress_gate.h"
#include "kit/telemetry/egress/gated_network_access_manager.h"
#include "kit/telemetry/telemetry_consent_state.h"
#include "kit/telemetry/telemetry_preferences.h"
#include "tests/support/fake_chat_server.h"
#include "tests/support/task_wait.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <atomic>
#include <memory>

namespace zelvo {
namespace {

using test::FakeChatServer;

// Shared by the environment and the expectations, because the id appears in the request body and
// also selects the suite file that a test looks for.
constexpr const char *kControllerTestAppID = "0F6A3C1E-6B7D-4C38-9D2A-5E4B7C1A2F90";

// Each test builds its controller as a local, so it is destroyed before TearDown runs and before
// the preferences and gate it points to.
class UsageTelemetryControllerTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running. The 202 reply counts as a successful
    // delivery: the client drops its cache after it.
    void SetUp() override
    {
        ASSERT_TRUE(server.start());
        server.setHandler([](const FakeChatServer::Request &) { return FakeChatServer::Reply::withStatus(202); });
        prefs = std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.conf")));
    }

    // The sink is process-wide, so one left installed by a test would still be there for the next.
    void TearDown() override { UsageTelemetry::install(nullptr); }

    // The pointers to the preferences and the gate are borrowed from the fixture. Callers may
    // overwrite fields of the returned value before they build a controller from it.
    UsageTelemetryController::Environment environment(const QString &appID = QString::fromLatin1(kControllerTestAppID))
    {
        UsageTelemetryController::Environment env;
        env.appID = appID;
        env.endpoint = QUrl(server.url(QStringLiteral("/signals")));
        env.defaults = prefs.get();
        env.cacheFilePath = dir.filePath(QStringLiteral("cache/telemetrysignalcache"));
        env.suiteDirectory = dir.path();
        // Long enough that nothing goes out unless a test flushes.
        env.transmitIntervalMs = 600000;
        env.gate = &gate;
        env.appVersion = QStringLiteral("1.2.3");
        env.osVersion = QStringLiteral("6.1.0");
        return env;
    }

    // A running controller follows this write before the call returns; the revocation test reads
    // the new state straight after it.
    void setUsage(bool on) { prefs->setValue(QString::fromLatin1(TelemetryPreferences::shareUsageStatisticsKey), on); }

    /// Waits until the client has done what it was handed and nothing is in flight.
    /// The callback runs on the client's thread and may come after this returns (a wait that timed out), so it only
    /// sets a flag both share; it never reaches an object of this frame.
    static void settle(UsageTelemetryController &controller)
    {
        const auto done = std::make_shared<std::atomic<bool>>(false);
        controller.client().whenSettled([done] { *done = true; });
        // A timeout fails the test but returns only from this helper, so the caller still runs on
        // to its next line.
        ASSERT_TRUE(QTest::qWaitFor([&] { return done->load(); }, 5000));
    }

    // The client's flush only starts the sending; settle then waits until the request has been
    // answered and its effects on the files are done.
    static void flush(UsageTelemetryController &controller)
    {
        controller.client().flush();
        settle(controller);
    }

    /// The signals of every request received, as {"name","parameters"} objects.
    nlohmann::json receivedSignals() const
    {
        nlohmann::json all = nlohmann::json::array();
        // Signals are flattened in the order of the requests, so a test need not know how the
        // events were batched. A body with no "signals" entry adds nothing.
        for (const FakeChatServer::Request &request : server.requests()) {
            const nlohmann::json body = nlohmann::json::parse(request.body.toStdString(), nullptr, false);
            for (const nlohmann::json &signal : body.value("signals", nlohmann::json::array()))
                all.push_back(signal);
        }
        return all;
    }

    // Declared first and so destroyed last: the preferences file and the client's files live in
    // this directory.
    test::TempDir dir;
    FakeChatServer server;
    EgressGate gate;
    std::unique_ptr<Preferences> prefs;
};

// Going live needs the usage preference, an application id and an endpoint together. Each row
// takes away or switches off just one of them, and the controller must stay Idle at generation 0.
TEST_F(UsageTelemetryControllerTest, WithoutConsentOrConfigurationNothingLeavesAndNothingIsWritten)
{
    struct Case
    {
        const char *label;
        // An empty optional leaves the key out of the store, which keeps "never asked" apart from
        // a stored false.
        std::optional<bool> usage;
        bool withAppID;
        bool withEndpoint;
    };
    const Case cases[] = {
        {"preference absent", std::nullopt, true, true},
        {"preference off", false, true, true},
        {"no application id", true, false, true},
        {"no address", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The rows share one store, so the value written by the row before has to go first.
        prefs->remove(QString::fromLatin1(TelemetryPreferences::shareUsageStatisticsKey));
        if (c.usage)
            setUsage(*c.usage);
        UsageTelemetryController::Environment env = environment(c.withAppID ? QString::fromLatin1(kControllerTestAppID)
                                                                           : QString());
        if (!c.withEndpoint)
            env.endpoint = QUrl();
        UsageTelemetryController controller(env);
        controller.start();
        EXPECT_EQ(controller.state(), UsageTelemetryController::State::Idle);
        EXPECT_EQ(controller.gateGeneration(), 0);
        // Events are recorded and a flush is forced, so the silence checked below cannot be put
        // down to the long transmit interval.
        UsageTelemetry::record(UsageEvent::appLaunched(UsageEvent::LaunchKind::Cold));
        UsageTelemetry::record(UsageEvent::spaceCreated());
        flush(controller);
        // Counts connections rather than requests, so even a connection that carried no request
        // would fail the row.
        EXPECT_EQ(server.connectionCount(), 0);
        EXPECT_FALSE(QFile::exists(env.cacheFilePath));
        EXPECT_FALSE(QFile::exists(controller.suiteFilePath(env.appID)));
        EXPECT_FALSE(gate.openGeneration());
        // Takes the sink out while this row's controller still exists; the controller is destroyed
        // at the end of the iteration.
        UsageTelemetry::install(nullptr);
    }
}

// The preference is already on when start runs, so the controller goes live at once. Its own
// generation and the one open in the gate must agree, or the client's requests would be cancelled.
TEST_F(UsageTelemetryControllerTest, ConsentGoesLiveAtGenerationOneAndTheLaunchEventArrives)
{
    setUsage(true);
    UsageTelemetryController controller(environment());
    controller.start();
    EXPECT_EQ(controller.state(), UsageTelemetryController::State::Live);
    EXPECT_EQ(controller.gateGeneration(), 1);
    EXPECT_EQ(gate.openGeneration(), 1);
    UsageTelemetry::record(UsageEvent::appLaunched(UsageEvent::LaunchKind::Cold));
    settle(controller);
    // Kept in the cache until it has been sent.
    EXPECT_TRUE(QFile::exists(controller.environment().cacheFilePath));
    EXPECT_EQ(server.connectionCount(), 0);
    flush(controller);

    ASSERT_EQ(server.requests().size(), 1);
    const FakeChatServer::Request &request = server.requests().front();
    EXPECT_EQ(request.method, QByteArrayLiteral("POST"));
    EXPECT_EQ(request.path, QByteArrayLiteral("/signals"));
    // The gate header serves only the check inside the process and must be gone from what the
    // server receives.
    EXPECT_FALSE(request.headers.contains("x-zelvo-telemetry-gate"));
    // ordered_json keeps the keys in sequence and compares them that way, so the order of the
    // fields is checked along with their values.
    const nlohmann::ordered_json body = nlohmann::ordered_json::parse(request.body.toStdString());
    const nlohmann::ordered_json expected = {
        {"appID", kControllerTestAppID},
        {"appVersion", "1.2.3"},
        {"osVersion", "6.1.0"},
        {"signals", {{{"name", "app_launched"}, {"parameters", {{"launch", "cold"}}}}}}};
    EXPECT_EQ(body, expected);
    EXPECT_FALSE(QFile::exists(controller.environment().cacheFilePath));
    // Reads the suite through a new Preferences object, which shows that the transmission time was
    // written to the file and not just held by the client.
    EXPECT_TRUE(Preferences(controller.suiteFilePath(QString::fromLatin1(kControllerTestAppID)))
                    .contains(QString::fromLatin1(UsageAnalyticsClient::lastTransmissionKey)));
}

// Puts every kind of local file in place before consent is withdrawn: a sent event leaves the
// suite file, an unsent one leaves the cache, and the inert suite is written by hand.
TEST_F(UsageTelemetryControllerTest, RevokingGoesInertErasesTheLocalStateAndLaterEventsGoNowhere)
{
    setUsage(true);
    UsageTelemetryController controller(environment());
    controller.start();
    UsageTelemetry::record(UsageEvent::appLaunched(UsageEvent::LaunchKind::Cold));
    flush(controller);
    ASSERT_EQ(server.requests().size(), 1);
    // Not flushed, so the cache file still holds this event when consent is withdrawn.
    UsageTelemetry::record(UsageEvent::spaceCreated());
    settle(controller);
    const QString cache = controller.environment().cacheFilePath;
    const QString suite = controller.suiteFilePath(QString::fromLatin1(kControllerTestAppID));
    const QString inertSuite = controller.suiteFilePath(QString::fromLatin1(kControllerTestAppID) + "#inert");
    ASSERT_TRUE(QFile::exists(cache));
    ASSERT_TRUE(QFile::exists(suite));
    // Nothing earlier in this test is known to create this file, so it is planted to make its
    // removal observable.
    QFile inert(inertSuite);
    ASSERT_TRUE(inert.open(QIODevice::WriteOnly));
    inert.write("[General]\nx=1\n");
    inert.close();

    // Any writer of the store: here the settings tab's switch.
    setUsage(false);
    // State, gate and sink have already changed when the preference write returns. The files are
    // checked only after settle, because the client erases them on its own thread.
    EXPECT_EQ(controller.state(), UsageTelemetryController::State::Inert);
    EXPECT_FALSE(gate.openGeneration());
    EXPECT_FALSE(controller.sink()->isActive());
    settle(controller);
    EXPECT_FALSE(QFile::exists(cache));
    EXPECT_FALSE(QFile::exists(suite));
    EXPECT_FALSE(QFile::exists(inertSuite));

    UsageTelemetry::record(UsageEvent::spaceCreated());
    UsageTelemetry::record(UsageEvent::aiRequestCompleted(UsageEvent::AIRequestKind::Organize,
                                                          UsageEvent::RequestResult::Success));
    flush(controller);
    // The one connection is from the flush before the revocation; the two later events added none.
    EXPECT_EQ(server.connectionCount(), 1);
    EXPECT_FALSE(QFile::exists(cache));
    EXPECT_FALSE(QFile::exists(suite));
    EXPECT_FALSE(QFile::exists(inertSuite));
}

// Going live, closing and going live again takes the generation from 1 to 2. The number is not
// reused, so work left over from the first period can be told apart and refused.
TEST_F(UsageTelemetryControllerTest, ConsentAgainRaisesTheGenerationAndAnOlderGenerationIsCancelled)
{
    setUsage(true);
    UsageTelemetryController controller(environment());
    controller.start();
    setUsage(false);
    setUsage(true);
    EXPECT_EQ(controller.state(), UsageTelemetryController::State::Live);
    EXPECT_EQ(controller.gateGeneration(), 2);
    EXPECT_EQ(gate.openGeneration(), 2);

    // A request of the first live client's network access.
    GatedNetworkAccessManager older(1, &gate);
    // The gate is open at 2 and this manager stamps its requests with 1, so the post is cancelled
    // although consent is on again.
    std::unique_ptr<QNetworkReply> reply(older.post(QNetworkRequest(QUrl(server.url(QStringLiteral("/signals")))),
                                                    QByteArrayLiteral("{}")));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // The spy is attached after post has returned, so this wait relies on the refusal being
    // signalled later, from the event loop.
    ASSERT_TRUE(finished.wait(5000));
    EXPECT_EQ(reply->error(), QNetworkReply::OperationCanceledError);
    EXPECT_EQ(server.connectionCount(), 0);

    // The refusal above must not affect the current client: an event recorded at generation 2
    // still gets through, and it is the only request the server sees.
    UsageTelemetry::record(UsageEvent::spaceCreated());
    flush(controller);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(receivedSignals()[0]["name"], "space_created");
}

// Each row has its own store, server and gate, so stored keys, connection counts and generations
// do not carry over from one row to the next.
TEST_F(UsageTelemetryControllerTest, CompletingConsentStoresTheChoicesAndSendsTheHeldBackOnboardingEvent)
{
    using Action = UsageEvent::OnboardingAction;
    struct Case
    {
        const char *label;
        bool crash;
        bool usage;
        // The action is known before the user has answered the consent prompt, so it waits in the
        // consent state until completeConsent decides what becomes of it.
        std::optional<Action> pending;
        bool live;
        // Null means that no connection is expected at all.
        const char *sentAction;
    };
    // Whether the controller goes live follows the usage choice alone; crash reports play no part.
    // An event is sent only if usage is on and an action is pending: the last row goes live but
    // sends nothing, while "usage after skip" sends "skipped".
    const Case cases[] = {
        {"both declined", false, false, Action::Started, false, nullptr},
        {"crash reports only", true, false, Action::Skipped, false, nullptr},
        {"usage after start", false, true, Action::Started, true, "started"},
        {"usage after skip", true, true, Action::Skipped, true, "skipped"},
        {"usage, no pending action", false, true, std::nullopt, true, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        test::TempDir scratch;
        Preferences store(scratch.filePath(QStringLiteral("prefs.conf")));
        FakeChatServer receiver;
        ASSERT_TRUE(receiver.start());
        receiver.setHandler([](const FakeChatServer::Request &) { return FakeChatServer::Reply::withStatus(200); });
        EgressGate ownGate;
        // The application id, versions and interval stay as the fixture sets them; everything that
        // holds state is redirected to this row's objects.
        UsageTelemetryController::Environment env = environment();
        env.defaults = &store;
        env.gate = &ownGate;
        env.endpoint = QUrl(receiver.url(QStringLiteral("/signals")));
        env.cacheFilePath = scratch.filePath(QStringLiteral("telemetrysignalcache"));
        env.suiteDirectory = scratch.path();
        UsageTelemetryController controller(env);
        // The store is still empty here, so the controller starts Idle and completeConsent has to
        // bring it live.
        controller.start();
        TelemetryConsentState consent(&store);
        consent.setPendingOnboardingAction(c.pending);

        controller.completeConsent(consent, c.crash, c.usage);
        // A refused choice is expected as a stored false, not as a missing key, so the answer is
        // on record either way.
        EXPECT_EQ(store.value(QString::fromLatin1(TelemetryPreferences::shareCrashDiagnosticsKey)), QVariant(c.crash));
        EXPECT_EQ(store.value(QString::fromLatin1(TelemetryPreferences::shareUsageStatisticsKey)), QVariant(c.usage));
        EXPECT_EQ(store.value(QString::fromLatin1(TelemetryPreferences::consentPromptSeenKey)), QVariant(true));
        EXPECT_TRUE(consent.promptSeen());
        // The pending action is used up even when usage was declined, so a later consent cannot
        // send it after all.
        EXPECT_FALSE(consent.pendingOnboardingAction());
        EXPECT_EQ(controller.state(),
                  c.live ? UsageTelemetryController::State::Live : UsageTelemetryController::State::Idle);

        flush(controller);
        if (!c.sentAction) {
            EXPECT_EQ(receiver.connectionCount(), 0);
        } else {
            ASSERT_EQ(receiver.requests().size(), 1);
            // The whole array is compared, so an extra signal beside the onboarding one would fail
            // too. For "skipped" the expected text is one object whose action parameter is
            // "skipped".
            const nlohmann::json body = nlohmann::json::parse(receiver.requests().front().body.toStdString());
            EXPECT_EQ(body["signals"],
                      nlohmann::json::parse(std::string(R"([{"name":"onboarding_completed","parameters":{"action":")")
                                            + c.sentAction + R"("}}])"));
        }
        // The sink belongs to this row's controller, which goes away with the iteration.
        UsageTelemetry::install(nullptr);
    }
}

TEST_F(UsageTelemetryControllerTest, NothingSentOrKeptNamesAFolderTheUserOrTheMachine)
{
    // Every kind of event, with folders whose names carry a marker around the client's files.
    const QString marker = QStringLiteral("MARKER-机密-7f3a");
    const QString folder = dir.makeDir(marker + QStringLiteral("/inner"));
    setUsage(true);
    UsageTelemetryController::Environment env = environment();
    env.cacheFilePath = QDir(folder).filePath(QStringLiteral("telemetrysignalcache"));
    env.suiteDirectory = folder;
    UsageTelemetryController controller(env);
    controller.start();
    const UsageEvent events[] = {
        UsageEvent::appLaunched(UsageEvent::LaunchKind::Warm),
        UsageEvent::onboardingCompleted(UsageEvent::OnboardingAction::Skipped),
        UsageEvent::planExecuted(UsageEvent::PlanKind::Export, UsageEvent::CountBucket::HundredPlus,
                                 UsageEvent::PlanOutcome::RolledBack),
        UsageEvent::aiRequestCompleted(UsageEvent::AIRequestKind::Agent, UsageEvent::RequestResult::Failure),
        UsageEvent::spaceCreated(),
    };
    for (const UsageEvent &event : events)
        UsageTelemetry::record(event);
    settle(controller);
    // The cache has to be read between settle and flush: before settle it may not be written yet,
    // and after an accepted flush it is gone.
    QFile cache(env.cacheFilePath);
    ASSERT_TRUE(cache.open(QIODevice::ReadOnly));
    QByteArray kept = cache.readAll();
    cache.close();
    flush(controller);
    ASSERT_EQ(server.requests().size(), 1);
    // Read after the flush, when the suite also holds the time of the last transmission.
    QFile suite(controller.suiteFilePath(env.appID));
    ASSERT_TRUE(suite.open(QIODevice::ReadOnly));
    kept += suite.readAll();
    QByteArray sent;
    QByteArray headers;
    for (const FakeChatServer::Request &request : server.requests()) {
        sent += request.body;
        for (auto it = request.headers.begin(); it != request.headers.end(); ++it)
            headers += it.key() + ": " + it.value() + "\n";
    }
    // All five events must have arrived; otherwise the checks for missing text below could pass on
    // too little data.
    EXPECT_EQ(receivedSignals().size(), std::size(events));
    // A name of three characters or fewer is not searched for, since it could turn up by chance
    // inside ordinary words. This also skips an unset variable, whose empty value every byte array
    // contains.
    const QByteArray user = qgetenv("USER");
    for (const QByteArray &bytes : {sent, kept, headers}) {
        EXPECT_FALSE(bytes.contains(marker.toUtf8()));
        EXPECT_FALSE(bytes.contains(dir.path().toUtf8()));
        EXPECT_FALSE(bytes.contains(qgetenv("HOME") + '/'));
        if (user.size() > 3)
            EXPECT_FALSE(bytes.contains(user));
    }
    // No path of any kind in what the service or the disk receives.
    EXPECT_FALSE(sent.contains('/'));
    EXPECT_FALSE(kept.contains('/'));
}

// No event is recorded by hand here. The wrapping provider reports each call itself, so this
// covers the path from a model's answer or error to the telemetry request.
TEST_F(UsageTelemetryControllerTest, AnAICallWhoseKeyModelAndReplyCarryAMarkerSendsNoneOfThem)
{
    const QString marker = QStringLiteral("MARKER-密钥-91c2");
    FakeChatServer model;
    ASSERT_TRUE(model.start());
    // The first call is answered, the second refused with the marker in the error's text.
    auto calls = std::make_shared<int>(0);
    // The count sits behind a shared pointer because the lambda's captures are const when it is
    // called; the pointer stays fixed while the number it points to can change.
    model.setHandler([marker, calls](const FakeChatServer::Request &) {
        if ((*calls)++ == 0)
            return FakeChatServer::Reply::content(QStringLiteral("ok ") + marker);
        return FakeChatServer::Reply::withStatus(
            401, QByteArrayLiteral(R"({"error":{"message":"bad key )") + marker.toUtf8() + "\"}}");
    });
    setUsage(true);
    UsageTelemetryController controller(environment());
    controller.start();
    ReportingProvider provider(std::make_shared<OpenAICompatibleProvider>(
                                   model.url(), QStringLiteral("sk-") + marker, QStringLiteral("model-") + marker,
                                   ModelReasoningProfile::Balanced),
                               AICapability::Text);
    // Both outcomes must still reach the caller through the wrapper: the answer with its marker,
    // then the exception for the 401. Only then are both kinds of report under test.
    EXPECT_TRUE(test::waitForTask(provider.complete(ModelRequest::textConnectionProbe())).contains(marker));
    EXPECT_THROW(test::waitForTask(provider.complete(ModelRequest::textConnectionProbe())), std::exception);
    ASSERT_EQ(model.requests().size(), 2);
    ASSERT_TRUE(model.requests().at(0).body.contains(marker.toUtf8())) << "the marker did travel to the model";
    settle(controller);
    flush(controller);

    QByteArray sent;
    for (const FakeChatServer::Request &request : server.requests()) {
        sent += request.body;
        for (auto it = request.headers.begin(); it != request.headers.end(); ++it)
            sent += it.key() + ": " + it.value() + "\n";
    }
    QFile suite(controller.suiteFilePath(QString::fromLatin1(kControllerTestAppID)));
    QByteArray kept;
    // A file that cannot be opened adds nothing. That is the normal case for the cache, which is
    // removed once the flush has been accepted.
    if (suite.open(QIODevice::ReadOnly))
        kept = suite.readAll();
    QFile cache(environment().cacheFilePath);
    if (cache.open(QIODevice::ReadOnly))
        kept += cache.readAll();
    const nlohmann::json signals = receivedSignals();
    // One signal for the answered call and one for the refused call. Without this count the marker
    // checks would also pass if nothing had been reported.
    ASSERT_EQ(signals.size(), 2u) << signals.dump();
    for (const nlohmann::json &signal : signals)
        EXPECT_EQ(signal.value("name", ""), "ai_request_completed") << signal.dump();
    for (const QByteArray &bytes : {sent, kept}) {
        EXPECT_FALSE(bytes.contains(marker.toUtf8()));
        // Searching for the key's prefix as well catches a key that was cut short or had its
        // marker altered.
        EXPECT_FALSE(bytes.contains("sk-"));
        EXPECT_FALSE(bytes.contains(model.url().toUtf8()));
    }
}

} // namespace
} // namespace zelvo
