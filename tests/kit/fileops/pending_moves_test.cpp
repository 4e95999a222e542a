#include "kit/fileops/safe_file_operations.h"
#include "tests/kit/fileops/file_tree.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zelvo {
namespace {

using test::TempDir;
using Call = FileSystem::Call;

// Moves `count` new files from "src" to "dst" of `dir` with their copies left pending (every rename refused), each
// copied, not yet named, its source untouched.
void movePendingInto(TempDir &dir, SafeFileOperations &operations, int count,
                     std::vector<SafeFileOperations::PendingMove> *moves, QList<QByteArray> *contents)
{
    for (int i = 0; i < count; ++i) {
        contents->append(QByteArray("payload ") + QByteArray::number(i));
        const QString from = dir.writeFile(QStringLiteral("src/f%1.txt").arg(i), contents->back());
        const QString to = dir.filePath(QStringLiteral("dst/f%1.txt").arg(i));
        SafeFileOperations::PendingMove pending;
        ASSERT_EQ(operations.move(from, to, QStringLiteral("tag%1").arg(i), {}, nullptr, nullptr, &pending), 0);
        ASSERT_EQ(pending.to, to);
        EXPECT_TRUE(QFileInfo::exists(SafeFileOperations::temporaryPath(to, pending.tag)));
        EXPECT_FALSE(QFileInfo::exists(to));
        EXPECT_TRUE(QFileInfo::exists(from));
        moves->push_back(pending);
    }
}

// Three files moved "across volumes" (every rename refused with EXDEV) with their copies left pending, then finished
// together under one injected fault. The middle one is the one the fault aims at.
TEST(SafeFileOperationsPendingMoves, FinishedTogetherAfterTheirDataAndNamesAreDurable)
{
    struct Case
    {
        const char *name;
        /// Sets up the fault (or the change on disk) before the moves are finished; gets the middle move.
        std::function<void(FaultInjectingFileSystem &, const SafeFileOperations::PendingMove &)> arrange;
        /// The results expected, in order.
        std::vector<int> results;
        /// Syncs expected: of the volume and of single copies.
        int volumeSyncs;
        int fileSyncs;
        /// Syncs of the destination folder expected, where the case tells (-1: not looked at).
        int folderSyncs = -1;
    };
    const auto middleTemporary = [](const SafeFileOperations::PendingMove &move) {
        return SafeFileOperations::temporaryPath(move.to, move.tag);
    };
    const std::vector<Case> cases{
        {"no fault", [](auto &, const auto &) {}, {0, 0, 0}, 1, 0, 1},
        {"the volume cannot be synced: copy by copy",
         [](FaultInjectingFileSystem &fs, const auto &) { fs.failCall(Call::SyncFileSystem, EIO, 0); }, {0, 0, 0}, 1,
         3},
        {"nor the middle copy",
         [&](FaultInjectingFileSystem &fs, const SafeFileOperations::PendingMove &middle) {
             fs.failCall(Call::SyncFileSystem, ENOSYS, 0);
             fs.failCall(Call::SyncFile, EIO, 0, [temporary = middleTemporary(middle)](const QString &path) {
                 return path == temporary;
             });
         },
         {0, EIO, 0}, 1, 3},
        {"the middle name fails",
         [](FaultInjectingFileSystem &fs, const SafeFileOperations::PendingMove &middle) {
             fs.failCall(Call::Link, EIO, 0, [to = middle.to](const QString &path) { return path == to; });
         },
         {0, EIO, 0}, 1, 0},
        {"the folder cannot be synced",
         [](FaultInjectingFileSystem &fs, const auto &) { fs.failCall(Call::SyncDirectory, EIO, 0); }, {EIO, EIO, EIO},
         1, 0},
        {"the middle source cannot be removed",
         [](FaultInjectingFileSystem &fs, const SafeFileOperations::PendingMove &middle) {
             fs.failCall(Call::Unlink, EACCES, 0, [from = middle.from](const QString &path) { return path == from; });
         },
         {0, EACCES, 0}, 1, 0, 2},
        {"the middle target is taken meanwhile",
         [](FaultInjectingFileSystem &, const SafeFileOperations::PendingMove &middle) {
             QFile intruder(middle.to);
             ASSERT_TRUE(intruder.open(QIODevice::WriteOnly));
             intruder.write("someone else's");
         },
         {0, EEXIST, 0}, 1, 0},
        {"the middle source changes meanwhile",
         [](FaultInjectingFileSystem &, const SafeFileOperations::PendingMove &middle) {
             QFile source(middle.from);
             ASSERT_TRUE(source.open(QIODevice::Append));
             source.write(" and more");
         },
         {0, EAGAIN, 0}, 1, 0},
        {"the middle source changes while the folder is synced",
         [](FaultInjectingFileSystem &fs, const SafeFileOperations::PendingMove &middle) {
             fs.beforeCall = [from = middle.from](Call call, const QString &) {
                 if (call != Call::SyncDirectory)
                     return;
                 QFile source(from);
                 ASSERT_TRUE(source.open(QIODevice::Append));
                 source.write(" and more");
             };
         },
         {0, EAGAIN, 0}, 1, 0, 2},
    };

    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("dst")));
        auto fs = std::make_shared<FaultInjectingFileSystem>();
        fs->failCall(Call::RenameNoReplace, EXDEV, 0);
        SafeFileOperations operations(fs);

        std::vector<SafeFileOperations::PendingMove> moves;
        QList<QByteArray> contents;
        ASSERT_NO_FATAL_FAILURE(movePendingInto(dir, operations, 3, &moves, &contents));
        fs->clearFaults();
        fs->failCall(Call::RenameNoReplace, EXDEV, 0);
        c.arrange(*fs, moves[1]);
        fs->resetCounts();

        // A source goes only once its copy's data and name are durable: a sync of the volume (or of that copy)
        // and of the folder succeeded before it.
        bool dataDurable = false;
        QStringList syncedCopies;
        bool folderSynced = false;
        fs->afterCall = [&](Call call, const QString &path, int result) {
            if (result != 0)
                return;
            if (call == Call::SyncFileSystem)
                dataDurable = true;
            if (call == Call::SyncFile)
                syncedCopies.append(path);
            if (call == Call::SyncDirectory)
                folderSynced = true;
            for (const SafeFileOperations::PendingMove &move : moves) {
                if (call == Call::Unlink && path == move.from) {
                    EXPECT_TRUE(dataDurable
                                || syncedCopies.contains(SafeFileOperations::temporaryPath(move.to, move.tag)))
                        << "a source went before its copy was synced";
                    EXPECT_TRUE(folderSynced) << "a source went before its copy's name was synced";
                }
            }
        };
        const std::vector<int> results = operations.finishMoves(moves);
        fs->afterCall = nullptr;
        EXPECT_EQ(results, c.results);
        EXPECT_EQ(fs->callCount(Call::SyncFileSystem), c.volumeSyncs);
        EXPECT_EQ(fs->callCount(Call::SyncFile), c.fileSyncs);
        if (c.folderSyncs >= 0)
            EXPECT_EQ(fs->callCount(Call::SyncDirectory), c.folderSyncs) << "a name taken back is made durable too";

        for (size_t i = 0; i < moves.size(); ++i) {
            SCOPED_TRACE("move " + std::to_string(i));
            const SafeFileOperations::PendingMove &move = moves[i];
            EXPECT_FALSE(QFileInfo::exists(SafeFileOperations::temporaryPath(move.to, move.tag)));
            if (results[i] == 0) {
                EXPECT_FALSE(QFileInfo::exists(move.from));
                EXPECT_EQ(test::readAll(move.to), contents[int(i)]);
                continue;
            }
            // Failed: the source as it was, nothing of ours at the target.
            EXPECT_TRUE(QFileInfo::exists(move.from));
            if (results[i] == EEXIST) {
                EXPECT_EQ(test::readAll(move.to), QByteArray("someone else's"));
            } else {
                EXPECT_FALSE(QFileInfo::exists(move.to));
            }
        }
    }
}

