/*
 * Carries what the canvas view reports or asks to the part of the session coordinator that deals
 * with it, and hands the answer back. The only state is a weak pointer to the coordinator, which
 * is resolved anew in each call; when it is gone, the call ends with a neutral answer such as
 * false, zero or an empty rectangle. Most operations are then a single forward. Registered
 * commands take a longer path: they are looked up by id, run against a command space built for
 * that one call, and their exceptions are stopped here before they can reach the view.
 */
#include "app/window/session_canvas_delegate.h"

#include "kit/coordinator/canvas_actions.h"

#include "kit/base/caught_exception.h"
#include "kit/commands/command_registry.h"
#include "kit/commands/command_space.h"
#include "kit/commands/command_unavailable_error.h"

#include "kit/canvas_model/canvas_viewport.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/session_coordinator_group_ai.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/docks/agent_handoff.h"
#include "kit/coordinator/docks/app_dock_controller.h"
#include "kit/coordinator/editing/association_editing.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/coordinator/editing/transfer_editing.h"
#include "kit/coordinator/renaming/renaming.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/coordinator/transfers/file_transfers.h"

#include <QLoggingCategory>
#include <QMimeData>

#include <nlohmann/json.hpp>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcSessionCanvasDelegate, "window.canvasDelegate")

} // namespace

std::shared_ptr<CanvasViewDelegate> SessionCanvasDelegate::forCoordinator(SessionCoordinator &coordinator)
{
    // Only the first call makes a delegate. Later calls find the stored one, so all views of one
    // coordinator share it, and a delegate set there beforehand by someone else is kept as well.
    if (!coordinator.viewRequests().canvasDelegate())
        coordinator.viewRequests().setCanvasDelegate(std::make_shared<SessionCanvasDelegate>(coordinator));
    return coordinator.viewRequests().canvasDelegate();
}

// The pointer is a `QPointer`, which Qt clears when the coordinator is destroyed; no operation has
// to be told about that.
SessionCanvasDelegate::SessionCanvasDelegate(SessionCoordinator &coordinator) : m_coordinator(&coordinator) {}

SessionCoordinator *SessionCanvasDelegate::coordinator() const
{
    // Null once the coordinator has been destroyed, so callers have to check the result each time
    // instead of keeping it.
    return m_coordinator.data();
}

// Every operation starts from the coordinator; a released one is simply not called any more.
#define ZELVO_COORDINATOR_OR(fallback)                                                                              \
    SessionCoordinator *const c = m_coordinator.data();                                                            \
    if (!c)                                                                                                        \
        return fallback;

// Registered commands ---------------------------------------------------------------------------------------------

nlohmann::json SessionCanvasDelegate::runCommand(CanvasView &, const QString &commandId,
                                                 const nlohmann::json &arguments)
{
    // The macro declares `c` for the rest of the function, so it has to stand before any use of
    // `c` and directly in the function's body. The fallback `nullptr` becomes a JSON null here.
    ZELVO_COORDINATOR_OR(nullptr)
    const CommandSpec *command = spaceCommandRegistry().find(commandId);
    // An unknown id stops a debug build. A release build answers null and leaves the published
    // state as it is, since nothing was attempted.
    Q_ASSERT_X(command, "SessionCanvasDelegate::runCommand", "the view names registered commands");
    if (!command)
        return nullptr;
    // Every command the view runs answers at once; one that takes long would be started and left to finish here.
    Q_ASSERT(!command->runTask);
    // Made on the stack for this one run, so a command must not keep a reference to it after it
    // returns. This is also why commands with a `runTask` are ruled out above.
    CommandSpace space(*c);
    // A successful run returns from inside the block. Only the two handlers fall through to the
    // rebuild below, so an extra return in either of them would leave a refused drop drawn where
    // it was let go.
    try {
        return CommandRegistry::run(*command, space, arguments);
    } catch (const CommandUnavailableError &refused) {
        // A refusal is an expected outcome, so it is logged as information with its reason, apart
        // from real failures.
        qCInfo(lcSessionCanvasDelegate).noquote() << "[SessionCanvasDelegate]" << commandId
                                                  << "refused:" << refused.reason();
    } catch (...) {
        // Catching everything keeps exceptions from travelling up through the view's event
        // handling, which Qt does not support. The logger is given no exception object, so the
        // call has to stay inside this handler, where the exception is still the current one.
        logCaughtException(lcSessionCanvasDelegate(), "SessionCanvasDelegate", commandId);
    }
    // Nothing ran: a drop the view already drew goes back to the stored places.
    c->publisher().rebuild(RebuildReason::PositionOnly);
    // The same null as for an unknown command or a released coordinator, so a caller cannot tell
    // these cases apart by the result.
    return nullptr;
}

// Groups and blocks ------------------------------------------------------------------------------------------------

bool SessionCanvasDelegate::canEditGroupLayout(CanvasView &, const QString &groupId)
{
    // Without a coordinator the answer is no, so nothing is offered that could not be carried out.
    ZELVO_COORDINATOR_OR(false)
    return c->groupEditing().canEditGroupLayout(groupId);
}

