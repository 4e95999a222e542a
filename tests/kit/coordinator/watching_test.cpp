// Folder watching of an open space driven by real inotify events in a temporary folder.

#include "watching_fixture.h"
#include "tests/support/off_gui_thread.h"

#include "kit/apply/apply_engine.h"
#include "kit/coordinator/core/empty_file_creation.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/planner/plan_builder.h"

#include <QFile>

namespace zelvo::test {
namespace {

class WatchingTest : public WatchingFixture
{
};

TEST_F(WatchingTest, NewFileBecomesPendingAndIsMergedAsACard)
{
    auto coordinator = openWatching();
    ASSERT_TRUE(coordinator->watching().watcher());
    const qint64 arrivals = coordinator->watching().newFileArrivalGeneration();

    const QString file = dir.writeFile("source/new.txt", "n");
    ASSERT_TRUE(waitPending(coordinator, file));
    EXPECT_EQ(coordinator->watching().newFileArrivalGeneration(), arrivals + 1);
    EXPECT_TRUE(coordinator->watching().newFileToastVisible());

    coordinator->watching().mergeNewFiles();
    // Written on a worker; the files leave the pending set once their cards are.
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
    ASSERT_EQ(cardCount(), 1);
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); })); // the snapshot is read off the GUI thread
    ASSERT_EQ(coordinator->publisher().snapshot().refsById.size(), 1);
    EXPECT_EQ(coordinator->publisher().snapshot().refsById.begin()->currentPath, file);
    EXPECT_FALSE(coordinator->watching().newFileToastVisible());
}

TEST_F(WatchingTest, IgnoredFileLeavesThePendingSetAndARevertBringsItBack)
{
    auto coordinator = openWatching();
    const QString file = dir.writeFile("source/skip.txt", "s");
    ASSERT_TRUE(waitPending(coordinator, file));

    coordinator->watching().ignoreNewFile(file);
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
    EXPECT_TRUE(SessionStore(queue).ignoredNewFilePaths(sessionId).contains(file));
    ASSERT_TRUE(coordinator->watching().lastIgnoreOutcome());
    EXPECT_EQ(coordinator->watching().lastIgnoreOutcome()->ignoredFilePaths, QSet<QString>{file});

    // Touched again while ignored: not offered.
    QFile::remove(file);
    dir.writeFile("source/skip.txt", "again");
    const QString other = dir.writeFile("source/other.txt", "o");
    ASSERT_TRUE(waitPending(coordinator, other));
    EXPECT_FALSE(coordinator->watching().pendingNewFilePaths().contains(file));

    coordinator->watching().revertLastIgnore();
    EXPECT_FALSE(coordinator->watching().lastIgnoreOutcome());
    EXPECT_TRUE(SessionStore(queue).ignoredNewFilePaths(sessionId).isEmpty());
    ASSERT_TRUE(waitPending(coordinator, file)); // the restart's scan finds it again
    EXPECT_EQ(cardCount(), 0);
}

TEST_F(WatchingTest, RenamedFileIsFollowedAndDeletedFileIsMarkedMissing)
{
    const QString kept = dir.writeFile("source/a.txt", "a");
    const QString doomed = dir.writeFile("source/b.txt", "b");
    const QString keptId = addFileWithCard(kept);
    const QString doomedId = addFileWithCard(doomed);
    auto coordinator = openWatching();

    const QString renamed = dir.filePath("source/renamed.txt");
    ASSERT_TRUE(QFile::rename(kept, renamed));
    ASSERT_TRUE(QFile::remove(doomed));

    ASSERT_TRUE(waitFor([&] {
        return refById(keptId).currentPath == renamed && refById(doomedId).status == FileRefRecord::Status::Missing;
    }));
    ASSERT_TRUE(waitFor([&] {
        const auto &refs = coordinator->publisher().snapshot().refsById;
        return std::any_of(refs.cbegin(), refs.cend(), [&](const FileRefRecord &r) { return r.currentPath == renamed; });
    }));
    // The followed file is not offered as new, and no card was lost.
    EXPECT_FALSE(coordinator->watching().pendingNewFilePaths().contains(renamed));
    EXPECT_EQ(cardCount(), 2);
}

