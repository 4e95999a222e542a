#include "app/shell/app_command_host.h"

namespace zelvo {

AppCommandHost::~AppCommandHost() = default;

bool AppCommandHost::offersCommand(const QString &) const
{
    return false;
}

std::optional<ActionAvailability> AppCommandHost::commandAvailability(const QString &) const
{
    return std::nullopt;
}

void AppCommandHost::runCommand(const QString &, const nlohmann::json &) {}

QString appOperationName(AppOperation operation)
{
    switch (operation) {
    case AppOperation::NewWorkspace: return QStringLiteral("newWorkspace");
    case AppOperation::AddFiles: return QStringLiteral("addFiles");
    case AppOperation::AddToShelf: return QStringLiteral("addToShelf");
    case AppOperation::ShowShelf: return QStringLiteral("showShelf");
    case AppOperation::CanvasAction: return QStringLiteral("canvasAction");
    case AppOperation::WholeSpaceCanvasAction: return QStringLiteral("wholeSpaceCanvasAction");
    case AppOperation::GroupLayout: return QStringLiteral("groupLayout");
    case AppOperation::GroupDestinationAction: return QStringLiteral("groupDestinationAction");
    case AppOperation::ManualRename: return QStringLiteral("manualRename");
    case AppOperation::TemplateRename: return QStringLiteral("templateRename");
    case AppOperation::SmartRename: return QStringLiteral("smartRename");
    case AppOperation::ExportCards: return QStringLiteral("exportCards");
    case AppOperation::EditWorkspace: return QStringLiteral("editWorkspace");
    case AppOperation::ArchiveWorkspace: return QStringLiteral("archiveWorkspace");
    case AppOperation::ShowArchivedSpaces: return QStringLiteral("showArchivedSpaces");
    case AppOperation::OpenSearch: return QStringLiteral("openSearch");
    case AppOperation::NextMatch: return QStringLiteral("nextMatch");
    case AppOperation::PreviousMatch: return QStringLiteral("previousMatch");
    case AppOperation::ToggleInspector: return QStringLiteral("toggleInspector");
    case AppOperation::ToggleOutline: return QStringLiteral("toggleOutline");
    case AppOperation::ToggleHistory: return QStringLiteral("toggleHistory");
    case AppOperation::OpenReviewInbox: return QStringLiteral("openReviewInbox");
    case AppOperation::OpenAuditSession: return QStringLiteral("openAuditSession");
    case AppOperation::ReviewPendingMoves: return QStringLiteral("reviewPendingMoves");
    case AppOperation::SwitchWorkspace: return QStringLiteral("switchWorkspace");
    case AppOperation::ToggleShortcutCheatsheet: return QStringLiteral("toggleShortcutCheatsheet");
    case AppOperation::OpenUrl: return QStringLiteral("openUrl");
    case AppOperation::ReplayOnboarding: return QStringLiteral("replayOnboarding");
    case AppOperation::CheckForUpdates: return QStringLiteral("checkForUpdates");
    }
    Q_UNREACHABLE();
    return QString();
}

} // namespace zelvo
