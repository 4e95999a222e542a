#include "kit/base/file_writeback.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace zelvo {
namespace {

/// The descriptors this process holds on files under `folder`: other threads of the test binary open and close
/// descriptors of their own meanwhile, so only these say whether the writeback let its own go.
int openDescriptorCount(const QString &folder)
{
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    const QString prefix = QFileInfo(folder).canonicalFilePath() + u'/';
    int count = 0;
    for (const QString &name : descriptors.entryList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
        if (QFileInfo(descriptors.filePath(name)).symLinkTarget().startsWith(prefix))
            ++count;
    }
    return count;
}

/// Appends `megabytes` of bytes through `fd` in pieces, pausing between them so that the writeback runs meanwhile.
void appendWhileWritingBack(int fd, int megabytes)
{
    const std::vector<char> piece(256 * 1024, 'z');
    for (int i = 0; i < megabytes * 4; ++i) {
        ASSERT_EQ(::write(fd, piece.data(), piece.size()), ssize_t(piece.size()));
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// A database file is written back through SQLite's own descriptor's file: the writeback borrows the caller's
// descriptor and closes nothing, because closing any descriptor of a file drops the process's POSIX locks on it.
TEST(FileWriteback, ABorrowedDescriptorStaysOpenWithTheLocksOnItsFile)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/db")).toStdString();
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(fd, F_SETLK, &lock), 0);
    QThreadPool pool;
    {
        const std::unique_ptr<FileWriteback> writeback = FileWriteback::ofDescriptor(pool, fd);
        appendWhileWritingBack(fd, 2);
    }
    pool.waitForDone();
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    EXPECT_EQ(::lseek(fd, 0, SEEK_END), off_t(2) << 20);
    // An open file description of its own sees the lock still held (OFD locks conflict with the process's own
    // record locks).
    const int other = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    ASSERT_EQ(::fcntl(other, F_OFD_GETLK, &probe), 0);
    EXPECT_EQ(probe.l_type, F_WRLCK);
    ::close(other);
    ::close(fd);
}

// A write-ahead log is written back through a descriptor of the writeback's own, gone once it is destroyed; one that
// cannot be opened costs nothing but the speed.
TEST(FileWriteback, ItsOwnDescriptorIsClosedOnceItStops)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/log")).toStdString();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    QThreadPool pool;
    const int before = openDescriptorCount(dir.path());
    for (const std::string &target : {path, path + "-missing"}) {
        SCOPED_TRACE(target);
        {
            const std::unique_ptr<FileWriteback> writeback = FileWriteback::ofPath(pool, target);
            appendWhileWritingBack(fd, 1);
        }
        pool.waitForDone();
        EXPECT_EQ(openDescriptorCount(dir.path()), before);
    }
    ::close(fd);
}

// Stopped before its pool had a thread for it, the writeback is over at once: the task, when it runs, touches nothing.
TEST(FileWriteback, StoppedBeforeItsPoolRanItEndsAtOnce)
{
    QTemporaryDir dir;
    const std::string path = (dir.path() + QStringLiteral("/log")).toStdString();
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    pool.start([released] { released.wait(); });
    const int before = openDescriptorCount(dir.path());
    // Waiting for a task the pool has not started would never return here.
    FileWriteback::ofPath(pool, path).reset();
    FileWriteback::ofDescriptor(pool, fd).reset();
    release.set_value();
    pool.waitForDone();
    EXPECT_EQ(openDescriptorCount(dir.path()), before);
    EXPECT_NE(::fcntl(fd, F_GETFD), -1);
    ::close(fd);
}

} // namespace
} // namespace zelvo
