#pragma once

#include "kit/ai_providers/model_provider_error.h"
#include "kit/ai_providers/zelvo_quota_snapshot.h"
#include "kit/ai_providers/zelvo_relay_identity.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace zelvo {

class Clock;

namespace quota_center_detail {
class QuotaJob;
}

/// The built-in service's credit report, as the model tab, the quota-refusal panels and the relay callers see it.
///
/// Fetches "<relay origin>/v1/quota" with the installation token as Bearer, keeps at most one request running and
/// one queued per token, refreshes once shortly after the relay was used, and corrects the shown report at once when
/// a relay call is refused for want of credit. Results of requests overtaken by a newer one are dropped. Without a
/// relay address (this build has none unless configured) every refresh ends `failed` at once and nothing is sent.
///
/// GUI thread only; the network wait never blocks it. The token is never logged nor put into an error text.
class BuiltinAIQuotaCenter final : public QObject
{
    Q_OBJECT
public:
    /// What the centre shows.
    class State
    {
    public:
        enum class Kind { Idle, Loading, ConsentRequired, Available, Failed };

        /// Nothing fetched yet.
        static State idle() { return State(Kind::Idle); }
        /// A request is running.
        static State loading() { return State(Kind::Loading); }
        /// No stored consent to the built-in service, so nothing is fetched.
        static State consentRequired() { return State(Kind::ConsentRequired); }
        /// The last request failed, or there was no identity (or no relay).
        static State failed() { return State(Kind::Failed); }
        /// The last report fetched for the followed token, possibly corrected after a refusal.
        static State available(ZelvoQuotaSnapshot snapshot) { return State(std::move(snapshot)); }

        Kind kind() const { return m_kind; }
        bool isAvailable() const { return m_kind == Kind::Available; }
        /// The report of `available`; none otherwise.
        const std::optional<ZelvoQuotaSnapshot> &snapshot() const { return m_snapshot; }

        friend bool operator==(const State &, const State &) = default;

    private:
        explicit State(Kind kind) : m_kind(kind) {}
        explicit State(ZelvoQuotaSnapshot snapshot) : m_kind(Kind::Available), m_snapshot(std::move(snapshot)) {}

        Kind m_kind;
        std::optional<ZelvoQuotaSnapshot> m_snapshot;
    };

    /// Why the followed identity was cleared.
    enum class ClearReason { ConsentGate, Explicit };

    /// The identity the centre follows: none yet (`Uninitialized`), a token (`Set`), or cleared for a reason.
    struct CurrentIdentity
    {
        enum class Kind { Uninitialized, Set, Cleared };
        Kind kind = Kind::Uninitialized;
        /// The token of `Set`.
        QString token;
        /// The reason of `Cleared`.
        ClearReason reason = ClearReason::Explicit;

        static CurrentIdentity uninitialized() { return {}; }
        static CurrentIdentity set(QString token) { return {Kind::Set, std::move(token), ClearReason::Explicit}; }
        static CurrentIdentity cleared(ClearReason reason) { return {Kind::Cleared, {}, reason}; }

        friend bool operator==(const CurrentIdentity &a, const CurrentIdentity &b)
        {
            return a.kind == b.kind && (a.kind != Kind::Set || a.token == b.token)
                && (a.kind != Kind::Cleared || a.reason == b.reason);
        }
    };

