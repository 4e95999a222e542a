/*
 * Computes where cards go when they are lined up or spread evenly; moving them is left to the
 * caller. The entry point, targets, checks the frame count, sends the frames down either the
 * alignment or the distribution path, then drops candidates that already sit where they should.
 * The alignment path reads the first frame without checking for one, so it depends on that count
 * check. No state is kept between calls.
 */
#include "kit/canvas_interaction/canvas_alignment.h"

#include "kit/canvas_interaction/canvas_menu_vocabulary.h"

#include <QHash>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

// Shifts each frame along one axis and leaves the other delta at 0, so sizes never change. With
// AlignRight and frames spanning x 0 to 10 and 50 to 80, the union ends at 80: the first gets dx
// 70 and lands at x 70, the second stays. The list must not be empty.
QList<CanvasAlignment::Target> alignedOrigins(AlignmentAction action, const QList<CanvasAlignment::Frame> &frames)
{
    // The union by hand: QRectF::united would skip frames of zero width or height.
    double left = frames.first().frame.left();
    double top = frames.first().frame.top();
    double right = frames.first().frame.right();
    double bottom = frames.first().frame.bottom();
    for (const CanvasAlignment::Frame &frame : frames) {
        left = std::min(left, frame.frame.left());
        top = std::min(top, frame.frame.top());
        right = std::max(right, frame.frame.right());
        bottom = std::max(bottom, frame.frame.bottom());
    }
    const QRectF box(QPointF(left, top), QPointF(right, bottom));
    QList<CanvasAlignment::Target> result;
    for (const CanvasAlignment::Frame &item : frames) {
        const QRectF &f = item.frame;
        double dx = 0;
        double dy = 0;
        switch (action) {
        case AlignmentAction::AlignLeft: dx = box.left() - f.left(); break;
        case AlignmentAction::AlignCenterX: dx = box.center().x() - f.center().x(); break;
        case AlignmentAction::AlignRight: dx = box.right() - f.right(); break;
        case AlignmentAction::AlignTop: dy = box.top() - f.top(); break;
        case AlignmentAction::AlignCenterY: dy = box.center().y() - f.center().y(); break;
        case AlignmentAction::AlignBottom: dy = box.bottom() - f.bottom(); break;
        case AlignmentAction::DistributeHorizontally:
        case AlignmentAction::DistributeVertically: return {};
        }
        result.append({item.id, f.x() + dx, f.y() + dy});
    }
    return result;
}

// Takes the list by value, so sorting leaves the caller's order alone. Horizontal spans 0–10,
// 20–30 and 100–110 give start 10, end 100 and sizes 10, so the gap is (90 - 10) / 2 = 40 and the
// inner frame moves to 50.
QList<CanvasAlignment::Target> distributedOrigins(bool horizontal, QList<CanvasAlignment::Frame> frames)
{
    const auto low = [horizontal](const QRectF &f) { return horizontal ? f.left() : f.top(); };
    const auto high = [horizontal](const QRectF &f) { return horizontal ? f.right() : f.bottom(); };
    const auto extent = [horizontal](const QRectF &f) { return horizontal ? f.width() : f.height(); };
    std::stable_sort(frames.begin(), frames.end(), [&](const CanvasAlignment::Frame &a, const CanvasAlignment::Frame &b) {
        if (low(a.frame) != low(b.frame))
            return low(a.frame) < low(b.frame);
        // Breaking ties by id gives cards with the same low edge a fixed order, whatever order
        // they arrived in.
        return a.id < b.id;
    });
    const qsizetype n = frames.size();
    if (n < 3)
        return {};
    const double start = high(frames.first().frame);
    const double end = low(frames.last().frame);
    double sizes = 0;
    for (qsizetype i = 1; i < n - 1; ++i)
        sizes += extent(frames[i].frame);
    // There is one gap fewer than there are frames. Spans 0–50, 10–60 and 60–100 leave 10 for an
    // inner size of 50, so the gap is -20 and the inner frame starts at 30, overlapping each
    // neighbour by 20.
    const double gap = (end - start - sizes) / double(n - 1);
    double p = start + gap;
    QList<CanvasAlignment::Target> result;
    for (qsizetype i = 1; i < n - 1; ++i) {
        const QRectF &f = frames[i].frame;
        result.append(horizontal ? CanvasAlignment::Target{frames[i].id, p, f.y()}
                                 : CanvasAlignment::Target{frames[i].id, f.x(), p});
        p += extent(f) + gap;
    }
    return result;
}

} // namespace

QList<CanvasAlignment::Target> CanvasAlignment::targets(AlignmentAction action, const QList<Frame> &frames)
{
    if (frames.size() < alignmentMinimumCount(action))
        return {};
    const QList<Target> candidates =
        alignmentIsDistribution(action) ? distributedOrigins(action == AlignmentAction::DistributeHorizontally, frames)
                               : alignedOrigins(action, frames);
    QHash<QString, QPointF> origins;
    for (const Frame &frame : frames) {
        if (!origins.contains(frame.id))
            origins.insert(frame.id, frame.frame.topLeft());
    }
    QList<Target> moves;
    for (const Target &candidate : candidates) {
        const auto origin = origins.constFind(candidate.id);
        if (origin == origins.cend())
            continue;
        if (std::abs(candidate.x - origin->x()) > 0.01 || std::abs(candidate.y - origin->y()) > 0.01)
            moves.append(candidate);
    }
    return moves;
}

} // namespace zelvo
