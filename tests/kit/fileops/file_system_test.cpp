#include "kit/fileops/file_system.h"
#include "tests/kit/fileops/file_tree.h"
#include "tests/kit/vocabulary/kit_localization_test_support.h"
#include "tests/support/temp_dir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <ios>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <utility>
#include <vector>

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

// A described copy tells what an lstat of the finished copy tells: its own inode, the source's size and time, a
// regular file. A copy that fails describes nothing.
TEST(FileSystemCopy, ADescribedCopyIsWhatAnLstatOfItSays)
{
    using Describing = std::function<int(FileSystem &, const QString &, const QString &, FileIdentity *)>;
    const std::pair<const char *, Describing> ways[] = {
        {"posix",
         [](FileSystem &fs, const QString &from, const QString &to, FileIdentity *copy) {
             return fs.copyFileDescribingCopy(from, to, copy);
         }},
        // The interface's own way, a copy then an lstat, over the real calls.
        {"the interface's own",
         [](FileSystem &fs, const QString &from, const QString &to, FileIdentity *copy) {
             return fs.FileSystem::copyFileDescribingCopy(from, to, copy);
         }},
    };
    const std::shared_ptr<FileSystem> fs = FileSystem::posix();
    for (const auto &[label, describing] : ways) {
        SCOPED_TRACE(label);
        TempDir dir;
        const QByteArray data(70000, 'q');
        const QString from = dir.writeFile(QStringLiteral("a/source.bin"), data);
        const struct timespec times[2] = {{1000000000, 0}, {1234567890, 987654321}};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(from).constData(), times, 0), 0);
        const QString to = dir.filePath(QStringLiteral("copy.bin"));

        FileIdentity made;
        ASSERT_EQ(describing(*fs, from, to, &made), 0);
        FileIdentity looked;
        ASSERT_EQ(fs->stat(to, &looked), 0);
        EXPECT_EQ(made, looked);
        FileIdentity source;
        ASSERT_EQ(fs->stat(from, &source), 0);
        EXPECT_FALSE(made.sameFile(source));
        EXPECT_EQ(made.sizeBytes, data.size());
        EXPECT_EQ(made.mtimeNanos, 1234567890LL * 1000000000LL + 987654321LL);
        EXPECT_EQ(made.type, FileIdentity::Type::Regular);

        // A taken name, and a source that is no regular file: refused, the description as it was.
        const QString fifo = dir.filePath(QStringLiteral("pipe"));
        ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        FileIdentity untouched;
        untouched.inode = -7;
        EXPECT_EQ(describing(*fs, from, to, &untouched), EEXIST);
        EXPECT_EQ(describing(*fs, fifo, dir.filePath(QStringLiteral("other")), &untouched), EINVAL);
        EXPECT_EQ(untouched.inode, -7);
        EXPECT_FALSE(pathExists(dir.filePath(QStringLiteral("other"))));
    }
}

