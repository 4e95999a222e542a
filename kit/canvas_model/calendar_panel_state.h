#pragma once

#include <QString>

#include <optional>

namespace zelvo {

struct CanvasSnapshot;

/// The tabs of the calendar side panel.
enum class CalendarPanelTab {
    /// The focused slot's files and groups.
    Files,
    /// The details of one selected file.
    Details,
};

/// Whether a calendar side panel exists and what it is about: the calendar block with a focused slot, that slot and
/// the number of the block's direct members filed under it.
struct CalendarPanelState
{
    QString groupId;
    /// A day raw value, "earlier" or "later".
    QString slot;
    int itemCount = 0;

    /// The height at which the day drawer shows every row without scrolling: 68 above the list, 54 of hint, 12 of
    /// margin and one 60-point row per item, at least one.
    double contentHeight() const;

    /// The panel of the first expanded calendar block with a focused slot, in snapshot order; the preferred block
    /// when it is such a block. Nothing when there is none.
    static std::optional<CalendarPanelState> make(const CanvasSnapshot &snapshot,
                                                  const std::optional<QString> &preferredGroupId = std::nullopt);

    friend bool operator==(const CalendarPanelState &, const CalendarPanelState &) = default;
};

} // namespace zelvo