TEST_F(WatchingTest, FolderMovedIntoTheTreeBringsItsFiles)
{
    auto coordinator = openWatching();
    const QString outside = dir.makeDir("outside/album");
    dir.writeFile("outside/album/1.txt", "1");
    dir.writeFile("outside/album/2.txt", "2");
    ASSERT_TRUE(QDir().rename(outside, dir.filePath("source/album")));

    ASSERT_TRUE(waitFor([&] { return coordinator->watching().pendingNewFilePaths().size() == 2; }));
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().contains(dir.filePath("source/album/1.txt")));
    EXPECT_EQ(coordinator->watching().pendingNewFileCount(dir.filePath("source/album")), 2);
    EXPECT_EQ(coordinator->watching().directoryGroupName(dir.filePath("source/album"), std::nullopt), "album");
    EXPECT_EQ(coordinator->watching().directoryGroupName(source, std::nullopt), std::nullopt);
}

TEST_F(WatchingTest, OwnOperationsRecordedInTheCoordinatorsLedgerAreNotOffered)
{
    auto coordinator = openWatching();
    auto second = open();
    // One ledger per coordinator, shared by its engine and its watcher; never the process-wide one.
    ASSERT_TRUE(coordinator->context().services().ownFileOperations);
    EXPECT_NE(coordinator->context().services().ownFileOperations, second->context().services().ownFileOperations);
    EXPECT_NE(coordinator->context().services().ownFileOperations, OwnFileOperations::shared());

    const QString own = dir.filePath("source/own.txt");
    coordinator->context().services().ownFileOperations->record(OwnFileOperations::Kind::Create, own);
    dir.writeFile("source/own.txt", "o");
    // Recorded in some other ledger: still an outside change for this space.
    const QString foreign = dir.filePath("source/foreign.txt");
    OwnFileOperations::shared()->record(OwnFileOperations::Kind::Create, foreign);
    dir.writeFile("source/foreign.txt", "f");

    ASSERT_TRUE(waitPending(coordinator, foreign));
    EXPECT_FALSE(coordinator->watching().pendingNewFilePaths().contains(own));
}

TEST_F(WatchingTest, PlanMovesOfTheSpacesOwnEngineProduceNoPendingFiles)
{
    const QString file = dir.writeFile("source/a.txt", "a");
    const QString refId = addFileWithCard(file);
    const QString target = dir.makeDir("source/moved") + QStringLiteral("/a.txt");
    auto coordinator = openWatching();

    PlanBuilder::Draft draft;
    PlanBuilder::DraftItem item;
    item.fileRefId = refId;
    item.op = PlanItemRecord::Op::Move;
    item.fromPath = file;
    item.toPath = target;
    draft.items.push_back(item);
    ApplyEngine &engine = coordinator->context().applyEngine();
    const ApplyEngine::ExecutionReport report = offGuiThread([&] {
        const PlanRecord plan = engine.freeze(draft, sessionId, PlanRecord::Kind::Apply, at(1));
        return engine.execute(plan.id, std::nullopt, 0, at(1));
    });
    ASSERT_EQ(report.failed, 0);

    // A file of somebody else's marks the moment the watcher has seen the move's events.
    const QString sentinel = dir.writeFile("source/sentinel.txt", "s");
    ASSERT_TRUE(waitPending(coordinator, sentinel));
    EXPECT_EQ(coordinator->watching().pendingNewFilePaths(), QSet<QString>{sentinel});
    EXPECT_EQ(refById(refId).currentPath, target);
}

TEST_F(WatchingTest, ANewEmptyFileMadeOnTheCanvasIsNotOffered)
{
    execute("UPDATE sessions SET base_dir = ? WHERE id = ?", {source, sessionId});
    auto coordinator = openWatching();
    const std::optional<QString> made = coordinator->cardEditing().createNewFile(NewFileKind::PlainText, QPointF(0, 0));
    ASSERT_TRUE(made);

    // A file of somebody else's marks the moment the watcher has seen the creation's events.
    const QString sentinel = dir.writeFile("source/sentinel.txt", "s");
    ASSERT_TRUE(waitPending(coordinator, sentinel));
    EXPECT_EQ(coordinator->watching().pendingNewFilePaths(), QSet<QString>{sentinel});
}

