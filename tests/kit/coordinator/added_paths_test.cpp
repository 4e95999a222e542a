// Files and folders the user chose to add, with a real coordinator on scratch folders: the paths are read from the
// disk on a worker, and written and placed on a worker when that comes back; the edit gate is asked again then, a
// coordinator closed meanwhile is not touched, and no statement runs on the GUI thread.

#include "kit/coordinator/core/canvas_step.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/database/database.h"
#include "kit/database/row.h"
#include "kit/vocabulary/timeline_localization.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/statements_by_thread.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QSemaphore>
#include <QUrl>

#include <atomic>
#include <sys/stat.h>
#include <thread>

namespace zelvo::test {
namespace {

/// Holds a worker of the add (the read of the chosen paths, or their write) until the test lets it go, and notes the
/// thread it ran on.
struct HeldWork
{
    QSemaphore reached;
    QSemaphore release;
    std::atomic<bool> onGuiThread{false};
    std::atomic<int> reads{0};
    const std::thread::id guiThread = std::this_thread::get_id();

    std::function<void()> hook()
    {
        return [this] {
            ++reads;
            onGuiThread = std::this_thread::get_id() == guiThread;
            reached.release();
            // Bounded: a read made on the GUI thread must fail the test, not hang it.
            release.tryAcquire(1, 10000);
        };
    }
};

class AddedPathsTest : public CoordinatorFixture
{
protected:
    std::shared_ptr<SessionCoordinator> openHeld(HeldWork &held)
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.afterAddedPathsStaged = held.hook();
        return SessionCoordinator::create(queue, sessionId, at(0), services, std::nullopt);
    }
    std::shared_ptr<SessionCoordinator> openWithHeldWrite(HeldWork &held)
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.beforeAddedPathsWritten = held.hook();
        return SessionCoordinator::create(queue, sessionId, at(0), services, std::nullopt);
    }

    qint64 count(const QString &sql)
    {
        return queue->read([&](Database &db) { return db.fetchScalar(sql, {sessionId})->toInt64(); });
    }
    qint64 cards() { return count(QStringLiteral("SELECT COUNT(*) FROM cards WHERE session_id = ?")); }
    qint64 refs() { return count(QStringLiteral("SELECT COUNT(*) FROM file_refs WHERE session_id = ?")); }
    qint64 groups() { return count(QStringLiteral("SELECT COUNT(*) FROM groups WHERE session_id = ?")); }
    qint64 grouped() { return count(QStringLiteral("SELECT COUNT(*) FROM cards WHERE session_id = ? AND group_id IS NOT NULL")); }

    /// Two files and a folder of three files (and a subfolder, which adds nothing).
    QList<QUrl> chosen()
    {
        const QString x = work.writeFile(QStringLiteral("x.txt"), "x");
        const QString y = work.writeFile(QStringLiteral("y.txt"), "y");
        const QString box = work.makeDir(QStringLiteral("box"));
        for (int i = 0; i < 3; ++i)
            work.writeFile(QStringLiteral("box/b%1.txt").arg(i), "b");
        work.makeDir(QStringLiteral("box/inner"));
        work.writeFile(QStringLiteral("box/inner/deep.txt"), "d");
        return {QUrl::fromLocalFile(x), QUrl::fromLocalFile(y), QUrl::fromLocalFile(box)};
    }

    static bool reach(HeldWork &held)
    {
        const QDeadlineTimer deadline(std::chrono::seconds(10));
        while (!held.reached.tryAcquire()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        return true;
    }

    TempDir work;
};

TEST_F(AddedPathsTest, ThePathsAreReadOnAWorkerAndPlacedWhenTheyComeBack)
{
    HeldWork held;
    const auto coordinator = openHeld(held);
    processEvents();
    const qsizetype stepsBefore = coordinator->history().canvasUndoStack().size();

    QCoro::Task<void> adding = coordinator->addFilesByURLs(chosen());
    ASSERT_TRUE(reach(held));
    // The call came back while the worker holds the read: nothing is written yet.
    EXPECT_FALSE(held.onGuiThread);
    processEvents();
    EXPECT_EQ(cards(), 0);
    EXPECT_EQ(refs(), 0);

    held.release.release();
    QCoro::waitFor(adding);
    EXPECT_EQ(held.reads, 1);
    EXPECT_EQ(cards(), 5);
    EXPECT_EQ(refs(), 5);
    EXPECT_EQ(groups(), 1);
    EXPECT_EQ(grouped(), 3);
    // The folder is one step of the history, as it always was.
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), stepsBefore + 1);
}

