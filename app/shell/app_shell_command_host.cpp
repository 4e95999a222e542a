#include "app/shell/app_shell_command_host.h"

#include "app/shell/app_menu_log.h"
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

bool AppShellCommandHost::offers(AppOperation operation, std::optional<CanvasActionKind>) const
{
    return operation == AppOperation::OpenUrl;
}

void AppShellCommandHost::run(const AppOperationRequest &request)
{
    Q_ASSERT(request.operation == AppOperation::OpenUrl);
    if (request.operation != AppOperation::OpenUrl)
        return;
    for (const QUrl &url : request.urls) {
        if (!m_openUrl(url))
            qCWarning(lcMenus) << "[AppShellCommandHost] the desktop could not open" << url.scheme() << "link";
    }
}

std::optional<QHash<QString, QString>> AppShellCommandHost::suggestedSubdirNames(const std::optional<QSet<QString>> &,
                                                                                 const QUrl &)
{
    return std::nullopt;
}

} // namespace zelvo
