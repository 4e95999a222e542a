/*
 * Runs the database opener, makeQueue, on files prepared in a temporary folder and checks what it
 * leaves there: the schema reached, the recovery copies, the lines printed and the error thrown. A
 * typical test builds a file at some migration version, alters or damages it, closes its own
 * connection and then opens the same path through DatabaseManager. Copies are found by a file name
 * prefix, and their age is judged by the migration identifiers recorded inside them. Connections
 * have to be closed before the folder is listed, because an open log has files of its own there.
 * The parameterized suites run one body over tables of failing backups, damaged files and files
 * that are new, foreign or from a newer version.
 */
#include "kit/database/database.h"
#include "kit/database/database_error.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/recovery_copies.h"
#include "kit/database/startup_error.h"

#include "tests/kit/database/startup_fixtures.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>

namespace zelvo {
namespace {

using DatabaseManager::StartupError;
using test::appliedIdentifiersIn;
using test::entriesWithPrefix;
using test::versionsUpTo;

// A prefix names the migration that the copy is taken in front of, so the copy itself holds the
// version before it: a pre-v15 copy ends at v14, a pre-v16 copy at v15 and a pre-v29 copy at v28.
const QString kV15Prefix = QStringLiteral("db.pre-v15-qxt135-");
const QString kV16Prefix = QStringLiteral("db.pre-v16-qxt142-");
const QString kV29Prefix = QStringLiteral("db.pre-v29-qxt393-");

/// A migrator with the real identifiers whose bodies do nothing except the one that fails. Only for databases
/// that already hold every migration before the failing one.
DatabaseMigrator failingAt(const QString &failing)
{
    // Using the real identifiers lets the database's own record of applied migrations match, so
    // the ones before the failing one are skipped and their empty bodies do not matter. On a v14
    // database, failingAt("v15") therefore throws in the first migration that runs.
    DatabaseMigrator migrator;
    for (const QString &identifier : DatabaseManager::migrator().identifiers()) {
        // Both strings are captured by value because the migrator is returned and runs its bodies
        // later, when the loop variable and the argument may be gone.
        migrator.registerMigration(identifier, [identifier, failing](Database &) {
            if (identifier == failing)
                throw DatabaseError(-1, QStringLiteral("迁移出错：") + identifier);
        });
    }
    return migrator;
}

// Rebuilds the whole message for a backup that failed before anything was changed, so that the
// tests pin its wording, line breaks and order. It has no line for a recovery point, since there
// is none to offer yet.
QString backupFailedText(const QString &databasePath, const QString &reason)
{
    return QStringLiteral("数据库升级前备份失败，Zelvo Rozidedor 未修改原数据库。\n数据库：") + databasePath
        + QStringLiteral("\n原因：") + reason;
}

// The counterpart for a failure after a copy exists: the recovery point stands between the
// database and the reason. Callers pass the full path they got from only(), not the bare file
// name.
QString migrationFailedText(const QString &databasePath, const QString &backupPath, const QString &reason)
{
    return QStringLiteral("数据库升级失败，Zelvo Rozidedor 未进入工作区。\n数据库：") + databasePath
        + QStringLiteral("\n恢复点：") + backupPath + QStringLiteral("\n原因：") + reason;
}

/// Runs the opener and hands back the start-up error it must throw.
StartupError expectStartupError(const QString &path, const DatabaseManager::BackupValidator &validator = {},
                                const std::optional<DatabaseMigrator> &migrator = std::nullopt)
{
    // The three ways out are kept apart: the expected error is returned, another exception is
    // recorded and passed on, and a successful opening ends in an exception as well. A caller that
    // gets a value back can therefore rely on it being a real StartupError.
    try {
        DatabaseManager::makeQueue(path, validator, migrator);
    } catch (const StartupError &error) {
        // Returned by value, so the caller has its own copy after the handler has ended.
        return error;
    } catch (const std::exception &error) {
        ADD_FAILURE() << "unexpected error: " << error.what();
        throw;
    }
    ADD_FAILURE() << "the opener succeeded";
    // There is no StartupError to return here, and ADD_FAILURE alone does not stop a test, so the
    // throw ends the test body.
    throw std::runtime_error("no start-up error");
}

// Gives a test one temporary folder in which the database has the fixed name db.sqlite and the
// opener's copies appear beside it. GoogleTest builds a new fixture object for each test and each
// parameter value, so no files carry over from one to the next.
class DatabaseOpening : public ::testing::Test
{
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("db.sqlite")); }
    QString folder() const { return m_dir.path(); }
    // Returns the full path of the one entry that starts with the prefix. A wrong number of
    // matches is recorded but does not stop the test: with none the result is an empty string,
    // with several it is the first name.
    QString only(const QString &prefix) const
    {
        const QStringList names = entriesWithPrefix(folder(), prefix);
        // ASSERT macros need a function that returns void, so this is an EXPECT, and the check on
        // the next line keeps first() from running on an empty list.
        EXPECT_EQ(names.size(), 1) << prefix.toStdString() << ": " << names.join(QLatin1Char(' ')).toStdString();
        return names.isEmpty() ? QString() : m_dir.filePath(names.first());
    }

