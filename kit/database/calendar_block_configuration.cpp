/*
 * Works out which days a calendar view shows, which slot a day falls into, and where the view goes
 * when the user steps through time. Everything derives from the mode and the anchor day: days
 * computes the visible range, and slotFor compares against its two ends. Navigation returns a
 * changed copy and leaves the original alone. The JSON functions store the same settings and
 * validate the mode and anchor on the way in.
 */
#include "kit/database/calendar_block_configuration.h"

#include "kit/database/json_members.h"

namespace zelvo {

using namespace json_members;

QString calendarModeRawValue(CalendarBlockConfiguration::Mode mode)
{
    // The switch has no default, so compilers can warn when a new mode lacks a case; the empty
    // text after it is reached only by a value outside the enumerators.
    switch (mode) {
    case CalendarBlockConfiguration::Mode::Week:
        return QStringLiteral("week");
    case CalendarBlockConfiguration::Mode::Month:
        return QStringLiteral("month");
    }
    return {};
}

std::optional<CalendarBlockConfiguration::Mode> calendarModeFromRawValue(QStringView text)
{
    if (text == u"week")
        return CalendarBlockConfiguration::Mode::Week;
    if (text == u"month")
        return CalendarBlockConfiguration::Mode::Month;
    return std::nullopt;
}

QList<CalendarDay> CalendarBlockConfiguration::days() const
{
    QList<CalendarDay> result;
    if (mode == Mode::Week) {
        const CalendarDay first = weekStart.monday();
        for (int i = 0; i < 7; ++i)
            result.append(first.addingDays(i));
        return result;
    }
    // The grid starts on the Monday on or before the first of the month, which may lie in the
    // previous month.
    const CalendarDay first = weekStart.monthStart().monday();
    const CalendarDay last = weekStart.monthStart().addingMonths(1).addingDays(-1);
    const qint64 span = first.date().daysTo(last.date());
    // Adding 6 before the division rounds the day count up to whole weeks. For March 2025 the grid
    // starts on 24 February, the span to 31 March is 35, and (35 + 1 + 6) / 7 gives 6 rows, so 42
    // days ending on 6 April.
    const qint64 rows = (span + 1 + 6) / 7;
    for (qint64 i = 0; i < rows * 7; ++i)
        result.append(first.addingDays(i));
    return result;
}

std::optional<QString> CalendarBlockConfiguration::slotFor(const std::optional<CalendarDay> &day) const
{
    if (!day)
        return std::nullopt;
    const QList<CalendarDay> visible = days();
    // The list holds at least seven days in either mode, so first and last exist.
    if (*day < visible.first())
        return QStringLiteral("earlier");
    if (*day > visible.last())
        return QStringLiteral("later");
    return day->rawValue();
}

CalendarBlockConfiguration CalendarBlockConfiguration::navigated(int step) const
{
    return navigated(step, CalendarDay::today());
}

CalendarBlockConfiguration CalendarBlockConfiguration::navigated(int step, const CalendarDay &today) const
{
    CalendarBlockConfiguration result = *this;
    result.focusedSlot.reset();
    // A month step goes to the first of the month before adding, so 31 January plus one lands on 1
    // February. A week step keeps the anchor's weekday, and the cast to qint64 comes before the
    // multiplication so that it cannot overflow int.
    if (step == 0)
        result.weekStart = today;
    else if (mode == Mode::Month)
        result.weekStart = weekStart.monthStart().addingMonths(step);
    else
        result.weekStart = weekStart.addingDays(qint64(step) * 7);
    return result;
}

nlohmann::json CalendarBlockConfiguration::toJson() const
{
    nlohmann::json json = nlohmann::json::object();
    if (focusedSlot)
        json["focusedSlot"] = utf8(*focusedSlot);
    json["mode"] = utf8(calendarModeRawValue(mode));
    json["weekStart"] = utf8(weekStart.rawValue());
    return json;
}

CalendarBlockConfiguration CalendarBlockConfiguration::fromJson(const nlohmann::json &json)
{
    requireObject(json, "calendar");
    // Month applies when the key is missing; a mode that is present but unknown is an error and
    // does not fall back to this.
    Mode mode = Mode::Month;
    if (const std::optional<QString> modeText = optionalText(json, "mode")) {
        const std::optional<Mode> decoded = calendarModeFromRawValue(*modeText);
        if (!decoded)
            throw JsonDecodingError(QStringLiteral("unknown calendar mode \"%1\"").arg(*modeText));
        mode = *decoded;
    }
    const std::optional<CalendarDay> weekStart = CalendarDay::fromRawValue(requiredText(json, "weekStart"));
    if (!weekStart)
        throw JsonDecodingError(QStringLiteral("Invalid calendar day"));
    CalendarBlockConfiguration result(mode, *weekStart);
    result.focusedSlot = optionalText(json, "focusedSlot");
    return result;
}

} // namespace zelvo
