/*
 * Checks the migrator against in-memory databases: order, stopping at a target, recording what was
 * applied, and what remains after a failure. Most tests start from a shared three-step chain with
 * a parent and a child table, and some append a v4 that breaks or rebuilds them. Steps are
 * registered first and run by migrate(), and the tests then query the same queue, since an
 * in-memory database lives only as long as its connection.
 */
#include "kit/database/database_error.h"
#include "kit/database/database_migrator.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

DatabaseMigrator threeSteps()
{
    DatabaseMigrator migrator;
    migrator.registerMigration(QStringLiteral("v1"), [](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE parent (id TEXT PRIMARY KEY)"));
    });
    migrator.registerMigration(QStringLiteral("v2"), [](Database &db) {
        // The cascading reference matters to the later tests: one violates it, another drops the
        // table it points to.
        db.execute(QStringLiteral("CREATE TABLE child (id TEXT PRIMARY KEY, "
                                  "parent_id TEXT REFERENCES parent(id) ON DELETE CASCADE)"));
    });
    migrator.registerMigration(QStringLiteral("v3"), [](Database &db) {
        db.execute(QStringLiteral("ALTER TABLE parent ADD COLUMN note TEXT"));
    });
    return migrator;
}

// Sorts the identifiers so they can be compared with a literal list. The order is by text, which
// fits the single-digit names used here; v10 would come before v2.
QStringList applied(DatabaseQueue &queue, const DatabaseMigrator &migrator)
{
    auto set = queue.read([&](Database &db) { return migrator.appliedIdentifiers(db); });
    QStringList list(set.begin(), set.end());
    list.sort();
    return list;
}

TEST(DatabaseMigrator, MigratesInOrderUpToATargetThenToTheEnd)
{
    auto queue = DatabaseQueue::openInMemory();
    const DatabaseMigrator migrator = threeSteps();
    // A database that has not been migrated yet reports an empty set instead of failing.
    EXPECT_TRUE(applied(*queue, migrator).isEmpty());
    migrator.migrate(*queue, QStringLiteral("v2"));
    EXPECT_EQ(applied(*queue, migrator), QStringList({"v1", "v2"}));
    EXPECT_FALSE(queue->read([&](Database &db) { return migrator.hasCompletedMigrations(db); }));
    migrator.migrate(*queue);
    EXPECT_TRUE(queue->read([&](Database &db) { return migrator.hasCompletedMigrations(db); }));
    // Running again is a no-op.
    EXPECT_NO_THROW(migrator.migrate(*queue));
    // An unregistered target is an error even though there is nothing left to run.
    EXPECT_THROW(migrator.migrate(*queue, QStringLiteral("v9")), DatabaseError);
}

TEST(DatabaseMigrator, AForeignKeyViolationRollsTheWholeMigrationBack)
{
    auto queue = DatabaseQueue::openInMemory();
    DatabaseMigrator migrator = threeSteps();
    migrator.registerMigration(QStringLiteral("v4"), [](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE extra (n INTEGER)"));
        // Enforcement is off inside a migration, so this insert succeeds until the check before commit.
        db.execute(QStringLiteral("INSERT INTO child VALUES ('c', 'missing-parent')"));
    });
    // Brings the database to v3 first, so the next call has only the failing step to run.
    migrator.migrate(*queue, QStringLiteral("v3"));
    // Uses try and catch rather than EXPECT_THROW because the error's kind and message are
    // inspected; the message has to name the failing migration.
    try {
        migrator.migrate(*queue);
        FAIL() << "expected the foreign-key check to fail v4";
    } catch (const DatabaseError &error) {
        EXPECT_TRUE(error.isConstraintViolation());
        EXPECT_NE(error.message().indexOf(QStringLiteral("v4")), -1);
    }
    queue->read([&](Database &db) {
        // SQLite rolls back schema changes too, so the table created earlier in the same step
        // disappears along with the row.
        EXPECT_FALSE(db.tableExists(QStringLiteral("extra")));
        EXPECT_EQ(db.fetchScalar(QStringLiteral("SELECT count(*) FROM child"))->toInt64(), 0);
        // Enforcement is back on afterwards.
        EXPECT_EQ(db.fetchScalar(QStringLiteral("PRAGMA foreign_keys"))->toInt64(), 1);
    });
    EXPECT_EQ(applied(*queue, migrator), QStringList({"v1", "v2", "v3"}));
}

