// Moves to another volume whose copies are made durable together: the run copies each file without its own sync,
// syncs the volume once, names the copies, syncs their folder and only then removes the sources. A run cut short
// after any call, followed by a power loss that takes every copy not yet synced and every name not yet made durable,
// must leave each file whole at its source or at its target, and recovery must finish or undo each item.

#include "kit/apply/apply_engine.h"
#include "kit/base/clock.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/plan_item_record.h"
#include "kit/database/plan_record.h"
#include "kit/database/session_record.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/store/session_store.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "tests/support/scoped_environment.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvo {
namespace {

const QDateTime kPendingCopiesNow(QDate(2024, 7, 1), QTime(9, 0), Qt::UTC);

qint64 realInodeOf(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? qint64(info.st_ino) : -1;
}

// The real file system, with what lies below `folder` reported as another device that refuses renames from outside
// (EXDEV) and syncs copies together. It keeps what a power loss would take: copies whose data was not synced, and
// names made below `folder` since its last sync.
class SyncTrackingVolume final : public FileSystem
{
public:
    explicit SyncTrackingVolume(QString folder) : m_folder(std::move(folder) + QLatin1Char('/')) {}

    bool failVolumeSync = false;
    /// Whether the engine may call from several threads at once, as it may the real file system.
    bool concurrent = false;
    /// Called after each removal that succeeded, on the thread that made it.
    std::function<void(const QString &)> afterUnlink;
    /// Called after each copy left unsynced that succeeded.
    std::function<void()> afterUnsyncedCopy;

    /// Inodes (real ones) of the copies whose data is not durable.
    QSet<qint64> unsyncedInodes() const
    {
        const std::lock_guard lock(m_mutex);
        return m_unsynced;
    }
    /// Names below the folder that a power loss may take.
    QSet<QString> undurableNames() const
    {
        const std::lock_guard lock(m_mutex);
        return m_names;
    }

    int stat(const QString &path, FileIdentity *out) override
    {
        const int result = m_real->stat(path, out);
        if (result == 0 && out)
            markDevice(path, out);
        return result;
    }
    int renameNoReplace(const QString &from, const QString &to) override
    {
        if (inside(to) != inside(from))
            return EXDEV;
        return noteName(to, m_real->renameNoReplace(from, to));
    }
    int renameOverOwnPlaceholder(const QString &from, const QString &to) override
    {
        return noteName(to, m_real->renameOverOwnPlaceholder(from, to));
    }
    int link(const QString &from, const QString &to) override { return noteName(to, m_real->link(from, to)); }
    int unlink(const QString &path) override
    {
        const int result = m_real->unlink(path);
        if (result == 0 && afterUnlink)
            afterUnlink(path);
        return result;
    }
    bool takesConcurrentCalls() const override { return concurrent; }
    int makeDirectory(const QString &path) override { return noteName(path, m_real->makeDirectory(path)); }
    int removeDirectory(const QString &path) override { return m_real->removeDirectory(path); }
    int createFile(const QString &path, const QByteArray &contents) override
    {
        return noteName(path, m_real->createFile(path, contents));
    }
    int copyFile(const QString &from, const QString &to) override { return noteName(to, m_real->copyFile(from, to)); }
    int copyFileUnsynced(const QString &from, const QString &to, FileIdentity *copy) override
    {
        const int result = noteName(to, m_real->copyFileUnsynced(from, to, copy));
        if (result == 0) {
            markDevice(to, copy);
            {
                const std::lock_guard lock(m_mutex);
                m_unsynced.insert(realInodeOf(to));
            }
            if (afterUnsyncedCopy)
                afterUnsyncedCopy();
        }
        return result;
    }
    bool syncsCopiesTogether(const QString &) const override { return true; }
    int syncFile(const QString &path) override
    {
        const int result = m_real->syncFile(path);
        if (result == 0) {
            const std::lock_guard lock(m_mutex);
            m_unsynced.remove(realInodeOf(path));
        }
        return result;
    }
    int syncFileSystem(const QString &folder) override
    {
        if (failVolumeSync)
            return EIO;
        const int result = m_real->syncFileSystem(folder);
        // Only this volume's copies and names are made durable by its sync.
        if (result == 0 && inside(folder)) {
            const std::lock_guard lock(m_mutex);
            m_unsynced.clear();
            m_names.clear();
        }
        return result;
    }
    int syncDirectory(const QString &path) override
    {
        const int result = m_real->syncDirectory(path);
        if (result == 0) {
            const std::lock_guard lock(m_mutex);
            for (auto it = m_names.begin(); it != m_names.end();) {
                if (QFileInfo(*it).path() == path)
                    it = m_names.erase(it);
                else
                    ++it;
            }
        }
        return result;
    }
    int readFile(const QString &path, QByteArray *out, qint64 limit) override
    {
        return m_real->readFile(path, out, limit);
    }

private:
    bool inside(const QString &path) const { return (path + QLatin1Char('/')).startsWith(m_folder); }
    void markDevice(const QString &path, FileIdentity *out) const
    {
        if (out && inside(path))
            out->deviceID ^= 0x5a5a5a;
    }
    int noteName(const QString &path, int result)
    {
        if (result == 0 && inside(path)) {
            const std::lock_guard lock(m_mutex);
            m_names.insert(path);
        }
        return result;
    }

