#pragma once

#include "kit/database/row.h"
#include "kit/database/sql_arguments.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

namespace zelvo {

class Database;

namespace record_persistence {
class RowBinder;
}

/// One operation of a plan on one file reference: a row of "plan_items".
struct PlanItemRecord
{
    enum class Op { Move, Rename, MoveRename, Skip, Trash };
    enum class Status { Pending, Done, Failed, Reverted };

    QString id;
    QString planId;
    QString fileRefId;
    Op op = Op::Move;
    QString fromPath;
    QString toPath;
    Status status = Status::Pending;
    std::optional<QString> error;
    std::optional<QDateTime> executedAt;
    /// Whether the operation may replace an existing file at the target.
    bool overwrite = false;
    std::optional<QString> trashedPath;
    /// Folders created for the operation; stored as a JSON array.
    std::optional<QStringList> createdDirs;

    static QString databaseTableName() { return QStringLiteral("plan_items"); }
    static const QStringList &columnNames();
    /// Throws `RowDecodingError` for a missing or NULL required column, an unknown enumeration text, or a
    /// "created_dirs" that is not a JSON array of strings.
    static PlanItemRecord fromRow(const Row &row);
    SqlNamedArguments toArguments() const;

    void insert(Database &db) const;
    /// Inserts the records in order, many rows to one statement; the same rows as `insert` of each. A failing row
    /// fails the call, which the caller's transaction then rolls back whole.
    static void insertAll(Database &db, std::span<const PlanItemRecord> records);
    /// Writes every column, or only `columns`. Throws `DatabaseError` when the row does not exist.
    void update(Database &db) const;
    void update(Database &db, const QStringList &columns) const;
    /// Writes "status", "error", "executed_at", "trashed_path" and "created_dirs", the columns a plan run writes for
    /// every item, with one fixed statement. Throws when no row has the item's id.
    void updateOutcome(Database &db) const;
    static bool deleteOne(Database &db, const QString &id);
    static std::optional<PlanItemRecord> fetchOne(Database &db, const QString &id);

    friend bool operator==(const PlanItemRecord &, const PlanItemRecord &) = default;

private:
    /// Binds the columns in the order of `columnNames`, as `insert` binds them.
    void bindColumns(record_persistence::RowBinder &row) const;
};

/// "move", "rename", "move_rename", "skip", "trash".
QString planItemOpRawValue(PlanItemRecord::Op op);
std::optional<PlanItemRecord::Op> planItemOpFromRawValue(QStringView text);
QString planItemStatusRawValue(PlanItemRecord::Status status);
std::optional<PlanItemRecord::Status> planItemStatusFromRawValue(QStringView text);

} // namespace zelvo
