/*
 * Turns the current state of a space into a menu target, a menu context and a list of offered
 * actions, and hands a chosen action to the canvas view. The context is built in layers: the base
 * gains the view's alignment reason, then the new-file reason. The target comes from the selection
 * and falls back to the whole canvas. The three performing functions work out the offer again,
 * look for an enabled action of the kind, and only then ask for the view's port, so an action that
 * is not offered shows no hint. Nothing is stored here between calls.
 */
#include "kit/coordinator/canvas_actions.h"

#include "kit/coordinator/audit/audit.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/transfer_destinations.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator.h"
#include "kit/coordinator/view_requests/view_requests.h"
#include "kit/vocabulary/kit_localization.h"

#include <algorithm>

namespace zelvo::CanvasActions {

namespace {

/// The attached view's action port; null without a view, or for a view without menus.
CanvasActionPort *actionPortOf(const SessionCoordinator &space)
{
    // The port is an interface apart from the view's own type, so it is found by a runtime cast,
    // which yields null for a null view as well as for a view that does not implement it.
    return dynamic_cast<CanvasActionPort *>(space.viewLink().canvasView().data());
}

/// The first enabled action of the kind among `actions`; none when there is none.
std::optional<CanvasActionDescriptor> enabledAction(const QList<CanvasActionDescriptor> &actions,
                                                    CanvasActionKind kind)
{
    // A disabled entry of the same kind does not end the search: with the kind listed first
    // disabled and then enabled, the second one is found.
    const auto found = std::find_if(actions.cbegin(), actions.cend(), [kind](const CanvasActionDescriptor &action) {
        return action.kind == kind && action.enabled;
    });
    // Returns a copy, because callers pass a temporary list whose elements are gone once the full
    // expression ends.
    return found == actions.cend() ? std::nullopt : std::optional(*found);
}

/// The port that carries actions out, or the "not ready" hint when the space has no canvas view (none then).
CanvasActionPort *readyPort(SessionCoordinator &space)
{
    CanvasActionPort *port = actionPortOf(space);
    // Call this only after the action was found enabled; otherwise the hint would also show for
    // actions that are not offered.
    if (!port)
        space.showCanvasUndoHint(canvasNotReadyHint());
    return port;
}

} // namespace

QString canvasNotReadyHint()
{
    // The macro only marks the text for extraction; the lookup happens on each call, so the text
    // is not fixed at start-up.
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "画布还没准备好，请稍后再试"));
}

CanvasMenuContext menuContextBase(const SessionCoordinator &space)
{
    // Kept by the publisher for the snapshot it stores: no walk over the space unless the snapshot changed.
    const SnapshotPublisher::MenuFacts &snapshotFacts = space.publisher().menuFacts();
    // Feeds both `hasLeafGroups` and `hasRelocationCandidates` below, so the two flags cannot
    // differ.
    const bool hasTargets = snapshotFacts.hasRelocationTargets;
    CanvasMenuContext context;
    context.canMoveToDirectory = space.audit().canOpenAuditSession();
    context.hasLeafGroups = hasTargets;
    context.isArchived = space.editGate().isArchived();
    context.hasApplyResult = space.audit().applyResultSummary().has_value();
    // Read once, so that the flags and the busy reason below are all decided from the same facts.
    const FlowGates::Facts facts = space.flowFacts();
    // Kept apart from `busy` because the two rename flags add it to their own gate. With only the
    // audit docked, both rename flags and `canPartition` are false, while organize and relocate
    // follow `FlowGates` alone.
    const bool dockedOrSuggesting = facts.auditDocked || facts.groupNameSuggestionRunning;
    const bool busy = !facts.orderChangesAccepted || facts.renameOrOrganizeInFlight || facts.renameErrorShown
                      || facts.applyResultOpen || dockedOrSuggesting;
    context.canRename = FlowGates::canBeginRename(facts) && !dockedOrSuggesting;
    context.canRenameGroup = FlowGates::canBeginGroupSmartRename(facts) && !dockedOrSuggesting;
    // Renaming by the model needs a text model.
    const std::function<bool()> &textModelAvailable = space.context().services().textModelAvailable;
    // The hook may be unset, and calling an empty `std::function` throws, so it is tested first;
    // without it smart rename counts as unavailable.
    context.isSmartRenameAvailable = textModelAvailable && textModelAvailable();
    context.canSubdivide = FlowGates::canBeginSmartOrganize(facts);
    context.canRelocate = FlowGates::canBeginRelocate(facts);
    context.hasRelocationCandidates = hasTargets;
    context.canPartition = !busy && !facts.smartOrganizeRunning;
    context.canOrganize = FlowGates::canBeginSmartOrganize(facts);
    // The flow's reason takes precedence; the edit gate's reason further down only fills the field
    // when this one is empty.
    context.busyReason = FlowGates::canvasActionBusyReason(facts);
    // Refused edits (files being placed, say) explain themselves the same way; an archived space says so itself.
    if (!context.busyReason && !context.isArchived)
        context.busyReason = space.editGate().orderChangeAvailability().reason();
    context.canTransferToSpace = space.canBeginCrossSpaceTransfer();
    context.transferDestinations = TransferDestinations::from(space.spaceList(), space.context().sessionId());
    context.thumbnailTileCardIds = snapshotFacts.thumbnailTileCardIds;
    return context;
}

