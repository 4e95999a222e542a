/*
 * Checks how rows with dangling foreign keys are repaired, and how the database copy taken
 * beforehand serves as the recovery point. The first tests plant orphans with enforcement switched
 * off, call the repair directly and read the rows back. The next ones work on folders of copies,
 * where a ".pending" marker beside a copy says that the upgrade it guards is unfinished. The last
 * ones go through the opener, whose order matters: write the copy, validate it, write the marker,
 * repair, migrate, clear the marker. Failures are provoked at several of these steps to see what
 * remains on disk and which copy the error names.
 */
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/orphan_repair.h"
#include "kit/database/recovery_copies.h"
#include "kit/database/startup_error.h"

#include "tests/kit/database/startup_fixtures.h"
#include "tests/kit/database/raw_rows.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo {
namespace {

using DatabaseManager::StartupError;
using test::appliedIdentifiersIn;
using test::entriesWithPrefix;
using test::versionsUpTo;

// Matches a copy and its marker alike, since a marker's name is the copy's name plus ".pending".
// Code that wants only the databases must filter by the ending as well.
const QString kOrphanPrefix = QStringLiteral("db.pre-orphan-repair-qxt492-");

/// A file reference of a file that lies nowhere on disk: "/nowhere/<id>".
void insertOrphanFileRef(Database &db, const QString &id, const SqlValue &sessionId)
{
    raw_rows::insertFileRef(db, id, sessionId, QStringLiteral("/nowhere/") + id);
}

// The row ties a file reference to the shelf and names no space, so an orphaned reference held
// this way offers no space to move it to. The sort order is 0 for each item.
void insertShelfItem(Database &db, const QString &id, const QString &fileRefId)
{
    db.execute(QStringLiteral("INSERT INTO shelf_items (id, file_ref_id, sort_order, added_at) VALUES (?, ?, 0, ?)"),
               {id, fileRefId, QString::fromLatin1(raw_rows::kDate)});
}

/// Orphans of every kind the repair handles, in a database at "v14":
/// "F-MOVED" belongs to a vanished space but a card of "S1" shows it; "C-LOOSE" names a vanished group;
/// "C-DEAD" belongs to a vanished space.
void insertOrphansAtV14(Database &db)
{
    raw_rows::insertSession(db, QStringLiteral("S1"));
    insertOrphanFileRef(db, QStringLiteral("F1"), QStringLiteral("S1"));
    insertOrphanFileRef(db, QStringLiteral("F-MOVED"), QStringLiteral("S-GONE"));
    raw_rows::insertCard(db, QStringLiteral("C-MOVED"), QStringLiteral("S1"), QStringLiteral("F-MOVED"));
    raw_rows::insertCard(db, QStringLiteral("C-LOOSE"), QStringLiteral("S1"), QStringLiteral("F1"), QStringLiteral("G-GONE"));
    raw_rows::insertCard(db, QStringLiteral("C-DEAD"), QStringLiteral("S-GONE"), QStringLiteral("F1"));
}

void withoutForeignKeys(DatabaseQueue &queue, const std::function<void(Database &)> &body)
{
    queue.inDatabase([&](Database &db) {
        db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
        body(db);
        db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
    });
}

// Keeps a missing row apart from a NULL column: a missing row yields the text "<no row>", a NULL
// comes back as a null value. An `isNull()` expectation therefore also proves that the row
// survived, where a plain null for both would let a wrongly deleted row pass.
SqlValue valueOf(DatabaseQueue &queue, const QString &sql)
{
    return queue.read([&](Database &db) {
        const auto value = db.fetchScalar(sql);
        return value ? *value : SqlValue(QStringLiteral("<no row>"));
    });
}

// --- The repair itself -------------------------------------------------------------------------------------------

TEST(OrphanRepair, RescuesFileReferencesThenDeletesOrNullsTheRest)
{
    auto queue = raw_rows::databaseAt(QStringLiteral("v14"));
    withoutForeignKeys(*queue, insertOrphansAtV14);
    // Guards the fixture: without real violations at this point, the expectations after the repair
    // would say little.
    ASSERT_TRUE(queue->read([](Database &db) { return DatabaseManager::hasForeignKeyOrphans(db); }));

    const int repaired = queue->write([](Database &db) { return DatabaseManager::repairForeignKeyOrphans(db); });

    EXPECT_EQ(repaired, 2); // one card set loose, one card deleted; the re-homing is no repair statement
    EXPECT_EQ(valueOf(*queue, QStringLiteral("SELECT session_id FROM file_refs WHERE id = 'F-MOVED'")).toText(), "S1");
    EXPECT_TRUE(valueOf(*queue, QStringLiteral("SELECT group_id FROM cards WHERE id = 'C-LOOSE'")).isNull());
    EXPECT_EQ(valueOf(*queue, QStringLiteral("SELECT count(*) FROM cards WHERE id = 'C-DEAD'")).toInt64(), 0);
    // "C-MOVED" and "C-LOOSE" remain of the three cards. "C-MOVED" lives because its file
    // reference was moved to "S1" before the deletions; had "F-MOVED" been deleted as an orphan,
    // the card would have lost the file it shows.
    EXPECT_EQ(valueOf(*queue, QStringLiteral("SELECT count(*) FROM cards")).toInt64(), 2);
    EXPECT_FALSE(queue->read([](Database &db) { return DatabaseManager::hasForeignKeyOrphans(db); }));
}

// Covers the ways a reference can end up: moved to a space whose card shows it, moved to a space
// whose association links it, detached when just the shelf holds it, or deleted when nothing uses
// it.
TEST(OrphanRepair, AFileReferenceGoesToTheSmallestSurvivingSpaceThatUsesIt)
{
    auto queue = raw_rows::databaseAt(QStringLiteral("v44"));
    withoutForeignKeys(*queue, [](Database &db) {
        for (const char *id : {"SA", "SB", "SC"})
            raw_rows::insertSession(db, QString::fromLatin1(id));
        insertOrphanFileRef(db, QStringLiteral("F-CARDS"), QStringLiteral("S-GONE"));
        // The card of "SB" goes in before the one of "SA", so a repair that took the first user it
        // met in insertion order would answer "SB". The expected "SA" shows that the identifiers
        // are compared.
        raw_rows::insertCard(db, QStringLiteral("C-B"), QStringLiteral("SB"), QStringLiteral("F-CARDS"));
        raw_rows::insertCard(db, QStringLiteral("C-A"), QStringLiteral("SA"), QStringLiteral("F-CARDS"));
        // Used only by an association of "SC".
        insertOrphanFileRef(db, QStringLiteral("F-LINKED"), QStringLiteral("S-GONE"));
        // The other end of the association belongs to the living space "SC", so "F-LINKED" is the
        // one orphan here, and it is reached through `to_ref_id`, not through a card.
        insertOrphanFileRef(db, QStringLiteral("F-OTHER"), QStringLiteral("SC"));
        db.execute(QStringLiteral("INSERT INTO associations (id, session_id, from_ref_id, to_ref_id, created_at) "
                                  "VALUES ('A1', 'SC', 'F-OTHER', 'F-LINKED', ?)"),
                   {QString::fromLatin1(raw_rows::kDate)});
        // Held by the shelf alone: detached, since this schema allows references without a space.
        insertOrphanFileRef(db, QStringLiteral("F-SHELF"), QStringLiteral("S-GONE"));
        insertShelfItem(db, QStringLiteral("I1"), QStringLiteral("F-SHELF"));
        // Used by nothing: deleted with the rest of the orphans.
        insertOrphanFileRef(db, QStringLiteral("F-NOBODY"), QStringLiteral("S-GONE"));
    });

    queue->write([](Database &db) { DatabaseManager::repairForeignKeyOrphans(db); });

    EXPECT_EQ(valueOf(*queue, QStringLiteral("SELECT session_id FROM file_refs WHERE id = 'F-CARDS'")).toText(), "SA");
    EXPECT_EQ(valueOf(*queue, QStringLiteral("SELECT session_id FROM file_refs WHERE id = 'F-LINKED'")).toText(), "SC");
    EXPECT_TRUE(valueOf(*queue, QStringLiteral("SELECT session_id FROM file_refs WHERE id = 'F-SHELF'")).isNull());
    // The item outlives the repair because its reference was detached and not deleted; the null
    // `session_id` checked above is what keeps "F-SHELF" in place.
    EXPECT_EQ(valueOf(*queue, QStringLiteral("SELECT count(*) FROM shelf_items")).toInt64(), 1);
    EXPECT_EQ(valueOf(*queue, QStringLiteral("SELECT count(*) FROM file_refs WHERE id = 'F-NOBODY'")).toInt64(), 0);
    EXPECT_FALSE(queue->read([](Database &db) { return DatabaseManager::hasForeignKeyOrphans(db); }));
}

// At "v28" a reference must name a space, so the detaching that works at "v44" is not possible.
// The repair throws instead of deleting something the user still keeps on the shelf.
TEST(OrphanRepair, RefusesShelfHeldReferencesWhileTheSchemaRequiresASpace)
{
    auto queue = raw_rows::databaseAt(QStringLiteral("v28"));
    withoutForeignKeys(*queue, [](Database &db) {
        insertOrphanFileRef(db, QStringLiteral("F-SHELF"), QStringLiteral("S-GONE"));
        insertShelfItem(db, QStringLiteral("I1"), QStringLiteral("F-SHELF"));
    });

    try {
        queue->write([](Database &db) { DatabaseManager::repairForeignKeyOrphans(db); });
        ADD_FAILURE() << "the repair went ahead";
    } catch (const DatabaseManager::OrphanRepairError &error) {
        // The leading number in the text is the count of shelf-held references without a space,
        // here 1 for "F-SHELF". The opener puts its own words in front of this text when it
        // reports the refusal.
        EXPECT_EQ(error.text(),
                  QStringLiteral("1 个暂存架持有的文件引用其来源空间已不存在，而当前库版本不允许无来源引用"));
    }
    // Runs after the catch block, so it looks at what the failed write left behind: the reference
    // is still there.
    EXPECT_EQ(valueOf(*queue, QStringLiteral("SELECT count(*) FROM file_refs")).toInt64(), 1);
}

// The call has to return although one violation stays in every pass. The expectations look at the
// result and not at the number of passes, so a different limit would not fail here.
TEST(OrphanRepair, WorksOnTablesItDoesNotKnowAndStopsAfterEightPasses)
{
    auto queue = DatabaseQueue::openInMemory();
    withoutForeignKeys(*queue, [](Database &db) {
        db.execute(QStringLiteral("CREATE TABLE parent (id TEXT PRIMARY KEY)"));
        db.execute(QStringLiteral("CREATE TABLE child (id TEXT PRIMARY KEY, parent_id TEXT REFERENCES parent(id))"));
        // Without row identifiers the repair cannot address the row, so this violation stays.
        db.execute(QStringLiteral("CREATE TABLE keyed (id TEXT PRIMARY KEY, parent_id TEXT REFERENCES parent(id)) "
                                  "WITHOUT ROWID"));
        // Both rows are to be deleted, not set loose, although `parent_id` may be null: the
        // foreign key declares no ON DELETE action. "C-LOOSE" in the "v14" schema is the
        // contrasting case, where the column is nulled and the card stays.
        db.execute(QStringLiteral("INSERT INTO child VALUES ('c1', 'gone'), ('c2', 'gone')"));
        db.execute(QStringLiteral("INSERT INTO keyed VALUES ('k1', 'gone')"));
    });

    const int repaired = queue->write([](Database &db) { return DatabaseManager::repairForeignKeyOrphans(db); });

    EXPECT_EQ(repaired, 2);
    EXPECT_EQ(valueOf(*queue, QStringLiteral("SELECT count(*) FROM child")).toInt64(), 0);
    EXPECT_EQ(valueOf(*queue, QStringLiteral("SELECT count(*) FROM keyed")).toInt64(), 1);
}

// Just "G-GONE" violates a key at the start: "G-CHILD" has an existing parent and space, and "C1"
// an existing group. What happens to those two follows from the removal of "G-GONE".
TEST(OrphanRepair, DeletingAnOrphanCascadesToItsOwnChildren)
{
    auto queue = raw_rows::databaseAt(QStringLiteral("v44"));
    withoutForeignKeys(*queue, [](Database &db) {
        raw_rows::insertSession(db, QStringLiteral("S1"));
        // A group of a vanished space with a child group and a card of a living space inside.
        db.execute(QStringLiteral("INSERT INTO groups (id, session_id, name, x, y, w, h) "
                                  "VALUES ('G-GONE', 'S-GONE', 'g', 0, 0, 1, 1)"));
        db.execute(QStringLiteral("INSERT INTO groups (id, session_id, name, x, y, w, h, parent_id) "
                                  "VALUES ('G-CHILD', 'S1', 'c', 0, 0, 1, 1, 'G-GONE')"));
        insertOrphanFileRef(db, QStringLiteral("F1"), QStringLiteral("S1"));
        raw_rows::insertCard(db, QStringLiteral("C1"), QStringLiteral("S1"), QStringLiteral("F1"), QStringLiteral("G-CHILD"));
    });

    queue->write([](Database &db) { DatabaseManager::repairForeignKeyOrphans(db); });

    // Both groups go, yet the card must stay with a null group. Had the removal reached the card
    // too, `valueOf` would return "<no row>" and the next expectation would fail.
    EXPECT_EQ(valueOf(*queue, QStringLiteral("SELECT count(*) FROM groups")).toInt64(), 0);
    EXPECT_TRUE(valueOf(*queue, QStringLiteral("SELECT group_id FROM cards WHERE id = 'C1'")).isNull());
}

// --- Pending copies and markers ----------------------------------------------------------------------------------

class PendingOrphanCopies : public ::testing::Test
{
protected:
    // A healthy copy is a real database at "v3". The other kind is 1400 bytes of text without an
    // SQLite header, so the file exists but cannot be read as a database; an empty file would not
    // do, since SQLite opens that as an empty database. No marker is written here, so a test
    // decides separately which copies are pending.
    QString copyAt(const QString &name, bool healthy = true) const
    {
        const QString path = m_dir.filePath(name);
        if (healthy)
            test::createDatabaseAt(path, QStringLiteral("v3"));
        else
            m_dir.writeFile(name, QByteArray("not a database").repeated(100));
        return path;
    }
    // Does not need the copy to exist, which lets a test leave a marker standing alone.
    void mark(const QString &name) const { m_dir.writeFile(name + QStringLiteral(".pending")); }

