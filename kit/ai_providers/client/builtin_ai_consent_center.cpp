#include "kit/ai_providers/client/builtin_ai_consent_center.h"

#include "kit/ai_providers/client/builtin_ai_quota_center.h"
#include "kit/base/preferences.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

#include <coroutine>

namespace zelvo {

// Named rather than anonymous: the coroutine frame of `requestConsent` holds these types.
namespace consent_center_detail {

/// One request waiting for the user's answer; answered exactly once.
struct ConsentWaiter
{
    std::optional<bool> answer;
    std::coroutine_handle<> continuation;

    void answerWith(bool value)
    {
        if (answer)
            return;
        answer = value;
        if (std::coroutine_handle<> next = std::exchange(continuation, nullptr))
            next.resume();
    }
};

struct ConsentWaiterAwaiter
{
    std::shared_ptr<ConsentWaiter> waiter;

    bool await_ready() const noexcept { return waiter->answer.has_value(); }
    void await_suspend(std::coroutine_handle<> handle) noexcept { waiter->continuation = handle; }
    bool await_resume() const noexcept { return waiter->answer.value_or(false); }
};

/// Hands a stop request, which may come on any thread, to the centre's thread.
struct ConsentStopHandler
{
    QPointer<BuiltinAIConsentCenter> center;
    QUuid id;
    std::function<void(BuiltinAIConsentCenter *, QUuid)> cancel;

    void operator()() const
    {
        QObject *context = center.data();
        if (!context)
            return;
        QMetaObject::invokeMethod(
            context, [center = center, id = id, cancel = cancel] {
                if (center)
                    cancel(center.data(), id);
            },
            Qt::QueuedConnection);
    }
};

} // namespace consent_center_detail

using namespace consent_center_detail;

const QString BuiltinAIConsentCenter::kDefaultsKey = QStringLiteral("ai.builtin.consent.accepted");

BuiltinAIConsentCenter::BuiltinAIConsentCenter(Preferences *defaults, bool declinesWithoutPresentationHost,
                                               AcceptHook onAccept, QObject *parent)
    : QObject(parent), m_defaults(defaults), m_declinesWithoutPresentationHost(declinesWithoutPresentationHost),
      m_onAccept(std::move(onAccept))
{
    if (!m_onAccept)
        m_onAccept = [] { BuiltinAIQuotaCenter::shared().consentAccepted(); };
}

BuiltinAIConsentCenter::~BuiltinAIConsentCenter()
{
    // A request must not wait for a prompt that can no longer be answered.
    std::map<QUuid, std::shared_ptr<ConsentWaiter>> waiting = std::exchange(m_waiters, {});
    for (auto &[id, waiter] : waiting)
        waiter->answerWith(false);
}

BuiltinAIConsentCenter &BuiltinAIConsentCenter::shared()
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    // Decided here, once, by construction: the application's centre asks in its windows. Nothing about the process
    // (such as running under a test runner) changes that; tests make centres of their own.
    static BuiltinAIConsentCenter *instance = new BuiltinAIConsentCenter(nullptr, false);
    return *instance;
}

Preferences &BuiltinAIConsentCenter::defaults() const
{
    return m_defaults ? *m_defaults : Preferences::standard();
}

bool BuiltinAIConsentCenter::hasAccepted() const
{
    return defaults().boolValue(kDefaultsKey, false);
}

void BuiltinAIConsentCenter::setPresentation(bool presented, std::optional<QUuid> host)
{
    if (m_isPresented == presented && m_presentationHost == host)
        return;
    m_isPresented = presented;
    m_presentationHost = host;
    Q_EMIT changed();
}

void BuiltinAIConsentCenter::registerPresentationHost(const QUuid &host)
{
    Q_ASSERT(QThread::currentThread() == thread());
    Q_ASSERT(!host.isNull());
    QList<QUuid> hosts = m_presentationHosts;
    hosts.removeAll(host);
    hosts.append(host);
    const bool hostsChanged = hosts != m_presentationHosts;
    m_presentationHosts = hosts;
    // A window that appears while another shows the prompt leaves it there.
    if (m_isPresented && !m_presentationHost) {
        setPresentation(true, host);
        return;
    }
    if (hostsChanged)
        Q_EMIT changed();
}

void BuiltinAIConsentCenter::unregisterPresentationHost(const QUuid &host)
{
    Q_ASSERT(QThread::currentThread() == thread());
    const bool removed = m_presentationHosts.removeAll(host) > 0;
    if (m_presentationHost == host) {
        // The prompt stays up and its requests keep waiting; it moves to the newest remaining window, if any.
        std::optional<QUuid> next;
        if (!m_presentationHosts.isEmpty())
            next = m_presentationHosts.last();
        setPresentation(m_isPresented, next);
        return;
    }
    if (removed)
        Q_EMIT changed();
}

bool BuiltinAIConsentCenter::isPresented(const QUuid &host) const
{
    return m_isPresented && m_presentationHost == host;
}

QCoro::Task<bool> BuiltinAIConsentCenter::requestConsent(std::stop_token stop)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (hasAccepted())
        co_return true;
    if (m_hasDeclinedThisSession)
        co_return false;
    if (m_declinesWithoutPresentationHost)
        co_return false;
    if (m_presentationHosts.isEmpty())
        co_return false;
    // A caller that has already given up is not shown a prompt.
    if (stop.stop_requested())
        co_return false;
    const QUuid id = QUuid::createUuid();
    const auto waiter = std::make_shared<ConsentWaiter>();
    m_waiters.emplace(id, waiter);
    // A request that comes while the prompt is shown moves it to the newest window.
    m_isPresented = true;
    m_presentationHost = m_presentationHosts.last();
    Q_EMIT changed();
    const std::stop_callback onStop(
        stop, ConsentStopHandler{QPointer<BuiltinAIConsentCenter>(this), id,
                                 [](BuiltinAIConsentCenter *center, QUuid waiterId) { center->cancelWaiter(waiterId); }});
    ConsentWaiterAwaiter awaiter{waiter};
    const bool answer = co_await awaiter;
    co_return answer;
}

void BuiltinAIConsentCenter::cancelWaiter(const QUuid &id)
{
    const auto it = m_waiters.find(id);
    if (it == m_waiters.end())
        return;
    const std::shared_ptr<ConsentWaiter> waiter = it->second;
    m_waiters.erase(it);
    if (m_waiters.empty())
        setPresentation(false, std::nullopt);
    Q_EMIT changed();
    waiter->answerWith(false);
}

void BuiltinAIConsentCenter::accept()
{
    Q_ASSERT(QThread::currentThread() == thread());
    const bool wasDeclined = std::exchange(m_hasDeclinedThisSession, false);
    defaults().setValue(kDefaultsKey, true);
    if (wasDeclined)
        Q_EMIT changed();
    if (m_onAccept)
        m_onAccept();
    resolve(true);
}

void BuiltinAIConsentCenter::decline()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (!std::exchange(m_hasDeclinedThisSession, true))
        Q_EMIT changed();
    resolve(false);
}

void BuiltinAIConsentCenter::forgetDecline()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (std::exchange(m_hasDeclinedThisSession, false))
        Q_EMIT changed();
}

void BuiltinAIConsentCenter::resolve(bool value)
{
    setPresentation(false, std::nullopt);
    // Taken out first: an answered request may ask again at once, and must then find a clean slate.
    std::map<QUuid, std::shared_ptr<ConsentWaiter>> taken = std::exchange(m_waiters, {});
    if (!taken.empty())
        Q_EMIT changed();
    for (auto &[id, waiter] : taken)
        waiter->answerWith(value);
}

} // namespace zelvo
