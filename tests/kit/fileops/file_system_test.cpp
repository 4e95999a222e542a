#include "kit/fileops/file_system.h"
#include "tests/kit/fileops/file_tree.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

using test::pathExists;
using test::TempDir;

TEST(PosixFileSystem, CopyFileTakesOnlyRegularFilesAndNeverWaitsOnAPipe)
{
    TempDir dir;
    const QString fifo = dir.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.makeDir(QStringLiteral("folder"));
    const QString link = dir.filePath(QStringLiteral("link"));
    const QString file = dir.writeFile(QStringLiteral("file"), "data");
    ASSERT_EQ(::symlink("file", QFile::encodeName(link).constData()), 0);
    struct Case
    {
        QString source;
        int expected;
    };
    const Case cases[] = {
        {fifo, EINVAL},
        {folder, EISDIR},
        {link, EINVAL},
        {dir.filePath(QStringLiteral("missing")), ENOENT},
    };
    const auto fs = FileSystem::posix();
    for (const Case &c : cases) {
        const QString target = dir.filePath(QStringLiteral("copy"));
        EXPECT_EQ(fs->copyFile(c.source, target), c.expected) << c.source.toStdString();
        EXPECT_FALSE(pathExists(target)) << c.source.toStdString();
    }
    EXPECT_EQ(fs->copyFile(file, dir.filePath(QStringLiteral("folder"))), EEXIST);
}

} // namespace
} // namespace zelvo