    test::TempDir m_dir;
};

TEST_F(PendingOrphanCopies, TheNewestReadableMarkedCopyIsTheRecoveryPoint)
{
    const QString older = kOrphanPrefix + QStringLiteral("1700000000000-aaaaaaaa.sqlite");
    const QString newer = kOrphanPrefix + QStringLiteral("1700000000001-bbbbbbbb.sqlite");
    // The latest of the three and readable, but without a marker. If it were returned, a copy from
    // a finished upgrade would pass for the current recovery point.
    const QString unmarked = kOrphanPrefix + QStringLiteral("1700000000002-cccccccc.sqlite");
    copyAt(older);
    mark(older);
    copyAt(newer);
    mark(newer);
    copyAt(unmarked);
    EXPECT_EQ(DatabaseManager::latestPendingOrphanRepairBackup(m_dir.path()), m_dir.filePath(newer));
}

TEST_F(PendingOrphanCopies, AnUnreadableNewerCopyGivesWayToAnOlderOne)
{
    const QString older = kOrphanPrefix + QStringLiteral("1700000000000-aaaaaaaa.sqlite");
    const QString broken = kOrphanPrefix + QStringLiteral("1700000000001-bbbbbbbb.sqlite");
    copyAt(older);
    mark(older);
    copyAt(broken, false);
    mark(broken);
    EXPECT_EQ(DatabaseManager::latestPendingOrphanRepairBackup(m_dir.path()), m_dir.filePath(older));

    // Leaves the broken copy as the one marked candidate. The older copy is still healthy on disk,
    // but without its marker it no longer counts, so there is no result at all.
    QFile::remove(m_dir.filePath(older + QStringLiteral(".pending")));
    EXPECT_EQ(DatabaseManager::latestPendingOrphanRepairBackup(m_dir.path()), std::nullopt);
    // A folder that does not exist gives the same empty result as one without pending copies, not
    // an exception.
    EXPECT_EQ(DatabaseManager::latestPendingOrphanRepairBackup(m_dir.filePath(QStringLiteral("missing"))),
              std::nullopt);
}

TEST_F(PendingOrphanCopies, ClearingRemovesOnlyOrphanRepairMarkers)
{
    const QString copy = kOrphanPrefix + QStringLiteral("1700000000000-aaaaaaaa.sqlite");
    copyAt(copy);
    mark(copy);
    // A marker whose copy is gone has to be cleared as well, so clearing must go by marker names
    // and not by the copies it finds.
    mark(kOrphanPrefix + QStringLiteral("1700000000001-bbbbbbbb.sqlite"));
    m_dir.writeFile(QStringLiteral("db.pre-v15-qxt135-1700000000000-aaaaaaaa.sqlite.pending"));
    m_dir.writeFile(QStringLiteral("notes.pending"));

    DatabaseManager::clearPendingOrphanRepairMarkers(m_dir.path());
    // Clearing in a folder that does not exist must pass quietly; an exception here would fail the
    // test.
    DatabaseManager::clearPendingOrphanRepairMarkers(m_dir.filePath(QStringLiteral("missing")));

    // The copy itself stays, as does the pending marker of the "v15" migration, which has the same
    // ending but another prefix. Clearing by ".pending" alone would take that one and
    // "notes.pending" too.
    EXPECT_EQ(test::folderEntries(m_dir.path()),
              QStringList({copy, QStringLiteral("db.pre-v15-qxt135-1700000000000-aaaaaaaa.sqlite.pending"),
                           QStringLiteral("notes.pending")}));
}

// --- Through the opener ------------------------------------------------------------------------------------------

class OrphanRepairOnOpening : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("db.sqlite")); }
    QString folder() const { return m_dir.path(); }
    // Finds the one repair copy, leaving out its marker. Any other number of copies is recorded as
    // a failure with the names found, but the test goes on: the first copy is returned, or an
    // empty string if there is none. Calling it again after another run thus also proves that no
    // second copy was written.
    QString orphanCopy() const
    {
        const QStringList copies = entriesWithPrefix(folder(), kOrphanPrefix);
        QStringList databases;
        for (const QString &name : copies) {
            if (name.endsWith(QStringLiteral(".sqlite")))
                databases.append(name);
        }
        EXPECT_EQ(databases.size(), 1) << copies.join(QLatin1Char(' ')).toStdString();
        return databases.isEmpty() ? QString() : m_dir.filePath(databases.first());
    }
    // Takes a plain function pointer, so a lambda passed here must not capture anything. The
    // version is built first, with its keys intact, and the orphans are added afterwards with
    // enforcement off.
    void createOrphanFixture(const QString &version, void (*orphans)(Database &))
    {
        test::createDatabaseAt(path(), version);
        test::withoutForeignKeys(path(), orphans);
    }
    qint64 count(const QString &sql) const { return test::countIn(path(), sql); }

    test::TempDir m_dir;
};

