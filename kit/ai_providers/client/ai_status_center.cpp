/*
 * Keeps one availability flag and, per capability, the latest failure text with the timer that
 * will clear it. A failure report stores the text, probes again and arms a new timer; a success
 * report drops both and probes again. The probe runs inline or on a worker; a worker only runs a
 * copy of it and posts the answer to the application's thread, where the flag is updated. Views
 * read the result through `indicator()` and learn of updates from `changed`.
 */
#include "kit/ai_providers/client/ai_status_center.h"

#include "kit/ai_providers/client/model_provider_selector.h"
#include "kit/ai_providers/client/model_settings.h"
#include "kit/ai_providers/client/secret_store.h"
#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/base/named_pools.h"
#include "kit/base/preferences.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <chrono>
#include <cmath>

namespace zelvo {

namespace {

QThreadPool &aiStatusProbePool()
{
    // One pool serves every centre in the process, created on the first worker probe.
    static QThreadPool &pool = NamedPools::create(QStringLiteral("ai-availability-probe"), QThread::LowPriority, 1);
    return pool;
}

Clock::Duration aiStatusWindowDuration(double seconds)
{
    // NaN and infinity have no usable tick count, so they become a zero delay like zero and
    // negative windows; an infinite window therefore does not mean a failure that stays forever.
    if (!std::isfinite(seconds) || seconds <= 0)
        return Clock::Duration(0);
    return std::chrono::duration_cast<Clock::Duration>(std::chrono::duration<double>(seconds));
}

} // namespace

AIStatusCenter::AIStatusCenter(AvailabilityProbe probe, AIStatusLocalization::Context localization,
                               std::shared_ptr<Clock> clock, ProbeThread probeThread, QObject *parent)
    : QObject(parent), m_probe(std::move(probe)), m_localization(std::move(localization)), m_clock(std::move(clock)),
      m_probeThread(probeThread)
{
    Q_ASSERT(m_probe);
    Q_ASSERT(m_clock);
    // Assigned directly rather than through `storeAvailability`: nothing can be connected to the
    // signals during construction.
    if (m_probeThread == ProbeThread::Caller)
        m_textAvailable = m_probe();
    else
        startWorkerProbe();
}

AIStatusCenter::~AIStatusCenter()
{
    // The clock is shared and may outlive the centre, so it should not keep timers that have
    // nothing left to do.
    for (const auto &[capability, timer] : m_expiryTimers)
        m_clock->cancel(timer);
}

AIStatusCenter *AIStatusCenter::shared()
{
    Q_ASSERT(QCoreApplication::instance());
    Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
    // Parented to the application object, so it goes with it rather than after it.
    static QPointer<AIStatusCenter> center;
    // The pointer becomes null when the application object deletes its child, so a later
    // application object would get a fresh centre.
    if (!center) {
        center = new AIStatusCenter(standardAvailabilityProbe(), AIStatusLocalization::Context::current(),
                                    Clock::system(), ProbeThread::Worker, QCoreApplication::instance());
    }
    return center;
}

AIStatusCenter::AvailabilityProbe AIStatusCenter::standardAvailabilityProbe()
{
    return [] {
        try {
            // The process's one keychain store: this worker waits while its job runs on the application thread.
            const ModelSettings settings(Preferences::standard(), KeychainSecretStore::standard());
            return textProviderAvailable(settings);
        } catch (...) {
            // A throwing probe counts as unavailable; the exception must not escape into the
            // pool's thread.
            logCaughtException(lcModelProvider(), "AIStatus", QStringLiteral("availability probe"));
            return false;
        }
    };
}

bool AIStatusCenter::textProviderAvailable(const ModelSettings &settings, ModelProviderSelector::BuiltinFactory builtin)
{
    const ModelProviderSelector selector(settings, std::move(builtin));
    const std::shared_ptr<ModelProvider> provider = selector.selectText();
    return provider && provider->isAvailable();
}

void AIStatusCenter::setWarningWindow(double seconds)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (seconds == m_warningWindow)
        return;
    m_warningWindow = seconds;
    Q_EMIT changed();
}

AIStatusCenter::Indicator AIStatusCenter::indicator() const
{
    if (!m_textAvailable)
        return Indicator::unavailable();
    // The map holds the bare details that `failureDetail` returns; the localized sentence around
    // each is built on every call. Looking up text before vision fixes the order of the lines.
    QStringList lines;
    if (const auto text = m_failureDetails.find(AICapability::Text); text != m_failureDetails.end())
        lines.append(AIStatusLocalization::format(AIStatusLocalization::Key::textModelFailure, {text->second},
                                                  m_localization));
    if (const auto vision = m_failureDetails.find(AICapability::Vision); vision != m_failureDetails.end())
        lines.append(AIStatusLocalization::format(AIStatusLocalization::Key::visionModelFailure, {vision->second},
                                                  m_localization));
    if (lines.isEmpty())
        return Indicator::ready();
    return Indicator::recentFailure(
        lines.join(AIStatusLocalization::text(AIStatusLocalization::Key::failureSeparator, m_localization)));
}

