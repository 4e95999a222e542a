#include "app/shell/app_shell_command_host.h"

#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/settings_localization.h"

#include <QDesktopServices>

namespace zelvo {

AppShellCommandHost::AppShellCommandHost(std::function<bool(const QUrl &)> openUrl)
    : m_openUrl(openUrl ? std::move(openUrl) : [](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

AppCommandState AppShellCommandHost::state() const
{
    AppCommandState state;
    state.preferredLocalizations = KitLocalization::preferredLocalizations();
    // The version as the About tab shows it: the short version and, when the build has one, its build number.
    state.versionText = SettingsLocalization::appVersion(SettingsLocalization::runningBundle());
    return state;
}

bool AppShellCommandHost::opensUrls() const
{
    return true;
}

bool AppShellCommandHost::openUrl(const QUrl &url)
{
    return m_openUrl(url);
}

} // namespace zelvo
