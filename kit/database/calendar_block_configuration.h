#pragma once

#include "kit/database/calendar_day.h"

#include <nlohmann/json_fwd.hpp>

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// The view settings of one calendar block: week or month view, the anchor day of the view, the focused slot. Stored
/// as the "calendar" member of the block's configuration.
struct CalendarBlockConfiguration
{
    enum class Mode { Week, Month };

    CalendarBlockConfiguration(Mode mode, CalendarDay weekStart) : mode(mode), weekStart(std::move(weekStart)) {}

    /// The focused slot id: a day raw value, "earlier" or "later"; nothing when no slot is focused.
    std::optional<QString> focusedSlot;
    Mode mode;
    /// Any day of the shown week (week view) or month (month view).
    CalendarDay weekStart;

    /// The visible days in order: seven from the Monday of `weekStart` in week view; whole Monday-started weeks
    /// covering `weekStart`'s month in month view (28 to 42 days).
    QList<CalendarDay> days() const;
    /// The slot a stored day files under in this view: "earlier" before the first visible day, "later" after the
    /// last, else the day's own text; nothing for no day.
    std::optional<QString> slotFor(const std::optional<CalendarDay> &day) const;
    /// Moved by `step` weeks (week view) or months (month view, onto the first of the month); to today for 0. The
    /// mode is kept and the focus cleared.
    CalendarBlockConfiguration navigated(int step) const;
    /// As `navigated`, with "today" given (so that the step 0 can be tested).
    CalendarBlockConfiguration navigated(int step, const CalendarDay &today) const;

    /// The JSON object {"focusedSlot"?, "mode", "weekStart"}.
    nlohmann::json toJson() const;
    /// Reads the JSON object; a missing or null "mode" means month. Throws `JsonDecodingError` ("Invalid calendar
    /// day" for a "weekStart" that is not a valid day).
    static CalendarBlockConfiguration fromJson(const nlohmann::json &json);

    friend bool operator==(const CalendarBlockConfiguration &, const CalendarBlockConfiguration &) = default;
};

QString calendarModeRawValue(CalendarBlockConfiguration::Mode mode);
std::optional<CalendarBlockConfiguration::Mode> calendarModeFromRawValue(QStringView text);

} // namespace zelvo
