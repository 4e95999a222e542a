#pragma once

#include <QString>

namespace zelvo {

class CalendarDay;
struct CalendarBlockConfiguration;

/// The display texts of calendar days and calendar views. Days are formatted from date templates ("yMMMd",
/// "EEE Md", …) through ICU in the core library's preferred localization, with the Gregorian calendar and the time
/// zone both fixed to UTC, so a title always shows the day itself whatever the user's time zone.
namespace CalendarTitles {

/// `day` formatted with the localized pattern for `dateTemplate` under `localization` ("zh-Hans", "en", …).
QString localizedTitle(const CalendarDay &day, const QString &dateTemplate, const QString &localization);
/// As above, in the core library's preferred localization.
QString localizedTitle(const CalendarDay &day, const QString &dateTemplate);

QString weekdayTitle(const CalendarDay &day);  ///< "EEE"
QString shortTitle(const CalendarDay &day);    ///< "Md"
QString dateTitle(const CalendarDay &day);     ///< "yMMMd"
QString monthTitle(const CalendarDay &day);    ///< "yMMMM"
QString monthDayTitle(const CalendarDay &day); ///< "MMMd"
QString columnTitle(const CalendarDay &day);   ///< "EEE Md"

/// The navigation title: the month ("yMMMM") in month view, "first – last day" ("yMMMd") in week view.
QString title(const CalendarBlockConfiguration &config);
/// The label of the "earlier" slot: the first visible day in the format "%@前".
QString earlierTitle(const CalendarBlockConfiguration &config);
/// The label of the "later" slot: the day after the last visible day in the format "%@起".
QString laterTitle(const CalendarBlockConfiguration &config);

} // namespace CalendarTitles

} // namespace zelvo
