/*
 * Turns session records into the list of spaces a canvas transfer can go to, each with a label
 * that no other entry has. A first pass filters the sessions and counts their names; a second adds
 * the creation date to shared names and a number where labels still collide.
 */
#include "kit/coordinator/core/transfer_destinations.h"

#include "kit/vocabulary/kit_localization.h"

#include <QHash>
#include <QSet>

#include <unicode/datefmt.h>
#include <unicode/timezone.h>

#include <memory>

namespace zelvo {

namespace {

QString fromIcu(const icu::UnicodeString &text)
{
    // Both sides hold UTF-16, so the units are copied as they are; the length is passed because
    // ICU's buffer need not end in a null.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

QString label(const QString &name, const std::optional<QString> &detail)
{
    return detail ? name + QStringLiteral(" · ") + *detail : name;
}

} // namespace

QString TransferDestinations::formatCreationDate(const QDateTime &date, const QString &localization,
                                                 const QString &timeZoneId)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale locale = icu::Locale::forLanguageTag(localization.toStdString(), status);
    if (U_FAILURE(status))
        locale = icu::Locale::getRoot();
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kMedium, icu::DateFormat::kShort, locale));
    if (!formatter)
        return date.toUTC().toString(Qt::ISODate);
    if (!timeZoneId.isEmpty()) {
        const QByteArray utf8 = timeZoneId.toUtf8();
        // The formatter takes ownership of the raw pointer. With an empty id this is skipped and
        // ICU's default time zone applies.
        formatter->adoptTimeZone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(utf8.constData())));
    }
    icu::UnicodeString text;
    formatter->format(UDate(date.toMSecsSinceEpoch()), text);
    return fromIcu(text);
}

QList<CanvasTransferDestination> TransferDestinations::from(const QList<SessionRecord> &sessions,
                                                            const QString &openSessionId)
{
    const QString localization = KitLocalization::currentLocalization();
    return from(sessions, openSessionId,
                [&localization](const QDateTime &date) { return formatCreationDate(date, localization); });
}

QList<CanvasTransferDestination> TransferDestinations::from(const QList<SessionRecord> &sessions,
                                                            const QString &openSessionId,
                                                            const DateFormatter &formatDate)
{
    QList<const SessionRecord *> candidates;
    QHash<QString, int> countByName;
    for (const SessionRecord &session : sessions) {
        // Skipped sessions are not counted either: a name shared only with the open space gets no
        // date.
        if (session.status != SessionRecord::Status::Active || session.id == openSessionId)
            continue;
        // Points into `sessions`, which the caller keeps alive for the whole call.
        candidates.append(&session);
        ++countByName[session.name];
    }

    QList<CanvasTransferDestination> destinations;
    destinations.reserve(candidates.size());
    QSet<QString> labels;
    for (const SessionRecord *session : candidates) {
        std::optional<QString> dateDetail;
        if (countByName.value(session->name) > 1)
            dateDetail = formatDate(session->createdAt);
        std::optional<QString> detail = dateDetail;
        // Each try adds a label-set lookup; at most one try per label already given, so this ends.
        for (int n = 2; labels.contains(label(session->name, detail)); ++n) {
            // Built from `dateDetail` each time, so numbers never pile up: three spaces "A" with
            // the same date text D get "D", "D (2)" and "D (3)". A space whose own name is "A ·
            // D", coming after them, has no date and gets just "(2)".
            const QString suffix = QStringLiteral("(%1)").arg(n);
            detail = dateDetail ? *dateDetail + QLatin1Char(' ') + suffix : suffix;
        }
        // Must record the final label, since later entries are compared with what was really given
        // out.
        labels.insert(label(session->name, detail));
        destinations.append({session->id, session->name, detail});
    }
    return destinations;
}

} // namespace zelvo
