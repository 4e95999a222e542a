// Start-up: the database opens off the GUI thread; a damaged or locked database gives the failure text, and retry
// recovers once the cause is gone.

#include "app/shell/app_startup.h"
#include "kit/database/database_error.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/startup_error.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <unistd.h>

namespace zelvo {
namespace {

using DatabaseManager::StartupError;

// The cases throw their errors instead of passing them in, so startupFailureText receives what a
// real catch of std::exception by reference gives it. It has to tell a StartupError from any other
// exception behind that base type.
TEST(StartupFailureText, FillsTheTemplateOfEachCase)
{
    // Pins the texts to Chinese for this test, so the comparisons below don't depend on the
    // language of the machine.
    test::ScopedChineseTexts chinese;
    struct Case
    {
        std::function<void()> raise;
        QString expected;
    };
    const std::vector<Case> cases = {
        {[] { throw StartupError::migrationFailed("/d/db.sqlite", "/d/backup.sqlite", "disk full"); },
         QStringLiteral("数据库升级失败，Zelvo Rozidedor 未进入工作区。\n数据库：/d/db.sqlite\n恢复点：/d/backup.sqlite\n原因：disk full")},
        {[] { throw StartupError::backupFailed("/d/db.sqlite", "no space"); },
         QStringLiteral("数据库升级前备份失败，Zelvo Rozidedor 未修改原数据库。\n数据库：/d/db.sqlite\n原因：no space")},
        // A placeholder inside an argument is shown as it stands, not filled again.
        {[] { throw StartupError::backupFailed("/d/%@.sqlite", "odd %@ name"); },
         QStringLiteral("数据库升级前备份失败，Zelvo Rozidedor 未修改原数据库。\n数据库：/d/%@.sqlite\n原因：odd %@ name")},
        {[] { throw StartupError::foreignDatabase("/d/db.sqlite", "other tables"); },
         QStringLiteral("该文件不是 Zelvo Rozidedor 的数据库，Zelvo Rozidedor 未修改它。\n数据库：/d/db.sqlite\n原因：other tables")},
        // Any other error shows its own description.
        {[] { throw std::runtime_error("database is locked"); }, QStringLiteral("database is locked")},
    };
    for (const Case &c : cases) {
        try {
            // If a case doesn't throw, FAIL() records a failure and returns from the test, which
            // leaves the remaining cases unchecked.
            c.raise();
            FAIL();
        } catch (const std::exception &error) {
            EXPECT_EQ(startupFailureText(error), c.expected);
        }
    }
}

TEST(StartupFailureText, AForeignDatabaseIsNamedInTheInterfaceLanguage)
{
    // The call swaps the language list and hands back the old one. That list is put back before
    // the comparison, so later tests in the process see the languages they started with.
    const auto previous = KitLocalization::replaceUiLanguagesForTesting(QStringList{QStringLiteral("en")});
    const QString text = startupFailureText(StartupError::foreignDatabase("/d/db.sqlite", "other tables"));
    KitLocalization::replaceUiLanguagesForTesting(previous);
    EXPECT_EQ(text, QStringLiteral("This file is not a Zelvo Rozidedor database; Zelvo Rozidedor left it unchanged.\n"
                                   "Database: /d/db.sqlite\nReason: other tables"));
}

TEST(StartupFailureText, NamesTheRecoveryCopiesOfADamagedDatabase)
{
    test::ScopedChineseTexts chinese;
    // Recovery copies are printed one per line in the order given, so /d/new.sqlite comes first
    // and /d/old.sqlite starts a line of its own without a label.
    EXPECT_EQ(startupFailureText(StartupError::damagedDatabase("/d/db.sqlite", {"/d/new.sqlite", "/d/old.sqlite"},
                                                               "database disk image is malformed")),
              QStringLiteral("数据库文件已损坏，Zelvo Rozidedor 未修改它。\n数据库：/d/db.sqlite\n恢复副本：/d/new.sqlite\n"
                             "/d/old.sqlite\n原因：database disk image is malformed"));
    // With an empty list the label stays and is followed by a word for "none", so the user is told
    // outright that there is no copy.
    EXPECT_EQ(startupFailureText(StartupError::damagedDatabase("/d/db.sqlite", {}, "file is not a database")),
              QStringLiteral("数据库文件已损坏，Zelvo Rozidedor 未修改它。\n数据库：/d/db.sqlite\n恢复副本：无\n"
                             "原因：file is not a database"));
}

// The function takes the path of the database, not of its folder, and must answer whether or not
// that file exists yet.
TEST(DataFolderWrites, AskTheFileSystemAndLeaveNothingBehind)
{
    test::TempDir dir;
    const QString database = dir.filePath(QStringLiteral("db.sqlite"));
    EXPECT_TRUE(dataFolderTakesWrites(database)) << "a database still to be made";
    // Creates the database and drops the queue at once. SQLite can keep side files next to an open
    // database, and those would upset the exact listing below.
    DatabaseManager::makeQueue(database).reset();
    EXPECT_TRUE(dataFolderTakesWrites(database));
    // Hidden entries are included so that a leftover probe file of any name would show up; only
    // the database itself may remain.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("db.sqlite")});
    // A folder of a read-only file system, whoever asks.
    EXPECT_FALSE(dataFolderTakesWrites(QStringLiteral("/proc/self/db.sqlite")));
    // Root isn't held back by permission bits, so the check means something only for an ordinary
    // user.
    if (::geteuid() != 0) {
        // Read and execute without write: the folder can still be entered and listed, but no file
        // can be created in it.
        ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner));
        EXPECT_FALSE(dataFolderTakesWrites(database));
        // Write permission comes back so that the temporary folder can be emptied and removed
        // after the test.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
}

// Gives each test its own folder. A test puts the database file into the state it needs, hands an
// opener to AppStartup, calls start() and then settle() before it looks at the outcome.
class AppStartupTest : public ::testing::Test
{
protected:
    QString databasePath() const { return m_dir.filePath(QStringLiteral("db.sqlite")); }
    // Nothing is opened here; the file is touched only when AppStartup calls the function. Each
    // call opens the path afresh, so a retry sees the file as it is by then. The path is captured
    // by value, so the worker thread doesn't reach into the fixture.
    AppStartup::Opener opener() const
    {
        return [path = databasePath()] { return DatabaseManager::makeQueue(path); };
    }
    // True means only that the attempt has ended, whether Ready or Failed, so callers check the
    // state themselves. False means it was still launching after spinUntil's minute.
    bool settle(const AppStartup &startup)
    {
        return test::spinUntil([&] { return startup.state() != AppStartup::State::Launching; });
    }

