/*
 * Runs FSEventsWatcher against real temporary folders and checks the paths, flags and times of the
 * events it hands over. A test gives a Collector's handler to the watcher, calls start(), changes
 * files on disk and then blocks in a wait until a matching event is in. Because absence cannot be
 * waited for, several tests write a sentinel file last and look for the unwanted event once the
 * sentinel has been reported. States that file changes cannot bring about on demand, such as a
 * queue overflow or a rename split over two reads, are fed in as raw inotify records. The
 * Collector is declared before the watcher in each test, so it is destroyed after it.
 */
#include "kit/fileref/fs_events_watcher.h"

#include "kit/base/clock.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/fileref/recent_file_moves.h"
#include "tests/kit/fileref/batch_collector.h"
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>

namespace zelvo {
namespace {

using Flag = FSEventsWatcher::Flag;
using Event = FSEventsWatcher::Event;
using namespace std::chrono_literals;

/// The watcher's batches, with the questions the tests ask of events.
class Collector : public test::BatchCollector<Event>
{
public:
    /// Waits until an event for `path` has every bit of `flags`.
    bool waitForEvent(const QString &path, quint32 flags)
    {
        // One single event must carry all the bits. Bits spread over two events for the same path
        // do not satisfy the wait, unlike flagsOf(), which merges them.
        return waitFor([&](const std::vector<Event> &events) { return hasEvent(events, path, flags); });
    }

    std::vector<Event> events() { return all(); }

    /// The combined flags of every event seen for `path`.
    quint32 flagsOf(const QString &path)
    {
        // A path without any event gives 0, which is how the tests express that nothing was
        // reported for it.
        quint32 flags = 0;
        for (const Event &event : events()) {
            if (event.path == path)
                flags |= event.flags;
        }
        return flags;
    }

