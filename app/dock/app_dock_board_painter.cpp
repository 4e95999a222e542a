#include "app/dock/app_dock_board_painter.h"

#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/design_tokens_metrics.h"
#include "kit/vocabulary/view_style.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zelvo {

namespace {

/// Sub-pixel offsets a piece's edge is drawn at: at most 1/64 of a pixel from where it lies.
constexpr int kBoardPhaseSteps = 32;
/// The radius of the accent ring.
constexpr qreal kBoardRingRadius = 14;
/// How far into the board its rounded ends reach, in points, with a pixel to spare.
constexpr qreal kBoardEndReach = std::max(DesignTokens::Metrics::radiusIsland, kBoardRingRadius) + 1;
/// The width of the straight middle's picture, in device pixels; wider boards copy it more than once.
constexpr int kBoardMiddlePixels = 256;
/// Rows of a piece filled at once: so few spans per fill that the raster engine fills them on the calling thread.
constexpr int kBoardPieceBandRows = 16;
/// Pictures kept before the cache starts afresh (each look, height and scale needs some 70).
constexpr qsizetype kBoardMostPieces = 512;

/// The scale of a painter that only translates and scales alike in both directions; none for any other.
std::optional<qreal> boardEvenScale(const QTransform &transform)
{
    const qreal scale = transform.m11();
    if (transform.type() > QTransform::TxScale || scale <= 0 || !qFuzzyCompare(scale, transform.m22()))
        return std::nullopt;
    return scale;
}

/// Copies pictures onto the painter's device at whole device pixels. While it lives the painter draws in device
/// pixels divided by the scale: a picture placed through a fractional translation of the painter would be resampled.
class BoardDevicePixelPainting
{
public:
    BoardDevicePixelPainting(QPainter &painter, qreal scale) : m_painter(painter), m_scale(scale)
    {
        m_painter.save();
        m_painter.resetTransform();
        // What remains maps to the device as the device itself scales, offset by where the painter paints on it.
        const QTransform base = m_painter.deviceTransform();
        m_origin = QPointF(base.dx(), base.dy());
        m_painter.setWorldTransform(QTransform::fromScale(scale / base.m11(), scale / base.m22()));
    }
    ~BoardDevicePixelPainting() { m_painter.restore(); }
    BoardDevicePixelPainting(const BoardDevicePixelPainting &) = delete;
    BoardDevicePixelPainting &operator=(const BoardDevicePixelPainting &) = delete;

    /// `picture` (its pixels device pixels: its device pixel ratio the scale), or its first `columns`, with its
    /// top left corner at the device pixel (x, y).
    void draw(int x, int y, const QImage &picture, int columns = -1)
    {
        const QPointF at((x - m_origin.x()) / m_scale, (y - m_origin.y()) / m_scale);
        if (columns < 0 || columns >= picture.width()) {
            m_painter.drawImage(at, picture);
            return;
        }
        m_painter.drawImage(QRectF(at, QSizeF(columns, picture.height()) / m_scale), picture,
                            QRectF(0, 0, columns, picture.height()));
    }

private:
    QPainter &m_painter;
    qreal m_scale;
    QPointF m_origin;
};

} // namespace

