#include "app/shell/app_shell_command_host.h"

#include "kit/base/version.h"
#include "kit/vocabulary/kit_localization.h"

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
    state.versionText = applicationVersion();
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
