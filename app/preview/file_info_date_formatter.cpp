#include "app/preview/file_info_date_formatter.h"

#include "app/preview/preview_log.h"
#include "kit/vocabulary/kit_localization.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace zelvo {

FileInfoDateFormatter::Locale FileInfoDateFormatter::locale()
{
    QString identifier = KitLocalization::currentLocalization();
    if (identifier.isEmpty())
        identifier = QString::fromLatin1(KitLocalization::zhHans);
    return {identifier, hourCycle(QLocale::system())};
}

FileInfoDateFormatter::HourCycle FileInfoDateFormatter::hourCycle(const QLocale &locale)
{
    // In Qt's time formats "h" is a twelve-hour hour only beside a day period ("AP", "ap", "A", "a").
    const QString format = locale.timeFormat(QLocale::LongFormat);
    return format.contains(u'a', Qt::CaseInsensitive) ? HourCycle::TwelveHour : HourCycle::TwentyFourHour;
}

namespace {

/// The format of a language and clock, made once: the pattern generator behind it costs milliseconds to make, which
/// the details panel would pay for each date it shows at each refresh. Formats are used under the lock (a format
/// is not safe to use from two threads at once) with the moment's zone set on each use.
struct FileDateFormats
{
    QMutex mutex;
    QHash<QString, std::shared_ptr<icu::SimpleDateFormat>> byKey;
};

FileDateFormats &fileDateFormats()
{
    static FileDateFormats formats;
    return formats;
}

/// Makes the format of that language and clock; none when ICU cannot (the caller falls back to Qt's).
std::shared_ptr<icu::SimpleDateFormat> makeFileDateFormat(const FileInfoDateFormatter::Locale &locale)
{
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale = icu::Locale::forLanguageTag(locale.identifier.toStdString(), status);
    if (U_FAILURE(status)) {
        qCWarning(lcFilePreview) << "file date: unknown language" << locale.identifier;
        status = U_ZERO_ERROR;
    }
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(icuLocale, status));
    // The skeleton names the clock outright ("h" or "H" in place of the locale's preferred "j").
    const icu::UnicodeString skeleton =
        locale.hourCycle == FileInfoDateFormatter::HourCycle::TwelveHour ? u"yMMMdhms" : u"yMMMdHms";
    const icu::UnicodeString pattern = U_SUCCESS(status) ? generator->getBestPattern(skeleton, status) : skeleton;
    auto format = std::make_shared<icu::SimpleDateFormat>(pattern, icuLocale, status);
    if (U_FAILURE(status)) {
        qCWarning(lcFilePreview) << "file date: cannot format for" << locale.identifier << u_errorName(status);
        return nullptr;
    }
    return format;
}

} // namespace

QString FileInfoDateFormatter::string(const QDateTime &date, const Locale &locale, const QTimeZone &timeZone)
{
    if (!date.isValid())
        return {};
    FileDateFormats &formats = fileDateFormats();
    QMutexLocker lock(&formats.mutex);
    const QString key =
        locale.identifier + QLatin1String(locale.hourCycle == HourCycle::TwelveHour ? "/12" : "/24");
    auto found = formats.byKey.find(key);
    if (found == formats.byKey.end())
        found = formats.byKey.insert(key, makeFileDateFormat(locale));
    const std::shared_ptr<icu::SimpleDateFormat> &format = found.value();
    if (!format)
        return QLocale(locale.identifier).toString(date.toTimeZone(timeZone), QLocale::ShortFormat);
    const QTimeZone zone = timeZone.isValid() ? timeZone : QTimeZone::utc();
    // The offset at that moment is all the pattern needs: it shows no zone name.
    format->adoptTimeZone(new icu::SimpleTimeZone(zone.offsetFromUtc(date) * 1000, icu::UnicodeString(u"file")));
    icu::UnicodeString out;
    format->format(UDate(date.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

} // namespace zelvo
