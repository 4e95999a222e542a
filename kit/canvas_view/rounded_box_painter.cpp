#include "kit/canvas_view/rounded_box_painter.h"

#include <QHash>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <memory>
#include <vector>

namespace zelvo::RoundedBoxPainter {

namespace {

// Larger corners are rare (a huge zoom) and take the path.
constexpr int maxDepth = 96;
// Zooming walks through many radii; past this many corner sets the cache starts again.
constexpr int maxCachedCorners = 384;

struct Key
{
    int radius;
    int borderEighths; // border width in eighths of a device pixel
    QRgb fill;
    QRgb border;
    friend bool operator==(const Key &, const Key &) = default;
};

size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.radius, key.borderEighths, key.fill, key.border);
}

/// A stretch of equal pixels across a straight edge strip, counted from the box's outer edge inwards.
struct Run
{
    int offset;
    int length;
    QColor color;
};

/// One box look at one device radius: the drawn box of side 2·depth + 1 (corners, and one straight pixel between
/// them on each side), and the straight strips read off it as runs of equal pixels.
struct Corners
{
    int depth = 0;
    QImage image;
    std::vector<Run> top, bottom, left, right;
    QColor center;
};

QColor colorOf(QRgb premultiplied)
{
    return QColor::fromRgba(qUnpremultiply(premultiplied));
}

/// Runs of equal pixels along `count` pixels read by `at(i)`, i counted from the outer edge.
template <class At>
std::vector<Run> runsOf(int count, At at)
{
    std::vector<Run> runs;
    for (int i = 0; i < count;) {
        const QRgb pixel = at(i);
        int end = i + 1;
        while (end < count && at(end) == pixel)
            ++end;
        if (qAlpha(pixel) > 0)
            runs.push_back({i, end - i, colorOf(pixel)});
        i = end;
    }
    return runs;
}

std::shared_ptr<const Corners> makeCorners(const Key &key, int depth)
{
    auto corners = std::make_shared<Corners>();
    corners->depth = depth;
    const int side = 2 * depth + 1;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        // The same drawing as a part's background and border, at device scale.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 0, side, side);
        QPainterPath outline;
        if (key.radius > 0)
            outline.addRoundedRect(box, key.radius, key.radius);
        else
            outline.addRect(box);
        painter.fillPath(outline, QColor::fromRgba(key.fill));
        if (key.borderEighths > 0) {
            const qreal width = key.borderEighths / 8.0;
            const qreal inset = width / 2;
            const QRectF inner = box.adjusted(inset, inset, -inset, -inset);
            const qreal radius = qMax(0.0, key.radius - inset);
            QPainterPath ring;
            if (radius > 0)
                ring.addRoundedRect(inner, radius, radius);
            else
                ring.addRect(inner);
            painter.setPen(QPen(QColor::fromRgba(key.border), width));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(ring);
        }
    }
    const auto pixel = [&image](int x, int y) { return reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]; };
    corners->top = runsOf(depth, [&](int i) { return pixel(depth, i); });
    corners->bottom = runsOf(depth, [&](int i) { return pixel(depth, side - 1 - i); });
    corners->left = runsOf(depth, [&](int i) { return pixel(i, depth); });
    corners->right = runsOf(depth, [&](int i) { return pixel(side - 1 - i, depth); });
    corners->center = colorOf(pixel(depth, depth));
    corners->image = std::move(image);
    return corners;
}

QHash<Key, std::shared_ptr<const Corners>> &cache()
{
    static QHash<Key, std::shared_ptr<const Corners>> corners;
    return corners;
}

const Corners &cornersFor(const Key &key, int depth)
{
    auto it = cache().constFind(key);
    if (it != cache().cend())
        return **it;
    if (cache().size() >= maxCachedCorners)
        cache().clear();
    return **cache().insert(key, makeCorners(key, depth));
}

} // namespace

bool paint(QPainter &painter, const QRectF &rect, qreal radius, const QColor &fill, const QColor &border,
           qreal borderWidth)
{
    // Only the world transform is replaced below; a window-to-viewport mapping would stay in the way.
    if (painter.viewTransformEnabled() && painter.window() != painter.viewport())
        return false;
    const QTransform device = painter.deviceTransform();
    if (device.type() > QTransform::TxScale)
        return false;
    const qreal scale = device.m11();
    if (scale <= 0 || std::abs(device.m22() - scale) > 1e-9 * scale)
        return false;
    // Device pixels are reached through the device's own ratio; only whole ratios map back exactly.
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    if (ratio < 1 || ratio != std::floor(ratio))
        return false;
    const QRectF mapped = device.mapRect(rect);
    if (!std::isfinite(mapped.left()) || !std::isfinite(mapped.top()) || !std::isfinite(mapped.right())
        || !std::isfinite(mapped.bottom()))
        return false;
    const int left = int(std::lround(mapped.left()));
    const int top = int(std::lround(mapped.top()));
    const int width = int(std::lround(mapped.right())) - left;
    const int height = int(std::lround(mapped.bottom())) - top;
    if (width <= 0 || height <= 0)
        return true;

    const bool bordered = border.alpha() > 0 && borderWidth > 0;
    const int borderEighths = bordered ? int(std::lround(borderWidth * scale * 8)) : 0;
    const int cornerRadius =
        int(std::lround(qMax(0.0, qMin(radius * scale, qMin(mapped.width(), mapped.height()) / 2))));
    const int depth = qMax(cornerRadius, (borderEighths + 7) / 8);
    if (depth > maxDepth || 2 * depth > width || 2 * depth > height)
        return false;
    if (fill.alpha() == 0 && borderEighths == 0)
        return true;

    painter.save();
    painter.setWorldTransform(QTransform::fromScale(1 / ratio, 1 / ratio));
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (depth == 0) {
        painter.fillRect(QRect(left, top, width, height), fill);
        painter.restore();
        return true;
    }
    const Corners &corners =
        cornersFor({cornerRadius, borderEighths, fill.rgba(), borderEighths > 0 ? border.rgba() : 0}, depth);
    const int right = left + width;   // exclusive
    const int bottom = top + height;  // exclusive
    const int d = depth;
    painter.drawImage(QPoint(left, top), corners.image, QRect(0, 0, d, d));
    painter.drawImage(QPoint(right - d, top), corners.image, QRect(d + 1, 0, d, d));
    painter.drawImage(QPoint(left, bottom - d), corners.image, QRect(0, d + 1, d, d));
    painter.drawImage(QPoint(right - d, bottom - d), corners.image, QRect(d + 1, d + 1, d, d));
    const int midWidth = width - 2 * d;
    const int midHeight = height - 2 * d;
    if (midWidth > 0) {
        for (const Run &run : corners.top)
            painter.fillRect(QRect(left + d, top + run.offset, midWidth, run.length), run.color);
        for (const Run &run : corners.bottom)
            painter.fillRect(QRect(left + d, bottom - run.offset - run.length, midWidth, run.length), run.color);
    }
    if (midHeight > 0) {
        for (const Run &run : corners.left)
            painter.fillRect(QRect(left + run.offset, top + d, run.length, midHeight), run.color);
        for (const Run &run : corners.right)
            painter.fillRect(QRect(right - run.offset - run.length, top + d, run.length, midHeight), run.color);
    }
    if (midWidth > 0 && midHeight > 0 && corners.center.alpha() > 0)
        painter.fillRect(QRect(left + d, top + d, midWidth, midHeight), corners.center);
    painter.restore();
    return true;
}

int cachedCornerCount()
{
    return int(cache().size());
}

void clear()
{
    cache().clear();
}

} // namespace zelvo::RoundedBoxPainter
