#pragma once

#include "kit/canvas_view/calendar_day_drawer.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

struct CanvasSnapshot;

/// What the canvas's day drawer lists for a snapshot: the calendar block whose focused slot it shows, the slot's
/// title and its cards and child groups in slot order. Plain logic; the view fills the drawer with it.
struct CalendarDayDrawerContent
{
    QString groupId;
    QString title;
    QList<CalendarDayDrawer::Item> items;
    /// The focused slot is a day (not "earlier" or "later").
    bool isSingleDay = false;

    QSet<QString> itemIds() const;

    /// The block the drawer follows: among the expanded calendar blocks with a focused slot, the one the host
    /// prefers, else the first whose focus changed since `current`, else the one shown now, else the first;
    /// nothing without one.
    static std::optional<CalendarDayDrawerContent> make(const CanvasSnapshot &snapshot,
                                                        const CanvasSnapshot *current,
                                                        const std::optional<QString> &preferredGroupId,
                                                        const std::optional<QString> &shownGroupId);

    friend bool operator==(const CalendarDayDrawerContent &, const CalendarDayDrawerContent &) = default;
};

} // namespace zelvo