TEST(DatabaseMigrator, DroppingAReferencedTableInsideAMigrationCascadesNothing)
{
    auto queue = DatabaseQueue::openInMemory();
    DatabaseMigrator migrator = threeSteps();
    migrator.migrate(*queue, QStringLiteral("v3"));
    queue->write([](Database &db) {
        db.execute(QStringLiteral("INSERT INTO parent (id) VALUES ('p'); INSERT INTO child VALUES ('c', 'p')"));
    });
    // Rebuilds the table by copy, drop and rename. With enforcement on, DROP TABLE first deletes
    // the parent's rows implicitly, and the cascade would remove child c. With it off the child
    // stays, and after the rename its reference to p resolves again, so the check before commit
    // passes.
    migrator.registerMigration(QStringLiteral("v4"), [](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE parent_new (id TEXT PRIMARY KEY, note TEXT);"
                                  "INSERT INTO parent_new SELECT id, note FROM parent;"
                                  "DROP TABLE parent;"
                                  "ALTER TABLE parent_new RENAME TO parent"));
    });
    migrator.migrate(*queue);
    EXPECT_EQ(queue->read([](Database &db) { return db.fetchScalar(QStringLiteral("SELECT count(*) FROM child"))->toInt64(); }),
              1);
}

TEST(DatabaseMigrator, RefusesADatabaseThatRecordsAnUnknownMigration)
{
    auto queue = DatabaseQueue::openInMemory();
    const DatabaseMigrator migrator = threeSteps();
    migrator.migrate(*queue, QStringLiteral("v1"));
    // Simulates a database written by a program that knows a later migration.
    queue->write([](Database &db) { db.execute(QStringLiteral("INSERT INTO grdb_migrations VALUES ('v99')")); });
    try {
        migrator.migrate(*queue);
        FAIL() << "expected a refusal";
    } catch (const DatabaseError &error) {
        EXPECT_NE(error.message().indexOf(QStringLiteral("v99")), -1);
    }
    // v2 was pending and would have created this table, so its absence shows that the refusal
    // comes before any step runs.
    EXPECT_FALSE(queue->read([](Database &db) { return db.tableExists(QStringLiteral("child")); }));
}

TEST(DatabaseMigrator, AThrowingBodyLeavesEarlierMigrationsRecorded)
{
    auto queue = DatabaseQueue::openInMemory();
    DatabaseMigrator migrator;
    migrator.registerMigration(QStringLiteral("v1"), [](Database &db) { db.execute(QStringLiteral("CREATE TABLE a (n)")); });
    migrator.registerMigration(QStringLiteral("v2"), [](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE b (n)"));
        // Fails after table b was created, so the test can tell a rollback of the step from a step
        // that did nothing.
        db.execute(QStringLiteral("SELECT * FROM nowhere"));
    });
    migrator.registerMigration(QStringLiteral("v3"), [](Database &db) { db.execute(QStringLiteral("CREATE TABLE c (n)")); });
    EXPECT_THROW(migrator.migrate(*queue), DatabaseError);
    // Steps are committed one at a time: v1 stays, v2 is undone as a whole, and v3 is not
    // attempted after the failure.
    EXPECT_EQ(applied(*queue, migrator), QStringList({"v1"}));
    queue->read([](Database &db) {
        EXPECT_TRUE(db.tableExists(QStringLiteral("a")));
        EXPECT_FALSE(db.tableExists(QStringLiteral("b")));
        EXPECT_FALSE(db.tableExists(QStringLiteral("c")));
    });
}

} // namespace
} // namespace zelvo
