// Start-up: the database opens off the GUI thread; a damaged or locked database gives the failure text, and retry
// recovers once the cause is gone.

#include "app/shell/app_startup.h"
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/startup_error.h"
#include "tests/app/shell/app_shell_test_support.h"
#include "tests/app/shell/fake_command_host.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <stdexcept>

namespace zelvo {
namespace {

using DatabaseManager::StartupError;

TEST(StartupFailureText, FillsTheTemplateOfEachCase)
{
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
        // Any other error shows its own description.
        {[] { throw std::runtime_error("database is locked"); }, QStringLiteral("database is locked")},
    };
    for (const Case &c : cases) {
        try {
            c.raise();
            FAIL();
        } catch (const std::exception &error) {
            EXPECT_EQ(startupFailureText(error), c.expected);
        }
    }
    const StartupError foreign = StartupError::foreignDatabase("/d/db.sqlite", "other tables");
    EXPECT_EQ(startupFailureText(foreign), foreign.description());
}

class AppStartupTest : public ::testing::Test
{
protected:
    QString databasePath() const { return m_dir.filePath(QStringLiteral("db.sqlite")); }
    AppStartup::Opener opener() const
    {
        return [path = databasePath()] { return DatabaseManager::makeQueue(path); };
    }
    bool settle(const AppStartup &startup)
    {
        return test::spinUntil([&] { return startup.state() != AppStartup::State::Launching; });
    }

    test::TempDir m_dir;
};

TEST_F(AppStartupTest, DamagedDatabaseFailsAndRetryRecoversOnceRepaired)
{
    {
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
    ASSERT_TRUE(settle(startup));
    EXPECT_EQ(startup.state(), AppStartup::State::Failed);
    EXPECT_EQ(failures, 2);

    ASSERT_TRUE(QFile::remove(databasePath()));
    startup.retry();
    ASSERT_TRUE(settle(startup));
    EXPECT_EQ(startup.state(), AppStartup::State::Ready);
    EXPECT_TRUE(startup.failureText().isEmpty());
    ASSERT_NE(startup.database(), nullptr);
    EXPECT_EQ(readies, 1);
}

TEST_F(AppStartupTest, LockedDatabaseFailsWithoutBlockingTheGuiThreadAndRetryRecovers)
{
    DatabaseManager::makeQueue(databasePath()); // a valid database, closed again
    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(databasePath()).constData(), &holder), SQLITE_OK);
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
    startup.retry();
    ASSERT_TRUE(settle(startup));
    EXPECT_EQ(startup.state(), AppStartup::State::Ready);
}

} // namespace
} // namespace zelvo
