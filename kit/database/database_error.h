#pragma once

#include "kit/base/error.h"

#include <QString>

#include <string>

namespace zelvo {

/// A failure of the SQLite layer: opening, preparing, stepping, a transaction, a migration, a backup.
class DatabaseError : public Error
{
public:
    /// `code` is SQLite's extended result code, or -1 for failures of our own layer.
    DatabaseError(int code, QString message, QString sql = {});

    int code() const { return m_code; }
    const QString &message() const { return m_message; }
    const QString &sql() const { return m_sql; }
    /// The text shown to users and written to logs: the message, and the statement when there is one.
    QString description() const;

    /// True for SQLITE_CONSTRAINT and its extended codes.
    bool isConstraintViolation() const;
    /// True for SQLITE_BUSY, SQLITE_LOCKED and their extended codes: another connection holds the database.
    bool isLocked() const;

private:
    int m_code;
    QString m_message;
    QString m_sql;
};

/// A row that cannot be turned into a value: a missing or NULL required column, an unknown enumeration text, JSON
/// that does not decode.
class RowDecodingError : public Error
{
public:
    RowDecodingError(QString column, QString reason);

    const QString &column() const { return m_column; }
    const QString &reason() const { return m_reason; }
    QString description() const;

private:
    QString m_column;
    QString m_reason;
};

} // namespace zelvo
