/*
 * Runs the moves, copies, folder creation and run scopes of SafeFileOperations on real temporary
 * folders and usually compares the whole tree left on disk, so a lost file and a leftover
 * temporary both fail. Planned errors on chosen calls push an operation into its fallbacks: EINVAL
 * and EPERM take away the rename and link primitives, EXDEV makes a folder act as another volume.
 * Hooks before or after a call play a second program interfering at that moment. Faults and hooks
 * must be in place before the operation under test starts. A fixture on /dev/shm crosses volumes
 * without injected errors.
 */
#include "kit/fileops/safe_file_operations.h"
#include "tests/kit/fileops/file_tree.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {
namespace {

using test::fileTree;
using test::pathExists;
using test::readAll;
using test::TempDir;
using Call = FileSystem::Call;

// Each case takes a fresh instance, so call counts, planned faults and hooks of one case cannot
// leak into the next.
std::shared_ptr<FaultInjectingFileSystem> injecting()
{
    return std::make_shared<FaultInjectingFileSystem>();
}

// How a file system without some primitive is imitated.
enum class Fallback { None, NoRenameNoReplace, NoRenameNoReplaceNorLink };

// The two conditions add up: the last fallback is also different from None, so it loses both
// primitives. EINVAL is what renameat2(2) reports when the file system does not support the flag,
// and EPERM is what link(2) reports where hard links do not exist. The count 0 stands for a
// lasting failure, unlike the 1 used elsewhere for a single refused call.
void imitate(FaultInjectingFileSystem &fs, Fallback fallback)
{
    if (fallback != Fallback::None)
        fs.failCall(Call::RenameNoReplace, EINVAL, 0);
    if (fallback == Fallback::NoRenameNoReplaceNorLink)
        fs.failCall(Call::Link, EPERM, 0);
}

// The text names the mechanism that is left to do the move, so a failure trace tells which route
// broke.
const char *fallbackName(Fallback fallback)
{
    switch (fallback) {
    case Fallback::None: return "renameat2";
    case Fallback::NoRenameNoReplace: return "link and unlink";
    case Fallback::NoRenameNoReplaceNorLink: return "placeholder";
    }
    // Reached only by a value outside the enumerators. The switch has no default label, so a
    // compiler can still warn when an enumerator is added without a name.
    return "?";
}

// Traces print the kind as a number: 0 is a file, 1 a folder, 2 a symbolic link.
enum class Kind { File, Folder, Link };

// Returns the full path of the new item. The folder comes into being through the file written
// inside it, which also gives a move some contents to lose.
QString makeItem(const TempDir &dir, Kind kind, const QString &name)
{
    switch (kind) {
    case Kind::File: return dir.writeFile(name, "payload");
    case Kind::Folder:
        dir.writeFile(name + QStringLiteral("/inner.txt"), "inner");
        return dir.filePath(name);
    case Kind::Link: {
        const QString path = dir.filePath(name);
        // The link dangles on purpose: "somewhere/else" does not exist, so code that followed the
        // link instead of handling the link itself would fail. EXPECT is used because the fatal
        // ASSERT macros of GoogleTest only compile in functions returning void.
        EXPECT_EQ(::symlink("somewhere/else", QFile::encodeName(path).constData()), 0);
        return path;
    }
    }
    return {};
}

// Three fallbacks times three kinds give nine moves, and each must end in the same tree whichever
// primitive did the work.
TEST(SafeFileOperationsMove, MovesFilesFoldersAndLinksOnEveryPath)
{
    for (Fallback fallback : {Fallback::None, Fallback::NoRenameNoReplace, Fallback::NoRenameNoReplaceNorLink}) {
        for (Kind kind : {Kind::File, Kind::Folder, Kind::Link}) {
            SCOPED_TRACE(std::string(fallbackName(fallback)) + " kind " + std::to_string(int(kind)));
            TempDir dir;
            const QString from = makeItem(dir, kind, QStringLiteral("item"));
            dir.makeDir(QStringLiteral("dest"));
            // Dropping the last path section of the item leaves the folder that holds it, here the
            // root of the temporary folder. The snapshot comes after "dest" was made, so that
            // folder is part of the expected tree too.
            const auto before = fileTree(from.section(QLatin1Char('/'), 0, -2));
            auto fs = injecting();
            imitate(*fs, fallback);
            SafeFileOperations ops(fs);

            ASSERT_EQ(ops.move(from, dir.filePath(QStringLiteral("dest/moved")), QStringLiteral("T")), 0);

            auto expected = before;
            // The loop walks the untouched snapshot and edits only the copy, so erasing keys
            // cannot invalidate the iterator. Four characters are cut because "item" has four:
            // "item/inner.txt" leaves "/inner.txt" and becomes "dest/moved/inner.txt", while
            // "item" itself becomes "dest/moved".
            for (auto it = before.begin(); it != before.end(); ++it) {
                if (it->first == QStringLiteral("item") || it->first.startsWith(QStringLiteral("item/"))) {
                    expected.erase(it->first);
                    expected[QStringLiteral("dest/moved") + it->first.mid(4)] = it->second;
                }
            }
            EXPECT_EQ(fileTree(dir.path()), expected);
        }
    }
}

// Goes through three fallbacks, three kinds and two sorts of target, eighteen cases in all. Every
// one must answer EEXIST, so callers can treat an occupied target alike on all file systems.
TEST(SafeFileOperationsMove, NeverReplacesAnOccupiedTarget)
{
    for (Fallback fallback : {Fallback::None, Fallback::NoRenameNoReplace, Fallback::NoRenameNoReplaceNorLink}) {
        for (Kind kind : {Kind::File, Kind::Folder, Kind::Link}) {
            // An empty folder as target is what rename(2) would silently replace with a folder.
            for (bool emptyFolderTarget : {false, true}) {
                SCOPED_TRACE(std::string(fallbackName(fallback)) + " kind " + std::to_string(int(kind))
                             + (emptyFolderTarget ? " onto empty folder" : " onto file"));
                TempDir dir;
                const QString from = makeItem(dir, kind, QStringLiteral("item"));
                const QString to = emptyFolderTarget ? dir.makeDir(QStringLiteral("taken"))
                                                     : dir.writeFile(QStringLiteral("taken"), "someone else's");
                // Taken with source and target both in place. Comparing against it afterwards
                // catches a changed target, a vanished source and also a placeholder or temporary
                // left behind by the refused move.
                const auto before = fileTree(dir.path());
                auto fs = injecting();
                imitate(*fs, fallback);
                SafeFileOperations ops(fs);

                EXPECT_EQ(ops.move(from, to, QStringLiteral("T")), EEXIST);
                EXPECT_EQ(fileTree(dir.path()), before);
            }
        }
    }
}

// The target is free when the move starts and is taken only at the last moment. An existence check
// made earlier cannot notice that, so the call that takes the name has to refuse by itself.
TEST(SafeFileOperationsMove, IntruderAppearingJustBeforeTheRenameIsKept)
{
    struct Case
    {
        const char *name;
        Fallback fallback;
        bool acrossVolumes;
        // The call that would take the target name on this route, which is the latest moment
        // another program can get in first. A route that changes the way it claims the name needs
        // a new value here.
        Call raceAt;
    };
    const Case cases[] = {
        {"renameat2", Fallback::None, false, Call::RenameNoReplace},
        {"link fallback", Fallback::NoRenameNoReplace, false, Call::Link},
        {"placeholder fallback", Fallback::NoRenameNoReplaceNorLink, false, Call::CreateFile},
        {"across volumes", Fallback::None, true, Call::Link},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString from = dir.writeFile(QStringLiteral("a/source.txt"), "source");
        const QString to = dir.filePath(QStringLiteral("b/target.txt"));
        dir.makeDir(QStringLiteral("b"));
        auto fs = injecting();
        imitate(*fs, c.fallback);
        // One refused rename is enough to start the copy. The finished copy then gets its name by
        // a link, which is why this case races at Link although no fallback is imitated.
        if (c.acrossVolumes)
            fs->failCall(Call::RenameNoReplace, EXDEV, 1);
        // The path test leaves calls on other names alone, and the existence test lets the
        // intruder be written only once. The file is written through the temporary folder rather
        // than through the file system under test, so the hook does not trigger itself.
        fs->beforeCall = [&](Call call, const QString &path) {
            if (call == c.raceAt && path == to && !pathExists(to))
                dir.writeFile(QStringLiteral("b/target.txt"), "intruder");
        };
        SafeFileOperations ops(fs);

        EXPECT_EQ(ops.move(from, to, QStringLiteral("T")), EEXIST);
        // Besides the kept source and the intruder's contents, this shows that the hook really
        // fired: without it there would be no "intruder" in the tree. A temporary left in "b"
        // would appear as an extra entry.
        const std::map<QString, QByteArray> expected{{"a", "<dir>"},
                                                     {"a/source.txt", "source"},
                                                     {"b", "<dir>"},
                                                     {"b/target.txt", "intruder"}};
        EXPECT_EQ(fileTree(dir.path()), expected);
    }
}

// Both names must survive the refused move. Treating the pair as one file that merely changes the
// case of its name would either drop a name or report a success that changed nothing.
TEST(SafeFileOperationsMove, CaseOnlyRenameOfTwoDistinctNamesIsACollision)
{
    TempDir dir;
    const QString lower = dir.writeFile(QStringLiteral("report.pdf"), "pdf");
    const QString upper = dir.filePath(QStringLiteral("Report.pdf"));
    // Two names of one file: rename(2) would report success and change nothing.
    ASSERT_EQ(::link(QFile::encodeName(lower).constData(), QFile::encodeName(upper).constData()), 0);
    SafeFileOperations ops;

    EXPECT_EQ(ops.move(upper, lower, QStringLiteral("T")), EEXIST);
    EXPECT_EQ(fileTree(dir.path()), (std::map<QString, QByteArray>{{"Report.pdf", "pdf"}, {"report.pdf", "pdf"}}));

    // A plain case-only rename on a case-sensitive file system is an ordinary rename.
    TempDir other;
    const QString single = other.writeFile(QStringLiteral("Notes.txt"), "n");
    // Here the target name is free, so the move succeeds and the tree holds the new spelling
    // alone.
    EXPECT_EQ(ops.move(single, other.filePath(QStringLiteral("notes.txt")), QStringLiteral("T")), 0);
    EXPECT_EQ(fileTree(other.path()), (std::map<QString, QByteArray>{{"notes.txt", "n"}}));
}

TEST(SafeFileOperationsMove, AcrossVolumesCopiesVerifiesThenRemovesTheSource)
{
    TempDir dir;
    const QString from = dir.writeFile(QStringLiteral("a/photo.jpg"), QByteArray(200000, 'x'));
    ASSERT_EQ(::chmod(QFile::encodeName(from).constData(), 0640), 0);
    // The first entry is the access time, the second the modification time. They are set after the
    // contents were written, because writing would move the modification time to now.
    const struct timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(from).constData(), times, 0), 0);
    auto fs = injecting();
    // Source and target really share one file system, so only the planned EXDEV makes this a move
    // across volumes. It hits just the first rename attempt.
    fs->failCall(Call::RenameNoReplace, EXDEV, 1);
    SafeFileOperations ops(fs);
    const QString to = dir.filePath(QStringLiteral("b/photo.jpg"));
    dir.makeDir(QStringLiteral("b"));

    ASSERT_EQ(ops.move(from, to, QStringLiteral("ITEM-1")), 0);

    EXPECT_EQ(fileTree(dir.path()), (std::map<QString, QByteArray>{
                                        {"a", "<dir>"}, {"b", "<dir>"}, {"b/photo.jpg", QByteArray(200000, 'x')}}));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(to).constData(), &info), 0);
    // The mask drops the file type bits that st_mode also carries and keeps the permissions
    // together with the setuid, setgid and sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(info.st_mtim.tv_sec, 1234567890);
    // The fraction has nine significant digits, so a copy that carried the time over in
    // microseconds would arrive at 123456000 and fail.
    EXPECT_EQ(info.st_mtim.tv_nsec, 123456789);
    // Mode and time would survive a plain rename as well. The count proves that the checks above
    // looked at a copy, and that one pass was enough.
    EXPECT_EQ(fs->callCount(Call::CopyFile), 1);
}

