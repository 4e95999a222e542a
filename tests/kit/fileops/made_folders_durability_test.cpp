#include "kit/fileops/safe_file_operations.h"
#include "tests/kit/fileops/file_tree.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

using test::TempDir;
using Call = FileSystem::Call;
using Tree = std::map<QString, QByteArray>;

// How a move across volumes is made: whole at once, with its copy left pending and finished in a batch, or as a
// folder.
enum class Way { Whole, Pending, Folder };

// Moves "src/<name>" into folders made for it below "dst", renames out of "src" refused as between two volumes, and
// notes the folders synced before each source went.
struct MoveIntoMadeFolders
{
    MoveIntoMadeFolders()
    {
        QDir().mkpath(dir.filePath(QStringLiteral("dst")));
        refuseRenamesFromSources();
        fs->afterCall = [this](Call call, const QString &path, int result) {
            if (call == Call::SyncDirectory && result == 0)
                synced.append(path);
            if (call == Call::Unlink && path.startsWith(dir.filePath(QStringLiteral("src"))) && result == 0)
                syncedBeforeRemoval.push_back(synced);
        };
    }

    // As between two volumes; renames within "dst" (a folder's copy taking its name) go through.
    void refuseRenamesFromSources()
    {
        fs->failCall(Call::RenameNoReplace, EXDEV, 0,
                     [sources = dir.filePath(QStringLiteral("src/"))](const QString &path) {
                         return path.startsWith(sources);
                     });
    }

    QString in(const char *relative) const { return dir.filePath(QString::fromUtf8(relative)); }

    // Moves "src/<name>" (a file, or a folder holding one) to `folder`/<name>; 0 or the errno of the move.
    int move(Way way, const QString &name, const QString &folder)
    {
        const QString from = dir.filePath(QStringLiteral("src/") + name);
        if (way == Way::Folder)
            dir.writeFile(QStringLiteral("src/") + name + QStringLiteral("/inner.txt"), "inner");
        else
            dir.writeFile(QStringLiteral("src/") + name, "payload");
        const QString to = folder + QLatin1Char('/') + name;
        if (way != Way::Pending)
            return operations.move(from, to, QStringLiteral("tag-") + name);
        SafeFileOperations::PendingMove pending;
        SafeFileOperations::PendingVolumes volumes;
        if (const int code = operations.move(from, to, QStringLiteral("tag-") + name, {}, nullptr, nullptr, &pending,
                                             &volumes))
            return code;
        return operations.finishMoves({pending}).front();
    }

    TempDir dir;
    std::shared_ptr<FaultInjectingFileSystem> fs = std::make_shared<FaultInjectingFileSystem>();
    SafeFileOperations operations{fs};
    QStringList synced;
    /// For each source removed, the folders synced until then.
    std::vector<QStringList> syncedBeforeRemoval;
};

const char *nameOf(Way way)
{
    switch (way) {
    case Way::Whole: return "moved whole";
    case Way::Pending: return "left pending";
    case Way::Folder: return "a folder";
    }
    return "?";
}

// Folders made for a move hold their names in the folders above them: before the move's source goes, the parent of
// each made folder is synced, so a power loss cannot take the new folders and the file in them once the source is
// gone. A later move into the same folders syncs them no more.
TEST(SafeFileOperationsMadeFolders, EachMadeFoldersParentIsSyncedOnceBeforeASourceGoes)
{
    for (const Way way : {Way::Whole, Way::Pending, Way::Folder}) {
        SCOPED_TRACE(nameOf(way));
        MoveIntoMadeFolders setup;
        const QString target = setup.in("dst/a/b/c");
        QStringList created;
        ASSERT_EQ(setup.operations.createDirectories(target, &created), 0);
        ASSERT_EQ(created.size(), 3);

        ASSERT_EQ(setup.move(way, QStringLiteral("one"), target), 0);
        ASSERT_EQ(setup.syncedBeforeRemoval.size(), size_t(1));
        const QStringList &first = setup.syncedBeforeRemoval.front();
        for (const char *folder : {"dst", "dst/a", "dst/a/b", "dst/a/b/c"})
            EXPECT_TRUE(first.contains(setup.in(folder))) << folder << " was not synced before the source went";
        for (const char *folder : {"dst", "dst/a", "dst/a/b"})
            EXPECT_EQ(first.count(setup.in(folder)), 1) << folder;

        // The folders above are durable now: a second move syncs only the folder that gets its name.
        setup.synced.clear();
        setup.syncedBeforeRemoval.clear();
        ASSERT_EQ(setup.move(way, QStringLiteral("two"), target), 0);
        ASSERT_FALSE(setup.syncedBeforeRemoval.empty());
        for (const char *folder : {"dst", "dst/a", "dst/a/b"})
            EXPECT_FALSE(setup.syncedBeforeRemoval.front().contains(setup.in(folder))) << folder;
        EXPECT_TRUE(setup.syncedBeforeRemoval.front().contains(target));
    }
}

