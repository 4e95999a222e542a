#pragma once

#include "kit/database/database.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zelvo {

/// The row operations shared by the record types. Table and column names come from each record's own constant
/// lists; values are always bound. Records pass their columns as named arguments (":column"), in column order.
namespace record_persistence {

/// INSERT of every given column. A conflicting row fails (no replace, no ignore).
void insertRow(Database &db, const QString &table, const SqlNamedArguments &values);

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