    static bool hasEvent(const std::vector<Event> &events, const QString &path, quint32 flags)
    {
        // Extra bits in the event do no harm. With flags 0 the mask test holds for any event, so
        // hasEvent(events, path, 0) asks whether the path was reported at all.
        return std::any_of(events.begin(), events.end(),
                           [&](const Event &e) { return e.path == path && (e.flags & flags) == flags; });
    }
};

// Returns void because ASSERT_TRUE needs that. A failed open ends this helper but not the test
// that called it.
void appendTo(const QString &path, const QByteArray &bytes)
{
    // The destructor closes the file, so the appended bytes have reached the file system by the
    // time the helper returns.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

// Calls rename(2) directly, so a folder moves in one step without any fallback to copying. It
// returns false when the two paths lie on different file systems, so callers need both on the same
// one.
bool renameRaw(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// Builds the bytes that a read from an inotify descriptor would give for one event: the fixed
// header, then the name padded with zeros.
QByteArray rawRecord(int wd, quint32 mask, const QByteArray &name = {}, quint32 cookie = 0)
{
    inotify_event header{};
    header.wd = wd;
    header.mask = mask;
    header.cookie = cookie;
    // The length covers the name, its terminating zero and padding up to a multiple of 16. "a.txt"
    // gives (5 + 1 + 15) / 16 * 16 = 16, while a name of 16 bytes gives 32. An event without a
    // name has length 0.
    header.len = name.isEmpty() ? 0 : quint32((name.size() + 1 + 15) / 16 * 16);
    QByteArray record(reinterpret_cast<const char *>(&header), sizeof header);
    QByteArray padded = name;
    // The padding must match header.len exactly, since a reader finds the next record by skipping
    // that many bytes after the header.
    padded.resize(header.len, '\0');
    return record + padded;
}

TEST(DescribeFlags, NamesTheKnownBitsInTableOrder)
{
    // Bits without a name are passed over: kernelDropped adds nothing beside mustScanSubDirs. When
    // no named bit is left the text is "none" with the raw value, so 0x2 still shows up as
    // none(2).
    const struct
    {
        quint32 flags;
        const char *expected;
    } cases[] = {
        {0, "none(0)"},
        {0x2, "none(2)"},
        {0x11100, "created|modified|isFile"},
        {0x401, "inodeMeta|mustScanSubDirs"},
        {Flag::mustScanSubDirs | Flag::kernelDropped, "mustScanSubDirs"},
        {0x5fdf01, "created|removed|renamed|modified|inodeMeta|chown|xattr|isFile|isDir|isSymlink|ownEvent|cloned|"
                   "isHardlink|mustScanSubDirs"},
    };
    // The failing value is printed in hex, the form in which most of the table is written.
    for (const auto &c : cases)
        EXPECT_EQ(describeFlags(c.flags).toStdString(), c.expected) << std::hex << c.flags;
}

TEST(FSEventsWatcher, StopBeforeStartReleasesTheStreamAndStartAfterStopDoesNothing)
{
    test::TempDir dir;
    Collector collector;
    FSEventsWatcher watcher({dir.path()}, 0.05, false, collector.handler());
    // The stream exists from construction on, before start(), so stop() has something to release
    // even on a watcher that was never started.
    EXPECT_TRUE(watcher.hasStream());
    watcher.stop();
    EXPECT_FALSE(watcher.hasStream());
    // A second stop() must be harmless, and stopping is final: the start() after it may not open a
    // new stream.
    watcher.stop();
    watcher.start();
    EXPECT_FALSE(watcher.hasStream());
}

TEST(FSEventsWatcher, ReportsCreateModifyRenameAndDeleteOfFiles)
{
    test::TempDir dir;
    Collector collector;
    FSEventsWatcher watcher({dir.path()}, 0.05, false, collector.handler());
    watcher.start();

    // Each change is followed by a wait for its event before the next one is made, so a create, a
    // rename and a removal of the same path are not all in flight at once.
    const QString a = dir.writeFile("a.txt", "one");
    ASSERT_TRUE(collector.waitForEvent(a, Flag::created | Flag::isFile));

    appendTo(a, "two");
    ASSERT_TRUE(collector.waitForEvent(a, Flag::modified | Flag::isFile));

    const QString b = dir.filePath("b.txt");
    ASSERT_TRUE(QFile::rename(a, b));
    // A rename shows up as two events, one under each path. The kind of entry is asked of the new
    // path, where the file now is.
    ASSERT_TRUE(collector.waitForEvent(a, Flag::renamed));
    ASSERT_TRUE(collector.waitForEvent(b, Flag::renamed | Flag::isFile));

    ASSERT_TRUE(QFile::remove(b));
    ASSERT_TRUE(collector.waitForEvent(b, Flag::removed));

    // Marking is off and nothing but files was touched, so neither the own-event bit nor the
    // folder bit may appear on any event, whichever step it came from.
    for (const Event &event : collector.events()) {
        EXPECT_EQ(event.flags & Flag::ownEvent, 0u) << event.path.toStdString();
        EXPECT_EQ(event.flags & Flag::isDir, 0u) << event.path.toStdString();
    }
    // Every event of one batch carries the batch's time.
    for (const auto &batch : collector.batches()) {
        for (const Event &event : batch)
            EXPECT_EQ(event.timestamp, batch.front().timestamp);
    }
}

// An inotify watch covers one folder and not what lies below it. Files written between the
// creation of a folder and the adding of its watch cause no kernel event the watcher could read,
// so it has to find them by itself and report them as created.
TEST(FSEventsWatcher, ANewFolderFilledQuicklyIsWatchedAndEverythingInItArrives)
{
    test::TempDir dir;
    Collector collector;
    FSEventsWatcher watcher({dir.path()}, 0.05, false, collector.handler());
    watcher.start();

    // Files land in the new folders before the watcher can have added its watches.
    QStringList files;
    for (int i = 0; i < 40; ++i)
        files << dir.writeFile(QStringLiteral("new/f%1.txt").arg(i), "x");
    for (int i = 0; i < 20; ++i)
        files << dir.writeFile(QStringLiteral("new/deeper/inner/g%1.txt").arg(i), "y");

    // All 60 files must be there, 40 directly in the new folder and 20 two levels deeper. The
    // predicate looks at the whole list again whenever it is asked, so the order in which they
    // arrive does not matter.
    ASSERT_TRUE(collector.waitFor([&](const std::vector<Event> &events) {
        return std::all_of(files.begin(), files.end(), [&](const QString &file) {
            return Collector::hasEvent(events, file, Flag::created | Flag::isFile);
        });
    }));
    // The new folder is also flagged for a scan, which tells the receiver to look through it
    // instead of relying on the single events alone.
    EXPECT_TRUE(collector.waitForEvent(dir.filePath("new"), Flag::mustScanSubDirs | Flag::isDir));
    EXPECT_TRUE(collector.waitForEvent(dir.filePath("new/deeper"), Flag::created | Flag::isDir));

    // The nested folders are watched from now on.
    const QString later = dir.writeFile("new/deeper/inner/later.txt", "z");
    EXPECT_TRUE(collector.waitForEvent(later, Flag::created | Flag::isFile));
}

TEST(FSEventsWatcher, WithoutRecursionOnlyTheRootsEntriesAreReported)
{
    test::TempDir dir;
    // These folders exist before the watcher does, so the test covers subfolders found at the
    // start as well as ones made later, such as "made".
    dir.writeFile("sub/old.txt", "o");
    dir.writeFile("watched/inner/deep.txt", "d");
    Collector collector;
    FSEventsWatcher::Options options;
    options.recursive = false;
    // Two roots, one inside the other: each is watched on its own.
    FSEventsWatcher watcher({dir.path(), dir.filePath("watched")}, 0.05, false, collector.handler(), options);
    watcher.start();

    // This goes into "sub" while it still has its old name; after.txt is written once the folder
    // is called "moved". Neither may be reported, so the rename must not lead to a watch on the
    // folder.
    const QString below = dir.writeFile("sub/below.txt", "b");
    const QString made = dir.writeFile("made/new.txt", "n");
    const QString deep = dir.writeFile("watched/inner/later.txt", "l");
    ASSERT_TRUE(renameRaw(dir.filePath("sub"), dir.filePath("moved")));
    const QString top = dir.writeFile("top.txt", "t");
    const QString nested = dir.writeFile("watched/nested.txt", "n");
    const QString afterMove = dir.writeFile("moved/after.txt", "a");
    const QString madeLater = dir.writeFile("made/later.txt", "l");

    ASSERT_TRUE(collector.waitForEvent(top, Flag::created | Flag::isFile));
    ASSERT_TRUE(collector.waitForEvent(nested, Flag::created | Flag::isFile));
    EXPECT_TRUE(collector.waitForEvent(dir.filePath("made"), Flag::created | Flag::isDir));
    EXPECT_TRUE(collector.waitForEvent(dir.filePath("moved"), Flag::renamed | Flag::isDir));
    // A sentinel written last: everything before it has been read once it is in.
    const QString sentinel = dir.writeFile("sentinel.txt", "s");
    ASSERT_TRUE(collector.waitForEvent(sentinel, Flag::created));
    // Flags of 0 mean no event for the path. The five files lie below subfolders of the two roots:
    // old, new and renamed ones.
    for (const QString &unseen : {below, made, deep, afterMove, madeLater})
        EXPECT_EQ(collector.flagsOf(unseen), 0u) << unseen.toStdString();
    // The renamed folder itself is an entry of the root and is reported, but without a request to
    // scan it, as its contents are outside what a non-recursive watcher covers.
    EXPECT_EQ(collector.flagsOf(dir.filePath("moved")) & Flag::mustScanSubDirs, 0u);
}

TEST(FSEventsWatcher, AFolderRenamedInsideTheTreeReportsLaterChangesUnderItsNewName)
{
    test::TempDir dir;
    dir.writeFile("old/keep.txt", "k");
    Collector collector;
    FSEventsWatcher watcher({dir.path()}, 0.05, false, collector.handler());
    watcher.start();

    ASSERT_TRUE(QDir(dir.path()).rename("old", "renamed"));
    ASSERT_TRUE(collector.waitForEvent(dir.filePath("renamed"), Flag::renamed | Flag::isDir));
    // Both names ask for a scan: what the receiver knew below the old name is gone, and the same
    // files now exist below the new one.
    EXPECT_TRUE(collector.waitForEvent(dir.filePath("old"), Flag::mustScanSubDirs));
    EXPECT_TRUE(collector.waitForEvent(dir.filePath("renamed"), Flag::mustScanSubDirs));

    const QString inside = dir.writeFile("renamed/after.txt", "a");
    ASSERT_TRUE(collector.waitForEvent(inside, Flag::created | Flag::isFile));
    // The kernel's watch belongs to the folder and not to its path, so it survives the rename. If
    // the watcher kept the old path for it, the new file would be reported as old/after.txt. The
    // flags value 0 matches any event for that path.
    EXPECT_FALSE(Collector::hasEvent(collector.events(), dir.filePath("old/after.txt"), 0));
}

TEST(FSEventsWatcher, AFolderMovedOutOfTheTreeIsNoLongerReported)
{
    test::TempDir dir;
    test::TempDir outside;
    dir.writeFile("leaving/x.txt", "x");
    Collector collector;
    FSEventsWatcher watcher({dir.path()}, 0.05, false, collector.handler());
    watcher.start();

    // The move needs both temporary folders on one file system, as rename(2) does not cross
    // between them.
    ASSERT_EQ(::rename(QFile::encodeName(dir.filePath("leaving")).constData(),
                       QFile::encodeName(outside.filePath("leaving")).constData()),
              0);
    ASSERT_TRUE(collector.waitForEvent(dir.filePath("leaving"), Flag::renamed | Flag::isDir));
    // The folder's inotify watch moves along with it. Unless the watcher gives it up, this file
    // would be reported as leaving/y.txt inside the tree, where it does not exist.
    outside.writeFile("leaving/y.txt", "y");
    // Events arrive in order: once the sentinel is in, a change below the old path would have been too.
    const QString sentinel = dir.writeFile("sentinel.txt", "s");
    ASSERT_TRUE(collector.waitForEvent(sentinel, Flag::created));
    EXPECT_FALSE(Collector::hasEvent(collector.events(), dir.filePath("leaving/y.txt"), 0));
}

TEST(FSEventsWatcher, SymbolicLinksAreNeitherFilesNorFoldersAndAreNotFollowed)
{
    test::TempDir dir;
    test::TempDir target;
    Collector collector;
    FSEventsWatcher watcher({dir.path()}, 0.05, false, collector.handler());
    watcher.start();

    // The link points to a folder, the case in which following it would matter: changes in the
    // target would appear below the link's path.
    const QString link = dir.filePath("link");
    ASSERT_TRUE(QFile::link(target.path(), link));
    ASSERT_TRUE(collector.waitForEvent(link, Flag::created | Flag::isSymlink));
    // flagsOf() merges every event for the link, so one event that calls it a file or a folder is
    // enough to fail.
    EXPECT_EQ(collector.flagsOf(link) & (Flag::isFile | Flag::isDir), 0u);

    target.writeFile("through-link.txt", "t");
    const QString sentinel = dir.writeFile("sentinel.txt", "s");
    ASSERT_TRUE(collector.waitForEvent(sentinel, Flag::created));
    EXPECT_FALSE(Collector::hasEvent(collector.events(), dir.filePath("link/through-link.txt"), 0));
}

TEST(FSEventsWatcher, OwnOperationsAreMarkedOnlyWhenMarkingIsOn)
{
    for (const bool markSelf : {true, false}) {
        SCOPED_TRACE(markSelf);
        test::TempDir dir;
        const QString mine = dir.writeFile("mine.txt", "m");
        const QString theirs = dir.writeFile("theirs.txt", "t");
        // The test and the watcher share this object: the test records its moves in it, and the
        // watcher gets it through the options.
        auto own = std::make_shared<OwnFileOperations>();
        Collector collector;
        FSEventsWatcher::Options options;
        options.ownOperations = own;
        FSEventsWatcher watcher({dir.path()}, 0.05, markSelf, collector.handler(), options);
        watcher.start();

        const QString moved = dir.filePath("moved.txt");
        // Recorded before the rename is done, because the watcher may read the event at once and
        // must already find the move by then.
        own->recordMove(mine, moved);
        ASSERT_TRUE(QFile::rename(mine, moved));
        ASSERT_TRUE(QFile::rename(theirs, dir.filePath("theirs-renamed.txt")));

        ASSERT_TRUE(collector.waitForEvent(dir.filePath("theirs-renamed.txt"), Flag::renamed));
        ASSERT_TRUE(collector.waitForEvent(moved, Flag::renamed));
        // With marking off the expected bit is 0 although the move was recorded, so recording
        // alone must not mark anything. The other rename is not recorded and stays unmarked in
        // both rounds.
        const quint32 ownBit = markSelf ? Flag::ownEvent : 0;
        // The old path needs no wait of its own, since its half of the rename is queued before the
        // half for the new path, which has been waited for.
        EXPECT_EQ(collector.flagsOf(mine) & Flag::ownEvent, ownBit);
        EXPECT_EQ(collector.flagsOf(moved) & Flag::ownEvent, ownBit);
        EXPECT_EQ(collector.flagsOf(theirs) & Flag::ownEvent, 0u);
        EXPECT_EQ(collector.flagsOf(dir.filePath("theirs-renamed.txt")) & Flag::ownEvent, 0u);
    }
}

// The kernel queues the two halves of a rename one after the other, and a read may come between them: the move is
// recorded all the same, so a followed file's new path is found.
TEST(FSEventsWatcher, TheHalvesOfARenameReadApartAreStillRecordedAsAMove)
{
    test::TempDir dir;
    Collector collector;
    FSEventsWatcher::Options options;
    // Shared with the watcher, so the test can ask it afterwards where a file has gone.
    options.recentMoves = std::make_shared<RecentFileMoves>();
    FSEventsWatcher watcher({dir.path()}, 0.05, false, collector.handler(), options);
    watcher.start();

    // The root's watch is the stream's first; each injection is read on its own.
    watcher.injectRawEvents(rawRecord(1, IN_MOVED_FROM, "a.txt", 77));
    // The cookie, 77 in both records, is what ties the two halves of a rename together.
    watcher.injectRawEvents(rawRecord(1, IN_MOVED_TO, "b.txt", 77));
    // Waiting for the arrival ensures that the second injection has been handled before the
    // recorded move is looked up.
    ASSERT_TRUE(collector.waitForEvent(dir.filePath("b.txt"), Flag::renamed));
    EXPECT_EQ(options.recentMoves->currentPath(dir.filePath("a.txt")), dir.filePath("b.txt"));
    // Sources wait through one read only: an arrival two reads later is no move of theirs.
    watcher.injectRawEvents(rawRecord(1, IN_MOVED_FROM, "c.txt", 78));
    // This unrelated record is the one read through which c.txt is kept. When d.txt arrives with
    // the same cookie 78, the source has been dropped, so no move from c.txt to d.txt is recorded.
    watcher.injectRawEvents(rawRecord(1, IN_CREATE, "other.txt"));
    watcher.injectRawEvents(rawRecord(1, IN_MOVED_TO, "d.txt", 78));
    ASSERT_TRUE(collector.waitForEvent(dir.filePath("d.txt"), Flag::renamed));
    EXPECT_EQ(options.recentMoves->currentPath(dir.filePath("c.txt")), std::nullopt);
}

TEST(FSEventsWatcher, AQueueOverflowAsksForAScanOfEveryRoot)
{
    test::TempDir first;
    test::TempDir second;
    Collector collector;
    FSEventsWatcher watcher({first.path(), second.path()}, 0.05, true, collector.handler());
    watcher.start();

    // An overflow record has watch descriptor -1: it belongs to no folder and does not say what
    // was lost, so every root has to be scanned.
    watcher.injectRawEvents(rawRecord(-1, IN_Q_OVERFLOW));
    const quint32 expected = Flag::mustScanSubDirs | Flag::kernelDropped | Flag::isDir;
    ASSERT_TRUE(collector.waitForEvent(first.path(), expected));
    ASSERT_TRUE(collector.waitForEvent(second.path(), expected));
    // Marking is on in this test, yet events that stand for lost changes must not pass as the
    // program's own, or a receiver that skips its own events would miss them.
    EXPECT_EQ(collector.flagsOf(first.path()) & Flag::ownEvent, 0u);

    // Watching goes on after the overflow.
    const QString after = first.writeFile("after.txt", "a");
    EXPECT_TRUE(collector.waitForEvent(after, Flag::created | Flag::isFile));
}

TEST(FSEventsWatcher, FoldersBeyondTheWatchLimitAreLoggedAndReportedForRescansPeriodically)
{
    // Static, because a message handler is a plain function pointer: the lambda given to Qt cannot
    // capture anything and has to reach the list and its mutex this way.
    static QStringList warnings;
    static std::mutex warningsMutex;
    // Static data outlives the test, so a repeated run in the same process would otherwise count
    // the warnings of the run before.
    warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &,
                                                                const QString &message) {
        if (type == QtWarningMsg && message.contains(QLatin1String("inotify"))) {
            // Messages may come from another thread than the test's, so the list is touched under
            // the lock.
            std::lock_guard lock(warningsMutex);
            warnings << message;
        }
    });

    test::TempDir dir;
    Collector collector;
    FSEventsWatcher::Options options;
    options.watchLimitForTesting = 1; // the root only
    options.unwatchedRescanInterval = 50ms;
    FSEventsWatcher watcher({dir.path()}, 0.02, false, collector.handler(), options);
    watcher.start();

    // The root has used up the limit of one watch, so this folder gets none and its contents
    // cannot be followed by single events.
    const QString folder = dir.makeDir("beyond");
    dir.writeFile("beyond/unseen.txt", "u");
    const quint32 rescan = Flag::mustScanSubDirs | Flag::kernelDropped | Flag::isDir;
    // Reported again and again while it stays unwatched.
    ASSERT_TRUE(collector.waitFor([&](const std::vector<Event> &events) {
        // Two rescan events for the same folder are needed to show that the report repeats; one
        // could be the first notice alone.
        return std::count_if(events.begin(), events.end(), [&](const Event &e) {
                   return e.path == folder && (e.flags & rescan) == rescan;
               }) >= 2;
    }));
    // The watcher is stopped before the old handler is put back, so it logs nothing more while the
    // collected warnings are checked.
    watcher.stop();
    qInstallMessageHandler(previous);

    std::lock_guard lock(warningsMutex);
    // The folder was reported at least twice but logged once: the warning must not repeat with
    // each rescan.
    ASSERT_EQ(warnings.size(), 1) << warnings.join('\n').toStdString();
    EXPECT_TRUE(warnings.front().contains("inotify watch limit reached")) << warnings.front().toStdString();
    EXPECT_TRUE(warnings.front().contains(folder)) << warnings.front().toStdString();
}

TEST(FSEventsWatcher, NoBatchArrivesAfterStopReturns)
{
    test::TempDir dir;
    Collector collector;
    FSEventsWatcher watcher({dir.path()}, 0.0, false, collector.handler());
    watcher.start();
    const QString first = dir.writeFile("first.txt", "1");
    // Shows that batches do arrive before stop(), so that silence afterwards means something.
    ASSERT_TRUE(collector.waitForEvent(first, Flag::created));
    watcher.stop();
    // Counted once stop() has returned, so a batch delivered while stop() is still running is
    // allowed.
    const size_t batches = collector.batches().size();
    dir.writeFile("second.txt", "2");
    EXPECT_EQ(collector.batches().size(), batches);
    EXPECT_FALSE(watcher.hasStream());
}

TEST(FSEventsWatcher, AFolderMovedInFromOutsideIsReportedWithEverythingInItAndWatched)
{
    test::TempDir dir;
    test::TempDir outside;
    // The contents exist before the move. The kernel reports the arrival of the folder and nothing
    // about what is in it, so the watcher has to list the folder itself.
    outside.writeFile("incoming/a.txt", "a");
    outside.writeFile("incoming/sub/b.txt", "b");
    Collector collector;
    FSEventsWatcher watcher({dir.path()}, 0.02, false, collector.handler());
    watcher.start();

    ASSERT_TRUE(renameRaw(outside.filePath("incoming"), dir.filePath("incoming")));
    // The folder counts as renamed, while the entries below it count as created, since they are
    // new to the watched tree.
    EXPECT_TRUE(collector.waitForEvent(dir.filePath("incoming"), Flag::renamed | Flag::isDir));
    EXPECT_TRUE(collector.waitForEvent(dir.filePath("incoming"), Flag::mustScanSubDirs | Flag::isDir));
    EXPECT_TRUE(collector.waitForEvent(dir.filePath("incoming/a.txt"), Flag::created | Flag::isFile));
    EXPECT_TRUE(collector.waitForEvent(dir.filePath("incoming/sub"), Flag::created | Flag::isDir));
    EXPECT_TRUE(collector.waitForEvent(dir.filePath("incoming/sub/b.txt"), Flag::created | Flag::isFile));
    // Watched like a created folder, down to its subfolders.
    const QString later = dir.writeFile("incoming/sub/c.txt", "c");
    EXPECT_TRUE(collector.waitForEvent(later, Flag::created | Flag::isFile));
}

/// How a watched root goes away.
struct LostRootCase
{
    const char *name;
    /// Takes the folder away; `aside` is a free path beside it.
    std::function<bool(const QString &root, const QString &aside)> takeAway;
    // The flag that must come in the same event as rootChanged: renamed for a folder that was
    // moved, removed for one that was deleted.
    quint32 reported;
};

class FSEventsWatcherLostRoot : public ::testing::TestWithParam<LostRootCase>
{
};

TEST_P(FSEventsWatcherLostRoot, IsReportedAndWatchedAgainWhenTheFolderIsBack)
{
    test::TempDir parent;
    // A second root that stays in place. Once the first is gone, it still offers a watched folder
    // in which the sentinel can be written.
    test::TempDir sentinelRoot;
    // The root is a subfolder of the temporary folder, so it can be moved, deleted and made again
    // while its parent stays.
    const QString root = parent.filePath("root");
    const QString aside = parent.filePath("aside");
    ASSERT_TRUE(QDir().mkpath(root));
    Collector collector;
    FSEventsWatcher::Options options;
    // A short interval keeps the test quick, as the lost folder must be found again after it
    // reappears.
    options.lostRootPollInterval = 20ms;
    FSEventsWatcher watcher({root, sentinelRoot.path()}, 0.02, false, collector.handler(), options);
    watcher.start();

    ASSERT_TRUE(GetParam().takeAway(root, aside));
    ASSERT_TRUE(collector.waitForEvent(root, Flag::rootChanged | GetParam().reported | Flag::isDir))
        << describeFlags(collector.flagsOf(root)).toStdString();
    // What happens in the moved folder is no longer reported under the root's path.
    if (QFileInfo::exists(aside))
        parent.writeFile("aside/moved-away.txt", "x");
    const QString sentinel = sentinelRoot.writeFile("sentinel.txt", "s");
    ASSERT_TRUE(collector.waitForEvent(sentinel, Flag::created));
    EXPECT_FALSE(Collector::hasEvent(collector.events(), root + "/moved-away.txt", 0));

    // The folder comes back with something in it: reported, and watched again.
    parent.writeFile("root/back.txt", "b");
    // Writing back.txt makes the folder anew. The root is reported as changed and created, and
    // back.txt must arrive even if it was there before the new watch.
    ASSERT_TRUE(collector.waitForEvent(root, Flag::rootChanged | Flag::created | Flag::isDir));
    EXPECT_TRUE(collector.waitForEvent(root + "/back.txt", Flag::created | Flag::isFile));
    const QString later = parent.writeFile("root/later.txt", "l");
    EXPECT_TRUE(collector.waitForEvent(later, Flag::created | Flag::isFile));
    EXPECT_TRUE(watcher.hasStream());
}

// The name of each case becomes the suffix of the test's name, so it may hold only letters, digits
// and underscores and must differ between cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, FSEventsWatcherLostRoot,
    ::testing::Values(
        LostRootCase{"RenamedAway",
                     [](const QString &root, const QString &aside) { return renameRaw(root, aside); },
                     Flag::renamed},
        LostRootCase{"Deleted", [](const QString &root, const QString &) { return QDir(root).removeRecursively(); },
                     Flag::removed}),
    [](const ::testing::TestParamInfo<LostRootCase> &info) { return info.param.name; });

TEST(FSEventsWatcher, ARootMissingAtTheStartIsWatchedOnceItAppears)
{
    test::TempDir parent;
    const QString root = parent.filePath("later");
    Collector collector;
    FSEventsWatcher::Options options;
    options.lostRootPollInterval = 20ms;
    FSEventsWatcher watcher({root}, 0.02, false, collector.handler(), options);
    watcher.start();
    // A root that does not exist yet is no failure: the watcher keeps its stream and goes on
    // looking for the folder.
    EXPECT_TRUE(watcher.hasStream());
    parent.writeFile("later/first.txt", "1");
    ASSERT_TRUE(collector.waitForEvent(root, Flag::rootChanged | Flag::created | Flag::isDir));
    EXPECT_TRUE(collector.waitForEvent(root + "/first.txt", Flag::created | Flag::isFile));
}

TEST(FSEventsWatcher, TimestampsComeFromTheInjectedClock)
{
    test::TempDir dir;
    Collector collector;
    // The clock is not moved during the test, so the times can be compared exactly:
    // 1'500'000'000'000 ms on the clock become 1'500'000'000.0 seconds in the event.
    auto clock = std::make_shared<ManualClock>(QDateTime::fromMSecsSinceEpoch(1'500'000'000'000, Qt::UTC));
    FSEventsWatcher::Options options;
    options.clock = clock;
    FSEventsWatcher watcher({dir.path()}, 0.0, false, collector.handler(), options);
    watcher.start();
    const QString file = dir.writeFile("a.txt", "a");
    ASSERT_TRUE(collector.waitForEvent(file, Flag::created));
    for (const Event &event : collector.events())
        EXPECT_EQ(event.timestamp, 1'500'000'000.0);
}

TEST(FSEventsWatcher, AHandlerThatThrowsIsLoggedAndWatchingGoesOn)
{
    test::TempDir dir;
    Collector collector;
    // Atomic because the handler may run on another thread than the test, which reads the flag at
    // the end.
    std::atomic<bool> thrown{false};
    FSEventsWatcher watcher({dir.path()}, 0.0, false, [&](const std::vector<Event> &batch) {
        // exchange() returns the earlier value, so the first batch alone throws and each later one
        // goes on to the collector.
        if (!thrown.exchange(true))
            throw std::runtime_error("handler failed");
        collector.handler()(batch);
    });
    watcher.start();
    dir.writeFile("first.txt", "1");
    // The batch that failed is gone; later ones still arrive. Files are written until one of them is reported, as
    // the failed batch may have taken in the first few; any of them counts, however late its report comes.
    QStringList written;
    // The list is captured by reference, so each wait also looks for the files added since the one
    // before.
    const auto anyWrittenReported = [&](const std::vector<Event> &events) {
        return std::any_of(written.begin(), written.end(),
                           [&](const QString &path) { return Collector::hasEvent(events, path, Flag::created); });
    };
    bool reported = false;
    // Ends at the first file reported. At 100 ms for each try, the waits add up to at most about
    // 60 seconds before the test gives up.
    for (int i = 0; i < 600 && !reported; ++i) {
        written << dir.writeFile(QStringLiteral("next-%1.txt").arg(i), "n");
        reported = collector.waitFor(anyWrittenReported, 100ms);
    }
    EXPECT_TRUE(thrown.load());
    EXPECT_TRUE(reported);
}

} // namespace
} // namespace zelvo
