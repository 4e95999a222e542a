/*
 * Pins down the database schema: what the migrations produce, that the one-step script produces
 * the same, and how constraints, delete actions and column defaults behave. Most tests start from
 * an in-memory database taken through all migrations and then either compare a textual description
 * of it or run SQL against it. Descriptions are compared as whole texts, so a change in a table,
 * an index or a recorded migration shows up as a difference. The behaviour tests add a small set
 * of base rows first, because the foreign keys need sessions and files to point to.
 */
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/schema_description.h"
#include "tests/support/source_folder.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo {
namespace {

// Steps through the migrations rather than using the script, so it can serve as the measure the
// script is held against. A call opens a new database, and rows written in one test do not reach
// another.
std::shared_ptr<DatabaseQueue> freshDatabase()
{
    auto queue = DatabaseQueue::openInMemory();
    DatabaseManager::migrator().migrate(*queue);
    return queue;
}

// The golden text is read from the source tree. A schema change has to come with a matching golden
// file, and a further migration also breaks the exact list of identifiers checked below.
QString goldenPath()
{
    return test::sourceFilePath(QStringLiteral("tests/kit/database/golden/schema_v44.txt"));
}

TEST(DatabaseSchema, FreshDatabaseMatchesTheGoldenSchema)
{
    QFile golden(goldenPath());
    // Stops the test here, since an unopened file would read as empty text and the comparison
    // below would only report a misleading difference.
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly)) << goldenPath().toStdString();
    const QString expected = QString::fromUtf8(golden.readAll());

    auto queue = freshDatabase();
    const QString actual = queue->read([](Database &db) { return describeSchema(db); });
    // As std::string, gtest prints a line by line difference for texts of several lines.
    EXPECT_EQ(actual.toStdString(), expected.toStdString());
}

TEST(DatabaseSchema, MigratorHoldsExactlyTheFortyFourMigrationsInOrder)
{
    // Builds v1 to v44. The migrator's list is compared unsorted, so an extra, missing or swapped
    // migration fails.
    QStringList expected;
    for (int i = 1; i <= 44; ++i)
        expected.append(QStringLiteral("v%1").arg(i));
    EXPECT_EQ(DatabaseManager::migrator().identifiers(), expected);

    auto queue = freshDatabase();
    const QStringList recorded = queue->read([](Database &db) {
        // Without ORDER BY SQLite may return the rows in another order than they were written, for
        // example by the index on the identifier. Hence both lists are sorted before they are
        // compared.
        return db.fetchTexts(QStringLiteral("SELECT identifier FROM grdb_migrations"));
    });
    QStringList sortedRecorded = recorded;
    QStringList sortedExpected = expected;
    // Sorted as text, v10 comes before v2; that does no harm as both lists are sorted the same
    // way.
    sortedRecorded.sort();
    sortedExpected.sort();
    EXPECT_EQ(sortedRecorded, sortedExpected);
    EXPECT_TRUE(queue->read([](Database &db) { return DatabaseManager::migrator().hasCompletedMigrations(db); }));
}