TEST_F(OrphanRepairOnOpening, CopiesMarksRepairsMigratesAndClearsTheMarker)
{
    createOrphanFixture(QStringLiteral("v14"), insertOrphansAtV14);

    // Look at the folder while the run is under way: when the first destructive copy is validated the repair has
    // committed and its marker must be in place.
    QStringList markersDuringRun;
    // Called for each copy the opener makes. The repair copy has its own rule: it must still be at
    // "v14" and pass the quick check. The "v15" copy triggers the look at the folder and then
    // falls through to the loop, where its migration validates it like the other destructive ones.
    const auto validator = [&](const QString &copy) {
        const QString name = QFileInfo(copy).fileName();
        if (name.startsWith(kOrphanPrefix))
            return appliedIdentifiersIn(copy) == versionsUpTo(14) && test::quickCheckOk(copy);
        if (name.startsWith(QStringLiteral("db.pre-v15-")))
            markersDuringRun = entriesWithPrefix(folder(), kOrphanPrefix).filter(QStringLiteral(".pending"));
        for (const auto &migration : DatabaseManager::destructiveMigrations()) {
            if (name.startsWith(migration.backupPrefix))
                return DatabaseManager::validateBackup(copy, migration);
        }
        // A copy with an unexpected name is refused, which stops the start and so fails the test.
        return false;
    };

    test::StdoutCapture output;
    // Resetting the returned queue at once lets go of the database before the checks below open
    // the same path themselves.
    DatabaseManager::makeQueue(path(), validator).reset();
    const QStringList printed = output.lines();

    const QString copy = orphanCopy();
    const QString copyName = QFileInfo(copy).fileName();
    // An assertion, not an expectation, because the lines are indexed next. The four lines are one
    // for the repair copy and three for the copies of destructive migrations, in the order in
    // which they were made.
    ASSERT_EQ(printed.size(), 4);
    EXPECT_EQ(printed[0], QStringLiteral("[QXT-492][backup] created=") + copyName + QStringLiteral(" integrity=ok"));
    EXPECT_TRUE(printed[1].startsWith(QStringLiteral("[QXT-135][backup] created=")));
    EXPECT_TRUE(printed[2].startsWith(QStringLiteral("[QXT-142][backup] created=")));
    EXPECT_TRUE(printed[3].startsWith(QStringLiteral("[QXT-393][backup] created=")));
    // Exactly one marker, and it names the repair copy: the marker outlives the repair, as the
    // migrations after it can still fail.
    EXPECT_EQ(markersDuringRun, QStringList{copyName + QStringLiteral(".pending")});

    // The copy keeps the database as it was before the repair.
    EXPECT_EQ(test::permissionsOf(copy), 0444);
    EXPECT_EQ(appliedIdentifiersIn(copy), versionsUpTo(14));
    EXPECT_EQ(test::countIn(copy, QStringLiteral("SELECT count(*) FROM cards WHERE id = 'C-DEAD'")), 1);

    EXPECT_EQ(appliedIdentifiersIn(path()), versionsUpTo(44));
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cards WHERE id = 'C-DEAD'")), 0);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cards WHERE id = 'C-LOOSE' AND group_id IS NULL")), 1);
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM file_refs WHERE id = 'F-MOVED' AND session_id = 'S1'")), 1);
    // The prefix matches markers too, so this one comparison shows that the marker is gone and the
    // copy was kept.
    EXPECT_EQ(entriesWithPrefix(folder(), kOrphanPrefix), QStringList{copyName});
}