    // Leaves a closed database, since the local queue goes away on return and the opener then
    // starts without a rival connection. v14 is the version just before the first migration that
    // gets a copy, so the copies for v15, v16 and v29 are all still due. The sample rows include
    // two cards, which the tests count again in the copies and in the upgraded database.
    void createV14WithRows()
    {
        test::createDatabaseAt(path(), QStringLiteral("v14"));
        auto queue = DatabaseQueue::open(path());
        queue->write([](Database &db) { test::insertSampleRows(db); });
    }

    // As a member it outlives the queues that are local to a test body, so their files are closed
    // before the folder goes.
    test::TempDir m_dir;
};

// The run passes v15, v16 and v29 on its way to v44, yet it prints nothing and leaves no copy,
// because a database that did not exist before has no content to preserve.
TEST_F(DatabaseOpening, FirstStartOnAnEmptyFolderCreatesOnlyTheDatabase)
{
    {
        test::StdoutCapture output;
        // reset() drops the returned queue and so closes the connection before the folder is
        // listed; with a log in use, the -wal and -shm files would still lie beside the database.
        DatabaseManager::makeQueue(path()).reset();
        EXPECT_EQ(output.lines(), QStringList());
    }

    EXPECT_EQ(test::folderEntries(folder()), QStringList{QStringLiteral("db.sqlite")});
    EXPECT_EQ(appliedIdentifiersIn(path()), versionsUpTo(44));
    // The live database can be read and written by its owner alone, in contrast to the finished
    // copies, which are 0444.
    EXPECT_EQ(test::permissionsOf(path()), 0600);
}

// Follows one complete upgrade from v14 to v44. A copy is frozen just before its migration runs,
// so the schema printed for it is one version behind its name: v14, v15 and v28.
TEST_F(DatabaseOpening, AVersion14DatabaseGetsThreeFrozenCopiesInOrder)
{
    createV14WithRows();

    test::StdoutCapture output;
    DatabaseManager::makeQueue(path()).reset();
    const QStringList printed = output.lines();

    const QString v15 = only(kV15Prefix);
    const QString v16 = only(kV16Prefix);
    const QString v29 = only(kV29Prefix);
    // An ASSERT, because the lines below index the list and printed[2] must exist.
    ASSERT_EQ(printed.size(), 3) << printed.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(printed[0], QStringLiteral("[QXT-135][backup] created=%1 schema=v14 integrity=ok").arg(QFileInfo(v15).fileName()));
    EXPECT_EQ(printed[1], QStringLiteral("[QXT-142][backup] created=%1 schema=v15 integrity=ok").arg(QFileInfo(v16).fileName()));
    EXPECT_EQ(printed[2], QStringLiteral("[QXT-393][backup] created=%1 schema=v28 integrity=ok").arg(QFileInfo(v29).fileName()));

    struct Expected
    {
        QString copy;
        int frozenAt;
    };
    // The group captures the 13 digits that the loop compares as a time. The anchors make sure
    // nothing follows .sqlite, so the name of a .pending marker would not match.
    const QRegularExpression shape(QStringLiteral(R"(^db\.pre-v\d\d-qxt\d{3}-(\d{13})-[0-9a-f]{8}\.sqlite$)"));
    qint64 previousTime = 0;
    for (const Expected &expected : {Expected{v15, 14}, Expected{v16, 15}, Expected{v29, 28}}) {
        SCOPED_TRACE(expected.copy.toStdString());
        const auto match = shape.match(QFileInfo(expected.copy).fileName());
        ASSERT_TRUE(match.hasMatch());
        // Equal values are accepted because two copies may be made within the same tick. Starting
        // from 0 lets the first copy pass.
        EXPECT_GE(match.captured(1).toLongLong(), previousTime);
        previousTime = match.captured(1).toLongLong();
        EXPECT_EQ(appliedIdentifiersIn(expected.copy), versionsUpTo(expected.frozenAt));
        EXPECT_EQ(test::permissionsOf(expected.copy), 0444);
        EXPECT_TRUE(test::quickCheckOk(expected.copy));
        EXPECT_EQ(test::countIn(expected.copy, QStringLiteral("SELECT count(*) FROM cards")), 2);
    }

    // Nothing but the database and its three copies: no marker, no journal. Looked at before the database itself is
    // read below: a read-only connection, the last to close, leaves the write-ahead log's files beside it.
    EXPECT_EQ(test::folderEntries(folder()).size(), 4) << test::folderEntries(folder()).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(appliedIdentifiersIn(path()), versionsUpTo(44));
    EXPECT_EQ(test::countIn(path(), QStringLiteral("SELECT count(*) FROM cards")), 2);

    // A second start finds nothing left to do.
    {
        test::StdoutCapture output;
        DatabaseManager::makeQueue(path()).reset();
        EXPECT_EQ(output.lines(), QStringList());
    }
    // Still the database and the same three copies: with v44 recorded, the second start neither
    // adds a copy nor removes one.
    EXPECT_EQ(test::folderEntries(folder()).size(), 4);
}