    QString m_folder;
    std::shared_ptr<FileSystem> m_real = FileSystem::posix();
    mutable std::mutex m_mutex;
    QSet<qint64> m_unsynced;
    QSet<QString> m_names;
};

class PendingCopiesScenario
{
public:
    static constexpr int kItems = 5;

    /// `withLocalMove`: after the moves to the other volume, one within the sources' volume.
    explicit PendingCopiesScenario(bool withLocalMove = false, int items = kItems) : m_items(items)
    {
        QDir().mkpath(path(u"far"));
        QDir().mkpath(path(u"src/near"));
        QStringList sources;
        for (int i = 0; i < m_items; ++i)
            sources.append(m_home.dir().writeFile(QStringLiteral("src/p%1.txt").arg(i), contents(i)));
        if (withLocalMove)
            sources.append(m_home.dir().writeFile(QStringLiteral("src/local.txt"), "local"));
        auto queue = DatabaseQueue::open(databasePath());
        DatabaseManager::migrator().migrate(*queue);
        m_sessionId
            = SessionStore(queue).createSession(QStringLiteral("Far"), {path(u"src")}, kPendingCopiesNow).id;
        FileRefStore store(queue, m_sessionId);
        store.setNativeMetaExtraction([](const QString &, FileType) { return std::nullopt; });
        for (const FileRefRecord &ref : store.reuseOrCreateRefs(sources, FileRefStore::ImportScope::FilesOnly)) {
            PlanBuilder::DraftItem item;
            item.fileRefId = ref.id;
            item.fromPath = ref.currentPath;
            item.op = PlanItemRecord::Op::Move;
            const bool local = QFileInfo(ref.currentPath).fileName() == QStringLiteral("local.txt");
            item.toPath = path(local ? u"src/near" : u"far") + QLatin1Char('/') + QFileInfo(ref.currentPath).fileName();
            m_draft.items.push_back(item);
        }
    }

    static QByteArray contents(int i) { return QByteArray(300 + i, char('q' + i)); }
    QString databasePath() const { return m_home.home() + QStringLiteral("/db.sqlite"); }
    QString path(QStringView relative) const { return m_home.home() + QLatin1Char('/') + relative.toString(); }
    QString source(int i) const { return path(u"src") + QStringLiteral("/p%1.txt").arg(i); }
    QString target(int i) const { return path(u"far") + QStringLiteral("/p%1.txt").arg(i); }
    const QString &sessionId() const { return m_sessionId; }

    std::shared_ptr<SyncTrackingVolume> volume(bool failVolumeSync) const
    {
        auto volume = std::make_shared<SyncTrackingVolume>(path(u"far"));
        volume->failVolumeSync = failVolumeSync;
        return volume;
    }

    QString freeze() const
    {
        auto queue = DatabaseQueue::open(databasePath());
        return ApplyEngine(queue, std::make_shared<SafeFileOperations>(volume(false)))
            .freeze(m_draft, m_sessionId, PlanRecord::Kind::Apply, kPendingCopiesNow)
            .id;
    }

    /// What a power loss would do: copies whose data was not synced lose it, names not made durable go.
    void losePower(const QSet<qint64> &unsynced, const QStringList &undurable) const
    {
        QDirIterator it(path(u"far"), QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            const QString found = it.next();
            if (unsynced.contains(realInodeOf(found)))
                QFile(found).resize(0);
        }
        for (const QString &name : undurable)
            QFile::remove(name);
    }