    // Outlives the AppStartup objects, which are locals of the test bodies and go before the
    // fixture does.
    test::TempDir m_dir;
};

TEST_F(AppStartupTest, DamagedDatabaseFailsAndRetryRecoversOnceRepaired)
{
    {
        // The inner scope closes the file, so all 8192 bytes are written out before the opener
        // reads it. They lack the SQLite header, so the file isn't accepted as a database.
        QFile file(databasePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, 'x'));
    }
    AppStartup startup(opener());
    int failures = 0;
    int readies = 0;
    QObject::connect(&startup, &AppStartup::failed, [&] { ++failures; });
    QObject::connect(&startup, &AppStartup::ready, [&] { ++readies; });
    startup.start();
    ASSERT_TRUE(settle(startup));
    EXPECT_EQ(startup.state(), AppStartup::State::Failed);
    EXPECT_FALSE(startup.failureText().isEmpty());
    EXPECT_EQ(startup.database(), nullptr);

    // Retrying with the damage still there fails again, with a text, and no model exists.
    startup.retry();
    // This wait works only because retry() has already set the state back to Launching. Were it
    // still Failed, settle() would return at once and the counts below would be wrong.
    ASSERT_TRUE(settle(startup));
    EXPECT_EQ(startup.state(), AppStartup::State::Failed);
    EXPECT_EQ(failures, 2);

    // The cause is removed by deleting the file; the next attempt then creates a new database at
    // the same path.
    ASSERT_TRUE(QFile::remove(databasePath()));
    startup.retry();
    ASSERT_TRUE(settle(startup));
    EXPECT_EQ(startup.state(), AppStartup::State::Ready);
    EXPECT_TRUE(startup.failureText().isEmpty());
    ASSERT_NE(startup.database(), nullptr);
    // One signal for three attempts: neither failed attempt may have announced ready.
    EXPECT_EQ(readies, 1);
}

TEST_F(AppStartupTest, TheDatabasesOwnReasonIsInTheInterfaceLanguage)
{
    struct Case
    {
        const char *name;
        std::function<void(sqlite3 *)> prepare;
        const char *english;
        const char *chinese;
    };
    // The two files differ in the grdb_migrations table. The first has a table but no such record;
    // the second has the record, but with an identifier this build doesn't know.
    const std::vector<Case> cases = {
        {"another application's tables",
         [](sqlite3 *db) { sqlite3_exec(db, "CREATE TABLE notes (body TEXT)", nullptr, nullptr, nullptr); },
         "Reason: The file has another app's tables (notes) but no migration record of this app",
         "原因：文件中有其他应用的表（notes），但没有本应用的迁移记录"},
        {"a migration of a later version",
         [](sqlite3 *db) {
             sqlite3_exec(db,
                          "CREATE TABLE grdb_migrations (identifier TEXT NOT NULL PRIMARY KEY);"
                          "INSERT INTO grdb_migrations VALUES ('v999_later')",
                          nullptr, nullptr, nullptr);
         },
         "The database contains migrations this version doesn't recognize: v999_later",
         "数据库包含本版本无法识别的迁移：v999_later"},
    };
    for (const Case &c : cases) {
        for (const bool english : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (english ? " in English" : " in Chinese"));
            // Each of the four rounds starts without a file. Otherwise the tables of the previous
            // round would still be there, and the CREATE TABLE calls, whose results aren't
            // checked, would fail silently.
            QFile::remove(databasePath());
            sqlite3 *db = nullptr;
            ASSERT_EQ(sqlite3_open(QFile::encodeName(databasePath()).constData(), &db), SQLITE_OK);
            c.prepare(db);
            sqlite3_close(db);
            // The language has to be set before start() and kept until the attempt has ended,
            // because the reason is worded while the opening fails.
            const auto previous = KitLocalization::replaceUiLanguagesForTesting(
                QStringList{english ? QStringLiteral("en") : QStringLiteral("zh-Hans")});
            AppStartup startup(opener());
            startup.start();
            const bool settled = settle(startup);
            // Restored before the first assertion that can leave the test, so a failure here
            // doesn't change the language for later tests. The failure text is read after this and
            // must still be in the language of the attempt.
            KitLocalization::replaceUiLanguagesForTesting(previous);
            ASSERT_TRUE(settled);
            ASSERT_EQ(startup.state(), AppStartup::State::Failed);
            const QString expected = QString::fromUtf8(english ? c.english : c.chinese);
            EXPECT_TRUE(startup.failureText().contains(expected)) << startup.failureText().toStdString();
            // Finding the English reason isn't enough, since the text around it could still be
            // Chinese; no Han character may appear anywhere.
            if (english) {
                static const QRegularExpression han(QStringLiteral("\\p{Han}"));
                EXPECT_FALSE(startup.failureText().contains(han)) << startup.failureText().toStdString();
            }
        }
    }
}

