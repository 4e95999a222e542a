/*
 * Tests how a path is turned into the UUID of its volume: the path's device number picks a line of
 * the mount table, and that line's source is matched with the target of a by-uuid link. The device
 * number is the real one of the temporary folder, while the table and the links are made up by
 * each test. Most checks go through resolve, which starts with a new resolver; the test of kept
 * answers holds on to one.
 */
#include "kit/database/volume_identity.h"

#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace zelvo {
namespace {

// A stand-in mount table and by-uuid folder: the temporary folder's file system is "mounted" from a fake device
// file that one by-uuid link points at.
class SystemVolumeIdentity : public ::testing::Test
{
protected:
    void SetUp() override
    {
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &info), 0);
        // The files under test are real, so the made-up table must carry the number the system
        // reports for them, in the table's "major:minor" form.
        deviceField = QString::number(major(info.st_dev)) + QLatin1Char(':') + QString::number(minor(info.st_dev));
        dir.makeDir(QStringLiteral("by-uuid"));
        file = dir.writeFile(QStringLiteral("data/file.txt"), "x");
    }

    void writeMountInfo(const QString &source)
    {
        // The first line is an unrelated mount that must be passed over. With device 8:1 the
        // second starts "36 35 8:1 / /", and its source follows the file system type after the
        // dash.
        dir.writeFile(QStringLiteral("mountinfo"),
                      ("22 1 0:5 / /proc rw - proc proc rw\n36 35 " + deviceField + " / / rw,noatime shared:1 - ext4 "
                       + source + " rw\n")
                          .toUtf8());
    }

    void link(const QString &uuid, const QString &target)
    {
        // QFile::link takes the target first and the new link second. A failed assertion leaves
        // this helper only, not the calling test.
        ASSERT_TRUE(QFile::link(target, dir.filePath(QStringLiteral("by-uuid/") + uuid)));
    }

    std::optional<QString> resolve(const QString &path)
    {
        // A new resolver for each call, so no answer kept from an earlier call can hide a change
        // to the table or links.
        return SystemVolumeIdentityResolver(dir.filePath(QStringLiteral("mountinfo")),
                                            dir.filePath(QStringLiteral("by-uuid")))
            .uuid(path);
    }

    test::TempDir dir;
    QString deviceField;
    QString file;
};

TEST_F(SystemVolumeIdentity, MatchesMountSourceWithByUuidLink)
{
    // The file name holds a real space, which the mount table writes as \040. Without decoding,
    // the source would match no link target.
    const QString device = dir.writeFile(QStringLiteral("dev/disk one"));
    writeMountInfo(dir.filePath(QStringLiteral("dev/disk\\040one")));
    link(QStringLiteral("0000-OTHER"), dir.writeFile(QStringLiteral("dev/other")));
    link(QStringLiteral("3f2a9c1e-7b55-4e0b-9d1c-0a6b2e4f8c11"), device);
    EXPECT_EQ(resolve(file), QStringLiteral("3f2a9c1e-7b55-4e0b-9d1c-0a6b2e4f8c11"));
}

TEST_F(SystemVolumeIdentity, NothingWithoutAMatchingDeviceOrPath)
{
    // The device number matches this line, but its source is no device file, so the only link must
    // not be taken for it.
    writeMountInfo(QStringLiteral("tmpfs"));
    link(QStringLiteral("0000-OTHER"), dir.writeFile(QStringLiteral("dev/other")));
    EXPECT_EQ(resolve(file), std::nullopt);
    EXPECT_EQ(resolve(dir.filePath(QStringLiteral("no/such/file"))), std::nullopt);
}

TEST_F(SystemVolumeIdentity, AnAnswerIsKeptPerDeviceForManyFilesOfOneVolume)
{
    const QString device = dir.writeFile(QStringLiteral("dev/disk"));
    writeMountInfo(device);
    link(QStringLiteral("AAAA-1111"), device);
    // One resolver for several calls, because the kept answers live in the object.
    const SystemVolumeIdentityResolver resolver(dir.filePath(QStringLiteral("mountinfo")),
                                                dir.filePath(QStringLiteral("by-uuid")));
    EXPECT_EQ(resolver.uuid(file), QStringLiteral("AAAA-1111"));
    // A second file of the same device answers from the kept entry, without reading the (now broken) table again.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("mountinfo"))));
    EXPECT_EQ(resolver.uuid(dir.writeFile(QStringLiteral("data/second.txt"), "y")), QStringLiteral("AAAA-1111"));
    EXPECT_EQ(resolver.uuid(dir.filePath(QStringLiteral("no/such/file"))), std::nullopt);
    // A fresh resolver reads the table again.
    EXPECT_EQ(resolve(file), std::nullopt);
}

TEST(VolumeIdentity, MissingPathGivesNothingThroughTheRealResolver)
{
    EXPECT_EQ(VolumeIdentity::uuid(QStringLiteral("/no/such/path/at/all")), std::nullopt);
}

} // namespace
} // namespace zelvo
