#include "kit/fileref/session_watcher.h"

#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/session_record.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/store/session_store.h"
#include "tests/kit/fileref/batch_collector.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zelvo {
namespace {

using namespace std::chrono_literals;
using Change = SessionWatcher::Change;
using Outcome = FileRefStore::RefreshOutcome;

/// The change lists a watcher reports, with the questions the tests ask of them.
class ChangeCollector : public test::BatchCollector<Change>
{
public:
    bool waitForChange(const Change &change)
    {
        return waitFor([&](const std::vector<Change> &all) {
            return std::find(all.begin(), all.end(), change) != all.end();
        });
    }

    bool waitForNewFile(const QString &path)
    {
        return waitFor([&](const std::vector<Change> &all) { return newFiles(all).contains(path); });
    }

    std::vector<std::vector<Change>> calls() { return batches(); }

    static QStringList newFiles(const std::vector<Change> &changes)
    {
        QStringList paths;
        for (const Change &change : changes) {
            if (const auto *detected = std::get_if<SessionWatcher::NewFilesDetected>(&change))
                paths << detected->paths;
        }
        return paths;
    }
};

QByteArray overflowRecord()
{
    inotify_event header{};
    header.wd = -1;
    header.mask = IN_Q_OVERFLOW;
    return QByteArray(reinterpret_cast<const char *>(&header), sizeof header);
}

/// Sets a file's modification time well into the past, so that an edit in the test surely changes it.
void backdate(const QString &path)
{
    const timespec times[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
}

class SessionWatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DatabaseManager::migrator().migrate(*queue);
        source = dir.makeDir("source");
        sessionId = SessionStore(queue).createSession("Space", {source}, QDateTime::currentDateTimeUtc()).id;
    }

    std::vector<FileRefRecord> addRefs(const QStringList &paths)
    {
        return FileRefStore(queue, sessionId).reuseOrCreateRefs(paths, FileRefStore::ImportScope::FilesOnly);
    }

    /// A watcher over `watchPaths` (the source folder by default) following every reference of the space.
    std::unique_ptr<SessionWatcher> makeWatcher(QStringList watchPaths = {},
                                                FSEventsWatcher::Options options = FSEventsWatcher::Options())
    {
        if (watchPaths.isEmpty())
            watchPaths = {source};
        if (!options.ownOperations)
            options.ownOperations = own;
        const auto db = queue;
        const QString sid = sessionId;
        return std::make_unique<SessionWatcher>(
            queue, sessionId, QStringList{source}, watchPaths,
            [db, sid] {
                try {
                    return FileRefStore(db, sid).allRefs();
                } catch (...) {
                    return std::vector<FileRefRecord>();
                }
            },
            [this] { return ignored; }, [this] { return ignoredDirs; }, collector.handler(), options);
    }

    std::shared_ptr<DatabaseQueue> queue = DatabaseQueue::openInMemory();
    test::TempDir dir;
    QString source;
    QString sessionId;
    std::shared_ptr<OwnFileOperations> own = std::make_shared<OwnFileOperations>();
    QSet<QString> ignored;
    QSet<QString> ignoredDirs;
    ChangeCollector collector;
};

TEST_F(SessionWatcherTest, ReportsOnlyAdmittedNewFilesInSourceFolders)
{
    SessionStore(queue).setSourceFileTypes(sessionId, source, {FileType::Image});
    const QString elsewhere = dir.makeDir("elsewhere");
    ignored = {source + "/ignored.jpg"};
    ignoredDirs = {source + "/skip"};
    dir.makeDir("source/skip");
    auto watcher = makeWatcher({source, elsewhere});
    watcher->start();

    dir.writeFile("source/notes.txt", "not an image");
    dir.writeFile("source/.hidden.jpg", "h");
    dir.writeFile("source/partial.jpg.crdownload", "p");
    dir.writeFile("source/ignored.jpg", "i");
    dir.writeFile("source/skip/inside.jpg", "s");
    dir.makeDir("source/folder.jpg");
    dir.writeFile("elsewhere/outside.jpg", "o");
    // Last, so that every earlier event has been handled once this one is reported.
    const QString wanted = dir.writeFile("source/wanted.jpg", "w");
    ASSERT_TRUE(collector.waitForNewFile(wanted));

    EXPECT_EQ(ChangeCollector::newFiles(collector.all()), QStringList{wanted});
    for (const auto &call : collector.calls())
        EXPECT_FALSE(call.empty());
}

