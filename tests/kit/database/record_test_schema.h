#pragma once

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

namespace zelvo {
class Database;
class DatabaseQueue;
class Row;
} // namespace zelvo

namespace zelvo::test {

/// A private in-memory database migrated to the current schema.
std::shared_ptr<DatabaseQueue> openRecordTestDatabase();

/// A UTC date with millisecond precision, which survives the stored date form unchanged.
QDateTime recordTestDate(qint64 millisecondsSinceEpoch = 1'718'000'000'123);

/// Parent rows that the foreign keys of the record tables need; other columns take harmless values.
void insertTestSession(Database &db, const QString &id);
void insertTestFileRef(Database &db, const QString &id, const std::optional<QString> &sessionId);
void insertTestGroup(Database &db, const QString &id, const QString &sessionId);
void insertTestPlan(Database &db, const QString &id, const QString &sessionId);

/// The first row of `table` with every column selected, except that `column` is replaced by the SQL literal
/// `expression` (or left out when `expression` is empty). Lets a test read a row that the constraints would
/// never store.
Row fetchRowReplacing(Database &db, const QString &table, const QString &column, const QString &expression);

} // namespace zelvo::test
