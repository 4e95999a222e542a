/*
 * Queues usage signals in a file and posts them in batches from a background thread. Public calls
 * only queue a closure; the matching Worker handler runs it later, so the worker's state needs no
 * lock. handleSend() appends a line and starts a timer, transmit() posts the oldest lines, and
 * answered() removes them after a 2xx answer. At most one request is in flight, and new lines go
 * to the end of the file, so a count of leading lines is enough to tell what was sent. A
 * configuration must be in place before signals are accepted.
 */
#include "kit/telemetry/analytics/usage_analytics_client.h"

#include "kit/base/clock.h"
#include "kit/base/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <utility>
#include <vector>

namespace zelvo {

namespace {

constexpr int analyticsClientRequestTimeoutMs = 15000;

std::string analyticsClientUtf8(const QString &text)
{
    return text.toStdString();
}

} // namespace

/// The client's state, confined to the client's thread.
class UsageAnalyticsClient::Worker final : public QObject
{
public:
    void handleStart(Configuration configuration);
    void handleStop();
    void handleSend(const QString &name, const QMap<QString, QString> &parameters);
    void handleFlush();
    void handleRemove(const QStringList &paths);
    void handleSettled(std::function<void()> done);

private:
    // Every path that reads or writes the cache for signals asks this first. It is false both
    // while stopped and with a disabled configuration, so m_configuration may be dereferenced once
    // it is true.
    bool sending() const { return m_configuration && !m_configuration->analyticsDisabled; }
    void log(const char *level, const QString &message) const;
    void scheduleTransmission();
    /// The cached lines, the ones that are not a signal left out.
    std::vector<std::string> cachedSignals() const;
    void transmit();
    void answered(QNetworkReply *reply, quint64 epoch, std::size_t sentCount);
    void dropSent(std::size_t sentCount);
    void settleIfIdle();

    std::optional<Configuration> m_configuration;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_inFlight = nullptr;
    QTimer *m_timer = nullptr;
    // Raised by every stop, so that the answer of an aborted request changes nothing.
    quint64 m_epoch = 0;
    std::vector<std::function<void()>> m_settleWaiters;
};

void UsageAnalyticsClient::Worker::log(const char *level, const QString &message) const
{
    if (m_configuration && m_configuration->logHandler)
        m_configuration->logHandler(QString::fromLatin1(level), message);
}

void UsageAnalyticsClient::Worker::handleStart(Configuration configuration)
{
    // Restarting begins with a full stop, so no request, timer or network access of the former
    // configuration carries over.
    handleStop();
    if (!configuration.clock)
        configuration.clock = Clock::system();
    m_configuration = std::move(configuration);
    if (m_configuration->makeNetworkAccess) {
        m_network = m_configuration->makeNetworkAccess();
        if (m_network) {
            m_network->setParent(this);
            // Without a jar, cookies are neither stored nor sent. The manager is made here, not in
            // the constructor, because it and its replies must belong to the client's thread.
            m_network->setCookieJar(nullptr);
        }
    }
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setSingleShot(true);
        QObject::connect(m_timer, &QTimer::timeout, this, [this] { transmit(); });
    }
    log("info", QStringLiteral("started"));
    // Lines left by an earlier run are picked up here. With analytics disabled, sending() is false
    // and the cache is not even opened.
    if (sending() && !cachedSignals().empty())
        scheduleTransmission();
}

void UsageAnalyticsClient::Worker::handleStop()
{
    // Must precede abort(), which can emit finished() at once and so run answered() inside this
    // call. A request posted in epoch 4 then finds epoch 5 and returns without touching the cache.
    ++m_epoch;
    if (m_timer)
        m_timer->stop();
    if (QNetworkReply *reply = std::exchange(m_inFlight, nullptr)) {
        reply->abort();
        reply->deleteLater();
    }
    if (m_network) {
        m_network->deleteLater();
        m_network = nullptr;
    }
    m_configuration.reset();
    // answered() ignores the aborted reply, so the waiters have to be released here.
    settleIfIdle();
}