TEST_F(SessionWatcherTest, FollowsReferencedFilesChangedByOtherPrograms)
{
    const QString edited = dir.writeFile("source/edited.txt", "one");
    const QString touched = dir.writeFile("source/touched.txt", "t");
    const QString renamed = dir.writeFile("source/renamed.txt", "r");
    const QString deleted = dir.writeFile("source/deleted.txt", "d");
    for (const QString &path : {edited, touched, renamed, deleted})
        backdate(path);
    const auto refs = addRefs({edited, touched, renamed, deleted});
    ASSERT_EQ(refs.size(), 4u);
    auto watcher = makeWatcher();
    watcher->start();

    QFile file(edited);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("two");
    file.close();
    ASSERT_TRUE(collector.waitForChange(SessionWatcher::RefChanged{refs[0].id, Outcome::contentChanged()}));

    const QString newName = source + "/renamed-by-user.txt";
    ASSERT_TRUE(QFile::rename(renamed, newName));
    ASSERT_TRUE(collector.waitForChange(SessionWatcher::RefChanged{refs[2].id, Outcome::relocated(newName)}));

    ASSERT_TRUE(QFile::remove(deleted));
    ASSERT_TRUE(collector.waitForChange(SessionWatcher::RefChanged{refs[3].id, Outcome::missing()}));

    ASSERT_EQ(::chmod(QFile::encodeName(touched).constData(), 0600), 0);
    ASSERT_TRUE(collector.waitForChange(SessionWatcher::FileFactsInvalidated{}));

    // A followed file that moved is not a new file, and facts invalidation always comes last in its call.
    EXPECT_FALSE(ChangeCollector::newFiles(collector.all()).contains(newName));
    for (const auto &call : collector.calls()) {
        for (size_t i = 0; i + 1 < call.size(); ++i)
            EXPECT_FALSE(std::holds_alternative<SessionWatcher::FileFactsInvalidated>(call[i]));
    }
    EXPECT_EQ(FileRefStore(queue, sessionId).ref(refs[2].id).currentPath, newName);
}

TEST_F(SessionWatcherTest, FollowsReferencedFilesIntoOtherFoldersAndThroughRenamedFolders)
{
    const QString loose = dir.writeFile("source/loose.txt", "l");
    const QString nested = dir.writeFile("source/folder/nested.txt", "n");
    dir.makeDir("source/archive");
    const auto refs = addRefs({loose, nested});
    auto watcher = makeWatcher();
    watcher->start();

    // Neither lands directly in a source folder, where the inode search would look.
    const QString filed = source + "/archive/loose.txt";
    ASSERT_TRUE(QFile::rename(loose, filed));
    ASSERT_TRUE(collector.waitForChange(SessionWatcher::RefChanged{refs[0].id, Outcome::relocated(filed)}));

    ASSERT_TRUE(QDir(source).rename("folder", "folder-renamed"));
    const QString moved = source + "/folder-renamed/nested.txt";
    ASSERT_TRUE(collector.waitForChange(SessionWatcher::RefChanged{refs[1].id, Outcome::relocated(moved)}));
    EXPECT_FALSE(ChangeCollector::newFiles(collector.all()).contains(filed));
}