// The real file system, every call passed on; tests override the calls they watch or change.
class ForwardingRealFileSystem : public FileSystem
{
public:
    int stat(const QString &path, FileIdentity *out) override { return m_real->stat(path, out); }
    int renameNoReplace(const QString &from, const QString &to) override { return m_real->renameNoReplace(from, to); }
    int renameOverOwnPlaceholder(const QString &from, const QString &to) override
    {
        return m_real->renameOverOwnPlaceholder(from, to);
    }
    int link(const QString &from, const QString &to) override { return m_real->link(from, to); }
    int unlink(const QString &path) override { return m_real->unlink(path); }
    int makeDirectory(const QString &path) override { return m_real->makeDirectory(path); }
    int removeDirectory(const QString &path) override { return m_real->removeDirectory(path); }
    int createFile(const QString &path, const QByteArray &contents) override { return m_real->createFile(path, contents); }
    int copyFile(const QString &from, const QString &to) override { return m_real->copyFile(from, to); }
    int copyFileDescribingCopy(const QString &from, const QString &to, FileIdentity *copy) override
    {
        return m_real->copyFileDescribingCopy(from, to, copy);
    }
    int copyFileUnsynced(const QString &from, const QString &to, FileIdentity *copy) override
    {
        return m_real->copyFileUnsynced(from, to, copy);
    }
    int syncFile(const QString &path) override { return m_real->syncFile(path); }
    bool syncsCopiesTogether(const QString &folder) const override { return m_real->syncsCopiesTogether(folder); }
    int syncFileSystem(const QString &folder) override { return m_real->syncFileSystem(folder); }
    bool takesConcurrentCalls() const override { return m_real->takesConcurrentCalls(); }
    int syncDirectory(const QString &path) override { return m_real->syncDirectory(path); }
    int readFile(const QString &path, QByteArray *out, qint64 limit) override
    {
        return m_real->readFile(path, out, limit);
    }

protected:
    const std::shared_ptr<FileSystem> m_real = FileSystem::posix();
};