// An older database, whether it kept a rollback journal or (written by another build) a write-ahead log, opens with
// a log; the copies frozen on the way stand alone, and nothing else is left in the folder once the queue closes.
TEST_F(DatabaseOpening, AnOlderDatabaseOpensWithAWriteAheadLogAndSelfContainedCopies)
{
    for (const bool hadLog : {false, true}) {
        SCOPED_TRACE(hadLog ? "it had a log" : "it had a rollback journal");
        // Both rounds use the same fixture folder, so what the first one left is removed before
        // the second builds a database under the same name.
        for (const QString &name : test::folderEntries(folder()))
            QFile::remove(m_dir.filePath(name));
        createV14WithRows();
        // The temporary queue closes at the end of the statement, but the journal kind is stored
        // in the file's header, so the opener meets a database that is already in log mode.
        if (hadLog)
            ASSERT_TRUE(DatabaseQueue::open(path())->useWriteAheadLog());

        test::StdoutCapture output;
        {
            // The inner scope lets the journal mode be read while the queue is open and the folder
            // be listed after it has closed.
            auto queue = DatabaseManager::makeQueue(path());
            EXPECT_TRUE(queue->hasWriteAheadLog());
            // Asks SQLite itself, so that hasWriteAheadLog() is checked against the mode the
            // connection is really in.
            EXPECT_EQ(queue->read([](Database &db) { return db.fetchScalar(QStringLiteral("PRAGMA journal_mode"))->toText(); }),
                      QStringLiteral("wal"));
            EXPECT_EQ(queue->read([](Database &db) { return db.fetchScalar(QStringLiteral("SELECT count(*) FROM cards"))->toInt64(); }),
                      2);
        }
        for (const QString &prefix : {kV15Prefix, kV16Prefix, kV29Prefix}) {
            const QString copy = only(prefix);
            // Bytes 18 and 19 of an SQLite header are the write and read versions, 1 for a
            // rollback journal and 2 for a log. Both must be 1 even when the source had a log, so
            // that the copy can be opened without any file beside it.
            EXPECT_EQ(test::fileBytes(copy).mid(18, 2), QByteArray("\x01\x01", 2)) << "a rollback-journal copy";
            EXPECT_EQ(test::countIn(copy, QStringLiteral("SELECT count(*) FROM cards")), 2);
        }
        EXPECT_EQ(test::folderEntries(folder()).size(), 4) << test::folderEntries(folder()).join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(appliedIdentifiersIn(path()), versionsUpTo(44));
    }
}