// A made folder whose parent cannot be synced fails the move before its source goes: the source stays, and nothing of
// the move is left at the target.
TEST(SafeFileOperationsMadeFolders, AMadeFolderThatCannotBeMadeDurableFailsTheMove)
{
    for (const Way way : {Way::Whole, Way::Pending, Way::Folder}) {
        SCOPED_TRACE(nameOf(way));
        MoveIntoMadeFolders setup;
        const QString target = setup.in("dst/a/b");
        ASSERT_EQ(setup.operations.createDirectories(target, nullptr), 0);
        const QString above = setup.in("dst/a");
        setup.fs->failCall(Call::SyncDirectory, EIO, 0, [above](const QString &path) { return path == above; });

        EXPECT_EQ(setup.move(way, QStringLiteral("one"), target), EIO);
        EXPECT_TRUE(QFileInfo::exists(setup.in("src/one")));
        EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/one")));
        EXPECT_TRUE(setup.syncedBeforeRemoval.empty());
        EXPECT_TRUE(test::fileTree(target).empty()) << "the move left something behind";

        // Once the folder can be synced, the next move makes it durable and goes through.
        setup.fs->clearFaults();
        setup.refuseRenamesFromSources();
        EXPECT_EQ(setup.move(way, QStringLiteral("one"), target), 0);
        ASSERT_EQ(setup.syncedBeforeRemoval.size(), size_t(1));
        EXPECT_TRUE(setup.syncedBeforeRemoval.front().contains(above));
    }
}

// Folders that the mover did not make (already there) are not synced on its behalf.
TEST(SafeFileOperationsMadeFolders, FoldersFoundInPlaceAreNotSyncedAgain)
{
    MoveIntoMadeFolders setup;
    QDir().mkpath(setup.in("dst/a/b"));
    ASSERT_EQ(setup.operations.createDirectories(setup.in("dst/a/b"), nullptr), 0);
    ASSERT_EQ(setup.move(Way::Whole, QStringLiteral("one"), setup.in("dst/a/b")), 0);
    ASSERT_EQ(setup.syncedBeforeRemoval.size(), size_t(1));
    EXPECT_EQ(setup.syncedBeforeRemoval.front(), QStringList{setup.in("dst/a/b")});
}

// Thrown by a hook to stop a move right after a call, leaving the disk as a killed process would.
struct MoveStopped
{
};

// A move across volumes into folders made for it stopped right after its copy got its name, before the folders or
// the name were synced and before the source went (whole, or left pending and stopped while being finished).
struct StoppedAfterNaming
{
    /// With `linkTo`, the target is reached through "linked", a link to that folder.
    explicit StoppedAfterNaming(Way way, const QString &linkTo = {})
        : target(setup.in(linkTo.isEmpty() ? "dst/a/b/c" : "linked/a/b/c"))
    {
        if (!linkTo.isEmpty())
            EXPECT_TRUE(QFile::link(linkTo, setup.in("linked")));
        QStringList created;
        EXPECT_EQ(setup.operations.createDirectories(target, &created), 0);
        EXPECT_EQ(created.size(), 3);
        const QString named = target + QStringLiteral("/one");
        setup.fs->afterCall = [named](Call call, const QString &path, int result) {
            if (call == Call::Link && path == named && result == 0)
                throw MoveStopped{};
        };
        try {
            setup.move(way, QStringLiteral("one"), target);
            ADD_FAILURE() << "the move was not stopped";
        } catch (const MoveStopped &) {
        }
        EXPECT_TRUE(QFileInfo::exists(source));
        EXPECT_TRUE(QFileInfo::exists(named));
    }

    // Recovery as a restarted process runs it: with operations that know nothing of the folders made before.
    SafeFileOperations::Interrupted recover()
    {
        return recovery.recoverInterrupted(source, target + QStringLiteral("/one"), QStringLiteral("tag-one"), false);
    }

    MoveIntoMadeFolders setup;
    const QString source = setup.in("src/one");
    const QString target;
    std::shared_ptr<FaultInjectingFileSystem> fs = std::make_shared<FaultInjectingFileSystem>();
    SafeFileOperations recovery{fs};
};

