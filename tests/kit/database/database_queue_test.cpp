/*
 * Exercises DatabaseQueue and the Database and Row objects its callbacks work with, on in-memory
 * databases and on files in temporary folders. A callback runs on the queue's connection: write
 * puts it in a transaction that is rolled back when it throws, while inDatabase runs it outside
 * one and drops the prepared statements kept so far. Some tests look below this interface, through
 * the sqlite3 handle or the bytes of the file, to see statement reuse, the journal kind and the
 * size of the page cache. The order of calls within a test matters, since settings, kept
 * statements and change counts belong to the connection and last from one call to the next.
 */
#include "kit/database/database_error.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/database_stamp.h"
#include "kit/database/stored_date.h"

#include "tests/kit/database/startup_fixtures.h"
#include "tests/support/temp_dir.h"

#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstring>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

namespace zelvo {
namespace {

// A new in-memory database for each call, so tests and cases never see each other's rows. The
// declared types matter: the DOUBLE column turns a whole number into a real one, while a date text
// stays text in the DATETIME column.
std::shared_ptr<DatabaseQueue> makeQueueWithTable()
{
    auto queue = DatabaseQueue::openInMemory();
    queue->write([](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, amount DOUBLE, data BLOB, "
                                  "flag BOOLEAN, at DATETIME)"));
    });
    return queue;
}