// Three starts on one folder: two that fail in v15 and one that succeeds. The copy is made before
// v15 runs and the failure leaves the database at v14, so the copy still matches it at the next
// start.
TEST_F(DatabaseOpening, ACopyLeftByAFailedStartIsReusedInsteadOfWrittenAgain)
{
    createV14WithRows();

    StartupError first = expectStartupError(path(), {}, failingAt(QStringLiteral("v15")));
    const QString v15 = only(kV15Prefix);
    EXPECT_EQ(first.errorCase(), StartupError::Case::MigrationFailed);
    EXPECT_EQ(first.description(), migrationFailedText(path(), v15, QStringLiteral("迁移出错：v15")));
    // The failed migration left no record, which is why the next start finds v15 pending again and
    // looks for a copy.
    EXPECT_EQ(appliedIdentifiersIn(path()), versionsUpTo(14));

    {
        test::StdoutCapture second;
        expectStartupError(path(), {}, failingAt(QStringLiteral("v15")));
        EXPECT_EQ(second.lines(), QStringList{QStringLiteral("[QXT-135][backup] reused=%1 schema=v14 integrity=ok")
                                                  .arg(QFileInfo(v15).fileName())});
    }
    // The shorter prefix covers copies for other migrations too, so a second file under another
    // number or name would show up here.
    EXPECT_EQ(entriesWithPrefix(folder(), QStringLiteral("db.pre-")).size(), 1);

    // With a working migrator the same copy serves, and only the later ones are new.
    test::StdoutCapture output;
    DatabaseManager::makeQueue(path()).reset();
    const QStringList printed = output.lines();
    // Three lines although two files are new, because reusing a copy prints a line as well.
    ASSERT_EQ(printed.size(), 3);
    EXPECT_TRUE(printed[0].startsWith(QStringLiteral("[QXT-135][backup] reused=") + QFileInfo(v15).fileName()));
    EXPECT_TRUE(printed[1].startsWith(QStringLiteral("[QXT-142][backup] created=")));
    EXPECT_TRUE(printed[2].startsWith(QStringLiteral("[QXT-393][backup] created=")));
    // The same path as after the first start, and only() also reports a second v15 copy if one had
    // been written beside it.
    EXPECT_EQ(only(kV15Prefix), v15);
    EXPECT_EQ(appliedIdentifiersIn(path()), versionsUpTo(44));
}

// v20 already includes v15 and v16, so of the migrations that get a copy just v29 is left. Its
// copy is frozen after v21 to v28 have been applied and therefore ends at v28.
TEST_F(DatabaseOpening, OnlyDestructiveMigrationsStillToRunGetACopy)
{
    test::createDatabaseAt(path(), QStringLiteral("v20"));

    DatabaseManager::makeQueue(path()).reset();

    EXPECT_EQ(entriesWithPrefix(folder(), kV15Prefix), QStringList());
    EXPECT_EQ(entriesWithPrefix(folder(), kV16Prefix), QStringList());
    EXPECT_EQ(appliedIdentifiersIn(only(kV29Prefix)), versionsUpTo(28));
    EXPECT_EQ(appliedIdentifiersIn(path()), versionsUpTo(44));
}

TEST_F(DatabaseOpening, ACurrentDatabaseIsLeftAloneButLeftoverMarkersAreCleared)
{
    test::createDatabaseAt(path(), QStringLiteral("v44"));
    // Orphans in a current database are not looked for: nothing is pending, so nothing is repaired.
    test::withoutForeignKeys(path(), [](Database &db) {
        // No session has the id NO-SUCH-SPACE, so this insert goes through just because foreign
        // keys are off for it.
        db.execute(QStringLiteral("INSERT INTO groups (id, session_id, name, x, y, w, h) "
                                  "VALUES ('G-ORPHAN', 'NO-SUCH-SPACE', 'g', 0, 0, 1, 1)"));
    });
    const QString copy = m_dir.writeFile(QStringLiteral("db.pre-orphan-repair-qxt492-1700000000000-0123abcd.sqlite"));
    m_dir.writeFile(QStringLiteral("db.pre-orphan-repair-qxt492-1700000000000-0123abcd.sqlite.pending"));
    const QString otherMarker = m_dir.writeFile(QStringLiteral("db.pre-v15-qxt135-1700000000000-0123abcd.sqlite.pending"));

    {
        test::StdoutCapture output;
        DatabaseManager::makeQueue(path()).reset();
        EXPECT_EQ(output.lines(), QStringList());
    }

    // The exact list shows which leftover goes: the marker of the orphan-repair copy is removed,
    // while that copy and the marker with the pre-v15 prefix stay.
    EXPECT_EQ(test::folderEntries(folder()),
              QStringList({QStringLiteral("db.pre-orphan-repair-qxt492-1700000000000-0123abcd.sqlite"),
                           QStringLiteral("db.pre-v15-qxt135-1700000000000-0123abcd.sqlite.pending"),
                           QStringLiteral("db.sqlite")}));
    EXPECT_EQ(test::countIn(path(), QStringLiteral("SELECT count(*) FROM groups WHERE id = 'G-ORPHAN'")), 1);
}

