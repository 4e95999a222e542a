#pragma once

#include <QObject>

#include <iterator>

namespace zelvo {

class Preferences;
class TelemetryConsentState;

/// Which first-run guidance the user has seen: the welcome card and the three one-time hints (organize, proposal,
/// apply). Four Booleans in the preferences that survive restarts, false while absent.
///
/// Read once at creation, then kept in memory: every assignment stores the value and writes it to the preferences,
/// also when it does not change; `flagChanged` is emitted only on a change. GUI thread only.
class OnboardingState final : public QObject
{
    Q_OBJECT
public:
    enum class Flag { WelcomeSeen, OrganizeHintSeen, ProposalHintSeen, ApplyHintSeen };
    Q_ENUM(Flag)

    static constexpr const char *welcomeSeenKey = "onboarding.welcomeSeen";
    static constexpr const char *organizeHintSeenKey = "onboarding.organizeHintSeen";
    static constexpr const char *proposalHintSeenKey = "onboarding.proposalHintSeen";
    static constexpr const char *applyHintSeenKey = "onboarding.applyHintSeen";
    /// Every flag, in the order the replay and the skip set them.
    static constexpr Flag allFlags[] = {Flag::WelcomeSeen, Flag::OrganizeHintSeen, Flag::ProposalHintSeen,
                                        Flag::ApplyHintSeen};

    /// Over the given store (the application's own when null), reading the four flags now.
    explicit OnboardingState(Preferences *preferences = nullptr, QObject *parent = nullptr);

    /// The one instance the application uses, over the application's preferences, made on first use.
    static OnboardingState &shared();

    /// The preference key of a flag.
    static const char *key(Flag flag);

    bool flag(Flag flag) const;
    void setFlag(Flag flag, bool seen);

    bool welcomeSeen() const { return flag(Flag::WelcomeSeen); }
    void setWelcomeSeen(bool seen) { setFlag(Flag::WelcomeSeen, seen); }
    bool organizeHintSeen() const { return flag(Flag::OrganizeHintSeen); }
    void setOrganizeHintSeen(bool seen) { setFlag(Flag::OrganizeHintSeen, seen); }
    bool proposalHintSeen() const { return flag(Flag::ProposalHintSeen); }
    void setProposalHintSeen(bool seen) { setFlag(Flag::ProposalHintSeen, seen); }
    bool applyHintSeen() const { return flag(Flag::ApplyHintSeen); }
    void setApplyHintSeen(bool seen) { setFlag(Flag::ApplyHintSeen, seen); }

    /// The welcome card's "开始": the action is held on the consent state as started, then the welcome is seen. The
    /// hints stay to be shown.
    void start(TelemetryConsentState &consent);
    /// The welcome card's "跳过引导": the action is held as skipped, then every flag is set, welcome first.
    void skip(TelemetryConsentState &consent);
    /// "重看新手引导": every flag cleared, welcome first, so the welcome card comes back at once.
    void replay();

Q_SIGNALS:
    void flagChanged(zelvo::OnboardingState::Flag flag, bool seen);

private:
    Preferences &store() const;

    Preferences *m_preferences;
    bool m_flags[std::size(allFlags)] = {};
};

} // namespace zelvo
