/*
 * Maps a skipped file's row between the `Row` read from the database and the three named arguments
 * written to it. Reads go through `fetchRow` and then `fromRow`; inserts and updates start from
 * `toArguments`. Space id and normalized path together identify a row, so the two key helpers have
 * to name the same columns.
 */
#include "kit/database/ignored_external_file_record.h"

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

const QStringList &IgnoredExternalFileRecord::columnNames()
{
    static const QStringList names{QStringLiteral("session_id"), QStringLiteral("normalized_path"),
                                   QStringLiteral("ignored_at")};
    return names;
}

IgnoredExternalFileRecord IgnoredExternalFileRecord::fromRow(const Row &row)
{
    IgnoredExternalFileRecord record;
    record.sessionId = row.text(u"session_id");
    record.normalizedPath = row.text(u"normalized_path");
    record.ignoredAt = row.date(u"ignored_at");
    return record;
}

// An argument is named after its column with a colon in front, as in `:ignored_at` for
// `ignored_at`. A new column has to be added here, in `columnNames` and in `fromRow`.
SqlNamedArguments IgnoredExternalFileRecord::toArguments() const
{
    return {
        {QStringLiteral(":session_id"), sessionId},
        {QStringLiteral(":normalized_path"), normalizedPath},
        {QStringLiteral(":ignored_at"), ignoredAt},
    };
}

void IgnoredExternalFileRecord::insert(Database &db) const
{
    record_persistence::insertRow(db, databaseTableName(), toArguments());
}

// Both key columns select the row, which leaves `ignored_at` as the one value an update can
// change.
void IgnoredExternalFileRecord::update(Database &db) const
{
    record_persistence::updateRow(db, databaseTableName(), keyColumns(), toArguments());
}

bool IgnoredExternalFileRecord::deleteOne(Database &db, const QString &sessionId, const QString &normalizedPath)
{
    return record_persistence::deleteRow(db, databaseTableName(), keyArguments(sessionId, normalizedPath));
}

// A missing row gives `std::nullopt`; a row that is found but cannot be decoded throws from
// `fromRow` instead.
std::optional<IgnoredExternalFileRecord> IgnoredExternalFileRecord::fetchOne(Database &db, const QString &sessionId,
                                                         const QString &normalizedPath)
{
    const std::optional<Row> row
        = record_persistence::fetchRow(db, databaseTableName(), keyArguments(sessionId, normalizedPath));
    if (!row)
        return std::nullopt;
    return fromRow(*row);
}

} // namespace zelvo
