/*
 * Turns a drop context into the actions offered, reading the preference afresh on each outside
 * query; an inside query returns before touching it.
 */
#include "app/shelf/shelf_drag_operation_mask_provider.h"

#include "app/shelf/shelf_drag_behavior.h"

namespace zelvo {

Qt::DropActions ShelfDragOperationMaskProvider::sourceOperationMask(Context context) const
{
    const Qt::DropActions both = Qt::CopyAction | Qt::MoveAction;
    if (context == Context::InsideApplication)
        return both;
    return resolvedShelfDragBehavior(*m_defaults) == ShelfDragBehavior::Copy ? Qt::DropActions(Qt::CopyAction) : both;
}

} // namespace zelvo
