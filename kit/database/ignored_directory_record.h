#pragma once

#include "kit/database/database.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// A folder of a space that watching and import skip: a row of "ignored_directories", keyed by ("session_id", "normalized_path").
struct IgnoredDirectoryRecord
{
    QString sessionId;
    /// The path in the normalized form its caller produced; kept as given.
    QString normalizedPath;
    QDateTime ignoredAt;

    static QString databaseTableName() { return QStringLiteral("ignored_directories"); }
    static const QStringList &columnNames();
    /// Throws `RowDecodingError`; all three columns are required.
    static IgnoredDirectoryRecord fromRow(const Row &row);
    SqlNamedArguments toArguments() const;

    /// Fails on an existing row with the same key, or for a space that does not exist.
    void insert(Database &db) const;
    void update(Database &db) const;
    static bool deleteOne(Database &db, const QString &sessionId, const QString &normalizedPath);
    static std::optional<IgnoredDirectoryRecord> fetchOne(Database &db, const QString &sessionId, const QString &normalizedPath);

    friend bool operator==(const IgnoredDirectoryRecord &, const IgnoredDirectoryRecord &) = default;
};

} // namespace zelvo
