#pragma once

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

namespace zelvo {

/// Formats the dates of a file's information (created, modified) so that they read in the application's language
/// while following the person's 12- or 24-hour clock: year, abbreviated month, day, hour, minutes and seconds in the
/// order and words of the language.
class FileInfoDateFormatter final
{
public:
    FileInfoDateFormatter() = delete;

    enum class HourCycle { TwelveHour, TwentyFourHour };

    struct Locale
    {
        /// A BCP 47 language tag, such as "zh-Hans" or "en".
        QString identifier;
        HourCycle hourCycle = HourCycle::TwentyFourHour;
        friend bool operator==(const Locale &, const Locale &) = default;
    };

    /// The application's language (its first preferred localization, "zh-Hans" when it has none) with the hour
    /// cycle of the system locale; made anew on every call.
    static Locale locale();
    /// The clock a locale's own time format uses: twelve hours when it shows a day period.
    static HourCycle hourCycle(const QLocale &locale);

    /// The date in `timeZone`, formatted for `locale`. An invalid date gives an empty text.
    static QString string(const QDateTime &date, const Locale &locale, const QTimeZone &timeZone);
};

} // namespace zelvo