TEST(DatabaseQueue, WriteCommitsAndThrowRollsBack)
{
    auto queue = makeQueueWithTable();
    queue->write([](Database &db) { db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {"kept"}); });
    // The insert itself succeeds before the throw, so the missing row below is the work of the
    // rollback and not of a refused statement.
    EXPECT_THROW(queue->write([](Database &db) {
        db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {"dropped"});
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    const QStringList names =
        queue->read([](Database &db) { return db.fetchTexts(QStringLiteral("SELECT name FROM t ORDER BY id")); });
    EXPECT_EQ(names, QStringList({QStringLiteral("kept")}));
}

// Named arguments bind by name whatever their order: in the placeholders' order, shuffled, with a name used twice in
// the statement, and with a name the statement does not use.
TEST(DatabaseQueue, NamedArgumentsBindByNameInAnyOrder)
{
    struct Case
    {
        const char *name;
        QString sql;
        SqlNamedArguments arguments;
        QString expected;
    };
    const QString inOrder = QStringLiteral("INSERT INTO t (id, name, amount) VALUES (:id, :name, :amount)");
    // The expected text is the stored row joined with bars. Binding by position would show in it:
    // in the swapped case "c" would be bound to :id, and in the last one the unused 9 would push
    // the other values along by one. With the name used twice, 4 goes into both columns and the
    // real column prints it as 4.0.
    const std::vector<Case> cases{
        {"in order", inOrder,
         SqlNamedArguments{{QStringLiteral(":id"), 1}, {QStringLiteral(":name"), QStringLiteral("a")},
                           {QStringLiteral(":amount"), 1.5}},
         QStringLiteral("1|a|1.5")},
        {"shuffled", inOrder,
         SqlNamedArguments{{QStringLiteral(":amount"), 2.5}, {QStringLiteral(":id"), 2},
                           {QStringLiteral(":name"), QStringLiteral("b")}},
         QStringLiteral("2|b|2.5")},
        {"first two swapped", inOrder,
         SqlNamedArguments{{QStringLiteral(":name"), QStringLiteral("c")}, {QStringLiteral(":id"), 3},
                           {QStringLiteral(":amount"), 3.5}},
         QStringLiteral("3|c|3.5")},
        {"a name used twice", QStringLiteral("INSERT INTO t (id, name, amount) VALUES (:id, :name, :id)"),
         SqlNamedArguments{{QStringLiteral(":id"), 4}, {QStringLiteral(":name"), QStringLiteral("d")}},
         QStringLiteral("4|d|4.0")},
        {"an unused name first", inOrder,
         SqlNamedArguments{{QStringLiteral(":other"), 9}, {QStringLiteral(":id"), 5},
                           {QStringLiteral(":name"), QStringLiteral("e")}, {QStringLiteral(":amount"), 5.5}},
         QStringLiteral("5|e|5.5")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A database per case keeps the table at one row, which the comparison with a single
        // string needs.
        auto queue = makeQueueWithTable();
        queue->write([&](Database &db) { db.execute(c.sql, c.arguments); });
        const QStringList rows = queue->read([](Database &db) {
            return db.fetchTexts(QStringLiteral("SELECT id || '|' || name || '|' || printf('%.1f', amount) FROM t"));
        });
        EXPECT_EQ(rows, QStringList{c.expected});
    }
}

TEST(DatabaseQueue, ValuesRoundTripThroughPositionalAndNamedArguments)
{
    auto queue = makeQueueWithTable();
    // The 123 milliseconds show that fractions survive. The stored text has no time zone, as the
    // check of the column as text shows, so a UTC value goes in and is expected back.
    const QDateTime at = QDateTime(QDate(2024, 3, 5), QTime(7, 8, 9, 123), QTimeZone::utc());
    queue->write([&](Database &db) {
        db.execute(QStringLiteral("INSERT INTO t (id, name, amount, data, flag, at) VALUES (?, ?, ?, ?, ?, ?)"),
                   {7, QStringLiteral("名前/ü"), 2.5, QByteArray("\0\1\2", 3), true, at});
        // This row holds values that are easily confused: empty optionals, which have to arrive as
        // NULL, next to an empty blob and a false flag, which must not.
        db.execute(QStringLiteral("INSERT INTO t (id, name, amount, data, flag, at) "
                                  "VALUES (:id, :name, :amount, :data, :flag, :at)"),
                   SqlNamedArguments{{QStringLiteral(":id"), 8},
                                     {QStringLiteral(":name"), std::optional<QString>()},
                                     {QStringLiteral(":amount"), std::optional<double>()},
                                     {QStringLiteral(":data"), QByteArray()},
                                     {QStringLiteral(":flag"), false},
                                     {QStringLiteral(":at"), std::optional<QDateTime>()}});
    });
    queue->read([&](Database &db) {
        const auto rows = db.fetchAll(QStringLiteral("SELECT * FROM t ORDER BY id"));
        // An ASSERT inside a lambda leaves just the lambda. That is enough here, because it guards
        // the indexing below and nothing follows the read.
        ASSERT_EQ(rows.size(), 2u);
        const Row &first = rows[0];
        EXPECT_EQ(first.int64(u"id"), 7);
        EXPECT_EQ(first.text(u"name"), QStringLiteral("名前/ü"));
        EXPECT_DOUBLE_EQ(first.real(u"amount"), 2.5);
        // The length is given because the data starts with a zero byte, where a constructor
        // without it would stop and yield an empty array.
        EXPECT_EQ(first.blob(u"data"), QByteArray("\0\1\2", 3));
        EXPECT_TRUE(first.boolean(u"flag"));
        EXPECT_EQ(first.date(u"at"), at);
        EXPECT_EQ(first.text(u"at"), QStringLiteral("2024-03-05 07:08:09.123"));

        const Row &second = rows[1];
        EXPECT_FALSE(second.optionalText(u"name").has_value());
        EXPECT_FALSE(second.optionalReal(u"amount").has_value());
        // An empty blob stays a blob, not NULL.
        ASSERT_TRUE(second.optionalBlob(u"data").has_value());
        EXPECT_TRUE(second.optionalBlob(u"data")->isEmpty());
        EXPECT_EQ(second.optionalBoolean(u"flag"), std::optional<bool>(false));
        EXPECT_FALSE(second.optionalDate(u"at").has_value());
    });
}

TEST(Row, RequiredAccessorsNameTheColumnTheyCannotDecode)
{
    auto queue = makeQueueWithTable();
    queue->write([](Database &db) {
        // SQLite cannot turn 'abc' into a number, so it stays text even in the DOUBLE column and
        // gives the accessors a value of the wrong type. The date has no time part, which date()
        // does not accept.
        db.execute(QStringLiteral("INSERT INTO t (id, name, amount, at) VALUES (1, NULL, 'abc', '2024-03-05')"));
    });
    queue->read([](Database &db) {
        // Dereferenced without a check, since the one row was inserted just above.
        const Row row = *db.fetchOne(QStringLiteral("SELECT id, name, amount, at FROM t"));
        struct Case
        {
            std::function<void()> access;
            QString column;
        };
        // Covers a NULL where a value is required, a column that is not in the result, a date and
        // a number that cannot be decoded, and last an optional accessor. That one throws too:
        // being optional allows for NULL, not for a value of another type.
        const Case cases[] = {
            {[&] { (void)row.text(u"name"); }, QStringLiteral("name")},
            {[&] { (void)row.text(u"missing"); }, QStringLiteral("missing")},
            {[&] { (void)row.date(u"at"); }, QStringLiteral("at")},
            {[&] { (void)row.real(u"amount"); }, QStringLiteral("amount")},
            {[&] { (void)row.optionalInt64(u"amount"); }, QStringLiteral("amount")},
        };
        for (const Case &c : cases) {
            // A try block instead of EXPECT_THROW, because the column named by the error has to be
            // compared.
            try {
                c.access();
                ADD_FAILURE() << "no error for " << c.column.toStdString();
            } catch (const RowDecodingError &error) {
                EXPECT_EQ(error.column(), c.column);
            }
        }
    });
}

TEST(DatabaseQueue, StatementErrorsCarryTheCodeAndTheStatement)
{
    auto queue = makeQueueWithTable();
    try {
        queue->write([](Database &db) { db.execute(QStringLiteral("INSERT INTO nowhere VALUES (1)")); });
        FAIL() << "expected an error";
    } catch (const DatabaseError &error) {
        EXPECT_NE(error.message().indexOf(QStringLiteral("nowhere")), -1);
        EXPECT_EQ(error.sql(), QStringLiteral("INSERT INTO nowhere VALUES (1)"));
    }
    // One value for two placeholders, then two values for one. SQLite by itself would treat the
    // unbound placeholder as NULL and return a row, so the wrong count has to be caught on the way
    // there.
    EXPECT_THROW(queue->read([](Database &db) { db.fetchAll(QStringLiteral("SELECT ?, ?"), {1}); }), DatabaseError);
    EXPECT_THROW(queue->read([](Database &db) { db.fetchAll(QStringLiteral("SELECT ?"), {1, 2}); }), DatabaseError);
}

/// Statements of the connection stepped and not reset: each holds its read open.
int busyStatements(Database &db)
{
    // Passing null asks for the connection's first prepared statement, and the walk ends when null
    // comes back. It covers what is prepared on the handle, whichever Database object prepared it.
    int count = 0;
    for (sqlite3_stmt *statement = sqlite3_next_stmt(db.handle(), nullptr); statement;
         statement = sqlite3_next_stmt(db.handle(), statement))
        count += sqlite3_stmt_busy(statement) ? 1 : 0;
    return count;
}

// A first row is all `fetchOne` (and `fetchScalar`) reads: the rows after it are never computed, here a second row
// whose computation fails, and the statement is reset for its next use, with or without the statement cache.
TEST(DatabaseQueue, FetchOneStopsAtTheFirstRow)
{
    auto queue = DatabaseQueue::openInMemory();
    queue->write([](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE v (n INTEGER)"));
        // abs() of the smallest integer fails with an overflow.
        db.execute(QStringLiteral("INSERT INTO v (rowid, n) VALUES (1, 7), (2, -9223372036854775807 - 1), (3, 1)"));
    });
    // The argument chooses the outcome: 1 starts at the good row and meets the failing one next, 3
    // leaves a single good row and 4 leaves none. Ordering by rowid follows the table itself, so
    // SQLite needs no sorting step, which could compute later rows before the first is handed out.
    const QString positional = QStringLiteral("SELECT abs(n) FROM v WHERE rowid >= ? ORDER BY rowid");
    const QString named = QStringLiteral("SELECT abs(n) FROM v WHERE rowid >= :from ORDER BY rowid");
    queue->inDatabase([&](Database &cached) {
        // Proves that reading on does fail; without this, the successful fetches below would say
        // nothing about where they stopped.
        ASSERT_THROW(cached.fetchAll(positional, {1}), DatabaseError) << "the second row fails";
        // A second wrapper on the same connection, so both variants read the same in-memory table
        // and differ just in whether statements are kept.
        Database uncached(cached.handle());
        for (Database *db : {&cached, &uncached}) {
            SCOPED_TRACE(db == &cached ? "cached" : "uncached");
            // The second round meets whatever the first left behind, so a kept statement that was
            // not reset would show.
            for (int use = 0; use < 2; ++use) {
                const std::optional<Row> row = db->fetchOne(positional, {1});
                ASSERT_TRUE(row);
                EXPECT_EQ((*row)[0].toInt64(), 7);
                const std::optional<Row> byName
                    = db->fetchOne(named, SqlNamedArguments{{QStringLiteral(":from"), qint64(1)}});
                ASSERT_TRUE(byName);
                EXPECT_EQ((*byName)[0].toInt64(), 7);
                EXPECT_EQ(db->fetchScalar(positional, {1})->toInt64(), 7);
                // Checked after three fetches that each stopped early. The count spans the whole
                // connection, so one forgotten reset is enough to make it 1.
                EXPECT_EQ(busyStatements(*db), 0);
            }
            EXPECT_FALSE(db->fetchOne(positional, {4}).has_value());
            EXPECT_FALSE(db->fetchScalar(positional, {4}).has_value());
            EXPECT_EQ(db->fetchAll(positional, {3}).size(), 1u);
        }
    });
}

/// How many times the connection's kept statement of `sql` has run, or -1 when the connection keeps none.
int keptStatementRuns(Database &db, const char *sql)
{
    for (sqlite3_stmt *statement = sqlite3_next_stmt(db.handle(), nullptr); statement;
         statement = sqlite3_next_stmt(db.handle(), statement)) {
        // Compares the exact text, so callers have to pass the same string they ran. The final 0
        // reads the run counter without clearing it, so asking does not change later answers.
        if (std::strcmp(sqlite3_sql(statement), sql) == 0)
            return sqlite3_stmt_status(statement, SQLITE_STMTSTATUS_RUN, 0);
    }
    return -1;
}

TEST(DatabaseQueue, SettingsCallsKeepThePreparedStatementsThatPlainCallsDrop)
{
    auto queue = makeQueueWithTable();
    const char *insert = "INSERT INTO t (name) VALUES (?)";
    // The SQL text is the same each time, so the run counter tells whether a prepared statement
    // was used again: after two inserts it stands at 2 if the statement was kept and at 1 if it
    // had to be prepared anew.
    const auto insertOnce = [&] { queue->write([&](Database &db) { db.execute(QString::fromLatin1(insert), {QStringLiteral("x")}); }); };
    insertOnce();
    // A negative cache_size counts in KiB, so this sets 4 MiB. It is read back below to show that
    // the setting took effect although the statements were kept.
    queue->inDatabaseKeepingStatements([](Database &db) { db.execute(QStringLiteral("PRAGMA cache_size = -4096")); });
    insertOnce();
    queue->read([&](Database &db) {
        EXPECT_EQ(keptStatementRuns(db, insert), 2) << "the statement prepared before the setting ran again";
        EXPECT_EQ(db.fetchScalar(QStringLiteral("PRAGMA cache_size"))->toInt64(), -4096);
    });

    // An empty callback is enough, because it is the call itself that drops the statements, not
    // what is done inside it.
    queue->inDatabase([](Database &) {});
    queue->read([&](Database &db) { EXPECT_EQ(keptStatementRuns(db, insert), -1); });
    insertOnce();
    // The count starts again at 1, which shows a newly prepared statement and not the old one
    // brought back.
    queue->read([&](Database &db) { EXPECT_EQ(keptStatementRuns(db, insert), 1); });
    EXPECT_EQ(queue->read([](Database &db) { return db.fetchScalar(QStringLiteral("SELECT count(*) FROM t"))->toInt64(); }), 3);
}

TEST(DatabaseQueue, ReadingTheStampKeepsPreparedStatementsAndSeesOtherConnectionsCommits)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("stamp.sqlite"));
    auto queue = DatabaseQueue::open(path);
    queue->inDatabase([](Database &db) { db.execute(QStringLiteral("CREATE TABLE t (name TEXT)")); });
    // Opened before the first stamp is taken, so that between the first two stamps nothing happens
    // but this connection's commit.
    auto other = DatabaseQueue::open(path);
    const char *insert = "INSERT INTO t (name) VALUES (?)";
    const auto insertOnce = [&](DatabaseQueue &into) {
        into.write([&](Database &db) { db.execute(QString::fromLatin1(insert), {QStringLiteral("x")}); });
    };
    // Has to come before the first stamp: it prepares the statement that reading a stamp might
    // drop, and its own change is already part of the values compared later.
    insertOnce(*queue);
    const std::optional<DatabaseStamp> first = DatabaseStamp::read(*queue);
    ASSERT_TRUE(first);
    // The same stamp while nobody writes, read again through the kept statement.
    EXPECT_EQ(DatabaseStamp::read(*queue), first);
    queue->read([&](Database &db) { EXPECT_EQ(keptStatementRuns(db, insert), 1) << "the stamp dropped the statement"; });
    // Another connection's commit moves the data version; this connection's own write moves the change count.
    insertOnce(*other);
    const std::optional<DatabaseStamp> afterOther = DatabaseStamp::read(*queue);
    ASSERT_TRUE(afterOther);
    // Only inequality is checked, since the data version is meant for comparing and its steps
    // carry no meaning. The change count can be compared exactly, and the other connection's
    // insert leaves it alone.
    EXPECT_NE(afterOther->dataVersion, first->dataVersion);
    EXPECT_EQ(afterOther->changes, first->changes);
    insertOnce(*queue);
    const std::optional<DatabaseStamp> afterOwn = DatabaseStamp::read(*queue);
    ASSERT_TRUE(afterOwn);
    EXPECT_EQ(afterOwn->dataVersion, afterOther->dataVersion);
    // One row was inserted through this connection, so the count moves by one.
    EXPECT_EQ(afterOwn->changes, afterOther->changes + 1);
    // The two inserts made through this queue. The one in between ran on the other connection,
    // which has statements of its own.
    queue->read([&](Database &db) { EXPECT_EQ(keptStatementRuns(db, insert), 2); });
}

