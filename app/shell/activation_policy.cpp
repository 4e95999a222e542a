/*
 * Turns launch, window, activation and feature events into a PolicyOutcome. The functions keep no
 * state and act on nothing themselves, so the caller has to carry the outcome out. The braces fill
 * its fields in order: policy, hide, show, terminate.
 */
#include "app/shell/activation_policy.h"

namespace zelvo {

QString activationPolicyName(ActivationPolicy policy)
{
    return policy == ActivationPolicy::Accessory ? QStringLiteral("accessory") : QStringLiteral("regular");
}

namespace ActivationRules {

PolicyOutcome launchFinished(bool shelfFeatureEnabled, bool loginItemLaunch, bool isActive)
{
    // A login launch with the shelf feature off falls through and shows the window.
    if (shelfFeatureEnabled && (loginItemLaunch || !isActive))
        return {ActivationPolicy::Accessory, true, false, false};
    return {ActivationPolicy::Regular, false, true, false};
}

PolicyOutcome lastWindowClosed(bool hasShelfRuntime, bool shelfFeatureEnabled)
{
    if (!hasShelfRuntime || !shelfFeatureEnabled)
        return {std::nullopt, false, false, true};
    return {ActivationPolicy::Accessory, false, false, false};
}

PolicyOutcome becameActive(bool mainWindowVisible)
{
    if (mainWindowVisible)
        return {ActivationPolicy::Regular, false, false, false};
    // An empty outcome changes nothing: activation alone does not bring a hidden window back.
    return {};
}

PolicyOutcome openMainWindow()
{
    return {ActivationPolicy::Regular, false, true, false};
}

PolicyOutcome shelfFeatureChanged(bool enabled, bool visibleNonPanelWindowExists)
{
    if (enabled)
        return {};
    if (visibleNonPanelWindowExists)
        return {ActivationPolicy::Regular, false, false, false};
    return {std::nullopt, false, false, true};
}

} // namespace ActivationRules

} // namespace zelvo