    /// Each file, with its contents, at its source or at its target; `once`: at exactly one of them, and no
    /// temporary left.
    void expectNoFileLost(bool once) const
    {
        for (int i = 0; i < m_items; ++i) {
            SCOPED_TRACE("file " + std::to_string(i));
            const bool atSource = QFileInfo::exists(source(i));
            const bool atTarget = QFileInfo::exists(target(i));
            EXPECT_TRUE(atSource || atTarget);
            if (once) {
                EXPECT_NE(atSource, atTarget);
            }
            for (const QString &at : {source(i), target(i)}) {
                QFile file(at);
                if (file.open(QIODevice::ReadOnly)) {
                    EXPECT_EQ(file.readAll(), contents(i)) << at.toStdString();
                }
            }
        }
        if (once) {
            EXPECT_TRUE(
                QDir(path(u"far")).entryList({QStringLiteral(".zelvo-*")}, QDir::Files | QDir::Hidden).isEmpty());
        }
    }

private:
    int m_items = kItems;
    test::TemporaryHome m_home;
    QString m_sessionId;
    PlanBuilder::Draft m_draft;
};

bool stopsRun(FileSystem::Call call)
{
    return call != FileSystem::Call::Stat && call != FileSystem::Call::ReadFile;
}

struct PendingCopiesRunCounts
{
    int calls = -1;
    int volumeSyncs = -1;
    int fileSyncs = -1;
};

/// Runs the plan in a child that ends right after its `stopAfter`-th call other than a look (0: never), leaving in
/// the home what a power loss at that moment would take. Returns the child's counts when it ran to its end.
PendingCopiesRunCounts runPendingCopiesChild(const PendingCopiesScenario &scenario, const QString &planId,
                                             int stopAfter, bool failVolumeSync)
{
    const QString lossFile = scenario.path(u"loss");
    QFile::remove(lossFile);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        try {
            auto queue = DatabaseQueue::open(scenario.databasePath());
            auto volume = scenario.volume(failVolumeSync);
            auto fileSystem = std::make_shared<FaultInjectingFileSystem>(volume);
            int calls = 0;
            fileSystem->afterCall = [&](FileSystem::Call call, const QString &, int) {
                if (!stopsRun(call) || ++calls != stopAfter)
                    return;
                QFile loss(lossFile);
                if (!loss.open(QIODevice::WriteOnly))
                    ::_exit(22);
                for (const qint64 inode : volume->unsyncedInodes())
                    loss.write("inode " + QByteArray::number(inode) + '\n');
                for (const QString &name : volume->undurableNames())
                    loss.write("name " + QFile::encodeName(name) + '\n');
                loss.close();
                ::_exit(0);
            };
            ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(fileSystem),
                               std::make_shared<ManualClock>(), std::make_shared<OwnFileOperations>());
            SessionStore(queue).beginApplying(scenario.sessionId());
            engine.execute(planId, std::nullopt, 0, kPendingCopiesNow);
            const int counts[3] = {calls, fileSystem->callCount(FileSystem::Call::SyncFileSystem),
                                   fileSystem->callCount(FileSystem::Call::SyncFile)};
            if (::write(pipeFds[1], counts, sizeof counts) != sizeof counts)
                ::_exit(21);
        } catch (...) {
            ::_exit(20);
        }
        ::_exit(stopAfter == 0 ? 0 : 10);
    }
    ::close(pipeFds[1]);
    int counts[3] = {-1, -1, -1};
    const bool read = ::read(pipeFds[0], counts, sizeof counts) == sizeof counts;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not stop where it should";
    if (stopAfter == 0) {
        EXPECT_TRUE(read);
    }
    return {counts[0], counts[1], counts[2]};
}

/// `keepNames`: the power loss keeps every name made (a file system may commit names before data), else it takes
/// those not made durable.
void losePowerAsRecorded(const PendingCopiesScenario &scenario, bool keepNames)
{
    QFile loss(scenario.path(u"loss"));
    ASSERT_TRUE(loss.open(QIODevice::ReadOnly));
    QSet<qint64> inodes;
    QStringList names;
    for (const QByteArray &line : loss.readAll().split('\n')) {
        if (line.startsWith("inode "))
            inodes.insert(line.mid(6).toLongLong());
        else if (line.startsWith("name ") && !keepNames)
            names.append(QFile::decodeName(line.mid(5)));
    }
    scenario.losePower(inodes, names);
}

