#pragma once

#include "kit/database/group_record.h"

#include <QList>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

/// Group gravity: which plain group a dragged card, selection or group will land in, how the dragged layers are
/// pulled towards it and how its outline bulges, and where the element lands at the release. Geometry is in canvas
/// points; every reach is compared in screen points (canvas distance × zoom), so attraction feels the same at every
/// zoom. The y axis grows downward. Only plain groups attract; over a block, or a plain group inside one, gravity is
/// off.
///
/// How a drag uses it, on every drag step:
/// 1. `gather(scene, query, escaped)` resolves the element's target (updating the set of escaped elements);
/// 2. the highlight shows `highlight(...)` of that target;
/// 3. unless the step is not engaged or reduce motion is on, `pull(...)` gives the offset by which the dragged layers
///    are shown displaced (an additive "groupGravityPull" animation, never the model position) and the bump that one
///    group's outline shows (`regionPath`).
/// At the release the same `gather` picks the target and `dropAdjustment(...)` the correction of the dropped element.
namespace GroupGravity {

/// Within this reach (screen points) a group captures the element.
inline constexpr double captureReach = 36;
/// An element escapes its home once its centre is further than this outside it.
inline constexpr double escapeReach = 60;
/// Groups further than this neither attract nor are candidates.
inline constexpr double attractReach = 110;
/// Gap (canvas points) kept from the members of the group an element docks into.
inline constexpr double dockGap = 20;
/// The corner radius of a group's outline.
inline constexpr double outlineRadius = 16;

/// The spring of the pull, the bump and the landing: unit mass, a damping ratio of 0.725, its settling time capped.
inline constexpr double springStiffness = 320;
inline constexpr double springDamping = 25.93838853899756;
inline constexpr double springMaxDuration = 0.6;
/// After a change of target, or a jump of the pull by more than `springJump` points, every change springs for
/// `springWindow` seconds; smaller changes outside it are held for `holdDuration` without a spring.
inline constexpr double springWindow = 0.3;
inline constexpr double springJump = 6;
inline constexpr double holdDuration = 0.1;
/// A landing layer springs from where it is shown only when that is further than this from its model position.
inline constexpr double landingSlack = 0.5;

/// An edge of a frame, in this order.
enum class Side { MinX, MaxX, MinY, MaxY };

/// Where a point stands against a frame.
struct Probe
{
    /// Canvas points: positive outside the frame, zero on its border, minus the depth below the nearest side inside.
    double distance = 0;
    Side side = Side::MinX;
    /// The side's unit inward normal.
    QPointF normal;
    friend bool operator==(const Probe &, const Probe &) = default;
};

struct Resolution
{
    /// The group the element resolves to.
    std::optional<QString> target;
    /// Whether the element has escaped its home.
    bool escaped = false;
    friend bool operator==(const Resolution &, const Resolution &) = default;
};

/// A bulge on one edge of a group's outline.
struct Bump
{
    Side side = Side::MinX;
    /// The centre along the edge: from the group's left for the top and bottom edges, from its top for the others.
    double position = 0;
    /// The length of edge it covers.
    double span = 0;
    /// How far its apex stands out from the edge.
    double amplitude = 0;
    friend bool operator==(const Bump &, const Bump &) = default;
};

/// A group that may take the element, with its layer frame.
struct Candidate
{
    QString id;
    QRectF frame;
    friend bool operator==(const Candidate &, const Candidate &) = default;
};

/// A candidate with its reach in screen points.
struct ReachedCandidate
{
    QString id;
    QRectF frame;
    double reach = 0;
    friend bool operator==(const ReachedCandidate &, const ReachedCandidate &) = default;
};

Probe probe(const QRectF &frame, QPointF point);

/// The resolution rule. `home` is the group the element lives in with its frame; `homeHolds` whether the home may
/// keep it; `escaped` the previous escape state; `innerCandidates` the ids of the candidates that may take it from
/// inside its home. Candidates are taken in the order given; on equal reach the smaller id wins.
Resolution resolve(QPointF point, double scale, const std::optional<QString> &directHit,
                   const std::optional<Candidate> &home, bool homeHolds, bool escaped,
                   const QList<Candidate> &candidates, const QSet<QString> &innerCandidates);

/// The area inside a group's chrome: 12 in from the sides and the bottom, below the header.
QRectF contentRect(const QRectF &frame);
/// `rect` moved into `container`; a rect larger than the container sticks to its top-left corner.
QRectF clamped(const QRectF &rect, const QRectF &container);
/// `rect` pushed along `outward` until it keeps `gap` from every obstacle it would overlap (at most one pass more
/// than there are obstacles).
QRectF docked(const QRectF &rect, const QList<QRectF> &obstacles, QPointF outward, double gap);

/// A group's outline as a fixed list of `outlinePointCount` points: the start, then per edge (top, right, bottom,
/// left, clockwise) a line to the bulge, two cubic curves through its apex (three points each), a line to the corner
/// and the corner as a cubic curve. Every edge has its bulge knots and only `bump`'s edge stands out, so outlines
/// can be interpolated point by point (`interpolatedOutline`) to animate one bump into another. A bump flattens into
/// the same bump with amplitude 0, so that it sinks where it stands.
inline constexpr qsizetype outlinePointCount = 45;
QList<QPointF> regionOutline(const QRectF &bounds, double radius, const std::optional<Bump> &bump);
/// The points between two outlines at `t` (0 gives `from`, 1 gives `to`).
QList<QPointF> interpolatedOutline(const QList<QPointF> &from, const QList<QPointF> &to, double t);
/// The path of an outline made by `regionOutline`.
QPainterPath outlinePath(const QList<QPointF> &outline);
/// `outlinePath(regionOutline(...))`: what a group layer draws.
QPainterPath regionPath(const QRectF &bounds, double radius, const std::optional<Bump> &bump);

// ---- The canvas's side: candidates from the current snapshot, feedback, drop targets, highlight.

/// What the canvas answers about its groups; every hit test ignores the dragged cards and groups.
struct Scene
{
    /// The snapshot's groups in snapshot order; null without a current snapshot.
    const QList<GroupRecord> *groups = nullptr;
    /// The front-most group at a canvas point.
    std::function<std::optional<QString>(QPointF)> groupAt;
    /// The group's layer frame when its layer exists, is shown and is not fully transparent.
    std::function<std::optional<QRectF>(const QString &)> shownFrame;
    double scale = 1;
};

/// One drag step's element.
struct Query
{
    /// The dragged card, the selection's anchor element, or the dragged group.
    QString elementId;
    /// The centre of its frame.
    QPointF center;
    /// The group it lives in.
    std::optional<QString> home;
    QSet<QString> draggedCardIds;
    QSet<QString> draggedGroupIds;
    /// The dragged group of a group drag.
    std::optional<QString> sourceGroup;
};

struct Step
{
    std::optional<QString> target;
    /// False when gravity does not apply at all (no snapshot, or over a block): no pull, no bump.
    bool engaged = false;
    QList<ReachedCandidate> candidates;
    friend bool operator==(const Step &, const Step &) = default;
};

/// Resolves one drag step. `escaped` holds the ids of the elements that escaped their home; the element is added to
/// it or removed from it (it is left alone when gravity is off).
Step gather(const Scene &scene, const Query &query, QSet<QString> &escaped);

/// The offset by which the dragged layers are shown and the bump of one group.
struct Pull
{
    QPointF offset;
    std::optional<Bump> bump;
    /// The group that shows the bump.
    std::optional<QString> bumpGroup;
    friend bool operator==(const Pull &, const Pull &) = default;
};

/// The pull of one step: towards the target when it is a shown plain group (back towards the home only once the
/// centre is outside it), else a gentle pull by the nearest candidate within reach. Nothing when the step is not
/// engaged or the zoom is not positive; callers under reduce motion skip it and reset the pull instead.
Pull pull(const Scene &scene, const Step &step, const Query &query, const QRectF &elementFrame);

/// The group a dragged group `source` would be dropped into when `hit` is under it: a block hit (or the block of
/// the hit group) as such; otherwise the top-level plain group of the hit, when `source` may nest in it (not already
/// its child, has no subgroups, same session, both plain, not leaving a block).
std::optional<QString> groupDropTarget(const std::optional<QString> &hit, const QString &source,
                                       const QList<GroupRecord> &groups);

/// What the drop highlight shows for a target.
struct Highlight
{
    /// Highlighted as a whole (a plain group).
    std::optional<QString> group;
    /// A block shows its lane under the point instead (none between lanes).
    std::optional<QString> block;
    std::optional<int> lane;
    friend bool operator==(const Highlight &, const Highlight &) = default;
};

/// `laneFrames` are the target block's lane frames (empty for a plain group or a collapsed block).
Highlight highlight(const std::optional<QString> &target, const QList<GroupRecord> &groups,
                    const QList<QRectF> &laneFrames, QPointF point);

/// The group and the members an element would dock against.
struct DropScene
{
    /// The target's shown layer frame; empty when it has none.
    std::optional<QRectF> targetFrame;
    bool targetIsPlain = false;
    bool targetCollapsed = false;
    /// The home is the target and shows thumbnails.
    bool targetShowsThumbnails = false;
    /// The shown frames of the target's cards and child groups, the dragged ones left out.
    QList<QRectF> obstacles;
};

/// The correction added to a dropped element's origin: into its home's content when it lands back home from
/// outside, or pulled into another group and docked 20 points clear of its members.
QPointF dropAdjustment(const QRectF &elementFrame, bool targetIsHome, const DropScene &scene);

} // namespace GroupGravity

} // namespace zelvo
