#pragma once

#include "kit/database/row.h"
#include "kit/database/sql_arguments.h"
#include "kit/database/sql_value.h"

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zelvo {

class StatementCache;

/// Column facts of one table, as "PRAGMA table_info" reports them.
struct ColumnInfo
{
    int position = 0;
    QString name;
    QString declaredType;
    bool notNull = false;
    std::optional<QString> defaultValue;
    int primaryKeyIndex = 0; ///< 0 when not part of the primary key, else its 1-based position in it

    friend bool operator==(const ColumnInfo &, const ColumnInfo &) = default;
};

/// Index facts of one table, as "PRAGMA index_list" and "PRAGMA index_info" report them.
struct IndexInfo
{
    QString name;
    bool unique = false;
    QString origin; ///< "c" created by CREATE INDEX, "u" a UNIQUE constraint, "pk" the primary key
    QStringList columns; ///< empty entries stand for expressions
};

/// One open SQLite connection as seen inside a transaction or a `DatabaseQueue::inDatabase` call. It is only valid
/// for the duration of that call and must not be kept.
class Database
{
public:
    /// `cache` keeps the connection's prepared statements between calls; without one every statement is prepared
    /// for its use.
    explicit Database(sqlite3 *handle, StatementCache *cache = nullptr) : m_handle(handle), m_cache(cache) {}

    /// Runs one statement (or several separated by ";" when there are no arguments).
    void execute(const QString &sql, const SqlArguments &arguments = {});
    void execute(const QString &sql, const SqlNamedArguments &arguments);

    std::vector<Row> fetchAll(const QString &sql, const SqlArguments &arguments = {});
    std::vector<Row> fetchAll(const QString &sql, const SqlNamedArguments &arguments);
    /// Hands every row to `onRow` as it is stepped, without gathering them first (for reads of many rows that are
    /// turned into records at once). An exception from `onRow` ends the statement and propagates.
    void fetchEach(const QString &sql, const SqlArguments &arguments, const std::function<void(const Row &)> &onRow);
    void fetchEach(const QString &sql, const SqlNamedArguments &arguments,
                   const std::function<void(const Row &)> &onRow);
    /// The first row, or nothing when there is none; the statement is not stepped past it.
    std::optional<Row> fetchOne(const QString &sql, const SqlArguments &arguments = {});
    std::optional<Row> fetchOne(const QString &sql, const SqlNamedArguments &arguments);
    /// The first column of the first row, or nothing when there is no row.
    std::optional<SqlValue> fetchScalar(const QString &sql, const SqlArguments &arguments = {});
    /// The first column of every row, as text (NULL rows are skipped).
    QStringList fetchTexts(const QString &sql, const SqlArguments &arguments = {});

    /// Runs `use` on the prepared statement of `sql` (one statement), for callers that bind and step it themselves.
    /// The connection's statement cache (when it has one) keeps it for the next call; it comes back reset, its
    /// bindings cleared. Throws `DatabaseError` when `sql` does not prepare.
    void withStatement(const QString &sql, const std::function<void(sqlite3_stmt *)> &use);

    /// Row id of the last successful INSERT on this connection.
    qint64 lastInsertedRowId() const;
    /// Rows changed by the last INSERT, UPDATE or DELETE.
    int changesCount() const;

    bool tableExists(const QString &table);
    /// Columns in physical order; empty when the table does not exist. `table` is quoted, never spliced raw.
    std::vector<ColumnInfo> columns(const QString &table);
    std::vector<IndexInfo> indexes(const QString &table);

    /// True while inside a transaction.
    bool isInTransaction() const;

    sqlite3 *handle() const { return m_handle; }

private:
    sqlite3 *m_handle;
    StatementCache *m_cache;
};

/// "?,?,?" for `count` positional arguments, for "IN (...)" lists whose values are bound.
QString sqlPlaceholders(std::size_t count);

/// Quotes an identifier for SQL ("name" with inner quotes doubled). For identifiers that come from our own closed
/// sets only; values are always bound.
QString quoteIdentifier(const QString &identifier);

} // namespace zelvo