// The callback is the caller's chance to record that a copy is coming, or to stop it by throwing.
// It runs once for a move that needs a copy and not at all when a rename does the job.
TEST(SafeFileOperationsMove, TellsTheCallerJustBeforeACopyAcrossVolumesStarts)
{
    struct Case
    {
        const char *label;
        bool acrossVolumes;
        bool callbackThrows;
    };
    for (const Case c : {Case{"same volume", false, false}, Case{"across volumes", true, false},
                         Case{"caller refuses", true, true}}) {
        TempDir dir;
        const QString from = dir.writeFile(QStringLiteral("a/doc.txt"), "payload");
        dir.makeDir(QStringLiteral("b"));
        const QString to = dir.filePath(QStringLiteral("b/doc.txt"));
        auto fs = injecting();
        if (c.acrossVolumes)
            fs->failCall(Call::RenameNoReplace, EXDEV, 1);
        SafeFileOperations ops(fs);
        int calls = 0;
        const auto beforeCopy = [&] {
            ++calls;
            // Nothing has been copied yet when the caller hears of it.
            EXPECT_EQ(fs->callCount(Call::CopyFile), 0) << c.label;
            if (c.callbackThrows)
                throw std::runtime_error("bookkeeping failed");
        };
        // The exception has to pass through the move unchanged instead of being turned into an
        // error code. The tree then still has the source and nothing in "b", so refusing costs the
        // caller no cleaning up.
        if (c.callbackThrows) {
            EXPECT_THROW(ops.move(from, to, QStringLiteral("ITEM-1"), beforeCopy), std::runtime_error) << c.label;
            EXPECT_EQ(fileTree(dir.path()), (std::map<QString, QByteArray>{
                                                {"a", "<dir>"}, {"a/doc.txt", "payload"}, {"b", "<dir>"}}))
                << c.label;
        } else {
            EXPECT_EQ(ops.move(from, to, QStringLiteral("ITEM-1"), beforeCopy), 0) << c.label;
            EXPECT_EQ(readAll(to), QByteArray("payload")) << c.label;
        }
        // Checked for the throwing case too: the callback ran once there, and the move did not try
        // it again.
        EXPECT_EQ(calls, c.acrossVolumes ? 1 : 0) << c.label;
    }
}