// The space stops taking edits while the paths are read: when the read comes back, nothing is written at all (not
// even the references).
TEST_F(AddedPathsTest, AnEditGateClosedWhileReadingPlacesNothing)
{
    HeldWork held;
    const auto coordinator = openHeld(held);
    processEvents();
    QCoro::Task<void> adding = coordinator->addFilesByURLs(chosen());
    ASSERT_TRUE(reach(held));
    coordinator->editGate().beginIngestPlacement();
    held.release.release();
    QCoro::waitFor(adding);
    EXPECT_EQ(cards(), 0);
    EXPECT_EQ(refs(), 0);
    EXPECT_EQ(groups(), 0);
    coordinator->editGate().endIngestPlacement();

    // Refused when asked: nothing is read.
    coordinator->editGate().beginIngestPlacement();
    QCoro::waitFor(coordinator->addFilesByURLs(chosen()));
    EXPECT_EQ(held.reads, 1);
    coordinator->editGate().endIngestPlacement();
}

TEST_F(AddedPathsTest, ACoordinatorClosedWhileReadingIsNotTouched)
{
    HeldWork held;
    std::shared_ptr<SessionCoordinator> coordinator = openHeld(held);
    processEvents();
    QCoro::Task<void> adding = coordinator->addFilesByURLs(chosen());
    ASSERT_TRUE(reach(held));
    coordinator.reset();
    processEvents();
    held.release.release();
    QCoro::waitFor(adding);
    NamedPools::drain();
    processEvents();
    EXPECT_EQ(cards(), 0);
    EXPECT_EQ(refs(), 0);
}

// Closed while the worker writes: the write completes as a whole (the space shows the files when opened again), and
// nothing touches the closed coordinator.
TEST_F(AddedPathsTest, ACoordinatorClosedWhileWritingIsNotTouched)
{
    HeldWork held;
    std::shared_ptr<SessionCoordinator> coordinator = openWithHeldWrite(held);
    processEvents();
    QCoro::Task<void> adding = coordinator->addFilesByURLs(chosen());
    ASSERT_TRUE(reach(held));
    coordinator.reset();
    processEvents();
    held.release.release();
    QCoro::waitFor(adding);
    NamedPools::drain();
    processEvents();
    EXPECT_EQ(refs(), 5);
    EXPECT_EQ(cards(), 5);
    EXPECT_EQ(groups(), 1);
}

// A failure of the store when the read comes back (the space went meanwhile) is logged, shown, and places nothing.
TEST_F(AddedPathsTest, AStoreFailureWhenTheReadComesBackPlacesNothing)
{
    HeldWork held;
    const auto coordinator = openHeld(held);
    processEvents();
    QCoro::Task<void> adding = coordinator->addFilesByURLs(chosen());
    ASSERT_TRUE(reach(held));
    execute(QStringLiteral("DELETE FROM sessions WHERE id = ?"), {sessionId});
    held.release.release();
    QCoro::waitFor(adding);
    EXPECT_EQ(cards(), 0);
    EXPECT_EQ(refs(), 0);
    EXPECT_EQ(coordinator->canvasUndoHint(), spaceDataUnwritableMessage());
}

