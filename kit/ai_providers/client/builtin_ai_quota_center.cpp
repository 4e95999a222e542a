/*
 * Turns requests for a fresh credit report into at most a few network fetches and publishes the
 * outcome as one state. Public calls settle which token is followed, then pass through
 * performRefresh, startRequest and fetch, and finishFetch publishes the result. Callers wait on
 * shared jobs rather than on replies, so one fetch can release many coroutines. Each started
 * request takes a new generation number, and a result counts only while its number is still the
 * latest. Timer and job callbacks outlive the call that made them, so they check a guard pointer
 * and the closing flag before they touch the centre.
 */
#include "kit/ai_providers/client/builtin_ai_quota_center.h"

#include "kit/ai_providers/client/builtin_ai_consent_center.h"
#include "kit/ai_providers/client/cancellable_post.h"
#include "kit/ai_providers/relay_address.h"
#include "kit/base/clock.h"
#include "kit/base/log.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <coroutine>
#include <vector>

namespace zelvo {

// Named rather than anonymous: coroutine frames hold these types.
namespace quota_center_detail {

/// One unit of quota work that callers may wait for together (a request, a queued follow-up, a post-usage window).
/// Finished once; continuations added afterwards run at once.
class QuotaJob
{
public:
    bool isFinished() const { return m_finished; }

    // Stored continuations run in the order they were added, inside finish(). performRefresh
    // relies on this: callers already waiting wake before a follow-up queued later gets its turn.
    void whenFinished(std::function<void()> continuation)
    {
        if (m_finished) {
            continuation();
            return;
        }
        m_continuations.push_back(std::move(continuation));
    }

    void finish()
    {
        if (m_finished)
            return;
        // The flag is set and the list taken out before anything runs. A continuation may
        // therefore add another (it runs at once), call finish() again (no effect) or drop the
        // last outside reference to the job without disturbing the loop.
        m_finished = true;
        std::vector<std::function<void()>> continuations = std::exchange(m_continuations, {});
        for (std::function<void()> &continuation : continuations)
            continuation();
    }

private:
    bool m_finished = false;
    std::vector<std::function<void()>> m_continuations;
};

struct QuotaJobAwaiter
{
    std::shared_ptr<QuotaJob> job;