// The tree holds the entries a recursive copy loses most easily: a name starting with a dot, a
// nested folder and a folder with nothing in it.
TEST(SafeFileOperationsMove, AcrossVolumesMovesAFolderTreeWithItsAttributes)
{
    TempDir dir;
    dir.writeFile(QStringLiteral("a/album/one.jpg"), "one");
    dir.writeFile(QStringLiteral("a/album/raw/.hidden"), "hidden");
    dir.makeDir(QStringLiteral("a/album/empty"));
    const QString from = dir.filePath(QStringLiteral("a/album"));
    ASSERT_EQ(::chmod(QFile::encodeName(from + QStringLiteral("/raw")).constData(), 0750), 0);
    const struct timespec times[2] = {{1000000000, 0}, {1400000000, 0}};
    // Comes after every entry of the album exists, since creating an entry sets the modification
    // time of its folder to now. Making "b" afterwards touches only the parent folder.
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(from).constData(), times, 0), 0);
    dir.makeDir(QStringLiteral("b"));
    auto fs = injecting();
    fs->failCall(Call::RenameNoReplace, EXDEV, 1);
    SafeFileOperations ops(fs);

    ASSERT_EQ(ops.move(from, dir.filePath(QStringLiteral("b/album")), QStringLiteral("ITEM")), 0);

    EXPECT_EQ(fileTree(dir.path()), (std::map<QString, QByteArray>{{"a", "<dir>"},
                                                                   {"b", "<dir>"},
                                                                   {"b/album", "<dir>"},
                                                                   {"b/album/empty", "<dir>"},
                                                                   {"b/album/one.jpg", "one"},
                                                                   {"b/album/raw", "<dir>"},
                                                                   {"b/album/raw/.hidden", "hidden"}}));
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir.filePath(QStringLiteral("b/album/raw"))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0750u);
    ASSERT_EQ(::lstat(QFile::encodeName(dir.filePath(QStringLiteral("b/album"))).constData(), &info), 0);
    // Holds only if the folder's time is applied after its entries were created at the target,
    // because each new entry would overwrite it.
    EXPECT_EQ(info.st_mtim.tv_sec, 1400000000);
}

