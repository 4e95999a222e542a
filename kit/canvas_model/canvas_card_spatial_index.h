#pragma once

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

namespace zelvo {

/// Finds the cards under a point or inside a rectangle without visiting every card: a uniform grid of 512 × 512
/// cells, each holding the ids of the cards whose frames reach into it.
///
/// Invariant: every id held in a cell has an entry in `frames`, and is held in exactly the cells of that frame's
/// cell range. `insert` and `erase` touch only `cells`; `moveCard` and `replaceAll` keep all three fields in step.
struct CanvasCardSpatialIndex
{
    static constexpr double cellSize = 512;

    struct Cell
    {
        qint32 x = 0;
        qint32 y = 0;

        friend bool operator==(const Cell &, const Cell &) = default;
    };

    /// Both ends included.
    struct CellRange
    {
        Cell min;
        Cell max;

        friend bool operator==(const CellRange &, const CellRange &) = default;
    };

    /// The ids indexed in each non-empty cell, each once, in no defined order. A list, not a set: a space holds an id
    /// in one to four cells a card, and a set's table costs several times the id it holds.
    QHash<Cell, QList<QString>> cells;
    /// The frame each indexed card was indexed with.
    QHash<QString, QRectF> frames;
    /// Counts the changes to the index.
    quint64 generation = 0;

    /// floor(v ÷ 512). Cells beyond the 32-bit range are clamped to its ends, which keeps every query exact.
    static qint32 cellCoordinate(double v);
    /// The cells from the one of the top-left corner to the one of the bottom-right corner, both included (a
    /// rectangle ending exactly on a cell edge also reaches the next cell). Cell (0, 0) alone when an edge is not
    /// finite.
    static CellRange cellRange(const QRectF &rect);

    /// Makes `frames` the indexed frames, indexes them all and counts one change.
    void replaceAll(const QHash<QString, QRectF> &frames);
    /// Adds the id to every cell of the frame's range. The id is not indexed yet (held in no cell): `moveCard` and
    /// `replaceAll` see to that.
    void insert(const QString &id, const QRectF &frame);
    /// Removes the id from every cell of that frame's range, dropping cells left empty.
    void erase(const QString &id, const QRectF &frame);
    /// Re-indexes one card at its new frame and counts one change; nothing happens when the frame is unchanged.
    void moveCard(const QString &id, const QRectF &frame);

    /// The ids whose frames overlap the rectangle in an area (touching edges do not count). Empty for a rectangle
    /// without area.
    QSet<QString> idsIntersecting(const QRectF &rect) const;
    /// The ids whose frames contain the point (left and top edges in, right and bottom edges out), in no defined
    /// order. Empty for a point that is not finite.
    QList<QString> idsContaining(QPointF point) const;
};

size_t qHash(const CanvasCardSpatialIndex::Cell &cell, size_t seed = 0) noexcept;

} // namespace zelvo
