#pragma once

#include "kit/ai_providers/ai_service_mode.h"
#include "kit/base/clock.h"
#include "kit/vocabulary/ai_status_localization.h"

#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

namespace zelvo {

/// Whether AI work can run now, and which AI calls failed lately: the one status every view reads (the command
/// bar's pill, the retry controls of the details panel, the AI tab).
///
/// A GUI-thread object. `textAvailable` is the answer of the availability probe, stored when the probe runs (at
/// construction, in `refreshAvailability()` and in both reports). A reported failure stays recorded for
/// `warningWindow` seconds on the centre's clock, unless a success of the same capability clears it first; a new
/// failure of the same capability replaces the text and starts the window again.
///
/// The shared centre probes the standard settings on a worker (the keychain may block), so its answer arrives by a
/// queued call; tests build their own centre with a probe of their own and a manual clock.
class AIStatusCenter final : public QObject
{
    Q_OBJECT

public:
    /// What the command bar shows.
    struct Indicator
    {
        enum class Kind { RecentFailure, Ready, Unavailable };

        Kind kind = Kind::Unavailable;
        /// The message of `RecentFailure`; empty otherwise.
        QString message;

        static Indicator recentFailure(QString message) { return {Kind::RecentFailure, std::move(message)}; }
        static Indicator ready() { return {Kind::Ready, {}}; }
        static Indicator unavailable() { return {Kind::Unavailable, {}}; }

        friend bool operator==(const Indicator &, const Indicator &) = default;
    };

    /// Answers whether a text provider is configured and available. Synchronous; may read the keychain.
    using AvailabilityProbe = std::function<bool()>;
    /// Where the probe runs.
    enum class ProbeThread {
        /// On the GUI thread, inside the call that asks for it (a probe that touches neither disk nor keychain).
        Caller,
        /// On a worker; the answer is stored by a queued call, the newest request winning. Until the first answer
        /// arrives `textAvailable` is false.
        Worker,
    };

    static constexpr double defaultWarningWindowSeconds = 600;

    explicit AIStatusCenter(AvailabilityProbe probe,
                            AIStatusLocalization::Context localization = AIStatusLocalization::Context::current(),
                            std::shared_ptr<Clock> clock = Clock::system(), ProbeThread probeThread = ProbeThread::Caller,
                            QObject *parent = nullptr);
    ~AIStatusCenter() override;

    /// The process's centre, made on first use on the application's thread with `standardAvailabilityProbe()`, the
    /// current localization and the system clock; its probe runs on a worker.
    static AIStatusCenter *shared();

    /// A text provider of the standard preferences and the desktop keychain is selected and reports itself
    /// available.
    static AvailabilityProbe standardAvailabilityProbe();

    bool textAvailable() const { return m_textAvailable; }
    /// Seconds a reported failure stays visible; 600 unless changed. A change counts for failures reported after it.
    double warningWindow() const { return m_warningWindow; }
    void setWarningWindow(double seconds);

    /// `Unavailable` without a text model whatever is recorded; otherwise `RecentFailure` with one line per failed
    /// capability (text first, joined by "；"), or `Ready`.
    Indicator indicator() const;
    /// The recorded failure text of a capability, none when it is clear.
    std::optional<QString> failureDetail(AICapability capability) const;

    /// Runs the probe again.
    void refreshAvailability();
    /// Records an already localized failure text (normally `ReportingProvider::describe`), refreshes availability
    /// and starts the capability's warning window.
    void reportFailure(const QString &detail, AICapability capability);
    /// Clears the capability's failure and its pending expiry, then refreshes availability.
    void reportSuccess(AICapability capability);

Q_SIGNALS:
    /// Any stored state changed: availability, the warning window, a failure recorded, cleared or expired.
    void changed();
    /// `textAvailable` took a new value.
    void textAvailableChanged(bool available);

private:
    void storeAvailability(bool available);
    void startWorkerProbe();
    void expire(AICapability capability, Clock::TimerId timer);

    AvailabilityProbe m_probe;
    AIStatusLocalization::Context m_localization;
    std::shared_ptr<Clock> m_clock;
    ProbeThread m_probeThread;
    bool m_textAvailable = false;
    double m_warningWindow = defaultWarningWindowSeconds;
    std::map<AICapability, QString> m_failureDetails;
    std::map<AICapability, Clock::TimerId> m_expiryTimers;
    // Worker probes: one at a time; a request while one runs asks for one more run after it.
    bool m_probeRunning = false;
    bool m_probeAgain = false;
};

} // namespace zelvo
