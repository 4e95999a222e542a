#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace zelvo {

/// The stored text of a date: "yyyy-MM-dd HH:mm:ss.SSS" in UTC.
QString formatStoredDate(const QDateTime &date);
/// Reads the stored text of a date (UTC); nothing when the text is not in that form.
std::optional<QDateTime> parseStoredDate(QStringView text);

} // namespace zelvo
