/*
 * Prepares the application model for a launch by applying the stored shelf switch and then
 * navigating to the space that SessionLauncher picks, if it picks one.
 */
#include "app/shell/launch_model.h"

#include "kit/base/preferences.h"
#include "kit/launcher/session_launcher.h"

namespace zelvo {

bool restoreLastWorkspaceEnabled(const Preferences &defaults)
{
    return defaults.boolValue(QString::fromLatin1(AppModel::restoreLastWorkspaceKey), true);
}

std::shared_ptr<AppModel> makeLaunchModel(std::shared_ptr<DatabaseQueue> db, Preferences &defaults,
                                          AppModel::Services services)
{
    // `db` is copied, not moved, because the restore below still needs it.
    std::shared_ptr<AppModel> model = AppModel::create(db, defaults, std::move(services));
    model->setShelfFeatureEnabled(defaults.boolValue(QString::fromLatin1(AppModel::shelfEnabledKey), false));

    const QString lastOpenedKey = QString::fromLatin1(AppModel::lastOpenedKey);
    std::optional<QString> lastOpened;
    // Keeps a key that was never stored (nullopt) apart from one holding an empty string.
    if (defaults.contains(lastOpenedKey))
        lastOpened = defaults.stringValue(lastOpenedKey);
    // A large last space is read off the GUI thread, the window saying that it is being opened meanwhile.
    if (const std::optional<QString> id =
            SessionLauncher::restoreWorkspaceId(db, lastOpened, restoreLastWorkspaceEnabled(defaults)))
        model->navigateToWorkspace(*id);
    return model;
}

} // namespace zelvo
