#include "kit/database/database_error.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/statement_cache.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace zelvo {
namespace {

/// Statements prepared on the connection and not yet finalized.
int openStatements(Database &db)
{
    int count = 0;
    for (sqlite3_stmt *statement = sqlite3_next_stmt(db.handle(), nullptr); statement;
         statement = sqlite3_next_stmt(db.handle(), statement))
        ++count;
    return count;
}

std::shared_ptr<DatabaseQueue> queueWithTable()
{
    auto queue = DatabaseQueue::openInMemory();
    queue->write([](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT UNIQUE, note TEXT)"));
    });
    return queue;
}

QStringList names(DatabaseQueue &queue)
{
    return queue.read([](Database &db) { return db.fetchTexts(QStringLiteral("SELECT name FROM t ORDER BY id")); });
}

TEST(StatementCache, RepeatedStatementIsPreparedOnce)
{
    auto queue = queueWithTable();
    const QString insert = QStringLiteral("INSERT INTO t (name) VALUES (?)");
    queue->write([&](Database &db) {
        const int before = openStatements(db);
        for (int i = 0; i < 100; ++i)
            db.execute(insert, {QStringLiteral("n%1").arg(i)});
        EXPECT_EQ(openStatements(db), before + 1);
    });
    queue->read([&](Database &db) {
        const int before = openStatements(db);
        EXPECT_EQ(db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM t"))->toInt64(), 100);
        EXPECT_EQ(db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM t"))->toInt64(), 100);
        EXPECT_EQ(openStatements(db), before + 1);
    });
}

TEST(StatementCache, StatementWorksAgainAfterAnError)
{
    auto queue = queueWithTable();
    const QString insert = QStringLiteral("INSERT INTO t (name, note) VALUES (:name, :note)");
    queue->write([&](Database &db) {
        db.execute(insert, SqlNamedArguments{{QStringLiteral(":name"), QStringLiteral("a")},
                                             {QStringLiteral(":note"), QStringLiteral("first")}});
        // The same name again breaks the UNIQUE constraint, in the middle of the transaction.
        try {
            db.execute(insert, SqlNamedArguments{{QStringLiteral(":name"), QStringLiteral("a")}});
            ADD_FAILURE() << "the duplicate was accepted";
        } catch (const DatabaseError &error) {
            EXPECT_TRUE(error.isConstraintViolation());
        }
        // Reused: reset after the failure, and the earlier ":note" binding is not carried into this use.
        db.execute(insert, SqlNamedArguments{{QStringLiteral(":name"), QStringLiteral("b")}});
    });
    EXPECT_EQ(names(*queue), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    const auto notes = queue->read([](Database &db) {
        return db.fetchAll(QStringLiteral("SELECT note FROM t ORDER BY id"));
    });
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(notes[0][0].toText(), QStringLiteral("first"));
    EXPECT_TRUE(notes[1][0].isNull());

    // A statement whose step failed in a transaction that rolled back works in the next one.
    EXPECT_THROW(queue->write([&](Database &db) {
        db.execute(insert, SqlNamedArguments{{QStringLiteral(":name"), QStringLiteral("c")}});
        db.execute(insert, SqlNamedArguments{{QStringLiteral(":name"), QStringLiteral("c")}});
    }),
                 DatabaseError);
    queue->write([&](Database &db) {
        db.execute(insert, SqlNamedArguments{{QStringLiteral(":name"), QStringLiteral("c")}});
    });
    EXPECT_EQ(names(*queue), QStringList({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));

    // Wrong argument counts are refused before any step, and the statement stays usable.
    const QString pair = QStringLiteral("INSERT INTO t (name, note) VALUES (?, ?)");
    EXPECT_THROW(queue->write([&](Database &db) { db.execute(pair, {QStringLiteral("d")}); }), DatabaseError);
    queue->write([&](Database &db) { db.execute(pair, {QStringLiteral("d"), QStringLiteral("x")}); });
    EXPECT_EQ(names(*queue).size(), 4);
}

TEST(StatementCache, KeptStatementFollowsSchemaChanges)
{
    auto queue = queueWithTable();
    const QString all = QStringLiteral("SELECT * FROM t ORDER BY id");
    queue->write([&](Database &db) { db.execute(QStringLiteral("INSERT INTO t (name) VALUES ('a')")); });
    EXPECT_EQ(queue->read([&](Database &db) { return db.fetchOne(all)->columnCount(); }), 3);

    // Changed inside an ordinary write: SQLite prepares the kept statement again.
    queue->write([](Database &db) { db.execute(QStringLiteral("ALTER TABLE t ADD COLUMN extra INTEGER DEFAULT 7")); });
    queue->read([&](Database &db) {
        const std::optional<Row> row = db.fetchOne(all);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->columnCount(), 4);
        EXPECT_EQ(row->int64(u"extra"), 7);
    });

    // The table replaced by one of another shape, through the migrator's door.
    queue->inDatabase([](Database &db) {
        db.execute(QStringLiteral("DROP TABLE t; CREATE TABLE t (id INTEGER PRIMARY KEY, other TEXT)"));
        db.execute(QStringLiteral("INSERT INTO t (other) VALUES ('z')"));
    });
    queue->read([&](Database &db) {
        const std::optional<Row> row = db.fetchOne(all);
        ASSERT_TRUE(row);
        EXPECT_EQ(row->columnNames(), QStringList({QStringLiteral("id"), QStringLiteral("other")}));
    });

    // Dropped while kept: the next use fails plainly, and works once the table is back.
    queue->write([](Database &db) { db.execute(QStringLiteral("DROP TABLE t")); });
    EXPECT_THROW(queue->read([&](Database &db) { db.fetchAll(all); }), DatabaseError);
    queue->write([](Database &db) { db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY)")); });
    EXPECT_TRUE(queue->read([&](Database &db) { return db.fetchAll(all); }).empty());
}

TEST(StatementCache, StatementInUseIsNotLentTwice)
{
    sqlite3 *handle = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &handle), SQLITE_OK);
    {
        StatementCache cache(handle, 2);
        const QString sql = QStringLiteral("SELECT ?");
        const auto prepare = [&] {
            sqlite3_stmt *statement = nullptr;
            EXPECT_EQ(sqlite3_prepare_v2(handle, "SELECT ?", -1, &statement, nullptr), SQLITE_OK);
            return statement;
        };
        {
            StatementCache::Lease outer = cache.adopt(sql, prepare());
            sqlite3_bind_int(outer.statement(), 1, 41);
            ASSERT_EQ(sqlite3_step(outer.statement()), SQLITE_ROW); // the outer use is half-way through its rows

            EXPECT_FALSE(cache.find(sql)); // lent out: not handed over again
            StatementCache::Lease inner = cache.adopt(sql, prepare());
            ASSERT_NE(inner.statement(), outer.statement());
            sqlite3_bind_int(inner.statement(), 1, 42);
            ASSERT_EQ(sqlite3_step(inner.statement()), SQLITE_ROW);
            EXPECT_EQ(sqlite3_column_int(inner.statement(), 0), 42);
            EXPECT_EQ(sqlite3_column_int(outer.statement(), 0), 41);
        }
        EXPECT_EQ(cache.size(), 1u);
        StatementCache::Lease again = cache.find(sql);
        ASSERT_TRUE(again);
        // Given back reset and with its bindings cleared.
        ASSERT_EQ(sqlite3_step(again.statement()), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_type(again.statement(), 0), SQLITE_NULL);
    }
    EXPECT_EQ(sqlite3_next_stmt(handle, nullptr), nullptr); // the cache finalized what it kept
    sqlite3_close(handle);
}

TEST(StatementCache, FullCacheDropsTheLeastRecentlyUsedFreeStatement)
{
    auto queue = DatabaseQueue::openInMemory();
    queue->read([](Database &db) {
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(db.fetchScalar(QStringLiteral("SELECT %1").arg(i))->toInt64(), i);
        EXPECT_LE(openStatements(db), 64);
        // Several statements in one text are never kept.
        db.execute(QStringLiteral("CREATE TEMP TABLE x (a); DROP TABLE x"));
        EXPECT_LE(openStatements(db), 64);
    });
}

} // namespace
} // namespace zelvo
