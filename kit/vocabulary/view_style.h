#pragma once

#include "kit/vocabulary/appearance.h"

#include <QColor>
#include <QLinearGradient>
#include <QMarginsF>
#include <QPointF>

class QPainter;
class QPainterPath;
class QRectF;

namespace zelvo {

struct ShadowSpec;

/// The shared looks of the application's floating islands, input fields and bordered controls, drawn from the design
/// tokens so that a change of a token reaches every island and field at once. Widgets paint with these helpers
/// instead of composing the looks themselves; the tokens' fonts and colours are used as they are.
class ViewStyle final
{
public:
    ViewStyle() = delete;

    enum class IslandShape { RoundedRectangle, Capsule };

    /// An island: its outline, and whether the whole island casts one soft shadow.
    struct Island
    {
        IslandShape shape = IslandShape::RoundedRectangle;
        bool castsShadow = true;
        friend bool operator==(const Island &, const Island &) = default;
    };
    /// Rounded rectangle of `radiusIsland`, with shadow.
    static Island islandContainer() { return {IslandShape::RoundedRectangle, true}; }
    /// Capsule with shadow.
    static Island islandCapsule() { return {IslandShape::Capsule, true}; }
    /// Capsule without shadow.
    static Island islandCapsuleUnshadowed() { return {IslandShape::Capsule, false}; }

    /// A shadow as a drop-shadow effect takes it: colour, blur radius (the token's blur as it is) and offset.
    struct Shadow
    {
        QColor color;
        qreal blurRadius = 0;
        QPointF offset;
        friend bool operator==(const Shadow &, const Shadow &) = default;
    };
    static Shadow shadow(const ShadowSpec &spec, Appearance appearance);
    /// The island's shadow, or nothing visible (transparent, no blur) for an island without one.
    static Shadow islandShadow(const Island &island, Appearance appearance);

    /// The outline of an island of that shape in `rect`.
    static QPainterPath islandPath(const QRectF &rect, IslandShape shape);
    /// Paints the island: the material, the island tint above it, clipped to the shape, and a hairline inside the
    /// edge. The shadow is the owner's drop-shadow effect (`islandShadow`).
    /// An island that lands on whole device pixels is drawn once per size, colours and pixel ratio and copied
    /// from then on.
    static void paintIsland(QPainter &painter, const QRectF &rect, const Island &island, Appearance appearance);
    /// Forgets the islands drawn so far (tests), and how many are held.
    static void clearIslandCache();
    static qsizetype islandCacheSize();

    /// Input fields: 8 left and right, 4 top and bottom.
    static QMarginsF fieldPadding() { return {8, 4, 8, 4}; }
    /// Primary text when enabled, tertiary when disabled.
    static QColor fieldTextColor(bool enabled, Appearance appearance);
    /// The field's region fill in a rounded rectangle with a soft hairline, both at half opacity when disabled.
    static void paintFieldBackground(QPainter &painter, const QRectF &rect, bool enabled, Appearance appearance);

    /// A hairline stroked inside the edge of a rounded rectangle, in the soft or the normal hairline colour
    /// multiplied by `opacity` (0…1).
    static void paintHairlineBorder(QPainter &painter, const QRectF &rect, qreal cornerRadius, bool soft,
                                    qreal opacity, Appearance appearance);

    /// The photo placeholder gradient of style `variant` in object-bounding coordinates (the unit square of the
    /// painted shape), the same gradient the type placeholder draws.
    static QLinearGradient photoPlaceholderGradient(qint64 variant, Appearance appearance);
};

} // namespace zelvo