// A move across volumes that meets a symbolic link, either as the item itself or somewhere inside
// a folder, gives up with EXDEV instead of copying.
TEST(SafeFileOperationsMove, AcrossVolumesLeavesLinksAndFoldersHoldingThemAlone)
{
    for (bool inFolder : {false, true}) {
        SCOPED_TRACE(inFolder ? "folder holding a link" : "link");
        TempDir dir;
        dir.writeFile(QStringLiteral("folder/file.txt"), "file");
        const QString from = inFolder ? dir.filePath(QStringLiteral("folder"))
                                      : makeItem(dir, Kind::Link, QStringLiteral("item"));
        if (inFolder)
            makeItem(dir, Kind::Link, QStringLiteral("folder/link"));
        const auto before = fileTree(dir.path());
        auto fs = injecting();
        // With 0 the refusal lasts, so no later rename attempt can succeed by accident and hide a
        // wrong decision.
        fs->failCall(Call::RenameNoReplace, EXDEV, 0);
        SafeFileOperations ops(fs);

        EXPECT_EQ(ops.move(from, dir.filePath(QStringLiteral("moved")), QStringLiteral("T")), EXDEV);
        EXPECT_EQ(fileTree(dir.path()), before);
        // The one changing call is the refused rename itself. The link in the folder is therefore
        // found before anything is copied, not halfway through, when parts of the folder would
        // have to be taken back.
        EXPECT_EQ(fs->changingCallCount(), 1);
    }
}

// The source is rewritten right after its bytes were copied, so the copy is already out of date.
// Removing the source at that point would lose the edit.
TEST(SafeFileOperationsMove, SourceChangedDuringTheCopyIsKeptAndTheCopyDropped)
{
    TempDir dir;
    const QString from = dir.writeFile(QStringLiteral("a/doc.txt"), "first");
    dir.makeDir(QStringLiteral("b"));
    auto fs = injecting();
    fs->failCall(Call::RenameNoReplace, EXDEV, 1);
    // Runs after every copy, not just the first, so trying again would meet a changed source as
    // well. The new text is also longer, 16 bytes against 5.
    fs->afterCall = [&](Call call, const QString &, int) {
        if (call == Call::CopyFile)
            dir.writeFile(QStringLiteral("a/doc.txt"), "edited meanwhile");
    };
    SafeFileOperations ops(fs);

    // Only success is ruled out, the exact error is left open here. What counts is the tree below:
    // the edited source is there and "b" is empty.
    EXPECT_NE(ops.move(from, dir.filePath(QStringLiteral("b/doc.txt")), QStringLiteral("T")), 0);
    EXPECT_EQ(fileTree(dir.path()),
              (std::map<QString, QByteArray>{{"a", "<dir>"}, {"a/doc.txt", "edited meanwhile"}, {"b", "<dir>"}}));
}