// The real file system, which takes concurrent calls, with a hook before each folder sync and a note of the threads
// that removed files.
class ConcurrentRealFileSystem final : public ForwardingRealFileSystem
{
public:
    std::function<void()> beforeFolderSync;
    std::set<std::thread::id> removingThreads;

    int unlink(const QString &path) override
    {
        {
            // The first removal waits for a second thread to remove one too (or gives up after a long while), so
            // that a batch shared between threads shows as shared however fast the first thread is.
            std::unique_lock lock(m_mutex);
            removingThreads.insert(std::this_thread::get_id());
            m_threadsSeen.notify_all();
            if (!m_waited) {
                m_waited = true;
                m_threadsSeen.wait_for(lock, std::chrono::seconds(30), [&] { return removingThreads.size() > 1; });
            }
        }
        return m_real->unlink(path);
    }
    int syncDirectory(const QString &path) override
    {
        if (beforeFolderSync)
            beforeFolderSync();
        return m_real->syncDirectory(path);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_threadsSeen;
    bool m_waited = false;
};

// A batch large enough to remove its sources on several threads (on the real file system) finishes every move as
// one at a time would: each source is looked at right before it goes, so one that changed after its copy was named
// stays where it is, its copy taken back, while the others all land whole.
TEST(SafeFileOperationsPendingMoves, ALargeBatchOnTheRealFileSystemFinishesEachMoveAsAloneWould)
{
    constexpr int kMoves = 150;
    constexpr int kChanged = 77;
    TempDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("dst")));
    // Copied as across volumes (every rename refused), then finished by the real file system.
    auto copying = std::make_shared<FaultInjectingFileSystem>();
    copying->failCall(Call::RenameNoReplace, EXDEV, 0);
    SafeFileOperations copier(copying);
    auto finishing = std::make_shared<ConcurrentRealFileSystem>();
    ASSERT_TRUE(finishing->takesConcurrentCalls());
    SafeFileOperations finisher(finishing);

    std::vector<SafeFileOperations::PendingMove> moves;
    QList<QByteArray> contents;
    for (int i = 0; i < kMoves; ++i) {
        contents.append(QByteArray("payload ") + QByteArray::number(i));
        const QString from = dir.writeFile(QStringLiteral("src/f%1.txt").arg(i), contents.back());
        SafeFileOperations::PendingMove pending;
        ASSERT_EQ(copier.move(from, dir.filePath(QStringLiteral("dst/f%1.txt").arg(i)), QStringLiteral("tag%1").arg(i),
                              {}, nullptr, nullptr, &pending),
                  0);
        moves.push_back(pending);
    }
    // Changed once its copy has its name, while the names are made durable.
    finishing->beforeFolderSync = [&, done = false]() mutable {
        if (std::exchange(done, true))
            return;
        QFile changed(moves[kChanged].from);
        ASSERT_TRUE(changed.open(QIODevice::Append));
        changed.write(" and more");
    };

    const std::vector<int> results = finisher.finishMoves(moves);
    finishing->beforeFolderSync = nullptr;
    EXPECT_GT(finishing->removingThreads.size(), size_t(1)) << "the sources went on one thread";
    ASSERT_EQ(results.size(), size_t(kMoves));
    for (int i = 0; i < kMoves; ++i) {
        SCOPED_TRACE("move " + std::to_string(i));
        const SafeFileOperations::PendingMove &move = moves[size_t(i)];
        EXPECT_FALSE(QFileInfo::exists(SafeFileOperations::temporaryPath(move.to, move.tag)));
        if (i == kChanged) {
            EXPECT_EQ(results[size_t(i)], EAGAIN);
            EXPECT_EQ(test::readAll(move.from), contents[i] + " and more");
            EXPECT_FALSE(QFileInfo::exists(move.to));
            continue;
        }
        EXPECT_EQ(results[size_t(i)], 0);
        EXPECT_FALSE(QFileInfo::exists(move.from));
        EXPECT_EQ(test::readAll(move.to), contents[i]);
    }
}

