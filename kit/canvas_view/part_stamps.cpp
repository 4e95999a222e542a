#include "kit/canvas_view/part_stamps.h"

#include "kit/canvas_view/device_pixels.h"
#include "kit/canvas_view/layer_part.h"

#include <QImage>
#include <QPainter>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <vector>

namespace zelvo {

namespace {

/// Everything a plain part's pixels depend on: the scale, where its top left falls within the stamp (the device
/// pixel's fraction, a margin in), its size and look, and whether the painter smooths.
struct PartStampKey
{
    qreal scaleX = 0;
    qreal scaleY = 0;
    qreal phaseX = 0;
    qreal phaseY = 0;
    qreal width = 0;
    qreal height = 0;
    qreal opacity = 0;
    qreal cornerRadius = 0;
    qreal borderWidth = 0;
    QRgb background = 0;
    QRgb borderColor = 0;
    bool topCornersOnly = false;
    bool bottomCornersOnly = false;
    bool antialiased = false;
    friend bool operator==(const PartStampKey &, const PartStampKey &) = default;
};

struct PartStamp
{
    PartStampKey key;
    QImage image;
};

/// Most recently used first; a handful of looks (selected, peer, dock, at the zoom of the moment) is all a frame shows.
struct PartStampShelf
{
    std::vector<PartStamp> stamps;
    int renders = 0;
};

constexpr std::size_t partStampsKept = 8;
/// A stamp larger than this (a card at a deep zoom) is not worth its bytes: the part is painted as it is.
constexpr qint64 partStampMostPixels = 1024 * 1024;
/// What the shelf of one thread holds at most, beyond its newest stamp (8 MB).
constexpr qint64 partStampShelfMostPixels = 2 * 1024 * 1024;
/// Room beyond the part's device rectangle on each side, for the smoothing of its edges.
constexpr int partStampMargin = 2;

PartStampShelf &partStampShelf()
{
    thread_local PartStampShelf shelf;
    return shelf;
}

bool partIsPlain(const LayerPart &part)
{
    return (part.text.isEmpty() || part.textColor.alpha() == 0) && !(part.image && !part.image->isNull());
}

/// The stamp for `key`, drawn when the shelf has none, and moved to the front.
const QImage &partStampFor(const PartStampKey &key, QSize size, const LayerPart &part, const TextMeasurer &measurer)
{
    PartStampShelf &shelf = partStampShelf();
    const auto found = std::find_if(shelf.stamps.begin(), shelf.stamps.end(),
                                    [&key](const PartStamp &stamp) { return stamp.key == key; });
    if (found != shelf.stamps.end()) {
        std::rotate(shelf.stamps.begin(), found, std::next(found));
        return shelf.stamps.front().image;
    }
    PartStamp fresh;
    fresh.key = key;
    fresh.image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    fresh.image.fill(Qt::transparent);
    {
        QPainter stamp(&fresh.image);
        stamp.setRenderHint(QPainter::Antialiasing, key.antialiased);
        stamp.setTransform(QTransform(key.scaleX, 0, 0, key.scaleY, key.phaseX, key.phaseY));
        LayerPart atOrigin = part;
        atOrigin.frame = QRectF(0, 0, key.width, key.height);
        atOrigin.paint(stamp, measurer);
    }
    ++shelf.renders;
    if (shelf.stamps.size() >= partStampsKept)
        shelf.stamps.pop_back();
    shelf.stamps.insert(shelf.stamps.begin(), std::move(fresh));
    // The least used go first once the shelf holds more pixels than a few large stamps.
    qint64 pixels = 0;
    for (std::size_t i = 0; i < shelf.stamps.size(); ++i) {
        pixels += qint64(shelf.stamps[i].image.width()) * shelf.stamps[i].image.height();
        if (i > 0 && pixels > partStampShelfMostPixels) {
            shelf.stamps.resize(i);
            break;
        }
    }
    return shelf.stamps.front().image;
}

} // namespace

void paintPartStamped(QPainter &painter, const LayerPart &part, const TextMeasurer &measurer, QPointF origin)
{
    if (!part.visible() || part.opacity <= 0 || part.frame.width() <= 0 || part.frame.height() <= 0)
        return;
    const QTransform device = painter.deviceTransform();
    if (!partIsPlain(part) || device.type() > QTransform::TxScale || device.m11() <= 0 || device.m22() <= 0
        || painter.compositionMode() != QPainter::CompositionMode_SourceOver || painter.opacity() < 1) {
        part.paint(painter, measurer, origin);
        return;
    }
    const QRectF rect = part.frame.translated(origin);
    // The stamp's pixels start a margin before the device pixel that holds the part's top left; its size follows from
    // the key alone, so every part that finds it lands the same pixels.
    const QPointF topLeft = device.map(rect.topLeft());
    const QPoint corner(int(std::floor(topLeft.x())) - partStampMargin, int(std::floor(topLeft.y())) - partStampMargin);
    PartStampKey key;
    key.scaleX = device.m11();
    key.scaleY = device.m22();
    key.phaseX = topLeft.x() - corner.x();
    key.phaseY = topLeft.y() - corner.y();
    key.width = rect.width();
    key.height = rect.height();
    const QSize size(int(std::ceil(key.phaseX + key.width * key.scaleX)) + partStampMargin,
                     int(std::ceil(key.phaseY + key.height * key.scaleY)) + partStampMargin);
    if (qint64(size.width()) * size.height() > partStampMostPixels) {
        part.paint(painter, measurer, origin);
        return;
    }
    key.opacity = part.opacity;
    key.cornerRadius = part.cornerRadius;
    key.borderWidth = part.borderWidth;
    key.background = part.background.rgba();
    key.borderColor = part.borderColor.rgba();
    key.topCornersOnly = part.topCornersOnly;
    key.bottomCornersOnly = part.bottomCornersOnly;
    key.antialiased = painter.testRenderHint(QPainter::Antialiasing);
    const QImage &stamp = partStampFor(key, size, part, measurer);
    Q_ASSERT(stamp.size() == size);
    painter.save();
    paintInDevicePixels(painter);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(corner, stamp);
    painter.restore();
}

int partStampRenderCount()
{
    return partStampShelf().renders;
}

} // namespace zelvo
