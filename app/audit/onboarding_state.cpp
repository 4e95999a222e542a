/*
 * Reads and writes two first-run flags straight through to a preferences store, keeping no copy.
 */
#include "app/audit/onboarding_state.h"

#include "kit/base/preferences.h"

namespace zelvo {

Preferences &OnboardingState::store() const
{
    // A store that was passed in is not owned and must outlive this object.
    return m_preferences ? *m_preferences : Preferences::standard();
}

bool OnboardingState::proposalHintSeen() const
{
    // A flag that was never stored reads as false: not seen yet.
    return store().boolValue(QString::fromLatin1(proposalHintSeenKey), false);
}

void OnboardingState::setProposalHintSeen(bool seen)
{
    store().setValue(QString::fromLatin1(proposalHintSeenKey), seen);
}

bool OnboardingState::applyHintSeen() const
{
    return store().boolValue(QString::fromLatin1(applyHintSeenKey), false);
}

void OnboardingState::setApplyHintSeen(bool seen)
{
    store().setValue(QString::fromLatin1(applyHintSeenKey), seen);
}

} // namespace zelvo
