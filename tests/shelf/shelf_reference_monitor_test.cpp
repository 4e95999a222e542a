/*
 * Checks that a running monitor keeps the stored references of shelved files in step with the
 * disk. A typical test shelves files, starts the monitor with refresh(), waits for its first
 * report, drains the queued steps and then reads state(). After that it renames a file, hands over
 * events or advances a manual clock, waits again, and reads the outcome from the database through
 * ref(). Reports arrive on the monitor's thread, so the counter and its condition variable are the
 * meeting point of the two threads. Two further tests call the search for moved files directly,
 * without a monitor.
 */
#include "kit/shelf/shelf_reference_monitor.h"

#include "kit/base/clock.h"
#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/shelf_item_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/shelf/shelf_moved_file_search.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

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
        // The callback holds a plain pointer to the counter, so the counter must outlive every
        // monitor it is given to.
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
        // The condition runs with m_mutex held. It must therefore not call count(), which would
        // lock the same non-recursive mutex again; waitForCount reads m_count directly for that
        // reason. A report made meanwhile blocks in the callback until the condition has returned.
        std::unique_lock lock(m_mutex);
        // Checking the condition before the first wait means that a report made earlier is not
        // lost. On a timeout the condition is evaluated once more and its value returned, so false
        // means it still did not hold at the end.
        return m_changed.wait_for(lock, timeout, condition);
    }

private:
    // Guards m_count, which is written on the monitor's thread and read on the test's.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_count = 0;
};

class ShelfReferenceMonitorTest : public ::testing::Test
{
protected:
    // The in-memory database starts without tables, so the schema must be in place before the
    // first shelve().
    void SetUp() override { DatabaseManager::migrator().migrate(*queue); }

    /// Puts the file at `path` on the shelf (at the end) and returns its reference id.
    QString shelve(const QString &path)
    {
        // The reference comes first because the shelf row written below stores its id.
        const FileRefRecord ref = FileRefStore(queue, std::nullopt)
                                      .reuseOrCreateRefs(QStringList{path}, FileRefStore::ImportScope::FilesOnly)
                                      .at(0);
        queue->write([&](Database &db) {
            ShelfItemRecord item;
            item.id = newIdentifier();
            item.fileRefId = ref.id;
            // The counter only goes up, so the first file gets 1, the next 2, and a new file lands
            // below all earlier ones even after an unshelve().
            item.sortOrder = ++m_lastOrder;
            item.addedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
            item.insert(db);
        });
        return ref.id;
    }

    // Removes the row in the database alone. The monitor is not told and learns of it at its next
    // pass.
    void unshelve(const QString &refId)
    {
        queue->write([&](Database &db) {
            db.execute(QStringLiteral("DELETE FROM shelf_items WHERE file_ref_id = ?"), {refId});
        });
    }

    FileRefRecord ref(const QString &id)
    {
        // The result is dereferenced without a check, so `id` must name a stored reference.
        return *queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, id); });
    }

    static void renameOnDisk(const QString &from, const QString &to)
    {
        // rename(2) keeps the file's inode, which is what lets a moved file be recognised by
        // identity. It does not create folders, so the target's folder must exist. A failed ASSERT
        // here leaves only this helper, not the test that called it.
        ASSERT_EQ(::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()), 0);
    }

    /// Options that leave every folder unwatched, as if each were too broad, so that polling covers every file.
    static ShelfReferenceMonitor::Options pollingEverything(std::shared_ptr<Clock> clock)
    {
        ShelfReferenceMonitor::Options options;
        // With a ManualClock here, a poll becomes due only when the test advances the time.
        options.clock = std::move(clock);
        options.planWatch = [](const QStringList &) { return WatchScope::WatchPlan{}; };
        return options;
    }

    // The tests create their monitors as local variables, so a monitor is destroyed before the
    // queue, folder and counter declared here, all of which it uses while running.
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
    // Drains the monitor's queue before counting, so a second report caused by the same refresh
    // would not be missed.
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
    // Counting created streams shows something the paths cannot: whether an unchanged set of
    // folders kept its stream or had it replaced by an equal one.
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
    // The added folder changes the set, so the stream is replaced once: the count goes from 1 to
    // 2, after staying at 1 for the third file.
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
    // No refresh() is called after the rename, so the report has to come from the file event.
    // Waiting for the stored path instead of a number of reports keeps the test independent of how
    // many a rename brings.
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
    // The report may come before the new watch plan is in force, so the queue is drained before
    // the state is read.
    monitor.waitForQueuedSteps();
    // Both files now lie in "to", so "from" has no shelf file left and drops out of the plan. That
    // change of folders accounts for the second stream.
    EXPECT_EQ(monitor.state().watchPaths, QStringList{dir.filePath("to")});
    EXPECT_EQ(monitor.state().streamsCreated, 2);
}

