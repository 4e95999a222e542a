#include "app/shell/app_shell_command_host.h"

#include "app/window/desktop_handoff.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/settings_localization.h"


namespace zelvo {

AppShellCommandHost::AppShellCommandHost(std::function<bool(const QUrl &)> openUrl)
    : m_openUrl(openUrl ? std::move(openUrl) : &DesktopHandoff::openWithDesktop)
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
