#pragma once

#include <QString>

#include <optional>

namespace zelvo {

/// How the application presents itself: with its main window shown, or hidden and running from the tray.
enum class ActivationPolicy { Regular, Accessory };

QString activationPolicyName(ActivationPolicy policy);

/// What an event does to the presentation: the policy to take (none: unchanged), whether to hide the main window,
/// whether to bring it to the front, and whether the application ends.
struct PolicyOutcome
{
    std::optional<ActivationPolicy> policy;
    bool hideMainWindow = false;
    bool showMainWindow = false;
    bool terminate = false;
    friend bool operator==(const PolicyOutcome &, const PolicyOutcome &) = default;
};

/// The rules that keep the presentation in step with the shelf feature and the main window.
namespace ActivationRules {

/// End of the launch: from the tray when the shelf feature is on and the launch came from the login item or the
/// application is not in front; otherwise shown.
PolicyOutcome launchFinished(bool shelfFeatureEnabled, bool loginItemLaunch, bool isActive);
/// The last window closed: keep running from the tray while the shelf feature is on, otherwise quit.
PolicyOutcome lastWindowClosed(bool hasShelfRuntime, bool shelfFeatureEnabled);
/// The application came to the front.
PolicyOutcome becameActive(bool mainWindowVisible);
/// The main window asked for from the tray menu or by a second launch.
PolicyOutcome openMainWindow();
/// The shelf feature switched; turning it off without a visible window that is not a panel ends the application.
PolicyOutcome shelfFeatureChanged(bool enabled, bool visibleNonPanelWindowExists);

} // namespace ActivationRules

} // namespace zelvo
