#pragma once

#include "kit/database/row.h"
#include "kit/database/sql_arguments.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

class Database;

/// One file reference held on the shelf: a row of "shelf_items".
struct ShelfItemRecord
{
    /// Marks the items put on the shelf together as one group.
    struct GroupTag
    {
        QString token;
        QString name;

        friend bool operator==(const GroupTag &, const GroupTag &) = default;
    };

    QString id;
    /// At most one shelf item per file reference.
    QString fileRefId;
    qint64 sortOrder = 0;
    QDateTime addedAt;
    std::optional<QString> sourceSessionId;
    std::optional<QString> groupToken;
    std::optional<QString> groupName;

    /// The tag when both `groupToken` and `groupName` are present.
    std::optional<GroupTag> groupTag() const;

    static QString databaseTableName() { return QStringLiteral("shelf_items"); }
    static const QStringList &columnNames();
    /// Throws `RowDecodingError` for a missing or NULL required column.
    static ShelfItemRecord fromRow(const Row &row);
    SqlNamedArguments toArguments() const;

    void insert(Database &db) const;
    /// Writes every column, or only `columns`. Throws `DatabaseError` when the row does not exist.
    void update(Database &db) const;
    void update(Database &db, const QStringList &columns) const;
    static bool deleteOne(Database &db, const QString &id);
    static std::optional<ShelfItemRecord> fetchOne(Database &db, const QString &id);

    friend bool operator==(const ShelfItemRecord &, const ShelfItemRecord &) = default;
};

} // namespace zelvo