// Recovery that finishes a move stopped after its copy got its name syncs, before the source goes, the copy's folder
// and the parent of every folder the move made above it, as the move itself would have: without that a power loss
// right after recovery could take the new folders and the file in them, the source being gone.
TEST(SafeFileOperationsMadeFolders, RecoveryOfAStoppedMoveSyncsItsMadeFoldersBeforeTheSourceGoes)
{
    for (const Way way : {Way::Whole, Way::Pending}) {
        SCOPED_TRACE(nameOf(way));
        StoppedAfterNaming stopped(way);
        QStringList synced;
        std::vector<QStringList> syncedBeforeRemoval;
        stopped.fs->afterCall = [&](Call call, const QString &path, int result) {
            if (call == Call::SyncDirectory && result == 0)
                synced.append(path);
            if (call == Call::Unlink && path == stopped.source && result == 0)
                syncedBeforeRemoval.push_back(synced);
        };

        EXPECT_EQ(stopped.recover(), SafeFileOperations::Interrupted::Completed);
        EXPECT_FALSE(QFileInfo::exists(stopped.source));
        EXPECT_EQ(test::fileTree(stopped.target), (Tree{{"one", "payload"}}));
        ASSERT_EQ(syncedBeforeRemoval.size(), size_t(1));
        for (const char *folder : {"dst", "dst/a", "dst/a/b", "dst/a/b/c"})
            EXPECT_TRUE(syncedBeforeRemoval.front().contains(stopped.setup.in(folder)))
                << folder << " was not synced before the source went";
    }
}

// A target folder reached through a link to another volume, as a user's folder linked to a disk of its own: the
// folders made for the move lie on that volume, and the folder the link leads to holds the first one's name.
// Recovery syncs it too before the source goes, though the link itself lies on the source's volume.
TEST(SafeFileOperationsMadeFolders, RecoveryFollowsALinkedFolderToTheVolumeItsFoldersWereMadeOn)
{
    QTemporaryDir other(QStringLiteral("/dev/shm/made-folders-XXXXXX"));
    struct stat there {};
    struct stat here {};
    const TempDir probe;
    if (!other.isValid() || ::stat(QFile::encodeName(other.path()).constData(), &there) != 0
        || ::stat(QFile::encodeName(probe.path()).constData(), &here) != 0 || here.st_dev == there.st_dev)
        GTEST_SKIP() << "needs /dev/shm on a volume of its own";
    const QString linkedFolder = QFileInfo(other.path()).canonicalFilePath();
    for (const Way way : {Way::Whole, Way::Pending}) {
        SCOPED_TRACE(nameOf(way));
        const QString realFolder = linkedFolder + QLatin1Char('/') + QString::fromLatin1(nameOf(way)).replace(u' ', u'-');
        ASSERT_TRUE(QDir().mkpath(realFolder));
        StoppedAfterNaming stopped(way, realFolder);
        QStringList synced;
        std::vector<QStringList> syncedBeforeRemoval;
        stopped.fs->afterCall = [&](Call call, const QString &path, int result) {
            if (call == Call::SyncDirectory && result == 0)
                synced.append(QFileInfo(path).canonicalFilePath());
            if (call == Call::Unlink && path == stopped.source && result == 0)
                syncedBeforeRemoval.push_back(synced);
        };

        EXPECT_EQ(stopped.recover(), SafeFileOperations::Interrupted::Completed);
        EXPECT_FALSE(QFileInfo::exists(stopped.source));
        EXPECT_EQ(test::fileTree(realFolder + QStringLiteral("/a/b/c")), (Tree{{"one", "payload"}}));
        ASSERT_EQ(syncedBeforeRemoval.size(), size_t(1));
        for (const QString &folder : {realFolder, realFolder + QStringLiteral("/a"), realFolder + QStringLiteral("/a/b"),
                                      realFolder + QStringLiteral("/a/b/c")})
            EXPECT_TRUE(syncedBeforeRemoval.front().contains(folder))
                << qPrintable(folder) << " was not synced before the source went";
    }
}

