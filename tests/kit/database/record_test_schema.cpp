/*
 * Sets up databases for record tests and lets those tests see rows that no insert would produce. A
 * test opens a migrated in-memory database, then adds parent rows, the session before whatever
 * carries its id. A row read back can have one column swapped for an SQL expression or dropped,
 * while the stored data stays as it is.
 */
#include "record_test_schema.h"

#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"

#include <stdexcept>

namespace zelvo::test {

std::shared_ptr<DatabaseQueue> openRecordTestDatabase()
{
    auto queue = DatabaseQueue::openInMemory();
    DatabaseManager::migrator().migrate(*queue);
    return queue;
}

QDateTime recordTestDate(qint64 millisecondsSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(millisecondsSinceEpoch, Qt::UTC);
}

void insertTestSession(Database &db, const QString &id)
{
    db.execute(QStringLiteral("INSERT INTO sessions (id, name, source_paths, created_at) VALUES (?, 'S', '[]', ?)"),
               {id, recordTestDate()});
}

void insertTestFileRef(Database &db, const QString &id, const std::optional<QString> &sessionId)
{
    db.execute(QStringLiteral("INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, "
                              "file_type) VALUES (?, ?, x'00', '/a', '/a', 'doc')"),
               {id, sessionId});
}

void insertTestGroup(Database &db, const QString &id, const QString &sessionId)
{
    db.execute(QStringLiteral("INSERT INTO groups (id, session_id, name, x, y, w, h) VALUES (?, ?, 'G', 0, 0, 1, 1)"),
               {id, sessionId});
}

void insertTestPlan(Database &db, const QString &id, const QString &sessionId)
{
    db.execute(QStringLiteral("INSERT INTO plans (id, session_id, kind, status, created_at) "
                              "VALUES (?, ?, 'apply', 'applying', ?)"),
               {id, sessionId, recordTestDate()});
}

Row fetchRowReplacing(Database &db, const QString &table, const QString &column, const QString &expression)
{
    QStringList selection;
    for (const ColumnInfo &info : db.columns(table)) {
        // With `column` "role" and `expression` "'main'", the select list gets 'main' under the
        // name role, so the result still has a column of that name. A `column` that matches no
        // name in the table gives back the row unaltered, without an error.
        if (info.name != column)
            selection.append(quoteIdentifier(info.name));
        else if (!expression.isEmpty())
            selection.append(expression + QStringLiteral(" AS ") + quoteIdentifier(info.name));
    }
    const std::optional<Row> row = db.fetchOne(
        QStringLiteral("SELECT %1 FROM %2 LIMIT 1").arg(selection.join(QStringLiteral(", ")), quoteIdentifier(table)));
    // An empty table throws its own type of exception, so it does not pass for a decoding failure.
    if (!row)
        throw std::logic_error("no row in " + table.toStdString());
    return *row;
}

} // namespace zelvo::test