// Everything under one folder seen on a volume of its own, which a test can replace by another (as a disk mounted
// over the folder would be): a volume that syncs its copies together first, then one that does not.
class SwappableVolumeFileSystem final : public ForwardingRealFileSystem
{
public:
    explicit SwappableVolumeFileSystem(QString root) : m_root(std::move(root)) {}

    /// Replaces the folder's volume by one that does not sync its copies together.
    void replaceVolume() { m_replaced = true; }

    int stat(const QString &path, FileIdentity *out) override
    {
        const int result = m_real->stat(path, out);
        if (result == 0 && under(path))
            out->deviceID += deviceOffset();
        return result;
    }
    int copyFileUnsynced(const QString &from, const QString &to, FileIdentity *copy) override
    {
        const int result = m_real->copyFileUnsynced(from, to, copy);
        if (result == 0 && under(to))
            copy->deviceID += deviceOffset();
        return result;
    }
    bool syncsCopiesTogether(const QString &folder) const override { return under(folder) && !m_replaced; }
    int syncFileSystem(const QString &) override { return 0; }

private:
    bool under(const QString &path) const { return path == m_root || path.startsWith(m_root + QLatin1Char('/')); }
    qint64 deviceOffset() const { return m_replaced ? 2000 : 1000; }

    const QString m_root;
    std::atomic<bool> m_replaced{false};
};

// A run moving into "dst", on a volume of its own that a test can replace, from sources on another.
struct SwappableVolumeRun
{
    SwappableVolumeRun()
    {
        QDir().mkpath(destination);
        fs->failCall(Call::RenameNoReplace, EXDEV, 0);
    }

    TempDir dir;
    const QString destination = dir.filePath(QStringLiteral("dst"));
    const std::shared_ptr<SwappableVolumeFileSystem> volumes = std::make_shared<SwappableVolumeFileSystem>(destination);
    const std::shared_ptr<FaultInjectingFileSystem> fs = std::make_shared<FaultInjectingFileSystem>(volumes);
    SafeFileOperations operations{fs};
    const SafeFileOperations::RunScope run{operations};
};