TEST_F(ShelfReferenceMonitorTest, AFileMovedIntoAFolderNobodyWatchesIsFollowedNotMarkedMissing)
{
    // Lies outside `dir`, which plays the part of the home folder below, so the search does not
    // reach it.
    test::TempDir outside;
    struct Case
    {
        const char *name;
        QString from;
        QString to;
        bool followed;
    };
    // writeFile creates the source files while the table is being built, whereas filePath only
    // forms a path. The target folders do not exist until the loop further down makes them.
    const std::vector<Case> cases = {
        {"into a subfolder of its folder", dir.writeFile("one/a.txt", "a"), dir.filePath("one/sub/deeper/a.txt"),
         true},
        {"into a sibling folder's tree", dir.writeFile("two/b.txt", "bb"), dir.filePath("three/deep/b.txt"), true},
        {"far away", dir.writeFile("four/c.txt", "ccc"), outside.filePath("c.txt"), false},
    };
    std::vector<QString> ids;
    for (const Case &c : cases)
        ids.push_back(shelve(c.from));
    ShelfReferenceMonitor::Options options;
    const QString home = dir.path();
    // For one/a.txt the old folder's parent is `dir` itself, which is also the home, so the search
    // has the single root `dir`. Both followed targets lie under it.
    options.movedFileSearchRoots = [home](const QString &oldPath) {
        return ShelfMovedFileSearch::rootsFor(oldPath, home);
    };
    ShelfReferenceMonitor monitor(queue, refreshes.callback(), options);
    monitor.refresh();
    ASSERT_TRUE(refreshes.waitForCount(1));
    monitor.waitForQueuedSteps();
    ASSERT_EQ(monitor.state().watchPaths.size(), 3);

    for (const Case &c : cases) {
        // The folder has to be made before the move, since the rename would fail without it.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.to).path()));
        renameOnDisk(c.from, c.to);
    }
    // Any status other than Ok ends the wait, including a wrong one. A file marked missing by
    // mistake then fails at its own check below instead of running into the timeout.
    ASSERT_TRUE(refreshes.waitUntil([&] {
        return std::all_of(ids.begin(), ids.end(),
                           [&](const QString &id) { return ref(id).status != FileRefRecord::Status::Ok; });
    }));
    monitor.waitForQueuedSteps();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const FileRefRecord now = ref(ids[i]);
        if (cases[i].followed) {
            EXPECT_EQ(now.status, FileRefRecord::Status::Relocated);
            EXPECT_EQ(now.currentPath, cases[i].to);
            // The new folder is watched from now on.
            EXPECT_TRUE(monitor.state().watchPaths.contains(QFileInfo(cases[i].to).path()));
        } else {
            // The file still exists, but outside the roots searched, so for the shelf it counts as
            // missing.
            EXPECT_EQ(now.status, FileRefRecord::Status::Missing);
        }
    }
}