// A source changed after its copy was checked, once the copy has its name or its folder is synced, right before the
// source would go: the source stays as it is now and the copy is taken back, so the change is not lost.
TEST(SafeFileOperationsMove, SourceChangedOnceItsCopyIsNamedIsKeptAndTheCopyTakenBack)
{
    // Both moments lie after the copy got its final name, so taking it back means removing
    // "b/doc.txt" itself and not just a temporary.
    for (const Call changedAfter : {Call::Link, Call::SyncDirectory}) {
        SCOPED_TRACE(FaultInjectingFileSystem::callName(changedAfter));
        TempDir dir;
        const QString from = dir.writeFile(QStringLiteral("a/doc.txt"), "first");
        dir.makeDir(QStringLiteral("b"));
        auto fs = injecting();
        fs->failCall(Call::RenameNoReplace, EXDEV, 1);
        bool edited = false;
        fs->afterCall = [&](Call call, const QString &, int) {
            // The flag limits the edit to one. Further calls of the same kind, such as those made
            // while the copy is taken back, must not write again.
            if (call == changedAfter && !edited) {
                edited = true;
                dir.writeFile(QStringLiteral("a/doc.txt"), "edited meanwhile");
            }
        };
        SafeFileOperations ops(fs);

        // EAGAIN tells the caller that nothing is broken and that the same move may be tried again
        // with the source as it is now.
        EXPECT_EQ(ops.move(from, dir.filePath(QStringLiteral("b/doc.txt")), QStringLiteral("T")), EAGAIN);
        EXPECT_TRUE(edited);
        EXPECT_EQ(fileTree(dir.path()),
                  (std::map<QString, QByteArray>{{"a", "<dir>"}, {"a/doc.txt", "edited meanwhile"}, {"b", "<dir>"}}));
    }
}

TEST(SafeFileOperationsMove, StaleTemporaryOfTheSameTagDoesNotBlockTheMove)
{
    TempDir dir;
    const QString from = dir.writeFile(QStringLiteral("a/doc.txt"), "doc");
    // The leftover of an interrupted move, cut off after two of the three bytes. The tag passed to
    // the move is part of the temporary's name, so "T" meets exactly this file. It must be neither
    // taken for the finished copy nor left behind.
    dir.writeFile(QStringLiteral("b/.zelvo-T.tmp"), "do");
    auto fs = injecting();
    fs->failCall(Call::RenameNoReplace, EXDEV, 1);
    SafeFileOperations ops(fs);

    EXPECT_EQ(ops.move(from, dir.filePath(QStringLiteral("b/doc.txt")), QStringLiteral("T")), 0);
    EXPECT_EQ(fileTree(dir.path()),
              (std::map<QString, QByteArray>{{"a", "<dir>"}, {"b", "<dir>"}, {"b/doc.txt", "doc"}}));
}

// The order of the calls matters: the first copy finds no folder "b" and must not make one, the
// second succeeds after it was made, and the third meets the result of the second.
TEST(SafeFileOperationsCopy, CopiesWithoutTouchingTheSourceOrAnOccupiedTarget)
{
    TempDir dir;
    const QString from = dir.writeFile(QStringLiteral("a/doc.txt"), "doc");
    SafeFileOperations ops;

    ASSERT_EQ(ops.copy(from, dir.filePath(QStringLiteral("b/doc.txt")), QStringLiteral("T")), ENOENT);
    dir.makeDir(QStringLiteral("b"));
    ASSERT_EQ(ops.copy(from, dir.filePath(QStringLiteral("b/doc.txt")), QStringLiteral("T")), 0);
    EXPECT_EQ(ops.copy(from, dir.filePath(QStringLiteral("b/doc.txt")), QStringLiteral("T")), EEXIST);
    // A folder is refused even though the name "b/a" is free, since a copy handles single files
    // only.
    EXPECT_EQ(ops.copy(dir.filePath(QStringLiteral("a")), dir.filePath(QStringLiteral("b/a")), QStringLiteral("T")),
              EISDIR);

    EXPECT_EQ(fileTree(dir.path()), (std::map<QString, QByteArray>{
                                        {"a", "<dir>"}, {"a/doc.txt", "doc"}, {"b", "<dir>"}, {"b/doc.txt", "doc"}}));
}