// A folder's volume is asked once a run whether one sync of it makes its copies durable; a folder whose volume is
// replaced meanwhile has the copies made on the new one synced one by one, as that volume asks, and its sources go
// only after.
TEST(SafeFileOperationsPendingMoves, CopiesOnAVolumeThatReplacedTheFoldersAreSyncedAsItAsks)
{
    SwappableVolumeRun setup;
    TempDir &dir = setup.dir;
    const std::shared_ptr<SwappableVolumeFileSystem> &volumes = setup.volumes;
    const std::shared_ptr<FaultInjectingFileSystem> &fs = setup.fs;
    SafeFileOperations &operations = setup.operations;

    // Moved with their copies left pending, as a run leaves them where the volume syncs them together.
    QList<QByteArray> contents;
    const auto pendingMove = [&](int i) {
        contents.append(QByteArray("payload ") + QByteArray::number(i));
        const QString from = dir.writeFile(QStringLiteral("src/f%1.txt").arg(i), contents.back());
        const QString to = dir.filePath(QStringLiteral("dst/f%1.txt").arg(i));
        const std::optional<FileIdentity> source = operations.identity(from);
        EXPECT_TRUE(source);
        SafeFileOperations::PendingMove pending;
        EXPECT_EQ(operations.move(from, to, QStringLiteral("tag%1").arg(i), {}, &*source, nullptr, &pending), 0);
        return pending;
    };
    const auto finish = [&](const std::vector<SafeFileOperations::PendingMove> &moves) {
        fs->resetCounts();
        EXPECT_EQ(operations.finishMoves(moves), std::vector<int>(moves.size(), 0));
        for (const SafeFileOperations::PendingMove &move : moves) {
            EXPECT_FALSE(QFileInfo::exists(move.from));
            EXPECT_FALSE(QFileInfo::exists(SafeFileOperations::temporaryPath(move.to, move.tag)));
        }
    };
    const auto sourceOf = [&](int i) {
        const QString from = dir.writeFile(QStringLiteral("src/probe%1.txt").arg(i), "probe");
        return *operations.identity(from);
    };

    // The first move learns that the volumes differ; the answer for the folder is learnt by the next.
    std::vector<SafeFileOperations::PendingMove> first{pendingMove(0)};
    ASSERT_TRUE(operations.movesBetterPending(sourceOf(0), dir.filePath(QStringLiteral("dst/p0.txt"))));
    first.push_back(pendingMove(1));
    finish(first);
    EXPECT_EQ(fs->callCount(Call::SyncFileSystem), 1);
    EXPECT_EQ(fs->callCount(Call::SyncFile), 0);

    // The folder's volume replaced: the run's answer, learnt on the old one, does not hold for copies on the new one.
    volumes->replaceVolume();
    const std::vector<SafeFileOperations::PendingMove> second{pendingMove(2), pendingMove(3)};
    finish(second);
    EXPECT_EQ(fs->callCount(Call::SyncFileSystem), 0);
    EXPECT_EQ(fs->callCount(Call::SyncFile), 2);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(test::readAll(dir.filePath(QStringLiteral("dst/f%1.txt").arg(i))), contents[i]);
    // Later moves look at the folder anew, and find it on a volume whose copies are synced one by one.
    EXPECT_FALSE(operations.movesBetterPending(sourceOf(1), dir.filePath(QStringLiteral("dst/p1.txt"))));
}

// A folder whose answer the run let go after a failed move into it is asked again for the copies left pending in it:
// those made on a volume that replaced the folder's meanwhile are synced one by one.
TEST(SafeFileOperationsPendingMoves, CopiesInAFolderWhoseAnswerWasLetGoAreSyncedAsItsVolumeAsks)
{
    SwappableVolumeRun setup;
    TempDir &dir = setup.dir;
    const std::shared_ptr<SwappableVolumeFileSystem> &volumes = setup.volumes;
    const std::shared_ptr<FaultInjectingFileSystem> &fs = setup.fs;
    SafeFileOperations &operations = setup.operations;

    const auto move = [&](int i, SafeFileOperations::PendingMove *pending) {
        const QString from = dir.writeFile(QStringLiteral("src/f%1.txt").arg(i), QByteArray("payload ") + QByteArray::number(i));
        const std::optional<FileIdentity> source = operations.identity(from);
        EXPECT_TRUE(source);
        return operations.move(from, dir.filePath(QStringLiteral("dst/f%1.txt").arg(i)), QStringLiteral("tag%1").arg(i),
                               {}, &*source, nullptr, pending);
    };
    // The run learns that the folder's volume syncs its copies together.
    SafeFileOperations::PendingMove learnt;
    ASSERT_EQ(move(0, &learnt), 0);
    const QString probe = dir.writeFile(QStringLiteral("src/probe.txt"), "probe");
    ASSERT_TRUE(operations.movesBetterPending(*operations.identity(probe), dir.filePath(QStringLiteral("dst/p.txt"))));
    ASSERT_EQ(operations.finishMoves({learnt}), std::vector<int>{0});

    // The volume replaced; a copy left pending on the new one, then a move into the folder that fails.
    volumes->replaceVolume();
    SafeFileOperations::PendingMove pending;
    ASSERT_EQ(move(1, &pending), 0);
    ASSERT_FALSE(pending.from.isEmpty());
    fs->failCall(Call::CopyFile, ENOSPC, 1);
    SafeFileOperations::PendingMove none;
    EXPECT_NE(move(2, &none), 0);

    fs->resetCounts();
    EXPECT_EQ(operations.finishMoves({pending}), std::vector<int>{0});
    EXPECT_EQ(fs->callCount(Call::SyncFileSystem), 0);
    EXPECT_EQ(fs->callCount(Call::SyncFile), 1);
    EXPECT_EQ(test::readAll(dir.filePath(QStringLiteral("dst/f1.txt"))), QByteArray("payload 1"));
    EXPECT_FALSE(QFileInfo::exists(pending.from));
}