TEST(ShelfMovedFileSearch, RootsAreTheOldFoldersParentThenHomeNeverTheRoot)
{
    struct Case
    {
        const char *name;
        QString oldPath;
        QString home;
        QStringList expected;
    };
    // The first case starts at the folder /home/u/work/project and takes its parent, /home/u/work,
    // then the home. For Downloads the parent is the home itself and is listed once. For a file
    // directly in the home the parent would be /home, which contains the home, so only the home
    // stays. For /data/a.txt the parent is "/", which is left out. In the last case /home/user2/x
    // remains a root of its own, although its text begins with /home/user.
    const std::vector<Case> cases = {
        {"a project folder in home", "/home/u/work/project/a.txt", "/home/u", {"/home/u/work", "/home/u"}},
        {"a folder directly in home", "/home/u/Downloads/a.txt", "/home/u", {"/home/u"}},
        {"a file directly in home", "/home/u/a.txt", "/home/u", {"/home/u"}},
        {"outside home", "/srv/data/in/a.txt", "/home/u", {"/srv/data", "/home/u"}},
        {"at the top", "/data/a.txt", "/home/u", {"/home/u"}},
        {"a home that is a neighbour's prefix", "/home/user2/x/y/a.txt", "/home/user", {"/home/user2/x", "/home/user"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ShelfMovedFileSearch::rootsFor(c.oldPath, c.home), c.expected);
    }
}

TEST(ShelfMovedFileSearch, FindsThePlainFileByIdentityWithinItsBudget)
{
    test::TempDir dir;
    const QString file = dir.writeFile("a/b/c/target.bin", "t");
    dir.writeFile(".hidden/other.bin", "o");
    struct stat fileStat {};
    // lstat describes the entry itself and does not follow a link, so device and inode belong to
    // the plain file.
    ASSERT_EQ(::lstat(QFile::encodeName(file).constData(), &fileStat), 0);
    // Both numbers are copied out because fileStat is filled again for the hidden file further
    // down.
    const qint64 device = qint64(fileStat.st_dev);
    const qint64 inode = qint64(fileStat.st_ino);

    EXPECT_EQ(ShelfMovedFileSearch::find(device, inode, {dir.path()}), file);
    EXPECT_EQ(ShelfMovedFileSearch::find(device, inode, {dir.filePath("a/b")}), file);
    // A root that does not exist is passed over, and the search goes on with the next.
    EXPECT_EQ(ShelfMovedFileSearch::find(device, inode, {dir.filePath("missing"), dir.path()}), file);
    // Another device, another inode, a budget spent before the file, a hidden folder: not found.
    EXPECT_EQ(ShelfMovedFileSearch::find(device + 1, inode, {dir.path()}), std::nullopt);
    // The next inode number up could well belong to other.bin, written right after the target, so
    // the offset is made large.
    EXPECT_EQ(ShelfMovedFileSearch::find(device, inode + 1000000, {dir.path()}), std::nullopt);
    // The way from `dir` to target.bin leads through a, b and c, so a budget of 3 is used up
    // before the file is reached.
    EXPECT_EQ(ShelfMovedFileSearch::find(device, inode, {dir.path()}, 3), std::nullopt);
    const QString hidden = dir.filePath(".hidden/other.bin");
    // The lstat succeeds, which proves that the hidden file exists; the search misses it because
    // of the folder it lies in.
    ASSERT_EQ(::lstat(QFile::encodeName(hidden).constData(), &fileStat), 0);
    EXPECT_EQ(ShelfMovedFileSearch::find(device, qint64(fileStat.st_ino), {dir.path()}), std::nullopt);
    // A link to the file is not the file.
    ASSERT_EQ(::symlink(QFile::encodeName(file).constData(), QFile::encodeName(dir.filePath("link")).constData()),
              0);
    EXPECT_EQ(ShelfMovedFileSearch::find(device, inode, {dir.filePath("a/b/c")}), file);
}

// A file that leaves its path while the monitor is already looking for another one (after the search has passed it,
// before the reconciliation reads it) is marked missing by that reconciliation; it is looked for once more then,
// and followed. Both orders of the two files on the shelf are tried, so one of them always meets that moment.
TEST_F(ShelfReferenceMonitorTest, AFileThatLeavesWhileAnotherIsLookedForIsFollowedToo)
{
    for (const bool secondFirst : {false, true}) {
        SCOPED_TRACE(secondFirst ? "the late file shelved first" : "the late file shelved second");
        // Each round works in its own folder, because the files of the first round stay on disk
        // and on the shelf during the second.
        const QString round = secondFirst ? QStringLiteral("r2") : QStringLiteral("r1");
        const QString first = dir.writeFile(round + "/one/a.txt", "a");
        const QString late = dir.writeFile(round + "/two/b.txt", "bb");
        const QString firstTo = dir.filePath(round + "/one/sub/a.txt");
        const QString lateTo = dir.filePath(round + "/three/b.txt");
        QString firstId, lateId;
        if (secondFirst) {
            lateId = shelve(late);
            firstId = shelve(first);
        } else {
            firstId = shelve(first);
            lateId = shelve(late);
        }
        ShelfReferenceMonitor::Options options;
        const QString home = dir.path();
        // Looking for the first file, the other one goes too.
        options.movedFileSearchRoots = [home, late, lateTo](const QString &oldPath) {
            // The monitor asks for roots when it starts looking for a file, so moving the late
            // file here places the move inside that search. The check makes it happen once: later
            // calls find the old path empty and only return roots.
            if (QFileInfo::exists(late)) {
                QDir().mkpath(QFileInfo(lateTo).path());
                QFile::rename(late, lateTo);
            }
            // For r1/one/a.txt the roots are r1 and then `dir`. Both targets, r1/one/sub and
            // r1/three, lie under the first.
            return ShelfMovedFileSearch::rootsFor(oldPath, home);
        };
        ShelfReferenceMonitor monitor(queue, refreshes.callback(), options);
        monitor.refresh();
        ASSERT_TRUE(refreshes.waitForCount(1));
        monitor.waitForQueuedSteps();

        ASSERT_TRUE(QDir().mkpath(QFileInfo(firstTo).path()));
        renameOnDisk(first, firstTo);
        ASSERT_TRUE(refreshes.waitUntil([&] {
            return ref(firstId).status != FileRefRecord::Status::Ok && ref(lateId).status != FileRefRecord::Status::Ok;
        }));
        // The wait above is already satisfied when the late file is marked missing. Draining the
        // queue gives the second search time to finish, so that Relocated can be expected below.
        monitor.waitForQueuedSteps();
        EXPECT_EQ(ref(firstId).currentPath, firstTo);
        EXPECT_EQ(ref(lateId).status, FileRefRecord::Status::Relocated);
        EXPECT_EQ(ref(lateId).currentPath, lateTo);
        monitor.stop();
    }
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
    // The two events differ only in the ownEvent flag, so a different outcome can be put down to
    // that flag.
    const FSEventsWatcher::Event own{path, Flag::modified | Flag::isFile | Flag::ownEvent, 0};
    const FSEventsWatcher::Event foreign{path, Flag::modified | Flag::isFile, 0};

    struct Case
    {
        const char *name;
        quint64 generation;
        std::vector<FSEventsWatcher::Event> batch;
        int refreshesAfter;
    };
    // The count stands at 1 after the first refresh, stays there through the first two cases,
    // rises to 2 with the foreign event and stays at 2. The last batch holds the same foreign
    // event, so its older generation alone keeps it from counting.
    const Case cases[] = {
        {"only own events", current, {own, own}, 0},
        {"an empty batch", current, {}, 0},
        {"one foreign event among own ones", current, {own, foreign, own}, 1},
        {"a batch of a replaced stream", current - 1, {foreign}, 0},
    };
    for (const Case &c : cases) {
        const int before = refreshes.count();
        monitor.deliverEventsForTesting(c.generation, c.batch);
        // Where no report is expected there is nothing to wait for, as waiting for `before` would
        // return at once. The drained queue below then shows that the batch led to nothing.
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
    // One millisecond short of the second, no pass may have run; the single millisecond added
    // below completes the interval and brings the second report.
    clock->advance(999ms);
    monitor.waitForQueuedSteps();
    EXPECT_EQ(refreshes.count(), 1);
    clock->advance(1ms);
    ASSERT_TRUE(refreshes.waitForCount(2));
    monitor.waitForQueuedSteps();
    EXPECT_EQ(ref(id).currentPath, dir.filePath("broad/holiday.jpg"));
    EXPECT_EQ(ref(gone).status, FileRefRecord::Status::Missing);

    // A further second brings a further report, so the poll arms itself again after each pass,
    // even with one of its files missing.
    clock->advance(1s);
    ASSERT_TRUE(refreshes.waitForCount(3));
    monitor.waitForQueuedSteps();

    // Once the shelf holds no unwatched file, the next pass ends the polling.
    unshelve(id);
    unshelve(gone);
    // One more pass is needed to notice the emptied shelf. It still reports, which makes four, and
    // then leaves no timer pending on the clock.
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
    // Replaces the empty plan set by pollingEverything. Only folder a is watched, so b/two.txt is
    // left to polling and the monitor has a stream and a timer to give up when stopped.
    options.planWatch = [watched](const QStringList &) { return WatchScope::WatchPlan{{watched}, {}}; };
    shelve(dir.writeFile("b/two.txt", "2"));
    ShelfReferenceMonitor monitor(queue, refreshes.callback(), options);
    monitor.refresh();
    ASSERT_TRUE(refreshes.waitForCount(1));
    monitor.waitForQueuedSteps();
    ASSERT_TRUE(monitor.state().hasStream);
    ASSERT_TRUE(monitor.state().polling);
    // Kept from before the stop, so that the events delivered afterwards bear the number of the
    // stream that was current until then.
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

    // Tries the three ways to a report in turn: a foreign event, a direct refresh() and five
    // seconds on the clock, enough for five passes. The count must stay at the 1 from before the
    // stop.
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
        // stop() is not called here, so the destructor at the end of the block has to end the
        // polling. On the system clock the timer is a real one and may come due at that very
        // moment.
        ShelfReferenceMonitor monitor(queue, refreshes.callback(), pollingEverything(Clock::system()));
        monitor.refresh();
        ASSERT_TRUE(refreshes.waitForCount(1));
        monitor.waitForQueuedSteps();
        // Makes sure that the monitor is released with its poll still active; without that the
        // test would show nothing.
        ASSERT_TRUE(monitor.state().polling);
    }
    // The sanitizers check that the poll's timer and the monitor's thread went with it.
}

} // namespace
} // namespace zelvo