// Without links the copy has to claim its name by creating a placeholder, and that creation must
// be exclusive to be worth anything.
TEST(SafeFileOperationsCopy, LinkLessFileSystemStillNeverReplaces)
{
    TempDir dir;
    const QString from = dir.writeFile(QStringLiteral("doc.txt"), "doc");
    dir.writeFile(QStringLiteral("taken.txt"), "theirs");
    auto fs = injecting();
    imitate(*fs, Fallback::NoRenameNoReplaceNorLink);
    SafeFileOperations ops(fs);

    EXPECT_EQ(ops.copy(from, dir.filePath(QStringLiteral("copy.txt")), QStringLiteral("T")), 0);
    // The target appears between the check and the naming.
    fs->beforeCall = [&](Call call, const QString &path) {
        // Installed after the first copy, which has to succeed undisturbed. Matching on the end of
        // the path picks the call that claims the final name and not the one for a temporary.
        if (call == Call::CreateFile && path.endsWith(QStringLiteral("late.txt")))
            dir.writeFile(QStringLiteral("late.txt"), "late");
    };
    EXPECT_EQ(ops.copy(from, dir.filePath(QStringLiteral("late.txt")), QStringLiteral("T")), EEXIST);

    EXPECT_EQ(fileTree(dir.path()), (std::map<QString, QByteArray>{{"copy.txt", "doc"},
                                                                   {"doc.txt", "doc"},
                                                                   {"late.txt", "late"},
                                                                   {"taken.txt", "theirs"}}));
}

// A second, real file system: /dev/shm is a tmpfs on most Linux systems.
class RealSecondVolume : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_other = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/zelvo-test-XXXXXX"));
        struct stat here {}, there {};
        // The validity test comes first because the later ones use the path of the folder. Equal
        // device numbers mean one file system, where a move is a plain rename and the test would
        // prove nothing, so it is skipped.
        if (!m_other->isValid() || ::stat(QFile::encodeName(m_local.path()).constData(), &here) != 0
            || ::stat(QFile::encodeName(m_other->path()).constData(), &there) != 0 || here.st_dev == there.st_dev)
            GTEST_SKIP() << "no second file system at /dev/shm";
    }

    TempDir m_local;
    // Made in SetUp rather than with the fixture. Destroying it removes the folder with everything
    // in it, as QTemporaryDir does by default.
    std::unique_ptr<QTemporaryDir> m_other;
};

// Nothing is injected here: the refusal of the rename comes from the kernel. The file goes over by
// a move, comes back under another name by a copy, and the folder follows.
TEST_F(RealSecondVolume, MovesAndCopiesFilesAndFoldersAcross)
{
    const QString other = m_other->path();
    const QString from = m_local.writeFile(QStringLiteral("doc.txt"), "across");
    const struct timespec times[2] = {{1000000000, 0}, {1500000000, 42}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(from).constData(), times, 0), 0);
    const QString folder = m_local.makeDir(QStringLiteral("folder"));
    m_local.writeFile(QStringLiteral("folder/inner.txt"), "inner");
    SafeFileOperations ops;

    ASSERT_EQ(ops.move(from, other + QStringLiteral("/doc.txt"), QStringLiteral("T")), 0);
    EXPECT_EQ(ops.copy(other + QStringLiteral("/doc.txt"), m_local.filePath(QStringLiteral("back.txt")),
                       QStringLiteral("T")),
              0);
    EXPECT_EQ(ops.move(folder, other + QStringLiteral("/folder"), QStringLiteral("F")), 0);

    EXPECT_EQ(fileTree(other), (std::map<QString, QByteArray>{
                                   {"doc.txt", "across"}, {"folder", "<dir>"}, {"folder/inner.txt", "inner"}}));
    // Only the copy that came back is left, so both the file and the folder were removed after
    // they had arrived.
    EXPECT_EQ(fileTree(m_local.path()), (std::map<QString, QByteArray>{{"back.txt", "across"}}));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(other + QStringLiteral("/doc.txt")).constData(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1500000000);
}

// The created folders are listed from the deepest upwards. A caller undoing its work can remove
// them in list order, since each one is empty by the time its turn comes.
TEST(SafeFileOperationsDirectories, CreatesMissingChainDeepestFirst)
{
    TempDir dir;
    SafeFileOperations ops;
    QStringList created;

    ASSERT_EQ(ops.createDirectories(dir.filePath(QStringLiteral("A/B/C")), &created), 0);
    EXPECT_EQ(created, (QStringList{dir.filePath(QStringLiteral("A/B/C")), dir.filePath(QStringLiteral("A/B")),
                                    dir.filePath(QStringLiteral("A"))}));
    // The list still holds three entries from the call before. Finding it empty shows that it is
    // reset even when there is nothing to create.
    ASSERT_EQ(ops.createDirectories(dir.filePath(QStringLiteral("A/B/C")), &created), 0);
    EXPECT_TRUE(created.isEmpty());

    dir.writeFile(QStringLiteral("file"), "f");
    // A file in the way is reported differently by position: EEXIST when it has the wanted name,
    // ENOTDIR when it sits where a parent folder is needed.
    EXPECT_EQ(ops.createDirectories(dir.filePath(QStringLiteral("file")), &created), EEXIST);
    EXPECT_EQ(ops.createDirectories(dir.filePath(QStringLiteral("file/sub")), &created), ENOTDIR);
    EXPECT_TRUE(created.isEmpty());
}