bool SessionCanvasDelegate::canSetGroupDisplayStyle(CanvasView &, const QString &groupId)
{
    ZELVO_COORDINATOR_OR(false)
    return c->groupEditing().canSetGroupDisplayStyle(groupId);
}

// Selection -----------------------------------------------------------------------------------------------------------

void SessionCanvasDelegate::didChangeSelection(CanvasView &, const QSet<QString> &cardIds)
{
    // The empty fallback expands to a plain `return;`, which is what the operations without a
    // result need.
    ZELVO_COORDINATOR_OR()
    c->selection().canvasViewDidChangeSelection(cardIds);
}

void SessionCanvasDelegate::didChangeSelection(CanvasView &, const QSet<QString> &cardIds,
                                               const QSet<QString> &groupIds)
{
    // Cards and groups are passed on in one call, so the selection receives both sets together and
    // not as two changes.
    ZELVO_COORDINATOR_OR()
    c->selection().canvasViewDidChangeSelection(cardIds, groupIds);
}

// Drops and drags across the canvas's edge ---------------------------------------------------------------------------

bool SessionCanvasDelegate::didDropExternalPasteboard(CanvasView &, const QMimeData &data, QPointF canvasPoint)
{
    // The view's point is passed on unchanged, in canvas coordinates; false when there is no
    // coordinator to take the data.
    ZELVO_COORDINATOR_OR(false)
    return c->viewRequests().canvasViewDidDropExternalPasteboard(data, canvasPoint);
}

void SessionCanvasDelegate::didDropFiles(CanvasView &, const QList<QUrl> &files, QPointF canvasPoint)
{
    ZELVO_COORDINATOR_OR()
    c->viewRequests().canvasViewDidDropFiles(files, canvasPoint);
}

void SessionCanvasDelegate::didChangeExternalAppDragTargeting(CanvasView &, bool targeting)
{
    ZELVO_COORDINATOR_OR()
    c->viewRequests().reportExternalAppDragTargeting(targeting);
}

void SessionCanvasDelegate::didEndExternalAppDragSession(CanvasView &)
{
    ZELVO_COORDINATOR_OR()
    c->viewRequests().endExternalAppDragSession();
}

// Grouping, blocks and calendars ---------------------------------------------------------------------------------------

void SessionCanvasDelegate::didRequestGroupWithSmartNameFor(CanvasView &, const QStringList &cardIds)
{
    // Turning the list into a set drops its order and any repeated id: a, b, a becomes the two
    // cards a and b.
    ZELVO_COORDINATOR_OR()
    // The text model is chosen on a worker once the group is made; the suggestion then names it.
    groupAI(*c).groupCardsWithSmartName(QSet<QString>(cardIds.cbegin(), cardIds.cend()));
}

void SessionCanvasDelegate::didFocusCalendarSlot(CanvasView &, const QString &blockId,
                                                 const std::optional<QString> &slot)
{
    // The slot is passed on even when it is `nullopt`, so the editing side has to handle a block
    // without a slot.
    ZELVO_COORDINATOR_OR()
    c->blockEditing().focusCalendarSlot(blockId, slot);
}

// Moves of cards into groups and of groups ----------------------------------------------------------------------------

void SessionCanvasDelegate::didDoubleClickGroupTitle(CanvasView &, const QString &groupId)
{
    ZELVO_COORDINATOR_OR()
    c->groupEditing().requestGroupRename(groupId);
}

void SessionCanvasDelegate::didDoubleClickCard(CanvasView &, const QString &cardId)
{
    ZELVO_COORDINATOR_OR()
    c->viewRequests().canvasViewDidDoubleClickCard(cardId);
}

void SessionCanvasDelegate::didRequestQuickLook(CanvasView &view, const QStringList &cardIds)
{
    // Started as an explicit array: a default JSON value is null, so an empty list of cards would
    // otherwise be sent as null and not as `[]`. The ids are converted to UTF-8, which the JSON
    // library expects of its strings.
    nlohmann::json cards = nlohmann::json::array();
    for (const QString &id : cardIds)
        cards.push_back(id.toStdString());
    // For the cards a and b the arguments are `{"cards": ["a", "b"]}`. The released coordinator,
    // refusals and failures are all dealt with in `runCommand`, so no check is needed here, and
    // the result is dropped.
    runCommand(view, QStringLiteral("quickLook"), {{"cards", std::move(cards)}});
}

bool SessionCanvasDelegate::canToggleGroupCollapse(CanvasView &view, const QString &groupId)
{
    // Written out without the macro because the fallback is not a fixed value: the base interface
    // is asked for its own default, so the two cannot drift apart.
    SessionCoordinator *const c = m_coordinator.data();
    if (!c)
        return CanvasViewDelegate::canToggleGroupCollapse(view, groupId);
    return c->cardEditing().canToggleGroupCollapsed(groupId);
}

void SessionCanvasDelegate::didChangeViewport(CanvasView &, const CanvasViewport &viewport)
{
    ZELVO_COORDINATOR_OR()
    c->viewLink().viewDidChangeViewport(viewport);
}

// Cards and menu commands ---------------------------------------------------------------------------------------------

