#pragma once

#include <QString>

namespace zelvo {

class Preferences;

/// The first-run flags the audit dock reads and sets: the proposal hint and the hint on the first result page. Read
/// from the preferences each time and written back whenever set.
class OnboardingState final
{
public:
    static constexpr const char *proposalHintSeenKey = "onboarding.proposalHintSeen";
    static constexpr const char *applyHintSeenKey = "onboarding.applyHintSeen";

    /// Over the application's preferences unless a store is given (tests).
    explicit OnboardingState(Preferences *preferences = nullptr) : m_preferences(preferences) {}

    bool proposalHintSeen() const;
    void setProposalHintSeen(bool seen);
    bool applyHintSeen() const;
    void setApplyHintSeen(bool seen);

private:
    Preferences &store() const;
    Preferences *m_preferences;
};

} // namespace zelvo