// The old path of a move reported before its new one (a file moved out of the watched folders and back into a
// subfolder, or the two halves of a rename read apart): the reference is missing for a moment, then follows the
// file that arrives with its identity, which is no new file.
TEST_F(SessionWatcherTest, AFileThatComesBackAfterItsOldPathWasReportedGoneIsFollowed)
{
    const QString loose = dir.writeFile("source/loose.txt", "l");
    dir.makeDir("source/archive");
    const QString outside = dir.makeDir("outside");
    const QString other = dir.writeFile("outside/other.txt", "o");
    const auto refs = addRefs({loose});
    auto watcher = makeWatcher();
    watcher->start();

    const QString away = outside + "/loose.txt";
    ASSERT_TRUE(QFile::rename(loose, away));
    ASSERT_TRUE(collector.waitForChange(SessionWatcher::RefChanged{refs[0].id, Outcome::missing()}));
    // Another file arriving first is new, whatever went missing.
    const QString stranger = source + "/archive/other.txt";
    ASSERT_TRUE(QFile::rename(other, stranger));
    ASSERT_TRUE(collector.waitForNewFile(stranger));

    const QString filed = source + "/archive/loose.txt";
    ASSERT_TRUE(QFile::rename(away, filed));
    ASSERT_TRUE(collector.waitForChange(SessionWatcher::RefChanged{refs[0].id, Outcome::relocated(filed)}));
    EXPECT_FALSE(ChangeCollector::newFiles(collector.all()).contains(filed));
    EXPECT_EQ(FileRefStore(queue, sessionId).ref(refs[0].id).currentPath, filed);
}

TEST_F(SessionWatcherTest, TheApplicationsOwnMovesAreNotReportedBack)
{
    const QString mine = dir.writeFile("source/mine.txt", "m");
    const auto refs = addRefs({mine});
    auto watcher = makeWatcher();
    watcher->start();

    const QString moved = source + "/moved-by-us.txt";
    own->recordMove(mine, moved);
    ASSERT_TRUE(QFile::rename(mine, moved));
    const QString sentinel = dir.writeFile("source/sentinel.txt", "s");
    ASSERT_TRUE(collector.waitForNewFile(sentinel));

    for (const Change &change : collector.all())
        EXPECT_FALSE(std::holds_alternative<SessionWatcher::RefChanged>(change));
    EXPECT_EQ(ChangeCollector::newFiles(collector.all()), QStringList{sentinel});
    // The reference was not refreshed: recording the move is the mover's business.
    EXPECT_EQ(FileRefStore(queue, sessionId).ref(refs[0].id).currentPath, mine);
}

TEST_F(SessionWatcherTest, LostEventsLeadToARescanInsteadOfLostFiles)
{
    // Both happen while nobody watches: only a rescan can find them. (The removal comes last, so that nothing
    // created afterwards can take over the removed file's inode.)
    const QString unseen = dir.writeFile("source/sub/unseen.txt", "u");
    const QString gone = dir.writeFile("source/gone.txt", "g");
    const auto refs = addRefs({gone});
    ASSERT_TRUE(QFile::remove(gone));

    auto watcher = makeWatcher();
    watcher->start();
    watcher->injectRawEvents(overflowRecord());

    ASSERT_TRUE(collector.waitForNewFile(unseen));
    EXPECT_TRUE(collector.waitForChange(SessionWatcher::RefChanged{refs[0].id, Outcome::missing()}));
}

TEST_F(SessionWatcherTest, FoldersBeyondTheWatchLimitAreRescannedForNewFiles)
{
    FSEventsWatcher::Options options;
    options.watchLimitForTesting = 1; // the source folder only
    options.unwatchedRescanInterval = 50ms;
    auto watcher = makeWatcher({}, options);
    watcher->start();

    dir.makeDir("source/deep");
    const QString late = dir.writeFile("source/deep/late.txt", "l");
    ASSERT_TRUE(collector.waitForNewFile(late));
}

TEST_F(SessionWatcherTest, StartsOnlyWithSomethingToWatchAndCanStartAgainAfterStop)
{
    SessionWatcher idle(queue, sessionId, {source}, {}, {}, {}, {}, collector.handler());
    idle.start();
    EXPECT_FALSE(idle.isRunning());
    idle.stop();

    auto watcher = makeWatcher();
    watcher->start();
    EXPECT_TRUE(watcher->isRunning());
    watcher->stop();
    EXPECT_FALSE(watcher->isRunning());
    watcher->stop();

    watcher->start();
    const QString after = dir.writeFile("source/after-restart.txt", "a");
    EXPECT_TRUE(collector.waitForNewFile(after));
}