CanvasMenuContext menuContext(const SessionCoordinator &space)
{
    CanvasMenuContext context = menuContextBase(space);
    // Without a port the field stays as the base context left it, so no alignment reason is
    // reported.
    if (const CanvasActionPort *port = actionPortOf(space))
        context.stackBrowseAlignBlockedReason = port->stackBrowseAlignBlockedReason(space.selection().selectedCardIds());
    return context;
}

CanvasMenuContext viewMenuContext(const SessionCoordinator &space)
{
    CanvasMenuContext context = menuContext(space);
    context.newFileBlockedReason = space.cardEditing().newFileBlockedReason();
    return context;
}

CanvasMenuTarget sceneTarget(const SessionCoordinator &space)
{
    const CanvasSnapshot &snapshot = space.publisher().snapshot();
    // The order of the checks is the precedence: groups in a spatial selection win over a selected
    // group, and that wins over selected cards. This target carries no ids, only its kind.
    if (!space.selection().spatialSelectionGroupIds().isEmpty())
        return CanvasMenuTarget{.kind = CanvasMenuTarget::Kind::SpatialSelection};
    // A selected id for which the snapshot yields no group target is not an error: control falls
    // through to the selected cards and then to the canvas.
    if (const std::optional<QString> &groupId = space.selection().selectedGroupId()) {
        if (std::optional<CanvasMenuTarget> target = CanvasActionMenu::groupTarget(*groupId, snapshot))
            return *target;
    }
    // Selected ids the snapshot no longer has drop out. The selected cards are looked up by id: a selection is
    // usually far smaller than the space, and this is read at every evaluation of the menus. With none selected (a
    // space just opened) the index of every card's place is not asked for: it would be filed for nothing.
    const QSet<QString> &selected = space.selection().selectedCardIds();
    if (selected.isEmpty())
        return canvasTarget(space.publisher().menuFacts());
    // These are indexes into `snapshot.cards`, so they are valid only for the snapshot the
    // publisher holds now; do not pair them with another one.
    const QHash<QString, qsizetype> &positions = space.publisher().cardPositions();
    QStringList onCanvas;
    QList<const CardRecord *> cards;
    onCanvas.reserve(selected.size());
    cards.reserve(selected.size());
    // A `QSet` has no defined order, so the ids come out in arbitrary order, but `onCanvas` and
    // `cards` are appended together and stay parallel.
    for (const QString &id : selected) {
        const auto found = positions.constFind(id);
        if (found == positions.cend())
            continue;
        onCanvas.append(id);
        // Points into the publisher's snapshot without copying the card, so the pointers must not
        // be kept beyond this call.
        cards.append(&snapshot.cards[*found]);
    }
    // Counts the cards that were found, not the ids selected: three selected ids of which two are
    // gone give a single-card target, and with all three gone the whole canvas is the target.
    if (cards.size() >= 2)
        return CanvasActionMenu::multiCardTarget(std::move(onCanvas), cards);
    if (cards.size() == 1)
        return CanvasActionMenu::singleCardTarget(*cards.front(), snapshot);
    return canvasTarget(space.publisher().menuFacts());
}

CanvasMenuTarget canvasTarget(const SnapshotMenuFacts &facts)
{
    return CanvasMenuTarget::canvas(facts.topLevelGroupCount, facts.hasStowedGroups, facts.looseCardCount,
                                    facts.cardCount);
}

CanvasActionScene scene(const SessionCoordinator &space)
{
    return CanvasActionScene(sceneTarget(space), menuContext(space));
}

