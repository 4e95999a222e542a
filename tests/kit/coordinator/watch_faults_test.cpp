// Watching on real folders when things go wrong: a watched folder made unreadable while the space is open, the
// inotify watch limit reached, a file that appears and disappears within one batch, and pending files that vanish
// before they are merged.

#include "watching_fixture.h"

#include <QMutex>
#include <QMutexLocker>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace zelvo::test {
namespace {

/// Collects the warnings logged while it exists.
class WarningLog
{
public:
    WarningLog()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&WarningLog::handle);
    }
    ~WarningLog()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    bool contains(const QString &text) const
    {
        QMutexLocker lock(&m_mutex);
        return std::any_of(m_lines.cbegin(), m_lines.cend(), [&](const QString &line) { return line.contains(text); });
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (WarningLog *log = s_current; log && type >= QtWarningMsg) {
            QMutexLocker lock(&log->m_mutex);
            log->m_lines.append(message);
        }
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, message);
    }

    static inline WarningLog *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QStringList m_lines;
};

/// One raw inotify record, as the kernel lays it out.
QByteArray rawRecord(int wd, quint32 mask, const QByteArray &name)
{
    inotify_event header{};
    header.wd = wd;
    header.mask = mask;
    header.len = quint32((name.size() + 1 + 15) / 16 * 16);
    QByteArray record(reinterpret_cast<const char *>(&header), sizeof header);
    QByteArray padded = name;
    padded.resize(header.len, '\0');
    return record + padded;
}

class WatchFaultsTest : public WatchingFixture
{
protected:
    std::shared_ptr<SessionCoordinator> openWatchingWith(SessionCoordinator::Services services)
    {
        services.clock = clock;
        auto coordinator = SessionCoordinator::create(queue, sessionId, at(0), std::move(services));
        coordinator->watching().startWatching();
        EXPECT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
        return coordinator;
    }
};

TEST_F(WatchFaultsTest, AWatchedFolderMadeUnreadableIsLoggedAndTheRestKeepsWorking)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder";
    const QString locked = dir.makeDir("source/locked");
    const QString kept = dir.writeFile("source/locked/kept.txt", "k");
    addFileWithCard(kept);
    dir.makeDir("source/free");
    auto coordinator = openWatching();
    ASSERT_TRUE(coordinator->watching().watcher());

    WarningLog log;
    ASSERT_EQ(::chmod(QFile::encodeName(locked).constData(), 0), 0);
    // Put back whatever happens, so the temporary folder can be removed.
    struct Restore
    {
        QString path;
        ~Restore() { ::chmod(QFile::encodeName(path).constData(), 0755); }
    } restoreLater{locked};

    EXPECT_TRUE(waitFor([&] { return log.contains(locked) && log.contains("cannot be read"); }));
    const QString fresh = dir.writeFile("source/free/new.txt", "n");
    EXPECT_TRUE(waitPending(coordinator, fresh));

    // Watching starts over (a source change): the unreadable folder is skipped with a word, nothing else is lost.
    coordinator->watching().sourceConfigurationDidChange();
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    const QString later = dir.writeFile("source/later.txt", "l");
    EXPECT_TRUE(waitPending(coordinator, later));
    EXPECT_EQ(cardCount(), 1);
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 1);
}

TEST_F(WatchFaultsTest, WithTheWatchLimitReachedUnwatchedFoldersAreStillRescannedForNewFiles)
{
    const QString deep = dir.makeDir("source/deep");
    const QString kept = dir.writeFile("source/deep/kept.txt", "k");
    addFileWithCard(kept);
    SessionCoordinator::Services services;
    services.watchStreamOptions.watchLimitForTesting = 1; // the source folder only
    services.watchStreamOptions.unwatchedRescanInterval = std::chrono::milliseconds(50);

    WarningLog log;
    auto coordinator = openWatchingWith(services);
    ASSERT_TRUE(coordinator->watching().watcher());
    EXPECT_TRUE(log.contains("inotify watch limit reached"));

    // The watched folder reports at once, the unwatched one through its periodic rescan.
    const QString top = dir.writeFile("source/top.txt", "t");
    EXPECT_TRUE(waitPending(coordinator, top));
    const QString late = dir.writeFile("source/deep/late.txt", "l");
    EXPECT_TRUE(waitPending(coordinator, late));
    EXPECT_FALSE(coordinator->watching().pendingNewFilePaths().contains(kept));
    EXPECT_EQ(cardCount(), 1);
}

TEST_F(WatchFaultsTest, AFileThatAppearsAndDisappearsWithinOneBatchIsNeitherPendingNorPlaced)
{
    auto coordinator = openWatching();
    ASSERT_TRUE(coordinator->watching().watcher());
    const QString real = dir.writeFile("source/real.txt", "r");
    ASSERT_TRUE(waitPending(coordinator, real));

    // One batch: the ghost is created and deleted, the real file touched again. The source folder is the stream's
    // first (and only) watch.
    const QString ghost = dir.filePath("source/ghost.txt");
    coordinator->watching().watcher()->injectRawEvents(rawRecord(1, IN_CREATE, "ghost.txt")
                                                       + rawRecord(1, IN_DELETE, "ghost.txt")
                                                       + rawRecord(1, IN_MODIFY, "real.txt"));
    const QString marker = dir.writeFile("source/marker.txt", "m");
    ASSERT_TRUE(waitPending(coordinator, marker));
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    EXPECT_EQ(coordinator->watching().pendingNewFilePaths(), (QSet<QString>{real, marker}));

    coordinator->watching().mergeNewFiles();
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    EXPECT_EQ(cardCount(), 2);
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
}

/// Pending files that vanish before the merge, for the immediate and the background merge.
class VanishedPendingTest : public WatchFaultsTest, public ::testing::WithParamInterface<int>
{
};

TEST_P(VanishedPendingTest, AreDroppedAndDoNotStopTheOthers)
{
    auto coordinator = open();
    const int count = GetParam();
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(dir.writeFile(QStringLiteral("source/f%1.txt").arg(i, 4, 10, QChar('0')), "x"));
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{paths}});
    ASSERT_EQ(coordinator->watching().pendingNewFilePaths().size(), count);
    ASSERT_TRUE(QFile::remove(paths[1]));
    ASSERT_TRUE(QFile::remove(paths.last()));

    coordinator->watching().mergeNewFiles();
    ASSERT_TRUE(waitFor([&] { return !coordinator->hasPendingWatchWork(); }));
    EXPECT_EQ(cardCount(), count - 2);
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), count - 2);
    EXPECT_TRUE(coordinator->watching().pendingNewFilePaths().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(ImmediateAndBackground, VanishedPendingTest, ::testing::Values(5, 220));

} // namespace
} // namespace zelvo::test
