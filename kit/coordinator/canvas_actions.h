#pragma once

// The canvas verbs of an open space as the context menu, the control island and the menu bar share them: what they
// act on (the target chosen from the selection), the context that shows, enables and explains them, and carrying
// one out through the canvas view's own dispatch. Computed on every call from the space's state; only the facts that
// walk the whole snapshot are kept, by the publisher, for the snapshot it stores.

#include "kit/canvas_interaction/canvas_action_menu.h"
#include "kit/canvas_interaction/canvas_action_port.h"

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

class SessionCoordinator;
struct SnapshotMenuFacts;

namespace CanvasActions {

/// The menu context of the space without what the view adds: order changes, busy reasons, relocation targets,
/// thumbnail tiles. `newFileBlockedReason` and `stackBrowseAlignBlockedReason` stay absent.
CanvasMenuContext menuContextBase(const SessionCoordinator &space);
/// The base context with the attached view's reason why the selected cards cannot be aligned.
CanvasMenuContext menuContext(const SessionCoordinator &space);
/// The context of the canvas view's own context menu: `menuContext` with the reason no new file can be made.
CanvasMenuContext viewMenuContext(const SessionCoordinator &space);

/// What the menus act on: a marquee selection holding groups, else the selected group, else the selected cards
/// still on the canvas (one or several), else the whole canvas.
CanvasMenuTarget sceneTarget(const SessionCoordinator &space);
/// The whole-canvas target from the facts the publisher keeps: equal to `CanvasActionMenu::canvasTarget` of the
/// snapshot they were worked out from, without a walk over it.
CanvasMenuTarget canvasTarget(const SnapshotMenuFacts &facts);
/// The scene's target with the actions the control island shows for it.
CanvasActionScene scene(const SessionCoordinator &space);
/// Every action offered for `target` (none: the scene's target) in `menuContext`.
QList<CanvasActionDescriptor> descriptors(const SessionCoordinator &space,
                                          const std::optional<CanvasMenuTarget> &target = std::nullopt);
/// The destination entries of the scene's target; empty unless it is a group.
QList<CanvasActionDescriptor> groupDestinationDescriptors(const SessionCoordinator &space);

/// What an action takes besides its kind; each kind reads only the fields it needs.
struct ActionOptions
{
    std::optional<PartitionDimension> dimension;
    std::optional<AlignmentAction> alignment;
    std::optional<QString> leafGroupId;
    std::optional<GroupRecord::Kind> blockKind;
};

/// Carries out one action on the scene's target, when an enabled action of the kind is offered for it (else
/// nothing). Without a canvas view the hint "画布还没准备好，请稍后再试" shows instead. A new file takes the kind of
/// the action offered, and lands at the centre of the visible canvas.
void perform(SessionCoordinator &space, CanvasActionKind kind, const ActionOptions &options = {});
/// Carries out one destination entry of the selected group, when it is offered and enabled.
void performGroupDestination(SessionCoordinator &space, CanvasActionKind kind);
/// Carries out one action on the whole canvas, whatever is selected, when it is offered and enabled.
void performWholeSpace(SessionCoordinator &space, CanvasActionKind kind,
                       std::optional<PartitionDimension> dimension = std::nullopt);

/// "画布还没准备好，请稍后再试".
QString canvasNotReadyHint();

} // namespace CanvasActions

} // namespace zelvo
