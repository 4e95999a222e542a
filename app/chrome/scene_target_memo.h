#pragma once

#include "kit/canvas_interaction/canvas_menu_vocabulary.h"

#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

class SessionCoordinator;

/// The targets the canvas actions are offered for, kept between evaluations: each walks every card of the space, so
/// each is worked out again only once the space published another snapshot or, for the scene's target, once its
/// selection changed. Lives on the GUI thread with its reader.
class SceneTargetMemo final
{
public:
    /// `CanvasActions::sceneTarget` of the space.
    const CanvasMenuTarget &sceneTarget(const SessionCoordinator &space);
    /// `CanvasActionMenu::canvasTarget` of the space's snapshot.
    const CanvasMenuTarget &canvasTarget(const SessionCoordinator &space);

private:
    /// The snapshot a target was read from: its serial, never the same for two snapshots of a run (of any space).
    using SnapshotKey = quint64;
    /// What the scene's target depends on besides the snapshot.
    struct SelectionKey
    {
        QSet<QString> selectedCardIds;
        std::optional<QString> selectedGroupId;
        QSet<QString> spatialGroupIds;
        bool operator==(const SelectionKey &) const = default;
    };
    static SnapshotKey snapshotKey(const SessionCoordinator &space);
    static SelectionKey selectionKey(const SessionCoordinator &space);

    std::optional<SnapshotKey> m_sceneSnapshot;
    std::optional<SelectionKey> m_sceneSelection;
    CanvasMenuTarget m_scene;
    std::optional<SnapshotKey> m_canvasSnapshot;
    CanvasMenuTarget m_canvas;
};

} // namespace zelvo