TEST_F(SessionWatcherTest, EntriesRenamedOrDeletedAreReportedGoneAndFolderContentsNewUnderTheNewName)
{
    auto watcher = makeWatcher();
    watcher->start();
    const QString first = dir.writeFile("source/first.txt", "f");
    const QString doomed = dir.writeFile("source/doomed.txt", "d");
    ASSERT_TRUE(collector.waitForNewFile(first));
    ASSERT_TRUE(collector.waitForNewFile(doomed));

    const auto goneFiles = [](const std::vector<Change> &all) {
        QStringList files;
        for (const Change &change : all) {
            if (const auto *gone = std::get_if<SessionWatcher::EntriesGone>(&change))
                files << gone->files;
        }
        return files;
    };
    const auto goneFolders = [](const std::vector<Change> &all) {
        QStringList folders;
        for (const Change &change : all) {
            if (const auto *gone = std::get_if<SessionWatcher::EntriesGone>(&change))
                folders << gone->folders;
        }
        return folders;
    };

    const QString second = source + "/second.txt";
    ASSERT_TRUE(QFile::rename(first, second));
    ASSERT_TRUE(collector.waitForNewFile(second));
    ASSERT_TRUE(collector.waitFor([&](const std::vector<Change> &all) { return goneFiles(all).contains(first); }));

    ASSERT_TRUE(QFile::remove(doomed));
    ASSERT_TRUE(collector.waitFor([&](const std::vector<Change> &all) { return goneFiles(all).contains(doomed); }));

    // A folder made, filled and renamed before anything was handled: its files are new under the new name only.
    dir.makeDir("source/tmp");
    for (int i = 0; i < 10; ++i)
        dir.writeFile(QStringLiteral("source/tmp/t%1.txt").arg(i), "t");
    ASSERT_TRUE(QDir(source).rename("tmp", "kept"));
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(collector.waitForNewFile(source + QStringLiteral("/kept/t%1.txt").arg(i))) << i;
    EXPECT_TRUE(collector.waitFor([&](const std::vector<Change> &all) {
        return goneFolders(all).contains(source + "/tmp");
    }));
    // The one thing still present that was reported under a name it no longer has is covered by a gone report.
    EXPECT_FALSE(goneFiles(collector.all()).contains(second));
}

TEST_F(SessionWatcherTest, ARootReplacedByASymbolicLinkIsLostWithItsFiles)
{
    const QString kept = dir.writeFile("source/kept.txt", "the space's file");
    backdate(kept);
    const auto refs = addRefs({kept});
    // Another folder holding a file of the same name: looking through the link would take it for the space's file.
    const QString other = dir.makeDir("other");
    dir.writeFile("other/kept.txt", "another file");
    FSEventsWatcher::Options options;
    options.lostRootPollInterval = 20ms;
    auto watcher = makeWatcher({}, options);
    watcher->start();

    ASSERT_TRUE(QDir().rename(source, dir.filePath("source-old")));
    ASSERT_TRUE(QFile::link(other, source));
    ASSERT_TRUE(collector.waitForChange(SessionWatcher::RefChanged{refs[0].id, Outcome::missing()}));
    // Several looks at the lost root's path go by; the link never counts as the folder's return.
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(FileRefStore(queue, sessionId).ref(refs[0].id).status, FileRefRecord::Status::Missing);
    EXPECT_EQ(FileRefStore(queue, sessionId).ref(refs[0].id).currentPath, kept);

    // A real folder back at the path is watched again.
    ASSERT_TRUE(QFile::remove(source));
    const QString back = dir.writeFile("source/back.txt", "b");
    EXPECT_TRUE(collector.waitForNewFile(back));
}

} // namespace
} // namespace zelvo
