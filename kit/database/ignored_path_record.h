#pragma once

#include "kit/database/row.h"
#include "kit/database/sql_arguments.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

class Database;

/// A path of a space that watching and import skip, keyed by ("session_id", "normalized_path"). The two ignore
/// lists ("ignored_new_files" and "ignored_directories") share this row shape; `Table` names the table.
template<typename Table>
struct IgnoredPathRecord
{
    QString sessionId;
    /// The path in the normalized form its caller produced; kept as given.
    QString normalizedPath;
    QDateTime ignoredAt;

    static QString databaseTableName() { return QString::fromLatin1(Table::name); }
    static const QStringList &columnNames();
    /// Throws `RowDecodingError`; all three columns are required.
    static IgnoredPathRecord fromRow(const Row &row);
    SqlNamedArguments toArguments() const;

    /// Fails on an existing row with the same key, or for a space that does not exist.
    void insert(Database &db) const;
    void update(Database &db) const;
    static bool deleteOne(Database &db, const QString &sessionId, const QString &normalizedPath);
    static std::optional<IgnoredPathRecord> fetchOne(Database &db, const QString &sessionId,
                                                     const QString &normalizedPath);

    friend bool operator==(const IgnoredPathRecord &, const IgnoredPathRecord &) = default;
};

struct IgnoredNewFilesTable
{
    static constexpr const char *name = "ignored_new_files";
};

struct IgnoredDirectoriesTable
{
    static constexpr const char *name = "ignored_directories";
};

extern template struct IgnoredPathRecord<IgnoredNewFilesTable>;
extern template struct IgnoredPathRecord<IgnoredDirectoriesTable>;

} // namespace zelvo
