#include "kit/shelf/shelf_reference_monitor.h"

#include "kit/base/clock.h"
#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/shelf_item_record.h"
#include "kit/fileref/file_ref_store.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QFile>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using Flag = FSEventsWatcher::Flag;

/// Counts the monitor's reports (made on its thread) and lets a test wait for one that satisfies a condition.
class MonitorRefreshCounter
{
public:
    ShelfReferenceMonitor::RefreshCallback callback()
    {
        return [this] {
            std::lock_guard lock(m_mutex);
            ++m_count;
            m_changed.notify_all();
        };
    }

    int count()
    {
        std::lock_guard lock(m_mutex);
        return m_count;
    }

    /// Waits generously (a loaded machine may hold the monitor's thread back for seconds).
    bool waitForCount(int count) { return waitUntil([&] { return m_count >= count; }); }

    /// Waits until `condition` holds after some report; it is checked at each report and once at the start.
    bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds timeout = 60s)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, condition);
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

class ShelfReferenceMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override { DatabaseManager::migrator().migrate(*queue); }

    /// Puts the file at `path` on the shelf (at the end) and returns its reference id.
    QString shelve(const QString &path)
    {
        const FileRefRecord ref = FileRefStore(queue, std::nullopt)
                                      .reuseOrCreateRefs(QStringList{path}, FileRefStore::ImportScope::FilesOnly)
                                      .at(0);
        queue->write([&](Database &db) {
            ShelfItemRecord item;
            item.id = newIdentifier();
            item.fileRefId = ref.id;
            item.sortOrder = ++m_lastOrder;
            item.addedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
            item.insert(db);
        });
        return ref.id;
    }

    void unshelve(const QString &refId)
    {
        queue->write([&](Database &db) {
            db.execute(QStringLiteral("DELETE FROM shelf_items WHERE file_ref_id = ?"), {refId});
        });
    }

    FileRefRecord ref(const QString &id)
    {
        return *queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, id); });
    }

    static void renameOnDisk(const QString &from, const QString &to)
    {
        ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
    }

    /// Options that leave every folder unwatched, as if each were too broad, so that polling covers every file.
    static ShelfReferenceMonitor::Options pollingEverything(std::shared_ptr<Clock> clock)
    {
        ShelfReferenceMonitor::Options options;
        options.clock = std::move(clock);
        options.planWatch = [](const QStringList &) { return WatchScope::WatchPlan{}; };
        return options;
    }

    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
    test::TempDir dir;
    MonitorRefreshCounter refreshes;
    qint64 m_lastOrder = 0;
};

TEST_F(ShelfReferenceMonitorTest, AnEmptyShelfIsReportedOnceWithNothingWatchedOrPolled)
{
    ShelfReferenceMonitor monitor(queue, refreshes.callback());
    monitor.refresh();
    ASSERT_TRUE(refreshes.waitForCount(1));
    monitor.waitForQueuedSteps();
    const ShelfReferenceMonitor::State state = monitor.state();
    EXPECT_EQ(refreshes.count(), 1);
    EXPECT_TRUE(state.watchPaths.isEmpty());
    EXPECT_FALSE(state.hasStream);
    EXPECT_FALSE(state.polling);
    EXPECT_EQ(state.streamsCreated, 0);
}

TEST_F(ShelfReferenceMonitorTest, EachFolderOfAShelfFileIsWatchedOnceAndNestedFoldersAreNotFolded)
{
    shelve(dir.writeFile("a/one.txt", "1"));
    shelve(dir.writeFile("a/two.txt", "2"));
    ShelfReferenceMonitor monitor(queue, refreshes.callback());
    monitor.refresh();
    ASSERT_TRUE(refreshes.waitForCount(1));
    monitor.waitForQueuedSteps();
    EXPECT_EQ(monitor.state().watchPaths, QStringList{dir.filePath("a")});
    EXPECT_TRUE(monitor.state().hasStream);
    EXPECT_EQ(monitor.state().streamsCreated, 1);

    // A third file of the same folder changes nothing about the stream.
    shelve(dir.writeFile("a/three.txt", "3"));
    monitor.refresh();
    ASSERT_TRUE(refreshes.waitForCount(2));
    monitor.waitForQueuedSteps();
    EXPECT_EQ(monitor.state().streamsCreated, 1);

    // A file in a folder below needs a watch of its own.
    shelve(dir.writeFile("a/sub/four.txt", "4"));
    monitor.refresh();
    ASSERT_TRUE(refreshes.waitForCount(3));
    monitor.waitForQueuedSteps();
    EXPECT_EQ(monitor.state().watchPaths, (QStringList{dir.filePath("a"), dir.filePath("a/sub")}));
    EXPECT_EQ(monitor.state().streamsCreated, 2);
    EXPECT_FALSE(monitor.state().polling);
}