TEST(DatabaseQueue, ForeignKeysAreEnforcedOnEveryConnection)
{
    auto queue = DatabaseQueue::openInMemory();
    queue->write([](Database &db) {
        // One execute call runs both statements in the string.
        db.execute(QStringLiteral("CREATE TABLE parent (id TEXT PRIMARY KEY);"
                                  "CREATE TABLE child (id TEXT PRIMARY KEY, "
                                  "parent_id TEXT REFERENCES parent(id) ON DELETE CASCADE)"));
    });
    try {
        // There is no parent row named 'nobody'. SQLite by default leaves foreign keys unchecked
        // until a connection turns them on, so this failure shows that opening the queue did that.
        queue->write([](Database &db) { db.execute(QStringLiteral("INSERT INTO child VALUES ('c', 'nobody')")); });
        FAIL() << "expected a foreign-key failure";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.isConstraintViolation());
    }
}

TEST(DatabaseQueue, ReentrantUseFailsInsteadOfDeadlocking)
{
    auto queue = makeQueueWithTable();
    // The inner read comes from the thread that is already inside write, so waiting for its turn
    // would never end. The error passes out through the write, which has to give the queue free
    // again for the next line to work.
    EXPECT_THROW(queue->write([&](Database &) { queue->read([](Database &) {}); }), DatabaseError);
    // The queue is usable afterwards.
    EXPECT_NO_THROW(queue->read([](Database &db) { db.fetchAll(QStringLiteral("SELECT 1")); }));
}

