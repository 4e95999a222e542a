#include "kit/canvas_view/canvas_drag_models.h"

namespace zelvo {

CanvasDragModels standInDragModels(
    std::function<std::optional<QString>(QPointF, const QSet<QString> &excludingGroupIds)> groupAt)
{
    CanvasDragModels models;
    models.resolveGravity = [groupAt = std::move(groupAt)](const CanvasGravityQuery &query) {
        const std::optional<QString> target = groupAt ? groupAt(query.center, query.groupIds) : std::nullopt;
        return CanvasGravityResolution{target, target.has_value()};
    };
    models.dropAdjustment = [](const QRectF &, const std::optional<QString> &, const std::optional<QString> &) {
        return QPointF();
    };
    models.snap = [](const QRectF &, const QList<CanvasSnapCandidate> &, double, double) {
        return CanvasSnapOutcome{};
    };
    return models;
}

} // namespace zelvo
