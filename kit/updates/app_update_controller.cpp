/*
 * Fetches the update feed, compares it with the running build and passes the outcome on. Checks
 * asked for by the user and checks started by the timer both go through runCheck, which ends in
 * finishCheck, either at once or when the network reply finishes. The shared State holds the flag
 * that keeps user and timer checks from overlapping, the single pending timer and the last result.
 * start() has to pass its gate before a timer is set, while a user's check works without it. The
 * time of the last check is kept in the preferences, so the waiting time carries over a restart.
 */
#include "kit/updates/app_update_controller.h"

#include "kit/base/clock.h"
#include "kit/base/preferences.h"
#include "kit/base/version.h"
#include "kit/updates/app_update_feed.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

#include <algorithm>
#include <cassert>

namespace zelvo {
namespace {

Q_LOGGING_CATEGORY(lcAppUpdate, "ai.zelvo.app.updates")

constexpr int updateMaximumRedirects = 5;

QNetworkRequest updateFeedRequest(const QUrl &feed, std::chrono::milliseconds timeout)
{
    QNetworkRequest request(feed);
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(AppUpdateController::userAgent));
    request.setRawHeader("Accept", "application/json");
    // Nothing that could tell one user from another: no cookies either way, no cached answer.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Each redirect is checked against the same scheme rule as the feed itself.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(updateMaximumRedirects);
    // Qt aborts a transfer that stays idle this long, and the reply then ends with
    // OperationCanceledError, which runCheck reports as a missing answer.
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    return request;
}

} // namespace

AppUpdateBuildInfo AppUpdateBuildInfo::current()
{
    AppUpdateBuildInfo info;
    info.applicationId = QString::fromLatin1(kApplicationIdentifier);
    info.production = ZELVO_PRODUCTION_BUILD != 0;
    info.version = applicationVersion();
    info.build = QStringLiteral("0");
    info.feedUrl = QStringLiteral(ZELVO_UPDATE_FEED_URL);
    return info;
}

struct AppUpdateController::State
{
    // Held by reference, so the preferences must outlive the controller. The constructor fills the
    // first three members by position; keep their order.
    Preferences &preferences;
    AppUpdateBuildInfo buildInfo;
    std::shared_ptr<Clock> clock;
    QNetworkAccessManager *network = nullptr;
    bool started = false;
    bool checking = false;
    std::optional<QUrl> testFeed;
    std::chrono::milliseconds timeout = defaultTimeout;
    std::shared_ptr<AppUpdatePresenter> presenter;
    // Set exactly while a timer is pending; scheduleAutomaticCheck relies on this to avoid setting
    // a second one.
    std::optional<Clock::TimerId> automaticTimer;
    std::optional<AppUpdateResult> lastResult;
};

