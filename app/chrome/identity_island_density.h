#pragma once

#include <QFont>
#include <QString>

#include <optional>

namespace zelvo {

/// How much the identity island shows beside the space's name: the card count too, or the name only.
enum class IdentityIslandDensity { full, noCount };

/// The natural width of the island's row at each density, measured without the name.
struct IdentityIslandFixedWidths
{
    qreal full = 0;
    qreal noCount = 0;
    friend bool operator==(const IdentityIslandFixedWidths &, const IdentityIslandFixedWidths &) = default;
};

/// The capsule's measures and the choice of its density. Widths are measured with the fonts' metrics, never with
/// hidden widgets.
namespace IdentityIslandLayout {

inline constexpr qreal maxWidth = 500;
/// The room kept for the name when a density is chosen.
inline constexpr qreal nameAllowance = 48;
inline constexpr qreal height = 44;
inline constexpr qreal horizontalPadding = 12;
inline constexpr qreal spacing = 8;
/// The empty leading end of the capsule, where the window buttons sit.
inline constexpr qreal leadingSpacer = 62;
inline constexpr qreal markSize = 16;
inline constexpr qreal switcherWidth = 16;
inline constexpr qreal separatorWidth = 0.5;
inline constexpr qreal separatorHeight = 16;
inline constexpr qreal settingsButtonSize = 28;

/// The room the island may take: 500 when the host has not measured (or gives a number that is not one), else the
/// smaller of the room and 500.
qreal effectiveWidth(std::optional<qreal> availableWidth);
/// `full` while the full row plus the name's allowance fits in `width` (equality fits), else `noCount`.
IdentityIslandDensity density(const IdentityIslandFixedWidths &widths, qreal width);
/// The row's width without the name at each density: padding, leading spacer, mark, the count (at `full`, when
/// there is one, in `countFont`), switcher, separator and settings button with the spacing between them.
IdentityIslandFixedWidths measure(const std::optional<QString> &countText, const QFont &countFont);

} // namespace IdentityIslandLayout

} // namespace zelvo