// A removal that throws lets out its exception only after the copies whose sources did not go (those that failed
// before it, its own, and those it kept from running) are taken back and their folder synced again.
TEST(SafeFileOperationsPendingMoves, ARemovalThatThrowsComesOutAfterTheEarlierFailuresAreTakenBack)
{
    TempDir dir;
    QDir().mkpath(dir.filePath(QStringLiteral("dst")));
    auto fs = std::make_shared<FaultInjectingFileSystem>();
    fs->failCall(Call::RenameNoReplace, EXDEV, 0);
    SafeFileOperations operations(fs);
    std::vector<SafeFileOperations::PendingMove> moves;
    QList<QByteArray> contents;
    ASSERT_NO_FATAL_FAILURE(movePendingInto(dir, operations, 3, &moves, &contents));
    fs->failCall(Call::Unlink, EACCES, 0, [from = moves[0].from](const QString &path) { return path == from; });
    fs->resetCounts();
    bool thrown = false;
    bool resyncedAfterTakingBack = false;
    fs->beforeCall = [&](Call call, const QString &path) {
        if (call == Call::Unlink && path == moves[1].from) {
            thrown = true;
            throw std::runtime_error("stopped");
        }
    };
    fs->afterCall = [&](Call call, const QString &, int result) {
        if (call == Call::SyncDirectory && thrown && result == 0)
            resyncedAfterTakingBack = !QFileInfo::exists(moves[0].to);
    };
    EXPECT_THROW(operations.finishMoves(moves), std::runtime_error);
    fs->beforeCall = nullptr;
    fs->afterCall = nullptr;

    // The failed removal, the one that threw and the one it kept from running: each source stays, nothing beside it.
    for (const SafeFileOperations::PendingMove &move : moves) {
        SCOPED_TRACE(move.from.toStdString());
        EXPECT_TRUE(QFileInfo::exists(move.from));
        EXPECT_FALSE(QFileInfo::exists(move.to));
        EXPECT_FALSE(QFileInfo::exists(SafeFileOperations::temporaryPath(move.to, move.tag)));
    }
    EXPECT_TRUE(resyncedAfterTakingBack) << "the folder was not synced again once the copy was taken back";
    EXPECT_EQ(fs->callCount(Call::SyncDirectory), 2);
}

// The real file system seen as another volume (every rename refused) that keeps the kernel's record of write-back
// errors as Linux does from 5.8 on: a volume's errors are numbered, each open folder of it remembers up to which one
// it has reported, and a folder opened afresh reports only an error that no sync has reported yet. A test makes the
// write-back of one copy fail in the background, and another program sync the volume, between two calls.
class WriteBackErrorVolume final : public ForwardingRealFileSystem
{
public:
    /// Runs after each copy, with its target.
    std::function<void(const QString &to)> afterCopy;
    /// Every call of note, in order: "hold", "copy <name>", "sync held", "sync opened", "sync file <name>".
    QStringList calls;

