/*
 * Undoes and redoes a step that created a file, using real files and a Trash inside a temporary
 * home. SetUp records a seed write and then the creation, so move(1) goes back to just before the
 * creation and move(2) replays it. The transition object is shared between the test and the
 * recorded step, which lets the tests read the credentials that a replay stores or clears. Tests
 * change the disk between the moves to see when the replay moves, recreates or refuses to touch a
 * file.
 */
#include "tests/kit/coordinator/canvas_history_fixture.h"

#include "kit/base/ids.h"
#include "kit/coordinator/core/empty_file_creation.h"
#include "kit/database/file_ref_record.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "kit/fileops/safe_file_operations.h"

#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QThread>

#include <atomic>

#include <sys/stat.h>

namespace zelvo::test {
namespace {

/// A space whose step created "new.txt" in a temporary folder, with the Trash of a temporary home.
class CreatedFileReplayTest : public CanvasHistoryFixture
{
protected:
    void SetUp() override
    {
        // The data home and the file operations are both set before the base SetUp runs, so that
        // what it opens finds them in place. The old value is kept for TearDown because the
        // environment belongs to the whole process.
        m_previousDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/.local/share"));
        QDir().mkpath(home.path() + "/.local/share");
        // Every call of the replay's file operations is noted by the thread it ran on.
        faults->beforeCall = [this](FileSystem::Call, const QString &) {
            (QThread::currentThread() == qApp->thread() ? callsOnGuiThread : callsOnWorkers)++;
        };
        fileOperations = std::make_shared<SafeFileOperations>(faults);
        CanvasHistoryFixture::SetUp();

        path = home.path() + "/new.txt";
        recordWrite("seed", [] {}); // one step before the creation, so the creation is not at the start
        // Created before the step so that the lambda can fill it once the ids are known and hand
        // the same object to the recorded outcome.
        transition = std::make_shared<CanvasCreatedFileTransition>();
        coordinator->history().step(abortingStepRow(), [&] {
            // The file has to exist before stat reads it: the reference row takes its inode,
            // device and modification time from the disk. The time is stored in nanoseconds, so 2
            // s and 5 ns become 2,000,000,005.
            createEmptyFileExclusivelyWithOpen(path);
            struct stat info{};
            ::stat(QFile::encodeName(path).constData(), &info);
            refId = spaces().ref({.space = sessionId,
                                .path = path,
                                .sizeBytes = 0,
                                .mtime = qint64(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec,
                                .inode = qint64(info.st_ino),
                                .deviceID = qint64(info.st_dev)});
            cardId = addCard(refId);
            *transition = CanvasCreatedFileTransition{path, refId, cardId, {}};
            return CanvasStepOutcome::recorded("新建文件「new.txt」", CanvasOperationKind::CreateFile, std::nullopt,
                                               std::nullopt, transition);
        });
        // Remembered so that later checks can tell this file from another one under the same name.
        inode = inodeAt(path);
    }

    void TearDown() override
    {
        CanvasHistoryFixture::TearDown();
        qputenv("XDG_DATA_HOME", m_previousDataHome);
    }

    static qint64 inodeAt(const QString &file)
    {
        // lstat looks at the path itself and does not follow a symbolic link. A missing file gives
        // -1, which is also the starting value of the member.
        struct stat info{};
        return ::lstat(QFile::encodeName(file).constData(), &info) == 0 ? qint64(info.st_ino) : -1;
    }

    QString refStatus()
    {
        // Read from the database and not from the coordinator, so it shows what the replay has
        // written. The row must exist, because the fetched result is dereferenced unchecked.
        return queue->read([&](Database &db) { return fileRefStatusRawValue(FileRefRecord::fetchOne(db, refId)->status); });
    }

    QStringList trashedFiles() const { return QDir(home.path() + "/.local/share/Trash/files").entryList(QDir::Files); }

    TempDir home;
    QString path;
    QString refId;
    QString cardId;
    qint64 inode = -1;
    std::shared_ptr<CanvasCreatedFileTransition> transition;
    std::shared_ptr<FaultInjectingFileSystem> faults = std::make_shared<FaultInjectingFileSystem>();
    // Atomic because the hook on the file system can run on the GUI thread and on workers.
    std::atomic<int> callsOnGuiThread{0};
    std::atomic<int> callsOnWorkers{0};

private:
    QByteArray m_previousDataHome;
};

// Undo moves the file, which keeps its inode in the Trash, and stores the trashed path and inode
// in the credentials. Redo uses them to bring that file back and leaves them empty, and the
// reference status goes from "ok" to "trashed" and back.
TEST_F(CreatedFileReplayTest, UndoTrashesTheFileAndRedoBringsTheSameFileBack)
{
    ASSERT_TRUE(move(1));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(trashedFiles(), QStringList{"new.txt"});
    ASSERT_TRUE(transition->credentials.trashedPath.has_value());
    EXPECT_EQ(transition->credentials.trashedInode, inode);
    EXPECT_EQ(refStatus(), "trashed");
    EXPECT_TRUE(canvasNow().cards.isEmpty());

    ASSERT_TRUE(move(2));
    EXPECT_EQ(inodeAt(path), inode) << "the very file comes back, not a new one";
    EXPECT_TRUE(trashedFiles().isEmpty());
    EXPECT_TRUE(transition->credentials.isEmpty());
    EXPECT_EQ(refStatus(), "ok");
    ASSERT_EQ(canvasNow().cards.size(), 1);
    EXPECT_EQ(canvasNow().cards.first().id, cardId);
}

TEST_F(CreatedFileReplayTest, AReplacedFileIsLeftAloneAndTheUserIsTold)
{
    // An editor saved over the file: a new file under the old name.
    QFile::remove(path);
    QFile replaced(path);
    ASSERT_TRUE(replaced.open(QIODevice::WriteOnly));
    replaced.write("the user's words");
    replaced.close();

    // The undo itself still succeeds. It only leaves the file where it is, so nothing is trashed,
    // the credentials stay empty and the hint names the file.
    ASSERT_TRUE(move(1));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(trashedFiles().isEmpty());
    EXPECT_TRUE(transition->credentials.isEmpty());
    ASSERT_TRUE(coordinator->canvasUndoHint().has_value());
    EXPECT_TRUE(coordinator->canvasUndoHint()->contains("new.txt"));
}

TEST_F(CreatedFileReplayTest, AnOccupiedPathStopsTheRedoAndDropsTheRedoRegion)
{
    ASSERT_TRUE(move(1));
    QFile other(path);
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("another file");
    other.close();

    // A refused redo leaves the cursor at 1 and cuts the stack from two steps to the seed step
    // alone. Neither the file in the way nor the trashed one is touched.
    EXPECT_FALSE(move(2));
    EXPECT_EQ(coordinator->canvasUndoHint(), QString("无法重建「new.txt」：该位置已有同名文件"));
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), 1) << "no redo remains";
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 1);
    QFile check(path);
    ASSERT_TRUE(check.open(QIODevice::ReadOnly));
    EXPECT_EQ(check.readAll(), QByteArray("another file"));
    EXPECT_EQ(trashedFiles(), QStringList{"new.txt"}) << "the trashed file stays in the Trash";
}

