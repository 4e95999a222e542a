/*
 * Day titles all run through the three-argument `localizedTitle`, which takes a formatter for the
 * template and language from a per-thread cache and formats the day's instant in UTC. If ICU can't
 * provide a formatter, the day's raw value is shown instead, so a title is still available. The
 * titles of a whole view pick their days from the configuration and then take the same path.
 */
#include "kit/canvas_model/calendar_titles.h"

#include "kit/database/calendar_block_configuration.h"
#include "kit/database/calendar_day.h"
#include "kit/vocabulary/kit_localization.h"

#include <QCoreApplication>
#include <QHash>

#include <unicode/dtptngen.h>
#include <unicode/gregocal.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <limits>
#include <memory>

namespace zelvo::CalendarTitles {

namespace {

// Both libraries store UTF-16, so the units are passed on without conversion. The ICU string
// copies them and doesn't depend on `text` afterwards.
icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    // The length is passed along because an ICU buffer need not end in a null character.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// Building a pattern generator costs milliseconds, and the views format dozens of days per layout, so each thread
// keeps its formatters (ICU formatters must not be shared between threads while they format).
std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const QString &dateTemplate, const QString &localization)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(localization.toStdString(), status);
    if (U_FAILURE(status)) {
        // ICU functions do nothing when handed a failed status, so it has to be reset before the
        // root locale can be used for the steps below.
        status = U_ZERO_ERROR;
        locale = icu::Locale::getRoot();
    }
    std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(locale, status));
    if (U_FAILURE(status) || !generator)
        return nullptr;
    // A template is a skeleton: spaces in it ("EEE Md") carry no meaning.
    QString skeleton = dateTemplate;
    skeleton.remove(u' ');
    // The locale decides the order and separators of the fields: "Md" becomes "M/d" in English.
    const icu::UnicodeString pattern = generator->getBestPattern(toIcu(skeleton), status);
    if (U_FAILURE(status))
        return nullptr;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(pattern, locale, status);
    if (U_FAILURE(status))
        return nullptr;
    // A proleptic Gregorian calendar in UTC, as the day arithmetic uses: no Julian dates before 1582.
    auto calendar = std::make_unique<icu::GregorianCalendar>(icu::TimeZone::getGMT()->clone(), locale, status);
    if (U_FAILURE(status))
        return nullptr;
    // Moves the switch from the Julian calendar before any date that can occur.
    calendar->setGregorianChange(-std::numeric_limits<double>::max(), status);
    // The formatter takes ownership here, hence the release; a pointer kept by `calendar` would
    // delete it a second time.
    formatter->adoptCalendar(calendar.release());
    formatter->setTimeZone(*icu::TimeZone::getGMT());
    return formatter;
}

// The returned pointer belongs to the calling thread's cache and must not be handed to another
// thread. Null when the formatter could not be built.
icu::SimpleDateFormat *formatterFor(const QString &dateTemplate, const QString &localization)
{
    // Shared pointers because the hash needs values it can copy, which a unique pointer is not.
    thread_local QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> formatters;
    // The line break keeps language and template apart, so two different pairs can't run together
    // into the same key.
    const QString key = localization + u'\n' + dateTemplate;
    auto it = formatters.constFind(key);
    // A failed build is stored as null too, so it isn't attempted again for each title.
    if (it == formatters.constEnd())
        it = formatters.insert(key, std::shared_ptr<icu::SimpleDateFormat>(makeFormatter(dateTemplate, localization)));
    return it->get();
}

// The day in its own year as "MMMd", with the year when it differs from the view's anchor year.
QString dayInViewYear(const CalendarDay &day, const CalendarBlockConfiguration &config)
{
    // Compares the first four characters of the raw values. With `weekStart` in 2024, a day in
    // 2025 is shown with its year and a day in 2024 without.
    const bool sameYear = day.rawValue().left(4) == config.weekStart.rawValue().left(4);
    return localizedTitle(day, sameYear ? QStringLiteral("MMMd") : QStringLiteral("yMMMd"));
}

} // namespace

QString localizedTitle(const CalendarDay &day, const QString &dateTemplate, const QString &localization)
{
    icu::SimpleDateFormat *formatter = formatterFor(dateTemplate, localization);
    if (!formatter)
        return day.rawValue();
    icu::UnicodeString text;
    // ICU counts milliseconds since the epoch as a double, the same unit and origin as Qt.
    formatter->format(UDate(day.date().toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

QString localizedTitle(const CalendarDay &day, const QString &dateTemplate)
{
    // The language is asked for on each call and is part of the cache key, so a changed language
    // gets its own formatter.
    return localizedTitle(day, dateTemplate, KitLocalization::currentLocalization());
}

QString weekdayTitle(const CalendarDay &day)
{
    return localizedTitle(day, QStringLiteral("EEE"));
}

QString shortTitle(const CalendarDay &day)
{
    return localizedTitle(day, QStringLiteral("Md"));
}

QString dateTitle(const CalendarDay &day)
{
    return localizedTitle(day, QStringLiteral("yMMMd"));
}

QString monthTitle(const CalendarDay &day)
{
    return localizedTitle(day, QStringLiteral("yMMMM"));
}

QString monthDayTitle(const CalendarDay &day)
{
    return localizedTitle(day, QStringLiteral("MMMd"));
}

QString columnTitle(const CalendarDay &day)
{
    return localizedTitle(day, QStringLiteral("EEE Md"));
}

QString title(const CalendarBlockConfiguration &config)
{
    // Takes the anchor day and not the first visible one: a month view shows whole weeks and can
    // begin with days of the month before.
    if (config.mode == CalendarBlockConfiguration::Mode::Month)
        return monthTitle(config.weekStart);
    const QList<CalendarDay> days = config.days();
    return dateTitle(days.first()) + QStringLiteral(" – ") + dateTitle(days.last());
}

QString earlierTitle(const CalendarBlockConfiguration &config)
{
    const CalendarDay first = config.days().first();
    return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "%@前"), {dayInViewYear(first, config)});
}

QString laterTitle(const CalendarBlockConfiguration &config)
{
    // The strip begins where the view ends. With 31 December 2024 as the last visible day, the
    // label names 1 January 2025.
    const CalendarDay next = config.days().last().addingDays(1);
    return KitLocalization::format(QT_TRANSLATE_NOOP("Kit", "%@起"), {dayInViewYear(next, config)});
}

} // namespace zelvo::CalendarTitles
