/*
 * Works out where a dragged element would land among the canvas's groups and how the canvas shows
 * that while the drag goes on. `gather` filters the scene's groups into candidates, lets `resolve`
 * choose between them, the home and the direct hit, and returns a Step that `pull` then turns into
 * an offset and a bulge for the same query. `probe` supplies the signed distance and side that
 * these steps and `dropAdjustment` build on. The only state kept from one step to the next is the
 * caller's `escaped` set, so one set has to be passed through a whole drag.
 */
#include "kit/canvas_interaction/group_gravity.h"

#include "kit/vocabulary/design_tokens.h"

#include <QFont>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zelvo {

namespace {

using GroupGravity::Side;

/// Pull of a target on the element, and the capture inset added to its distance.
constexpr double gravityTargetPull = 0.7;
// Because the inset is added before scaling, the pull goes on a little way inside the target: 10
// points outside gives (10 + 16) * 0.7 = 18.2, and it fades to 0 once the centre is 16 points
// deep.
constexpr double gravityTargetInset = 16;
/// Pull back towards the home while the element is within its escape distance.
constexpr double gravityHomePull = 0.45;
/// Margin past a group's edge before the element makes it bulge.
constexpr double gravityBumpMargin = 12;
/// The bulge is this much longer than the element's side.
constexpr double gravitySpanExtra = 56;
/// The near pull at the capture distance, in screen points: offset and bulge.
constexpr double gravityNearOffset = 4.2;
constexpr double gravityNearBump = 16;

QPointF gravityInwardNormal(Side side)
{
    switch (side) {
    case Side::MinX:
        return {1, 0};
    case Side::MaxX:
        return {-1, 0};
    case Side::MinY:
        return {0, 1};
    case Side::MaxY:
        return {0, -1};
    }
    return {};
}

// Linear search for the first record with this id. The pointer refers into `groups`, so it is
// valid only while that list lives unchanged.
const GroupRecord *gravityGroup(const QList<GroupRecord> &groups, const QString &id)
{
    for (const GroupRecord &group : groups) {
        if (group.id == id)
            return &group;
    }
    return nullptr;
}

/// The member with the smallest reach not above the capture reach; the smaller id on equal reach.
template <typename Reach>
std::optional<QString> gravityBest(const QList<GroupGravity::Candidate> &candidates, Reach reach,
                                   const QSet<QString> *only)
{
    // A reach is negative inside a frame, so a group the point is deep in beats one it merely
    // touches. A parent would therefore beat its own child; `gather` avoids that by offering only
    // siblings, either top-level groups or the children of the hit group.
    std::optional<QString> best;
    double bestReach = 0;
    for (const GroupGravity::Candidate &candidate : candidates) {
        if (only && !only->contains(candidate.id))
            continue;
        const double r = reach(candidate.frame);
        if (r > GroupGravity::captureReach)
            continue;
        if (!best || r < bestReach || (r == bestReach && candidate.id < *best)) {
            best = candidate.id;
            bestReach = r;
        }
    }
    return best;
}

/// A point moved strictly inside a frame, so that a hit test there finds the frame's own group.
QPointF gravityInside(QPointF point, const QRectF &frame)
{
    // Steps each bound to the neighbouring double, so a coordinate on or beyond an edge lands just
    // inside it, while one already inside stays as it is. With no room between the bounds, the
    // outer max makes the low one win.
    const auto inside = [](double v, double lo, double hi) {
        const double low = std::nextafter(lo, std::numeric_limits<double>::infinity());
        const double high = std::nextafter(hi, -std::numeric_limits<double>::infinity());
        return std::max(low, std::min(v, high));
    };
    return {inside(point.x(), frame.left(), frame.right()), inside(point.y(), frame.top(), frame.bottom())};
}

/// A bump on `side` of `frame` for an element centred at `center` + `offset`.
GroupGravity::Bump gravityBumpAt(Side side, const QRectF &frame, QPointF center, QPointF offset,
                                 const QRectF &elementFrame, double amplitude)
{
    // The centre is stored relative to the frame's top or left, as `gravityKnots` expects, and
    // includes the pull so that the bulge follows the displaced element. An element 100 high gets
    // a span of 156 on a left or right edge.
    if (side == Side::MinX || side == Side::MaxX)
        return {side, center.y() + offset.y() - frame.top(), elementFrame.height() + gravitySpanExtra, amplitude};
    return {side, center.x() + offset.x() - frame.left(), elementFrame.width() + gravitySpanExtra, amplitude};
}

/// The knots of the bulge along one axis of the outline.
struct GravityKnots
{
    double a = 0;
    double c = 0;
    double b = 0;
    double u = 0;
};

// Places the start `a`, apex `c` and end `b` of the bulge between the rounded corners; `u` is the
// length of the curve handles. For an edge from 0 to 300 with radius 16, position 30 and span 156,
// the apex is 30, the start is cut from -48 to 16, the end is 108 and `u` is 0.28 * 92 = 25.76. A
// span of 0 puts all three knots on one point.
GravityKnots gravityKnots(double lo, double hi, double radius, double position, double span)
{
    const double start = lo + radius;
    // std::clamp below needs its lower bound not to exceed its upper one, which an edge shorter
    // than two radii, or rounding, would break.
    const double end = std::max(hi - radius, start);
    GravityKnots k;
    k.c = std::clamp(lo + position, start, end);
    k.a = std::max(start, k.c - span / 2);
    k.b = std::min(end, k.c + span / 2);
    k.u = 0.28 * (k.b - k.a);
    return k;
}

} // namespace