// A copy that cannot be made, or does not pass, before anything destructive has run: the database is untouched.
struct BackupFailureCase
{
    // Becomes the last part of the test's name, so it has to consist of letters, digits and
    // underscores.
    const char *name;
    // CopyCannotBeWritten leaves this empty, because its failure has to come from writing the copy
    // and not from checking it.
    DatabaseManager::BackupValidator validator;
    long fileSizeLimit; ///< 0: no limit
    /// The expected reason, given the file name of the copy that was attempted.
    std::function<QString(const QString &copyName)> reason;
    /// False where the reason is the storage layer's own text, which need only name the copy.
    bool exactReason = true;
};

// Adds a parameter to the fixture in a class of its own, so the plain TEST_F tests do not have to
// be parameterized.
class DatabaseOpeningBackupFailure : public DatabaseOpening, public ::testing::WithParamInterface<BackupFailureCase>
{
};

TEST_P(DatabaseOpeningBackupFailure, StopsWithBackupFailedBeforeAnyDestructiveMigration)
{
    const BackupFailureCase &failure = GetParam();
    createV14WithRows();
    // Large enough that its copy cannot be written within the lowered file-size limit.
    auto queue = DatabaseQueue::open(path());
    queue->write([](Database &db) {
        // The blob alone takes 1000000 bytes, well above the 262144 bytes (256 * 1024) allowed in
        // the last case. The other cases pass 0 and copy the same database without a limit.
        db.execute(QStringLiteral("UPDATE file_refs SET bookmark_data = zeroblob(1000000) WHERE id = 'F1'"));
    });
    // Closes the test's connection, so the opener does not share the file with it.
    queue.reset();

    const std::optional<StartupError> error = test::startupErrorOf(path(), failure.validator, failure.fileSizeLimit);
    // An empty optional would mean that no start-up error came back, and the lines below
    // dereference it.
    ASSERT_TRUE(error);

    const QStringList attempted = entriesWithPrefix(folder(), kV15Prefix);
    // The copy's name has a part that cannot be known beforehand, so it is read from the folder
    // and handed to reason(), which builds the expected text around it.
    ASSERT_EQ(attempted.size(), 1);
    EXPECT_EQ(error->errorCase(), StartupError::Case::BackupFailed);
    EXPECT_EQ(error->databasePath(), path());
    if (failure.exactReason) {
        EXPECT_EQ(error->reason(), failure.reason(attempted.first()));
    } else {
        EXPECT_TRUE(error->reason().contains(failure.reason(attempted.first()))) << error->reason().toStdString();
    }
    // Built from the error's own reason, so the text around the reason is checked exactly even in
    // the case where the reason itself is not.
    EXPECT_EQ(error->description(), backupFailedText(path(), error->reason()));
    EXPECT_EQ(QString::fromUtf8(error->what()), error->description());

    EXPECT_EQ(appliedIdentifiersIn(path()), versionsUpTo(14));
    EXPECT_EQ(test::countIn(path(), QStringLiteral("SELECT count(*) FROM cards")), 2);
    // The failed copy stays for inspection, never locked as if it were good.
    EXPECT_NE(test::permissionsOf(m_dir.filePath(attempted.first())), 0444);
}

// The cases fail at different points: a validator that says no, one that throws, and a write that
// breaks off. The first expects the opener's own sentence with the copy's name in it, the second
// the validator's message unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseOpeningBackupFailure,
    ::testing::Values(
        BackupFailureCase{"ValidatorRefuses", [](const QString &) { return false; }, 0,
                          [](const QString &name) {
                              return QStringLiteral("备份未通过 v14 迁移记录或 SQLite 完整性校验（") + name
                                  + QStringLiteral("）");
                          }},
        BackupFailureCase{"ValidatorThrows",
                          [](const QString &) -> bool { throw DatabaseError(-1, QStringLiteral("校验器无法读取副本")); },
                          0, [](const QString &) { return QStringLiteral("校验器无法读取副本"); }},
        BackupFailureCase{"CopyCannotBeWritten", {}, 256 * 1024,
                          [](const QString &name) { return name; }, false}),
    [](const ::testing::TestParamInfo<BackupFailureCase> &info) { return info.param.name; });

