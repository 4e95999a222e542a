#pragma once

#include <QtGlobal>

namespace zelvo {

/// The heights of the rail of spaces: items of 34 with a spacing of 4, and the column's fixed parts (padding,
/// divider and the new-space item) that leave the rest of the host's height to the items.
namespace WorkspaceRailMetrics {

inline constexpr qreal itemSize = 34;
inline constexpr qreal itemSpacing = 4;
inline constexpr qreal columnWidth = 48;
inline constexpr qreal columnPadding = 8;
/// Padding 8 + 8, two spacings 4 + 4, the divider 0.5 with its padding 4 + 4, the new-space item 34.
inline constexpr qreal fixedPartsHeight = 66.5;
inline constexpr qreal dividerWidth = 22;
inline constexpr qreal dividerHeight = 0.5;
inline constexpr qreal dividerPadding = 4;
inline constexpr qreal itemCornerRadius = 10;
inline constexpr qreal badgeSize = 16;
inline constexpr qreal badgeOffset = 4;
inline constexpr qreal flyoutWidth = 240;
inline constexpr qreal flyoutSpacing = 8;
inline constexpr qreal flyoutPadding = 12;

/// n items with the spacing between them.
qreal contentHeight(qsizetype count);
/// The height the items may take under `maxHeight`: never below one item.
qreal availableHeight(qreal maxHeight);
/// Whether n items need a scroll view under `maxHeight` (only when the content is taller than the room).
bool scrolls(qsizetype count, qreal maxHeight);
/// The items' height as shown: the content, or the available height when it scrolls.
qreal itemsHeight(qsizetype count, qreal maxHeight);
/// The whole column: the items as shown and the fixed parts.
qreal columnHeight(qsizetype count, qreal maxHeight);

} // namespace WorkspaceRailMetrics

} // namespace zelvo
