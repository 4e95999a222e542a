/*
 * Turns the model and its open space into one plain state for the application's commands, and
 * carries a chosen command back to that space. The state is built afresh on each request, with the
 * details of the open space filled in by a helper that only reads. The model is held weakly and
 * locked for the length of a call, so a missing model or space gives an empty or shorter answer.
 * Window hooks and the update controller are supplied through setters, and commands are looked up
 * by id in the shared registry.
 */
#include "app/shell/app_model_command_host.h"

#include "app/shell/app_menu_log.h"
#include "app/shell/app_model.h"
#include "app/window/desktop_handoff.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/commands/command_unavailable_error.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/canvas_actions.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/docks/docks.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/navigation/navigation.h"
#include "kit/coordinator/renaming/renaming.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/transfers/file_transfers.h"
#include "kit/coordinator/core/audit_outcome_records.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/updates/app_update_controller.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/settings_localization.h"

#include <nlohmann/json.hpp>

#include <QDir>

#include <algorithm>

namespace zelvo {

namespace {

// Looks the group up by id in the published snapshot and returns a copy, so the result does not
// depend on that snapshot staying in place. An id with no matching group gives nullopt.
std::optional<GroupRecord> groupOf(const SessionCoordinator &space, const QString &groupId)
{
    const QList<GroupRecord> &groups = space.publisher().snapshot().groups;
    const auto found = std::find_if(groups.cbegin(), groups.cend(),
                                    [&groupId](const GroupRecord &group) { return group.id == groupId; });
    return found == groups.cend() ? std::nullopt : std::optional(*found);
}

} // namespace

// An empty function falls back to the desktop handoff, so m_openUrl has a target from the start
// and openUrl can call it without a check.
AppModelCommandHost::AppModelCommandHost(std::function<bool(const QUrl &)> openUrl)
    : m_openUrl(openUrl ? std::move(openUrl) : &DesktopHandoff::openWithDesktop)
{
}

// Only a weak reference is kept: the host does not extend the model's life, and each use has to
// lock it and cope with null.
void AppModelCommandHost::setModel(const std::shared_ptr<AppModel> &model)
{
    m_model = model;
}

// Replaces the whole set of hooks. Whether canvasView is set here decides if offersCommand offers
// the canvas view's commands.
void AppModelCommandHost::setWindowHooks(AppWindowHooks hooks)
{
    m_hooks = std::move(hooks);
}

// Reading the open space ----------------------------------------------------------------------------------------

AppCommandSpaceState AppModelCommandHost::readSpace(const SessionCoordinator &open) const
{
    AppCommandSpaceState space;
    space.sessionId = open.context().sessionId();
    space.isIngestPlacementInFlight = open.editGate().isIngestPlacementInFlight();
    space.orderChangeRefusal = open.editGate().orderChangeUnavailableReason();
    space.isArchived = open.editGate().isArchived();
    space.selectedCardIds = open.selection().selectedCardIds();
    space.selectedGroupMemberCardIds = open.selection().selectedGroupMemberCardIds();
    // Renaming and exporting as the space allows them now, for the cards selected now.
    space.canBeginRename = open.canBeginRename();
    // The size test comes first because it guards the dereference: with no card selected there is
    // no first element to read. Two or more selected cards also give false.
    space.canRenameSelectedCard = space.selectedCardIds.size() == 1
                                  && open.renaming().canRenameCard(*space.selectedCardIds.cbegin());
    // One context and one target serve every list below: each of them walks the space.
    const CanvasMenuContext context = CanvasActions::menuContext(open);
    space.isSmartRenameAvailable = context.isSmartRenameAvailable;
    space.canExportSelectedCards = open.transfers().canExportSelectedCards();

    // The menus act on the scene's target with the descriptors the context menu and the island show.
    space.target = m_sceneTargets.sceneTarget(open);
    space.currentActions = CanvasActionMenu::descriptors(space.target, context);
    // Same context, different target: these descriptors are for the canvas as a whole, while
    // currentActions follows whatever the scene's target is now.
    space.wholeSpaceActions = CanvasActionMenu::descriptors(m_sceneTargets.canvasTarget(open), context);
    space.destinationActions = CanvasActionMenu::groupDestinationDescriptors(space.target, space.isArchived);
    // The group fields are filled only when the selected id is still found in the snapshot.
    // Otherwise they keep their defaults, as if no group were selected.
    if (const std::optional<QString> &groupId = open.selection().selectedGroupId()) {
        if (const std::optional<GroupRecord> group = groupOf(open, *groupId)) {
            space.selectedGroupId = group->id;
            space.canLayoutSelectedGroup = open.groupEditing().canEditGroupLayout(group->id);
            space.selectedGroupAutoArrange = group->autoArrange;
        }
    }
    for (const GroupRecord &group : GroupHierarchy::moveTargets(open.publisher().snapshot().groups))
        space.moveTargets.append({group.id, group.name});

    // Undo and redo name the step they would restore, counted from the cursor the queued restores reach; Undo names
    // an applied plan instead when that plan is the newer action.
    const CanvasHistory &history = open.history();
    // The cursor counts the steps applied, so undo reads the entry before it and redo the entry at
    // it. With three steps and cursor 2, undo names steps[1] and redo names steps[2]; at cursor 0
    // only redo can have a label, at cursor 3 only undo.
    const QList<CanvasTimelineStep> steps = history.canvasTimeline();
    const qint64 cursor = history.requestedHistoryCursor();
    // A plan takes the undo slot even when it cannot be undone at the moment: the label then stays
    // unset and does not fall back to the canvas step, which is the older action.
    if (const std::optional<Audit::PlanUndo> plan = open.audit().planForUndo()) {
        if (open.audit().canUndoPlanNow())
            space.undoStepLabel = plan->label;
    } else if (history.canvasViewCanUndoCanvasMutation() && cursor >= 1 && cursor <= steps.size()) {
        space.undoStepLabel = steps[cursor - 1].label;
    }
    // The upper bound is strict here, unlike for undo: a cursor equal to the number of steps is
    // past the last one and leaves nothing to redo.
    if (history.canvasViewCanRedoCanvasMutation() && cursor >= 0 && cursor < steps.size())
        space.redoStepLabel = steps[cursor].label;

    space.showAllAssociations = open.selection().showAllAssociations();
    space.isAuditDocked = open.audit().isAuditDocked();
    space.effectiveRightDock = open.effectiveRightDock();
    space.effectiveInspectorOpen = open.docks().effectiveInspectorOpen();
    space.canToggleInspector = open.docks().canToggleDocks();
    space.inspectorToggleDisabledReason = open.docks().inspectorToggleDisabledReason();
    space.canOpenReviewInbox = open.canOpenReviewInbox();
    space.canOpenAuditSession = open.audit().canOpenAuditSession();
    // The zoom limits follow the scale the canvas view last reported.
    space.canZoomIn = open.viewLink().canZoomIn();
    space.canZoomOut = open.viewLink().canZoomOut();
    space.searchMatchCount = open.navigation().searchMatchCount();
    return space;
}

// Filled in stages: language, version and updates need no model, the workspace list needs a model,
// and the space part needs an open space too. Readers must therefore test hasModel and space
// before relying on the later fields.
AppCommandState AppModelCommandHost::state() const
{
    AppCommandState state;
    state.preferredLocalizations = KitLocalization::preferredLocalizations();
    // The version as the About tab shows it: the short version and, when the build has one, its build number.
    state.versionText = SettingsLocalization::appVersion(SettingsLocalization::runningBundle());
    state.canCheckForUpdates = m_updates && m_updates->canCheckForUpdates();
    const std::shared_ptr<AppModel> model = m_model.lock();
    if (!model)
        return state;
    state.hasModel = true;
    state.shelfFeatureEnabled = model->shelfFeatureEnabled();
    state.canImportToShelf = model->canImportToShelf();
    if (const std::shared_ptr<SessionCoordinator> &open = model->coordinator()) {
        state.space = readSpace(*open);
        // The refusal is lifted to the application level only while an ingest placement is in
        // flight. At other times it can be read from the space's own orderChangeRefusal alone.
        if (state.space->isIngestPlacementInFlight)
            state.orderChangeUnavailableReason = state.space->orderChangeRefusal;
    }
    for (const WorkspaceSummary &summary : model->workspaceSummaries()) {
        AppCommandWorkspace workspace;
        workspace.id = summary.id;
        workspace.name = summary.name;
        workspace.isActive = summary.status == SessionRecord::Status::Active;
        workspace.pendingCount = summary.pendingCount;
        // Just one outcome, Available, allows the review; every other outcome leaves the workspace
        // listed with its pending count but without the review.
        workspace.pendingReviewAllowed =
            model->pendingMoveReviewOutcome(summary) == AppModel::PendingMoveReviewOutcome::Available;
        state.workspaces.append(workspace);
    }
    return state;
}

// What the application's commands reach ------------------------------------------------------------------------

std::shared_ptr<AppModel> AppModelCommandHost::model() const
{
    // Null once the model is gone. The returned pointer keeps the model alive for as long as the
    // caller holds it.
    return m_model.lock();
}

AppWindowHooks AppModelCommandHost::windowHooks() const
{
    return m_hooks;
}

// Constant, since the constructor makes sure there is a function to open URLs with.
bool AppModelCommandHost::opensUrls() const
{
    return true;
}

bool AppModelCommandHost::openUrl(const QUrl &url)
{
    return m_openUrl(url);
}

// Tells whether the command exists for this window, not whether it can run now; that is
// commandAvailability's answer. An unknown id is not offered, and no open space is needed to ask.
bool AppModelCommandHost::offersCommand(const QString &commandId) const
{
    const CommandSpec *command = spaceCommandRegistry().find(commandId);
    // The canvas view's commands need the window's view of the space.
    return command && (command->area != CommandArea::CanvasView || bool(m_hooks.canvasView));
}

// Nullopt means the question has no subject: no model, no open space or an unknown id. A command
// that exists but is refused still gets an availability.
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
    // With nothing to act on, the call ends silently, matching the nullopt that
    // commandAvailability gives in the same cases.
    if (!space || !command)
        return;
    // A command whose work takes long (moving or copying files) is started and left to finish on its own: the
    // menu does not wait for it, and the space's notices show how it went.
    auto target = std::make_shared<CommandSpace>(*space);
    try {
        if (command->runTask) {
            QCoro::Task<nlohmann::json> started = CommandRegistry::start(*command, *target, arguments);
            // The lambda captures nothing and takes its values as parameters: those are stored in
            // the coroutine's frame and outlive this call, while captures would go away with the
            // temporary lambda. The try inside is needed because a failure after the first
            // suspension arises when runCommand has already returned, out of reach of the catch
            // below.
            [](std::shared_ptr<CommandSpace> keep, QCoro::Task<nlohmann::json> running, QString id) -> QCoro::Task<> {
                try {
                    co_await running;
                } catch (const std::exception &error) {
                    qCWarning(lcMenus) << "[AppModelCommandHost]" << id << "failed:" << error.what();
                } catch (...) {
                    qCWarning(lcMenus) << "[AppModelCommandHost]" << id << "failed";
                }
                // The parameter is there only to hold the CommandSpace until the task has ended,
                // since the started command works on it by reference.
                Q_UNUSED(keep);
            }(target, std::move(started), commandId);
            return;
        }
        CommandRegistry::run(*command, *target, arguments);
    } catch (const CommandUnavailableError &refused) {
        // The space changed since the item was offered (a menu built a moment ago, a key pressed meanwhile): the
        // command does not run, as its greyed-out item now says.
        qCInfo(lcMenus).noquote() << "[AppModelCommandHost]" << commandId << "refused:" << refused.reason();
    }
}

// Nullopt means no suggestions could be asked for, which differs from an empty hash returned by
// the transfers. The card ids are passed on as they are, including when unset.
std::optional<QHash<QString, QString>> AppModelCommandHost::suggestedSubdirNames(const std::optional<QSet<QString>> &cardIds,
                                                                                 const QUrl &root)
{
    const std::shared_ptr<AppModel> model = m_model.lock();
    const std::shared_ptr<SessionCoordinator> space = model ? model->coordinator() : nullptr;
    // Only a local file URL has a path to hand on; toLocalFile gives an empty string for others.
    if (!space || !root.isLocalFile())
        return std::nullopt;
    return space->transfers().suggestedSubdirNames(cardIds, root.toLocalFile());
}

// Checking for updates ------------------------------------------------------------------------------------------

void AppModelCommandHost::setUpdates(AppUpdateController *updates)
{
    // The controller is not owned here. It may be null, in which case state() reports that updates
    // cannot be checked for.
    m_updates = updates;
}

AppUpdateController *AppModelCommandHost::updates() const
{
    return m_updates;
}

} // namespace zelvo
