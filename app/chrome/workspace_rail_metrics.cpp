/*
 * Works out the rail's heights from the item count and the host's height alone, with no state:
 * scrolls decides whether the items show in full or fill the available room, and columnHeight adds
 * the fixed parts to that.
 */
#include "app/chrome/workspace_rail_metrics.h"

#include <algorithm>

namespace zelvo::WorkspaceRailMetrics {

qreal contentHeight(qsizetype count)
{
    Q_ASSERT(count >= 0);
    return qreal(count) * itemSize + qreal(std::max<qsizetype>(count - 1, 0)) * itemSpacing;
}

qreal availableHeight(qreal maxHeight)
{
    // A maxHeight of 80 leaves 13.5, so the result is raised to 34.
    return std::max(maxHeight - fixedPartsHeight, itemSize);
}

bool scrolls(qsizetype count, qreal maxHeight)
{
    return contentHeight(count) > availableHeight(maxHeight);
}

qreal itemsHeight(qsizetype count, qreal maxHeight)
{
    return scrolls(count, maxHeight) ? availableHeight(maxHeight) : contentHeight(count);
}

qreal columnHeight(qsizetype count, qreal maxHeight)
{
    return itemsHeight(count, maxHeight) + fixedPartsHeight;
}

} // namespace zelvo::WorkspaceRailMetrics
