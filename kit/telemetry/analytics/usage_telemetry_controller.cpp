/*
 * Turns usage analytics on and off to match the user's setting. start() installs a sink for usage
 * events and follows the preferences; syncFromDefaults() compares what is wanted with what is
 * running and calls activate() or deactivate(). Events pass from the sink to the analytics client,
 * whose network access in live mode is tied to an egress gate. The sink's lock guards its active
 * flag and makes each switch one step as seen by record(). Switching and consent belong to the GUI
 * thread, while file and network work happens on the client's thread.
 */
#include "kit/telemetry/analytics/usage_telemetry_controller.h"

#include "kit/base/log.h"
#include "kit/base/preferences.h"
#include "kit/base/preferences_notifier.h"
#include "kit/base/version.h"
#include "kit/crash_reports/crash_report_envelope.h"
#include "kit/telemetry/analytics/usage_analytics_client.h"
#include "kit/telemetry/egress/egress_gate.h"
#include "kit/telemetry/egress/gated_network_access_manager.h"
#include "kit/telemetry/telemetry_consent_state.h"
#include "kit/telemetry/telemetry_preferences.h"
#include "kit/telemetry/usage_analytics_suite.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QThread>

#ifndef ZELVO_USAGE_ANALYTICS_URL
// A build can define this address; an environment variable of the same name takes precedence at
// run time.
#define ZELVO_USAGE_ANALYTICS_URL ""
#endif
#ifndef ZELVO_USAGE_ANALYTICS_APP_ID
#define ZELVO_USAGE_ANALYTICS_APP_ID ""
#endif

