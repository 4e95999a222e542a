/*
 * Keeps the first-run flags in memory and mirrors each assignment to the preferences. The
 * constructor loads them once; after that, reads come from the array, and `start`, `skip` and
 * `replay` all change flags through `setFlag`.
 */
#include "kit/onboarding/onboarding_state.h"

#include "kit/base/preferences.h"
#include "kit/telemetry/telemetry_consent_state.h"

#include <QCoreApplication>
#include <QString>
#include <QThread>

namespace zelvo {

OnboardingState::OnboardingState(Preferences *preferences, QObject *parent)
    : QObject(parent), m_preferences(preferences)
{
    for (const Flag each : allFlags)
        m_flags[int(each)] = store().boolValue(QString::fromLatin1(key(each)), false);
}

OnboardingState &OnboardingState::shared()
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    // Never deleted, so it stays usable while other static objects are destroyed at exit.
    static OnboardingState *instance = new OnboardingState(nullptr);
    return *instance;
}

const char *OnboardingState::key(Flag flag)
{
    switch (flag) {
    case Flag::WelcomeSeen:
        return welcomeSeenKey;
    case Flag::OrganizeHintSeen:
        return organizeHintSeenKey;
    case Flag::ProposalHintSeen:
        return proposalHintSeenKey;
    case Flag::ApplyHintSeen:
        return applyHintSeenKey;
    }
    // Reached only for a value outside the enumeration.
    Q_ASSERT(false);
    return welcomeSeenKey;
}

Preferences &OnboardingState::store() const
{
    return m_preferences ? *m_preferences : Preferences::standard();
}

bool OnboardingState::flag(Flag flag) const
{
    return m_flags[int(flag)];
}

void OnboardingState::setFlag(Flag flag, bool seen)
{
    Q_ASSERT(thread() == QThread::currentThread());
    const bool changed = m_flags[int(flag)] != seen;
    // Memory and preferences are updated before the signal, so a slot that reads the flag back
    // sees the new value.
    m_flags[int(flag)] = seen;
    store().setValue(QString::fromLatin1(key(flag)), seen);
    if (changed)
        Q_EMIT flagChanged(flag, seen);
}

void OnboardingState::start(TelemetryConsentState &consent)
{
    // Set before the flag, so that whoever reacts to `flagChanged` finds the action already held.
    // `skip` keeps the same order.
    consent.setPendingOnboardingAction(TelemetryConsentState::OnboardingAction::Started);
    setWelcomeSeen(true);
}

void OnboardingState::skip(TelemetryConsentState &consent)
{
    consent.setPendingOnboardingAction(TelemetryConsentState::OnboardingAction::Skipped);
    for (const Flag each : allFlags)
        setFlag(each, true);
}

void OnboardingState::replay()
{
    for (const Flag each : allFlags)
        setFlag(each, false);
}

} // namespace zelvo
