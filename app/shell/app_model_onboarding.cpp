#include "app/shell/app_model.h"

#include "kit/base/preferences.h"
#include "kit/onboarding/onboarding_state.h"
#include "kit/telemetry/analytics/usage_telemetry_controller.h"
#include "kit/telemetry/telemetry_consent_state.h"

namespace zelvo {

void AppModel::setUpOnboarding()
{
    // One state per store: the application's model shares the instances every other view of the standard
    // preferences reads; a model over a scratch store (tests, kitctl) keeps its own.
    if (&m_defaults == &Preferences::standard()) {
        m_onboarding = &OnboardingState::shared();
        m_telemetryConsent = &TelemetryConsentState::shared();
    } else {
        m_onboarding = new OnboardingState(&m_defaults, this);
        m_telemetryConsent = new TelemetryConsentState(&m_defaults, this);
    }
    connect(m_onboarding, &OnboardingState::flagChanged, this, [this] { notify(Field::onboarding); });
    // The consent card follows the welcome until the prompt has been answered.
    connect(m_telemetryConsent, &TelemetryConsentState::promptSeenChanged, this, [this] { notify(Field::onboarding); });
}

void AppModel::startOnboarding()
{
    assertGuiThread();
    m_onboarding->start(*m_telemetryConsent);
}

void AppModel::skipOnboarding()
{
    assertGuiThread();
    m_onboarding->skip(*m_telemetryConsent);
}

void AppModel::completeTelemetryConsent(bool shareCrashDiagnostics, bool shareUsageStatistics)
{
    assertGuiThread();
    UsageTelemetryController::shared().completeConsent(*m_telemetryConsent, shareCrashDiagnostics,
                                                      shareUsageStatistics);
}

void AppModel::replayOnboarding()
{
    assertGuiThread();
    m_onboarding->replay();
}

} // namespace zelvo