// Takes one database through three runs. The first repairs and then fails in a migration, the
// second fails at the same place with nothing left to repair, and the third succeeds once the
// obstacle is gone.
TEST_F(OrphanRepairOnOpening, AnInterruptedRunKeepsNamingTheRepairCopyUntilAllMigrationsAreDone)
{
    createOrphanFixture(QStringLiteral("v14"), insertOrphansAtV14);
    // "v18" cannot create a table that already exists, so every run stops there.
    test::withoutForeignKeys(path(), [](Database &db) { db.execute(QStringLiteral("CREATE TABLE relation_groups (x)")); });

    // Hands the caught error out of the handler so that it can be examined beside the folder. If
    // the start succeeds, the exception thrown at the end fails the test, since there is no error
    // to return.
    StartupError first = [&] {
        try {
            DatabaseManager::makeQueue(path());
        } catch (const StartupError &error) {
            return error;
        }
        throw std::runtime_error("the first run succeeded");
    }();
    const QString copy = orphanCopy();
    EXPECT_EQ(first.errorCase(), StartupError::Case::MigrationFailed);
    EXPECT_EQ(first.backupPath(), copy); // not the later copy for "v15"
    EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral(".pending")));
    // The repair has been committed although the run failed. From now on the orphan rows exist
    // only in the copy, which is why the error must name that one: the "v15" copy was taken after
    // the repair.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cards WHERE id = 'C-DEAD'")), 0);

    // The next run finds no orphans and no new copy is written; the pending copy is still the recovery point.
    try {
        DatabaseManager::makeQueue(path());
        ADD_FAILURE() << "the second run succeeded";
    } catch (const StartupError &error) {
        EXPECT_EQ(error.backupPath(), copy);
        EXPECT_EQ(error.description(), QStringLiteral("数据库升级失败，Zelvo Rozidedor 未进入工作区。\n数据库：") + path()
                                           + QStringLiteral("\n恢复点：") + copy + QStringLiteral("\n原因：")
                                           + error.reason());
    }
    EXPECT_EQ(orphanCopy(), copy);

    // Removes the obstacle, so "v18" can create its table and the run gets through to "v44". That
    // completion clears the marker; the copy stays on disk.
    test::withoutForeignKeys(path(), [](Database &db) { db.execute(QStringLiteral("DROP TABLE relation_groups")); });
    DatabaseManager::makeQueue(path()).reset();
    EXPECT_EQ(appliedIdentifiersIn(path()), versionsUpTo(44));
    EXPECT_FALSE(QFileInfo::exists(copy + QStringLiteral(".pending")));
    EXPECT_TRUE(QFileInfo::exists(copy));
}