TEST_F(WatchingTest, StartIsIdempotentAndAnArchivedSpaceIsNotWatched)
{
    auto coordinator = openWatching();
    const auto first = coordinator->watching().watcher();
    coordinator->watching().startWatching();
    EXPECT_EQ(coordinator->watching().watcher(), first);

    coordinator->watching().stopWatching(false);
    EXPECT_FALSE(coordinator->watching().watcher());
    QCoro::waitFor(coordinator->watching().archiveCurrentSession());
    coordinator->watching().startWatching();
    EXPECT_FALSE(coordinator->watching().watcher());
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{{dir.writeFile("source/late.txt")}}});
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
}

TEST_F(WatchingTest, BackfillScanFindsFilesThatArrivedWhileClosedAndStopDropsLateResults)
{
    const QString early = dir.writeFile("source/early.txt", "e");
    auto coordinator = openWatching();
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().contains(early));

    coordinator->watching().stopWatching(false);
    const QString later = dir.writeFile("source/later.txt", "l");
    coordinator->watching().startWatching();
    coordinator->watching().stopWatching(false); // the scan of that start must publish nothing
    EXPECT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    EXPECT_FALSE(coordinator->watching().pendingNewFilePaths().contains(later));
}

TEST_F(WatchingTest, WatchedFolderDeletedWhileOpenLosesNoCard)
{
    const QString file = dir.writeFile("source/sub/kept.txt", "k");
    const QString refId = addFileWithCard(file);
    auto coordinator = openWatching();

    ASSERT_TRUE(QDir(dir.filePath("source")).removeRecursively());
    ASSERT_TRUE(waitFor([&] { return refById(refId).status == FileRefRecord::Status::Missing; }));
    EXPECT_EQ(cardCount(), 1);

    // The folder comes back: new files are offered again. The new file may take the gone file's inode number; it is
    // still a new file, not the gone one found again.
    const QString back = dir.writeFile("source/back.txt", "b");
    EXPECT_TRUE(waitPending(coordinator, back));
    EXPECT_EQ(refById(refId).status, FileRefRecord::Status::Missing);
    EXPECT_EQ(refById(refId).currentPath, file);
}

TEST_F(WatchingTest, AFileWrittenWhileTheReconciliationReplacesTheWatcherIsOffered)
{
    // A file with a card was renamed while the space was closed: the start-up reconciliation follows it and
    // replaces the watcher. The seam writes a new file after the old watcher stopped and before the new one starts,
    // when no watch can see it.
    const QString before = dir.writeFile("source/a.txt", "a");
    const QString refId = addFileWithCard(before);
    const QString moved = dir.filePath("source/moved.txt");
    ASSERT_TRUE(QFile::rename(before, moved));

    std::shared_ptr<SessionCoordinator> coordinator;
    const QString arrived = dir.filePath("source/arrived.txt");
    int windows = 0;
    SessionCoordinator::Services services;
    services.clock = clock;
    services.betweenWatchers = [&] {
        ++windows;
        EXPECT_FALSE(coordinator->watching().watcher());
        // The walk of the first start is over: only what the replacement does can still find the file.
        EXPECT_TRUE(waitFor([&] {
            const TaskHandle walk = coordinator->watching().backfillScanFlow().task();
            return !walk || walk.isFinished();
        }));
        dir.writeFile("source/arrived.txt", "n");
    };
    coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
    coordinator->watching().startWatching();
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork() && coordinator->watching().watcher(); }));

    EXPECT_EQ(windows, 1);
    EXPECT_EQ(refById(refId).currentPath, moved);
    EXPECT_TRUE(waitPending(coordinator, arrived));
    // The followed file is a card, not a new file, whichever of the walk and the reconciliation came first.
    EXPECT_FALSE(coordinator->watching().pendingNewFilePaths().contains(moved));
    EXPECT_EQ(cardCount(), 1);
}

} // namespace
} // namespace zelvo::test
