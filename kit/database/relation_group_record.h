#pragma once

#include "kit/database/row.h"
#include "kit/database/sql_arguments.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace zelvo {

class Database;

/// A relation between files found by the detectors (duplicates, versions, file sets): a row of "relation_groups".
struct RelationGroupRecord
{
    enum class Kind { Duplicate, VersionCluster, FileSet, SameOrigin };
    enum class Status { Asserted, Proposed, Confirmed, Dismissed };

    QString id;
    Kind kind = Kind::Duplicate;
    Status status = Status::Asserted;
    /// The detector's stable key, unique in the table.
    QString naturalKey;
    QString explain;
    /// The detector's evidence as JSON text.
    std::optional<QString> evidence;
    /// "engine" for the detectors.
    QString createdBy;
    QDateTime createdAt;
    QDateTime updatedAt;

    static QString databaseTableName() { return QStringLiteral("relation_groups"); }
    static const QStringList &columnNames();
    /// Throws `RowDecodingError` for a missing or NULL required column or an unknown enumeration text.
    static RelationGroupRecord fromRow(const Row &row);
    SqlNamedArguments toArguments() const;

    void insert(Database &db) const;
    /// Inserts the records in order, many rows to a statement; throws what the database throws (rows inserted before
    /// a failure stay, for the caller's savepoint to undo).
    static void insertAll(Database &db, std::span<const RelationGroupRecord> records);
    /// Writes every column, or only `columns`. Throws `DatabaseError` when the row does not exist.
    void update(Database &db) const;
    void update(Database &db, const QStringList &columns) const;
    static bool deleteOne(Database &db, const QString &id);
    static std::optional<RelationGroupRecord> fetchOne(Database &db, const QString &id);

    friend bool operator==(const RelationGroupRecord &, const RelationGroupRecord &) = default;
};

/// "duplicate", "version_cluster", "file_set", "same_origin".
QString relationKindRawValue(RelationGroupRecord::Kind kind);
std::optional<RelationGroupRecord::Kind> relationKindFromRawValue(QStringView text);
const QList<RelationGroupRecord::Kind> &allRelationKinds();
QString relationStatusRawValue(RelationGroupRecord::Status status);
std::optional<RelationGroupRecord::Status> relationStatusFromRawValue(QStringView text);

} // namespace zelvo
