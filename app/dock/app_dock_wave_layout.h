#pragma once

#include <QList>

#include <optional>

namespace zelvo {

/// The geometry of the tool dock's row: the slots' widths and centres while icons near the pointer widen in a
/// raised-cosine wave. Lengths are device-independent pixels in run coordinates, where x = 0 is the leading edge of
/// the first slot when every slot has its base width.
namespace AppDockWaveLayout {

/// Space between two neighbouring slots, never scaled.
inline constexpr double gap = 8;
/// Extra width of an icon slot exactly under the pointer at amplitude 1.
inline constexpr double peak = 12;
/// Distance from the pointer at and beyond which an icon slot does not widen.
inline constexpr double radius = 110;
/// Added to half a slot's current width when deciding whether the pointer is over it.
inline constexpr double focusSlack = 4;

struct SlotSpec
{
    enum class Kind {
        Icon,  ///< widens near the pointer and can be the focused slot
        Fixed, ///< keeps its base width and is never focused
    };
    Kind kind = Kind::Icon;
    double baseWidth = 0;
    friend bool operator==(const SlotSpec &, const SlotSpec &) = default;
};

struct Slot
{
    double width = 0;
    double centerX = 0;
    friend bool operator==(const Slot &, const Slot &) = default;
};

struct Layout
{
    /// One per slot asked for, in the order of the row.
    QList<Slot> slots;
    /// The icon slot under the pointer; none without a pointer or when no icon is close enough.
    std::optional<int> focusedIndex;
    /// The whole row of slots with the gaps between them.
    double runWidth = 0;
    friend bool operator==(const Layout &, const Layout &) = default;
};

/// The slots of `row` laid out with the pointer at `pointerX` (none when nothing hovers the row). An `amplitude` at or
/// below 0 means no wave, above 1 counts as 1. The live row keeps the resting row's centre and grows equally to both
/// sides. The tool dock's view answers it as `AppDock::waveLayout`.
Layout layout(const QList<SlotSpec> &row, std::optional<double> pointerX, double amplitude);

} // namespace AppDockWaveLayout

} // namespace zelvo