TEST(DatabaseQueue, SerializesWritersFromSeveralThreads)
{
    test::TempDir dir;
    auto queue = DatabaseQueue::open(dir.filePath(QStringLiteral("db.sqlite")));
    queue->write([](Database &db) { db.execute(QStringLiteral("CREATE TABLE c (n INTEGER)")); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Four threads with 50 transactions each make the 200 rows counted below. The threads
        // share one queue and take no lock of their own, so the ordering is left to the queue.
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i)
                queue->write([](Database &db) { db.execute(QStringLiteral("INSERT INTO c VALUES (1)")); });
        });
    }
    // Joined before the count, so it sees finished work, and before the queue that the threads use
    // by reference goes away.
    for (auto &thread : threads)
        thread.join();
    EXPECT_EQ(queue->read([](Database &db) { return db.fetchScalar(QStringLiteral("SELECT count(*) FROM c"))->toInt64(); }),
              200);
}

TEST(DatabaseQueue, ReadOnlyOpeningRefusesWritesAndMissingFiles)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    // A read-only opening does not create the file, even though createIfMissing is not switched
    // off here.
    EXPECT_THROW(DatabaseQueue::open(path, {.readOnly = true}), DatabaseError);
    EXPECT_FALSE(QFile::exists(path));
    // The write has committed and the temporary queue has closed by the end of this statement, so
    // the read-only connection below is the file's only one.
    DatabaseQueue::open(path)->write([](Database &db) { db.execute(QStringLiteral("CREATE TABLE x (n)")); });
    auto readOnly = DatabaseQueue::open(path, {.readOnly = true});
    EXPECT_TRUE(readOnly->read([](Database &db) { return db.tableExists(QStringLiteral("x")); }));
    EXPECT_THROW(readOnly->write([](Database &db) { db.execute(QStringLiteral("INSERT INTO x VALUES (1)")); }),
                 DatabaseError);
}