// Losing the race for "A" is no failure, because the folder is there afterwards. It is left out of
// the list, though, so a caller undoing its work does not remove a folder that another program
// made.
TEST(SafeFileOperationsDirectories, FolderMadeByAnotherProgramMeanwhileIsNotOurs)
{
    TempDir dir;
    auto fs = injecting();
    fs->beforeCall = [&](Call call, const QString &path) {
        // Fires when "A" was already found missing and is about to be made, so the real call then
        // meets an existing folder.
        if (call == Call::MakeDirectory && path == dir.filePath(QStringLiteral("A")))
            dir.makeDir(QStringLiteral("A"));
    };
    SafeFileOperations ops(fs);
    QStringList created;

    ASSERT_EQ(ops.createDirectories(dir.filePath(QStringLiteral("A/B")), &created), 0);
    EXPECT_EQ(created, QStringList{dir.filePath(QStringLiteral("A/B"))});
}

// A folder with contents is refused with ENOTEMPTY and keeps them. Nothing is removed recursively.
TEST(SafeFileOperationsDirectories, RemovesOnlyEmptyFolders)
{
    TempDir dir;
    dir.writeFile(QStringLiteral("full/keep.txt"), "keep");
    dir.makeDir(QStringLiteral("empty"));
    SafeFileOperations ops;

    EXPECT_EQ(ops.removeEmptyDirectory(dir.filePath(QStringLiteral("full"))), ENOTEMPTY);
    EXPECT_EQ(ops.removeEmptyDirectory(dir.filePath(QStringLiteral("empty"))), 0);
    EXPECT_EQ(fileTree(dir.path()), (std::map<QString, QByteArray>{{"full", "<dir>"}, {"full/keep.txt", "keep"}}));
}

} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

// Reports everything below `folder` as lying on another device, into which every rename fails with EXDEV: a folder
// of the temporary file system standing in for a second volume.
class SecondVolumeFolder final : public FileSystem
{
public:
    // The added slash makes the prefix test stop at a name boundary: a sibling "other2" does not
    // count as lying below "other".
    explicit SecondVolumeFolder(QString folder) : m_folder(std::move(folder) + QLatin1Char('/')) {}

    // Counts the refused attempts too, so it tells how often a rename was tried and not how often
    // one worked.
    int renames() const { return m_renames; }

    // Flipping a fixed set of bits gives a number that always differs from the real device and
    // stays the same from call to call. The inode is left alone, so tests can still compare it.
    // The slash added to the path makes the folder itself count as part of the second volume.
    int stat(const QString &path, FileIdentity *out) override
    {
        const int result = m_real->stat(path, out);
        if (result == 0 && out && (path + QLatin1Char('/')).startsWith(m_folder))
            out->deviceID ^= 0x5a5a5a;
        return result;
    }
    // Only the target decides. The attempt is counted before the decision, so a refusal is counted
    // as well.
    int renameNoReplace(const QString &from, const QString &to) override
    {
        ++m_renames;
        return to.startsWith(m_folder) ? EXDEV : m_real->renameNoReplace(from, to);
    }
    // Neither refused nor counted, so renames() speaks about renameNoReplace alone.
    int renameOverOwnPlaceholder(const QString &from, const QString &to) override
    {
        return m_real->renameOverOwnPlaceholder(from, to);
    }
    // Let through below the folder too. A copy gets its final name by a link from a temporary in
    // the same folder, so no device boundary lies between the two names.
    int link(const QString &from, const QString &to) override { return m_real->link(from, to); }
    int unlink(const QString &path) override { return m_real->unlink(path); }
    int makeDirectory(const QString &path) override { return m_real->makeDirectory(path); }
    int removeDirectory(const QString &path) override { return m_real->removeDirectory(path); }
    int createFile(const QString &path, const QByteArray &contents) override
    {
        return m_real->createFile(path, contents);
    }
    int copyFile(const QString &from, const QString &to) override { return m_real->copyFile(from, to); }
    int syncDirectory(const QString &path) override { return m_real->syncDirectory(path); }
    int readFile(const QString &path, QByteArray *out, qint64 limit) override
    {
        return m_real->readFile(path, out, limit);
    }

private:
    QString m_folder;
    // The real work happens on the one temporary file system. Only the reported device and the
    // refused renames pretend otherwise.
    std::shared_ptr<FileSystem> m_real = FileSystem::posix();
    int m_renames = 0;
};

