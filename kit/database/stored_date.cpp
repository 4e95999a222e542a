#include "kit/database/stored_date.h"

#include <QTimeZone>

namespace zelvo {

namespace {
const QString kFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");
}

QString formatStoredDate(const QDateTime &date)
{
    return date.toUTC().toString(kFormat);
}

std::optional<QDateTime> parseStoredDate(QStringView text)
{
    // Exactly "yyyy-MM-dd HH:mm:ss.SSS": 23 characters.
    if (text.size() != 23)
        return std::nullopt;
    QDateTime date = QDateTime::fromString(text.toString(), kFormat);
    if (!date.isValid())
        return std::nullopt;
    date.setTimeZone(QTimeZone::utc());
    return date;
}

} // namespace zelvo