// The files are written, then the folder's write fails once its references and cards are in: the folder leaves
// nothing behind (no reference without its card), the files stand and show, and the failure is shown.
TEST_F(AddedPathsTest, AFolderWhoseWriteFailsLeavesNothingOfItBehind)
{
    const auto coordinator = open();
    processEvents();
    execute(QStringLiteral("CREATE TRIGGER refuse_groups BEFORE INSERT ON groups BEGIN SELECT RAISE(ABORT, 'refused'); "
                           "END"));
    const qsizetype stepsBefore = coordinator->history().canvasUndoStack().size();
    QCoro::waitFor(coordinator->addFilesByURLs(chosen()));
    EXPECT_EQ(refs(), 2);
    EXPECT_EQ(cards(), 2);
    EXPECT_EQ(groups(), 0);
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 2);
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), stepsBefore);
    EXPECT_EQ(coordinator->canvasUndoHint(), spaceDataUnwritableMessage());
}

// While the worker writes, the GUI thread goes on turning and the timeline stays put; once written, the task ends
// with the canvas showing the new cards and the folder's step recorded.
TEST_F(AddedPathsTest, AHeldWriteLeavesTheGuiThreadFreeAndCompletes)
{
    HeldWork held;
    const auto coordinator = openWithHeldWrite(held);
    processEvents();
    // A folder added first gives the timeline a step to undo.
    const QString first = work.makeDir(QStringLiteral("first"));
    work.writeFile(QStringLiteral("first/a.txt"), "a");
    QCoro::Task<void> firstAdd = coordinator->addFilesByURLs({QUrl::fromLocalFile(first)});
    ASSERT_TRUE(reach(held));
    held.release.release();
    QCoro::waitFor(firstAdd);
    ASSERT_EQ(coordinator->history().canvasUndoStack().size(), 1);
    ASSERT_TRUE(coordinator->history().canUndoCanvasMutation());

    QCoro::Task<void> adding = coordinator->addFilesByURLs(chosen());
    ASSERT_TRUE(reach(held));
    EXPECT_FALSE(held.onGuiThread);
    bool turned = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&turned] { turned = true; }, Qt::QueuedConnection);
    processEvents();
    EXPECT_TRUE(turned);
    EXPECT_FALSE(adding.isReady());
    EXPECT_EQ(cards(), 1);
    EXPECT_FALSE(coordinator->history().canUndoCanvasMutation());
    EXPECT_FALSE(QCoro::waitFor(coordinator->history().undoCanvasMutation()));

    held.release.release();
    QCoro::waitFor(adding);
    EXPECT_EQ(cards(), 6);
    EXPECT_EQ(refs(), 6);
    EXPECT_EQ(groups(), 2);
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 6);
    EXPECT_EQ(coordinator->publisher().snapshot().groups.size(), 2);
    const CanvasUndoEntryList &stack = coordinator->history().canvasUndoStack();
    ASSERT_EQ(stack.size(), 2);
    EXPECT_EQ(stack.last().label, TimelineLocalization::createGroup(QStringLiteral("box"), 3));
    // The step restores the canvas as it stood before the box: the first folder's card and the loose files' cards.
    EXPECT_EQ(stack.last().snapshot.cards.size(), 3);
    EXPECT_EQ(stack.last().snapshot.groups.size(), 1);
    EXPECT_TRUE(coordinator->history().canUndoCanvasMutation());
}

// A step recorded while the worker wrote would stand after the folder's in time but before it on the stack: the
// folder is not recorded then (its group stays), and the redo region ends.
TEST_F(AddedPathsTest, AStepRecordedWhileWritingKeepsTheFolderOutOfTheTimeline)
{
    HeldWork held;
    const auto coordinator = openWithHeldWrite(held);
    const QString loose = addCard(addRef(QStringLiteral("/elsewhere/loose.txt")));
    processEvents();
    QCoro::Task<void> adding = coordinator->addFilesByURLs(chosen());
    ASSERT_TRUE(reach(held));
    ASSERT_TRUE(coordinator->groupEditing().moveCardsToNewGroup({loose}, QStringLiteral("Meanwhile"), false));
    ASSERT_EQ(coordinator->history().canvasUndoStack().size(), 1);
    held.release.release();
    QCoro::waitFor(adding);
    EXPECT_EQ(groups(), 2);
    EXPECT_EQ(grouped(), 4);
    const CanvasUndoEntryList &stack = coordinator->history().canvasUndoStack();
    ASSERT_EQ(stack.size(), 1);
    EXPECT_EQ(stack.first().label, TimelineLocalization::createGroup(QStringLiteral("Meanwhile"), 1));
}

