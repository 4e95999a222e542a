#include "app/shell/app_model_command_host.h"

#include "app/shell/app_menu_log.h"
#include "app/shell/app_model.h"
#include "kit/base/version.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/commands/canvas_zoom.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/audit_outcome_records.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/kit_localization.h"

#include <nlohmann/json.hpp>

#include <QDesktopServices>
#include <QDir>

#include <algorithm>

namespace zelvo {

namespace {

std::optional<GroupRecord> groupOf(const SessionCoordinator &space, const QString &groupId)
{
    const QList<GroupRecord> &groups = space.publisher().snapshot().groups;
    const auto found = std::find_if(groups.cbegin(), groups.cend(),
                                    [&groupId](const GroupRecord &group) { return group.id == groupId; });
    return found == groups.cend() ? std::nullopt : std::optional(*found);
}

CanvasActionDescriptor action(CanvasActionKind kind, bool enabled, const ActionAvailability &gate)
{
    // A refused edit explains itself the way the canvas menu does.
    return {kind, enabled, enabled ? std::nullopt : gate.reason()};
}

} // namespace

AppModelCommandHost::AppModelCommandHost(std::function<bool(const QUrl &)> openUrl)
    : m_openUrl(openUrl ? std::move(openUrl) : [](const QUrl &url) { return QDesktopServices::openUrl(url); })
{
}

void AppModelCommandHost::setModel(const std::shared_ptr<AppModel> &model)
{
    m_model = model;
}

void AppModelCommandHost::setWindowHooks(AppWindowHooks hooks)
{
    m_hooks = std::move(hooks);
}

// Reading the open space ----------------------------------------------------------------------------------------

CanvasMenuTarget AppModelCommandHost::menuTarget(const SessionCoordinator &space)
{
    CanvasMenuTarget target;
    if (const std::optional<QString> &groupId = space.selection().selectedGroupId()) {
        if (const std::optional<GroupRecord> group = groupOf(space, *groupId)) {
            target.kind = CanvasMenuTarget::Kind::Group;
            target.groupId = group->id;
            target.groupAction = group->action;
            if (group->suggestedDest && !group->suggestedDest->isEmpty())
                target.destinationName = QDir(*group->suggestedDest).dirName();
            return target;
        }
    }
    if (!space.selection().selectedCardIds().isEmpty()) {
        QStringList ids(space.selection().selectedCardIds().cbegin(), space.selection().selectedCardIds().cend());
        ids.sort();
        target.kind = ids.size() == 1 ? CanvasMenuTarget::Kind::SingleCard : CanvasMenuTarget::Kind::MultiCard;
        target.cardIds = ids;
        return target;
    }
    target.kind = space.selection().spatialSelectionGroupIds().isEmpty() ? CanvasMenuTarget::Kind::Canvas
                                                                          : CanvasMenuTarget::Kind::SpatialSelection;
    return target;
}

QList<CanvasActionDescriptor> AppModelCommandHost::canvasActions(const SessionCoordinator &space,
                                                                 const CanvasMenuTarget &target)
{
    const ActionAvailability gate = space.editGate().orderChangeAvailability();
    const bool open = gate.isAvailable();
    QList<CanvasActionDescriptor> actions;
    switch (target.kind) {
    case CanvasMenuTarget::Kind::SingleCard:
    case CanvasMenuTarget::Kind::MultiCard:
        actions.append(action(CanvasActionKind::MoveToDirectory, open && space.audit().canRequestMoveToDirectory(),
                              gate));
        actions.append(action(CanvasActionKind::RemoveFromSpace, open, gate));
        actions.append(action(CanvasActionKind::Trash, open, gate));
        if (target.kind == CanvasMenuTarget::Kind::MultiCard) {
            actions.append(action(CanvasActionKind::Group, open, gate));
            const bool hasTargets = !GroupHierarchy::moveTargets(space.publisher().snapshot().groups).isEmpty();
            actions.append({CanvasActionKind::MoveToGroup, open && hasTargets, open ? std::nullopt : gate.reason()});
        }
        break;
    case CanvasMenuTarget::Kind::Group:
        actions.append(action(CanvasActionKind::MoveMembersToDirectory,
                              open && space.audit().canRequestMoveToDirectory(), gate));
        actions.append(action(CanvasActionKind::DissolveGroup, open, gate));
        actions.append(action(CanvasActionKind::RemoveGroup, open, gate));
        actions.append(action(CanvasActionKind::TrashMembers, open, gate));
        break;
    case CanvasMenuTarget::Kind::Canvas:
    case CanvasMenuTarget::Kind::SpatialSelection:
        break;
    }
    return actions;
}

QList<CanvasActionDescriptor> AppModelCommandHost::wholeSpaceActions(const SessionCoordinator &space)
{
    const ActionAvailability gate = space.editGate().orderChangeAvailability();
    // Restoring is offered as soon as some group is stowed; stowing needs a top-level group.
    if (space.editing().hasStowedGroups())
        return {action(CanvasActionKind::RestoreGroupPositions, gate.isAvailable(), gate)};
    const QList<GroupRecord> &groups = space.publisher().snapshot().groups;
    const bool hasTopLevel =
        std::any_of(groups.cbegin(), groups.cend(), [](const GroupRecord &group) { return !group.parentId; });
    return {{CanvasActionKind::StowAllGroups, gate.isAvailable() && hasTopLevel, gate.reason()}};
}

QList<CanvasActionDescriptor> AppModelCommandHost::destinationActions(const SessionCoordinator &space,
                                                                      const CanvasMenuTarget &target)
{
    const bool writable = !space.editGate().isArchived();
    if (target.kind != CanvasMenuTarget::Kind::Group)
        return {{CanvasActionKind::ChangeGroupDestination, false, {}}, {CanvasActionKind::ToggleGroupKeep, false, {}}};
    switch (target.groupAction) {
    case GroupRecord::Action::Move:
        return {{CanvasActionKind::ChangeGroupDestination, writable, {}},
                {CanvasActionKind::ToggleGroupKeep, writable, {}}};
    case GroupRecord::Action::Keep:
        return {{CanvasActionKind::ToggleGroupKeep, writable, {}}};
    case GroupRecord::Action::CleanupSuggest:
        return {};
    }
    return {};
}

AppCommandSpaceState AppModelCommandHost::readSpace(const SessionCoordinator &open) const
{
    AppCommandSpaceState space;
    space.sessionId = open.context().sessionId();
    space.isIngestPlacementInFlight = open.editGate().isIngestPlacementInFlight();
    space.orderChangeRefusal = open.editGate().orderChangeUnavailableReason();
    space.isArchived = open.editGate().isArchived();
    space.selectedCardIds = open.selection().selectedCardIds();
    space.selectedGroupMemberCardIds = open.selection().selectedGroupMemberCardIds();

    space.target = menuTarget(open);
    space.currentActions = canvasActions(open, space.target);
    space.wholeSpaceActions = wholeSpaceActions(open);
    space.destinationActions = destinationActions(open, space.target);
    if (const std::optional<QString> &groupId = open.selection().selectedGroupId()) {
        if (const std::optional<GroupRecord> group = groupOf(open, *groupId)) {
            space.selectedGroupId = group->id;
            space.canLayoutSelectedGroup = open.editing().canEditGroupLayout(group->id);
            space.selectedGroupAutoArrange = group->autoArrange;
        }
    }
    for (const GroupRecord &group : GroupHierarchy::moveTargets(open.publisher().snapshot().groups))
        space.moveTargets.append({group.id, group.name});

    // Undo and redo name the step they would restore, counted from the cursor the queued restores reach.
    const CanvasHistory &history = open.history();
    const QList<CanvasTimelineStep> steps = history.canvasTimeline();
    const qint64 cursor = history.requestedHistoryCursor();
    if (history.canvasViewCanUndoCanvasMutation() && cursor >= 1 && cursor <= steps.size())
        space.undoStepLabel = steps[cursor - 1].label;
    if (history.canvasViewCanRedoCanvasMutation() && cursor >= 0 && cursor < steps.size())
        space.redoStepLabel = steps[cursor].label;

    space.showAllAssociations = open.selection().showAllAssociations();
    space.isAuditDocked = open.audit().isAuditDocked();
    space.effectiveRightDock = AuditDockRules::effectiveRightDock(space.isAuditDocked, open.viewRequests().rightDock());
    space.canOpenAuditSession = open.audit().canOpenAuditSession();
    // The zoom limits follow the scale the canvas view last reported.
    space.canZoomIn = open.viewLink().canvasScale() < CanvasZoom::inLimit;
    space.canZoomOut = open.viewLink().canvasScale() > CanvasZoom::outLimit;
    space.searchMatchCount = open.navigation().searchMatchCount();
    return space;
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
        state.space = readSpace(*open);
        if (state.space->isIngestPlacementInFlight)
            state.orderChangeUnavailableReason = state.space->orderChangeRefusal;
    }
    for (const WorkspaceSummary &summary : model->workspaceSummaries()) {
        AppCommandWorkspace workspace;
        workspace.id = summary.id;
        workspace.name = summary.name;
        workspace.isActive = summary.status == SessionRecord::Status::Active;
        workspace.pendingCount = summary.pendingCount;
        // Only the open space's moves can be reviewed, while its audit dock may open.
        workspace.pendingReviewAllowed =
            state.space && summary.id == state.space->sessionId && state.space->canOpenAuditSession;
        state.workspaces.append(workspace);
    }
    return state;
}

