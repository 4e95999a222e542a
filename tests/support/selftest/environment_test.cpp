/*
 * Checks that the temporary folder, the scoped variables and the temporary home work while they
 * live and leave nothing changed afterwards. Each test puts the object in an inner block and looks
 * at the outcome once that block has ended.
 */
#include "tests/support/scoped_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

TEST(TempDir, IsRealAndRemovedWithEverythingInside)
{
    QString path;
    {
        TempDir dir;
        path = dir.path();
        EXPECT_TRUE(QFileInfo(path).isDir());
        // Holds only when no part of the path is a symbolic link, so tests may compare it with
        // resolved paths.
        EXPECT_EQ(QFileInfo(path).canonicalFilePath(), path);
        const QString file = dir.writeFile(QStringLiteral("a/b/c.txt"), "hello");
        EXPECT_EQ(QFileInfo(file).size(), 5);
        // A read-only folder inside must not stop the clean-up.
        QFile::setPermissions(dir.filePath(QStringLiteral("a")), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

TEST(ScopedEnv, RestoresSetAndUnsetVariables)
{
    qputenv("ZELVO_TEST_A", "before");
    qunsetenv("ZELVO_TEST_B");
    {
        ScopedEnv env;
        env.set("ZELVO_TEST_A", "inside");
        env.set("ZELVO_TEST_B", "new");
        // The second set saves "inside". Undoing backwards gives "inside", then removes B, then
        // gives "before"; undoing forwards would leave A at "inside".
        env.set("ZELVO_TEST_A", "again");
        EXPECT_EQ(qgetenv("ZELVO_TEST_A"), "again");
        EXPECT_EQ(qgetenv("ZELVO_TEST_B"), "new");
    }
    EXPECT_EQ(qgetenv("ZELVO_TEST_A"), "before");
    EXPECT_FALSE(qEnvironmentVariableIsSet("ZELVO_TEST_B"));
    qunsetenv("ZELVO_TEST_A");
}

TEST(TemporaryHome, RedirectsStandardLocationsAndRestoresThem)
{
    // Both values are read before the temporary home exists, as the constructor replaces the
    // variables they come from.
    const QByteArray realHome = qgetenv("HOME");
    const QString realData = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    {
        TemporaryHome home;
        EXPECT_EQ(QDir::homePath(), home.home());
        EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), home.dataHome());
        EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), home.configHome());
        EXPECT_TRUE(home.dataHome().startsWith(home.home()));
    }
    EXPECT_EQ(qgetenv("HOME"), realHome);
    EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), realData);
}

} // namespace
} // namespace zelvo::test
