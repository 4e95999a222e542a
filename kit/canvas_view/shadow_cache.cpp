#include "kit/canvas_view/shadow_cache.h"

#include "kit/canvas_view/banded_painting.h"
#include "kit/canvas_view/device_pixels.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <vector>

namespace zelvo::ShadowCache {

namespace {

struct Key
{
    int blur;
    int corner;
    int alpha;
    friend bool operator==(const Key &, const Key &) = default;
};

size_t qHash(const Key &key, size_t seed = 0)
{
    return qHashMulti(seed, key.blur, key.corner, key.alpha);
}

// Three box blurs of the alpha channel approximate a Gaussian of the given radius.
void blurAlpha(QImage &image, int radius)
{
    if (radius <= 0)
        return;
    const int w = image.width();
    const int h = image.height();
    std::vector<int> line(size_t(qMax(w, h)));
    const int box = qMax(1, radius / 2);
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            auto *row = reinterpret_cast<QRgb *>(image.scanLine(y));
            for (int x = 0; x < w; ++x)
                line[size_t(x)] = qAlpha(row[x]);
            int sum = 0;
            for (int x = -box; x <= box; ++x)
                sum += line[size_t(qBound(0, x, w - 1))];
            for (int x = 0; x < w; ++x) {
                row[x] = qRgba(0, 0, 0, sum / (2 * box + 1));
                sum += line[size_t(qMin(w - 1, x + box + 1))] - line[size_t(qMax(0, x - box))];
            }
        }
        for (int x = 0; x < w; ++x) {
            for (int y = 0; y < h; ++y)
                line[size_t(y)] = qAlpha(reinterpret_cast<const QRgb *>(image.constScanLine(y))[x]);
            int sum = 0;
            for (int y = -box; y <= box; ++y)
                sum += line[size_t(qBound(0, y, h - 1))];
            for (int y = 0; y < h; ++y) {
                reinterpret_cast<QRgb *>(image.scanLine(y))[x] = qRgba(0, 0, 0, sum / (2 * box + 1));
                sum += line[size_t(qMin(h - 1, y + box + 1))] - line[size_t(qMax(0, y - box))];
            }
        }
    }
}

QHash<Key, QImage> &cache()
{
    static QHash<Key, QImage> images;
    return images;
}

// A square with the rounded shape in the middle: margin = blur, then the corner, one stretchable pixel, corner,
// margin. Premultiplied black only, so the alpha channel alone carries it.
const QImage &slices(const Key &key)
{
    auto it = cache().find(key);
    if (it != cache().end())
        return *it;
    const int margin = key.blur;
    const int side = 2 * margin + 2 * key.corner + 1;
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(margin, margin, side - 2 * margin, side - 2 * margin), key.corner, key.corner);
        painter.fillPath(path, QColor(0, 0, 0, key.alpha));
    }
    blurAlpha(image, key.blur);
    image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return *cache().insert(key, image);
}

/// One turned shadow: the nine-piece key, the rectangle and the offset in 1/64 points, the turn in 1/65536.
struct TurnedKey
{
    Key pieces;
    qint64 x, y, w, h, offsetY;
    qint64 m11, m12, m21, m22;
    friend bool operator==(const TurnedKey &, const TurnedKey &) = default;
};

size_t qHash(const TurnedKey &key, size_t seed = 0)
{
    return qHashMulti(seed, qHash(key.pieces), key.x, key.y, key.w, key.h, key.offsetY, key.m11, key.m12, key.m21,
                      key.m22);
}

qint64 shadowFixed(qreal v, qreal unit)
{
    return qint64(std::llround(v * unit));
}

QHash<TurnedKey, QImage> &turnedCache()
{
    static QHash<TurnedKey, QImage> images;
    return images;
}

/// Turned shadows kept at most: a lift animates the turn and the alpha, so each of its frames brings one more.
constexpr qsizetype maxTurnedShadows = 48;

} // namespace

