#pragma once

// The dock's board (its island with the lighter and ringed looks of drags) and its dividers, drawn from pictures
// kept per look.

#include "kit/vocabulary/appearance.h"

#include <QHash>
#include <QHashFunctions>
#include <QImage>
#include <QRect>
#include <QRectF>

class QPainter;

namespace zelvo {

/// Paints the dock's board and dividers. The board's width follows the wave of the icons and changes by fractions of
/// a pixel at every move of the pointer; filling its antialiased rounded outline anew each time is work that Qt's
/// raster engine spreads over its helper threads while the GUI thread waits for them. So the board is put together
/// from pictures drawn once per look, height and scale: each rounded end at the sub-pixel offset of its edge (in
/// 1/32 of a pixel), and the straight middle, whose every column is alike, copied pixel for pixel between
/// them. Copying a picture at whole pixels is one blend per row on the calling thread. A painter that rotates or
/// shears, or a board too narrow for its two ends, is drawn directly.
class AppDockBoardPainter final
{
public:
    struct Look
    {
        Appearance appearance = Appearance::Light;
        /// Lighter while cards are dragged from the canvas.
        bool brightened = false;
        /// The accent ring while a drag of the shell targets the dock.
        bool targeted = false;
        friend bool operator==(const Look &, const Look &) = default;
    };

    /// The board in `rect` (the painter's coordinates), as `paintBoardDirectly` draws it.
    void paintBoard(QPainter &painter, const QRectF &rect, const Look &look);
    /// A divider in `rect`, as `paintDividerDirectly` draws it.
    void paintDivider(QPainter &painter, const QRectF &rect, Appearance appearance);

    /// The board drawn with the painter's own fills and strokes.
    static void paintBoardDirectly(QPainter &painter, const QRectF &rect, const Look &look);
    static void paintDividerDirectly(QPainter &painter, const QRectF &rect, Appearance appearance);

    /// How many pictures were drawn so far.
    int picturesDrawn() const { return m_picturesDrawn; }

private:
    enum class Piece : quint8 { LeftEnd, RightEnd, Middle, Divider };
    struct PieceKey
    {
        Piece piece = Piece::Middle;
        Look look;
        /// The shape's size in device pixels, in 1/32.
        int width = 0;
        int height = 0;
        /// The scale of the painter (device pixels per point), in 1/1000.
        int scale = 0;
        /// The sub-pixel offset of the shape's edge in its picture, in 1/32.
        int phaseX = 0;
        int phaseY = 0;
        friend bool operator==(const PieceKey &, const PieceKey &) = default;
        friend size_t qHash(const PieceKey &key, size_t seed = 0)
        {
            return qHashMulti(seed, int(key.piece), int(key.look.appearance), key.look.brightened, key.look.targeted,
                              key.width, key.height, key.scale, key.phaseX, key.phaseY);
        }
    };
    /// Where a shape lies in device pixels: the first whole pixel and the offset within it, in 1/32.
    struct Alignment
    {
        int pixel = 0;
        int phase = 0;
    };
    static Alignment aligned(qreal devicePosition);
    /// The picture of `key`, drawn on its first use: the shape of `shapeRect` (device pixels of the picture) in a
    /// transparent picture of `pixels`, of which the `kept` part (all when null) is kept.
    QImage piece(const PieceKey &key, const QSize &pixels, const QRectF &shapeRect, qreal scale,
                 const QRect &kept = {});

    QHash<PieceKey, QImage> m_pieces;
    int m_picturesDrawn = 0;
};

} // namespace zelvo
