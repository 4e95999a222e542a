/*
 * Caches two menu targets, each beside the key it was computed for, and recomputes one only when a
 * freshly built key differs. The returned references point into the memo, so a later call that
 * finds a new key changes what they refer to.
 */
#include "app/chrome/scene_target_memo.h"

#include "kit/canvas_interaction/canvas_action_menu.h"
#include "kit/coordinator/canvas_actions.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/selection/selection.h"
#include "kit/coordinator/session_coordinator.h"

namespace zelvo {

SceneTargetMemo::SnapshotKey SceneTargetMemo::snapshotKey(const SessionCoordinator &space)
{
    return space.publisher().snapshot().serial;
}

SceneTargetMemo::SelectionKey SceneTargetMemo::selectionKey(const SessionCoordinator &space)
{
    const Selection &selection = space.selection();
    return SelectionKey{selection.selectedCardIds(), selection.selectedGroupId(), selection.spatialSelectionGroupIds()};
}

const CanvasMenuTarget &SceneTargetMemo::sceneTarget(const SessionCoordinator &space)
{
    SnapshotKey snapshot = snapshotKey(space);
    SelectionKey selection = selectionKey(space);
    // Before the first call the stored keys are empty optionals, which equal no real key, so that
    // call computes the target.
    if (m_sceneSnapshot != snapshot || m_sceneSelection != selection) {
        m_scene = CanvasActions::sceneTarget(space);
        m_sceneSnapshot = std::move(snapshot);
        m_sceneSelection = std::move(selection);
    }
    return m_scene;
}

const CanvasMenuTarget &SceneTargetMemo::canvasTarget(const SessionCoordinator &space)
{
    SnapshotKey snapshot = snapshotKey(space);
    // The selection is left out of this key: a change of selection alone keeps the canvas target.
    if (m_canvasSnapshot != snapshot) {
        m_canvas = CanvasActionMenu::canvasTarget(space.publisher().snapshot());
        m_canvasSnapshot = std::move(snapshot);
    }
    return m_canvas;
}

} // namespace zelvo