    struct Options
    {
        /// The relay's base URL, "<origin>/v1"; empty means no relay (every refresh ends `failed`, nothing sent).
        QString relayBaseURL;
        /// Measures staleness and runs the post-usage window; the system clock when null.
        std::shared_ptr<Clock> clock;
        /// Whether consent to the built-in service is stored; the shared consent centre's when empty.
        std::function<bool()> consentGranted;
        /// The wait between the first relay call and its quota refresh.
        std::chrono::milliseconds usageWindow{1'000};
        /// The longest a quota fetch may take, to the last byte of the report (a silent or a trickling one alike).
        std::chrono::milliseconds transferTimeout{60'000};
        /// Runs the requests (must live on the centre's thread); a manager of the centre's own when null.
        QNetworkAccessManager *network = nullptr;
    };

    explicit BuiltinAIQuotaCenter(Options options, QObject *parent = nullptr);
    ~BuiltinAIQuotaCenter() override;

    /// The application's centre, over `relayBaseURL()`, the system clock and the shared consent centre; made on
    /// first use.
    static BuiltinAIQuotaCenter &shared();

    const State &state() const { return m_state; }
    const CurrentIdentity &currentIdentity() const { return m_currentIdentity; }
    /// When the last report was fetched, and for which token; none before the first.
    std::optional<std::pair<QDateTime, QString>> lastSuccessfulRefresh() const { return m_lastSuccessfulRefresh; }
    /// Requests started so far (including those that ended at once without a fetch).
    qint64 generation() const { return m_generation; }
    /// Quota requests handed to the network so far.
    qint64 requestsSent() const { return m_requestsSent; }

    /// Follows `token` (none: the followed identity is cleared) and refreshes now. Completes when the refresh it
    /// started or joined has finished. Called from the refresh control and after the user consented.
    QCoro::Task<> refresh(std::optional<QString> token);
    /// Like `refresh`, but does nothing while a report for the same token is shown that is younger than
    /// `minimumInterval`; joins a running request for the token instead of queueing one.
    QCoro::Task<> refreshIfStale(std::optional<QString> token, std::chrono::milliseconds minimumInterval);
    /// After a successful relay call: one refresh when the usage window ends, for the followed token only; calls
    /// during the window wait for the same refresh.
    QCoro::Task<> refreshAfterUsage(QString token);
    /// After a refused relay call: corrects the shown report for quota, pool and top-up refusals, or schedules a
    /// post-usage refresh when no report for this token is shown. Other errors change nothing.
    void note(const ModelProviderError &error, const QString &token);
    /// The user consented: post-usage refreshes that the consent gate stopped may run again.
    void consentAccepted();

    // The same operations for a relay identity; only its token is read. (For no identity, pass an empty
    // `std::optional<ZelvoRelayIdentity>` rather than `std::nullopt`, which would be ambiguous.)
    QCoro::Task<> refresh(const std::optional<ZelvoRelayIdentity> &identity) { return refresh(tokenOf(identity)); }
    QCoro::Task<> refreshIfStale(const std::optional<ZelvoRelayIdentity> &identity,
                                 std::chrono::milliseconds minimumInterval)
    {
        return refreshIfStale(tokenOf(identity), minimumInterval);
    }
    QCoro::Task<> refreshAfterUsage(const ZelvoRelayIdentity &identity) { return refreshAfterUsage(identity.token); }
    void note(const ModelProviderError &error, const ZelvoRelayIdentity &identity) { note(error, identity.token); }

Q_SIGNALS:
    /// `state` changed (emitted only when the new value differs).
    void stateChanged();

private:
    static std::optional<QString> tokenOf(const std::optional<ZelvoRelayIdentity> &identity)
    {
        return identity ? std::optional<QString>(identity->token) : std::nullopt;
    }

    using Job = std::shared_ptr<quota_center_detail::QuotaJob>;
    struct Running
    {
        QString token;
        qint64 generation = 0;
        Job job;
    };
    struct PendingUsage
    {
        qint64 serial = 0;
        QString token;
        Job job;
    };

    Job makeJob();
    void follow(const std::optional<QString> &token);
    Job performRefresh(const std::optional<QString> &token);
    Job startRequest(const std::optional<QString> &token);
    void fetch(qint64 generation, const QString &token, const Job &job);
    void finishFetch(qint64 generation, const QString &token, const Job &job, const State &result);
    /// The post-usage window for `token`: the pending one, a new one, or none when the token is not followed.
    Job beginUsageRefresh(const QString &token);
    void setState(State state);

    Options m_options;
    State m_state = State::idle();
    std::optional<std::pair<QDateTime, QString>> m_lastSuccessfulRefresh;
    qint64 m_generation = 0;
    std::optional<Running> m_inFlight;
    std::optional<Running> m_followUp;
    CurrentIdentity m_currentIdentity;
    std::optional<PendingUsage> m_pendingUsageRefresh;
    qint64 m_usageWindowSerial = 0;
    qint64 m_requestsSent = 0;
    QNetworkAccessManager *m_network = nullptr;
    /// Post-usage timers still waiting, cancelled when the centre goes.
    QList<quint64> m_scheduledTimers;
    /// Every job not yet finished, so that no waiting caller is left behind when the centre goes.
    QList<Job> m_openJobs;
    /// Quota transfers still running.
    QList<QPointer<QNetworkReply>> m_replies;
    bool m_closing = false;
};

} // namespace zelvo