    /// The kernel failed to write back the data of `temporary`: its data is lost, an error the volume has.
    void failWriteBack(const QString &temporary)
    {
        ++m_errors;
        m_errorSeen = false;
        m_lostFiles.insert(temporary);
    }
    /// Another program syncs the volume (syncfs or `sync -f`): it sees the error, and nobody else opening the volume
    /// afterwards does.
    void syncedElsewhere() { m_errorSeen = true; }

    int renameNoReplace(const QString &, const QString &) override { return EXDEV; }
    bool syncsCopiesTogether(const QString &) const override { return true; }
    int copyFileUnsynced(const QString &from, const QString &to, FileIdentity *copy) override
    {
        calls.append(QStringLiteral("copy ") + QFileInfo(to).fileName());
        const int result = m_real->copyFileUnsynced(from, to, copy);
        if (result == 0 && afterCopy)
            afterCopy(to);
        return result;
    }
    std::shared_ptr<VolumeHold> holdVolume(const QString &folder) override
    {
        calls.append(QStringLiteral("hold"));
        return std::make_shared<Opened>(folder, openedNow());
    }
    int syncHeldVolume(const VolumeHold &hold) override
    {
        calls.append(QStringLiteral("sync held"));
        const auto *opened = dynamic_cast<const Opened *>(&hold);
        if (!opened)
            return EINVAL;
        return syncThrough(opened->reported);
    }
    int syncFileSystem(const QString &) override
    {
        calls.append(QStringLiteral("sync opened"));
        int reported = openedNow();
        return syncThrough(reported);
    }
    int syncFile(const QString &path) override
    {
        calls.append(QStringLiteral("sync file ") + QFileInfo(path).fileName());
        // The file's own record of the error: nobody but its writer opens our temporary.
        return m_lostFiles.contains(path) ? EIO : m_real->syncFile(path);
    }

private:
    struct Opened final : VolumeHold
    {
        Opened(const QString &folder, int reportedUpTo) : VolumeHold(folder), reported(reportedUpTo) {}
        mutable int reported;
    };

    // What a folder opened now has already reported: everything, but an error nobody has seen yet.
    int openedNow() const { return m_errorSeen ? m_errors : m_errors - 1; }
    int syncThrough(int &reported)
    {
        const bool failed = reported != m_errors;
        reported = m_errors;
        m_errorSeen = true;
        return failed ? EIO : 0;
    }

    int m_errors = 0;
    bool m_errorSeen = true;
    QSet<QString> m_lostFiles;
};