TEST(GroupKillTest, CopiesSyncedTogetherSurviveAStopAndAPowerLossAfterAnyCall)
{
    struct Variant
    {
        bool failVolumeSync;
        bool keepNames;
    };
    for (const Variant variant : {Variant{false, true}, Variant{false, false}, Variant{true, false}}) {
        const bool failVolumeSync = variant.failVolumeSync;
        SCOPED_TRACE(failVolumeSync ? "the volume's sync fails: copies synced one by one" : "one volume sync");
        SCOPED_TRACE(variant.keepNames ? "the power loss keeps every name" : "the power loss takes undurable names");
        int calls = 0;
        {
            PendingCopiesScenario scenario;
            const PendingCopiesRunCounts counts
                = runPendingCopiesChild(scenario, scenario.freeze(), 0, failVolumeSync);
            calls = counts.calls;
            // The first copy learns that the volumes differ and goes alone; the others are synced together.
            EXPECT_EQ(counts.volumeSyncs, 1);
            EXPECT_EQ(counts.fileSyncs, failVolumeSync ? PendingCopiesScenario::kItems - 1 : 0);
            scenario.expectNoFileLost(true);
            for (int i = 0; i < PendingCopiesScenario::kItems; ++i)
                EXPECT_TRUE(QFileInfo::exists(scenario.target(i)));
        }
        ASSERT_GT(calls, PendingCopiesScenario::kItems);
        for (int stopAfter = 1; stopAfter < calls; ++stopAfter) {
            SCOPED_TRACE("stopped after call " + std::to_string(stopAfter));
            PendingCopiesScenario scenario;
            const QString planId = scenario.freeze();
            runPendingCopiesChild(scenario, planId, stopAfter, failVolumeSync);
            losePowerAsRecorded(scenario, variant.keepNames);
            scenario.expectNoFileLost(false);

            auto queue = DatabaseQueue::open(scenario.databasePath());
            ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(scenario.volume(failVolumeSync)));
            const ApplyEngine::RecoveryReport recovered = engine.recoverInterruptedRuns(kPendingCopiesNow);
            ASSERT_EQ(recovered.closedPlans.size(), 1u);
            scenario.expectNoFileLost(true);
            for (const PlanItemRecord &item : engine.items(planId)) {
                const bool done = item.status == PlanItemRecord::Status::Done;
                EXPECT_EQ(QFileInfo::exists(item.toPath), done) << item.toPath.toStdString();
            }
            if (recovered.closedPlans[0].finalStatus != PlanRecord::Status::Applied) {
                EXPECT_EQ(engine.retryFailed(planId, 0, kPendingCopiesNow).finalStatus, PlanRecord::Status::Applied);
            }
            scenario.expectNoFileLost(true);
            for (int i = 0; i < PendingCopiesScenario::kItems; ++i)
                EXPECT_TRUE(QFileInfo::exists(scenario.target(i)));
        }
    }
}

// A batch large enough to remove its sources on several threads, stopped after any of its removals while the other
// threads are at theirs: recovery finds each file whole at its source or its target and finishes every item.
TEST(GroupKillTest, SourcesRemovedOnSeveralThreadsSurviveAStopAfterAnyRemoval)
{
    constexpr int kMoves = 40;
    for (const int stopAfter : {1, 2, 17, 39, 40, 60}) {
        SCOPED_TRACE("stopped after removal " + std::to_string(stopAfter));
        PendingCopiesScenario scenario(false, kMoves);
        const QString planId = scenario.freeze();
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                auto queue = DatabaseQueue::open(scenario.databasePath());
                auto volume = scenario.volume(false);
                volume->concurrent = true;
                std::atomic<int> removals{0};
                volume->afterUnlink = [&](const QString &) {
                    if (++removals == stopAfter)
                        ::_exit(0);
                };
                ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(volume), std::make_shared<ManualClock>(),
                                   std::make_shared<OwnFileOperations>());
                SessionStore(queue).beginApplying(scenario.sessionId());
                engine.execute(planId, std::nullopt, 0, kPendingCopiesNow);
            } catch (...) {
                ::_exit(20);
            }
            ::_exit(10);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not stop where it should";
        scenario.expectNoFileLost(false);

        auto queue = DatabaseQueue::open(scenario.databasePath());
        ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(scenario.volume(false)));
        const ApplyEngine::RecoveryReport recovered = engine.recoverInterruptedRuns(kPendingCopiesNow);
        ASSERT_EQ(recovered.closedPlans.size(), 1u);
        scenario.expectNoFileLost(true);
        for (const PlanItemRecord &item : engine.items(planId)) {
            const bool done = item.status == PlanItemRecord::Status::Done;
            EXPECT_EQ(QFileInfo::exists(item.toPath), done) << item.toPath.toStdString();
        }
        if (recovered.closedPlans[0].finalStatus != PlanRecord::Status::Applied) {
            EXPECT_EQ(engine.retryFailed(planId, 0, kPendingCopiesNow).finalStatus, PlanRecord::Status::Applied);
        }
        scenario.expectNoFileLost(true);
        for (int i = 0; i < kMoves; ++i)
            EXPECT_TRUE(QFileInfo::exists(scenario.target(i)));
    }
}

