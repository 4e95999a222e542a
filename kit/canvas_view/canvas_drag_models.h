#pragma once

#include "kit/canvas_view/pointer_session.h"

#include <QLineF>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

struct CanvasSnapshot;

/// Where gravity takes a dragged element: the group it would land in (none: the open canvas), and whether the pull
/// is engaged (then the drop is corrected by the drop adjustment).
struct CanvasGravityResolution
{
    std::optional<QString> target;
    bool engaged = false;
};

/// What a gravity question is asked about: the element, its centre, its home group and what moves with it.
struct CanvasGravityQuery
{
    QString elementId;
    QPointF center;
    std::optional<QString> home;
    QSet<QString> cardIds;
    QSet<QString> groupIds;
    /// The dragged group itself when a group is resolved.
    std::optional<QString> sourceGroup;
};

/// The offset that makes a moving frame line up, and the guide lines to show.
struct CanvasSnapOutcome
{
    QPointF offset;
    QList<QLineF> guides;
};

/// The pure models the drag gestures ask: gravity, its drop correction and snapping. The controller holds one; the
/// stand-ins below resolve a drop to the group drawn under the element's centre (engaged there, with no correction)
/// and never snap. The group gravity and snapping models plug in here.
struct CanvasDragModels
{
    std::function<CanvasGravityResolution(const CanvasGravityQuery &)> resolveGravity;
    /// The correction of an engaged drop of `elementFrame` from `home` into `target`.
    std::function<QPointF(const QRectF &elementFrame, const std::optional<QString> &home,
                          const std::optional<QString> &target)>
        dropAdjustment;
    std::function<CanvasSnapOutcome(const QRectF &movingFrame, const QList<CanvasSnapCandidate> &candidates,
                                    double screenThreshold, double scale)>
        snap;
};

/// The stand-in models; `groupAt` names the front-most group under a canvas point, leaving out the given ones.
CanvasDragModels standInDragModels(
    std::function<std::optional<QString>(QPointF, const QSet<QString> &excludingGroupIds)> groupAt);

} // namespace zelvo
