#include "kit/database/record_persistence.h"

#include "kit/database/database_error.h"

#include <QHash>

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
    // Bulk inserts write one table with the same columns many times: the statement text is made once per thread.
    thread_local QHash<QString, QString> statements;
    QString key = table;
    for (const auto &[name, value] : values)
        key += QChar(0) + name;
    auto known = statements.constFind(key);
    if (known == statements.cend()) {
        QStringList columns;
        QStringList placeholders;
        for (const auto &[name, value] : values) {
            const QString column = columnOf(name);
            columns.append(quoteIdentifier(column));
            placeholders.append(u':' + column);
        }
        if (statements.size() >= 64)
            statements.clear();
        known = statements.insert(key, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                           .arg(quoteIdentifier(table), columns.join(QStringLiteral(", ")),
                                                placeholders.join(QStringLiteral(", "))));
    }
    db.execute(*known, values);
}

void updateRow(Database &db, const QString &table, const QStringList &keyColumns, const SqlNamedArguments &values,
               const std::optional<QStringList> &onlyColumns)
{
    // A run updates the same columns of many rows: the statement and its arguments' names are made once per thread.
    struct Made
    {
        QString sql;
        std::vector<QString> names; ///< per value: its placeholder, empty when it is neither key nor written
    };
    thread_local QHash<QString, Made> statements;
    QString key = table + QChar(1) + keyColumns.join(QChar(0)) + QChar(1);
    for (const auto &[name, value] : values)
        key += name + QChar(0);
    if (onlyColumns)
        key += QChar(1) + onlyColumns->join(QChar(0));
    if (const auto known = statements.constFind(key); known != statements.cend()) {
        SqlNamedArguments arguments;
        size_t index = 0;
        for (const auto &[name, value] : values) {
            if (const QString &placeholder = known->names[index++]; !placeholder.isEmpty())
                arguments.append(placeholder, value);
        }
        db.execute(known->sql, arguments);
        if (db.changesCount() == 0)
            throw DatabaseError(-1, QStringLiteral("no row of %1 to update").arg(table));
        return;
    }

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
    std::vector<QString> names;
    for (const auto &[name, value] : values) {
        const QString column = columnOf(name);
        const bool isKey = keyColumns.contains(column);
        const bool isWritten = !isKey && (!onlyColumns || onlyColumns->contains(column));
        if (isWritten)
            assignments.append(quoteIdentifier(column) + QStringLiteral(" = :") + column);
        names.push_back(isKey || isWritten ? u':' + column : QString());
        if (isKey || isWritten)
            arguments.append(names.back(), value);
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
    const QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3")
                            .arg(quoteIdentifier(table), assignments.join(QStringLiteral(", ")),
                                 keyCondition(keyColumns));
    db.execute(sql, arguments);
    if (statements.size() >= 64)
        statements.clear();
    statements.insert(key, Made{sql, std::move(names)});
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