TEST_F(ShelfReferenceMonitorTest, AShelfFileRenamedByAnotherProgramIsFollowed)
{
    const QString id = shelve(dir.writeFile("box/report.txt", "r"));
    ShelfReferenceMonitor monitor(queue, refreshes.callback());
    monitor.refresh();
    ASSERT_TRUE(refreshes.waitForCount(1));

    const QString renamed = dir.filePath("box/report final.txt");
    renameOnDisk(dir.filePath("box/report.txt"), renamed);
    ASSERT_TRUE(refreshes.waitUntil([&] { return ref(id).currentPath == renamed; }));
    EXPECT_EQ(ref(id).status, FileRefRecord::Status::Relocated);
}

TEST_F(ShelfReferenceMonitorTest, AFileMovedToAnotherWatchedFolderIsFollowedAndTheWatchReplanned)
{
    const QString moving = shelve(dir.writeFile("from/moving.txt", "m"));
    shelve(dir.writeFile("to/staying.txt", "s"));
    ShelfReferenceMonitor monitor(queue, refreshes.callback());
    monitor.refresh();
    ASSERT_TRUE(refreshes.waitForCount(1));
    monitor.waitForQueuedSteps();
    ASSERT_EQ(monitor.state().watchPaths, (QStringList{dir.filePath("from"), dir.filePath("to")}));

    renameOnDisk(dir.filePath("from/moving.txt"), dir.filePath("to/moving.txt"));
    ASSERT_TRUE(refreshes.waitUntil([&] { return ref(moving).currentPath == dir.filePath("to/moving.txt"); }));
    monitor.waitForQueuedSteps();
    EXPECT_EQ(monitor.state().watchPaths, QStringList{dir.filePath("to")});
    EXPECT_EQ(monitor.state().streamsCreated, 2);
}

TEST_F(ShelfReferenceMonitorTest, OnlyBatchesOfTheCurrentStreamWithAForeignChangeCauseARefresh)
{
    shelve(dir.writeFile("a/one.txt", "1"));
    ShelfReferenceMonitor monitor(queue, refreshes.callback());
    monitor.refresh();
    ASSERT_TRUE(refreshes.waitForCount(1));
    monitor.waitForQueuedSteps();
    const quint64 current = monitor.state().streamGeneration;
    const QString path = dir.filePath("a/one.txt");
    const FSEventsWatcher::Event own{path, Flag::modified | Flag::isFile | Flag::ownEvent, 0};
    const FSEventsWatcher::Event foreign{path, Flag::modified | Flag::isFile, 0};

    struct Case
    {
        const char *name;
        quint64 generation;
        std::vector<FSEventsWatcher::Event> batch;
        int refreshesAfter;
    };
    const Case cases[] = {
        {"only own events", current, {own, own}, 0},
        {"an empty batch", current, {}, 0},
        {"one foreign event among own ones", current, {own, foreign, own}, 1},
        {"a batch of a replaced stream", current - 1, {foreign}, 0},
    };
    for (const Case &c : cases) {
        const int before = refreshes.count();
        monitor.deliverEventsForTesting(c.generation, c.batch);
        if (c.refreshesAfter > 0) {
            ASSERT_TRUE(refreshes.waitForCount(before + c.refreshesAfter)) << c.name;
        }
        monitor.waitForQueuedSteps();
        EXPECT_EQ(refreshes.count(), before + c.refreshesAfter) << c.name;
    }
}