// Mixes a reference the repair could move with one it must refuse, so a repair that stopped
// halfway would show up as a moved "F-CARD".
TEST_F(OrphanRepairOnOpening, ARefusedRepairChangesNothingAndNamesTheRepairCopy)
{
    createOrphanFixture(QStringLiteral("v28"), [](Database &db) {
        raw_rows::insertSession(db, QStringLiteral("S1"));
        // Re-homed through the card, if the repair went ahead.
        insertOrphanFileRef(db, QStringLiteral("F-CARD"), QStringLiteral("S-GONE"));
        raw_rows::insertCard(db, QStringLiteral("C1"), QStringLiteral("S1"), QStringLiteral("F-CARD"));
        insertOrphanFileRef(db, QStringLiteral("F-SHELF"), QStringLiteral("S-GONE"));
        insertShelfItem(db, QStringLiteral("I1"), QStringLiteral("F-SHELF"));
    });
    // Taken before the start, so that the comparison at the end covers the whole file: neither a
    // partial repair nor a migration may have written to it.
    const QByteArray before = test::fileBytes(path());

    try {
        DatabaseManager::makeQueue(path());
        ADD_FAILURE() << "the start went ahead";
    } catch (const StartupError &error) {
        const QString copy = orphanCopy();
        EXPECT_EQ(error.errorCase(), StartupError::Case::MigrationFailed);
        EXPECT_EQ(error.description(),
                  QStringLiteral("数据库升级失败，Zelvo Rozidedor 未进入工作区。\n数据库：") + path()
                      + QStringLiteral("\n恢复点：") + copy
                      + QStringLiteral("\n原因：无法安全修复外键孤儿行：1 个暂存架持有的文件引用其来源空间已不存在，"
                                       "而当前库版本不允许无来源引用"));
        // The marker is written before the repair is tried, so it is there even though the repair
        // refused and left the database as it was.
        EXPECT_TRUE(QFileInfo::exists(copy + QStringLiteral(".pending")));
    }
    EXPECT_EQ(test::fileBytes(path()), before);
    EXPECT_EQ(appliedIdentifiersIn(path()), versionsUpTo(28));
}