TEST_F(DatabaseOpening, AFailureAfterTheFirstCopyNamesThatCopy)
{
    createV14WithRows();
    // A table of that name already exists, so "v18" cannot create it.
    auto queue = DatabaseQueue::open(path());
    queue->write([](Database &db) { db.execute(QStringLiteral("CREATE TABLE relation_groups (x)")); });
    queue.reset();

    const StartupError error = expectStartupError(path());
    const QString v15 = only(kV15Prefix);
    EXPECT_EQ(error.errorCase(), StartupError::Case::MigrationFailed);
    // Copies for v15 and v16 both exist by now. The error names the first, since that one holds
    // the database as it was before this start.
    EXPECT_EQ(error.backupPath(), v15);
    EXPECT_TRUE(error.reason().contains(QStringLiteral("relation_groups"))) << error.reason().toStdString();
    EXPECT_EQ(error.description(), migrationFailedText(path(), v15, error.reason()));
    // Each migration commits on its own: the run stopped right before "v18"; no copy for "v29" was needed yet.
    EXPECT_EQ(appliedIdentifiersIn(path()), versionsUpTo(17));
    EXPECT_EQ(entriesWithPrefix(folder(), kV16Prefix).size(), 1);
    EXPECT_EQ(entriesWithPrefix(folder(), kV29Prefix), QStringList());
}

TEST_F(DatabaseOpening, ALaterCopyThatFailsIsReportedAgainstTheFirstCopy)
{
    createV14WithRows();
    // Copies for "v15" pass; the one for "v16" does not.
    const auto validator = [](const QString &copy) {
        // Decides by name alone: the v15 copy passes, v15 is applied, and the refusal then comes
        // in the middle of the run.
        return !QFileInfo(copy).fileName().startsWith(kV16Prefix);
    };

    const StartupError error = expectStartupError(path(), validator);
    const QString v15 = only(kV15Prefix);
    const QString v16 = only(kV16Prefix);
    // A refusal of the first copy is reported as BackupFailed, because nothing has been changed by
    // then. Here v15 is already committed, so the same refusal counts as a failed migration and
    // comes with the v15 copy as the way back.
    EXPECT_EQ(error.errorCase(), StartupError::Case::MigrationFailed);
    EXPECT_EQ(error.description(),
              migrationFailedText(path(), v15,
                                  QStringLiteral("为 v16 冻结恢复点失败：备份未通过 v15 迁移记录或 SQLite 完整性校验（")
                                      + QFileInfo(v16).fileName() + QStringLiteral("）")));
    EXPECT_EQ(appliedIdentifiersIn(path()), versionsUpTo(15));
}

// A damaged database file is reported with its reason and never written over.
struct DamagedFileCase
{
    const char *name;
    // Receives the bytes of a sound database and returns those to put in its place, so a case may
    // cut them, overwrite some or ignore them.
    std::function<QByteArray(const QByteArray &healthy)> damage;
};

class DatabaseOpeningDamagedFile : public DatabaseOpening, public ::testing::WithParamInterface<DamagedFileCase>
{
};

TEST_P(DatabaseOpeningDamagedFile, FailsWithAReasonAndLeavesTheFileAsItWas)
{
    // The sound file is built in a folder of its own, so that the folder under test holds nothing
    // but the damaged file when it is listed at the end.
    test::TempDir scratch;
    const QString healthy = scratch.filePath(QStringLiteral("healthy.sqlite"));
    test::createDatabaseAt(healthy, QStringLiteral("v14"));
    {
        auto queue = DatabaseQueue::open(healthy);
        queue->write([](Database &db) {
            test::insertSampleRows(db);
            // At 4096 bytes a page one such blob spans about 49 pages, so cutting the file in half
            // removes whole pages and not just part of the first.
            db.execute(QStringLiteral("UPDATE file_refs SET bookmark_data = zeroblob(200000)"));
        });
    }
    // The queue above has closed by now, so the bytes on disk are complete.
    const QByteArray damaged = GetParam().damage(test::fileBytes(healthy));
    m_dir.writeFile(QStringLiteral("db.sqlite"), damaged);

    QString text;
    try {
        DatabaseManager::makeQueue(path()).reset();
        ADD_FAILURE() << "a damaged database opened";
    } catch (const std::exception &error) {
        // The test is about the text a user would see, so any exception type is accepted and
        // turned into its description.
        text = DatabaseManager::localizedDescription(error);
    }
    EXPECT_TRUE(text.contains(path())) << text.toStdString();
    // Either SQLite wording will do, since it depends on where the damage is noticed.
    EXPECT_TRUE(text.contains(QStringLiteral("not a database")) || text.contains(QStringLiteral("malformed")))
        << text.toStdString();
    EXPECT_EQ(test::fileBytes(path()), damaged);
    EXPECT_EQ(test::folderEntries(folder()), QStringList{QStringLiteral("db.sqlite")});
}

