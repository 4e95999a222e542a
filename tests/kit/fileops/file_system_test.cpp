#include "kit/fileops/file_system.h"
#include "tests/kit/fileops/file_tree.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

using test::pathExists;
using test::TempDir;

// The reason a file operation failed reads in the interface language, not in the system's: a read-only target says
// so in Chinese to a Chinese interface. Errors outside the usual ones keep the system's text.
TEST(FileErrorDescription, TheUsualErrorsReadInTheInterfaceLanguage)
{
    const struct
    {
        int code;
        const char *chinese;
        const char *english;
    } cases[] = {
        {EROFS, "只读文件系统", "Read-only file system"},
        {EACCES, "权限不足", "Permission denied"},
        {ENOSPC, "设备上没有剩余空间", "No space left on device"},
        {EXDEV, "不能跨设备移动", "Cannot move across devices"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        {
            const test::ScopedKitTexts texts = test::ScopedKitTexts::chinese();
            EXPECT_EQ(fileErrorDescription(c.code), QString::fromUtf8(c.chinese));
        }
        const test::ScopedKitTexts texts = test::ScopedKitTexts::english();
        EXPECT_EQ(fileErrorDescription(c.code), QString::fromUtf8(c.english));
    }
    const test::ScopedKitTexts texts = test::ScopedKitTexts::chinese();
    EXPECT_EQ(fileErrorDescription(EILSEQ), QString::fromLocal8Bit(std::strerror(EILSEQ)));
}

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
