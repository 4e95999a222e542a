// Files and folders the user chose to add, with a real coordinator on scratch folders: the paths are read from the
// disk on a worker and placed when that comes back; the edit gate is asked again then, and a coordinator closed
// meanwhile is not touched.

#include "kit/database/row.h"
#include "tests/kit/coordinator/coordinator_fixture.h"

#include <QDeadlineTimer>
#include <QSemaphore>
#include <QUrl>

#include <atomic>
#include <thread>

namespace zelvo::test {
namespace {

/// Holds the worker that read the chosen paths until the test lets it go, and notes the thread it ran on.
struct HeldRead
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
    std::shared_ptr<SessionCoordinator> openHeld(HeldRead &held)
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        services.afterAddedPathsStaged = held.hook();
        return SessionCoordinator::create(queue, sessionId, at(0), services, std::nullopt);
    }

    qint64 count(const QString &sql)
    {
        return queue->read([&](Database &db) { return db.fetchScalar(sql, {sessionId})->toInt64(); });
    }
    qint64 cards() { return count(QStringLiteral("SELECT COUNT(*) FROM cards WHERE session_id = ?")); }
    qint64 refs() { return count(QStringLiteral("SELECT COUNT(*) FROM file_refs WHERE session_id = ?")); }
    qint64 groups() { return count(QStringLiteral("SELECT COUNT(*) FROM groups WHERE session_id = ?")); }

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

    static bool reach(HeldRead &held)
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
    HeldRead held;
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
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM cards WHERE session_id = ? AND group_id IS NOT NULL")), 3);
    // The folder is one step of the history, as it always was.
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), stepsBefore + 1);
}

// The space stops taking edits while the paths are read: when the read comes back, nothing is written at all (not
// even the references).
TEST_F(AddedPathsTest, AnEditGateClosedWhileReadingPlacesNothing)
{
    HeldRead held;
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
    HeldRead held;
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

// A failure of the store when the read comes back (the space went meanwhile) is logged and places nothing.
TEST_F(AddedPathsTest, AStoreFailureWhenTheReadComesBackPlacesNothing)
{
    HeldRead held;
    const auto coordinator = openHeld(held);
    processEvents();
    QCoro::Task<void> adding = coordinator->addFilesByURLs(chosen());
    ASSERT_TRUE(reach(held));
    execute(QStringLiteral("DELETE FROM sessions WHERE id = ?"), {sessionId});
    held.release.release();
    QCoro::waitFor(adding);
    EXPECT_EQ(cards(), 0);
    EXPECT_EQ(refs(), 0);
}

} // namespace
} // namespace zelvo::test
