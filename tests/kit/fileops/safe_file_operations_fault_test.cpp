/*
 * Runs file moves, copies and folder creation on real temporary directories while a file system
 * wrapper makes chosen calls fail or stops the work by throwing. The fault tests first do a clean
 * run to count each kind of call, then repeat the operation on a fresh directory for each counted
 * call and error code, and compare the resulting tree with the expected one. The interruption
 * tests stop after the first disk-changing call, then the second, and so on until the operation
 * finishes, running recovery after each stop. Trees are compared whole, so a leftover temporary
 * counts as a difference unless it is filtered out first.
 */
#include "kit/fileops/safe_file_operations.h"
#include "tests/kit/fileops/file_tree.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace zelvo {
namespace {

using test::fileTree;
using test::pathExists;
using test::readAll;
using test::TempDir;
using Call = FileSystem::Call;
using Tree = std::map<QString, QByteArray>;

// Each call position is tried with every one of these codes. EXDEV also picks a code path in some
// scenarios, so injecting it can send an operation down another route instead of making it fail.
const int injectedErrors[] = {ENOSPC, EIO, EACCES, ENOENT, EEXIST, EXDEV};

// The fault tests count and fail only the kinds listed here, so a kind missing from this array
// would never have a fault injected by their loops.
const Call allCalls[] = {Call::Stat,           Call::RenameNoReplace, Call::RenameOverOwnPlaceholder,
                         Call::Link,           Call::Unlink,          Call::MakeDirectory,
                         Call::RemoveDirectory, Call::CreateFile,     Call::CopyFile,
                         Call::SyncDirectory,  Call::ReadFile};

// Leaves only our own temporaries out of a tree, to tell "a temporary remains" apart from other differences.
Tree withoutTemporaries(Tree tree)
{
    // The match is on the whole relative path, so entries inside a temporary folder are dropped
    // together with the folder itself.
    std::erase_if(tree, [](const auto &entry) { return entry.first.contains(QStringLiteral(".zelvo-")); });
    return tree;
}

// One operation together with its starting files, the faults that steer it and the two trees it
// may end in. The functions are called again for every injected fault, so they must not keep state
// between runs.
struct Scenario
{
    const char *name;
    // Builds the user's files in `root` before the operation.
    std::function<void(const TempDir &root)> setUp;
    // Extra faults that pick the code path (for example EXDEV to go across volumes).
    std::function<void(FaultInjectingFileSystem &fs)> path;
    // Returns 0 on success and otherwise the error code, which the test compares with the injected
    // one.
    std::function<int(SafeFileOperations &ops, const TempDir &root)> run;
    // What the operation's area looks like when it failed and when it succeeded.
    Tree unchanged;
    Tree done;
};

// The scenarios are stored before any directory exists, so they name paths relative to a root that
// is only supplied when they run.
QString in(const TempDir &root, const char *relative)
{
    return root.filePath(QString::fromUtf8(relative));
}

// The lambdas capture nothing and the trees are copied into each entry, so the returned list stays
// valid after these locals are gone.
std::vector<Scenario> scenarios()
{
    const auto twoFolders = [](const TempDir &root) {
        root.writeFile(QStringLiteral("a/doc.txt"), "document");
        root.makeDir(QStringLiteral("b"));
    };
    // A tree maps each relative path to the file's contents, with "<dir>" standing for a folder.
    // Parent folders are entries too, so a folder that appears or vanishes is noticed even when it
    // is empty.
    const Tree before{{"a", "<dir>"}, {"a/doc.txt", "document"}, {"b", "<dir>"}};
    const Tree moved{{"a", "<dir>"}, {"b", "<dir>"}, {"b/doc.txt", "document"}};
    const Tree copied{{"a", "<dir>"}, {"a/doc.txt", "document"}, {"b", "<dir>"}, {"b/doc.txt", "document"}};
    // The id "ITEM" becomes part of the temporary's name, as in b/.zelvo-ITEM.tmp, so recovery has
    // to be given the same id as the operation it cleans up after.
    const auto move = [](SafeFileOperations &ops, const TempDir &root) {
        return ops.move(in(root, "a/doc.txt"), in(root, "b/doc.txt"), QStringLiteral("ITEM"));
    };
    const auto noPath = [](FaultInjectingFileSystem &) {};

    std::vector<Scenario> list;
    list.push_back({"move", twoFolders, noPath, move, before, moved});
    // The filter limits EXDEV to a path ending in a/doc.txt, the source. A rename reported under
    // another path, such as one inside b, is not hit by this fault.
    list.push_back({"move across volumes", twoFolders,
                    [](FaultInjectingFileSystem &fs) {
                        fs.failCall(Call::RenameNoReplace, EXDEV, 1,
                                    [](const QString &path) { return path.endsWith(QStringLiteral("a/doc.txt")); });
                    },
                    move, before, moved});
    list.push_back({"move by link", twoFolders,
                    [](FaultInjectingFileSystem &fs) { fs.failCall(Call::RenameNoReplace, EINVAL, 0); }, move, before,
                    moved});
    // With both the no-replace rename and the hard link refused, the move has to take the target
    // name by way of a placeholder.
    list.push_back({"move onto placeholder", twoFolders,
                    [](FaultInjectingFileSystem &fs) {
                        fs.failCall(Call::RenameNoReplace, EINVAL, 0);
                        fs.failCall(Call::Link, EPERM, 0);
                    },
                    move, before, moved});
    // Directories cannot normally be hard linked on POSIX systems, so refusing the rename is
    // enough here and no Link fault is needed.
    list.push_back({"folder onto placeholder",
                    [](const TempDir &root) {
                        root.writeFile(QStringLiteral("a/doc.txt"), "document");
                        root.makeDir(QStringLiteral("b"));
                    },
                    [](FaultInjectingFileSystem &fs) { fs.failCall(Call::RenameNoReplace, EINVAL, 0); },
                    [](SafeFileOperations &ops, const TempDir &root) {
                        return ops.move(in(root, "a"), in(root, "b/a"), QStringLiteral("ITEM"));
                    },
                    before, Tree{{"b", "<dir>"}, {"b/a", "<dir>"}, {"b/a/doc.txt", "document"}}});
    list.push_back({"copy", twoFolders, noPath,
                    [](SafeFileOperations &ops, const TempDir &root) {
                        return ops.copy(in(root, "a/doc.txt"), in(root, "b/doc.txt"), QStringLiteral("ITEM"));
                    },
                    before, copied});
    list.push_back({"create directories", [](const TempDir &root) { root.makeDir(QStringLiteral("a")); }, noPath,
                    [](SafeFileOperations &ops, const TempDir &root) {
                        QStringList created;
                        // Only a exists beforehand, so a/b/c requires two new folders, a/b and
                        // a/b/c. Any other number reported on success gives -1, which fails the
                        // clean run.
                        const int result = ops.createDirectories(in(root, "a/b/c"), &created);
                        if (result == 0)
                            return created.size() == 2 ? 0 : -1;
                        // Every folder made before the failure is reported, so it can be removed again.
                        for (const QString &folder : created)
                            ops.removeEmptyDirectory(folder);
                        return result;
                    },
                    Tree{{"a", "<dir>"}}, Tree{{"a", "<dir>"}, {"a/b", "<dir>"}, {"a/b/c", "<dir>"}}});
    return list;
}

// The number of runs for a scenario is the sum of its call counts times the six error codes: a
// kind of call made twice in the clean run gives 2 x 6 = 12 runs, and one never made gives none.
TEST(SafeFileOperationsFaults, AnyFailingCallLeavesTheFilesAsBeforeOrAsDone)
{
    for (const Scenario &scenario : scenarios()) {
        // A clean run tells how often each kind of call is made.
        std::map<Call, int> counts;
        {
            TempDir root;
            scenario.setUp(root);
            auto fs = std::make_shared<FaultInjectingFileSystem>();
            // The path faults are active in the clean run as well, so the counts belong to the
            // route being tested and not to the direct one.
            scenario.path(*fs);
            SafeFileOperations ops(fs);
            ASSERT_EQ(scenario.run(ops, root), 0) << scenario.name;
            ASSERT_EQ(fileTree(root.path()), scenario.done) << scenario.name;
            for (Call call : allCalls)
                counts[call] = fs->callCount(call);
        }
        for (const auto &[call, count] : counts) {
            for (int n = 1; n <= count; ++n) {
                for (int error : injectedErrors) {
                    SCOPED_TRACE(std::string(scenario.name) + ": " + FaultInjectingFileSystem::callName(call) + " #"
                                 + std::to_string(n) + " fails with " + std::to_string(error));
                    // Everything is rebuilt for each fault, because the previous run changed the
                    // files and call positions are counted per file system object.
                    TempDir root;
                    scenario.setUp(root);
                    auto fs = std::make_shared<FaultInjectingFileSystem>();
                    fs->failCall(call, error, n);
                    scenario.path(*fs);
                    SafeFileOperations ops(fs);

                    const int result = scenario.run(ops, root);

                    const Tree after = fileTree(root.path());
                    // An injected fault need not fail the operation: it may fall back to another
                    // route or finish with only its cleanup undone. Both outcomes are accepted,
                    // but each has its own exact tree.
                    if (result == 0) {
                        // Success, at worst with a second name of the target left behind.
                        EXPECT_EQ(withoutTemporaries(after), scenario.done);
                        // Recovery runs on the plain POSIX file system, so the injected faults no
                        // longer apply. The same two paths are passed for every scenario; where
                        // the operation used other paths, the call must simply leave the finished
                        // tree alone.
                        SafeFileOperations(FileSystem::posix())
                            .recoverInterrupted(in(root, "a/doc.txt"), in(root, "b/doc.txt"), QStringLiteral("ITEM"),
                                                true);
                        EXPECT_EQ(fileTree(root.path()), scenario.done);
                    } else {
                        // Temporaries are not filtered out here, so a failed operation must also
                        // have removed its own.
                        EXPECT_EQ(after, scenario.unchanged);
                        // The exact code is required only when the failing call changes the disk.
                        // For the other kinds, any nonzero result is accepted.
                        if (FaultInjectingFileSystem::changesDisk(call)) {
                            EXPECT_EQ(result, error);
                        }
                    }
                }
            }
        }
    }
}

// An `afterCall` that throws stops the operation right after a call, leaving the disk as a killed process would.
struct Stopped
{
};

// Each pass stops one disk-changing call later than the one before. If the operation counts four
// such calls, passes 1 to 4 throw, pass 5 runs to the end, and total becomes 4.
TEST(SafeFileOperationsFaults, InterruptedCrossVolumeWorkIsRecoveredWithTheFileExactlyOnce)
{
    for (bool isCopy : {false, true}) {
        int total = 0;
        for (int stopAfter = 1;; ++stopAfter) {
            SCOPED_TRACE(std::string(isCopy ? "copy" : "move") + " stopped after changing call "
                         + std::to_string(stopAfter));
            TempDir root;
            const QString from = root.writeFile(QStringLiteral("a/doc.txt"), "document");
            const QString to = root.filePath(QStringLiteral("b/doc.txt"));
            root.makeDir(QStringLiteral("b"));
            auto fs = std::make_shared<FaultInjectingFileSystem>();
            fs->failCall(Call::RenameNoReplace, EXDEV, 1);
            // The callback is stored inside the object that fs points to. Capturing fs by
            // reference avoids a shared_ptr cycle, which a capture by value would create and which
            // would keep the object from being freed.
            fs->afterCall = [&](Call call, const QString &, int) {
                if (FaultInjectingFileSystem::changesDisk(call) && fs->changingCallCount() == stopAfter)
                    throw Stopped{};
            };
            SafeFileOperations ops(fs);

            bool stopped = false;
            try {
                const int result = isCopy ? ops.copy(from, to, QStringLiteral("ITEM"))
                                          : ops.move(from, to, QStringLiteral("ITEM"));
                ASSERT_EQ(result, 0);
            } catch (const Stopped &) {
                stopped = true;
            }
            if (!stopped) {
                total = stopAfter - 1;
                break;
            }

            // A new object without the faults does the recovery, so it knows only the paths, the
            // id and what is on disk, as a restarted process would.
            SafeFileOperations recovery;
            const auto outcome = recovery.recoverInterrupted(from, to, QStringLiteral("ITEM"), isCopy);
            const Tree after = fileTree(root.path());
            EXPECT_EQ(withoutTemporaries(after), after) << "a temporary survived recovery";
            // A copy must never touch its source. The target may be missing, but if its name
            // exists the contents must be complete, so a half-written file may not appear under
            // the final name.
            if (isCopy) {
                EXPECT_EQ(readAll(from), "document");
                if (pathExists(to)) {
                    EXPECT_EQ(readAll(to), "document");
                }
            } else {
                // Exactly once: at the source or at the target, never both, never neither.
                EXPECT_NE(pathExists(from), pathExists(to));
                EXPECT_EQ(readAll(pathExists(from) ? from : to), "document");
            }
            // The reported outcome has to agree with the disk: NotStarted rules out a target and
            // Completed requires one. Any other outcome is covered only by the checks above.
            if (outcome == SafeFileOperations::Interrupted::NotStarted) {
                EXPECT_FALSE(pathExists(to));
            }
            if (outcome == SafeFileOperations::Interrupted::Completed) {
                EXPECT_TRUE(pathExists(to));
            }
        }
        // copy, link, unlink of the temporary (and of the source for a move) at least.
        EXPECT_GE(total, isCopy ? 3 : 4);
    }
}

// A folder moved to another volume: the tree at the source before, and at the target after.
struct FolderMove
{
    TempDir root;
    QString from;
    QString to;
    std::shared_ptr<FaultInjectingFileSystem> fs = std::make_shared<FaultInjectingFileSystem>();