// A folder that recovery cannot sync keeps the source: the copy, its temporary and the source all stay, and a later
// recovery, once the folder can be synced, finishes the move.
TEST(SafeFileOperationsMadeFolders, RecoveryThatCannotSyncAMadeFolderKeepsTheSource)
{
    for (const Way way : {Way::Whole, Way::Pending}) {
        SCOPED_TRACE(nameOf(way));
        StoppedAfterNaming stopped(way);
        const QString above = stopped.setup.in("dst/a");
        stopped.fs->failCall(Call::SyncDirectory, EIO, 0, [above](const QString &path) { return path == above; });

        EXPECT_EQ(stopped.recover(), SafeFileOperations::Interrupted::Unknown);
        EXPECT_TRUE(QFileInfo::exists(stopped.source));
        EXPECT_TRUE(QFileInfo::exists(stopped.target + QStringLiteral("/one")));
        EXPECT_TRUE(QFileInfo::exists(
            SafeFileOperations::temporaryPath(stopped.target + QStringLiteral("/one"), QStringLiteral("tag-one"))));

        stopped.fs->clearFaults();
        EXPECT_EQ(stopped.recover(), SafeFileOperations::Interrupted::Completed);
        EXPECT_FALSE(QFileInfo::exists(stopped.source));
        EXPECT_EQ(test::fileTree(stopped.target), (Tree{{"one", "payload"}}));
    }
}

// Moves across volumes stopped after their copies got their names, as a stopped run leaves them: for each, its
// source in "src" and, in its folder below "dst", the copy under its name and its temporary (one file, two names).
// The folders synced are noted.
struct StoppedMoves
{
    StoppedMoves()
    {
        fs->afterCall = [this](Call call, const QString &path, int result) {
            if (call == Call::SyncDirectory && result == 0)
                synced.append(path);
        };
    }

    QString in(const QString &relative) const { return dir.filePath(relative); }
    QString source(const QString &name) const { return in(QStringLiteral("src/") + name); }

    void leave(const QString &name, const QString &folder)
    {
        dir.writeFile(QStringLiteral("src/") + name, "payload");
        dir.writeFile(folder + QLatin1Char('/') + name, "payload");
        const QString to = in(folder + QLatin1Char('/') + name);
        ASSERT_EQ(::link(QFile::encodeName(to).constData(),
                         QFile::encodeName(SafeFileOperations::temporaryPath(to, QStringLiteral("tag-") + name))
                             .constData()),
                  0);
    }

    SafeFileOperations::Interrupted recover(const QString &name, const QString &folder)
    {
        return operations.recoverInterrupted(source(name), in(folder + QLatin1Char('/') + name),
                                             QStringLiteral("tag-") + name, false);
    }

    int syncsOf(const QString &relative) const { return int(synced.count(in(relative))); }

    TempDir dir;
    std::shared_ptr<FaultInjectingFileSystem> fs = std::make_shared<FaultInjectingFileSystem>();
    SafeFileOperations operations{fs};
    QStringList synced;
};

