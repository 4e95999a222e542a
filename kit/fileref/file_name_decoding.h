#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace zelvo::FileNameDecoding {

/// The entry name as text when its bytes decode to text that encodes back to the same bytes, so that the path built
/// from it reaches the entry again; nothing for a name that is not valid UTF-8. Such entries cannot be carried as
/// paths yet; callers count and report them instead of dropping them silently.
std::optional<QString> decode(const QByteArray &name);

/// Logs that `count` entries of `folder` were passed over because their names are not valid UTF-8.
void logSkipped(const char *sourceTag, const QString &folder, int count);

} // namespace zelvo::FileNameDecoding