// Failures before the repair: nothing of it has run, and no marker names a copy that was never relied on.
struct OrphanBackupFailureCase
{
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits and underscores.
    const char *name;
    DatabaseManager::BackupValidator validator;
    long fileSizeLimit; ///< 0: no limit
    /// The expected reason (or, where `exact` is false, a part of it), given the copy's file name.
    std::function<QString(const QString &copyName)> reason;
    // False where the reason ends in a detail that the test cannot spell out; the text is then
    // searched for instead of compared.
    bool exact = true;
    // True where the case itself puts something at the marker's path, so that checking for the
    // marker's absence would fail on the test's own obstacle.
    bool markerBlocked = false;
};

class OrphanRepairBackupFailure : public OrphanRepairOnOpening,
                                  public ::testing::WithParamInterface<OrphanBackupFailureCase>
{
};

TEST_P(OrphanRepairBackupFailure, StopsWithBackupFailedAndLeavesTheOrphans)
{
    const OrphanBackupFailureCase &failure = GetParam();
    createOrphanFixture(QStringLiteral("v14"), [](Database &db) {
        insertOrphansAtV14(db);
        // Makes the database, and with it the copy, larger than the limit of the write case:
        // 1,000,000 bytes against 256 * 1024 = 262,144. The cases without a limit are not affected
        // by the size.
        db.execute(QStringLiteral("UPDATE file_refs SET bookmark_data = zeroblob(1000000) WHERE id = 'F1'"));
    });

    const std::optional<StartupError> error = test::startupErrorOf(path(), failure.validator, failure.fileSizeLimit);
    ASSERT_TRUE(error);
    // The copy's file is expected to remain in each of the cases, even where it was refused or cut
    // short, because `orphanCopy` fails the test if it finds none.
    const QString copyName = QFileInfo(orphanCopy()).fileName();
    EXPECT_EQ(error->errorCase(), StartupError::Case::BackupFailed);
    if (failure.exact) {
        EXPECT_EQ(error->reason(), failure.reason(copyName));
    } else {
        EXPECT_TRUE(error->reason().contains(failure.reason(copyName))) << error->reason().toStdString();
    }
    EXPECT_EQ(error->description(), QStringLiteral("数据库升级前备份失败，Zelvo Rozidedor 未修改原数据库。\n数据库：")
                                        + path() + QStringLiteral("\n原因：") + error->reason());

    // The orphan is still present and the version still "v14", which bears out the description's
    // statement that the original database was not modified.
    EXPECT_EQ(count(QStringLiteral("SELECT count(*) FROM cards WHERE id = 'C-DEAD'")), 1);
    EXPECT_EQ(appliedIdentifiersIn(path()), versionsUpTo(14));
    if (!failure.markerBlocked) {
        EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(copyName + QStringLiteral(".pending"))));
    }
}