void UsageAnalyticsClient::Worker::handleSend(const QString &name, const QMap<QString, QString> &parameters)
{
    if (!sending())
        return;
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    for (auto it = parameters.begin(); it != parameters.end(); ++it)
        values[analyticsClientUtf8(it.key())] = analyticsClientUtf8(it.value());
    // dump() escapes line breaks inside the texts, so one signal is exactly one line, which
    // cachedSignals() and dropSent() rely on.
    const std::string line =
        nlohmann::ordered_json{{"name", analyticsClientUtf8(name)}, {"parameters", values}}.dump() + "\n";
    const QString path = m_configuration->cacheFilePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile cache(path);
    if (!cache.open(QIODevice::WriteOnly | QIODevice::Append)
        || cache.write(line.data(), qint64(line.size())) != qint64(line.size())) {
        log("error", QStringLiteral("signal not cached"));
        return;
    }
    scheduleTransmission();
}

void UsageAnalyticsClient::Worker::scheduleTransmission()
{
    // A running timer is not restarted, so steady traffic cannot put off the transmission: with
    // the default interval, signals at 0 s and 9 s both go out at 10 s.
    if (!m_timer->isActive())
        m_timer->start(m_configuration->transmitIntervalMs.value_or(defaultTransmitIntervalMs));
}

std::vector<std::string> UsageAnalyticsClient::Worker::cachedSignals() const
{
    std::vector<std::string> lines;
    QFile cache(m_configuration->cacheFilePath);
    if (!cache.open(QIODevice::ReadOnly))
        return lines;
    while (!cache.atEnd()) {
        const QByteArray line = cache.readLine().trimmed();
        // Blank lines are skipped here for both transmit() and dropSent(), so their line counts
        // agree.
        if (line.isEmpty())
            continue;
        lines.emplace_back(line.constData(), std::size_t(line.size()));
    }
    return lines;
}

void UsageAnalyticsClient::Worker::handleFlush()
{
    if (m_timer)
        m_timer->stop();
    transmit();
}

void UsageAnalyticsClient::Worker::transmit()
{
    // If the timer fires during a request, nothing is lost: a successful answer schedules again
    // when lines remain.
    if (!sending() || !m_network || m_inFlight)
        return;
    std::vector<std::string> lines = cachedSignals();
    nlohmann::ordered_json signalList = nlohmann::ordered_json::array();
    std::size_t taken = 0;
    for (const std::string &line : lines) {
        if (signalList.size() >= std::size_t(maxSignalsPerRequest))
            break;
        // Counts the lines consumed, not the signals accepted. With 102 lines, one of the first
        // malformed, the loop collects 100 signals from 101 lines, and dropSent(101) leaves one
        // line for the next request.
        ++taken;
        // With exceptions off, a broken line yields a discarded value, which is not an object and
        // so fails the check below.
        nlohmann::ordered_json signal = nlohmann::ordered_json::parse(line, nullptr, false);
        // A line that is not a signal of ours is dropped with the ones sent.
        if (signal.is_object() && signal.contains("name") && signal["name"].is_string()
            && signal.contains("parameters") && signal["parameters"].is_object())
            signalList.push_back(std::move(signal));
    }
    if (signalList.empty()) {
        // Reached with lines taken only if none of them was a signal. They are removed now, or
        // they would be read again at each transmission.
        if (taken > 0)
            dropSent(taken);
        settleIfIdle();
        return;
    }
    const nlohmann::ordered_json body{{"appID", analyticsClientUtf8(m_configuration->appID)},
                                      {"appVersion", analyticsClientUtf8(m_configuration->appVersion)},
                                      {"osVersion", analyticsClientUtf8(m_configuration->osVersion)},
                                      {"signals", std::move(signalList)}};
    QNetworkRequest request(m_configuration->endpoint);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setTransferTimeout(analyticsClientRequestTimeoutMs);
    const std::string text = body.dump();
    QNetworkReply *reply = m_network->post(request, QByteArray(text.data(), qsizetype(text.size())));
    m_inFlight = reply;
    const quint64 epoch = m_epoch;
    // The epoch and the count are captured by value, as both belong to this request and m_epoch
    // may have moved on when it finishes.
    QObject::connect(reply, &QNetworkReply::finished, this,
                     [this, reply, epoch, taken] { answered(reply, epoch, taken); });
}