    // A null job means there is nothing to wait for, so the coroutine goes on without suspending.
    // beginUsageRefresh uses this for tokens it ignores.
    bool await_ready() const noexcept { return !job || job->isFinished(); }
    void await_suspend(std::coroutine_handle<> handle) { job->whenFinished([handle] { handle.resume(); }); }
    void await_resume() const noexcept {}
};

/// "<base>/quota" for a relay base URL "<origin>/v1", or none when the token may not go there (not https, and not
/// http to this machine) or the address cannot be formed.
std::optional<QUrl> quotaCenterEndpoint(const QString &relayBaseURL)
{
    if (relayBaseURL.isEmpty())
        return std::nullopt;
    const QUrl base(relayBaseURL, QUrl::StrictMode);
    // The path is appended to the text of the address, so a query or fragment at its end would
    // swallow it: after "/v1?a=b" the suffix would become part of the query.
    if (!base.isValid() || base.host().isEmpty() || base.hasQuery() || base.hasFragment() || !base.userInfo().isEmpty())
        return std::nullopt;
    const QString scheme = base.scheme().toLower();
    if (scheme != QLatin1String("https") && !(scheme == QLatin1String("http") && isLoopbackHost(base.host())))
        return std::nullopt;
    QString text = relayBaseURL;
    // Trailing slashes go first so that "/v1" and "/v1//" both become "/v1/quota".
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl url(text + QLatin1String("/quota"), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    return url;
}

/// What has arrived of one credit report, read as it comes so that no more than the reply limit is ever held; and
/// whether the fetch was cut off, for its size or at its deadline. The reply's thread only.
struct QuotaReplyBody
{
    QByteArray bytes;
    bool tooLarge = false;
    bool deadlinePassed = false;

    void refuse(QNetworkReply *reply)
    {
        // Set before abort(), because aborting also emits finished(), whose handler reads the flag
        // to skip the body and to log the right cause.
        tooLarge = true;
        bytes.clear();
        reply->abort();
    }

    void announced(QNetworkReply *reply)
    {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (!tooLarge && length.isValid() && length.toLongLong() > modelReplyBodyLimit)
            refuse(reply);
    }

    void read(QNetworkReply *reply)
    {
        if (tooLarge)
            return;
        // The sum is checked before the bytes are taken. With a limit of 10, 8 held and 2 waiting
        // are accepted, while 8 held and 3 waiting end the transfer. This also covers replies that
        // announce no length or a wrong one.
        if (bytes.size() + reply->bytesAvailable() > modelReplyBodyLimit)
            return refuse(reply);
        bytes += reply->readAll();
    }
};

} // namespace quota_center_detail

using namespace quota_center_detail;

namespace {

std::shared_ptr<QuotaJob> quotaCenterFinishedJob()
{
    auto job = std::make_shared<QuotaJob>();
    job->finish();
    return job;
}

std::optional<QString> quotaCenterToken(const std::optional<QString> &token)
{
    // An empty token identifies nobody: it counts as no identity.
    if (token && token->isEmpty())
        return std::nullopt;
    return token;
}

} // namespace

BuiltinAIQuotaCenter::BuiltinAIQuotaCenter(Options options, QObject *parent)
    : QObject(parent), m_options(std::move(options))
{
    if (!m_options.clock)
        m_options.clock = Clock::system();
    // Asked anew for every request, so consent given later counts without rebuilding the centre.
    // The shared consent centre is not created until the first such question.
    if (!m_options.consentGranted)
        m_options.consentGranted = [] { return BuiltinAIConsentCenter::shared().hasAccepted(); };
    m_network = m_options.network;
}

BuiltinAIQuotaCenter::~BuiltinAIQuotaCenter()
{
    // Must come first. Guard pointers are cleared only in the QObject destructor, which runs after
    // this body, so callbacks woken by the finish() calls below still find the centre and need
    // this flag to stop.
    m_closing = true;
    for (const Clock::TimerId id : std::as_const(m_scheduledTimers))
        m_options.clock->cancel(id);
    m_scheduledTimers.clear();
    // Transfers still running end here, without reaching back into the centre.
    const QList<QPointer<QNetworkReply>> replies = std::exchange(m_replies, {});
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (!reply)
            continue;
        // abort() emits finished(), and the handler connected to the centre would publish a state
        // from a half-destroyed object. Its job is finished below instead.
        QObject::disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    // Callers still waiting are let go (they see the state as it is); nothing new starts from here on.
    const QList<Job> open = std::exchange(m_openJobs, {});
    for (const Job &job : open)
        job->finish();
}

BuiltinAIQuotaCenter &BuiltinAIQuotaCenter::shared()
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    static BuiltinAIQuotaCenter *instance = [] {
        Options options;
        options.relayBaseURL = relayBaseURL();
        return new BuiltinAIQuotaCenter(std::move(options));
    }();
    return *instance;
}

BuiltinAIQuotaCenter::Job BuiltinAIQuotaCenter::makeJob()
{
    // Finished jobs are pruned here, on each new job, so the list stays bounded by the open ones
    // without finish() having to know about it.
    m_openJobs.removeIf([](const Job &job) { return job->isFinished(); });
    auto job = std::make_shared<QuotaJob>();
    m_openJobs.append(job);
    return job;
}

void BuiltinAIQuotaCenter::setState(State state)
{
    if (m_state == state)
        return;
    m_state = std::move(state);
    Q_EMIT stateChanged();
}

void BuiltinAIQuotaCenter::follow(const std::optional<QString> &token)
{
    // A missing token clears the identity as Explicit, which consentAccepted() leaves alone; only
    // a later refresh with a token sets it again.
    m_currentIdentity = token ? CurrentIdentity::set(*token) : CurrentIdentity::cleared(ClearReason::Explicit);
}

QCoro::Task<> BuiltinAIQuotaCenter::refresh(std::optional<QString> token)
{
    Q_ASSERT(QThread::currentThread() == thread());
    token = quotaCenterToken(token);
    follow(token);
    QuotaJobAwaiter awaiter{performRefresh(token)};
    // Nothing of the centre is used after this wait, since the destructor may be what ends it.
    co_await awaiter;
}

QCoro::Task<> BuiltinAIQuotaCenter::refreshIfStale(std::optional<QString> token,
                                                   std::chrono::milliseconds minimumInterval)
{
    Q_ASSERT(QThread::currentThread() == thread());
    token = quotaCenterToken(token);
    follow(token);
    // The running fetch is joined before the age is looked at, because the state is then Loading
    // and the age test would fail and queue a second request.
    if (token && m_inFlight && m_inFlight->token == *token) {
        QuotaJobAwaiter running{m_inFlight->job};
        co_await running;
        co_return;
    }
    // The state is tested as well as the time, since a failed refresh keeps the earlier success
    // time. With an interval of 30 s, a report 29 s old is kept and one exactly 30 s old is
    // fetched again.
    if (m_state.isAvailable() && m_lastSuccessfulRefresh && token && m_lastSuccessfulRefresh->second == *token
        && m_lastSuccessfulRefresh->first.msecsTo(m_options.clock->now()) < minimumInterval.count())
        co_return;
    QuotaJobAwaiter awaiter{performRefresh(token)};
    co_await awaiter;
}

QCoro::Task<> BuiltinAIQuotaCenter::refreshAfterUsage(QString token)
{
    Q_ASSERT(QThread::currentThread() == thread());
    QuotaJobAwaiter awaiter{beginUsageRefresh(token)};
    co_await awaiter;
}

BuiltinAIQuotaCenter::Job BuiltinAIQuotaCenter::beginUsageRefresh(const QString &token)
{
    if (token.isEmpty() || m_closing)
        return nullptr;
    switch (m_currentIdentity.kind) {
    case CurrentIdentity::Kind::Set:
        // Only the followed identity's report is kept current; a call made with another token changes nothing.
        if (m_currentIdentity.token != token)
            return nullptr;
        break;
    case CurrentIdentity::Kind::Cleared:
        return nullptr;
    // The first token used is adopted, so a relay call made before any explicit refresh still
    // leads to a report.
    case CurrentIdentity::Kind::Uninitialized:
        m_currentIdentity = CurrentIdentity::set(token);
        break;
    }
    // With a window of 1000 ms, calls at 0, 400 and 900 ms share this job, and one refresh starts
    // at 1000 ms. A pending window for another token is replaced, but its timer still fires and
    // releases its own waiters.
    if (m_pendingUsageRefresh && m_pendingUsageRefresh->token == token)
        return m_pendingUsageRefresh->job;
    // The window starts with the first call and is not extended by later ones.
    const qint64 serial = ++m_usageWindowSerial;
    const Job job = makeJob();
    m_pendingUsageRefresh = PendingUsage{serial, token, job};
    // The callback needs its own timer id, which is known only once schedule() has returned, so
    // both sides share this holder.
    const auto timerId = std::make_shared<Clock::TimerId>(0);
    const QPointer<BuiltinAIQuotaCenter> guard(this);
    *timerId = m_options.clock->schedule(m_options.usageWindow, [guard, timerId, serial, token, job] {
        if (!guard || guard->m_closing) {
            job->finish();
            return;
        }
        BuiltinAIQuotaCenter *self = guard.data();
        self->m_scheduledTimers.removeAll(*timerId);
        // The serial tells this window from a newer one that replaced it, whose record must stay.
        if (self->m_pendingUsageRefresh && self->m_pendingUsageRefresh->serial == serial)
            self->m_pendingUsageRefresh.reset();
        // The identity may have changed during the window; then the waiters are released without a
        // request. If a fetch for the token is already running, performRefresh queues another
        // behind it.
        if (self->m_currentIdentity == CurrentIdentity::set(token))
            self->performRefresh(token)->whenFinished([job] { job->finish(); });
        else
            job->finish();
    });
    m_scheduledTimers.append(*timerId);
    return job;
}

BuiltinAIQuotaCenter::Job BuiltinAIQuotaCenter::performRefresh(const std::optional<QString> &token)
{
    if (token && m_inFlight && m_inFlight->token == *token) {
        if (m_followUp && m_followUp->token == *token)
            return m_followUp->job;
        // One request queued behind the running one: the callers that came meanwhile share it.
        const Job followUp = makeJob();
        // Copied now because finishFetch clears m_inFlight before the continuation below runs.
        const qint64 awaited = m_inFlight->generation;
        const QString followed = *token;
        m_followUp = Running{followed, awaited, followUp};
        const QPointer<BuiltinAIQuotaCenter> guard(this);
        m_inFlight->job->whenFinished([guard, followUp, awaited, followed] {
            if (!guard || guard->m_closing) {
                followUp->finish();
                return;
            }
            BuiltinAIQuotaCenter *self = guard.data();
            if (self->m_followUp && self->m_followUp->job == followUp)
                self->m_followUp.reset();
            // An unchanged generation means nothing started since, so the queued request goes out.
            // If a caller woken just before has already begun a new fetch for this token, the
            // follow-up joins it. If generation 7 for one token was overtaken by 8 for another,
            // the waiters are simply released.
            if (self->m_generation == awaited)
                self->startRequest(followed)->whenFinished([followUp] { followUp->finish(); });
            else if (self->m_inFlight && self->m_inFlight->token == followed)
                self->m_inFlight->job->whenFinished([followUp] { followUp->finish(); });
            else
                followUp->finish();
        });
        return followUp;
    }
    // A queued request for another token (or for none) is dropped; its waiters are let go when it runs its course.
    m_followUp.reset();
    return startRequest(token);
}

BuiltinAIQuotaCenter::Job BuiltinAIQuotaCenter::startRequest(const std::optional<QString> &token)
{
    // Raised even when the request ends at once below, so that a late reply to an older one cannot
    // replace the state set here.
    const qint64 generation = ++m_generation;
    // A request still running can no longer publish.
    m_inFlight.reset();
    if (!token) {
        setState(State::failed());
        return quotaCenterFinishedJob();
    }
    // This build has no relay: nothing to ask, whatever the consent.
    if (m_options.relayBaseURL.isEmpty()) {
        setState(State::failed());
        return quotaCenterFinishedJob();
    }
    if (!m_options.consentGranted()) {
        setState(State::consentRequired());
        // This reason blocks post-usage refreshes until consentAccepted() or a refresh with a
        // token lifts it.
        m_currentIdentity = CurrentIdentity::cleared(ClearReason::ConsentGate);
        return quotaCenterFinishedJob();
    }
    setState(State::loading());
    const Job job = makeJob();
    // Recorded before fetch(), which can finish at once on an unusable address; recorded
    // afterwards, the entry would never be cleared.
    m_inFlight = Running{*token, generation, job};
    fetch(generation, *token, job);
    return job;
}

void BuiltinAIQuotaCenter::fetch(qint64 generation, const QString &token, const Job &job)
{
    const std::optional<QUrl> url = quotaCenterEndpoint(m_options.relayBaseURL);
    if (!url) {
        qCWarning(lcModelProvider, "quota request not sent: the relay address is not usable");
        finishFetch(generation, token, job, State::failed());
        return;
    }
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(*url);
    request.setRawHeader("Authorization", QByteArray("Bearer ") + token.toUtf8());
    request.setTransferTimeout(int(m_options.transferTimeout.count()));
    // The token must not follow a redirect to another host.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    ++m_requestsSent;
    m_replies.removeAll(nullptr);
    m_replies.append(reply);
    const auto body = std::make_shared<QuotaReplyBody>();
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, body] { body->announced(reply); });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, body] { body->read(reply); });
    // The transfer's own time-out only notices silence: a report that trickles in is cut off here.
    auto *deadline = new QTimer(reply);
    deadline->setSingleShot(true);
    deadline->setTimerType(Qt::CoarseTimer);
    connect(deadline, &QTimer::timeout, reply, [reply, body] {
        // Set before abort() so that the finished handler reports a time-out rather than a plain
        // transport error.
        body->deadlinePassed = true;
        reply->abort();
    });
    deadline->start(m_options.transferTimeout);
    // The centre is the context object, so the handler cannot run once it is gone. The captured
    // job keeps an overtaken request's waiters reachable after m_inFlight has been reset.
    connect(reply, &QNetworkReply::finished, this, [this, reply, body, generation, token, job] {
        m_replies.removeAll(reply);
        reply->deleteLater();
        body->read(reply);
        State result = State::failed();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        // Size and deadline come first because both end in abort(), which would otherwise be
        // logged as a transport failure. Every branch except a successful decode leaves the result
        // failed.
        if (body->tooLarge) {
            qCWarning(lcModelProvider) << "quota report refused:" << modelReplyTooLargeText();
        } else if (body->deadlinePassed) {
            qCWarning(lcModelProvider) << "quota request failed:" << modelRequestTimedOutText();
        } else if (!status.isValid() || replyFailedInTransport(*reply, body->bytes.size())) {
            qCWarning(lcModelProvider) << "quota request failed:" << reply->error();
        } else if (status.toInt() < 200 || status.toInt() > 299) {
            qCWarning(lcModelProvider) << "quota request refused: HTTP" << status.toInt();
        } else {
            try {
                result = State::available(ZelvoQuotaSnapshot::decode(body->bytes));
            } catch (const ZelvoQuotaDecodingError &error) {
                qCWarning(lcModelProvider) << "quota report unreadable:" << error.what();
            }
        }
        finishFetch(generation, token, job, result);
    });
}

