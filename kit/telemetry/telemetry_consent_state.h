#pragma once

#include "kit/telemetry/usage_event.h"

#include <QObject>
#include <QString>

#include <optional>

namespace zelvo {

class Preferences;

/// The first-run consent state: whether the usage-consent prompt has been answered, and how the user left the
/// welcome card, held in memory until the consent flow completes. The session window reads it; the consent
/// completion takes the pending action and sets `promptSeen`.
///
/// GUI thread only.
class TelemetryConsentState final : public QObject
{
    Q_OBJECT
public:
    using OnboardingAction = UsageEvent::OnboardingAction;

    /// Over the given store (the application's own when null); `promptSeen` starts from the stored value.
    explicit TelemetryConsentState(Preferences *preferences = nullptr, QObject *parent = nullptr);

    /// The one instance the application uses, over the application's preferences, made on first use.
    static TelemetryConsentState &shared();

    bool promptSeen() const { return m_promptSeen; }
    /// Stores the value under "telemetry.consentPromptSeen" on every call; `promptSeenChanged` only on a change.
    void setPromptSeen(bool seen);

    std::optional<OnboardingAction> pendingOnboardingAction() const { return m_pendingOnboardingAction; }
    /// Never stored: lives as long as this object.
    void setPendingOnboardingAction(std::optional<OnboardingAction> action);
    /// The pending action, cleared.
    std::optional<OnboardingAction> takePendingOnboardingAction();

    /// "started" or "skipped".
    static QString onboardingActionName(OnboardingAction action);

    /// The store the consent choices and the prompt flag are written to.
    Preferences &store() const;

Q_SIGNALS:
    void promptSeenChanged(bool seen);
    void pendingOnboardingActionChanged();

private:
    Preferences *m_preferences;
    bool m_promptSeen = false;
    std::optional<OnboardingAction> m_pendingOnboardingAction;
};

} // namespace zelvo