TEST(DatabaseQueue, AFileThatIsNotADatabaseFailsAtOpening)
{
    test::TempDir dir;
    struct Case
    {
        const char *name;
        QByteArray contents;
    };
    // The second case begins with the correct 16 bytes and goes on with 200 bytes that make no
    // sense, 216 in all, so looking at the start of the file alone would let it through.
    const Case cases[] = {
        {"text", QByteArray("this is not a database, just some text that is long enough to be a header")},
        {"truncated header", QByteArray("SQLite format 3\0", 16) + QByteArray(200, '\x7f')},
    };
    for (const Case &c : cases) {
        const QString path = dir.writeFile(QString::fromLatin1(c.name), c.contents);
        // SQLite does not read a file when it is merely opened, so an error at this point means
        // that the queue has already tried to read from it.
        EXPECT_THROW(DatabaseQueue::open(path), DatabaseError) << c.name;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.contents) << "the file must be left as it was: " << c.name;
    }
}

TEST(DatabaseQueue, BackupCopiesTheWholeDatabase)
{
    test::TempDir dir;
    auto queue = makeQueueWithTable();
    queue->write([](Database &db) {
        for (int i = 0; i < 100; ++i)
            db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QString::number(i)});
    });
    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    // The source lives in memory, so there is no file that could simply be copied; the content has
    // to come through the connection.
    queue->backup(copy);
    auto copied = DatabaseQueue::open(copy, {.readOnly = true});
    EXPECT_EQ(copied->read([](Database &db) { return db.fetchScalar(QStringLiteral("SELECT count(*) FROM t"))->toInt64(); }),
              100);
    // A missing folder is reported as an error and not created on the way.
    EXPECT_THROW(queue->backup(dir.filePath(QStringLiteral("no/such/folder/copy.sqlite"))), DatabaseError);
}

// Write-ahead log --------------------------------------------------------------------------------------------------

qint64 countRows(DatabaseQueue &queue)
{
    return queue.read([](Database &db) { return db.fetchScalar(QStringLiteral("SELECT count(*) FROM t"))->toInt64(); });
}

// Puts the rows into a single write, so there is one commit with the given durability however many
// rows are asked for.
void insertRows(DatabaseQueue &queue, int count, DatabaseQueue::Durability durability = DatabaseQueue::Durability::Full)
{
    queue.write(
        [count](Database &db) {
            for (int i = 0; i < count; ++i)
                db.execute(QStringLiteral("INSERT INTO t (name) VALUES (?)"), {QString::number(i)});
        },
        durability);
}