void paint(QPainter &painter, const QRectF &rect, qreal cornerRadius, qreal offsetY, qreal blur, qreal alpha)
{
    if (rect.isEmpty() || alpha <= 0 || !std::isfinite(rect.width()) || !std::isfinite(rect.height()))
        return;
    const Key key{qBound(0, int(std::lround(blur)), 64), qBound(0, int(std::lround(cornerRadius)), 64),
                  qBound(1, int(std::lround(alpha * 255)), 255)};
    const QImage &image = slices(key);
    const int m = key.blur;
    const int c = key.corner;
    const qreal edge = m + c; // source slice width of a corner piece
    const QRectF outer = rect.translated(0, offsetY).adjusted(-m, -m, m, m);
    const qreal midW = qMax(0.0, outer.width() - 2 * edge);
    const qreal midH = qMax(0.0, outer.height() - 2 * edge);
    const qreal xs[] = {outer.left(), outer.left() + edge, outer.left() + edge + midW};
    const qreal ys[] = {outer.top(), outer.top() + edge, outer.top() + edge + midH};
    const qreal ws[] = {edge, midW, edge};
    const qreal hs[] = {edge, midH, edge};
    const qreal sx[] = {0, edge, edge + 1};
    const qreal sws[] = {edge, 1, edge};
    // The middle piece stretches the one pixel at the centre, whatever the filtering samples of it: an antialiased fill
    // of its colour covers the same pixels alike, where a filtered stretch samples the image for each pixel of the
    // whole inside (a lifted group's). Without antialiasing the two round the piece's edges apart: it stays an image.
    const QRgb centre = reinterpret_cast<const QRgb *>(image.constScanLine(int(edge)))[int(edge)];
    const bool fillsMiddle = painter.testRenderHint(QPainter::Antialiasing);
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (ws[col] <= 0 || hs[row] <= 0)
                continue;
            if (row == 1 && col == 1 && fillsMiddle) {
                fillRectInBands(painter, QRectF(xs[col], ys[row], ws[col], hs[row]), QColor(0, 0, 0, qAlpha(centre)));
                continue;
            }
            drawImageInBands(painter, QRectF(xs[col], ys[row], ws[col], hs[row]), image,
                             QRectF(sx[col], sx[row], sws[col], sws[row]));
        }
    }
}

void paintTurned(QPainter &painter, const QRectF &rect, qreal cornerRadius, qreal offsetY, qreal blur, qreal alpha)
{
    if (rect.isEmpty() || alpha <= 0 || !std::isfinite(rect.width()) || !std::isfinite(rect.height())
        || !std::isfinite(offsetY))
        return;
    const QTransform device = painter.deviceTransform();
    const QTransform turn(device.m11(), device.m12(), device.m21(), device.m22(), 0, 0);
    const Key pieces{qBound(0, int(std::lround(blur)), 64), qBound(0, int(std::lround(cornerRadius)), 64),
                     qBound(1, int(std::lround(alpha * 255)), 255)};
    const int m = pieces.blur;
    const QRectF covered = turn.mapRect(rect.translated(0, offsetY).adjusted(-m, -m, m, m));
    if (device.type() > QTransform::TxShear || !device.isInvertible() || covered.width() > 4096
        || covered.height() > 4096) {
        paint(painter, rect, cornerRadius, offsetY, blur, alpha);
        return;
    }
    const TurnedKey key{pieces,
                        shadowFixed(rect.x(), 64),
                        shadowFixed(rect.y(), 64),
                        shadowFixed(rect.width(), 64),
                        shadowFixed(rect.height(), 64),
                        shadowFixed(offsetY, 64),
                        shadowFixed(turn.m11(), 65536),
                        shadowFixed(turn.m12(), 65536),
                        shadowFixed(turn.m21(), 65536),
                        shadowFixed(turn.m22(), 65536)};
    // The image's top left pixel is where the turned shadow's top left falls, taken down to whole pixels.
    const QPointF origin(std::floor(covered.left()), std::floor(covered.top()));
    auto it = turnedCache().find(key);
    if (it == turnedCache().end()) {
        if (turnedCache().size() >= maxTurnedShadows)
            turnedCache().clear();
        QImage image(int(std::ceil(covered.right() - origin.x())) + 1, int(std::ceil(covered.bottom() - origin.y())) + 1,
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter composer(&image);
            composer.setRenderHint(QPainter::SmoothPixmapTransform);
            composer.setTransform(turn * QTransform::fromTranslate(-origin.x(), -origin.y()));
            paint(composer, rect, cornerRadius, offsetY, blur, alpha);
        }
        it = turnedCache().insert(key, image);
    }
    // Where the painter puts the shadow's origin, in device pixels, to the nearest whole pixel.
    const QPoint at = (origin + QPointF(device.dx(), device.dy())).toPoint();
    painter.save();
    paintInDevicePixels(painter);
    // Cut to the image, the window's clip is one rectangle away from the islands' edges: the copy keeps off the
    // engine's general path, which hands a lifted card's tall shadow to the thread pool.
    painter.setClipRect(QRect(at, it->size()), Qt::IntersectClip);
    painter.drawImage(at, *it);
    painter.restore();
}

int cachedImageCount()
{
    return int(cache().size());
}

} // namespace zelvo::ShadowCache
