#pragma once

#include "kit/canvas_interaction/group_gravity.h"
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

struct CanvasHitState;
class CanvasView;

/// Where gravity takes a dragged element: the group it would land in (none: the open canvas), whether gravity
/// applies at all (then the pull shows and the drop is corrected by the drop adjustment), and the groups within
/// reach with their distance in screen points.
struct CanvasGravityResolution
{
    std::optional<QString> target;
    bool engaged = false;
    QList<GroupGravity::ReachedCandidate> candidates;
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

/// The pure models the drag gestures ask: gravity with its pull and drop correction, and snapping. The controller
/// holds one, made by `canvasDragModels`; tests may give their own.
struct CanvasDragModels
{
    /// Resolves one step; `escaped` holds the elements that escaped their home and is carried from step to step.
    std::function<CanvasGravityResolution(const CanvasGravityQuery &, QSet<QString> &escaped)> resolveGravity;
    /// The correction of an engaged drop of `elementFrame` into `target` (the query names the home and what moves).
    std::function<QPointF(const QRectF &elementFrame, const CanvasGravityQuery &query,
                          const std::optional<QString> &target)>
        dropAdjustment;
    /// The pull shown for one resolved step: the layers' displacement and the bump of one group.
    std::function<GroupGravity::Pull(const CanvasGravityResolution &, const CanvasGravityQuery &,
                                     const QRectF &elementFrame)>
        pull;
    std::function<CanvasSnapOutcome(const QRectF &movingFrame, const QList<CanvasSnapCandidate> &candidates,
                                    double screenThreshold, double scale)>
        snap;
};

/// The models over a canvas view and the hit state its controller keeps: group gravity among the snapshot's plain
/// groups (hit tests ignore the dragged groups) and snapping with its guides. Both must outlive the models.
CanvasDragModels canvasDragModels(const CanvasView &view, const CanvasHitState &state);

/// What the cards dragged as `draggedCardIds` may snap to: the shown cards in the visible rectangle and those
/// animating now (at their on-screen frame unless they are lifted or pulled), then the shown groups of the snapshot.
/// Gathered once when a card drag begins.
QList<CanvasSnapCandidate> canvasSnapCandidates(const CanvasView &view, const CanvasHitState &state,
                                                const QSet<QString> &draggedCardIds);

/// The guides of a snap as lines in canvas coordinates.
QList<QLineF> canvasGuideLines(const QList<CanvasSmartGuide> &guides);

} // namespace zelvo
