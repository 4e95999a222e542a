#pragma once

namespace zelvo {

/// How wide the tool dock's board is for a number of visible icons: the resting width of the row that the wave
/// layout lays out, plus a margin, so that the fit and the drawn row agree on every slot and gap.
namespace AppDockWidthFit {

/// Width of an application icon's slot and of the overflow button's; the divider's.
inline constexpr double iconWidth = 44;
inline constexpr double overflowWidth = 44;
inline constexpr double dividerWidth = 2;
/// Added to the width of the row.
inline constexpr double boardMargin = 8;

/// The visible part of the dock, each counted from the start of its list.
struct Counts
{
    int pinned = 0;
    int dynamic = 0;
    friend bool operator==(const Counts &, const Counts &) = default;
};

/// Pinned icons, a divider only between pinned icons and something after them, dynamic icons, then the overflow
/// button. Negative counts count as 0; an empty row is the margin alone.
double boardWidth(int visiblePinned, int visibleDynamic, bool showsOverflow);

} // namespace AppDockWidthFit

} // namespace zelvo