QList<CanvasActionDescriptor> descriptors(const SessionCoordinator &space, const std::optional<CanvasMenuTarget> &target)
{
    return CanvasActionMenu::descriptors(target ? *target : sceneTarget(space), menuContext(space));
}

QList<CanvasActionDescriptor> groupDestinationDescriptors(const SessionCoordinator &space)
{
    // Needs only the target and the archived flag, so the full menu context is not computed.
    return CanvasActionMenu::groupDestinationDescriptors(sceneTarget(space), space.editGate().isArchived());
}

void perform(SessionCoordinator &space, CanvasActionKind kind, const ActionOptions &options)
{
    // Taken once and used for both the offer and the request, so the action runs on the very
    // target it was offered for.
    const CanvasMenuTarget target = sceneTarget(space);
    // Worked out afresh at the moment of the call: an entry that a menu drew as enabled does
    // nothing if it has been disabled since.
    const std::optional<CanvasActionDescriptor> action =
        enabledAction(CanvasActionMenu::descriptors(target, menuContext(space)), kind);
    if (!action)
        return;
    CanvasActionPort *port = readyPort(space);
    // A spatial selection is never dispatched from here, even with an enabled action. The port is
    // asked for first, so the hint can still show in that case.
    if (!port || target.kind == CanvasMenuTarget::Kind::SpatialSelection)
        return;
    CanvasActionRequest request{.kind = kind, .target = target};
    // Only the options that fit the target are copied and the rest are dropped silently: an
    // `alignment` passed while a group is the target never reaches the port.
    switch (target.kind) {
    case CanvasMenuTarget::Kind::SingleCard: break;
    case CanvasMenuTarget::Kind::Group:
        request.dimension = options.dimension;
        request.blockKind = options.blockKind;
        break;
    case CanvasMenuTarget::Kind::Canvas:
        request.dimension = options.dimension;
        request.blockKind = options.blockKind;
        // The offered action says which kind of file it makes; without it a new file would silently not be made.
        request.newFileKind = action->newFileKind;
        break;
    case CanvasMenuTarget::Kind::MultiCard:
        request.dimension = options.dimension;
        request.alignment = options.alignment;
        request.leafGroupId = options.leafGroupId;
        request.blockKind = options.blockKind;
        break;
    // Already turned away before the switch; the case is listed so that the switch names this kind
    // too.
    case CanvasMenuTarget::Kind::SpatialSelection: return;
    }
    port->performCanvasAction(request);
}

void performGroupDestination(SessionCoordinator &space, CanvasActionKind kind)
{
    const CanvasMenuTarget target = sceneTarget(space);
    // Must build the offer with the same arguments as `groupDestinationDescriptors`, or entries
    // shown to the user and entries accepted here would drift apart.
    if (!enabledAction(CanvasActionMenu::groupDestinationDescriptors(target, space.editGate().isArchived()), kind))
        return;
    CanvasActionPort *port = readyPort(space);
    if (port && target.kind == CanvasMenuTarget::Kind::Group)
        port->performCanvasAction({.kind = kind, .target = target});
}

void performWholeSpace(SessionCoordinator &space, CanvasActionKind kind, std::optional<PartitionDimension> dimension)
{
    // The selection is bypassed on purpose of the call: the offer is checked against the canvas
    // target, so a selected card changes neither what is allowed nor what is acted on.
    const CanvasMenuTarget target = canvasTarget(space.publisher().menuFacts());
    if (!enabledAction(CanvasActionMenu::descriptors(target, menuContext(space)), kind))
        return;
    // A second gate after the offer: a kind outside this list does nothing even when the canvas
    // offers it. A new whole-space action has to be added here as well.
    static constexpr CanvasActionKind wholeSpaceKinds[] = {
        CanvasActionKind::Relocate, CanvasActionKind::Organize, CanvasActionKind::PartitionSelection,
        CanvasActionKind::StowAllGroups, CanvasActionKind::RestoreGroupPositions};
    CanvasActionPort *port = readyPort(space);
    if (!port || std::find(std::begin(wholeSpaceKinds), std::end(wholeSpaceKinds), kind) == std::end(wholeSpaceKinds))
        return;
    // `dimension` is passed on for each of the listed kinds, not just for partitioning.
    port->performCanvasAction({.kind = kind, .target = target, .dimension = dimension});
}

} // namespace zelvo::CanvasActions