// Operations ----------------------------------------------------------------------------------------------------

bool AppModelCommandHost::offers(AppOperation operation, std::optional<CanvasActionKind> kind) const
{
    switch (operation) {
    case AppOperation::ReviewPendingMoves:
        return true;
    case AppOperation::GroupDestinationAction:
        // Changing the folder is the only destination action run through the window; asked without a kind, the
        // operation is offered when that one is.
        return (!kind || kind == CanvasActionKind::ChangeGroupDestination) && bool(m_hooks.chooseGroupDestination);
    case AppOperation::OpenUrl:
    case AppOperation::NewWorkspace:
    case AppOperation::ArchiveWorkspace:
    case AppOperation::SwitchWorkspace:
    case AppOperation::ShowArchivedSpaces:
    case AppOperation::ToggleShortcutCheatsheet:
        return true;
    case AppOperation::AddFiles:
        return bool(m_hooks.addToSpace);
    case AppOperation::ToggleHistory:
        return true;
    // Stepping through the search's hits; enabled while there are hits.
    case AppOperation::NextMatch:
    case AppOperation::PreviousMatch:
        return true;
    // The export asks for its folder through the window's panels, which come with the window's hooks.
    case AppOperation::ExportCards:
        return bool(m_hooks.addToSpace);
    case AppOperation::CanvasAction:
        return kind == CanvasActionKind::Trash || kind == CanvasActionKind::TrashMembers;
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
    case AppOperation::ShowArchivedSpaces:
        model->setEditingWorkspaceID(std::nullopt);
        model->setPresentedSheet(AppModel::PresentedSheet::ArchivedSpaces);
        return;
    case AppOperation::ToggleShortcutCheatsheet:
        model->setShortcutCheatsheetVisible(!model->shortcutCheatsheetVisible());
        return;
    default:
        break;
    }
    // Everything else acts on the space open at the moment of the click.
    if (const std::shared_ptr<SessionCoordinator> open = model->coordinator())
        runOnSpace(*model, open, request);
}

