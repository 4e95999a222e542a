#pragma once

#include <QString>
#include <QStringList>

namespace zelvo {

/// The ids as one compact JSON array, bound as a single SQL value and read with `json_each`, so a list of any length
/// stays one parameter.
QString shelfJsonIdList(const QStringList &ids);

/// The ids without repeats, each at its first place.
QStringList shelfDistinctIds(const QStringList &ids);

} // namespace zelvo