namespace GroupGravity {

// Takes the side with the largest signed distance, which inside is the nearest one. Past a corner
// the distance is diagonal, but the side still comes from one axis: for a frame from (0, 0) to
// (100, 100), the point (-30, -40) gives distance 50, side MinY and normal (0, 1). The point (10,
// 50) gives -10 and MinX.
Probe probe(const QRectF &frame, QPointF point)
{
    const double signedDistances[4] = {frame.left() - point.x(), point.x() - frame.right(), frame.top() - point.y(),
                                       point.y() - frame.bottom()};
    int largest = 0;
    for (int i = 1; i < 4; ++i) {
        if (signedDistances[i] > signedDistances[largest])
            largest = i;
    }
    // The cast relies on the array above listing its distances in the order of the Side
    // enumerators. On a tie the earlier side wins.
    const Side side = Side(largest);
    const double dx = std::max({signedDistances[0], signedDistances[1], 0.0});
    const double dy = std::max({signedDistances[2], signedDistances[3], 0.0});
    const double outside = std::hypot(dx, dy);
    return {outside > 0 ? outside : signedDistances[largest], side, gravityInwardNormal(side)};
}

// The home comes first while it holds the element and has not been escaped; then the nearest
// candidate within the capture reach; then the group directly hit.
Resolution resolve(QPointF point, double scale, const std::optional<QString> &directHit,
                   const std::optional<Candidate> &home, bool homeHolds, bool escaped,
                   const QList<Candidate> &candidates, const QSet<QString> &innerCandidates)
{
    const auto reach = [&](const QRectF &frame) { return scale * probe(frame, point).distance; };
    bool nowEscaped = escaped;
    if (home) {
        const double h = reach(home->frame);
        // Escaping has hysteresis, so the target doesn't flicker around one threshold: a reach of
        // 70 escapes, 50 on the way back still counts as escaped, and 0 or less ends it. The home
        // can end it sooner by winning as a candidate below, within 36.
        nowEscaped = h > escapeReach || (escaped && h > 0);
    }
    if (home && !nowEscaped && homeHolds) {
        const std::optional<QString> inner = gravityBest(candidates, reach, &innerCandidates);
        return {inner ? inner : std::optional<QString>(home->id), false};
    }
    // Capture by another group marks the element as escaped even if it never got 60 away from its
    // home, and capture by the home clears the mark.
    if (const std::optional<QString> best = gravityBest(candidates, reach, nullptr))
        return {best, !(home && *best == home->id)};
    return {directHit, nowEscaped};
}

QRectF contentRect(const QRectF &frame)
{
    const QFont &font = DesignTokens::Fonts::bodyEmphasis();
    // pixelSize() is -1 for a font sized in points, hence the fallback. A 13-pixel font gives a
    // header of 13 + 30 = 43, so a 300 by 200 frame leaves a content area of 276 by 145 starting
    // at (12, 43).
    const double header = (font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF()) + 8 + 4 + 10 + 8;
    return {frame.left() + 12, frame.top() + header, std::max(frame.width() - 24, 0.0),
            std::max(frame.height() - header - 12, 0.0)};
}

QRectF clamped(const QRectF &rect, const QRectF &container)
{
    // The container's left edge is applied last and so wins when the rect doesn't fit: a width of
    // 120 in a container from 0 to 100 gives x = 0, not -20.
    const double x = std::max(container.left(), std::min(rect.left(), container.right() - rect.width()));
    const double y = std::max(container.top(), std::min(rect.top(), container.bottom() - rect.height()));
    return {x, y, rect.width(), rect.height()};
}

// `outward` must be a unit vector along one axis, since the push is measured on that axis and then
// multiplied by it. Each pass moves past the furthest obstacle hit. Moves only go outward, so
// obstacles already passed are not met again, and one pass per obstacle plus a final check is
// enough.
QRectF docked(const QRectF &rect, const QList<QRectF> &obstacles, QPointF outward, double gap)
{
    QRectF moving = rect;
    for (qsizetype pass = 0; pass <= obstacles.size(); ++pass) {
        const QRectF grown = moving.adjusted(-gap, -gap, gap, gap);
        QList<QRectF> hits;
        for (const QRectF &obstacle : obstacles) {
            // intersects() is false for rects that only share an edge, so a rect exactly `gap`
            // away counts as clear and the loop can end.
            if (obstacle.intersects(grown))
                hits.append(obstacle);
        }
        if (hits.isEmpty())
            return moving;
        double push = 0;
        if (outward.x() > 0) {
            double edge = hits.first().right();
            for (const QRectF &h : hits)
                edge = std::max(edge, h.right());
            // Brings the grown edge level with the obstacle: with a gap of 20, a rect at left 100
            // and an obstacle ending at 130, the push is 130 - 80 = 50 and the rect ends at 150.
            push = edge - grown.left();
        } else if (outward.x() < 0) {
            double edge = hits.first().left();
            for (const QRectF &h : hits)
                edge = std::min(edge, h.left());
            push = grown.right() - edge;
        } else if (outward.y() > 0) {
            double edge = hits.first().bottom();
            for (const QRectF &h : hits)
                edge = std::max(edge, h.bottom());
            push = edge - grown.top();
        } else if (outward.y() < 0) {
            double edge = hits.first().top();
            for (const QRectF &h : hits)
                edge = std::min(edge, h.top());
            push = grown.bottom() - edge;
        } else {
            return moving;
        }
        moving.translate(outward * push);
    }
    return moving;
}

QList<QPointF> regionOutline(const QRectF &bounds, double radius, const std::optional<Bump> &bump)
{
    const double minX = bounds.left();
    const double maxX = bounds.right();
    const double minY = bounds.top();
    const double maxY = bounds.bottom();
    // Limits the radius to half the shorter side, so that opposite corners don't overlap on a
    // small group.
    const double r = std::max(std::min({radius, bounds.width() / 2, bounds.height() / 2}), 0.0);
    const Bump flat;
    // value_or() returns a temporary, whose life this const reference extends to the end of the
    // function.
    const Bump &b = bump.value_or(flat);
    const bool alongX = b.side == Side::MinY || b.side == Side::MaxY;
    // Opposite edges share one set of knots, and the amplitudes below decide which of them stands
    // out. The axis without the bump gets a span of 0, which turns its curves into single points
    // but keeps them in the list.
    const GravityKnots h = gravityKnots(minX, maxX, r, alongX ? b.position : 0, alongX ? b.span : 0);
    const GravityKnots v = gravityKnots(minY, maxY, r, alongX ? 0 : b.position, alongX ? 0 : b.span);
    const auto amplitude = [&](Side side) { return b.side == side ? b.amplitude : 0.0; };
    const double top = minY - amplitude(Side::MinY);
    const double right = maxX + amplitude(Side::MaxX);
    const double bottom = maxY + amplitude(Side::MaxY);
    const double left = minX - amplitude(Side::MinX);

    QList<QPointF> points;
    points.reserve(outlinePointCount);
    // `current` follows the pen, because `corner` computes its handles from where the previous
    // segment ended. Both helpers that append points must keep it up to date.
    QPointF current(minX + r, minY);
    points.append(current);
    const auto line = [&](QPointF to) {
        points.append(to);
        current = to;
    };
    const auto cubic = [&](QPointF c1, QPointF c2, QPointF to) {
        points.append({c1, c2, to});
        current = to;
    };
    // A quadratic corner written as the cubic curve it equals.
    const auto corner = [&](QPointF control, QPointF to) {
        cubic(current + (control - current) * (2.0 / 3.0), to + (control - to) * (2.0 / 3.0), to);
    };
    // Top edge, left to right.
    line({h.a, minY});
    // The first handle lies on the edge and the second at the apex's height, so the bulge leaves
    // the edge and rounds its apex without a kink.
    cubic({h.a + h.u, minY}, {h.c - h.u, top}, {h.c, top});
    cubic({h.c + h.u, top}, {h.b - h.u, minY}, {h.b, minY});
    line({maxX - r, minY});
    corner({maxX, minY}, {maxX, minY + r});
    // Right edge, top to bottom.
    line({maxX, v.a});
    cubic({maxX, v.a + v.u}, {right, v.c - v.u}, {right, v.c});
    cubic({right, v.c + v.u}, {maxX, v.b - v.u}, {maxX, v.b});
    line({maxX, maxY - r});
    corner({maxX, maxY}, {maxX - r, maxY});
    // Bottom edge, right to left.
    line({h.b, maxY});
    // The outline runs clockwise, so the bottom and left edges visit their knots from `b` back to
    // `a`, with the handle signs reversed.
    cubic({h.b - h.u, maxY}, {h.c + h.u, bottom}, {h.c, bottom});
    cubic({h.c - h.u, bottom}, {h.a + h.u, maxY}, {h.a, maxY});
    line({minX + r, maxY});
    corner({minX, maxY}, {minX, maxY - r});
    // Left edge, bottom to top.
    line({minX, v.b});
    cubic({minX, v.b - v.u}, {left, v.c + v.u}, {left, v.c});
    cubic({left, v.c - v.u}, {minX, v.a + v.u}, {minX, v.a});
    line({minX, minY + r});
    corner({minX, minY}, {minX + r, minY});
    // The start point plus four edges of 1 + 3 + 3 + 1 + 3 = 11 points makes 45.
    Q_ASSERT(points.size() == outlinePointCount);
    return points;
}

// Points are paired by index, which gives a sensible shape only for outlines built in the same
// order. `t` isn't clamped, so a value above 1 overshoots `to`. Without the assertion, the loop
// stops at the shorter list.
QList<QPointF> interpolatedOutline(const QList<QPointF> &from, const QList<QPointF> &to, double t)
{
    Q_ASSERT(from.size() == to.size());
    QList<QPointF> points;
    points.reserve(from.size());
    for (qsizetype i = 0; i < from.size() && i < to.size(); ++i)
        points.append(from[i] + (to[i] - from[i]) * t);
    return points;
}

// Reads the points back in the exact order `regionOutline` appends them: per edge a line, two
// curves, a line and the corner curve. Change both together. A list of another length gives an
// empty path.
QPainterPath outlinePath(const QList<QPointF> &outline)
{
    if (outline.size() != outlinePointCount)
        return {};
    QPainterPath path(outline[0]);
    qsizetype i = 1;
    for (int edge = 0; edge < 4; ++edge) {
        path.lineTo(outline[i++]);
        for (int curve = 0; curve < 2; ++curve, i += 3)
            path.cubicTo(outline[i], outline[i + 1], outline[i + 2]);
        path.lineTo(outline[i++]);
        path.cubicTo(outline[i], outline[i + 1], outline[i + 2]);
        i += 3;
    }
    path.closeSubpath();
    return path;
}

QPainterPath regionPath(const QRectF &bounds, double radius, const std::optional<Bump> &bump)
{
    return outlinePath(regionOutline(bounds, radius, bump));
}

Step gather(const Scene &scene, const Query &query, QSet<QString> &escaped)
{
    // 1. The group straight under the element; a dragged group asks where it would be dropped.
    std::optional<QString> directHit = scene.groupAt(query.center);
    // Without a snapshot the empty list makes this return nothing, so a group drag then has no
    // target, while a card drag keeps its raw hit.
    if (query.sourceGroup)
        directHit = groupDropTarget(directHit, *query.sourceGroup, scene.groups ? *scene.groups : QList<GroupRecord>());
    if (!scene.groups)
        return {directHit, false, {}};
    const QList<GroupRecord> &groups = *scene.groups;

    // 2. Gravity acts among plain groups only: over a block, or a plain group inside one, it is off.
    const auto plainContext = [&](const std::optional<QString> &id) {
        // Empty canvas or no home counts as plain. An id that isn't in the snapshot does not, and
        // so turns gravity off; a missing parent is ignored.
        if (!id)
            return true;
        const GroupRecord *group = gravityGroup(groups, *id);
        if (!group || group->kind != GroupRecord::Kind::Plain)
            return false;
        const GroupRecord *parent = group->parentId ? gravityGroup(groups, *group->parentId) : nullptr;
        return !parent || parent->kind == GroupRecord::Kind::Plain;
    };
    if (!plainContext(directHit) || !plainContext(query.home))
        return {directHit, false, {}};

    // 3. Candidates: the top-level groups over empty canvas, the hit group's children inside it, none in a group
    //    drag over a group; each plain, shown, within reach and not covered by another group where it is nearest.
    QList<Candidate> candidates;
    QList<ReachedCandidate> reached;
    const bool groupDrag = query.sourceGroup.has_value();
    if (!(directHit && groupDrag)) {
        for (const GroupRecord &group : groups) {
            const bool inScope = directHit ? group.parentId == directHit : !group.parentId.has_value();
            if (!inScope || group.kind != GroupRecord::Kind::Plain || query.draggedGroupIds.contains(group.id))
                continue;
            const std::optional<QRectF> frame = scene.shownFrame(group.id);
            if (!frame)
                continue;
            const double reach = scene.scale * probe(*frame, query.center).distance;
            // Written as a negated comparison so that a NaN reach is dropped too. A reach of
            // exactly 110 is already out.
            if (!(reach < attractReach))
                continue;
            std::optional<QString> there = scene.groupAt(gravityInside(query.center, *frame));
            // Translates the hit into the group the drop would really use, which also weeds out
            // groups the source may not nest in. The home is exempt, because `groupDropTarget`
            // refuses a group's current parent and would remove it here.
            if (groupDrag && group.id != query.home)
                there = groupDropTarget(there, *query.sourceGroup, groups);
            if (there != group.id)
                continue;
            candidates.append({group.id, *frame});
            reached.append({group.id, *frame, reach});
        }
    }

    // 4. The home, when it is shown, and whether it may keep the element.
    std::optional<Candidate> home;
    if (query.home) {
        if (const std::optional<QRectF> frame = scene.shownFrame(*query.home))
            home = Candidate{*query.home, *frame};
    }
    // Over empty canvas or itself, the home may hold the element. Over another group, it holds a
    // card only if it is a direct child of that group, so a card leaving a subgroup for its parent
    // stays with the subgroup until it escapes; a dragged group is let go at once.
    bool homeHolds = true;
    if (directHit && directHit != query.home) {
        if (groupDrag) {
            homeHolds = false;
        } else {
            const GroupRecord *homeGroup = query.home ? gravityGroup(groups, *query.home) : nullptr;
            homeHolds = homeGroup && homeGroup->parentId && *homeGroup->parentId == *directHit;
        }
    }
    // With the home directly under the element, the candidates are the home's children, and these
    // may take a card although its home still holds it.
    QSet<QString> inner;
    if (query.home && directHit == query.home) {
        for (const Candidate &candidate : candidates)
            inner.insert(candidate.id);
    }

    // 5. Resolve and carry the escape over to the next step.
    const Resolution resolution = resolve(query.center, scene.scale, directHit, home, homeHolds,
                                          escaped.contains(query.elementId), candidates, inner);
    if (resolution.escaped)
        escaped.insert(query.elementId);
    else
        escaped.remove(query.elementId);
    return {resolution.target, true, reached};
}

Pull pull(const Scene &scene, const Step &step, const Query &query, const QRectF &elementFrame)
{
    // The gentle pull below divides by the scale, so zero, negative and NaN values stop here.
    if (!step.engaged || !(scene.scale > 0))
        return {};
    // Towards the target, when it is a shown plain group.
    if (step.target && scene.groups) {
        const GroupRecord *target = gravityGroup(*scene.groups, *step.target);
        const std::optional<QRectF> frame = scene.shownFrame(*step.target);
        if (target && frame && target->kind == GroupRecord::Kind::Plain) {
            const QRectF &t = *frame;
            const Probe p = probe(t, query.center);
            QPointF offset;
            // The home pulls only from outside: 40 points out gives 40 * 0.45 = 18, and inside it
            // the element moves freely.
            if (step.target == query.home)
                offset = p.distance > 0 ? p.normal * (p.distance * gravityHomePull) : QPointF();
            else
                offset = p.normal * (std::max(p.distance + gravityTargetInset, 0.0) * gravityTargetPull);
            // The bulge is measured on the element as displaced. With the group's left edge at 100
            // and the element's left at 105, the overshoot is 100 - (105 - 12) = 7; from 112 on
            // there is none.
            const QRectF m = elementFrame.translated(offset);
            double overshoot = 0;
            switch (p.side) {
            case Side::MinX:
                overshoot = t.left() - (m.left() - gravityBumpMargin);
                break;
            case Side::MaxX:
                overshoot = (m.right() + gravityBumpMargin) - t.right();
                break;
            case Side::MinY:
                overshoot = t.top() - (m.top() - gravityBumpMargin);
                break;
            case Side::MaxY:
                overshoot = (m.bottom() + gravityBumpMargin) - t.bottom();
                break;
            }
            if (overshoot > 0)
                return {offset, gravityBumpAt(p.side, t, query.center, offset, elementFrame, overshoot), step.target};
            return {offset, std::nullopt, std::nullopt};
        }
    }
    // Otherwise the nearest candidate within reach pulls gently: fully at the capture distance, not at all at the
    // edge of reach.
    const ReachedCandidate *nearest = nullptr;
    for (const ReachedCandidate &candidate : step.candidates) {
        // Past the edge of reach `t` would turn negative, and its square would make the pull grow
        // again with distance.
        if (!(candidate.reach < attractReach))
            continue;
        if (!nearest || candidate.reach < nearest->reach ||
            (candidate.reach == nearest->reach && candidate.id < nearest->id))
            nearest = &candidate;
    }
    if (!nearest)
        return {};
    // Runs from 0 at a reach of 110 to 1 at 36, and is squared to start softly. At 73 it is 0.5,
    // giving an offset of 4.2 * 0.25 = 1.05 and a bulge of 4 screen points; dividing by the scale
    // turns these into canvas points, so 2 for the bulge at zoom 2.
    const double t = (attractReach - nearest->reach) / (attractReach - captureReach);
    const Probe p = probe(nearest->frame, query.center);
    const QPointF offset = p.normal * (gravityNearOffset * t * t / scene.scale);
    const double amplitude = gravityNearBump * t * t / scene.scale;
    if (!(amplitude > 0))
        return {offset, std::nullopt, std::nullopt};
    return {offset, gravityBumpAt(p.side, nearest->frame, query.center, offset, elementFrame, amplitude), nearest->id};
}

std::optional<QString> groupDropTarget(const std::optional<QString> &hit, const QString &source,
                                       const QList<GroupRecord> &groups)
{
    const GroupRecord *h = hit ? gravityGroup(groups, *hit) : nullptr;
    if (!h)
        return std::nullopt;
    // Blocks are returned before the source is even looked up, so none of the nesting rules below
    // apply to them.
    if (h->kind != GroupRecord::Kind::Plain)
        return h->id;
    // A hit on a subgroup counts as a hit on its plain parent, since a dragged group may only nest
    // in a top-level one.
    const GroupRecord *container = h;
    if (const GroupRecord *parent = h->parentId ? gravityGroup(groups, *h->parentId) : nullptr) {
        if (parent->kind != GroupRecord::Kind::Plain)
            return parent->id;
        container = parent;
    }
    const GroupRecord *s = gravityGroup(groups, source);
    if (!s)
        return std::nullopt;
    if (s->parentId == container->id || s->id == container->id || s->sessionId != container->sessionId)
        return std::nullopt;
    if (s->kind != GroupRecord::Kind::Plain || container->kind != GroupRecord::Kind::Plain || container->parentId)
        return std::nullopt;
    // A source with subgroups of its own would add a third level of nesting.
    for (const GroupRecord &group : groups) {
        if (group.parentId == s->id)
            return std::nullopt;
    }
    if (const GroupRecord *current = s->parentId ? gravityGroup(groups, *s->parentId) : nullptr) {
        if (current->kind != GroupRecord::Kind::Plain)
            return std::nullopt;
    }
    return container->id;
}

Highlight highlight(const std::optional<QString> &target, const QList<GroupRecord> &groups,
                    const QList<QRectF> &laneFrames, QPointF point)
{
    if (!target)
        return {};
    const GroupRecord *group = gravityGroup(groups, *target);
    // An id missing from the snapshot is highlighted like a plain group.
    if (!group || group->kind == GroupRecord::Kind::Plain)
        return {target, std::nullopt, std::nullopt};
    Highlight result{std::nullopt, target, std::nullopt};
    if (!group->collapsed) {
        for (qsizetype i = 0; i < laneFrames.size(); ++i) {
            // contains() includes the edges, so a point on a border shared by two lanes goes to
            // the earlier one.
            if (laneFrames[i].contains(point)) {
                result.lane = int(i);
                break;
            }
        }
    }
    return result;
}

// Returns a shift rather than a position, and a zero shift leaves the element where it was
// dropped. That is the result for a target without a frame, a block or a collapsed group.
QPointF dropAdjustment(const QRectF &elementFrame, bool targetIsHome, const DropScene &scene)
{
    if (!scene.targetFrame || !scene.targetIsPlain || scene.targetCollapsed)
        return {};
    const QRectF &t = *scene.targetFrame;
    const Probe p = probe(t, elementFrame.center());
    if (targetIsHome) {
        // Back home from outside: fully inside its content area.
        if (scene.targetShowsThumbnails || p.distance <= 0)
            return {};
        return clamped(elementFrame, contentRect(t)).topLeft() - elementFrame.topLeft();
    }
    // Joining another group: pulled in as the drag showed it, then pushed back out through the side it came from
    // until it keeps clear of the members.
    const QPointF offset = p.normal * (std::max(p.distance + gravityTargetInset, 0.0) * gravityTargetPull);
    // From 16 points deep the pull is zero and docking is skipped as well, so an element dropped
    // there stays put even if it overlaps members.
    if (offset.isNull())
        return {};
    // Docking can outweigh the pull. An element spanning 70 to 110 beside a group starting at 100
    // is pulled by 18.2 to end at 128.2; a member starting at 120 pushes it back to end at 100, a
    // total shift of -10.
    return docked(elementFrame.translated(offset), scene.obstacles, -p.normal, dockGap).topLeft() -
           elementFrame.topLeft();
}

} // namespace GroupGravity

} // namespace zelvo