namespace zelvo {

namespace {

// Added to the application identifier for the inert configuration. activate() and
// purgeLocalState() build the same name again to delete its settings file, so the places must
// agree.
constexpr const char *telemetryControllerInertSuffix = "#inert";

QString telemetryControllerSetting(const char *name, const char *buildConstant)
{
    // A variable that is set but empty still wins over the build constant, so the environment can
    // switch a built-in value off.
    return (qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : QString::fromUtf8(buildConstant)).trimmed();
}

bool telemetryControllerOnGuiThread()
{
    return !QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

UsageTelemetryController::Environment UsageTelemetryController::Environment::shared()
{
    Environment env;
    env.appID = resolveAppID();
    env.endpoint = resolveEndpoint();
    env.cacheFilePath = defaultCacheFilePath();
    return env;
}

UsageTelemetryController::Sink::Sink(std::shared_ptr<UsageAnalyticsClient> client, bool trace)
    : m_trace(trace), m_client(std::move(client))
{
}

bool UsageTelemetryController::Sink::isActive() const
{
    std::lock_guard lock(m_lock);
    return m_active;
}

void UsageTelemetryController::Sink::record(const UsageEvent &event)
{
    // Held until the signal is handed over, not just for the check. deactivate() therefore cannot
    // slip in between: a signal is either queued before its stop and cleanup or dropped. The wait
    // is short, as send() only queues.
    std::lock_guard lock(m_lock);
    if (!m_active) {
        if (m_trace)
            qCDebug(lcUsageTelemetry).noquote() << "dropped (inactive):" << event.signalName();
        return;
    }
    const QMap<QString, QString> parameters = event.parameters();
    if (m_trace) {
        QStringList pairs;
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            pairs << it.key() + QLatin1Char('=') + it.value();
        qCDebug(lcUsageTelemetry).noquote() << "signal:" << event.signalName() << pairs.join(QLatin1Char(','));
    }
    // Our client attaches no parameters of its own, so there are none to override: the event's are all it sends.
    m_client->send(event.signalName(), parameters);
}

// The initializers read m_env because the parameter has been moved from. Client ownership is
// shared with the sink, which keeps the client alive if it outlives the controller.
UsageTelemetryController::UsageTelemetryController(Environment environment, QObject *parent)
    : QObject(parent)
    , m_env(std::move(environment))
    , m_defaults(m_env.defaults ? *m_env.defaults : Preferences::standard())
    , m_gate(m_env.gate ? *m_env.gate : EgressGate::shared())
    , m_client(std::make_shared<UsageAnalyticsClient>())
    , m_sink(std::make_shared<Sink>(m_client, m_env.trace))
{
}

UsageTelemetryController::~UsageTelemetryController()
{
    // The sink may outlive the controller inside `UsageTelemetry`; it must not send for a controller that is gone.
    std::lock_guard lock(m_sink->m_lock);
    // The gate may be the shared one, so it is closed only if this controller had opened it.
    if (m_isSDKActive)
        m_gate.close();
    m_sink->m_active = false;
}

UsageTelemetryController &UsageTelemetryController::shared()
{
    Q_ASSERT(telemetryControllerOnGuiThread());
    // Lives as long as the process: the sink installed in `UsageTelemetry` refers to its client.
    static UsageTelemetryController *instance = new UsageTelemetryController(Environment::shared());
    return *instance;
}

QString UsageTelemetryController::stateName(State state)
{
    switch (state) {
    case State::NotStarted: return QStringLiteral("notStarted");
    case State::Idle: return QStringLiteral("idle");
    case State::Live: return QStringLiteral("live");
    case State::Inert: return QStringLiteral("inert");
    }
    return QStringLiteral("notStarted");
}

QString UsageTelemetryController::sdkDefaultsSuiteName(const QString &appID)
{
    return usageAnalyticsSuiteName(appID);
}

QString UsageTelemetryController::suiteFilePath(const QString &appID) const
{
    const QString name = sdkDefaultsSuiteName(appID);
    // A directory given in the environment replaces the usual preference location: a suite named
    // "s" becomes "s.conf" inside it.
    if (m_env.suiteDirectory.isEmpty())
        return Preferences::domainFilePath(name);
    return QDir(m_env.suiteDirectory).filePath(name + QStringLiteral(".conf"));
}

QString UsageTelemetryController::defaultCacheFilePath()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    return QDir(QDir(folder).filePath(QString::fromLatin1(kApplicationIdentifier)))
        .filePath(QStringLiteral("telemetrysignalcache"));
}

QUrl UsageTelemetryController::resolveEndpoint()
{
    const QString text = telemetryControllerSetting("ZELVO_USAGE_ANALYTICS_URL", ZELVO_USAGE_ANALYTICS_URL);
    if (text.isEmpty())
        return {};
    // A refused address gives the same empty URL as a missing one, so wanted() stays false. The
    // warning does not repeat the address.
    if (!CrashReportEnvelope::acceptableEndpoint(text)) {
        qCWarning(lcUsageTelemetry) << "usage analytics address refused (needs https, or http to loopback)";
        return {};
    }
    return QUrl(text, QUrl::StrictMode);
}

QString UsageTelemetryController::resolveAppID()
{
    return telemetryControllerSetting("ZELVO_USAGE_ANALYTICS_APP_ID", ZELVO_USAGE_ANALYTICS_APP_ID);
}

void UsageTelemetryController::trace(const QString &message) const
{
    if (m_env.trace)
        qCDebug(lcUsageTelemetry).noquote() << message;
}

void UsageTelemetryController::start()
{
    Q_ASSERT(telemetryControllerOnGuiThread());
    Q_ASSERT(!m_started);
    m_started = true;
    m_state = State::Idle;
    UsageTelemetry::install(m_sink);
    // The first call applies the settings as they stand; the connection below covers later
    // changes.
    syncFromDefaults();
    // Every writer of the store (the consent card, the settings tab, anything else) is followed.
    connect(m_defaults.notifier(), &PreferencesNotifier::changed, this, [this] { syncFromDefaults(); });
}

// Consent alone is not enough: without an identifier and a usable address the client is never made
// live.
bool UsageTelemetryController::wanted() const
{
    return TelemetryPreferences::shareUsageStatistics(&m_defaults) && !m_env.appID.isEmpty()
        && m_env.endpoint.isValid() && !m_env.endpoint.isEmpty();
}

// Acts only on a difference between wanted and running, so it may be called after any preference
// change, however often. With sharing already on, a second call does nothing.
void UsageTelemetryController::syncFromDefaults()
{
    Q_ASSERT(telemetryControllerOnGuiThread());
    const bool isWanted = wanted();
    if (isWanted && !m_isSDKActive)
        activate();
    else if (!isWanted && m_isSDKActive)
        deactivate();
}

namespace {

// A generation selects the live configuration, and none selects the inert one, which is disabled
// and gets a network access of another class.
UsageAnalyticsClient::Configuration telemetryControllerConfig(const UsageTelemetryController &controller,
                                                              std::optional<qint64> generation)
{
    const UsageTelemetryController::Environment &env = controller.environment();
    UsageAnalyticsClient::Configuration config;
    config.endpoint = env.endpoint;
    config.cacheFilePath = env.cacheFilePath;
    config.transmitIntervalMs = env.transmitIntervalMs;
    config.appVersion = env.appVersion.isEmpty() ? applicationVersion() : env.appVersion;
    config.osVersion = env.osVersion.isEmpty() ? CrashReportEnvelope::currentOsVersion() : env.osVersion;
    if (generation) {
        config.appID = env.appID;
        EgressGate *gate = env.gate ? env.gate : &EgressGate::shared();
        const qint64 g = *generation;
        // Runs later on the client's thread, so it captures the number and the pointer by value.
        // The gate must outlive the client's use of it.
        config.makeNetworkAccess = [g, gate] { return new GatedNetworkAccessManager(g, gate); };
    } else {
        config.appID = env.appID + QString::fromLatin1(telemetryControllerInertSuffix);
        config.analyticsDisabled = true;
        config.makeNetworkAccess = [] { return new InertNetworkAccessManager; };
    }
    // Must follow the choice of appID above, since live and inert settings are looked up by that
    // identifier.
    config.settingsFilePath = controller.suiteFilePath(config.appID);
    if (env.trace)
        config.logHandler = [](const QString &level, const QString &message) {
            qCDebug(lcUsageTelemetry).noquote() << QStringLiteral("sdk[%1]: %2").arg(level, message);
        };
    return config;
}

} // namespace

void UsageTelemetryController::activate()
{
    const QString inertAppID = m_env.appID + QString::fromLatin1(telemetryControllerInertSuffix);
    m_client->removeFiles({suiteFilePath(inertAppID)});
    // Each activation takes a new number, so a network access made for an earlier one carries a
    // different generation from the one the gate is opened with.
    const qint64 generation = ++m_gateGeneration;
    UsageAnalyticsClient::Configuration live = telemetryControllerConfig(*this, generation);
    {
        std::lock_guard lock(m_sink->m_lock);
        m_client->stop();
        m_client->start(std::move(live));
        m_gate.open(generation);
        // Set after start() has been queued, so the first signal accepted reaches the client
        // behind its live configuration.
        m_sink->m_active = true;
    }
    m_isSDKActive = true;
    m_state = State::Live;
    trace(QStringLiteral("sdk activated"));
}

void UsageTelemetryController::deactivate()
{
    if (!m_isSDKActive) {
        std::lock_guard lock(m_sink->m_lock);
        m_sink->m_active = false;
        return;
    }
    UsageAnalyticsClient::Configuration inert = telemetryControllerConfig(*this, std::nullopt);
    {
        std::lock_guard lock(m_sink->m_lock);
        // Closing the gate is a direct call, whereas stop() is only queued and takes effect when
        // the client's thread gets to it.
        m_gate.close();
        m_client->stop();
        // Queued after stop(), when the client holds no configuration and so cannot send or append
        // to the file being deleted.
        m_client->removeFiles({m_env.cacheFilePath});
        // The disabled configuration makes the client drop any further signal without touching the
        // cache.
        m_client->start(std::move(inert));
        m_sink->m_active = false;
    }
    m_isSDKActive = false;
    m_state = State::Inert;
    purgeLocalState();
    trace(QStringLiteral("sdk deactivated (inert config), local state purged"));
}

void UsageTelemetryController::purgeLocalState()
{
    // On the client's thread, after everything handed to it before: nothing it writes later can bring them back.
    m_client->removeFiles({m_env.cacheFilePath, suiteFilePath(m_env.appID),
                           suiteFilePath(m_env.appID + QString::fromLatin1(telemetryControllerInertSuffix))});
}

void UsageTelemetryController::completeConsent(TelemetryConsentState &consent, bool shareCrashDiagnostics,
                                               bool shareUsageStatistics)
{
    Q_ASSERT(telemetryControllerOnGuiThread());
    Preferences &store = consent.store();
    store.setValue(QString::fromLatin1(TelemetryPreferences::shareCrashDiagnosticsKey), shareCrashDiagnostics);
    store.setValue(QString::fromLatin1(TelemetryPreferences::shareUsageStatisticsKey), shareUsageStatistics);
    // The choices are stored before the prompt is marked as seen, so a prompt marked seen has its
    // answers already written.
    consent.setPromptSeen(true);
    const std::optional<UsageEvent::OnboardingAction> pending = consent.takePendingOnboardingAction();
    // The explicit call settles the state before the check below, whether or not the change
    // notification has already arrived. If it has, this does nothing.
    syncFromDefaults();
    // Recorded only after activation, since an inactive sink would drop it. If the user declines,
    // the pending action is not reported.
    if (pending && m_isSDKActive)
        UsageTelemetry::record(UsageEvent::onboardingCompleted(*pending));
}

} // namespace zelvo
