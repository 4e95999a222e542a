#pragma once

#include <QString>
#include <QStringList>

namespace zelvo {

class Database;

/// The typed search of one open space: the files that have a card in the space (and are not in the Trash) and hit
/// every word of the query in one of the eight keyword fields, ranked as the search tool ranks them.
namespace SpaceKeywordSearch {

/// Reads inside the caller's read transaction; `nowNs` (nanoseconds since 1970, UTC) is the moment date criteria
/// are judged at. Empty for a query without words. Throws the database's errors.
QStringList rankedHits(Database &db, const QString &spaceId, const QString &query, qint64 nowNs);

} // namespace SpaceKeywordSearch

} // namespace zelvo
