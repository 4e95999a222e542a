#pragma once

#include "kit/database/row.h"
#include "kit/database/sql_arguments.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

class Database;

/// One event in the history of a space: a row of "audit_log". Rows are only inserted and read.
struct AuditLogRecord
{
    /// Assigned by the database on insert.
    std::optional<qint64> id;
    QString sessionId;
    std::optional<QString> planId;
    /// For example "session_created", "archived", "reactivated".
    QString event;
    /// JSON text whose shape belongs to the writer of the event.
    std::optional<QString> detail;
    QDateTime ts;

    static QString databaseTableName() { return QStringLiteral("audit_log"); }
    static const QStringList &columnNames();
    /// Throws `RowDecodingError` for a missing or NULL required column.
    static AuditLogRecord fromRow(const Row &row);
    /// The columns in writing order; "id" only when present.
    SqlNamedArguments toArguments() const;

    /// Inserts the row and copies the identifier the database assigned into `id`.
    void insert(Database &db);
    static std::optional<AuditLogRecord> fetchOne(Database &db, qint64 id);

    friend bool operator==(const AuditLogRecord &, const AuditLogRecord &) = default;
};

} // namespace zelvo
