#pragma once

#include "kit/telemetry/usage_telemetry.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>
#include <mutex>
#include <optional>

namespace zelvo {

class EgressGate;
class Preferences;
class TelemetryConsentState;
class UsageAnalyticsClient;

/// Decides at every moment whether usage signals may leave the machine, and owns the analytics client that sends
/// them. While "telemetry.shareUsageStatistics" is on (and an address and application id are configured) the client
/// runs live, its traffic passing the egress gate only at the current generation; when it goes off the gate closes,
/// the client restarts inert and what it stored on disk is erased.
///
/// GUI thread only, but for the sink's `record`.
class UsageTelemetryController final : public QObject
{
    Q_OBJECT
public:
    struct Environment
    {
        /// The identifier the analytics service issued for this application; empty: never live.
        QString appID;
        /// Where the signals go; empty: never live.
        QUrl endpoint;
        /// Where the preference is read and watched; the application's own store when null.
        Preferences *defaults = nullptr;
        /// The client's file of unsent signals.
        QString cacheFilePath;
        /// The folder of the client's settings domains; the user's config folder when empty.
        QString suiteDirectory;
        /// The client's send interval in milliseconds; its own default when none.
        std::optional<int> transmitIntervalMs;
        /// Verbose logging of the controller, the sink and the client.
        bool trace = false;
        /// The process's gate when null.
        EgressGate *gate = nullptr;
        /// What the requests say of the application and the system; the running ones when empty.
        QString appVersion;
        QString osVersion;

        /// The application's: the configured address and id, the standard store, the default cache file.
        static Environment shared();
    };

    enum class State { NotStarted, Idle, Live, Inert };

    /// The event sink handed to `UsageTelemetry`: forwards each event to the client while active, else drops it.
    class Sink final : public UsageEventSink
    {
    public:
        Sink(std::shared_ptr<UsageAnalyticsClient> client, bool trace);
        void record(const UsageEvent &event) override;

        bool isActive() const;

    private:
        friend class UsageTelemetryController;

        mutable std::mutex m_lock;
        bool m_active = false;
        const bool m_trace;
        const std::shared_ptr<UsageAnalyticsClient> m_client;
    };

    explicit UsageTelemetryController(Environment environment, QObject *parent = nullptr);
    ~UsageTelemetryController() override;

    /// The process's controller on the shared environment, made on first use.
    static UsageTelemetryController &shared();

    /// Installs the sink, applies the preference once and watches the store from then on. Once per process.
    void start();
    /// Stores both choices and that the prompt was answered, applies the preference, and records the onboarding event
    /// held back in the consent state when the client is now live (else that event is dropped).
    void completeConsent(TelemetryConsentState &consent, bool shareCrashDiagnostics, bool shareUsageStatistics);
    /// Brings the client in line with the preference.
    void syncFromDefaults();

    State state() const { return m_state; }
    qint64 gateGeneration() const { return m_gateGeneration; }
    bool isSDKActive() const { return m_isSDKActive; }
    const std::shared_ptr<Sink> &sink() const { return m_sink; }
    UsageAnalyticsClient &client() const { return *m_client; }
    const Environment &environment() const { return m_env; }

    /// "notStarted", "idle", "live" or "inert".
    static QString stateName(State state);
    /// The name of the preference domain in which the client keeps its settings for an application id.
    static QString sdkDefaultsSuiteName(const QString &appID);
    /// The file of that domain in `environment().suiteDirectory`.
    QString suiteFilePath(const QString &appID) const;
    /// "telemetrysignalcache" in the application's folder of the user's cache location (the temporary folder when
    /// there is none).
    static QString defaultCacheFilePath();
    /// ZELVO_USAGE_ANALYTICS_URL (the environment variable over the build constant): https, or http to loopback;
    /// empty when none or refused.
    static QUrl resolveEndpoint();
    /// ZELVO_USAGE_ANALYTICS_APP_ID, the environment variable over the build constant.
    static QString resolveAppID();

private:
    bool wanted() const;
    void activate();
    void deactivate();
    void purgeLocalState();
    void trace(const QString &message) const;

    const Environment m_env;
    Preferences &m_defaults;
    EgressGate &m_gate;
    const std::shared_ptr<UsageAnalyticsClient> m_client;
    const std::shared_ptr<Sink> m_sink;
    bool m_started = false;
    bool m_isSDKActive = false;
    qint64 m_gateGeneration = 0;
    State m_state = State::NotStarted;
};

} // namespace zelvo