TEST_F(ShelfReferenceMonitorTest, UnwatchedFilesArePolledUntilNoneIsLeft)
{
    auto clock = std::make_shared<ManualClock>();
    const QString id = shelve(dir.writeFile("broad/photo.jpg", "p"));
    const QString gone = shelve(dir.writeFile("broad/gone.txt", "g"));
    ShelfReferenceMonitor monitor(queue, refreshes.callback(), pollingEverything(clock));
    monitor.refresh();
    ASSERT_TRUE(refreshes.waitForCount(1));
    monitor.waitForQueuedSteps();
    EXPECT_TRUE(monitor.state().polling);
    EXPECT_FALSE(monitor.state().hasStream);
    EXPECT_EQ(monitor.state().unwatchedRefIds.size(), 2);

    // Each second the unwatched files are refreshed: the renamed one is followed, the deleted one is missing.
    renameOnDisk(dir.filePath("broad/photo.jpg"), dir.filePath("broad/holiday.jpg"));
    ASSERT_TRUE(QFile::remove(dir.filePath("broad/gone.txt")));
    clock->advance(999ms);
    monitor.waitForQueuedSteps();
    EXPECT_EQ(refreshes.count(), 1);
    clock->advance(1ms);
    ASSERT_TRUE(refreshes.waitForCount(2));
    monitor.waitForQueuedSteps();
    EXPECT_EQ(ref(id).currentPath, dir.filePath("broad/holiday.jpg"));
    EXPECT_EQ(ref(gone).status, FileRefRecord::Status::Missing);

    clock->advance(1s);
    ASSERT_TRUE(refreshes.waitForCount(3));
    monitor.waitForQueuedSteps();

    // Once the shelf holds no unwatched file, the next pass ends the polling.
    unshelve(id);
    unshelve(gone);
    clock->advance(1s);
    ASSERT_TRUE(refreshes.waitForCount(4));
    monitor.waitForQueuedSteps();
    EXPECT_FALSE(monitor.state().polling);
    EXPECT_EQ(clock->pendingCount(), 0);
}

TEST_F(ShelfReferenceMonitorTest, AfterStopNothingRunsAndNothingIsReported)
{
    auto clock = std::make_shared<ManualClock>();
    shelve(dir.writeFile("a/one.txt", "1"));
    ShelfReferenceMonitor::Options options = pollingEverything(clock);
    // One folder watched, the other file polled.
    const QString watched = dir.filePath("a");
    options.planWatch = [watched](const QStringList &) { return WatchScope::WatchPlan{{watched}, {}}; };
    shelve(dir.writeFile("b/two.txt", "2"));
    ShelfReferenceMonitor monitor(queue, refreshes.callback(), options);
    monitor.refresh();
    ASSERT_TRUE(refreshes.waitForCount(1));
    monitor.waitForQueuedSteps();
    ASSERT_TRUE(monitor.state().hasStream);
    ASSERT_TRUE(monitor.state().polling);
    const quint64 generation = monitor.state().streamGeneration;

    monitor.stop();
    monitor.waitForQueuedSteps();
    const ShelfReferenceMonitor::State state = monitor.state();
    EXPECT_TRUE(state.stopped);
    EXPECT_FALSE(state.hasStream);
    EXPECT_FALSE(state.polling);
    EXPECT_TRUE(state.watchPaths.isEmpty());
    EXPECT_TRUE(state.unwatchedRefIds.isEmpty());
    EXPECT_EQ(clock->pendingCount(), 0);

    monitor.deliverEventsForTesting(generation, {{dir.filePath("a/one.txt"), Flag::modified | Flag::isFile, 0}});
    monitor.refresh();
    clock->advance(5s);
    monitor.waitForQueuedSteps();
    EXPECT_EQ(refreshes.count(), 1);
}

TEST_F(ShelfReferenceMonitorTest, AMonitorReleasedWhilePollingOnTheSystemClockLeavesNothingBehind)
{
    shelve(dir.writeFile("a/one.txt", "1"));
    {
        ShelfReferenceMonitor monitor(queue, refreshes.callback(), pollingEverything(Clock::system()));
        monitor.refresh();
        ASSERT_TRUE(refreshes.waitForCount(1));
        monitor.waitForQueuedSteps();
        ASSERT_TRUE(monitor.state().polling);
    }
    // The sanitizers check that the poll's timer and the monitor's thread went with it.
}

} // namespace
} // namespace zelvo