void BuiltinAIQuotaCenter::finishFetch(qint64 generation, const QString &token, const Job &job, const State &result)
{
    // An overtaken request changes neither the state nor the success time, nor the newer request's
    // entry below, yet its job is still finished so that its callers return.
    if (!m_closing && m_generation == generation) {
        if (result.isAvailable())
            m_lastSuccessfulRefresh = std::make_pair(m_options.clock->now(), token);
        setState(result);
    }
    // Cleared before finish(), so that a caller woken there who refreshes again starts a new
    // request instead of queueing behind a finished one.
    if (m_inFlight && m_inFlight->generation == generation)
        m_inFlight.reset();
    job->finish();
}

void BuiltinAIQuotaCenter::note(const ModelProviderError &error, const QString &token)
{
    Q_ASSERT(QThread::currentThread() == thread());
    using Case = ModelProviderError::Case;
    // The token must match, or a refusal for one identity would alter the report of another.
    if (m_state.isAvailable() && m_lastSuccessfulRefresh && m_lastSuccessfulRefresh->second == token) {
        // The refusal says more than the report shown: correct it at once, without asking the relay.
        ZelvoQuotaSnapshot corrected = *m_state.snapshot();
        switch (error.errorCase()) {
        case Case::BuiltinQuotaExhausted:
            // With 100 granted, 60 used and 40 remaining, the report becomes 100 used and 0
            // remaining. The success time stays as it was, so refreshIfStale still judges the
            // corrected report by the original fetch.
            corrected.creditsUsed = corrected.creditsGranted;
            corrected.creditsRemaining = 0;
            corrected.exhausted = true;
            break;
        case Case::BuiltinPoolExhausted:
            corrected.poolExhausted = true;
            break;
        case Case::BuiltinTopupRequired:
            corrected.bannedUntilTopup = true;
            break;
        default:
            return;
        }
        setState(State::available(std::move(corrected)));
        return;
    }
    switch (error.errorCase()) {
    case Case::BuiltinQuotaExhausted:
    case Case::BuiltinPoolExhausted:
    case Case::BuiltinTopupRequired:
        // The returned job is not awaited; the timer carries the refresh on its own.
        beginUsageRefresh(token);
        break;
    default:
        break;
    }
}

void BuiltinAIQuotaCenter::consentAccepted()
{
    // Only a clearing by the consent gate is undone. No fetch starts here; the next relay call's
    // token is adopted by beginUsageRefresh.
    if (m_currentIdentity == CurrentIdentity::cleared(ClearReason::ConsentGate))
        m_currentIdentity = CurrentIdentity::uninitialized();
}

} // namespace zelvo