/// A file database with a table, switched to a write-ahead log that is never checkpointed on its own, so that what
/// is written stays in the "-wal" file until the connection closes.
std::shared_ptr<DatabaseQueue> openWithLog(const QString &path)
{
    auto queue = DatabaseQueue::open(path);
    EXPECT_TRUE(queue->useWriteAheadLog());
    // This setting belongs to the connection and is not stored in the file, so a connection opened
    // later checkpoints as usual.
    queue->inDatabase([](Database &db) { db.execute(QStringLiteral("PRAGMA wal_autocheckpoint = 0")); });
    queue->write([](Database &db) { db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)")); });
    return queue;
}

/// The journal kind written in the file's header: 1 a rollback journal, 2 a write-ahead log.
int headerJournalVersion(const QString &path)
{
    // Bytes 18 and 19 are the write and read versions. The result is -1 when the file is too short
    // to hold them or when the two differ.
    const QByteArray bytes = test::fileBytes(path);
    return bytes.size() >= 20 && bytes[18] == bytes[19] ? int(bytes[18]) : -1;
}

TEST(DatabaseQueue, TheWriteAheadLogIsKeptInTheFileForEveryLaterConnection)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    {
        // The block ends the queue's life before the header and the folder are looked at, for the
        // log is folded in when it closes.
        auto queue = openWithLog(path);
        EXPECT_TRUE(queue->hasWriteAheadLog());
        insertRows(*queue, 3);
    }
    EXPECT_EQ(headerJournalVersion(path), 2);
    // Closing the last connection folds the log into the database and removes its files.
    EXPECT_EQ(test::folderEntries(dir.path()), QStringList{QStringLiteral("db.sqlite")});
    auto reopened = DatabaseQueue::open(path);
    EXPECT_TRUE(reopened->hasWriteAheadLog());
    EXPECT_EQ(countRows(*reopened), 3);

    // The call answers false here and does not throw: an in-memory database has no file for a log.
    // The read-only connection below gets false as well, although its file already keeps one.
    EXPECT_FALSE(DatabaseQueue::openInMemory()->useWriteAheadLog());
    auto readOnly = DatabaseQueue::open(path, {.readOnly = true});
    EXPECT_FALSE(readOnly->useWriteAheadLog());
}

// A relaxed commit is synced at the log's next checkpoint; without a log there is no safe relaxed form, and calls
// outside write transactions (migrations) are always synced.
TEST(DatabaseQueue, OnlyRelaxedWritesWithALogLeaveTheirCommitUnsynced)
{
    using Durability = DatabaseQueue::Durability;
    struct Case
    {
        const char *name;
        bool withLog;
        Durability durability;
        qint64 synchronous; ///< 1 NORMAL, 2 FULL
    };
    const Case cases[] = {
        {"relaxed with a log", true, Durability::Relaxed, 1},
        {"full with a log", true, Durability::Full, 2},
        {"relaxed without a log", false, Durability::Relaxed, 2},
        {"full without a log", false, Durability::Full, 2},
    };
    // The setting belongs to the connection, and a read leaves it as the last write set it, so it
    // can still be looked at after that write has ended.
    const auto synchronous = [](DatabaseQueue &queue) {
        return queue.read([](Database &db) { return db.fetchScalar(QStringLiteral("PRAGMA synchronous"))->toInt64(); });
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const QString path = dir.filePath(QStringLiteral("db.sqlite"));
        auto queue = DatabaseQueue::open(path);
        if (c.withLog)
            ASSERT_TRUE(queue->useWriteAheadLog());
        queue->write([](Database &db) { db.execute(QStringLiteral("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT)")); });
        // A relaxed write comes first in each case, so a full write has to raise the setting again
        // and does not just find it unchanged.
        insertRows(*queue, 1, Durability::Relaxed);
        insertRows(*queue, 1, c.durability);
        EXPECT_EQ(synchronous(*queue), c.synchronous);
        // Even an empty call outside a write transaction puts the setting back to 2, so what is
        // committed there after a relaxed write is synced.
        queue->inDatabase([](Database &) {});
        EXPECT_EQ(synchronous(*queue), 2);
        EXPECT_EQ(countRows(*queue), 2);
    }
}