    FolderMove()
    {
        root.writeFile(QStringLiteral("a/album/one.txt"), "one");
        root.writeFile(QStringLiteral("a/album/sub/two.txt"), "two");
        root.makeDir(QStringLiteral("b"));
        from = root.filePath(QStringLiteral("a/album"));
        to = root.filePath(QStringLiteral("b/album"));
        // Only the top folder's own path ends in a/album, so files below it and the target b/album
        // do not match this fault.
        fs->failCall(Call::RenameNoReplace, EXDEV, 1, [](const QString &path) { return path.endsWith("a/album"); });
    }

    // Paths are relative to the album folder itself, so the same tree can be compared with both
    // the source and the target.
    static Tree original() { return Tree{{"one.txt", "one"}, {"sub", "<dir>"}, {"sub/two.txt", "two"}}; }

    // No temporary anywhere, the target complete or absent, and every file of the folder at least once.
    void expectNothingLost(bool requireComplete) const
    {
        const Tree all = fileTree(root.path());
        EXPECT_EQ(withoutTemporaries(all), all) << "a temporary remains";
        const Tree target = fileTree(to);
        // A target that exists must be complete in either mode. With requireComplete set, a
        // missing target fails as well.
        if (pathExists(to) || requireComplete) {
            EXPECT_EQ(target, original());
        }
        const Tree source = fileTree(from);
        // The source may be partly emptied once the target is in place, so one.txt may be gone
        // from it if the target has it. Whatever is still at the source must have its original
        // contents.
        for (const auto &[relative, contents] : original()) {
            const auto at = source.find(relative);
            EXPECT_TRUE(target.count(relative) || at != source.end()) << relative.toStdString();
            if (at != source.end()) {
                EXPECT_EQ(at->second, contents) << relative.toStdString();
            }
        }
    }
};

// Failure must leave the whole tree exactly as it was, while success requires a complete target.
// After an injected fault, success does not require the source to be gone, so leftovers there are
// tolerated; only the clean run checks that it disappeared.
TEST(SafeFileOperationsFaults, FolderAcrossVolumesNeverLosesAFile)
{
    std::map<Call, int> counts;
    {
        FolderMove clean;
        ASSERT_EQ(SafeFileOperations(clean.fs).move(clean.from, clean.to, QStringLiteral("ITEM")), 0);
        EXPECT_FALSE(pathExists(clean.from));
        clean.expectNothingLost(true);
        for (Call call : allCalls)
            counts[call] = clean.fs->callCount(call);
    }
    for (const auto &[call, count] : counts) {
        for (int n = 1; n <= count; ++n) {
            for (int error : injectedErrors) {
                SCOPED_TRACE(std::string(FaultInjectingFileSystem::callName(call)) + " #" + std::to_string(n)
                             + " fails with " + std::to_string(error));
                FolderMove folder;
                const Tree before = fileTree(folder.root.path());
                folder.fs->failCall(call, error, n);

                const int result = SafeFileOperations(folder.fs).move(folder.from, folder.to, QStringLiteral("ITEM"));

                if (result != 0) {
                    EXPECT_EQ(fileTree(folder.root.path()), before);
                }
                folder.expectNothingLost(result == 0);
            }
        }
    }
}

TEST(SafeFileOperationsFaults, InterruptedFolderMoveIsRecoveredWithoutLosingAFile)
{
    for (int stopAfter = 1;; ++stopAfter) {
        SCOPED_TRACE("stopped after changing call " + std::to_string(stopAfter));
        FolderMove folder;
        folder.fs->afterCall = [&](Call call, const QString &, int) {
            if (FaultInjectingFileSystem::changesDisk(call) && folder.fs->changingCallCount() == stopAfter)
                throw Stopped{};
        };
        try {
            ASSERT_EQ(SafeFileOperations(folder.fs).move(folder.from, folder.to, QStringLiteral("ITEM")), 0);
            // Reached only when no call was left to stop at, which ends the outer loop. A throw
            // skips it and goes on to recovery.
            break;
        } catch (const Stopped &) {
        }

        const auto outcome = SafeFileOperations().recoverInterrupted(folder.from, folder.to, QStringLiteral("ITEM"),
                                                                     false);
        // Unlike a single file, a folder may have files at both source and target after recovery,
        // so this checks for loss and not for duplicates.
        folder.expectNothingLost(false);
        if (outcome == SafeFileOperations::Interrupted::NotStarted) {
            EXPECT_FALSE(pathExists(folder.to));
            // NotStarted promises more than the absence of a target: the source folder must still
            // be whole, with nothing deleted from it yet.
            EXPECT_EQ(fileTree(folder.from), FolderMove::original());
        }
    }
}

TEST(SafeFileOperationsFaults, RecoveryLeavesSomeoneElsesTargetAndAChangedSource)
{
    TempDir root;
    const QString from = root.writeFile(QStringLiteral("a/doc.txt"), "document");
    const QString to = root.filePath(QStringLiteral("b/doc.txt"));
    // The leftover temporary matches the source, but the target is a separate file with other
    // contents. Recovery must remove the first and keep the second.
    root.writeFile(QStringLiteral("b/.zelvo-ITEM.tmp"), "document");
    root.writeFile(QStringLiteral("b/doc.txt"), "someone else's");
    SafeFileOperations ops;

    EXPECT_EQ(ops.recoverInterrupted(from, to, QStringLiteral("ITEM"), false),
              SafeFileOperations::Interrupted::NotStarted);
    EXPECT_EQ(fileTree(root.path()), (Tree{{"a", "<dir>"},
                                           {"a/doc.txt", "document"},
                                           {"b", "<dir>"},
                                           {"b/doc.txt", "someone else's"}}));
    // The first call removed the temporary, so the same arguments now find nothing that shows
    // whether this operation ever ran, and the answer changes to Unknown.
    EXPECT_EQ(ops.recoverInterrupted(from, to, QStringLiteral("ITEM"), false),
              SafeFileOperations::Interrupted::Unknown);

    // The copy got its name, then the source was edited before recovery ran: both are kept.
    ASSERT_EQ(::unlink(QFile::encodeName(to).constData()), 0);
    root.writeFile(QStringLiteral("b/doc.txt"), "document");
    // The hard link recreates the moment after the copy received its final name and before its
    // temporary name was removed: two names for one file, unlike the two separate files in the
    // first half.
    ASSERT_EQ(::link(QFile::encodeName(to).constData(),
                     QFile::encodeName(SafeFileOperations::temporaryPath(to, QStringLiteral("ITEM"))).constData()),
              0);
    root.writeFile(QStringLiteral("a/doc.txt"), "document, edited afterwards");
    EXPECT_EQ(ops.recoverInterrupted(from, to, QStringLiteral("ITEM"), false),
              SafeFileOperations::Interrupted::Completed);
    EXPECT_EQ(fileTree(root.path()), (Tree{{"a", "<dir>"},
                                           {"a/doc.txt", "document, edited afterwards"},
                                           {"b", "<dir>"},
                                           {"b/doc.txt", "document"}}));
}

// EXDEV on the first rename pushes the move into copying, and the copy then fails with ENOSPC
// after part of the data has been written.
TEST(SafeFileOperationsFaults, PartlyWrittenCopyIsRemoved)
{
    TempDir root;
    const QString from = root.writeFile(QStringLiteral("a/big.bin"), QByteArray(100000, 'b'));
    root.makeDir(QStringLiteral("b"));
    auto fs = std::make_shared<FaultInjectingFileSystem>();
    FaultInjectingFileSystem::Fault fault;
    fault.call = Call::CopyFile;
    fault.errorCode = ENOSPC;
    fault.afterPartialCopy = true;
    fs->addFault(fault);
    fs->failCall(Call::RenameNoReplace, EXDEV, 1);
    bool sawPartial = false;
    // Looks at the file right after the failed copy, before any cleanup, and expects half of the
    // 100000 bytes. Without this check the final tree would also match if nothing had ever been
    // written.
    fs->afterCall = [&](Call call, const QString &path, int) {
        if (call == Call::CopyFile)
            sawPartial = readAll(path).size() == 50000;
    };
    SafeFileOperations ops(fs);

    EXPECT_EQ(ops.move(from, root.filePath(QStringLiteral("b/big.bin")), QStringLiteral("ITEM")), ENOSPC);
    EXPECT_TRUE(sawPartial);
    // The unfiltered comparison shows that the partial file is gone, that no b/big.bin appeared
    // and that the source kept all its bytes.
    EXPECT_EQ(fileTree(root.path()), (Tree{{"a", "<dir>"}, {"a/big.bin", QByteArray(100000, 'b')}, {"b", "<dir>"}}));
}

} // namespace
} // namespace zelvo