// A batch's copies are made durable by a sync of their volume through a hold taken before the first of them was
// written: a copy whose write-back failed in the background fails its move (its source stays) even when another
// program's sync of the volume saw the error first, which a sync through a folder opened only then would not report.
TEST(SafeFileOperationsPendingMoves, AWriteBackErrorSeenByAnotherSyncStillFailsTheMoveOfItsCopy)
{
    struct Case
    {
        const char *name;
        bool failMiddle;
        bool syncedElsewhere;
        /// The batch shares its holds (as a run's does), or each move holds the volume for itself.
        bool sharedHolds;
        std::vector<int> results;
    };
    const std::vector<Case> cases{
        {"nothing fails", false, false, true, {0, 0, 0}},
        {"the middle copy's write-back fails", true, false, true, {0, EIO, 0}},
        {"the middle copy's write-back fails, another program syncs the volume", true, true, true, {0, EIO, 0}},
        {"each move holds the volume itself", true, true, false, {0, EIO, 0}},
        {"another program syncs the volume, nothing fails", false, true, true, {0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        QDir().mkpath(dir.filePath(QStringLiteral("dst")));
        auto fs = std::make_shared<WriteBackErrorVolume>();
        SafeFileOperations operations(fs);
        const QString middle = SafeFileOperations::temporaryPath(dir.filePath(QStringLiteral("dst/f1.txt")),
                                                                 QStringLiteral("tag1"));
        fs->afterCopy = [&](const QString &to) {
            if (to != middle || !c.failMiddle)
                return;
            fs->failWriteBack(to);
        };

        SafeFileOperations::PendingVolumes volumes;
        std::vector<SafeFileOperations::PendingMove> moves;
        for (int i = 0; i < 3; ++i) {
            const QString from
                = dir.writeFile(QStringLiteral("src/f%1.txt").arg(i), QByteArray("payload ") + QByteArray::number(i));
            SafeFileOperations::PendingMove pending;
            ASSERT_EQ(operations.move(from, dir.filePath(QStringLiteral("dst/f%1.txt").arg(i)),
                                      QStringLiteral("tag%1").arg(i), {}, nullptr, nullptr, &pending,
                                      c.sharedHolds ? &volumes : nullptr),
                      0);
            moves.push_back(pending);
        }
        if (c.syncedElsewhere)
            fs->syncedElsewhere();
        const QStringList beforeFinish = fs->calls;
        fs->calls.clear();

        EXPECT_EQ(operations.finishMoves(moves), c.results);

        // The volume is held before any copy is written, and synced only through a hold.
        ASSERT_FALSE(beforeFinish.isEmpty());
        EXPECT_EQ(beforeFinish.front(), QStringLiteral("hold"));
        EXPECT_FALSE(fs->calls.contains(QStringLiteral("sync opened")));
        EXPECT_EQ(fs->calls.count(QStringLiteral("sync held")), 1);
        // A source goes only once its copy is durable: a failed volume sync has each copy synced alone.
        const qsizetype fileSyncs = fs->calls.filter(QStringLiteral("sync file ")).size();
        EXPECT_EQ(fileSyncs, c.failMiddle ? 3 : 0);
        for (size_t i = 0; i < moves.size(); ++i) {
            SCOPED_TRACE("move " + std::to_string(i));
            EXPECT_EQ(QFileInfo::exists(moves[i].from), c.results[i] != 0);
            EXPECT_EQ(QFileInfo::exists(moves[i].to), c.results[i] == 0);
        }
        // The run's batch holds its volume once; a move without one holds it for itself.
        EXPECT_EQ(beforeFinish.count(QStringLiteral("hold")), c.sharedHolds ? 1 : 3);
    }
}

// The fake above is true to the kernel: a folder opened after another program's sync saw the error reports nothing.
TEST(SafeFileOperationsPendingMoves, AVolumeOpenedAfterAnotherSyncSawTheErrorReportsNothing)
{
    WriteBackErrorVolume volume;
    const std::shared_ptr<VolumeHold> before = volume.holdVolume(QStringLiteral("/"));
    volume.failWriteBack(QStringLiteral("/lost"));
    volume.syncedElsewhere();
    const std::shared_ptr<VolumeHold> after = volume.holdVolume(QStringLiteral("/"));
    EXPECT_EQ(volume.syncFileSystem(QStringLiteral("/")), 0);
    EXPECT_EQ(volume.syncHeldVolume(*after), 0);
    EXPECT_EQ(volume.syncHeldVolume(*before), EIO);
    EXPECT_EQ(volume.syncHeldVolume(*before), 0) << "an error is reported once through each hold";
}

// One sync of a volume stands for each file's own only on local file systems that write everything out and on a
// kernel that reports the data's writeback errors through it.
TEST(SyncfsCoversFiles, OnlyKnownLocalFileSystemsFromLinux517)
{
    struct Case
    {
        const char *name;
        qint64 type;
        int major;
        int minor;
        bool covers;
    };
    const std::vector<Case> cases{
        {"ext4", 0xEF53, 6, 1, true},
        {"xfs", 0x58465342, 5, 17, true},
        {"btrfs", 0x9123683E, 6, 6, true},
        {"f2fs", 0xF2F52010, 6, 0, true},
        {"tmpfs", 0x01021994, 6, 1, true},
        {"ext4 before 5.8", 0xEF53, 5, 7, false},
        {"xfs on 5.15, before its own sync's errors were reported", 0x58465342, 5, 15, false},
        {"xfs on 4.19", 0x58465342, 4, 19, false},
        {"unknown kernel", 0xEF53, 0, 0, false},
        {"FUSE (sshfs, gvfs)", 0x65735546, 6, 1, false},
        {"NFS", 0x6969, 6, 1, false},
        {"CIFS", 0xFF534D42, 6, 1, false},
        {"SMB2", 0xFE534D42, 6, 1, false},
        {"overlay", 0x794C7630, 6, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(syncfsCoversFiles(c.type, c.major, c.minor), c.covers);
    }
}

} // namespace
} // namespace zelvo
