#pragma once

#include "kit/coordinator/core/selection_kind.h"
#include "kit/coordinator/core/space_host.h"
#include "kit/planner/plan_builder.h"

#include <QString>

namespace zelvo {

struct CanvasSnapshot;

/// What the selection move and the flow move reach of the space beyond the audit's own host: the selection, the
/// published snapshot, the panels around the dock, the undoable steps that remember folders, and the preflight.
class SelectionMoveHost : public SpaceHost
{
public:
    virtual ~SelectionMoveHost() = default;

    virtual SelectionKind selectionKind() const = 0;
    /// A compare overlay is open.
    virtual bool isComparing() const = 0;
    /// Opens the floating inspector, which hosts the selection-move dialog, and closes the preview island.
    virtual void showSelectionMoveDialog() = 0;
    /// The undoable step that sets a flow stage's destination folder.
    virtual void rememberStageDestination(const QString &blockId, const QString &stageId,
                                          const QString &directory) = 0;
};

} // namespace zelvo