TEST(GroupKillTest, ACopyThatCannotBeSyncedKeepsItsSourceAndLeavesNothingAtItsTarget)
{
    // The local move after the copies has them finished first; their failure stops the run before it.
    PendingCopiesScenario scenario(true);
    const QString planId = scenario.freeze();
    auto volume = scenario.volume(true);
    auto fileSystem = std::make_shared<FaultInjectingFileSystem>(volume);
    // The third file's copy, known by its size: each file has its own.
    fileSystem->failCall(FileSystem::Call::SyncFile, EIO, 0, [&](const QString &path) {
        return path.startsWith(scenario.path(u"far") + QStringLiteral("/.zelvo-"))
            && QFileInfo(path).size() == PendingCopiesScenario::contents(2).size();
    });
    auto queue = DatabaseQueue::open(scenario.databasePath());
    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(fileSystem), std::make_shared<ManualClock>(),
                       std::make_shared<OwnFileOperations>());
    SessionStore(queue).beginApplying(scenario.sessionId());
    const ApplyEngine::ExecutionReport report = engine.execute(planId, std::nullopt, 0, kPendingCopiesNow);
    EXPECT_EQ(report.finalStatus, PlanRecord::Status::Partial);

    EXPECT_EQ(report.pending, 1);
    const std::vector<PlanItemRecord> items = engine.items(planId);
    ASSERT_EQ(items.size(), size_t(PendingCopiesScenario::kItems) + 1);
    EXPECT_EQ(items.back().status, PlanItemRecord::Status::Pending);
    EXPECT_TRUE(QFileInfo::exists(scenario.path(u"src/local.txt")));
    EXPECT_FALSE(QFileInfo::exists(scenario.path(u"src/near/local.txt")));
    for (int i = 0; i < PendingCopiesScenario::kItems; ++i) {
        SCOPED_TRACE("item " + std::to_string(i));
        const PlanItemRecord &item = items[size_t(i)];
        if (i == 2) {
            EXPECT_EQ(item.status, PlanItemRecord::Status::Failed);
            EXPECT_EQ(item.error.value_or(QString()), fileErrorDescription(EIO));
            EXPECT_TRUE(QFileInfo::exists(scenario.source(i)));
            EXPECT_FALSE(QFileInfo::exists(scenario.target(i)));
        } else {
            // The others of the group were synced one by one and finished.
            EXPECT_EQ(item.status, PlanItemRecord::Status::Done);
            EXPECT_FALSE(QFileInfo::exists(scenario.source(i)));
        }
    }
    // Nothing the run left behind waits for a sync.
    const QSet<qint64> unsynced = volume->unsyncedInodes();
    QDirIterator it(scenario.path(u"far"), QDir::Files | QDir::Hidden);
    while (it.hasNext()) {
        const QString found = it.next();
        EXPECT_FALSE(unsynced.contains(realInodeOf(found))) << found.toStdString();
    }
    scenario.expectNoFileLost(true);
}