// The text file comes to 36 * 200 = 7200 bytes, more than one 4096-byte page, so it is not refused
// just for being short. Cutting at 1000 bytes keeps the 100-byte header but not the rest of the
// first page.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseOpeningDamagedFile,
    ::testing::Values(
        DamagedFileCase{"NotADatabase",
                        [](const QByteArray &) { return QByteArray("this is a text file, not a database\n").repeated(200); }},
        DamagedFileCase{"TruncatedToHalf", [](const QByteArray &healthy) { return healthy.left(healthy.size() / 2); }},
        DamagedFileCase{"TruncatedInsideTheFirstPage", [](const QByteArray &healthy) { return healthy.left(1000); }},
        DamagedFileCase{"HeaderOverwritten",
                        [](const QByteArray &healthy) {
                            QByteArray bytes = healthy;
                            // Replaces the 16 bytes that identify an SQLite file with as many
                            // others, so the rest of the file keeps its offsets.
                            bytes.replace(0, 16, QByteArray(16, 'x'));
                            return bytes;
                        }}),
    [](const ::testing::TestParamInfo<DamagedFileCase> &info) { return info.param.name; });

// A current database whose header is sound but whose pages are not: refused before anything is written (no
// journal switch, no migration record), with the recovery copies beside it named, newest first.
TEST_F(DatabaseOpening, ADatabaseWithASoundHeaderAndDamagedPagesIsRefusedUntouched)
{
    test::createDatabaseAt(path(), QStringLiteral("v44"));
    {
        auto queue = DatabaseQueue::open(path());
        queue->write([](Database &db) { test::insertSampleRows(db); });
    }
    QByteArray damaged = test::fileBytes(path());
    // The next step overwrites bytes 4096 to 12287, which are pages 2 and 3. The file has to be
    // longer than 12288 bytes so that this stays inside it and does not make it grow.
    ASSERT_GT(damaged.size(), 3 * 4096);
    damaged.replace(4096, 8192, QByteArray(8192, char(0xa5)));
    m_dir.writeFile(QStringLiteral("db.sqlite"), damaged);
    // The 13-digit number in the name sets the age: 1700000000000 here is older than the
    // 1800000000000 of the next copy.
    const QString older = m_dir.writeFile(QStringLiteral("db.pre-v15-qxt135-1700000000000-0123abcd.sqlite"));
    const QString newer = m_dir.writeFile(QStringLiteral("db.pre-orphan-repair-qxt492-1800000000000-89abcdef.sqlite"));
    m_dir.writeFile(QStringLiteral("db.pre-orphan-repair-qxt492-1800000000000-89abcdef.sqlite.pending"));
    // Taken with everything in place, so the final comparison also shows that a refused start
    // leaves the .pending marker where it is.
    const QStringList entries = test::folderEntries(folder());

    const StartupError error = expectStartupError(path());

    EXPECT_EQ(error.errorCase(), StartupError::Case::DamagedDatabase);
    // Full paths, and the .pending marker is not listed as a copy.
    EXPECT_EQ(error.recoveryCopies(), (QStringList{newer, older}));
    EXPECT_TRUE(error.reason().contains(QStringLiteral("malformed"))) << error.reason().toStdString();
    const QString text = error.description();
    EXPECT_TRUE(text.contains(path()) && text.contains(newer) && text.contains(older)) << text.toStdString();
    EXPECT_EQ(test::fileBytes(path()), damaged);
    EXPECT_EQ(test::folderEntries(folder()), entries) << "no journal, log or copy was made";
}

// Only an empty file, or an SQLite file without tables, is taken as new; another application's database and one from
// a newer version are refused before anything is written.
struct ExistingFileCase
{
    const char *name;
    // Has to leave the file closed, because the test reads its bytes right afterwards.
    std::function<void(const QString &path)> make;
    /// Empty: the file opens and ends with the full schema; else what the error says.
    QString refusal;
};

