#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QUuid>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

namespace zelvo {

class Preferences;

namespace consent_center_detail {
struct ConsentWaiter;
}

/// The user's agreement to the built-in AI service: stored for good in the preferences once given, remembered for
/// the rest of the run once refused, and asked for in one window at a time while requests wait for the answer.
///
/// Windows that can show the consent sheet register as presentation hosts by a UUID of their own; the most recently
/// registered one shows the prompt (`isPresented(on:)`). Every waiting request is answered once: all together by
/// `accept()` or `decline()`, or one by one when their callers stop waiting. GUI thread only.
///
/// Whether a centre asks at all without a window is decided by whoever makes it: the application's shared centre
/// prompts; tests build their own centres (`declinesWithoutPresentationHost` true makes a centre answer false at
/// once wherever no consent is stored).
class BuiltinAIConsentCenter final : public QObject
{
    Q_OBJECT
public:
    /// The Boolean preference that holds the consent.
    static const QString kDefaultsKey;

    using AcceptHook = std::function<void()>;

    /// A centre over the given store (the application's own preferences when null). Without `onAccept`, accepting
    /// tells the shared quota centre (`BuiltinAIQuotaCenter::consentAccepted`).
    explicit BuiltinAIConsentCenter(Preferences *defaults = nullptr, bool declinesWithoutPresentationHost = false,
                                    AcceptHook onAccept = {}, QObject *parent = nullptr);
    ~BuiltinAIConsentCenter() override;

    /// The application's centre, over its preferences, made on first use; it prompts in registered windows.
    static BuiltinAIConsentCenter &shared();

    /// The stored consent, read on every call; false when absent.
    bool hasAccepted() const;
    /// The consent prompt is shown (some request is waiting).
    bool isPresented() const { return m_isPresented; }
    bool hasDeclinedThisSession() const { return m_hasDeclinedThisSession; }
    bool declinesWithoutPresentationHost() const { return m_declinesWithoutPresentationHost; }
    /// The registered hosts, oldest first.
    const QList<QUuid> &presentationHosts() const { return m_presentationHosts; }
    /// The host that shows the prompt now; none when hidden or when no window is left to show it.
    std::optional<QUuid> presentationHost() const { return m_presentationHost; }
    /// Requests waiting for the user's answer.
    int waiterCount() const { return int(m_waiters.size()); }

    void registerPresentationHost(const QUuid &host);
    void unregisterPresentationHost(const QUuid &host);
    /// The prompt is shown and `host` is the window that shows it.
    bool isPresented(const QUuid &host) const;

    /// Answers whether the built-in service may be used: at once from the stored consent or this run's refusal,
    /// false at once when no window can ask, otherwise after the user's answer in the prompt. A stop request on
    /// `stop` (from any thread) answers this request false and leaves the others waiting.
    QCoro::Task<bool> requestConsent(std::stop_token stop = {});

    /// Stores consent, runs the accept hook, answers every waiting request true.
    void accept();
    /// Remembers the refusal for this run (nothing stored), answers every waiting request false.
    void decline();
    /// Forgets this run's refusal, so that the next request asks again.
    void forgetDecline();

Q_SIGNALS:
    /// Any of the observable values changed (presented, declined, waiters, hosts, host).
    void changed();

private:
    Preferences &defaults() const;
    void setPresentation(bool presented, std::optional<QUuid> host);
    void resolve(bool value);
    void cancelWaiter(const QUuid &id);

    Preferences *m_defaults;
    bool m_declinesWithoutPresentationHost;
    AcceptHook m_onAccept;
    bool m_isPresented = false;
    bool m_hasDeclinedThisSession = false;
    std::map<QUuid, std::shared_ptr<consent_center_detail::ConsentWaiter>> m_waiters;
    QList<QUuid> m_presentationHosts;
    std::optional<QUuid> m_presentationHost;
};

} // namespace zelvo