void AppModelCommandHost::runOnSpace(AppModel &model, const std::shared_ptr<SessionCoordinator> &space,
                                     const AppOperationRequest &request)
{
    Q_UNUSED(model);
    switch (request.operation) {
    case AppOperation::AddFiles:
        // The panel answers later; the picker then adds to this space only if it is still open.
        if (space->editGate().orderChangeAvailability().isAvailable() && m_hooks.addToSpace)
            m_hooks.addToSpace(space, false);
        return;
    case AppOperation::ToggleHistory:
        space->viewRequests().toggleHistory(space->audit().isAuditDocked());
        return;
    case AppOperation::NextMatch:
        space->navigation().focusNextMatch();
        return;
    case AppOperation::PreviousMatch:
        space->navigation().focusPrevMatch();
        return;
    case AppOperation::ReviewPendingMoves:
        // The moves the open space's groups wait for, reviewed at once; a summary of another space does nothing.
        if (request.id == space->context().sessionId() && space->audit().canOpenAuditSession())
            space->audit().buildPreflight(PlanBuilder::FSProbe::live());
        return;
    case AppOperation::GroupDestinationAction: {
        // The group selected when the item runs, while its destination may still change.
        const std::optional<QString> &groupId = space->selection().selectedGroupId();
        if (groupId && space->editGate().orderChangeAvailability().isAvailable() && m_hooks.chooseGroupDestination)
            m_hooks.chooseGroupDestination(space, *groupId);
        return;
    }
    case AppOperation::ExportCards:
        // The copies run on the space's apply runner; the notices show how the export went.
        if (!request.urls.isEmpty() && request.urls.first().isLocalFile())
            space->transfers().exportSelection(request.cardIds, request.urls.first().toLocalFile(),
                                               request.subdirNames);
        return;
    case AppOperation::CanvasAction:
        // The files go only after the window's confirmation; the selection is read when the item runs.
        if (!space->editGate().orderChangeAvailability().isAvailable())
            return;
        if (request.kind == CanvasActionKind::Trash && !space->selection().selectedCardIds().isEmpty())
            space->transfers().requestTrashCards(space->selection().selectedCardIds());
        else if (request.kind == CanvasActionKind::TrashMembers && space->selection().selectedGroupMemberCardIds())
            space->transfers().requestTrashCards(*space->selection().selectedGroupMemberCardIds());
        return;
    default:
        Q_ASSERT_X(false, "AppModelCommandHost::run", "an operation that is not offered");
        return;
    }
}

