#pragma once

#include "kit/database/row.h"
#include "kit/database/sql_arguments.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace zelvo {

class Database;

/// A file in a relation: a row of "relation_members", keyed by ("group_id", "ref_id").
struct RelationMemberRecord
{
    enum class Role { Latest, Superseded, Primary, Sidecar };

    QString groupId;
    QString refId;
    /// Nothing for members of a duplicate group.
    std::optional<Role> role;

    static QString databaseTableName() { return QStringLiteral("relation_members"); }
    static const QStringList &columnNames();
    /// Throws `RowDecodingError` for a missing or NULL key column or an unknown "role".
    static RelationMemberRecord fromRow(const Row &row);
    SqlNamedArguments toArguments() const;

    void insert(Database &db) const;
    /// Inserts the rows in order, many to one statement, as `insert` would one by one.
    static void insertAll(Database &db, std::span<const RelationMemberRecord> records);
    /// Writes the role. Throws `DatabaseError` when the row does not exist.
    void update(Database &db) const;
    static bool deleteOne(Database &db, const QString &groupId, const QString &refId);
    static std::optional<RelationMemberRecord> fetchOne(Database &db, const QString &groupId, const QString &refId);

    friend bool operator==(const RelationMemberRecord &, const RelationMemberRecord &) = default;
};

QString relationRoleRawValue(RelationMemberRecord::Role role);
std::optional<RelationMemberRecord::Role> relationRoleFromRawValue(QStringView text);

} // namespace zelvo
