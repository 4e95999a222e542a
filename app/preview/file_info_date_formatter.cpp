#include "app/preview/file_info_date_formatter.h"

#include "app/preview/preview_log.h"
#include "kit/vocabulary/kit_localization.h"

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/simpletz.h>
#include <unicode/smpdtfmt.h>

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

QString FileInfoDateFormatter::string(const QDateTime &date, const Locale &locale, const QTimeZone &timeZone)
{
    if (!date.isValid())
        return {};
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
        locale.hourCycle == HourCycle::TwelveHour ? u"yMMMdhms" : u"yMMMdHms";
    const icu::UnicodeString pattern = U_SUCCESS(status) ? generator->getBestPattern(skeleton, status) : skeleton;
    icu::SimpleDateFormat format(pattern, icuLocale, status);
    if (U_FAILURE(status)) {
        qCWarning(lcFilePreview) << "file date: cannot format for" << locale.identifier << u_errorName(status);
        return QLocale(locale.identifier).toString(date.toTimeZone(timeZone), QLocale::ShortFormat);
    }
    const QTimeZone zone = timeZone.isValid() ? timeZone : QTimeZone::utc();
    // The offset at that moment is all the pattern needs: it shows no zone name.
    format.adoptTimeZone(new icu::SimpleTimeZone(zone.offsetFromUtc(date) * 1000, icu::UnicodeString(u"file")));
    icu::UnicodeString out;
    format.format(UDate(date.toMSecsSinceEpoch()), out);
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

} // namespace zelvo
