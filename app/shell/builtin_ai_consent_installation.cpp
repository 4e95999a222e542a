/*
 * Builds the actions of the consent sheet and creates the presenter that shows it for a given
 * window.
 */
#include "app/shell/builtin_ai_consent_installation.h"

#include "app/shell/app_external_links.h"
#include "app/window/builtin_ai_consent_presenter.h"
#include "kit/vocabulary/kit_localization.h"

namespace zelvo {

BuiltinAIConsentPresenter *installBuiltinAIConsentHost(QWidget &window, const QUuid &hostId,
                                                       BuiltinAIConsentCenter &center,
                                                       std::function<void()> chooseModelsTab,
                                                       std::function<void()> openSettings)
{
    BuiltinAIConsentSheetActions actions;
    // The address is chosen once, at installation, so a presenter that already exists keeps its
    // link if the preferred languages change later.
    actions.privacyURL = AppExternalLinks::privacyURL(KitLocalization::preferredLocalizations());
    actions.chooseModelsTab = std::move(chooseModelsTab);
    actions.openSettings = std::move(openSettings);
    return new BuiltinAIConsentPresenter(window, hostId, center, std::move(actions));
}

} // namespace zelvo