// Runs the statements in one write through a plain queue, so no migration of the application is
// applied or recorded. The file is created if it is missing; an existing one is extended, which
// the newer-version case relies on.
void sqliteFileWith(const QString &path, const QStringList &statements)
{
    auto queue = DatabaseQueue::open(path);
    queue->write([&](Database &db) {
        for (const QString &statement : statements)
            db.execute(statement);
    });
}

class DatabaseOpeningExistingFile : public DatabaseOpening, public ::testing::WithParamInterface<ExistingFileCase>
{
};

TEST_P(DatabaseOpeningExistingFile, OpensOnlyWhatIsNewOrOurs)
{
    GetParam().make(path());
    const QByteArray before = test::fileBytes(path());
    if (GetParam().refusal.isEmpty()) {
        DatabaseManager::makeQueue(path()).reset();
        EXPECT_TRUE(appliedIdentifiersIn(path()).contains(QStringLiteral("v44")));
        return;
    }
    QString text;
    try {
        DatabaseManager::makeQueue(path()).reset();
        ADD_FAILURE() << "the file was opened";
    } catch (const std::exception &error) {
        text = DatabaseManager::localizedDescription(error);
    }
    EXPECT_TRUE(text.contains(GetParam().refusal)) << text.toStdString();
    EXPECT_EQ(test::fileBytes(path()), before) << "nothing may be written into a refused file";
    EXPECT_EQ(test::folderEntries(folder()), QStringList{QStringLiteral("db.sqlite")});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DatabaseOpeningExistingFile,
    ::testing::Values(
        ExistingFileCase{"EmptyFile", [](const QString &path) { QFile(path).open(QIODevice::WriteOnly); }, {}},
        ExistingFileCase{"NoTables",
                         [](const QString &path) {
                             // Creating and dropping a table leaves a real SQLite file with an
                             // empty schema. It must still pass as new, whatever its size and
                             // although user_version is 7.
                             sqliteFileWith(path, {QStringLiteral("CREATE TABLE gone (x)"),
                                                   QStringLiteral("DROP TABLE gone"),
                                                   QStringLiteral("PRAGMA user_version = 7")});
                         },
                         {}},
        ExistingFileCase{"AnotherApplicationsTables",
                         [](const QString &path) {
                             sqliteFileWith(path, {QStringLiteral("CREATE TABLE contacts (name TEXT, phone TEXT)"),
                                                   QStringLiteral("INSERT INTO contacts VALUES ('a', '1')")});
                         },
                         QStringLiteral("该文件不是 Zelvo Rozidedor 的数据库，Zelvo Rozidedor 未修改它。\n数据库：")},
        ExistingFileCase{"AnotherApplicationsView",
                         [](const QString &path) {
                             // A view without any table is enough to make the file count as
                             // another application's.
                             sqliteFileWith(path, {QStringLiteral("CREATE VIEW answer AS SELECT 42")});
                         },
                         QStringLiteral("该文件不是 Zelvo Rozidedor 的数据库")},
        ExistingFileCase{"OursAtV14", [](const QString &path) { test::createDatabaseAt(path, QStringLiteral("v14")); },
                         {}},
        ExistingFileCase{"OursFromANewerVersion",
                         [](const QString &path) {
                             test::createDatabaseAt(path, QStringLiteral("v44"));
                             // The opener's own list ends at v44, so one extra record is enough to
                             // make the file look as if a later version had written it.
                             sqliteFileWith(path, {QStringLiteral(
                                                      "INSERT INTO grdb_migrations (identifier) VALUES ('v45')")});
                         },
                         QStringLiteral("数据库包含本版本无法识别的迁移：v45")}),
    [](const ::testing::TestParamInfo<ExistingFileCase> &info) { return info.param.name; });

TEST(DatabaseOpeningInMemory, HasTheFullSchema)
{
    auto queue = DatabaseManager::makeInMemoryQueue();
    const DatabaseMigrator migrator = DatabaseManager::migrator();
    // Asks the migrator about its own list instead of naming a version, so this holds when a
    // migration is added.
    EXPECT_TRUE(queue->read([&](Database &db) { return migrator.hasCompletedMigrations(db); }));
}

} // namespace
} // namespace zelvo
