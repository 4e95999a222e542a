/*
 * Turns the live canvas, its layers and snapshot, into plain input for the gravity and snapping
 * algorithms, and wraps those as callables for the drag gestures. The callables hold the view and
 * the hit state by reference and build their scene on the call, so they see the canvas as it is
 * then. A resolution from resolveGravity is handed on to pull, and its target to dropAdjustment.
 * Snapping comes in two parts: canvasSnapCandidates gathers the targets from the layers, and the
 * snap callable works only on the list it is given.
 */
#include "kit/canvas_view/canvas_drag_models.h"

#include "kit/canvas_interaction/canvas_snapping.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/hit_test.h"

namespace zelvo {

namespace {

// Only an opacity of exactly 0 counts as gone; a layer fading in at 0.01 already takes part in
// gravity.
bool dragModelsLayerShows(const Layer &layer)
{
    return !layer.isHidden() && layer.opacity() != 0;
}

// The pointer leads into the snapshot's own list, so it must not be kept past the call that asked:
// a replaced snapshot would leave it dangling.
const GroupRecord *dragModelsGroup(const CanvasSnapshot *snapshot, const QString &id)
{
    if (!snapshot)
        return nullptr;
    for (const GroupRecord &group : snapshot->groups) {
        if (group.id == id)
            return &group;
    }
    return nullptr;
}

/// The gravity scene of one question: the snapshot's groups, hit tests that ignore the dragged groups.
GroupGravity::Scene dragModelsScene(const CanvasView &view, const CanvasHitState &state,
                                    const QSet<QString> &draggedGroupIds)
{
    GroupGravity::Scene scene;
    scene.groups = state.snapshot ? &state.snapshot->groups : nullptr;
    // The dragged ids are copied into the closure while the state stays a reference, so the scene
    // may outlive the caller's id set but not the hit state.
    scene.groupAt = [&state, draggedGroupIds](QPointF point) -> std::optional<QString> {
        const std::optional<GroupHit> hit = CanvasHitTest::hitGroup(state, point, draggedGroupIds);
        return hit ? std::optional<QString>(hit->layer->groupId()) : std::nullopt;
    };
    scene.shownFrame = [&state](const QString &id) -> std::optional<QRectF> {
        const GroupLayer *layer = state.groupLayer(id);
        if (!layer || !dragModelsLayerShows(*layer))
            return std::nullopt;
        return layer->modelFrame();
    };
    scene.scale = view.viewportScale();
    return scene;
}

GroupGravity::Query dragModelsQuery(const CanvasGravityQuery &query)
{
    // Filled by position: cardIds and groupIds have the same type, so a changed field order in
    // GroupGravity::Query could swap them without a compile error.
    return {query.elementId, query.center, query.home, query.cardIds, query.groupIds, query.sourceGroup};
}

} // namespace

QList<QLineF> canvasGuideLines(const QList<CanvasSmartGuide> &guides)
{
    QList<QLineF> lines;
    lines.reserve(guides.size());
    for (const CanvasSmartGuide &guide : guides) {
        // For a guide at 100 running from 20 to 80, the vertical axis gives the line (100, 20) to
        // (100, 80), the horizontal one (20, 100) to (80, 100).
        if (guide.axis == CanvasSmartGuide::Axis::Vertical)
            lines.append(QLineF(guide.coordinate, guide.start, guide.coordinate, guide.end));
        else
            lines.append(QLineF(guide.start, guide.coordinate, guide.end, guide.coordinate));
    }
    return lines;
}

QList<CanvasSnapCandidate> canvasSnapCandidates(const CanvasView &view, const CanvasHitState &state,
                                                const QSet<QString> &draggedCardIds)
{
    const QRectF visible = view.visibleCanvasRect();
    QSet<QString> ids = view.spatialIndex().idsIntersecting(visible);
    for (const QString &id : view.animatingCardIds()) {
        if (const CardLayer *layer = view.cardLayer(id); layer && layer->hasAnimations())
            ids.insert(id);
    }
    QList<CanvasSnapping::CardSource> cards;
    cards.reserve(ids.size());
    for (const QString &id : ids) {
        if (draggedCardIds.contains(id))
            continue;
        const CardLayer *layer = view.cardLayer(id);
        if (!layer)
            continue;
        CanvasSnapping::CardSource source;
        source.id = id;
        source.hidden = layer->isHidden();
        source.liveAnimating = layer->hasAnimations();
        // Told apart from other motion because both frames are passed on below, and a lifted or
        // pulled card must not be snapped to at its on-screen frame.
        source.liftedOrPulled = layer->hasAnimation(QStringLiteral("groupGravityPull"))
                                || layer->hasAnimation(QStringLiteral("groupLift"));
        source.modelFrame = layer->modelFrame();
        source.presentationFrame = layer->presentationFrame();
        cards.append(source);
    }
    QList<CanvasSnapping::GroupSource> groups;
    if (state.snapshot) {
        groups.reserve(state.snapshot->groups.size());
        for (const GroupRecord &group : state.snapshot->groups) {
            // Hidden groups and those outside the visible rectangle are not dropped here; their
            // flags and frames go to CanvasSnapping::candidates together with the rectangle.
            const GroupLayer *layer = state.groupLayer(group.id);
            if (!layer)
                continue;
            CanvasSnapping::GroupSource source;
            source.id = group.id;
            source.hidden = layer->isHidden();
            source.drawnAsThumbnails =
                view.thumbnailLayouts().contains(group.id) || view.thumbnailStackedGroupIds().contains(group.id);
            source.layerFrame = layer->modelFrame();
            source.storedFrame = QRectF(group.x, group.y, group.w, group.h);
            source.hitFrame = CanvasHitTest::hitFrame(*layer);
            groups.append(source);
        }
    }
    return CanvasSnapping::candidates(cards, groups, visible, draggedCardIds);
}

CanvasDragModels canvasDragModels(const CanvasView &view, const CanvasHitState &state)
{
    CanvasDragModels models;
    models.resolveGravity = [&view, &state](const CanvasGravityQuery &query, QSet<QString> &escaped) {
        // The scene is built anew for this step, and `escaped` is passed straight through so that
        // what gather records in it reaches the next step.
        const GroupGravity::Step step =
            GroupGravity::gather(dragModelsScene(view, state, query.groupIds), dragModelsQuery(query), escaped);
        return CanvasGravityResolution{step.target, step.engaged, step.candidates};
    };
    models.pull = [&view, &state](const CanvasGravityResolution &resolution, const CanvasGravityQuery &query,
                                  const QRectF &elementFrame) {
        const GroupGravity::Step step{resolution.target, resolution.engaged, resolution.candidates};
        return GroupGravity::pull(dragModelsScene(view, state, query.groupIds), step, dragModelsQuery(query),
                                  elementFrame);
    };
    models.dropAdjustment = [&view, &state](const QRectF &elementFrame, const CanvasGravityQuery &query,
                                            const std::optional<QString> &target) {
        // An empty target is the open canvas and gets a zero offset, as does a target whose record
        // or layer is gone or not shown.
        if (!target)
            return QPointF();
        const GroupRecord *group = dragModelsGroup(state.snapshot, *target);
        const GroupLayer *layer = state.groupLayer(*target);
        if (!group || !layer || !dragModelsLayerShows(*layer))
            return QPointF();
        GroupGravity::DropScene scene;
        scene.targetFrame = layer->modelFrame();
        scene.targetIsPlain = group->kind == GroupRecord::Kind::Plain;
        scene.targetCollapsed = group->collapsed;
        // The target is known to be set here, so an element without a home compares unequal and is
        // treated as a newcomer.
        const bool home = query.home == target;
        scene.targetShowsThumbnails = home && view.thumbnailLayouts().contains(*target);
        // The snapshot cannot be null from here on, since dragModelsGroup found the target in it.
        // What moves with the element is left out, or it would dock against itself.
        if (!home) {
            // The members it docks against: the target's shown cards, then its shown child groups.
            for (const CardRecord &card : state.snapshot->cards) {
                if (card.groupId != target || query.cardIds.contains(card.id))
                    continue;
                if (const CardLayer *cardLayer = state.cardLayers.value(card.id);
                    cardLayer && dragModelsLayerShows(*cardLayer))
                    scene.obstacles.append(cardLayer->modelFrame());
            }
            for (const GroupRecord &child : state.snapshot->groups) {
                if (child.parentId != target || query.groupIds.contains(child.id))
                    continue;
                if (const GroupLayer *childLayer = state.groupLayer(child.id);
                    childLayer && dragModelsLayerShows(*childLayer))
                    scene.obstacles.append(childLayer->modelFrame());
            }
        }
        return GroupGravity::dropAdjustment(elementFrame, home, scene);
    };
    models.snap = [](const QRectF &moving, const QList<CanvasSnapCandidate> &candidates, double threshold,
                     double scale) {
        const CanvasSnapResult result = CanvasSnapping::snap(moving, candidates, threshold, scale);
        return CanvasSnapOutcome{result.offset, canvasGuideLines(result.guides)};
    };
    return models;
}

} // namespace zelvo