void SessionCanvasDelegate::didSelectGroup(CanvasView &, const QString &groupId)
{
    ZELVO_COORDINATOR_OR()
    c->selection().canvasViewDidSelectGroup(groupId);
}

// Dragging out of the canvas -------------------------------------------------------------------------------------------

void SessionCanvasDelegate::didChangeDraggingOut(CanvasView &, bool draggingOut)
{
    ZELVO_COORDINATOR_OR()
    c->viewRequests().canvasViewDidChangeDraggingOut(draggingOut);
}

void SessionCanvasDelegate::didBeginDraggingOut(CanvasView &, const QList<QUrl> &files)
{
    ZELVO_COORDINATOR_OR()
    c->viewRequests().canvasViewDidBeginDraggingOut(files);
}

void SessionCanvasDelegate::didBeginDraggingOutGroup(CanvasView &, const QString &groupId)
{
    ZELVO_COORDINATOR_OR()
    c->agentHandoff().didBeginDraggingOutGroup(groupId);
}

bool SessionCanvasDelegate::allowsAgentContextGroupDrop(CanvasView &)
{
    // False without a coordinator, so the drop is not offered when nobody could take it.
    ZELVO_COORDINATOR_OR(false)
    return c->agentHandoff().allowsAgentContextGroupDrop();
}

void SessionCanvasDelegate::didBeginAgentContextDragCards(CanvasView &, const QStringList &cardIds)
{
    ZELVO_COORDINATOR_OR()
    c->agentHandoff().didBeginAgentContextDragCards(cardIds);
}

double SessionCanvasDelegate::appDockDropZoneWidth(CanvasView &view)
{
    // The zone is computed from the view's width at the time of the call, so it has to be asked
    // for again after a resize. Zero leaves no zone at all.
    ZELVO_COORDINATOR_OR(0)
    return c->appDock().appDockDropZoneWidth(view.width());
}

CanvasMenuContext SessionCanvasDelegate::menuContext(CanvasView &)
{
    // A default-made context stands in when the coordinator is gone.
    ZELVO_COORDINATOR_OR(CanvasMenuContext())
    return CanvasActions::viewMenuContext(*c);
}

bool SessionCanvasDelegate::allowsOrderChanges(CanvasView &)
{
    ZELVO_COORDINATOR_OR(false)
    return c->viewRequests().canvasViewAllowsOrderChanges();
}

QRectF SessionCanvasDelegate::shelfDropZone(CanvasView &, QPointF screenPoint)
{
    // The point is in screen coordinates, unlike the canvas points of the drop operations above. A
    // null rectangle means there is no zone.
    ZELVO_COORDINATOR_OR(QRectF())
    return c->viewRequests().shelfDropZone(screenPoint);
}

// Undo and redo ----------------------------------------------------------------------------------------------------------

bool SessionCanvasDelegate::canUndoCanvasMutation(CanvasView &)
{
    ZELVO_COORDINATOR_OR(false)
    return c->history().canvasViewCanUndoCanvasMutation();
}

bool SessionCanvasDelegate::undoCanvasMutation(CanvasView &)
{
    // The result comes from the history itself; false without a coordinator, in line with
    // `canUndoCanvasMutation`.
    ZELVO_COORDINATOR_OR(false)
    return c->history().canvasViewUndoCanvasMutation();
}

bool SessionCanvasDelegate::canRedoCanvasMutation(CanvasView &)
{
    ZELVO_COORDINATOR_OR(false)
    return c->history().canvasViewCanRedoCanvasMutation();
}

bool SessionCanvasDelegate::redoCanvasMutation(CanvasView &)
{
    ZELVO_COORDINATOR_OR(false)
    return c->history().canvasViewRedoCanvasMutation();
}

// Escape, the stack browser, compare and previews --------------------------------------------------------------------

bool SessionCanvasDelegate::handleEscape(CanvasView &)
{
    // False without a coordinator, so Escape is not reported as handled.
    ZELVO_COORDINATOR_OR(false)
    return c->viewRequests().canvasViewHandleEscape();
}

void SessionCanvasDelegate::didChangeStackBrowse(CanvasView &view,
                                                 const std::optional<StackBrowsePresentation> &presentation)
{
    // The view's port goes along with the presentation, so the receiver knows which view it came
    // from; an empty presentation is passed on too.
    ZELVO_COORDINATOR_OR()
    c->viewRequests().canvasViewDidChangeStackBrowse(view.port(), presentation);
}

bool SessionCanvasDelegate::isCompareOverlayActive(CanvasView &)
{
    // Derived from the list of compared files on each call, with no flag of its own that could
    // fall out of step with it.
    ZELVO_COORDINATOR_OR(false)
    return !c->viewRequests().compareRefs().isEmpty();
}

// Association links ------------------------------------------------------------------------------------------------------

void SessionCanvasDelegate::didSelectAssociation(CanvasView &, const QString &associationId)
{
    ZELVO_COORDINATOR_OR()
    c->selection().selectAssociation(associationId);
}

#undef ZELVO_COORDINATOR_OR

} // namespace zelvo