/// Everything of a database that its schema decides: each object of sqlite_master in its order (the root pages
/// aside, which only say where the pages lie), the pragmas stored in the file's header, the migrations recorded and
/// the rows of every table.
QStringList schemaFacts(DatabaseQueue &queue)
{
    return queue.read([](Database &db) {
        QStringList facts;
        // The sql column is NULL for indexes SQLite makes by itself for PRIMARY KEY and UNIQUE,
        // hence the placeholder. The four texts go into one arg call, which replaces in a single
        // pass, so a percent sign with a digit inside stored SQL is not taken for a marker.
        for (const Row &row : db.fetchAll(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master "
                                                         "ORDER BY rowid")))
            facts << QStringLiteral("%1 %2 on %3: %4")
                         .arg(row[0].toText(), row[1].toText(), row[2].toText(),
                              row[3].isNull() ? QStringLiteral("(automatic)") : row[3].toText());
        for (const char *pragma : {"user_version", "application_id", "page_size", "auto_vacuum", "encoding",
                                   "foreign_keys", "journal_mode"})
            facts << QStringLiteral("PRAGMA %1 = %2")
                         .arg(QLatin1String(pragma), db.fetchScalar(QStringLiteral("PRAGMA ") + QLatin1String(pragma))
                                                         ->toText());
        // Some callers pass a database without this table, and selecting from it would then fail.
        // Row id order keeps the order in which the migrations were recorded.
        if (db.tableExists(QStringLiteral("grdb_migrations")))
            facts << QStringLiteral("migrations: ")
                    + db.fetchTexts(QStringLiteral("SELECT identifier FROM grdb_migrations ORDER BY rowid"))
                          .join(u' ');
        // Table names cannot be bound either, so they go into the count query in double quotes.
        // The bookkeeping table is left out because its rows are listed above by name.
        for (const QString &table : db.fetchTexts(QStringLiteral("SELECT name FROM sqlite_master WHERE type = "
                                                                 "'table' AND name <> 'grdb_migrations'")))
            facts << QStringLiteral("%1 rows in %2")
                         .arg(db.fetchScalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(table))->toInt64())
                         .arg(table);
        return facts;
    });
}

// A new database is written from one script rather than stepped through every migration: it must be the very
// database the migrations make, in memory and as a file the way start-up opens it.
TEST(DatabaseSchema, TheCurrentSchemaScriptMakesTheDatabaseTheMigrationsMake)
{
    auto stepped = freshDatabase();
    auto scripted = DatabaseQueue::openInMemory();
    // True means the script was written. On false the database would still be empty, and the
    // comparisons below would say nothing useful.
    ASSERT_TRUE(DatabaseManager::createCurrentSchema(*scripted));
    const QStringList expected = schemaFacts(*stepped);
    EXPECT_EQ(schemaFacts(*scripted).join(u'\n').toStdString(), expected.join(u'\n').toStdString());
    EXPECT_EQ(scripted->read([](Database &db) { return describeSchema(db); }).toStdString(),
              stepped->read([](Database &db) { return describeSchema(db); }).toStdString());
    // The migrator has to see all its migrations as recorded, or it would run them again on tables
    // that already exist.
    EXPECT_TRUE(scripted->read([](Database &db) { return DatabaseManager::migrator().hasCompletedMigrations(db); }));
    EXPECT_EQ(schemaFacts(*DatabaseManager::makeInMemoryQueue()), expected);

    test::TempDir dir;
    const QString steppedFile = dir.filePath(QStringLiteral("stepped.sqlite"));
    {
        // The block ends this use of the file before it is opened again for the comparison below.
        auto queue = DatabaseQueue::open(steppedFile);
        DatabaseManager::migrator().migrate(*queue);
        // The journal mode is among the compared facts, and write-ahead logging is remembered in
        // the file itself, so the stepped file takes this step before it is closed.
        DatabaseManager::useWriteAheadLogOnceOpened(*queue, steppedFile);
    }
    // The path does not exist yet, so this takes the route of a first start.
    auto opened = DatabaseManager::makeQueue(dir.filePath(QStringLiteral("new.sqlite")));
    EXPECT_EQ(schemaFacts(*opened).join(u'\n').toStdString(),
              schemaFacts(*DatabaseQueue::open(steppedFile)).join(u'\n').toStdString());
}

