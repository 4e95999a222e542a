#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace zelvo {

class Clock;

/// Our own usage-analytics client. Signals are kept as JSON lines in a cache file until a POST of
/// {"appID","appVersion","osVersion","signals":[{"name","parameters"}]} to the service has been answered 2xx; its
/// settings live in a preference domain of their own. It adds nothing to a signal: what the caller passes is sent.
///
/// All work runs in order on the client's own thread: the public calls may come from any thread, only hand work
/// over and return, so that neither disk nor network is waited for by the caller.
class UsageAnalyticsClient final
{
public:
    static constexpr int defaultTransmitIntervalMs = 10000;
    /// The most signals one request carries; the rest go with the next.
    static constexpr int maxSignalsPerRequest = 100;

    struct Configuration
    {
        /// The identifier the service issued for this application.
        QString appID;
        /// Where the signals are posted.
        QUrl endpoint;
        /// The file of signals not yet sent.
        QString cacheFilePath;
        /// The file of the preference domain that holds the client's settings.
        QString settingsFilePath;
        /// Makes the network access all traffic goes through; called on the client's thread, which owns the result.
        std::function<QNetworkAccessManager *()> makeNetworkAccess;
        /// Switched off: the client sends nothing and touches no file.
        bool analyticsDisabled = false;
        /// Milliseconds between a signal and its transmission; the default when none.
        std::optional<int> transmitIntervalMs;
        QString appVersion;
        QString osVersion;
        /// The system clock unless one is given.
        std::shared_ptr<Clock> clock;
        /// Called on the client's thread with a level ("debug", "info", "error") and a message; none: quiet.
        std::function<void(const QString &level, const QString &message)> logHandler;
    };

    UsageAnalyticsClient();
    /// Abandons what is in flight; unsent signals stay in the cache file.
    ~UsageAnalyticsClient();
    UsageAnalyticsClient(const UsageAnalyticsClient &) = delete;
    UsageAnalyticsClient &operator=(const UsageAnalyticsClient &) = delete;

    /// Runs on the configuration from now on; signals left in its cache are sent after the interval.
    void start(Configuration configuration);
    /// Afterwards the client sends nothing and holds no configuration; requests in flight are aborted. Allowed when
    /// it was never started.
    void stop();
    /// Keeps one signal for the next transmission; dropped while stopped or switched off.
    void send(const QString &name, const QMap<QString, QString> &parameters);
    /// Transmits what is cached now instead of after the interval.
    void flush();
    /// Deletes the files, in order with every other call (a missing file is no error).
    void removeFiles(const QStringList &paths);
    /// Calls `done` on the client's thread once the work handed over so far is done and no request is in flight.
    void whenSettled(std::function<void()> done);

    /// The setting written after each accepted transmission: the UTC time, ISO 8601.
    static constexpr const char *lastTransmissionKey = "lastTransmissionAt";

private:
    class Worker;
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace zelvo