// A batch of more copies than a group of rows holds waits for one sync of its volume, and each of its sources goes
// only once its copy's data and name are durable; stopped anywhere in it, with a power loss, no file is lost.
TEST(GroupKillTest, ABatchLargerThanAGroupRemovesEachSourceOnlyAfterItsCopyIsDurable)
{
    // More than a group of rows holds (256).
    constexpr int kMoves = 300;
    {
        PendingCopiesScenario scenario(false, kMoves);
        const QString planId = scenario.freeze();
        auto volume = scenario.volume(false);
        volume->concurrent = true;
        std::mutex mutex;
        QStringList early;
        int removedSources = 0;
        const QString sources = scenario.path(u"src") + QLatin1Char('/');
        volume->afterUnlink = [&](const QString &path) {
            if (!path.startsWith(sources))
                return;
            const QString target = scenario.path(u"far") + QLatin1Char('/') + QFileInfo(path).fileName();
            const bool durable = QFileInfo::exists(target) && !volume->unsyncedInodes().contains(realInodeOf(target))
                && !volume->undurableNames().contains(target);
            const std::lock_guard lock(mutex);
            ++removedSources;
            if (!durable)
                early.append(path);
        };
        auto fileSystem = std::make_shared<FaultInjectingFileSystem>(volume);
        auto queue = DatabaseQueue::open(scenario.databasePath());
        ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(fileSystem), std::make_shared<ManualClock>(),
                           std::make_shared<OwnFileOperations>());
        SessionStore(queue).beginApplying(scenario.sessionId());
        const ApplyEngine::ExecutionReport report = engine.execute(planId, std::nullopt, 0, kPendingCopiesNow);
        EXPECT_EQ(report.finalStatus, PlanRecord::Status::Applied);
        EXPECT_EQ(report.done, kMoves);
        // The first copy goes alone; all the others wait for one sync.
        EXPECT_EQ(fileSystem->callCount(FileSystem::Call::SyncFileSystem), 1);
        EXPECT_EQ(removedSources, kMoves);
        EXPECT_EQ(early, QStringList());
        scenario.expectNoFileLost(true);
    }

    int calls = 0;
    {
        PendingCopiesScenario scenario(false, kMoves);
        calls = runPendingCopiesChild(scenario, scenario.freeze(), 0, false).calls;
    }
    ASSERT_GT(calls, kMoves);
    // Stops spread over the copies, the volume's sync, the names, the folder's sync and the removals.
    for (int sixth = 1; sixth < 6; ++sixth) {
        const int stopAfter = calls * sixth / 6;
        SCOPED_TRACE("stopped after call " + std::to_string(stopAfter) + " of " + std::to_string(calls));
        PendingCopiesScenario scenario(false, kMoves);
        const QString planId = scenario.freeze();
        runPendingCopiesChild(scenario, planId, stopAfter, false);
        losePowerAsRecorded(scenario, false);
        scenario.expectNoFileLost(false);

        auto queue = DatabaseQueue::open(scenario.databasePath());
        ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(scenario.volume(false)));
        const ApplyEngine::RecoveryReport recovered = engine.recoverInterruptedRuns(kPendingCopiesNow);
        ASSERT_EQ(recovered.closedPlans.size(), 1u);
        scenario.expectNoFileLost(true);
        if (recovered.closedPlans[0].finalStatus != PlanRecord::Status::Applied) {
            EXPECT_EQ(engine.retryFailed(planId, 0, kPendingCopiesNow).finalStatus, PlanRecord::Status::Applied);
        }
        scenario.expectNoFileLost(true);
        for (int i = 0; i < kMoves; ++i)
            EXPECT_TRUE(QFileInfo::exists(scenario.target(i)));
    }
}

