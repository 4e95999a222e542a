#include "kit/database/record_persistence.h"

#include "kit/database/database_error.h"

#include <stdexcept>

namespace zelvo::record_persistence {

namespace {

QString columnOf(const QString &argumentName)
{
    return argumentName.startsWith(u':') ? argumentName.mid(1) : argumentName;
}

QString keyCondition(const QStringList &keyColumns)
{
    QStringList terms;
    for (const QString &column : keyColumns)
        terms.append(quoteIdentifier(column) + QStringLiteral(" = :") + column);
    return terms.join(QStringLiteral(" AND "));
}

QStringList keyColumnsOf(const SqlNamedArguments &key)
{
    QStringList columns;
    for (const auto &[name, value] : key)
        columns.append(columnOf(name));
    return columns;
}

} // namespace

void insertRow(Database &db, const QString &table, const SqlNamedArguments &values)
{
    QStringList columns;
    QStringList placeholders;
    for (const auto &[name, value] : values) {
        const QString column = columnOf(name);
        columns.append(quoteIdentifier(column));
        placeholders.append(u':' + column);
    }
    db.execute(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                   .arg(quoteIdentifier(table), columns.join(QStringLiteral(", ")),
                        placeholders.join(QStringLiteral(", "))),
               values);
}

void updateRow(Database &db, const QString &table, const QStringList &keyColumns, const SqlNamedArguments &values,
               const std::optional<QStringList> &onlyColumns)
{
    QStringList valueColumns;
    for (const auto &[name, value] : values) {
        const QString column = columnOf(name);
        if (!keyColumns.contains(column))
            valueColumns.append(column);
    }
    if (onlyColumns) {
        for (const QString &column : *onlyColumns) {
            if (!valueColumns.contains(column))
                throw std::invalid_argument("not an updatable column of " + table.toStdString() + ": "
                                            + column.toStdString());
        }
    }

    QStringList assignments;
    SqlNamedArguments arguments;
    for (const auto &[name, value] : values) {
        const QString column = columnOf(name);
        const bool isKey = keyColumns.contains(column);
        const bool isWritten = !isKey && (!onlyColumns || onlyColumns->contains(column));
        if (isWritten)
            assignments.append(quoteIdentifier(column) + QStringLiteral(" = :") + column);
        if (isKey || isWritten)
            arguments.append(u':' + column, value);
    }

    if (assignments.isEmpty()) {
        // Nothing to write; the row must still exist.
        SqlNamedArguments key;
        for (const auto &[name, value] : arguments)
            key.append(name, value);
        if (!fetchRow(db, table, key))
            throw DatabaseError(-1, QStringLiteral("no row of %1 to update").arg(table));
        return;
    }
    db.execute(QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                   .arg(quoteIdentifier(table), assignments.join(QStringLiteral(", ")), keyCondition(keyColumns)),
               arguments);
    if (db.changesCount() == 0)
        throw DatabaseError(-1, QStringLiteral("no row of %1 to update").arg(table));
}

bool deleteRow(Database &db, const QString &table, const SqlNamedArguments &key)
{
    db.execute(QStringLiteral("DELETE FROM %1 WHERE %2").arg(quoteIdentifier(table), keyCondition(keyColumnsOf(key))),
               key);
    return db.changesCount() > 0;
}

std::optional<Row> fetchRow(Database &db, const QString &table, const SqlNamedArguments &key)
{
    return db.fetchOne(
        QStringLiteral("SELECT * FROM %1 WHERE %2").arg(quoteIdentifier(table), keyCondition(keyColumnsOf(key))), key);
}

} // namespace zelvo::record_persistence