AppUpdateController::AppUpdateController(Preferences &preferences, AppUpdateBuildInfo buildInfo,
                                         std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent),
      m_state(std::make_unique<State>(State{preferences, std::move(buildInfo), std::move(clock)}))
{
    assert(m_state->clock);
    m_state->network = new QNetworkAccessManager(this);
    m_state->network->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

AppUpdateController::~AppUpdateController()
{
    // The clock is shared and may outlive the controller, so a pending timer is withdrawn here.
    cancelAutomaticCheck();
}

AppUpdateController &AppUpdateController::shared()
{
    // Kept for the life of the process; made on the GUI thread by the first caller.
    static AppUpdateController *const instance
        = new AppUpdateController(Preferences::standard(), AppUpdateBuildInfo::current(), Clock::system());
    return *instance;
}

bool AppUpdateController::passesStartGate(const AppUpdateBuildInfo &buildInfo)
{
    return buildInfo.applicationId == QLatin1String(kApplicationIdentifier) && buildInfo.production;
}

void AppUpdateController::start()
{
    if (m_state->started || !passesStartGate(m_state->buildInfo))
        return;
    Preferences &preferences = m_state->preferences;
    // The flag is written after the copied wish, so a start interrupted between the two simply
    // copies again. Without a legacy value, automatic checks begin switched on.
    if (!preferences.boolValue(QLatin1String(migratedKey), false)) {
        preferences.setValue(QLatin1String(automaticChecksKey),
                             preferences.boolValue(QLatin1String(legacyAutomaticCheckKey), true));
        preferences.setValue(QLatin1String(migratedKey), true);
    }
    // Must be set before scheduling, because scheduleAutomaticCheck returns at once while this is
    // false.
    m_state->started = true;
    Q_EMIT changed();
    scheduleAutomaticCheck();
}

bool AppUpdateController::isStarted() const
{
    return m_state->started;
}

bool AppUpdateController::canCheckForUpdates() const
{
    return !m_state->checking;
}

void AppUpdateController::checkForUpdates()
{
    if (!canCheckForUpdates())
        return;
    runCheck(Origin::User);
}

bool AppUpdateController::automaticChecksEnabled() const
{
    return m_state->preferences.boolValue(QLatin1String(automaticChecksKey), true);
}

void AppUpdateController::setAutomaticChecksEnabled(bool enabled)
{
    // Stored first, since scheduleAutomaticCheck reads the setting back: switching off cancels the
    // timer and sets no new one. Before start() the choice is only stored.
    m_state->preferences.setValue(QLatin1String(automaticChecksKey), enabled);
    if (m_state->started) {
        cancelAutomaticCheck();
        scheduleAutomaticCheck();
    }
    Q_EMIT changed();
}

bool AppUpdateController::automaticDownloadsEnabled() const
{
    return m_state->preferences.boolValue(QLatin1String(automaticDownloadsKey), false);
}

void AppUpdateController::setAutomaticDownloadsEnabled(bool enabled)
{
    m_state->preferences.setValue(QLatin1String(automaticDownloadsKey), enabled);
    Q_EMIT changed();
}

QString AppUpdateController::feedUrlString() const
{
    // Fully encoded, because runCheck parses this text again in strict mode.
    if (m_state->testFeed)
        return m_state->testFeed->toString(QUrl::FullyEncoded);
    return m_state->buildInfo.feedUrl;
}

#ifdef ZELVO_UPDATE_TEST_FEED
void AppUpdateController::setTestFeed(const QUrl &feed)
{
    m_state->testFeed = feed;
}
#endif

void AppUpdateController::setTimeout(std::chrono::milliseconds timeout)
{
    // Zero would switch Qt's transfer timeout off. A new value applies from the next request on.
    assert(timeout.count() > 0);
    m_state->timeout = timeout;
}

void AppUpdateController::setPresenter(std::shared_ptr<AppUpdatePresenter> presenter)
{
    m_state->presenter = std::move(presenter);
}

std::optional<AppUpdateResult> AppUpdateController::lastResult() const
{
    return m_state->lastResult;
}

void AppUpdateController::runCheck(Origin origin)
{
    const QString feedText = feedUrlString();
    if (feedText.isEmpty()) {
        finishCheck(origin, {AppUpdateResult::Kind::NotConfigured});
        return;
    }
    // Strict mode makes a malformed address invalid instead of letting Qt repair it.
    const QUrl feed(feedText, QUrl::StrictMode);
    if (!isAllowedUpdateFeedUrl(feed)) {
        AppUpdateResult refused{AppUpdateResult::Kind::Failed};
        refused.reason = QStringLiteral("the feed address is not an https address");
        finishCheck(origin, refused);
        return;
    }

    m_state->checking = true;
    // Stored when the request starts, so a check that fails later counts as well.
    // automaticCheckDelay parses the same UTC format with milliseconds.
    m_state->preferences.setValue(QLatin1String(lastCheckKey),
                                  m_state->clock->now().toUTC().toString(Qt::ISODateWithMs));
    Q_EMIT changed();

    QNetworkReply *reply = m_state->network->get(updateFeedRequest(feed, m_state->timeout));
    // An abort after a refused redirect ends with the same error code as a timeout; this shared
    // flag tells the two apart. It is set before abort() because that call can emit finished
    // immediately.
    auto refusedRedirect = std::make_shared<bool>(false);
    connect(reply, &QNetworkReply::redirected, reply, [reply, refusedRedirect](const QUrl &target) {
        if (isAllowedUpdateFeedUrl(target)) {
            // Under the user-verified policy Qt follows the redirect only once this signal is
            // emitted.
            Q_EMIT reply->redirectAllowed();
            return;
        }
        *refusedRedirect = true;
        reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this, [this, reply, origin, refusedRedirect] {
        reply->deleteLater();
        AppUpdateResult result{AppUpdateResult::Kind::Failed};
        // Zero when no HTTP answer arrived, in which case the network error text is used. The
        // status is tested before the general error because Qt reports a 404 as an error too, and
        // "HTTP 404" is the clearer reason.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (*refusedRedirect) {
            result.reason = QStringLiteral("the feed redirected to an address that is not https");
        } else if (reply->error() == QNetworkReply::OperationCanceledError) {
            result.reason = QStringLiteral("the feed did not answer in time");
        } else if (status != 0 && (status < 200 || status > 299)) {
            result.reason = QStringLiteral("HTTP %1").arg(status);
        } else if (reply->error() != QNetworkReply::NoError) {
            result.reason = reply->errorString();
        } else {
            // The result is replaced only after parsing and comparing both worked; an
            // AppUpdateError leaves it as Failed with that error's message.
            try {
                const AppUpdateFeed feed = AppUpdateFeed::parse(reply->readAll());
                const bool newer = feed.isNewerThan(m_state->buildInfo.version, m_state->buildInfo.build);
                result = {newer ? AppUpdateResult::Kind::Available : AppUpdateResult::Kind::UpToDate, feed.version,
                          feed.build, feed.url.toString(QUrl::FullyEncoded), feed.notes};
            } catch (const AppUpdateError &error) {
                result.reason = error.message();
            }
        }
        // Cleared before the result is announced, so that a presenter or listener may start
        // another check from its callback.
        m_state->checking = false;
        finishCheck(origin, result);
        Q_EMIT changed();
    });
}

void AppUpdateController::finishCheck(Origin origin, const AppUpdateResult &result)
{
    // Stored before anyone is told, so lastResult() already matches inside the presenter and the
    // checkFinished handlers. An automatic check that finds nothing new or fails skips the
    // presenter but still emits the signal.
    m_state->lastResult = result;
    if (result.kind == AppUpdateResult::Kind::Failed)
        qCInfo(lcAppUpdate) << "update check failed:" << result.reason;
    if (m_state->presenter && (origin == Origin::User || result.kind == AppUpdateResult::Kind::Available))
        m_state->presenter->present(result);
    Q_EMIT checkFinished(result);
}

void AppUpdateController::scheduleAutomaticCheck()
{
    if (!m_state->started || !automaticChecksEnabled() || m_state->automaticTimer)
        return;
    QPointer<AppUpdateController> self(this);
    m_state->automaticTimer = m_state->clock->schedule(Clock::Duration(automaticCheckDelay()), [self] {
        if (!self)
            return;
        // The timer has fired, so its id is dropped first; otherwise the rescheduling at the end
        // would see a pending timer and return.
        self->m_state->automaticTimer.reset();
        if (!self->m_state->started || !self->automaticChecksEnabled())
            return;
        // A check the user asked for meanwhile counts too; one running is waited for.
        if (!self->m_state->checking && self->automaticCheckDelay() == 0)
            self->runCheck(Origin::Automatic);
        self->scheduleAutomaticCheck();
    });
}

qint64 AppUpdateController::automaticCheckDelay() const
{
    // At most one check a day, counted from the last check of any kind; a stored time in the future (the clock was
    // set back) waits one interval from now.
    const QDateTime now = m_state->clock->now();
    const QDateTime last
        = QDateTime::fromString(m_state->preferences.stringValue(QLatin1String(lastCheckKey)), Qt::ISODateWithMs);
    const qint64 interval = std::chrono::duration_cast<std::chrono::milliseconds>(automaticCheckInterval).count();
    // With no stored time, or one that cannot be parsed, a check is due now.
    if (!last.isValid())
        return 0;
    // With a 24 hour interval, a check 5 hours ago gives -5 + 24 = 19 hours, one 30 hours ago
    // gives -6, raised to 0, and one stamped 3 hours ahead gives 27, cut to 24.
    return std::clamp<qint64>(now.msecsTo(last) + interval, 0, interval);
}

void AppUpdateController::cancelAutomaticCheck()
{
    if (m_state->automaticTimer)
        m_state->clock->cancel(*m_state->automaticTimer);
    // Without this reset, the guard in scheduleAutomaticCheck would take the cancelled timer for a
    // pending one.
    m_state->automaticTimer.reset();
}

} // namespace zelvo
