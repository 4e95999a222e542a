/*
 * Builds the display text of both error types and classifies SQLite codes. Each constructor stores
 * its parts before it passes description() to setMessage(), because description() reads those
 * members.
 */
#include "kit/database/database_error.h"

#include <sqlite3.h>

namespace zelvo {

DatabaseError::DatabaseError(int code, QString message, QString sql)
    : m_code(code)
    , m_message(std::move(message))
    , m_sql(std::move(sql))
{
    setMessage(description());
}

QString DatabaseError::description() const
{
    if (m_sql.isEmpty())
        return m_message;
    return m_message + QStringLiteral(" (SQL: ") + m_sql + QLatin1Char(')');
}

bool DatabaseError::isConstraintViolation() const
{
    // The low byte of an extended code is its primary code: 787 is 3 * 256 + 19, and 19 is
    // SQLITE_CONSTRAINT.
    return m_code >= 0 && (m_code & 0xff) == SQLITE_CONSTRAINT;
}

bool DatabaseError::isLocked() const
{
    return m_code >= 0 && ((m_code & 0xff) == SQLITE_BUSY || (m_code & 0xff) == SQLITE_LOCKED);
}

RowDecodingError::RowDecodingError(QString column, QString reason)
    : m_column(std::move(column))
    , m_reason(std::move(reason))
{
    setMessage(description());
}

QString RowDecodingError::description() const
{
    return QStringLiteral("cannot decode column \"%1\": %2").arg(m_column, m_reason);
}

} // namespace zelvo