TEST(DatabaseQueue, ReadOnlyConnectionsSeeWhatIsCommittedToTheLog)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    auto writer = openWithLog(path);
    insertRows(*writer, 5, DatabaseQueue::Durability::Relaxed);
    // A log that is not empty is the point of the test: with checkpoints off, the reader has to
    // find the rows there and not in the database file.
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);

    auto reader = DatabaseQueue::open(path, {.readOnly = true, .createIfMissing = false});
    EXPECT_EQ(countRows(*reader), 5);
    insertRows(*writer, 2, DatabaseQueue::Durability::Relaxed);
    // The reader stays open across the second write, so this shows that a new read starts from the
    // latest commit and not from what the connection saw first.
    EXPECT_EQ(countRows(*reader), 7);
    EXPECT_THROW(insertRows(*reader, 1), DatabaseError);

    // The writer closes first, which makes the reader the last to close, and a read-only
    // connection cannot fold the log into the database. The next connection has to find 5 + 2 = 7
    // rows all the same.
    writer.reset();
    reader.reset();
    EXPECT_EQ(countRows(*DatabaseQueue::open(path, {.readOnly = true, .createIfMissing = false})), 7);
}

// Recovery copies are taken with the online backup while the database keeps a log; they must hold what only the log
// holds yet, and open read-only (0444, as recovery copies are kept) without leaving files beside them.
TEST(DatabaseQueue, ABackupOfADatabaseWithALogIsCompleteAndStandsAlone)
{
    test::TempDir dir;
    const QString path = dir.filePath(QStringLiteral("db.sqlite"));
    auto queue = openWithLog(path);
    insertRows(*queue, 40, DatabaseQueue::Durability::Relaxed);
    // Makes sure that the backup is taken while the log still holds content; otherwise the test
    // would not show that the log is included.
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);

    const QString copy = dir.filePath(QStringLiteral("copy.sqlite"));
    queue->backup(copy);
    // The copy is marked for a rollback journal although its source is marked for a log, so
    // reading it needs no log files.
    EXPECT_EQ(headerJournalVersion(copy), 1);
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-wal")));
    EXPECT_FALSE(QFile::exists(copy + QStringLiteral("-journal")));
    // Takes away write permission before the copy is opened, so that it is read under the same
    // condition as a stored recovery copy.
    ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0444), 0);
    {
        auto copied = DatabaseQueue::open(copy, {.readOnly = true, .createIfMissing = false});
        EXPECT_EQ(countRows(*copied), 40);
        EXPECT_FALSE(copied->hasWriteAheadLog());
    }
    // The prefix with the trailing dash covers -wal, -shm and -journal, but not the copy itself.
    for (const QString &name : test::folderEntries(dir.path()))
        EXPECT_FALSE(name.startsWith(QStringLiteral("copy.sqlite-"))) << name.toStdString();
    // The source keeps its log.
    EXPECT_TRUE(queue->hasWriteAheadLog());
    EXPECT_EQ(countRows(*queue), 40);
}

/// Rows of 4 KiB blobs enough to fill `bytes` of pages, written in one transaction; what the page cache held inside it.
qint64 writeBulkRows(DatabaseQueue &queue, qint64 bytes)
{
    // The cache is measured inside the callback, while the transaction is still open, because the
    // queue cuts it down once the transaction has ended.
    return queue.write([&](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS bulk (id INTEGER PRIMARY KEY, data BLOB)"));
        // Counts blob bytes, not pages: 12 MiB gives 12582912 / 4096 = 3072 rows. A size that is
        // not a multiple of 4096 would be rounded up to the next row.
        for (qint64 written = 0; written < bytes; written += 4096)
            db.execute(QStringLiteral("INSERT INTO bulk (data) VALUES (randomblob(4096))"));
        return DatabaseQueue::pageCacheBytes(db.handle());
    });
}

// A read of its own, so it shows what the transaction before it left in the cache.
qint64 pageCacheBytesNow(DatabaseQueue &queue)
{
    return queue.read([](Database &db) { return DatabaseQueue::pageCacheBytes(db.handle()); });
}