std::optional<QString> AIStatusCenter::failureDetail(AICapability capability) const
{
    const auto found = m_failureDetails.find(capability);
    if (found == m_failureDetails.end())
        return std::nullopt;
    return found->second;
}

void AIStatusCenter::refreshAvailability()
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (m_probeThread == ProbeThread::Worker) {
        startWorkerProbe();
        return;
    }
    storeAvailability(m_probe());
}

void AIStatusCenter::storeAvailability(bool available)
{
    if (available == m_textAvailable)
        return;
    // Stored before either signal, so a slot that reads `textAvailable()` already sees the new
    // value.
    m_textAvailable = available;
    Q_EMIT textAvailableChanged(available);
    Q_EMIT changed();
}

void AIStatusCenter::startWorkerProbe()
{
    // Three requests during one running probe collapse into a single further run. It starts after
    // all of them, so it sees the settings they were made for, which the running probe may have
    // read too early.
    if (m_probeRunning) {
        m_probeAgain = true;
        return;
    }
    m_probeRunning = true;
    m_probeAgain = false;
    QPointer<AIStatusCenter> guard(this);
    // The probe is copied into the job because the centre may be destroyed while it runs. The
    // guard is only carried along here and tested back on the application's thread.
    NamedPools::start(aiStatusProbePool(), [guard, probe = m_probe] {
        const bool available = probe();
        // Back on the centre's thread; nothing happens when it (or the application) is gone meanwhile.
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return;
        QMetaObject::invokeMethod(
            application,
            [guard, available] {
                if (!guard)
                    return;
                // Cleared before the answer is stored, so a slot that reacts by asking for a
                // refresh starts a new probe at once. The answer is stored even when another run
                // is due; that run's answer then replaces it.
                guard->m_probeRunning = false;
                guard->storeAvailability(available);
                if (guard->m_probeAgain)
                    guard->startWorkerProbe();
            },
            Qt::QueuedConnection);
    });
}

void AIStatusCenter::reportFailure(const QString &detail, AICapability capability)
{
    Q_ASSERT(QThread::currentThread() == thread());
    m_failureDetails[capability] = detail;
    Q_EMIT changed();
    refreshAvailability();
    // With a 600 s window, failures at 0 s and 300 s clear at 900 s: cancelling the first timer
    // keeps it from removing the second text at 600 s.
    if (const auto pending = m_expiryTimers.find(capability); pending != m_expiryTimers.end()) {
        m_clock->cancel(pending->second);
        m_expiryTimers.erase(pending);
    }
    // The window is read now: a later change of `warningWindow` leaves this failure's expiry as it is.
    QPointer<AIStatusCenter> guard(this);
    // The callback needs its own timer id, which is known only once `schedule` returns, so both
    // sides share this cell and the assignment fills it in afterwards.
    auto timer = std::make_shared<Clock::TimerId>(0);
    *timer = m_clock->schedule(aiStatusWindowDuration(m_warningWindow), [guard, capability, timer] {
        if (guard)
            guard->expire(capability, *timer);
    });
    m_expiryTimers[capability] = *timer;
    Q_EMIT changed();
}

void AIStatusCenter::expire(AICapability capability, Clock::TimerId timer)
{
    // A timer replaced or cancelled meanwhile is no longer this capability's expiry.
    const auto pending = m_expiryTimers.find(capability);
    if (pending == m_expiryTimers.end() || pending->second != timer)
        return;
    m_failureDetails.erase(capability);
    Q_EMIT changed();
    m_expiryTimers.erase(capability);
    Q_EMIT changed();
}

void AIStatusCenter::reportSuccess(AICapability capability)
{
    Q_ASSERT(QThread::currentThread() == thread());
    if (const auto pending = m_expiryTimers.find(capability); pending != m_expiryTimers.end()) {
        m_clock->cancel(pending->second);
        m_expiryTimers.erase(pending);
        Q_EMIT changed();
    }
    // Runs even when no failure is recorded: erasing an absent key does nothing, but `changed` is
    // still emitted and the probe repeated.
    m_failureDetails.erase(capability);
    Q_EMIT changed();
    refreshAvailability();
}

} // namespace zelvo