TEST_F(CreatedFileReplayTest, AnEmptiedTrashRecreatesAnEmptyFile)
{
    ASSERT_TRUE(move(1));
    // The credentials now name a trashed file that is gone, so redo has to fall back to making a
    // new empty file at the path. The card returns all the same.
    QDir(home.path() + "/.local/share/Trash").removeRecursively();

    ASSERT_TRUE(move(2));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
    EXPECT_EQ(canvasNow().cards.size(), 1);
}

// Calls removeFreshEmptyFile directly. Zero means the file was removed, anything else that it was
// left. Both files here are empty, so only the device and inode can tell them apart.
TEST_F(CreatedFileReplayTest, TakingBackARecreatedFileRemovesOnlyThatEmptyFile)
{
    const QString other = home.path() + "/other.txt";
    QFile file(other);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const CreatedEmptyFileIdentity made = createEmptyFileExclusivelyWithOpen(home.path() + "/made.txt");

    struct stat info{};
    ::stat(QFile::encodeName(other).constData(), &info);
    EXPECT_NE(CanvasHistory::removeFreshEmptyFile(other, made.device, qint64(made.inode)), 0)
        << "another empty file at the path is not ours";
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(CanvasHistory::removeFreshEmptyFile(home.path() + "/made.txt", made.device, qint64(made.inode)), 0);
    EXPECT_FALSE(QFile::exists(home.path() + "/made.txt"));
}

TEST_F(CreatedFileReplayTest, TheFileGoesToTheTrashAndComesBackOffTheGuiThread)
{
    ASSERT_TRUE(move(1));
    EXPECT_EQ(trashedFiles(), QStringList({"new.txt"}));
    ASSERT_TRUE(move(2));
    EXPECT_EQ(inodeAt(path), inode);

    // The counters are not reset after SetUp, so the zero for the GUI thread covers the setup as
    // well. The test's own QFile and stat calls do not pass through the counted file system.
    EXPECT_GT(callsOnWorkers.load(), 0);
    EXPECT_EQ(callsOnGuiThread.load(), 0);
}

} // namespace
} // namespace zelvo::test