TEST(SafeFileOperationsRunScope, RenamesRefusedBetweenTwoDevicesAreNotTriedAgainWithinTheRun)
{
    struct Move
    {
        const char *from;
        const char *to;
        /// The move keeps the file's inode (a rename, no copy).
        bool renamed;
    };
    struct Case
    {
        const char *label;
        bool inRun;
        std::vector<Move> moves;
        // In the first case only the first file tries a rename and the other two are copied
        // straight away, giving 1. Without a run each file tries again, giving 3. In the last case
        // the refused first move and the successful move to "same" each count, while the third is
        // skipped, giving 2.
        int renamesTried;
    };
    const std::vector<Case> cases{
        {"three files to the other volume in a run", true,
         {{"a/1.txt", "other/1.txt", false}, {"a/2.txt", "other/2.txt", false}, {"a/3.txt", "other/3.txt", false}}, 1},
        {"the same without a run", false,
         {{"a/1.txt", "other/1.txt", false}, {"a/2.txt", "other/2.txt", false}, {"a/3.txt", "other/3.txt", false}}, 3},
        {"a move on the one volume after one across still renames", true,
         {{"a/1.txt", "other/1.txt", false}, {"a/2.txt", "same/2.txt", true}, {"a/3.txt", "other/3.txt", false}}, 2},
    };
    for (const Case &c : cases) {
        TempDir dir;
        // Every file contains its own relative name, so the content check after a move also
        // notices files that were mixed up.
        for (const char *name : {"a/1.txt", "a/2.txt", "a/3.txt"})
            dir.writeFile(QString::fromLatin1(name), QByteArray(name));
        dir.makeDir(QStringLiteral("other"));
        dir.makeDir(QStringLiteral("same"));
        const auto volumes = std::make_shared<SecondVolumeFolder>(dir.filePath(QStringLiteral("other")));
        SafeFileOperations ops(volumes);
        // Declared after the operations object it refers to, so it is destroyed first. It stays
        // empty for the case without a run.
        std::optional<SafeFileOperations::RunScope> run;
        if (c.inRun)
            run.emplace(ops);
        for (const Move &move : c.moves) {
            const QString from = dir.filePath(QString::fromLatin1(move.from));
            const QString to = dir.filePath(QString::fromLatin1(move.to));
            // Has to be read before the move, because afterwards there is no source left to
            // compare with.
            const std::optional<FileIdentity> source = ops.identity(from);
            ASSERT_TRUE(source) << c.label;
            ASSERT_EQ(ops.move(from, to, QStringLiteral("T"), {}, &*source), 0) << c.label << " " << move.to;
            const std::optional<FileIdentity> moved = ops.identity(to);
            ASSERT_TRUE(moved) << c.label;
            // A copy is made while the source still exists, so it cannot have the same inode
            // number. An equal number therefore means a rename.
            EXPECT_EQ(moved->inode == source->inode, move.renamed) << c.label << " " << move.to;
            EXPECT_EQ(readAll(to), QByteArray(move.from)) << c.label;
            EXPECT_FALSE(pathExists(from)) << c.label;
        }
        EXPECT_EQ(volumes->renames(), c.renamesTried) << c.label;
    }
}

// The same operations object serves both rounds, so anything remembered beyond a run would show up
// in the second.
TEST(SafeFileOperationsRunScope, ARunEndedForgetsWhatItLearnt)
{
    TempDir dir;
    dir.writeFile(QStringLiteral("a/1.txt"), "one");
    dir.writeFile(QStringLiteral("a/2.txt"), "two");
    dir.makeDir(QStringLiteral("other"));
    const auto volumes = std::make_shared<SecondVolumeFolder>(dir.filePath(QStringLiteral("other")));
    SafeFileOperations ops(volumes);
    for (const char *name : {"1.txt", "2.txt"}) {
        // Lives for one round of the loop only. If the refusal outlived it, the second file would
        // be copied without a rename attempt and the count below would be 1 instead of 2.
        const SafeFileOperations::RunScope run(ops);
        const QString from = dir.filePath(QStringLiteral("a/") + QLatin1String(name));
        const std::optional<FileIdentity> source = ops.identity(from);
        ASSERT_TRUE(source);
        ASSERT_EQ(ops.move(from, dir.filePath(QStringLiteral("other/") + QLatin1String(name)), QStringLiteral("T"), {},
                           &*source),
                  0);
    }
    // Each run met the other volume anew.
    EXPECT_EQ(volumes->renames(), 2);
    EXPECT_EQ(fileTree(dir.path()), (std::map<QString, QByteArray>{
                                        {"a", "<dir>"}, {"other", "<dir>"}, {"other/1.txt", "one"},
                                        {"other/2.txt", "two"}}));
}

} // namespace
} // namespace zelvo
