#pragma once

namespace zelvo::ShelfPanelMetrics {

// The panel's fixed sizes, in points. The views lay themselves out with them and the panel controller sizes the
// panel from the same numbers, so the two cannot drift apart.

inline constexpr int panelWidth = 232;
inline constexpr int maximumPanelHeight = 420;
inline constexpr int titleBarHeight = 36;
inline constexpr int noticeRowHeight = 40;
inline constexpr int emptyHintHeight = 108;
inline constexpr int fileRowHeight = 52;
inline constexpr int groupHeaderHeight = 28;
/// Above and below the list.
inline constexpr int listPadding = 4;
/// The panel keeps this far from the screen edge it hugs.
inline constexpr int edgeInset = 14;
/// The shadow panel is this much larger than the panel on every side (island shadow blur plus its offset).
inline constexpr int shadowOutset = 32;

// Rows.
inline constexpr int fileRowCardHeight = 49;
inline constexpr int rowCornerRadius = 10;
inline constexpr int rowOuterPadding = 4;
inline constexpr int groupedIndent = 8;
inline constexpr int removeButtonSize = 20;
inline constexpr int removeButtonTrailing = 12;
inline constexpr int fileIconSize = 32;
/// A dragged row or header is drawn at this opacity.
inline constexpr double draggingOpacity = 0.35;

} // namespace zelvo::ShelfPanelMetrics
