#pragma once

#include "kit/database/row.h"
#include "kit/database/sql_arguments.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

class Database;

/// A frozen list of file operations for one space: a row of "plans".
struct PlanRecord
{
    enum class Kind { Apply, Undo, Export };
    enum class Status { Applying, Applied, Partial, RolledBack };

    QString id;
    QString sessionId;
    Kind kind = Kind::Apply;
    Status status = Status::Applying;
    QDateTime createdAt;

    static QString databaseTableName() { return QStringLiteral("plans"); }
    static const QStringList &columnNames();
    /// Throws `RowDecodingError` for a missing or NULL column or an unknown enumeration text.
    static PlanRecord fromRow(const Row &row);
    SqlNamedArguments toArguments() const;

    void insert(Database &db) const;
    /// Writes every column, or only `columns`. Throws `DatabaseError` when the row does not exist.
    void update(Database &db) const;
    void update(Database &db, const QStringList &columns) const;
    static bool deleteOne(Database &db, const QString &id);
    static std::optional<PlanRecord> fetchOne(Database &db, const QString &id);

    friend bool operator==(const PlanRecord &, const PlanRecord &) = default;
};

QString planKindRawValue(PlanRecord::Kind kind);
std::optional<PlanRecord::Kind> planKindFromRawValue(QStringView text);
/// "applying", "applied", "partial", "rolled_back".
QString planStatusRawValue(PlanRecord::Status status);
std::optional<PlanRecord::Status> planStatusFromRawValue(QStringView text);

} // namespace zelvo
