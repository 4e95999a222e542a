#pragma once

#include "kit/database/database.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zelvo {

/// The row operations shared by the record types. Table and column names come from each record's own constant
/// lists; values are always bound. Records pass their columns as named arguments (":column"), in column order.
namespace record_persistence {

/// INSERT of every given column. A conflicting row fails (no replace, no ignore).
void insertRow(Database &db, const QString &table, const SqlNamedArguments &values);

/// The values of one row of `insertRows`, bound in the order of its columns, each as `Database` binds it (a text as
/// text even when it is empty, a blob as a blob even when it is empty, an absent value as NULL).
class RowBinder
{
public:
    /// Where the bytes of the bound texts and blobs stay until the statement has run.
    struct Storage;

    RowBinder &operator<<(const SqlValue &value);
    RowBinder &operator<<(const QString &text);
    RowBinder &operator<<(const std::optional<QString> &text);
    RowBinder &operator<<(qint64 value);
    RowBinder &operator<<(const std::optional<qint64> &value);
    RowBinder &operator<<(double value);
    RowBinder &operator<<(const std::optional<double> &value);
    RowBinder &operator<<(const QByteArray &blob);
    /// A text that lives as long as the program (a literal: the stored name of an enumeration value), bound without
    /// a copy; it must be ASCII, as such names are.
    RowBinder &operator<<(QLatin1StringView literal);
    RowBinder &operator<<(std::optional<QLatin1StringView> literal);

private:
    friend void insertRows(Database &, const QString &, const QStringList &, std::size_t,
                           const std::function<void(std::size_t, RowBinder &)> &);
    RowBinder(sqlite3 *handle, sqlite3_stmt *statement, const QString &sql, Storage &storage)
        : m_handle(handle), m_statement(statement), m_sql(sql), m_storage(storage)
    {
    }
    RowBinder &bindNull();
    void check(int rc) const;

    sqlite3 *m_handle;
    sqlite3_stmt *m_statement;
    const QString &m_sql;
    Storage &m_storage;
    int m_bound = 0;
};

/// INSERT of `count` rows of `columns`, many rows to one statement: `bindRow(i, row)` binds the values of row i in
/// the order of `columns`. The rows are stored as `insertRow` would store them, in order. A conflicting row fails the
/// whole call; inside the caller's transaction its rollback then takes every row of the call with it.
void insertRows(Database &db, const QString &table, const QStringList &columns, std::size_t count,
                const std::function<void(std::size_t index, RowBinder &row)> &bindRow);

/// UPDATE of the row whose key columns equal the key values in `values`. Writes every non-key column of `values`, or
/// only `onlyColumns` when given (each must be one of the record's non-key columns, else `std::invalid_argument`).
/// Throws `DatabaseError` when no row has that key.
void updateRow(Database &db, const QString &table, const QStringList &keyColumns, const SqlNamedArguments &values,
               const std::optional<QStringList> &onlyColumns = std::nullopt);

/// DELETE by key; true when a row was deleted.
bool deleteRow(Database &db, const QString &table, const SqlNamedArguments &key);

/// SELECT * by key.
std::optional<Row> fetchRow(Database &db, const QString &table, const SqlNamedArguments &key);

} // namespace record_persistence

/// Every row of `sql` decoded as `Record` (through `Record::fromRow`); the first row that does not decode fails the
/// whole fetch with its `RowDecodingError`.
template<typename Record, typename Arguments = SqlArguments>
std::vector<Record> fetchRecords(Database &db, const QString &sql, const Arguments &arguments = {})
{
    // Each row becomes its record as it is stepped: the rows are never all held at once.
    std::vector<Record> records;
    db.fetchEach(sql, arguments, [&](const Row &row) { records.push_back(Record::fromRow(row)); });
    return records;
}

} // namespace zelvo