// The space is archived while the worker waits to write: nothing is written and no step is recorded.
TEST_F(AddedPathsTest, ASpaceArchivedBeforeTheWriteTakesNothing)
{
    HeldWork held;
    const auto coordinator = openWithHeldWrite(held);
    processEvents();
    QCoro::Task<void> adding = coordinator->addFilesByURLs(chosen());
    ASSERT_TRUE(reach(held));
    execute(QStringLiteral("UPDATE sessions SET status = 'archived' WHERE id = ?"), {sessionId});
    held.release.release();
    QCoro::waitFor(adding);
    EXPECT_EQ(refs(), 0);
    EXPECT_EQ(cards(), 0);
    EXPECT_EQ(groups(), 0);
    EXPECT_TRUE(coordinator->history().canvasUndoStack().isEmpty());
    EXPECT_FALSE(coordinator->canvasUndoHint());
}

// Every read and write of an add, from the call to the canvas showing the new cards, runs on a worker.
TEST_F(AddedPathsTest, NoStatementRunsOnTheGuiThreadDuringAnAdd)
{
    const auto coordinator = open();
    addCard(addRef(QStringLiteral("/elsewhere/loose.txt")));
    processEvents();
    StatementsByThread statements(queue);
    QCoro::waitFor(coordinator->addFilesByURLs(chosen()));
    statements.stop();
    EXPECT_EQ(cards(), 6);
    // The relation scan the new files set off may end meanwhile; the refresh of its groups is not the add's work.
    QStringList onGuiThread = statements.onGuiThread();
    onGuiThread.removeIf([](const QString &sql) {
        const QString text = sql.trimmed();
        return text.contains(QLatin1String("relation_")) || text.startsWith(QLatin1String("BEGIN"))
               || text.startsWith(QLatin1String("COMMIT"));
    });
    EXPECT_EQ(onGuiThread, QStringList());
    EXPECT_FALSE(statements.onWorkers().isEmpty());
}

} // namespace
} // namespace zelvo::test

namespace zelvo::test {
namespace {

// Only the user's own files are added: other schemes are skipped (never fetched), and so are files that cannot be
// staged; an empty list, or one of nothing usable, does nothing at all.
TEST_F(AddedPathsTest, OnlyUsableLocalFilesAreAdded)
{
    const auto coordinator = open();
    processEvents();
    const QString kept = work.writeFile(QStringLiteral("kept.txt"), "k");
    const QString gone = work.filePath(QStringLiteral("gone.txt"));
    const QString pipe = work.filePath(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QString link = work.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(kept, link));
    const struct
    {
        QList<QUrl> urls;
        qint64 cards;
    } cases[] = {
        {{}, 0},
        {{QUrl(QStringLiteral("https://example.invalid/a.txt")), QUrl(QStringLiteral("smb://host/share/b.txt"))}, 0},
        {{QUrl::fromLocalFile(gone), QUrl::fromLocalFile(pipe), QUrl::fromLocalFile(link)}, 0},
        {{QUrl(QStringLiteral("http://127.0.0.1:9/c.txt")), QUrl::fromLocalFile(kept), QUrl::fromLocalFile(pipe)}, 1},
    };
    for (const auto &c : cases) {
        QCoro::waitFor(coordinator->addFilesByURLs(c.urls));
        processEvents();
        EXPECT_EQ(cards(), c.cards);
    }
    EXPECT_EQ(refs(), 1);
}

} // namespace
} // namespace zelvo::test
