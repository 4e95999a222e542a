/*
 * Keeps the prompt flag as an in-memory copy of a stored value, and the pending onboarding action
 * in memory alone. The flag is read from the store once, during construction; after that
 * `setPromptSeen` updates both, and a value written to the store by other means does not reach the
 * copy.
 */
#include "kit/telemetry/telemetry_consent_state.h"

#include "kit/base/preferences.h"
#include "kit/telemetry/telemetry_preferences.h"

#include <QCoreApplication>
#include <QThread>

namespace zelvo {

TelemetryConsentState::TelemetryConsentState(Preferences *preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences)
{
    m_promptSeen = TelemetryPreferences::consentPromptSeen(&store());
}

TelemetryConsentState &TelemetryConsentState::shared()
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    // Never deleted, so it does not take part in static destruction, when the application object
    // may already be gone.
    static TelemetryConsentState *instance = new TelemetryConsentState(nullptr);
    return *instance;
}

Preferences &TelemetryConsentState::store() const
{
    return m_preferences ? *m_preferences : Preferences::standard();
}

void TelemetryConsentState::setPromptSeen(bool seen)
{
    Q_ASSERT(thread() == QThread::currentThread());
    const bool changed = m_promptSeen != seen;
    // Set before the signal goes out, so a slot that calls `promptSeen` reads the new value.
    m_promptSeen = seen;
    store().setValue(QString::fromLatin1(TelemetryPreferences::consentPromptSeenKey), seen);
    if (changed)
        Q_EMIT promptSeenChanged(seen);
}

void TelemetryConsentState::setPendingOnboardingAction(std::optional<OnboardingAction> action)
{
    Q_ASSERT(thread() == QThread::currentThread());
    if (m_pendingOnboardingAction == action)
        return;
    m_pendingOnboardingAction = action;
    Q_EMIT pendingOnboardingActionChanged();
}

std::optional<TelemetryConsentState::OnboardingAction> TelemetryConsentState::takePendingOnboardingAction()
{
    const std::optional<OnboardingAction> taken = m_pendingOnboardingAction;
    // Clearing through the setter emits the change signal, but only if an action was pending.
    setPendingOnboardingAction(std::nullopt);
    return taken;
}

QString TelemetryConsentState::onboardingActionName(OnboardingAction action)
{
    return UsageEvent::onboardingActionRawValue(action);
}

} // namespace zelvo
