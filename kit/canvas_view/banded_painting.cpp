#include "kit/canvas_view/banded_painting.h"

#include "kit/canvas_view/device_pixels.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

namespace zelvo {

namespace {

// The engine splits a fill of 96 spans or more over the pool; a piece of at most this many stays here.
constexpr int bandedSpansPerFill = 88;
// Rows of an image drawn scaled: a partial pixel at each end and the run between.
constexpr int bandedImageRows = bandedSpansPerFill / 3;
// Rows of the fully covered middle filled without smoothing: one span each.
constexpr int bandedMiddleRows = 64;

/// Where a rounded rectangle's straight sides lie in device pixels, as the engine places them.
struct BandedSides
{
    double left = 0;   // the left side's x
    double right = 0;  // the right side's x
    double top = 0;    // where the left side leaves the top corner
    double bottom = 0; // where it meets the bottom corner
};

/// The two vertical sides of `outline` mapped through `device` (which only scales and moves), each computed as
/// the engine maps a point; nothing unless there are exactly two and each is vertical to the last bit.
std::optional<BandedSides> bandedSidesOf(const QPainterPath &outline, const QTransform &device)
{
    std::vector<std::pair<double, std::pair<double, double>>> sides; // x, (y from, y to)
    for (int i = 1; i < outline.elementCount(); ++i) {
        const QPainterPath::Element &to = outline.elementAt(i);
        if (to.type != QPainterPath::LineToElement)
            continue;
        const QPainterPath::Element &from = outline.elementAt(i - 1);
        const double x0 = from.x * device.m11() + device.dx();
        const double x1 = to.x * device.m11() + device.dx();
        const double y0 = from.y * device.m22() + device.dy();
        const double y1 = to.y * device.m22() + device.dy();
        if (y0 == y1)
            continue;
        if (x0 != x1)
            return std::nullopt;
        sides.push_back({x0, {std::min(y0, y1), std::max(y0, y1)}});
    }
    if (sides.size() != 2 || sides[0].second != sides[1].second)
        return std::nullopt;
    if (sides[0].first > sides[1].first)
        std::swap(sides[0], sides[1]);
    return BandedSides{sides[0].first, sides[1].first, sides[0].second.first, sides[0].second.second};
}

/// Runs `paint` clipped to device rows [top, bottom) and columns [left, right), in the painter's own coordinates.
template<typename Paint>
void bandedClippedToRows(QPainter &painter, int left, int right, int top, int bottom, Paint &&paint)
{
    painter.save();
    const QTransform world = painter.worldTransform();
    paintInDevicePixels(painter);
    painter.setClipRect(QRect(left, top, right - left, bottom - top), Qt::IntersectClip);
    painter.setWorldTransform(world);
    paint();
    painter.restore();
}

/// Cuts the rows [from, to) into bands whose estimated spans stay under the limit; `spans(row)` estimates a row.
template<typename Spans>
std::vector<std::pair<int, int>> bandedRows(int from, int to, Spans &&spans)
{
    std::vector<std::pair<int, int>> bands;
    int start = from;
    int sum = 0;
    for (int row = from; row < to; ++row) {
        const int count = spans(row);
        if (row > start && sum + count > bandedSpansPerFill) {
            bands.push_back({start, row});
            start = row;
            sum = 0;
        }
        sum += count;
    }
    if (start < to)
        bands.push_back({start, to});
    return bands;
}

/// Runs `paint`, which covers `target` (a partial pixel at each end of a row and the run between), once for each band
/// of device rows it spans when the painter only scales and moves; at once otherwise.
template<typename Paint>
void paintRectInRowBands(QPainter &painter, const QRectF &target, Paint &&paint)
{
    const QTransform device = painter.deviceTransform();
    const QRectF mapped = device.mapRect(target);
    if (device.type() > QTransform::TxScale || mapped.height() <= bandedImageRows) {
        paint();
        return;
    }
    const int left = int(std::floor(mapped.left())) - 1;
    const int right = int(std::ceil(mapped.right())) + 1;
    const int bottom = int(std::ceil(mapped.bottom()));
    for (int top = int(std::floor(mapped.top())); top < bottom; top += bandedImageRows)
        bandedClippedToRows(painter, left, right, top, std::min(top + bandedImageRows, bottom), paint);
}

} // namespace

bool fillRoundedInBands(QPainter &painter, const QPainterPath &outline, const QRectF &rect, qreal cornerRadius,
                        const QColor &color)
{
    const QTransform device = painter.deviceTransform();
    if (!painter.testRenderHint(QPainter::Antialiasing) || device.type() > QTransform::TxScale || device.m11() <= 0
        || device.m22() <= 0 || cornerRadius <= 0 || rect.isEmpty())
        return false;
    const std::optional<BandedSides> sides = bandedSidesOf(outline, device);
    if (!sides)
        return false;
    const QRectF bounds = device.mapRect(outline.controlPointRect());
    const int clipLeft = int(std::floor(bounds.left())) - 1;
    const int clipRight = int(std::ceil(bounds.right())) + 1;
    const int firstRow = int(std::floor(bounds.top()));
    const int lastRow = int(std::ceil(bounds.bottom()));
    // Rows below the top corners' end and above the bottom corners' start hold only the two sides.
    const int middleTop = int(std::ceil(sides->top));
    const int middleBottom = int(std::floor(sides->bottom));
    const int innerLeft = int(std::ceil(sides->left));
    const int innerRight = int(std::floor(sides->right));
    if (middleBottom <= middleTop || innerRight <= innerLeft || middleTop < firstRow || middleBottom > lastRow)
        return false;
    const QRectF deviceRect = device.mapRect(rect);
    const double rx = cornerRadius * device.m11();
    const double ry = cornerRadius * device.m22();
    // A corner row: the partial pixels the arc crosses in it at both ends, the runs beside them and the middle.
    const auto arcOffset = [rx, ry](double intoCorner) {
        const double t = std::clamp(1 - intoCorner / ry, 0.0, 1.0);
        return rx * (1 - std::sqrt(std::max(0.0, 1 - t * t)));
    };
    const auto cornerSpans = [&](double distanceFromEdge) {
        const double extent = std::abs(arcOffset(distanceFromEdge) - arcOffset(distanceFromEdge + 1));
        return 2 * (int(std::ceil(extent)) + 3) + 1;
    };
    const auto fillOutline = [&] { painter.fillPath(outline, color); };
    for (const auto &[top, bottom] :
         bandedRows(firstRow, middleTop, [&](int row) { return cornerSpans(row - deviceRect.top()); }))
        bandedClippedToRows(painter, clipLeft, clipRight, top, bottom, fillOutline);
    for (const auto &[top, bottom] :
         bandedRows(middleBottom, lastRow, [&](int row) { return cornerSpans(deviceRect.bottom() - row - 1); }))
        bandedClippedToRows(painter, clipLeft, clipRight, top, bottom, fillOutline);

    painter.save();
    paintInDevicePixels(painter);
    // The fully covered middle blends each pixel as a smoothed fill covering it whole would.
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int top = middleTop; top < middleBottom; top += bandedMiddleRows) {
        const int rows = std::min(bandedMiddleRows, middleBottom - top);
        painter.fillRect(QRect(innerLeft, top, innerRight - innerLeft, rows), color);
    }
    // The partial columns of the sides, where the outline's own sides cross them.
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool leftPartial = sides->left < innerLeft;
    const bool rightPartial = sides->right > innerRight;
    const int sideRows = bandedSpansPerFill / 2;
    for (int top = middleTop; (leftPartial || rightPartial) && top < middleBottom; top += sideRows) {
        const int bottom = std::min(top + sideRows, middleBottom);
        QPainterPath columns;
        if (leftPartial)
            columns.addRect(QRectF(QPointF(sides->left, top), QPointF(innerLeft, bottom)));
        if (rightPartial)
            columns.addRect(QRectF(QPointF(innerRight, top), QPointF(sides->right, bottom)));
        painter.fillPath(columns, color);
    }
    painter.restore();
    return true;
}

