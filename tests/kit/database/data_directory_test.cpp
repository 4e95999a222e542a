/*
 * Checks on real temporary directories how the data folder is chosen, created or taken over from
 * its legacy name. Four combinations of existing folders run through one parameterized test, which
 * uses a small marker file to see whose contents survived. Further tests cover paths blocked by
 * plain files, and then the whole route from a legacy database to an opened default queue.
 */
#include "kit/database/database_opening.h"
#include "kit/database/database_queue.h"
#include "kit/database/zelvo_data_directory.h"

#include "tests/kit/database/startup_fixtures.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <filesystem>

namespace zelvo {
namespace {

const QString kNew = QStringLiteral("ai.zelvo.app");
const QString kLegacy = QStringLiteral("dev.marrowick.quillmate");

struct FolderCase
{
    // Becomes the suffix of the generated test name, so it must be unique and made of letters,
    // digits or underscores.
    const char *name;
    bool newExists;
    bool legacyExists;
    /// Which folder's file ends up in the data folder: "new", "legacy" or "" for none.
    const char *dataFrom;
    bool legacyLeft;
};

class DataFolderResolution : public ::testing::TestWithParam<FolderCase>
{
protected:
    test::TempDir m_dir;
};

TEST_P(DataFolderResolution, MovesTheLegacyFolderOnlyWhenTheNewOneIsMissing)
{
    const FolderCase &c = GetParam();
    const QString appSupport = m_dir.filePath(QStringLiteral("Application Support"));
    // The origin file records which folder it was written into, so its contents still tell the
    // source after a move.
    if (c.newExists)
        m_dir.writeFile(QStringLiteral("Application Support/") + kNew + QStringLiteral("/origin"), "new");
    if (c.legacyExists)
        m_dir.writeFile(QStringLiteral("Application Support/") + kLegacy + QStringLiteral("/origin"), "legacy");

    const QString folder = DatabaseManager::resolveDataDirectory(appSupport);

    EXPECT_EQ(folder, QDir(appSupport).filePath(kNew));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // With neither folder present there is no origin file, and the expected bytes are empty.
    EXPECT_EQ(test::fileBytes(QDir(folder).filePath(QStringLiteral("origin"))), QByteArray(c.dataFrom));
    EXPECT_EQ(QFileInfo::exists(QDir(appSupport).filePath(kLegacy)), c.legacyLeft);
    if (c.legacyLeft) {
        EXPECT_EQ(test::fileBytes(QDir(appSupport).filePath(kLegacy + QStringLiteral("/origin"))), "legacy");
    }
    // The mode is checked only where the resolver had to create the folder; in the other cases the
    // test's own writeFile made it.
    if (!c.newExists && !c.legacyExists) {
        EXPECT_EQ(test::permissionsOf(folder), 0700);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DataFolderResolution,
                         ::testing::Values(FolderCase{"NeitherFolderYet", false, false, "", false},
                                           FolderCase{"OnlyTheLegacyFolder", false, true, "legacy", false},
                                           FolderCase{"BothFolders", true, true, "new", true},
                                           FolderCase{"OnlyTheNewFolder", true, false, "new", false}),
                         [](const ::testing::TestParamInfo<FolderCase> &info) { return info.param.name; });

TEST(DataFolder, FileSystemFailuresAreThrown)
{
    test::TempDir dir;
    // Application Support that is a file, and a data folder that is a file.
    const QString fileAsParent = dir.writeFile(QStringLiteral("plain-file"), "x");
    EXPECT_THROW(DatabaseManager::resolveDataDirectory(fileAsParent), std::filesystem::filesystem_error);

    dir.writeFile(QStringLiteral("support/") + kNew, "x");
    EXPECT_THROW(DatabaseManager::resolveDataDirectory(dir.filePath(QStringLiteral("support"))),
                 std::filesystem::filesystem_error);
    // The file occupying the folder's name must survive the failure, not be deleted to make room.
    EXPECT_EQ(test::fileBytes(dir.filePath(QStringLiteral("support/") + kNew)), "x");
}

TEST(DataFolder, DefaultQueueOpensTheMovedLegacyDatabaseUnderAMissingDataLocation)
{
    test::TemporaryHome home;
    const QString legacyDatabase = QDir(home.dataHome()).filePath(kLegacy + QStringLiteral("/db.sqlite"));
    QDir(home.dataHome()).removeRecursively();

    // First with nothing at all: the data location and folder are created.
    EXPECT_EQ(ZelvoDataDirectory::resolve(), QDir(home.dataHome()).filePath(kNew));
    // A second call finds the folder made by the first and returns the same path.
    EXPECT_EQ(test::permissionsOf(ZelvoDataDirectory::resolve()), 0700);

    // Then a fresh location holding only the legacy folder.
    QDir(home.dataHome()).removeRecursively();
    QDir().mkpath(QFileInfo(legacyDatabase).path());
    // Stopping at v44 gives the file a recognisable migration history to look for after the move.
    test::createDatabaseAt(legacyDatabase, QStringLiteral("v44"));
    auto queue = DatabaseManager::makeDefaultQueue();
    EXPECT_EQ(queue->path(), QDir(home.dataHome()).filePath(kNew + QStringLiteral("/db.sqlite")));
    // Drops this test's handle on the queue before the moved file is opened again by path.
    queue.reset();
    EXPECT_FALSE(QFileInfo::exists(QDir(home.dataHome()).filePath(kLegacy)));
    // Exactly v1 to v44 shows two things: this is the legacy database and not a new one, and
    // making the default queue did not run later migrations.
    EXPECT_EQ(test::appliedIdentifiersIn(QDir(home.dataHome()).filePath(kNew + QStringLiteral("/db.sqlite"))),
              test::versionsUpTo(44));
}

} // namespace
} // namespace zelvo