// A transaction that reads or writes a whole space may fill the page cache up to the connection's setting, but once it
// ends the cache is cut down to a small working set, and the next large transaction has its room again. The setting
// the connection had (raised for a while, as a creation does) is what it keeps. An in-memory database, which is its
// page cache, keeps every row.
TEST(DatabaseQueue, ThePageCacheIsCutDownAfterABulkTransaction)
{
    // 12 MiB, enough to go past the limit above which the cache is cut, yet below the connection's
    // normal setting of 65536 KiB, which is 64 MiB.
    const qint64 bulk = 12 << 20;
    test::TempDir dir;
    auto queue = DatabaseQueue::open(dir.filePath(QStringLiteral("db.sqlite")));
    const qint64 during = writeBulkRows(*queue, bulk);
    EXPECT_GT(during, DatabaseQueue::kPageCacheShrinkAboveBytes);
    EXPECT_LE(pageCacheBytesNow(*queue), DatabaseQueue::kPageCacheShrinkAboveBytes);

    // A read of every page (the blobs' bytes, not only their lengths) fills the cache again while it runs, then leaves
    // a small one.
    const qint64 readDuring = queue->read([](Database &db) {
        // hex() writes two characters for each byte, so half the length of its result is the
        // number of bytes read. The sum equals bulk exactly because bulk is a whole number of
        // 4096-byte rows.
        EXPECT_EQ(db.fetchScalar(QStringLiteral("SELECT sum(length(hex(data))) / 2 FROM bulk"))->toInt64(), bulk);
        return DatabaseQueue::pageCacheBytes(db.handle());
    });
    EXPECT_GT(readDuring, DatabaseQueue::kPageCacheShrinkAboveBytes);
    EXPECT_LE(pageCacheBytesNow(*queue), DatabaseQueue::kPageCacheShrinkAboveBytes);

    // The connection's own setting survives the cuts, a raised one too.
    queue->inDatabaseKeepingStatements(
        [](Database &db) { db.execute(QStringLiteral("PRAGMA cache_size = -131072")); });
    // Lets another transaction end after the setting was raised to 128 MiB, so that giving back a
    // fixed default in place of the raised value would show.
    writeBulkRows(*queue, 1 << 20);
    EXPECT_EQ(queue->inDatabaseKeepingStatements(
                  [](Database &db) { return db.fetchScalar(QStringLiteral("PRAGMA cache_size"))->toInt64(); }),
              -131072);

    // There is no file from which dropped pages could be read again, so a cut would lose rows
    // here. The sum of the blob lengths therefore has to come out whole, and the setting stays at
    // 64 MiB.
    auto memory = DatabaseQueue::openInMemory();
    writeBulkRows(*memory, bulk);
    EXPECT_EQ(memory->read([](Database &db) {
        return db.fetchScalar(QStringLiteral("SELECT sum(length(data)) FROM bulk"))->toInt64();
    }),
              bulk);
    EXPECT_EQ(memory->inDatabaseKeepingStatements(
                  [](Database &db) { return db.fetchScalar(QStringLiteral("PRAGMA cache_size"))->toInt64(); }),
              -65536);
}

// Goes through the settings call and not through read, since a read made under SinglePassReads
// runs with the small cache and this is about the connection's own setting.
qint64 cacheSetting(DatabaseQueue &queue)
{
    return queue.inDatabaseKeepingStatements(
        [](Database &db) { return db.fetchScalar(QStringLiteral("PRAGMA cache_size"))->toInt64(); });
}

// A read of the whole space made once runs with a small cache (what it holds never grows past it) and sees every row;
// the connection's setting is back after it, after a read that failed too, and other threads' reads are left alone.
TEST(DatabaseQueue, SinglePassReadsRunWithASmallCacheAndGiveTheSettingBack)
{
    const qint64 bulk = 12 << 20;
    // The constant is in KiB while pageCacheBytes() reports bytes, hence the factor of 1024.
    const qint64 smallCacheBytes = qint64(DatabaseQueue::kSinglePassCacheKiB) * 1024;
    test::TempDir dir;
    auto queue = DatabaseQueue::open(dir.filePath(QStringLiteral("db.sqlite")));
    writeBulkRows(*queue, bulk);
    // Returns the bytes read together with the cache size at that moment. Both are taken inside
    // one read, because the cache may be cut down as soon as it ends.
    const auto readAll = [&] {
        return queue->read([](Database &db) {
            const qint64 bytes = db.fetchScalar(QStringLiteral("SELECT sum(length(hex(data))) / 2 FROM bulk"))->toInt64();
            return std::pair(bytes, DatabaseQueue::pageCacheBytes(db.handle()));
        });
    };
    {
        // The small cache applies to reads made while this object lives. The second one on the
        // same thread shows that scopes may be nested, and the checks after the block show that
        // the end of both turns it off.
        const DatabaseQueue::SinglePassReads singlePass;
        const DatabaseQueue::SinglePassReads nested;
        const auto [bytes, cached] = readAll();
        EXPECT_EQ(bytes, bulk);
        // The cache's own bookkeeping comes on top of the pages.
        EXPECT_LE(cached, smallCacheBytes * 5 / 4);
        // The failing read runs inside the scope and the setting is looked at right after it, so
        // giving the cache back is also checked on the path where the callback throws.
        EXPECT_THROW(queue->read([](Database &db) { db.execute(QStringLiteral("SELECT * FROM missing")); }),
                     DatabaseError);
        EXPECT_EQ(cacheSetting(*queue), -65536);
        // Another thread's read has the connection's own cache.
        std::thread other([&] { EXPECT_GT(readAll().second, smallCacheBytes * 2); });
        // Joined within the block, so this thread's scopes were in force during the whole of the
        // other thread's read, which shows that they count for their own thread.
        other.join();
    }
    EXPECT_FALSE(DatabaseQueue::SinglePassReads::active());
    const auto [bytes, cached] = readAll();
    EXPECT_EQ(bytes, bulk);
    // The small cache was held to 5/4 of its size and this one has to exceed twice that size, so
    // the two states cannot be taken for each other.
    EXPECT_GT(cached, smallCacheBytes * 2);
    EXPECT_EQ(cacheSetting(*queue), -65536);
}

} // namespace
} // namespace zelvo