void drawImageInBands(QPainter &painter, const QRectF &target, const QImage &image, const QRectF &source)
{
    paintRectInRowBands(painter, target, [&] { painter.drawImage(target, image, source); });
}

void fillRectInBands(QPainter &painter, const QRectF &rect, const QColor &color)
{
    paintRectInRowBands(painter, rect, [&] { painter.fillRect(rect, color); });
}

void drawTurnedPixmapInBands(QPainter &painter, const QPointF &at, const QPixmap &pixmap)
{
    const QTransform device = painter.deviceTransform();
    const QPolygonF corners = device.map(QPolygonF(QRectF(at, pixmap.deviceIndependentSize())));
    const QRectF mapped = corners.boundingRect();
    if (device.type() != QTransform::TxRotate || pixmap.isNull() || mapped.height() <= bandedImageRows) {
        painter.drawPixmap(at, pixmap);
        return;
    }
    // A row holds a span for each partial pixel its edges cross (their coverage differs) and one for the run
    // between each pair: an edge crossing a row crosses as many columns as it runs sideways within the row.
    const auto spans = [&corners](int row) {
        int count = 1;
        for (int i = 0; i < 4; ++i) {
            const QPointF a = corners[i];
            const QPointF b = corners[(i + 1) % 4];
            const double top = std::max(double(row), std::min(a.y(), b.y()));
            const double bottom = std::min(double(row + 1), std::max(a.y(), b.y()));
            if (bottom < top)
                continue;
            const double dy = b.y() - a.y();
            const double run = dy == 0 ? std::abs(b.x() - a.x()) : std::abs((b.x() - a.x()) / dy) * (bottom - top);
            count += int(std::ceil(run)) + 3;
        }
        return count;
    };
    const int left = int(std::floor(mapped.left())) - 1;
    const int right = int(std::ceil(mapped.right())) + 1;
    const int first = int(std::floor(mapped.top()));
    const int last = int(std::ceil(mapped.bottom()));
    for (const auto &[top, bottom] : bandedRows(first, last, spans))
        bandedClippedToRows(painter, left, right, top, bottom, [&] { painter.drawPixmap(at, pixmap); });
}

} // namespace zelvo