// Batches of a few moves (the engine's clock moves 400 ms with each copy): each batch's sources are removed while the
// next batch copies, and still each source goes only once its copy's data and name are durable.
TEST(GroupKillTest, SourcesRemovedWhileTheNextBatchCopiesGoOnlyAfterTheirCopiesAreDurable)
{
    constexpr int kMoves = 40;
    PendingCopiesScenario scenario(false, kMoves);
    const QString planId = scenario.freeze();
    auto volume = scenario.volume(false);
    volume->concurrent = true;
    auto clock = std::make_shared<ManualClock>();
    // The first removal of a batch waits for a copy made after it began (or, should the run wait for the removals
    // instead, for a long while, which the test then reports): the next batch copies while this one's sources go.
    // The first move goes alone, before the run knows its moves cross volumes: its removal is not one of a batch.
    std::mutex copiedMutex;
    std::condition_variable copied;
    int copies = 0;
    volume->afterUnsyncedCopy = [&] {
        clock->advance(std::chrono::milliseconds(400));
        const std::lock_guard lock(copiedMutex);
        ++copies;
        copied.notify_all();
    };
    std::atomic<bool> overlapped{false};
    std::atomic<int> removalsSeen{0};
    std::mutex mutex;
    QStringList early;
    int removedSources = 0;
    const QString sources = scenario.path(u"src") + QLatin1Char('/');
    volume->afterUnlink = [&](const QString &path) {
        if (!path.startsWith(sources))
            return;
        if (++removalsSeen == 2) {
            std::unique_lock lock(copiedMutex);
            const int before = copies;
            overlapped = copied.wait_for(lock, std::chrono::seconds(20), [&] { return copies > before; });
        }
        const QString target = scenario.path(u"far") + QLatin1Char('/') + QFileInfo(path).fileName();
        const bool durable = QFileInfo::exists(target) && !volume->unsyncedInodes().contains(realInodeOf(target))
            && !volume->undurableNames().contains(target);
        const std::lock_guard lock(mutex);
        ++removedSources;
        if (!durable)
            early.append(path);
    };
    auto queue = DatabaseQueue::open(scenario.databasePath());
    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(volume), clock,
                       std::make_shared<OwnFileOperations>());
    SessionStore(queue).beginApplying(scenario.sessionId());
    const ApplyEngine::ExecutionReport report = engine.execute(planId, std::nullopt, 0, kPendingCopiesNow);
    EXPECT_EQ(report.finalStatus, PlanRecord::Status::Applied);
    EXPECT_EQ(report.done, kMoves);
    EXPECT_EQ(removedSources, kMoves);
    EXPECT_EQ(early, QStringList()) << "sources removed before their copies were durable";
    EXPECT_TRUE(overlapped) << "the run waited for a batch's removals before copying the next";
    scenario.expectNoFileLost(true);
}

// The same run stopped after any removal, with batches whose sources go while the next ones copy: recovery finds every
// file once, and a retry finishes what recovery left.
TEST(GroupKillTest, SourcesRemovedWhileTheNextBatchCopiesSurviveAStopAfterAnyRemoval)
{
    constexpr int kMoves = 40;
    for (const int stopAfter : {1, 4, 17, 39, 40, 60}) {
        SCOPED_TRACE("stopped after removal " + std::to_string(stopAfter));
        PendingCopiesScenario scenario(false, kMoves);
        const QString planId = scenario.freeze();
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                auto queue = DatabaseQueue::open(scenario.databasePath());
                auto volume = scenario.volume(false);
                volume->concurrent = true;
                auto clock = std::make_shared<ManualClock>();
                volume->afterUnsyncedCopy = [&] { clock->advance(std::chrono::milliseconds(400)); };
                std::atomic<int> removals{0};
                volume->afterUnlink = [&](const QString &) {
                    if (++removals == stopAfter)
                        ::_exit(0);
                };
                ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(volume), clock,
                                   std::make_shared<OwnFileOperations>());
                SessionStore(queue).beginApplying(scenario.sessionId());
                engine.execute(planId, std::nullopt, 0, kPendingCopiesNow);
            } catch (...) {
                ::_exit(20);
            }
            ::_exit(10);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not stop where it should";
        scenario.expectNoFileLost(false);

        auto queue = DatabaseQueue::open(scenario.databasePath());
        ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(scenario.volume(false)));
        const ApplyEngine::RecoveryReport recovered = engine.recoverInterruptedRuns(kPendingCopiesNow);
        ASSERT_EQ(recovered.closedPlans.size(), 1u);
        scenario.expectNoFileLost(true);
        for (const PlanItemRecord &item : engine.items(planId)) {
            const bool done = item.status == PlanItemRecord::Status::Done;
            EXPECT_EQ(QFileInfo::exists(item.toPath), done) << item.toPath.toStdString();
        }
        if (recovered.closedPlans[0].finalStatus != PlanRecord::Status::Applied) {
            EXPECT_EQ(engine.retryFailed(planId, 0, kPendingCopiesNow).finalStatus, PlanRecord::Status::Applied);
        }
        scenario.expectNoFileLost(true);
        for (int i = 0; i < kMoves; ++i)
            EXPECT_TRUE(QFileInfo::exists(scenario.target(i)));
    }
}

} // namespace
} // namespace zelvo
