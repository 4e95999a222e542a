/*
 * Works out the small shift that lines a moving rectangle up with nearby cards and groups, and the
 * guide lines that show the match. Layer descriptions are first reduced to candidates, which are
 * filtered by visibility and sorted; that order later settles ties between equally near matches.
 * The snap itself runs one nearest-value search per axis and builds its guides from the two
 * winners. Nothing is kept between calls, so the caller holds the candidate list and passes it in
 * again.
 */
#include "kit/canvas_interaction/canvas_snapping.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace zelvo {

namespace {

/// The best alignment on one axis so far.
struct SnapAxisMatch
{
    double delta = 0;
    double coordinate = 0;
    // Points into the list given to bestSnapOnAxis, so it is valid only while that list lives
    // unchanged.
    const CanvasSnapCandidate *candidate = nullptr;
};

std::array<double, 3> snapXValues(const QRectF &r)
{
    return {r.left(), r.center().x(), r.right()};
}

std::array<double, 3> snapYValues(const QRectF &r)
{
    return {r.top(), r.center().y(), r.bottom()};
}

// Compares the three moving values with the three of each candidate and keeps the smallest shift;
// `values` picks the axis, so both axes share the same tie rules.
template <typename Values>
std::optional<SnapAxisMatch> bestSnapOnAxis(const QRectF &moving, const QList<CanvasSnapCandidate> &candidates,
                                            double threshold, double scale, Values values)
{
    std::optional<SnapAxisMatch> best;
    const std::array<double, 3> movingValues = values(moving);
    for (const CanvasSnapCandidate &candidate : candidates) {
        const std::array<double, 3> candidateValues = values(candidate.frame);
        for (double movingValue : movingValues) {
            for (double candidateValue : candidateValues) {
                const double delta = candidateValue - movingValue;
                // Deltas are in canvas units and the threshold in screen points: at scale 2 with
                // threshold 4, a delta of 2 still snaps and 2.5 does not.
                if (scale * std::abs(delta) > threshold)
                    continue;
                // The strict comparison keeps the first of equal distances; `<=` would hand ties
                // to the last.
                if (!best || std::abs(delta) < std::abs(best->delta))
                    best = SnapAxisMatch{delta, candidateValue, &candidate};
            }
        }
    }
    return best;
}

double snapBackingScale(std::optional<double> devicePixelRatio)
{
    if (!devicePixelRatio)
        return 2;
    return std::max(*devicePixelRatio, 1.0);
}

} // namespace

namespace CanvasSnapping {

bool isSuspended(Qt::KeyboardModifiers modifiers)
{
    return modifiers.testFlag(Qt::ShiftModifier);
}

double screenThreshold(std::optional<double> devicePixelRatio)
{
    return deviceThreshold / snapBackingScale(devicePixelRatio);
}

double guideLineWidth(std::optional<double> devicePixelRatio, double zoom)
{
    Q_ASSERT(zoom > 0);
    // With ratio 2 and zoom 0.5 this gives 1 / 2 / 0.5 = 1 canvas unit, drawn as half a point, or
    // one device pixel.
    return 1.0 / snapBackingScale(devicePixelRatio) / zoom;
}

QList<CanvasSnapCandidate> visibleCandidates(const QList<CanvasSnapCandidate> &candidates, const QRectF &visible,
                                             const QSet<CanvasSnapCandidate::Key> &excluded)
{
    QList<CanvasSnapCandidate> result;
    for (const CanvasSnapCandidate &candidate : candidates) {
        // Rectangles that merely share an edge do not intersect, so such a candidate is dropped.
        if (!excluded.contains(candidate.key()) && candidate.visibilityFrame.intersects(visible))
            result.append(candidate);
    }
    std::stable_sort(result.begin(), result.end(), [](const CanvasSnapCandidate &a, const CanvasSnapCandidate &b) {
        if (a.kind != b.kind)
            return int(a.kind) < int(b.kind);
        return a.id < b.id;
    });
    return result;
}

QList<CanvasSnapCandidate> candidates(const QList<CardSource> &cards, const QList<GroupSource> &groups,
                                      const QRectF &visible, const QSet<QString> &draggedCardIds)
{
    QList<CanvasSnapCandidate> all;
    for (const CardSource &card : cards) {
        if (card.hidden)
            continue;
        // The hit tests' choice: an animating card where it is on screen, unless it is being lifted or pulled to
        // its final place.
        const QRectF frame = card.liveAnimating && !card.liftedOrPulled
                                 ? card.presentationFrame.value_or(card.modelFrame)
                                 : card.modelFrame;
        all.append({card.id, CanvasSnapCandidate::Kind::Card, frame, frame});
    }
    for (const GroupSource &group : groups) {
        if (group.hidden || !group.inSnapshot)
            continue;
        all.append({group.id, CanvasSnapCandidate::Kind::Group,
                    group.drawnAsThumbnails ? group.layerFrame : group.storedFrame, group.hitFrame});
    }
    // Keys carry the kind, so a group whose id equals a dragged card's id stays a candidate.
    QSet<CanvasSnapCandidate::Key> excluded;
    for (const QString &id : draggedCardIds)
        excluded.insert({id, CanvasSnapCandidate::Kind::Card});
    return visibleCandidates(all, visible, excluded);
}

CanvasSnapResult snap(const QRectF &movingFrame, const QList<CanvasSnapCandidate> &candidates, double screenThreshold,
                      double scale)
{
    // Written as a negation so that a NaN scale is rejected too.
    if (!(scale > 0) || screenThreshold < 0)
        return {};
    const std::optional<SnapAxisMatch> x = bestSnapOnAxis(movingFrame, candidates, screenThreshold, scale, snapXValues);
    const std::optional<SnapAxisMatch> y = bestSnapOnAxis(movingFrame, candidates, screenThreshold, scale, snapYValues);
    CanvasSnapResult result;
    result.offset = QPointF(x ? x->delta : 0, y ? y->delta : 0);
    // Guides are measured from the shifted frame, so they meet the cards where they will be drawn.
    const QRectF snapped = movingFrame.translated(result.offset);
    if (x) {
        const QRectF &c = x->candidate->frame;
        // For a moving frame x 0 to 100, y 0 to 50 and a candidate x 103 to 203, y 80 to 120, at
        // scale 1 and threshold 4, the right edge shifts by 3 and the guide at x 103 runs from y 0
        // to 120.
        result.guides.append({CanvasSmartGuide::Axis::Vertical, x->coordinate, std::min(snapped.top(), c.top()),
                              std::max(snapped.bottom(), c.bottom())});
    }
    if (y) {
        const QRectF &c = y->candidate->frame;
        result.guides.append({CanvasSmartGuide::Axis::Horizontal, y->coordinate, std::min(snapped.left(), c.left()),
                              std::max(snapped.right(), c.right())});
    }
    return result;
}

} // namespace CanvasSnapping

} // namespace zelvo