// Every way of copying gives the copy the source's permission bits, whatever the file mode creation mask takes away
// from a new file, a read-only source's included.
TEST(FileSystemCopy, ACopyHasTheSourcesPermissionBits)
{
    using Copying = std::function<int(FileSystem &, const QString &, const QString &)>;
    const std::pair<const char *, Copying> ways[] = {
        {"plain", [](FileSystem &fs, const QString &from, const QString &to) { return fs.copyFile(from, to); }},
        {"described",
         [](FileSystem &fs, const QString &from, const QString &to) {
             FileIdentity made;
             return fs.copyFileDescribingCopy(from, to, &made);
         }},
        {"unsynced",
         [](FileSystem &fs, const QString &from, const QString &to) {
             FileIdentity made;
             return fs.copyFileUnsynced(from, to, &made);
         }},
    };
    // A copy is created owner-writable, whatever its source's bits, and gets them once its data is written: a file
    // system that checks the mode on each write (NFS, FUSE) would refuse the data of a copy made read-only.
    const std::pair<mode_t, mode_t> creationModes[] = {
        {0644, 0644}, {0600, 0600}, {0444, 0644}, {0400, 0600}, {0000, 0600}, {0751, 0751}, {02755, 0755}, {04511, 0711},
    };
    for (const auto &[source, created] : creationModes)
        EXPECT_EQ(copyCreationMode(source), created) << std::oct << source;
    const mode_t modes[] = {0644, 0600, 0444, 0400, 0666, 0751, 02755};
    const std::shared_ptr<FileSystem> fs = FileSystem::posix();
    const mode_t maskBefore = ::umask(022);
    for (const auto &[label, copying] : ways) {
        for (const mode_t mode : modes) {
            SCOPED_TRACE(std::string(label) + " " + std::to_string(mode));
            TempDir dir;
            const QString from = dir.writeFile(QStringLiteral("source.txt"), "bits");
            ASSERT_EQ(::chmod(QFile::encodeName(from).constData(), mode), 0);
            const QString to = dir.filePath(QStringLiteral("copy.txt"));
            ASSERT_EQ(copying(*fs, from, to), 0);
            struct stat copied {};
            ASSERT_EQ(::lstat(QFile::encodeName(to).constData(), &copied), 0);
            EXPECT_EQ(copied.st_mode & 07777, mode);
            QFile copy(to);
            ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
            EXPECT_EQ(copy.readAll(), QByteArray("bits"));
        }
    }
    ::umask(maskBefore);
}

// The real file system holds a volume through an open folder of it, whose device it tells, and syncs through its own
// holds only: another's would have it open the folder afresh, which reports less.
TEST(PosixFileSystem, HoldsAVolumeThroughAnOpenFolderAndSyncsOnlyThroughItsOwnHolds)
{
    TempDir dir;
    const std::shared_ptr<FileSystem> fs = FileSystem::posix();
    const std::shared_ptr<VolumeHold> hold = fs->holdVolume(dir.path());
    ASSERT_TRUE(hold);
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.path()).constData(), &info), 0);
    EXPECT_EQ(hold->device(), qint64(info.st_dev));
    EXPECT_EQ(hold->folder(), dir.path());
    EXPECT_EQ(fs->syncHeldVolume(*hold), 0);

    const std::shared_ptr<VolumeHold> later = fs->holdVolume(dir.path());
    ASSERT_TRUE(later);
    EXPECT_LT(hold->order(), later->order());
    EXPECT_EQ(fs->syncHeldVolume(VolumeHold(dir.path())), EINVAL);
    EXPECT_FALSE(fs->holdVolume(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(fs->holdVolume(dir.writeFile(QStringLiteral("file.txt"), "not a folder")));
}

// A canonical path is absolute with every link on the way resolved; a path that leads nowhere gives the errno and
// leaves the result as it was.
TEST(PosixFileSystem, ACanonicalPathResolvesLinksAndRefusesWhatIsNotThere)
{
    const TempDir dir;
    dir.makeDir(QStringLiteral("real/inner"));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("linked"))));
    struct Case
    {
        const char *path;
        int result;
        const char *resolved;
    };
    const std::vector<Case> cases{
        {"real/inner", 0, "real/inner"},
        {"linked/inner", 0, "real/inner"},
        {"linked/inner/../inner/.", 0, "real/inner"},
        {"linked/missing", ENOENT, nullptr},
        {"real/inner/missing/deeper", ENOENT, nullptr},
    };
    const std::shared_ptr<FileSystem> fs = FileSystem::posix();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        QString out = QStringLiteral("untouched");
        EXPECT_EQ(fs->canonicalPath(dir.filePath(QString::fromUtf8(c.path)), &out), c.result);
        EXPECT_EQ(out, c.resolved ? dir.filePath(QString::fromUtf8(c.resolved)) : QStringLiteral("untouched"));
    }
}

} // namespace
} // namespace zelvo