TEST_F(AppStartupTest, LockedDatabaseFailsWithoutBlockingTheGuiThreadAndRetryRecovers)
{
    DatabaseManager::makeQueue(databasePath()); // a valid database, closed again
    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(databasePath()).constData(), &holder), SQLITE_OK);
    // Holds the lock through a second connection until the COMMIT below, so the first attempt
    // can't get past it.
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

    AppStartup startup(opener());
    startup.start();
    // The attempt waits for the lock on its worker: the GUI thread returns at once and keeps running.
    EXPECT_EQ(startup.state(), AppStartup::State::Launching);
    ASSERT_TRUE(settle(startup));
    EXPECT_EQ(startup.state(), AppStartup::State::Failed);
    EXPECT_TRUE(startup.failureText().contains(QStringLiteral("locked"))) << startup.failureText().toStdString();

    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(holder);
    // Uses the same AppStartup object and opener as before; only the lock has gone.
    startup.retry();
    ASSERT_TRUE(settle(startup));
    EXPECT_EQ(startup.state(), AppStartup::State::Ready);
}

TEST_F(AppStartupTest, EachFailureIsToldApartForItsTitle)
{
    const QString garbage = m_dir.writeFile(QStringLiteral("garbage.sqlite"), QByteArray(8192, 'x'));
    struct Case
    {
        const char *name;
        AppStartup::Opener opener;
        AppStartup::FailureKind kind;
    };
    const std::vector<Case> cases = {
        {"no database at all", [garbage] { return DatabaseManager::makeQueue(garbage); },
         AppStartup::FailureKind::Damaged},
        {"busy", []() -> std::shared_ptr<DatabaseQueue> { throw DatabaseError(SQLITE_BUSY, "database is locked"); },
         AppStartup::FailureKind::Locked},
        {"locked table", []() -> std::shared_ptr<DatabaseQueue> {
             // An extended result code: 262 is 6 + 256, and its low byte, 6, is SQLITE_LOCKED. The
             // kind must therefore come out as Locked for extended codes too.
             throw DatabaseError(SQLITE_LOCKED_SHAREDCACHE, "database table is locked");
         },
         AppStartup::FailureKind::Locked},
        {"full", []() -> std::shared_ptr<DatabaseQueue> { throw DatabaseError(SQLITE_FULL, "database or disk is full"); },
         AppStartup::FailureKind::Upgrade},
        {"migration", []() -> std::shared_ptr<DatabaseQueue> {
             // The reason says "database is locked", yet the kind expected is Upgrade: the type of
             // the error decides, not its wording.
             throw StartupError::migrationFailed("/d/db.sqlite", "/d/copy.sqlite", "database is locked");
         },
         AppStartup::FailureKind::Upgrade},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        AppStartup startup(c.opener);
        startup.start();
        ASSERT_TRUE(settle(startup));
        EXPECT_EQ(startup.state(), AppStartup::State::Failed);
        EXPECT_EQ(startup.failureKind(), c.kind);
    }
}

TEST_F(AppStartupTest, AReadOnlyDatabaseIsSaidAtStartUp)
{
    // The database must exist beforehand, because the openers below pass createIfMissing = false.
    DatabaseManager::makeQueue(databasePath()).reset();
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        AppStartup startup([path = databasePath(), readOnly] {
            return DatabaseQueue::open(path, {.readOnly = readOnly, .createIfMissing = false});
        });
        startup.start();
        ASSERT_TRUE(settle(startup));
        ASSERT_EQ(startup.state(), AppStartup::State::Ready);
        // The folder itself stays writable in both rounds, so the reported path follows from the
        // database having been opened read-only. A writable one gives an empty string.
        EXPECT_EQ(startup.readOnlyDataFolder(), readOnly ? m_dir.path() : QString());
    }
}

} // namespace
} // namespace zelvo
