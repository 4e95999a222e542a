#pragma once

#include "app/shelf/shelf_panel_anchor.h"

#include <QPointF>
#include <QRectF>

#include <optional>

namespace zelvo {

/// A rectangle in the shelf's placement space: points, origin at the bottom left of the primary screen, y growing
/// upward. The placement arithmetic is written in this space; Qt's global coordinates (y growing downward) are
/// converted once, at the boundary, by `ShelfScreenSpace`.
struct ShelfRect
{
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    /// The null rectangle: "no rectangle" (a hidden zone that does not exist).
    bool null = false;

    static ShelfRect nullRect() { return {0, 0, 0, 0, true}; }

    double minX() const { return x; }
    double maxX() const { return x + width; }
    double minY() const { return y; }
    double maxY() const { return y + height; }
    double midX() const { return x + width / 2; }
    double midY() const { return y + height / 2; }
    bool isNull() const { return null; }
    /// Null, or without area.
    bool isEmpty() const { return null || !(width > 0) || !(height > 0); }
    /// Whether the point lies inside: the lower and left edges count, the upper and right ones do not.
    bool contains(double px, double py) const
    {
        return !isEmpty() && px >= minX() && px < maxX() && py >= minY() && py < maxY();
    }

    friend bool operator==(const ShelfRect &, const ShelfRect &) = default;
};

struct ShelfSize
{
    double width = 0;
    double height = 0;
    friend bool operator==(const ShelfSize &, const ShelfSize &) = default;
};

/// Converts between Qt's global coordinates (y down) and the placement space (y up). The flip line is the bottom
/// edge of the primary screen, so the primary screen's bottom left corner is the origin.
class ShelfScreenSpace final
{
public:
    /// `primaryScreenBottom` is the primary screen's `geometry().y() + geometry().height()` in Qt coordinates.
    explicit ShelfScreenSpace(double primaryScreenBottom) : m_flip(primaryScreenBottom) {}
    /// The space of the running application's primary screen (a flip line of 0 without a screen).
    static ShelfScreenSpace current();

    ShelfRect fromQt(const QRectF &rect) const;
    QRectF toQt(const ShelfRect &rect) const;
    QPointF pointFromQt(const QPointF &point) const { return {point.x(), m_flip - point.y()}; }
    QPointF pointToQt(const QPointF &point) const { return {point.x(), m_flip - point.y()}; }

private:
    double m_flip;
};

/// Where the shelf panel goes on a screen, and where a dragged panel snaps to.
namespace ShelfPanelPlacement {

/// Points between the panel and the screen edge it hugs.
inline constexpr double edgeInset = 14;

/// The panel's frame for `anchor` with `size` in the visible frame `visible`: 14 points from the anchored edge, its
/// centre at the anchored fraction of the visible height, kept inside the visible frame vertically (a panel taller
/// than the frame sits at its bottom). The size is never changed.
ShelfRect frame(const ShelfPanelAnchor &anchor, ShelfSize size, const ShelfRect &visible);

struct Snapped
{
    ShelfRect frame;
    /// Without a screen number: the caller adds the screen it snapped on.
    ShelfPanelAnchor anchor;
    friend bool operator==(const Snapped &, const Snapped &) = default;
};

/// Snaps a frame the user dragged to the nearer side edge (a tie goes left) and answers the anchor it stands for.
Snapped snap(const ShelfRect &frame, const ShelfRect &visible);

/// The frame without a saved anchor: at the right edge, vertically centred, never below the visible frame's bottom,
/// and with its bottom kept when the panel is taller than the visible frame.
ShelfRect defaultFrame(ShelfSize size, const ShelfRect &visible);

/// The panel's content size for a list of `fileRows` file rows and `groupHeaders` group headers, with or without a
/// notice row: 232 points wide; 36 for the title bar (76 with the notice row), plus 52 per file row, 28 per group
/// header and 8 when there are rows, or 108 for the empty-shelf hint when there are none and no notice; at most 420.
ShelfSize panelContentSize(int fileRows, int groupHeaders, bool includesHint);

} // namespace ShelfPanelPlacement

/// The strip at a screen edge where a canvas drag reveals the hidden shelf.
namespace ShelfCanvasDragTarget {

inline constexpr double zoneWidth = 24;
inline constexpr double zoneHeight = 120;

/// At most 24 × 120 points, flush with the anchored edge (the right one without an anchor) and centred at the
/// height the panel would have; the null rectangle for an empty visible frame.
ShelfRect hiddenZone(const std::optional<ShelfPanelAnchor> &anchor, const ShelfRect &visible);

} // namespace ShelfCanvasDragTarget

} // namespace zelvo