bool AppModelCommandHost::offersCommand(const QString &commandId) const
{
    const CommandSpec *command = spaceCommandRegistry().find(commandId);
    // The canvas view's commands need the window's view of the space.
    return command && (command->area != CommandArea::CanvasView || bool(m_hooks.canvasView));
}

std::optional<ActionAvailability> AppModelCommandHost::commandAvailability(const QString &commandId) const
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    const SessionCoordinator *space = model ? model->coordinator().get() : nullptr;
    const CommandSpec *command = spaceCommandRegistry().find(commandId);
    if (!space || !command)
        return std::nullopt;
    return CommandRegistry::availability(*command, *space);
}

void AppModelCommandHost::runCommand(const QString &commandId, const nlohmann::json &arguments)
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    const std::shared_ptr<SessionCoordinator> space = model ? model->coordinator() : nullptr;
    const CommandSpec *command = spaceCommandRegistry().find(commandId);
    if (!space || !command)
        return;
    CommandSpace target(*space);
    CommandRegistry::run(*command, target, arguments);
}

std::optional<QHash<QString, QString>> AppModelCommandHost::suggestedSubdirNames(const std::optional<QSet<QString>> &cardIds,
                                                                                 const QUrl &root)
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    const std::shared_ptr<SessionCoordinator> space = model ? model->coordinator() : nullptr;
    if (!space || !root.isLocalFile())
        return std::nullopt;
    return space->transfers().suggestedSubdirNames(cardIds, root.toLocalFile());
}

} // namespace zelvo