// The script is for a database that holds nothing: one with any object, even the migrations' bookkeeping table
// alone, is left untouched for the migrator.
TEST(DatabaseSchema, TheCurrentSchemaScriptLeavesADatabaseThatHoldsAnything)
{
    // The label names the case in a failure message; the SQL creates the single object that must
    // keep the script away. The view matters because it is neither a table nor has rows: a check
    // that only counted tables would take that database for empty.
    const struct
    {
        const char *name;
        const char *setUp;
    } cases[] = {
        {"an empty bookkeeping table", "CREATE TABLE grdb_migrations (identifier TEXT NOT NULL PRIMARY KEY)"},
        {"another application's table", "CREATE TABLE notes (body TEXT)"},
        {"a view", "CREATE VIEW answer AS SELECT 42"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto queue = DatabaseQueue::openInMemory();
        queue->write([&](Database &db) { db.execute(QString::fromLatin1(c.setUp)); });
        // Taken after the set-up and before the call, so that a half-written script would show as
        // a difference even when the call returns false.
        const QStringList before = schemaFacts(*queue);
        EXPECT_FALSE(DatabaseManager::createCurrentSchema(*queue));
        EXPECT_EQ(schemaFacts(*queue), before);
    }
    // A complete database must be refused as well, not only the small ones above.
    auto migrated = freshDatabase();
    const QStringList before = schemaFacts(*migrated);
    EXPECT_FALSE(DatabaseManager::createCurrentSchema(*migrated));
    EXPECT_EQ(schemaFacts(*migrated), before);
}

TEST(DatabaseSchema, EmptyDatabaseGetsNoLanguageAnchor)
{
    auto queue = freshDatabase();
    const auto row = queue->read([](Database &db) {
        return db.fetchOne(QStringLiteral("SELECT value FROM app_meta WHERE key = 'language_anchor'"));
    });
    // Asks for the absence of the row itself; a row holding NULL would fail.
    EXPECT_FALSE(row.has_value());
}

// Rows every constraint case starts from: two spaces, three files of space A, one file of space B.
void insertBaseRows(Database &db)
{
    // Sessions come first because file_refs.session_id refers to them. Columns not named here take
    // their defaults.
    db.execute(QStringLiteral(
        "INSERT INTO sessions (id, name, source_paths, created_at) VALUES\n"
        "  ('A', 'a', '[]', '2024-01-01 00:00:00.000'), ('B', 'b', '[]', '2024-01-02 00:00:00.000');\n"
        "INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type) VALUES\n"
        "  ('F1', 'A', x'', '/f1', '/f1', 'doc'), ('F2', 'A', x'', '/f2', '/f2', 'doc'),\n"
        "  ('F3', 'A', x'', '/f3', '/f3', 'doc'), ('G1', 'B', x'', '/g1', '/g1', 'doc');"));
}

// One statement with the rows it needs and the expected outcome. When it is not accepted, it must
// fail on a constraint and not for another reason.
struct ConstraintCase
{
    const char *name;
    QString setup;     ///< statements that must succeed
    QString statement; ///< the statement under test
    bool accepted;
};

TEST(DatabaseSchema, ConstraintsAcceptAndRejectAsDeclared)
{
    // Ends with VALUES, so that a case only appends its tuple.
    const QString association =
        QStringLiteral("INSERT INTO associations (id, session_id, from_ref_id, to_ref_id, created_at) VALUES ");
    // The ids differ within a case, so a refusal cannot come from the primary key. With X1 joining
    // F1 to F2 in space A, X2 joining F2 to F1 there is refused, yet the same pair in space B
    // passes, although both files belong to A. A NULL session passes where 'nowhere' fails,
    // because SQLite does not check a foreign key that is NULL.
    const std::vector<ConstraintCase> cases = {
        {"second association of a pair", association + "('X1', 'A', 'F1', 'F2', '2024-01-01 00:00:00.000')",
         association + "('X2', 'A', 'F1', 'F2', '2024-01-01 00:00:00.000')", false},
        {"second association of a pair, ends swapped",
         association + "('X1', 'A', 'F1', 'F2', '2024-01-01 00:00:00.000')",
         association + "('X2', 'A', 'F2', 'F1', '2024-01-01 00:00:00.000')", false},
        {"same pair in another space", association + "('X1', 'A', 'F1', 'F2', '2024-01-01 00:00:00.000')",
         association + "('X2', 'B', 'F1', 'F2', '2024-01-01 00:00:00.000')", true},
        {"association of a file with itself", {}, association + "('X1', 'A', 'F1', 'F1', '2024-01-01 00:00:00.000')",
         false},
        {"two cards of one file in one space",
         "INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES ('C1', 'A', 'F1', 0, 0)",
         "INSERT INTO cards (id, session_id, file_ref_id, x, y) VALUES ('C2', 'A', 'F1', 10, 10)", true},
        {"second shelf item of one file",
         "INSERT INTO shelf_items (id, file_ref_id, sort_order, added_at) "
         "VALUES ('S1', 'F1', 0, '2024-01-01 00:00:00.000')",
         "INSERT INTO shelf_items (id, file_ref_id, sort_order, added_at) "
         "VALUES ('S2', 'F1', 1, '2024-01-01 00:00:00.000')",
         false},
        {"file reference of no space", {},
         "INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type) "
         "VALUES ('N', NULL, x'', '/n', '/n', 'doc')",
         true},
        {"file reference of a missing space", {},
         "INSERT INTO file_refs (id, session_id, bookmark_data, original_path, current_path, file_type) "
         "VALUES ('N', 'nowhere', x'', '/n', '/n', 'doc')",
         false},
        {"language update of a missing file", {},
         "INSERT INTO ai_language_updates (file_ref_id) VALUES ('nowhere')", false},
    };

    for (const ConstraintCase &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto queue = freshDatabase();
        // Kept outside the try block: a set-up that fails ends the test with an error instead of
        // counting as the expected refusal.
        queue->write([&](Database &db) {
            insertBaseRows(db);
            if (!testCase.setup.isEmpty())
                db.execute(testCase.setup);
        });
        bool accepted = true;
        try {
            queue->write([&](Database &db) { db.execute(testCase.statement); });
        } catch (const DatabaseError &error) {
            accepted = false;
            // A misspelt column or table would also throw a DatabaseError; this check keeps such a
            // mistake from passing as a refusal.
            EXPECT_TRUE(error.isConstraintViolation()) << error.what();
        }
        EXPECT_EQ(accepted, testCase.accepted);
    }
}

TEST(DatabaseSchema, DeleteActionsFollowThrough)
{
    auto queue = freshDatabase();
    queue->write([](Database &db) {
        insertBaseRows(db);
        // Builds chains of more than one step: card C1 lies in group K, which lies in group P;
        // item PI belongs to plan PL. The shelf item S holds a file of space B but was sourced
        // from space A. Parents are inserted before their children.
        db.execute(QStringLiteral(
            "INSERT INTO groups (id, session_id, name, x, y, w, h) VALUES ('P', 'A', 'parent', 0, 0, 100, 100);\n"
            "INSERT INTO groups (id, session_id, name, x, y, w, h, parent_id)\n"
            "  VALUES ('K', 'A', 'child', 0, 0, 50, 50, 'P');\n"
            "INSERT INTO cards (id, session_id, file_ref_id, group_id, x, y) VALUES\n"
            "  ('C1', 'A', 'F1', 'K', 0, 0), ('C2', 'A', 'F2', 'P', 0, 0);\n"
            "INSERT INTO plans (id, session_id, kind, status, created_at)\n"
            "  VALUES ('PL', 'A', 'organize', 'draft', '2024-01-01 00:00:00.000');\n"
            "INSERT INTO plan_items (id, plan_id, file_ref_id, op, from_path, to_path)\n"
            "  VALUES ('PI', 'PL', 'F1', 'move', '/f1', '/g/f1');\n"
            "INSERT INTO audit_log (session_id, plan_id, event, ts)\n"
            "  VALUES ('A', 'PL', 'plan_created', '2024-01-01 00:00:00.000');\n"
            "INSERT INTO shelf_items (id, file_ref_id, sort_order, added_at, source_session_id)\n"
            "  VALUES ('S', 'G1', 0, '2024-01-01 00:00:00.000', 'A');\n"
            "INSERT INTO understanding (file_ref_id) VALUES ('F1');\n"
            "INSERT INTO session_list_order (session_id, position) VALUES ('A', 0), ('B', 1);"));
    });

    // Reads anew at each call, so it sees the state after the deletion just before it.
    auto count = [&](const char *sql) {
        return queue->read([&](Database &db) { return db.fetchScalar(QString::fromUtf8(sql))->toInt64(); });
    };

    // A deleted group takes its child group along; the cards of both become loose.
    queue->write([](Database &db) { db.execute(QStringLiteral("DELETE FROM groups WHERE id = 'P'")); });
    EXPECT_EQ(count("SELECT COUNT(*) FROM groups"), 0);
    // C2 loses its group directly, C1 only because K goes with P. Both cards stay.
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards WHERE group_id IS NULL"), 2);

    // A deleted plan leaves its audit events without a plan.
    queue->write([](Database &db) { db.execute(QStringLiteral("DELETE FROM plans WHERE id = 'PL'")); });
    EXPECT_EQ(count("SELECT COUNT(*) FROM plan_items"), 0);
    // The event keeps its session, which is why it still disappears when that space is deleted
    // further down.
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log WHERE plan_id IS NULL"), 1);

    // A deleted space takes everything of its own; the shelf item it sourced only loses its origin.
    queue->write([](Database &db) { db.execute(QStringLiteral("DELETE FROM sessions WHERE id = 'A'")); });
    // Only G1 of space B is left of the four files.
    EXPECT_EQ(count("SELECT COUNT(*) FROM file_refs"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 0);
    // This row names only file F1, so it goes in a second step, after the session has taken the
    // file with it.
    EXPECT_EQ(count("SELECT COUNT(*) FROM understanding"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM audit_log"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM session_list_order"), 1);
    // The item survives because its file G1 belongs to the space that stays.
    EXPECT_EQ(count("SELECT COUNT(*) FROM shelf_items WHERE source_session_id IS NULL"), 1);
}

TEST(DatabaseSchema, NewGroupRowGetsTheDeclaredDefaults)
{
    auto queue = freshDatabase();
    // The insert names only the required values; the row is read back so the rest shows what the
    // schema fills in.
    const Row row = queue->write([](Database &db) {
        insertBaseRows(db);
        db.execute(QStringLiteral("INSERT INTO groups (id, session_id, name, x, y, w, h) "
                                  "VALUES ('G', 'A', 'g', 1, 2, 3, 4)"));
        return *db.fetchOne(QStringLiteral("SELECT * FROM groups WHERE id = 'G'"));
    });
    EXPECT_EQ(row.text(u"name_source"), QStringLiteral("user"));
    EXPECT_EQ(row.text(u"action"), QStringLiteral("move"));
    EXPECT_EQ(row.int64(u"collapsed"), 0);
    EXPECT_EQ(row.int64(u"summary_stale"), 0);
    EXPECT_EQ(row.int64(u"z_order"), 0);
    EXPECT_EQ(row.text(u"kind"), QStringLiteral("plain"));
    EXPECT_EQ(row.int64(u"slot_order"), 0);
    EXPECT_EQ(row.int64(u"auto_arrange"), 0);
    EXPECT_EQ(row.text(u"arrangement_rule"), QStringLiteral("compact"));
    EXPECT_EQ(row.text(u"display_style"), QStringLiteral("cards"));
    // Without a parent given, a new group stands at the top level.
    EXPECT_TRUE(row.value(u"parent_id").isNull());
    EXPECT_TRUE(row.value(u"block_config").isNull());
}

} // namespace
} // namespace zelvo