void AppDockBoardPainter::paintBoardDirectly(QPainter &painter, const QRectF &rect, const Look &look)
{
    namespace C = DesignTokens::Colors;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    ViewStyle::paintIsland(painter, rect, ViewStyle::islandContainer(), look.appearance);
    if (look.brightened)
        painter.fillPath(ViewStyle::islandPath(rect, ViewStyle::islandContainer().shape),
                         QColor(255, 255, 255, int(255 * 0.06)));
    if (look.targeted) {
        painter.setPen(QPen(C::accent().resolve(look.appearance), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(rect.adjusted(0.75, 0.75, -0.75, -0.75), kBoardRingRadius, kBoardRingRadius);
    }
    painter.restore();
}

void AppDockBoardPainter::paintDividerDirectly(QPainter &painter, const QRectF &rect, Appearance appearance)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(DesignTokens::Colors::hairline().resolve(appearance));
    painter.drawRoundedRect(rect, 1, 1);
    painter.restore();
}

AppDockBoardPainter::Alignment AppDockBoardPainter::aligned(qreal devicePosition)
{
    const qreal whole = std::floor(devicePosition);
    Alignment alignment{int(whole), qRound((devicePosition - whole) * kBoardPhaseSteps)};
    if (alignment.phase == kBoardPhaseSteps) {
        ++alignment.pixel;
        alignment.phase = 0;
    }
    return alignment;
}

QImage AppDockBoardPainter::piece(const PieceKey &key, const QSize &pixels, const QRectF &shapeRect, qreal scale,
                                  const QRect &kept)
{
    if (const auto found = m_pieces.constFind(key); found != m_pieces.constEnd())
        return *found;
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(scale);
    {
        QPainter painter(&image);
        const QRectF shape(shapeRect.topLeft() / scale, shapeRect.size() / scale);
        // Band by band: a fill of the whole piece would have the raster engine split it over its helper threads.
        for (int row = 0; row < pixels.height(); row += kBoardPieceBandRows) {
            painter.setClipRect(QRectF(0, row / scale, pixels.width() / scale, kBoardPieceBandRows / scale));
            if (key.piece == Piece::Divider)
                paintDividerDirectly(painter, shape, key.look.appearance);
            else
                paintBoardDirectly(painter, shape, key.look);
        }
    }
    if (!kept.isNull())
        image = image.copy(kept);
    ++m_picturesDrawn;
    if (m_pieces.size() >= kBoardMostPieces)
        m_pieces.clear();
    m_pieces.insert(key, image);
    return image;
}

void AppDockBoardPainter::paintBoard(QPainter &painter, const QRectF &rect, const Look &look)
{
    const QTransform transform = painter.deviceTransform();
    const std::optional<qreal> even = boardEvenScale(transform);
    if (!even) {
        paintBoardDirectly(painter, rect, look);
        return;
    }
    const qreal scale = *even;
    const QRectF device = transform.mapRect(rect);
    const int endPixels = int(std::ceil(kBoardEndReach * scale)) + 1;
    const Alignment left = aligned(device.left());
    const Alignment right = aligned(device.right());
    const Alignment top = aligned(device.top());
    // The columns of the right end stop after the pixel the right edge reaches into.
    const int rightEnd = right.pixel + (right.phase > 0 ? 1 : 0);
    const int middleStart = left.pixel + endPixels;
    const int middleEnd = rightEnd - endPixels;
    if (middleEnd < middleStart) {
        paintBoardDirectly(painter, rect, look);
        return;
    }

    const qreal offsetY = qreal(top.phase) / kBoardPhaseSteps;
    const int rows = int(std::ceil(offsetY + device.height()));
    // Each piece is cut from a board drawn whole in its picture: the ends from one just wider than both ends, at the
    // left edge's offset or with its right edge at the right edge's offset; the middle from one with the middle's
    // width between its ends, at a whole pixel.
    const int ends = 2 * endPixels + 2;
    PieceKey key{Piece::LeftEnd, look, 0, qRound(device.height() * kBoardPhaseSteps), qRound(scale * 1000), 0,
                 top.phase};
    key.phaseX = left.phase;
    const QImage leftPiece = piece(key, QSize(ends + 1, rows),
                                   QRectF(qreal(left.phase) / kBoardPhaseSteps, offsetY, ends, device.height()), scale,
                                   QRect(0, 0, endPixels, rows));
    key.piece = Piece::RightEnd;
    key.phaseX = right.phase;
    const int reached = ends + (right.phase > 0 ? 1 : 0);
    const QImage rightPiece =
        piece(key, QSize(reached, rows), QRectF(0, offsetY, ends + qreal(right.phase) / kBoardPhaseSteps, device.height()),
              scale, QRect(reached - endPixels, 0, endPixels, rows));
    key.piece = Piece::Middle;
    key.phaseX = 0;
    const int whole = 2 * endPixels + kBoardMiddlePixels;
    const QImage middlePiece = piece(key, QSize(whole, rows), QRectF(0, offsetY, whole, device.height()), scale,
                                     QRect(endPixels, 0, kBoardMiddlePixels, rows));

    BoardDevicePixelPainting devicePixels(painter, scale);
    devicePixels.draw(left.pixel, top.pixel, leftPiece);
    for (int x = middleStart; x < middleEnd; x += kBoardMiddlePixels)
        devicePixels.draw(x, top.pixel, middlePiece, std::min(kBoardMiddlePixels, middleEnd - x));
    devicePixels.draw(middleEnd, top.pixel, rightPiece);
}

void AppDockBoardPainter::paintDivider(QPainter &painter, const QRectF &rect, Appearance appearance)
{
    const QTransform transform = painter.deviceTransform();
    const std::optional<qreal> even = boardEvenScale(transform);
    if (!even) {
        paintDividerDirectly(painter, rect, appearance);
        return;
    }
    const qreal scale = *even;
    const QRectF device = transform.mapRect(rect);
    const Alignment left = aligned(device.left());
    const Alignment top = aligned(device.top());
    const QPointF offset(qreal(left.phase) / kBoardPhaseSteps, qreal(top.phase) / kBoardPhaseSteps);
    const PieceKey key{Piece::Divider,
                       Look{appearance, false, false},
                       qRound(device.width() * kBoardPhaseSteps),
                       qRound(device.height() * kBoardPhaseSteps),
                       qRound(scale * 1000),
                       left.phase,
                       top.phase};
    const QSize pixels(int(std::ceil(offset.x() + device.width())), int(std::ceil(offset.y() + device.height())));
    const QImage divider = piece(key, pixels, QRectF(offset, device.size()), scale);
    BoardDevicePixelPainting(painter, scale).draw(left.pixel, top.pixel, divider);
}

} // namespace zelvo