// The cases fail at successive points: writing the copy, validating it, and creating its marker.
// Each must end as a failed backup, because the repair may not start before all three are done.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrphanRepairBackupFailure,
    ::testing::Values(
        OrphanBackupFailureCase{"ValidatorRefuses", [](const QString &) { return false; }, 0,
                                [](const QString &name) {
                                    return QStringLiteral("孤儿修复前恢复点未通过迁移记录或 SQLite 完整性校验（") + name
                                        + QStringLiteral("）");
                                }},
        OrphanBackupFailureCase{"CopyCannotBeWritten", {}, 256 * 1024,
                                [](const QString &name) {
                                    // Ends with a colon, after which the actual reason carries the
                                    // detail of the write error. This is why the case compares by
                                    // containment.
                                    return QStringLiteral("孤儿修复前恢复点写入失败（") + name + QStringLiteral("）：");
                                },
                                false},
        OrphanBackupFailureCase{"MarkerCannotBeCreated",
                                [](const QString &copy) {
                                    // A folder where the marker file must go.
                                    return QDir().mkpath(copy + QStringLiteral(".pending/blocked"));
                                },
                                0,
                                [](const QString &name) {
                                    // This reason shows that validation comes before the marker:
                                    // the validator builds the blocking folder and returns true
                                    // from `mkpath`, so the copy is accepted and the next step
                                    // fails. The inner "blocked" folder keeps the obstacle from
                                    // being empty, so a plain removal or a rename over it fails as
                                    // well.
                                    return QStringLiteral("无法写入孤儿修复的未完成升级标记（") + name
                                        + QStringLiteral(".pending）");
                                },
                                true, true}),
    [](const ::testing::TestParamInfo<OrphanBackupFailureCase> &info) { return info.param.name; });

} // namespace
} // namespace zelvo