void UsageAnalyticsClient::Worker::answered(QNetworkReply *reply, quint64 epoch, std::size_t sentCount)
{
    reply->deleteLater();
    if (epoch != m_epoch || reply != m_inFlight)
        return;
    m_inFlight = nullptr;
    // The attribute is missing when no HTTP answer came, which gives 0 and so counts as a failure.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299) {
        dropSent(sentCount);
        Preferences settings(m_configuration->settingsFilePath);
        settings.setValue(QString::fromLatin1(lastTransmissionKey),
                          m_configuration->clock->now().toUTC().toString(Qt::ISODate));
        settings.sync();
        log("debug", QStringLiteral("sent %1 signals").arg(sentCount));
        if (!cachedSignals().empty())
            scheduleTransmission();
    } else {
        // Kept for the next transmission; the service's failures are not reported further.
        log("error", QStringLiteral("transmission failed: status %1, error %2").arg(status).arg(int(reply->error())));
    }
    settleIfIdle();
}

void UsageAnalyticsClient::Worker::dropSent(std::size_t sentCount)
{
    // Read afresh, because signals may have been appended while the request ran. They stand after
    // the first sentCount lines and are kept.
    const std::vector<std::string> lines = cachedSignals();
    if (lines.size() <= sentCount) {
        QFile::remove(m_configuration->cacheFilePath);
        return;
    }
    // QSaveFile replaces the cache only on commit(), so an interrupted rewrite leaves the old
    // lines in place.
    QSaveFile out(m_configuration->cacheFilePath);
    if (!out.open(QIODevice::WriteOnly))
        return;
    for (std::size_t index = sentCount; index < lines.size(); ++index) {
        out.write(lines[index].data(), qint64(lines[index].size()));
        out.write("\n", 1);
    }
    out.commit();
}

void UsageAnalyticsClient::Worker::handleRemove(const QStringList &paths)
{
    for (const QString &path : paths)
        QFile::remove(path);
}

void UsageAnalyticsClient::Worker::handleSettled(std::function<void()> done)
{
    m_settleWaiters.push_back(std::move(done));
    // Signals that merely wait for the timer do not hold up a waiter; only a request in flight
    // does.
    settleIfIdle();
}

void UsageAnalyticsClient::Worker::settleIfIdle()
{
    if (m_inFlight)
        return;
    // The list is emptied before the first callback runs, so each waiter is called once.
    for (const std::function<void()> &done : std::exchange(m_settleWaiters, {}))
        if (done)
            done();
}

struct UsageAnalyticsClient::Impl
{
    QThread thread;
    Worker *worker = nullptr;

    template<typename Work>
    void post(Work work)
    {
        // Queued even when the caller is already on the client's thread, which keeps the calls in
        // the order they were posted.
        QMetaObject::invokeMethod(worker, std::move(work), Qt::QueuedConnection);
    }
};

UsageAnalyticsClient::UsageAnalyticsClient() : d(std::make_unique<Impl>())
{
    d->worker = new Worker;
    d->thread.setObjectName(QStringLiteral("ai.zelvo.usage-analytics"));
    d->worker->moveToThread(&d->thread);
    // The worker is deleted on its own thread as that thread ends, together with the timer and
    // network access it is parent of.
    QObject::connect(&d->thread, &QThread::finished, d->worker, &QObject::deleteLater);
    d->thread.start(QThread::LowPriority);
}

UsageAnalyticsClient::~UsageAnalyticsClient()
{
    d->thread.quit();
    // Waiting ensures that no worker code runs once Impl is gone.
    d->thread.wait();
}

void UsageAnalyticsClient::start(Configuration configuration)
{
    d->post([worker = d->worker, configuration = std::move(configuration)]() mutable {
        worker->handleStart(std::move(configuration));
    });
}

void UsageAnalyticsClient::stop()
{
    d->post([worker = d->worker] { worker->handleStop(); });
}

void UsageAnalyticsClient::send(const QString &name, const QMap<QString, QString> &parameters)
{
    d->post([worker = d->worker, name, parameters] { worker->handleSend(name, parameters); });
}

void UsageAnalyticsClient::flush()
{
    d->post([worker = d->worker] { worker->handleFlush(); });
}

void UsageAnalyticsClient::removeFiles(const QStringList &paths)
{
    d->post([worker = d->worker, paths] { worker->handleRemove(paths); });
}

void UsageAnalyticsClient::whenSettled(std::function<void()> done)
{
    d->post([worker = d->worker, done = std::move(done)]() mutable { worker->handleSettled(std::move(done)); });
}

} // namespace zelvo