// Within one recovery, many stopped moves into one folder have that folder and each one above it on its volume
// synced once, not once per move; a recovery after it syncs them anew.
TEST(SafeFileOperationsMadeFolders, ARecoveryOfManyMovesIntoOneFolderSyncsEachFolderOnce)
{
    StoppedMoves stopped;
    const QString folder = QStringLiteral("dst/a/b/c");
    const QStringList names{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")};
    for (const QString &name : names)
        stopped.leave(name, folder);
    {
        const SafeFileOperations::RecoveryScope recovery(stopped.operations);
        for (const QString &name : names) {
            EXPECT_EQ(stopped.recover(name, folder), SafeFileOperations::Interrupted::Completed) << qPrintable(name);
            EXPECT_FALSE(QFileInfo::exists(stopped.source(name))) << qPrintable(name);
        }
    }
    for (const char *synced : {"dst/a/b/c", "dst/a/b", "dst/a", "dst"})
        EXPECT_EQ(stopped.syncsOf(QString::fromUtf8(synced)), 1) << synced;
    for (const QString &path : std::as_const(stopped.synced))
        EXPECT_EQ(stopped.synced.count(path), 1) << qPrintable(path);
    EXPECT_EQ(test::fileTree(stopped.in(folder)),
              (Tree{{"one", "payload"}, {"three", "payload"}, {"two", "payload"}}));

    // The next recovery knows nothing of this one's syncs.
    stopped.synced.clear();
    stopped.leave(QStringLiteral("four"), folder);
    const SafeFileOperations::RecoveryScope next(stopped.operations);
    EXPECT_EQ(stopped.recover(QStringLiteral("four"), folder), SafeFileOperations::Interrupted::Completed);
    EXPECT_EQ(stopped.syncsOf(QStringLiteral("dst/a")), 1);
}

// A folder changed after recovery synced it (a folder made in it, a file or a folder moved into it, or the folder
// itself replaced by another) holds a name that sync did not cover: the next move recovered below it syncs it again
// before its source goes.
TEST(SafeFileOperationsMadeFolders, AFolderChangedSinceRecoverySyncedItIsSyncedAgain)
{
    struct Case
    {
        const char *name;
        /// Where the second stopped move is left before the first is recovered.
        const char *secondFolder;
        std::function<void(StoppedMoves &)> change;
        /// The folder that must be synced again.
        const char *changed;
    };
    const std::vector<Case> cases{
        {"a folder made in it", "dst/a/b/c",
         [](StoppedMoves &t) {
             EXPECT_EQ(t.operations.createDirectories(t.in(QStringLiteral("dst/a/b/made")), nullptr), 0);
         },
         "dst/a/b"},
        {"a file moved into it", "dst/a/b/c",
         [](StoppedMoves &t) {
             const QString file = t.dir.writeFile(QStringLiteral("elsewhere/x"), "x");
             EXPECT_EQ(t.operations.move(file, t.in(QStringLiteral("dst/a/b/x")), QStringLiteral("tag-x")), 0);
         },
         "dst/a/b"},
        {"a folder moved into it", "dst/a/b/c",
         [](StoppedMoves &t) {
             const QString moved = t.dir.makeDir(QStringLiteral("elsewhere/folder"));
             EXPECT_EQ(t.operations.move(moved, t.in(QStringLiteral("dst/a/folder")), QStringLiteral("tag-f")), 0);
         },
         "dst/a"},
        {"the folder replaced by another", "dst/a/b/other",
         [](StoppedMoves &t) {
             EXPECT_TRUE(QDir().rename(t.in(QStringLiteral("dst/a/b/c")), t.in(QStringLiteral("dst/a/b/old"))));
             EXPECT_TRUE(QDir().rename(t.in(QStringLiteral("dst/a/b/other")), t.in(QStringLiteral("dst/a/b/c"))));
         },
         "dst/a/b/c"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoppedMoves stopped;
        stopped.leave(QStringLiteral("one"), QStringLiteral("dst/a/b/c"));
        stopped.leave(QStringLiteral("two"), QString::fromUtf8(c.secondFolder));
        const SafeFileOperations::RecoveryScope recovery(stopped.operations);
        ASSERT_EQ(stopped.recover(QStringLiteral("one"), QStringLiteral("dst/a/b/c")),
                  SafeFileOperations::Interrupted::Completed);
        ASSERT_EQ(stopped.syncsOf(QString::fromUtf8(c.changed)), 1);
        c.change(stopped);
        EXPECT_EQ(stopped.recover(QStringLiteral("two"), QStringLiteral("dst/a/b/c")),
                  SafeFileOperations::Interrupted::Completed);
        EXPECT_EQ(stopped.syncsOf(QString::fromUtf8(c.changed)), 2);
        EXPECT_FALSE(QFileInfo::exists(stopped.source(QStringLiteral("two"))));
        EXPECT_EQ(test::fileTree(stopped.in(QStringLiteral("dst/a/b/c"))).count(QStringLiteral("two")), 1u);
    }
}

// Recovery walks the copy's folders by their real path, which it asks of the file system: when that cannot be had,
// the source stays beside its copy for a later recovery, which finishes the move.
TEST(SafeFileOperationsMadeFolders, RecoveryThatCannotResolveTheCopysFolderKeepsTheSource)
{
    StoppedMoves stopped;
    const QString folder = QStringLiteral("dst/a");
    stopped.leave(QStringLiteral("one"), folder);
    stopped.fs->failCall(Call::CanonicalPath, EIO, 0);
    EXPECT_EQ(stopped.recover(QStringLiteral("one"), folder), SafeFileOperations::Interrupted::Unknown);
    EXPECT_TRUE(QFileInfo::exists(stopped.source(QStringLiteral("one"))));
    EXPECT_EQ(stopped.synced, QStringList());
    EXPECT_TRUE(QFileInfo::exists(SafeFileOperations::temporaryPath(stopped.in(QStringLiteral("dst/a/one")),
                                                                    QStringLiteral("tag-one"))));

    stopped.fs->clearFaults();
    EXPECT_EQ(stopped.recover(QStringLiteral("one"), folder), SafeFileOperations::Interrupted::Completed);
    EXPECT_FALSE(QFileInfo::exists(stopped.source(QStringLiteral("one"))));
    EXPECT_EQ(test::fileTree(stopped.in(folder)), (Tree{{"one", "payload"}}));
}

} // namespace
} // namespace zelvo
