/*
 * Implements the row mapping and the statements once for both ignore lists, with
 * `databaseTableName()` as the only point where `Table` matters. Whole records are written from
 * `toArguments`, while lookups and deletes need just the two key values. The bodies live here
 * instead of in the header, so the instantiations at the end are what other code links against.
 */
#include "kit/database/ignored_path_record.h"

#include "kit/database/record_persistence.h"

namespace zelvo {

namespace {

QStringList keyColumns()
{
    return {QStringLiteral("session_id"), QStringLiteral("normalized_path")};
}

SqlNamedArguments keyArguments(const QString &sessionId, const QString &normalizedPath)
{
    return {{QStringLiteral(":session_id"), sessionId}, {QStringLiteral(":normalized_path"), normalizedPath}};
}

} // namespace

template<typename Table>
const QStringList &IgnoredPathRecord<Table>::columnNames()
{
    // Built on the first call and then shared; each `Table` gets its own list with the same
    // content.
    static const QStringList names{QStringLiteral("session_id"), QStringLiteral("normalized_path"),
                                   QStringLiteral("ignored_at")};
    return names;
}

template<typename Table>
IgnoredPathRecord<Table> IgnoredPathRecord<Table>::fromRow(const Row &row)
{
    IgnoredPathRecord record;
    record.sessionId = row.text(u"session_id");
    record.normalizedPath = row.text(u"normalized_path");
    record.ignoredAt = row.date(u"ignored_at");
    return record;
}

template<typename Table>
SqlNamedArguments IgnoredPathRecord<Table>::toArguments() const
{
    return {
        {QStringLiteral(":session_id"), sessionId},
        {QStringLiteral(":normalized_path"), normalizedPath},
        {QStringLiteral(":ignored_at"), ignoredAt},
    };
}

template<typename Table>
void IgnoredPathRecord<Table>::insert(Database &db) const
{
    record_persistence::insertRow(db, databaseTableName(), toArguments());
}

// The key columns find the row, so only `ignored_at` can change. Moving an entry to another path
// takes a delete and an insert.
template<typename Table>
void IgnoredPathRecord<Table>::update(Database &db) const
{
    record_persistence::updateRow(db, databaseTableName(), keyColumns(), toArguments());
}

template<typename Table>
bool IgnoredPathRecord<Table>::deleteOne(Database &db, const QString &sessionId, const QString &normalizedPath)
{
    return record_persistence::deleteRow(db, databaseTableName(), keyArguments(sessionId, normalizedPath));
}

template<typename Table>
std::optional<IgnoredPathRecord<Table>> IgnoredPathRecord<Table>::fetchOne(Database &db, const QString &sessionId,
                                                                           const QString &normalizedPath)
{
    const std::optional<Row> row
        = record_persistence::fetchRow(db, databaseTableName(), keyArguments(sessionId, normalizedPath));
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

// These have to follow the member definitions above, because an explicit instantiation covers only
// members already defined. Another table type needs a line here and a matching `extern template`
// in the header, or its users fail to link.
template struct IgnoredPathRecord<IgnoredNewFilesTable>;
template struct IgnoredPathRecord<IgnoredDirectoriesTable>;

} // namespace zelvo
