// The command bar and the quota recovery panel hosted by the main window.

#include "app/shell/command_bar_hosting.h"

#include "app/command_bar/builtin_quota_recovery_view.h"
#include "app/command_bar/command_bar_installation.h"
#include "app/command_bar/command_bar_wiring.h"
#include "app/shell/app_external_links.h"
#include "app/shell/app_model.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/settings_localization.h"

namespace zelvo {
namespace {

// Builds the services that both functions below pass on to the quota view. The model is locked
// just long enough to take the address of its defaults(), so the result borrows that object and
// does not keep the model alive.
BuiltinQuotaRecoveryServices hostedQuotaServices(const std::weak_ptr<AppModel> &model,
                                                 std::function<void()> openModelSettings)
{
    BuiltinQuotaRecoveryServices services;
    // With the model already gone, `preferences` keeps the value a new services object starts
    // with; the settings callback is set either way.
    if (const std::shared_ptr<AppModel> live = model.lock())
        services.preferences = &live->defaults();
    services.openSettings = std::move(openModelSettings);
    return services;
}

} // namespace

std::function<QWidget *(BuiltinQuotaRecoveryReason reason, bool showsMessage, QWidget *parent)>
builtinQuotaPanelFactory(std::weak_ptr<AppModel> model, std::function<void()> openModelSettings)
{
    // The factory can be called repeatedly, so each call builds its services anew and passes
    // `open` on as a copy. The model is captured weakly: a stored factory does not prolong its
    // life.
    return [model = std::move(model), open = std::move(openModelSettings)](BuiltinQuotaRecoveryReason reason,
                                                                           bool showsMessage, QWidget *parent) {
        return static_cast<QWidget *>(new BuiltinQuotaRecoveryView(reason, showsMessage, hostedQuotaServices(model, open), parent));
    };
}

void installCommandBarHosting(SessionWindow &window, std::weak_ptr<AppModel> model, IdleQuiescenceMonitor *idleMonitor,
                              std::function<void()> openModelSettings)
{
    CommandBarInstallation installation;
    installation.idleMonitor = idleMonitor;
    // Taken once, at installation, whereas the factory above looks the model up again for each
    // panel.
    installation.view.quota = hostedQuotaServices(model, std::move(openModelSettings));
    // The preferred languages are read when the link is asked for, not fixed at installation.
    installation.view.helpCenterURL = [] {
        return AppExternalLinks::helpCenterURL(KitLocalization::preferredLocalizations());
    };
    installation.view.featureRequestMailURL = [](const std::optional<QString> &utterance) {
        return AppExternalLinks::featureRequestMailURL(
            utterance, SettingsLocalization::appVersion(SettingsLocalization::runningBundle()));
    };
    // The space's command controller and agent are what the bar submits to.
    installation.spaceOperations = [](const std::shared_ptr<SessionCoordinator> &coordinator) {
        return makeSpaceCommandBarOperations(coordinator);
    };
    installCommandBar(window, std::move(installation));
}

} // namespace zelvo
