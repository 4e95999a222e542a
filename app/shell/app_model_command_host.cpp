#include "app/shell/app_model_command_host.h"

#include "app/shell/app_menu_log.h"
#include "app/shell/app_model.h"
#include "kit/base/version.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/vocabulary/kit_localization.h"

#include <QDesktopServices>

namespace zelvo {

AppModelCommandHost::AppModelCommandHost(std::function<bool(const QUrl &)> openUrl)
    : m_openUrl(openUrl ? std::move(openUrl) : [](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

void AppModelCommandHost::setModel(const std::shared_ptr<AppModel> &model)
{
    m_model = model;
}

AppCommandState AppModelCommandHost::state() const
{
    AppCommandState state;
    state.preferredLocalizations = KitLocalization::preferredLocalizations();
    state.versionText = applicationVersion();
    const std::shared_ptr<AppModel> model = m_model.lock();
    if (!model)
        return state;
    state.hasModel = true;
    state.shelfFeatureEnabled = model->shelfFeatureEnabled();
    if (const std::shared_ptr<SessionCoordinator> &open = model->coordinator()) {
        AppCommandSpaceState space;
        space.sessionId = open->sessionId();
        space.isIngestPlacementInFlight = open->isIngestPlacementInFlight();
        space.orderChangeRefusal = open->orderChangeUnavailableReason();
        space.isArchived = open->isArchived();
        if (space.isIngestPlacementInFlight)
            state.orderChangeUnavailableReason = space.orderChangeRefusal;
        state.space = std::move(space);
    }
    for (const WorkspaceSummary &summary : model->workspaceSummaries()) {
        AppCommandWorkspace workspace;
        workspace.id = summary.id;
        workspace.name = summary.name;
        workspace.isActive = summary.status == SessionRecord::Status::Active;
        workspace.pendingCount = summary.pendingCount;
        state.workspaces.append(workspace);
    }
    return state;
}

bool AppModelCommandHost::offers(AppOperation operation, std::optional<CanvasActionKind>) const
{
    switch (operation) {
    case AppOperation::OpenUrl:
    case AppOperation::NewWorkspace:
    case AppOperation::ArchiveWorkspace:
    case AppOperation::SwitchWorkspace:
        return true;
    default:
        return false;
    }
}

void AppModelCommandHost::run(const AppOperationRequest &request)
{
    if (request.operation == AppOperation::OpenUrl) {
        for (const QUrl &url : request.urls) {
            if (!m_openUrl(url))
                qCWarning(lcMenus) << "[AppModelCommandHost] the desktop could not open" << url.scheme() << "link";
        }
        return;
    }
    const std::shared_ptr<AppModel> model = m_model.lock();
    if (!model)
        return;
    switch (request.operation) {
    case AppOperation::NewWorkspace:
        // Only local folders can hold a space's files.
        if (!request.urls.isEmpty() && request.urls.first().isLocalFile())
            model->newWorkspace(request.urls.first().toLocalFile());
        return;
    case AppOperation::ArchiveWorkspace:
        if (!request.id.isEmpty())
            model->archiveWorkspace(request.id);
        return;
    case AppOperation::SwitchWorkspace:
        if (!request.id.isEmpty())
            model->navigateToWorkspace(request.id);
        return;
    default:
        Q_ASSERT_X(false, "AppModelCommandHost::run", "an operation that is not offered");
        return;
    }
}

std::optional<QHash<QString, QString>> AppModelCommandHost::suggestedSubdirNames(const std::optional<QSet<QString>> &,
                                                                                 const QUrl &)
{
    return std::nullopt;
}

} // namespace zelvo
