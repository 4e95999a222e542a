// A run commits its items' rows and reference updates in groups. A run cut short between a group's renames and the
// commit of that group leaves files moved that no row records yet; start-up recovery must recognise each of them by
// identity and finish the plan, exactly as after a stop between one rename and its row.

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
#include "kit/plan/apply_error_presentation.h"
#include "kit/store/session_store.h"
#include "tests/support/fakes/fault_injecting_file_system.h"

#include "tests/support/scoped_environment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zelvo {
namespace {

using Status = PlanItemRecord::Status;

const QDateTime kNow(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);

/// `count` files in "src" and a plan that moves them: into new folders, renamed in place, into an existing folder.
class GroupScenario
{
public:
    explicit GroupScenario(int count)
    {
        QDir().mkpath(path(u"dst"));
        QStringList sources;
        for (int i = 0; i < count; ++i)
            sources.append(m_home.dir().writeFile(QStringLiteral("src/f%1.txt").arg(i), "file " + QByteArray::number(i)));
        auto queue = DatabaseQueue::open(databasePath());
        DatabaseManager::migrator().migrate(*queue);
        m_sessionId = SessionStore(queue).createSession(QStringLiteral("Group"), {path(u"src")}, kNow).id;
        FileRefStore store(queue, m_sessionId);
        store.setNativeMetaExtraction([](const QString &, FileType) { return std::nullopt; });
        const std::vector<FileRefRecord> refs = store.reuseOrCreateRefs(sources, FileRefStore::ImportScope::FilesOnly);
        for (int i = 0; i < int(refs.size()); ++i) {
            PlanBuilder::DraftItem item;
            item.fileRefId = refs[size_t(i)].id;
            item.fromPath = refs[size_t(i)].currentPath;
            switch (i % 3) {
            case 0:
                item.op = PlanItemRecord::Op::Move;
                item.toPath = path(u"dst") + QStringLiteral("/new-%1/f%1.txt").arg(i);
                break;
            case 1:
                item.op = PlanItemRecord::Op::Rename;
                item.toPath = path(u"src") + QStringLiteral("/renamed-%1.txt").arg(i);
                break;
            default:
                item.op = PlanItemRecord::Op::Move;
                item.toPath = path(u"dst") + QStringLiteral("/f%1.txt").arg(i);
                break;
            }
            m_draft.items.push_back(item);
        }
    }

    QString databasePath() const { return m_home.home() + QStringLiteral("/db.sqlite"); }
    QString path(QStringView relative) const { return m_home.home() + QLatin1Char('/') + relative.toString(); }
    const QString &sessionId() const { return m_sessionId; }
    const PlanBuilder::Draft &draft() const { return m_draft; }

private:
    test::TemporaryHome m_home;
    QString m_sessionId;
    PlanBuilder::Draft m_draft;
};

/// Runs `work` in a child process that ends right after its `stopAfter`-th rename. The engine's clock stands still,
/// so only the number of items closes a group.
void inChildUntilRename(const GroupScenario &scenario, int stopAfter, const std::function<void(ApplyEngine &)> &work)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            auto childQueue = DatabaseQueue::open(scenario.databasePath());
            auto fileSystem = std::make_shared<FaultInjectingFileSystem>();
            int renames = 0;
            fileSystem->afterCall = [&](FileSystem::Call call, const QString &, int result) {
                if (call == FileSystem::Call::RenameNoReplace && result == 0 && ++renames == stopAfter)
                    ::_exit(0);
            };
            ApplyEngine engine(childQueue, std::make_shared<SafeFileOperations>(fileSystem),
                               std::make_shared<ManualClock>(), std::make_shared<OwnFileOperations>());
            SessionStore(childQueue).beginApplying(scenario.sessionId());
            work(engine);
        } catch (...) {
            ::_exit(20);
        }
        ::_exit(10);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not stop at its rename";
}

/// Freezes the plan and runs it in a child process that ends right after its `stopAfter`-th rename. Returns the
/// plan id.
QString runInChildUntilRename(const GroupScenario &scenario, int stopAfter)
{
    auto queue = DatabaseQueue::open(scenario.databasePath());
    const QString planId = ApplyEngine(queue, std::make_shared<SafeFileOperations>())
                               .freeze(scenario.draft(), scenario.sessionId(), PlanRecord::Kind::Apply, kNow)
                               .id;
    queue.reset();
    inChildUntilRename(scenario, stopAfter,
                       [&](ApplyEngine &engine) { engine.execute(planId, std::nullopt, 0, kNow); });
    return planId;
}

std::vector<PlanItemRecord> itemsOf(const std::shared_ptr<DatabaseQueue> &queue, const QString &planId)
{
    return ApplyEngine(queue, std::make_shared<SafeFileOperations>()).items(planId);
}

bool sameFile(const FileRefRecord &ref, const QString &path)
{
    struct stat st = {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && ref.inode == qint64(st.st_ino)
        && ref.deviceID == qint64(st.st_dev);
}

/// After recovery: the first `moved` items done (recognised at their targets), the rest pending with their files
/// in place; every reference describes the file where it is.
void expectRecovered(const std::shared_ptr<DatabaseQueue> &queue, const QString &planId, int moved)
{
    const std::vector<PlanItemRecord> items = itemsOf(queue, planId);
    for (int i = 0; i < int(items.size()); ++i) {
        const PlanItemRecord &item = items[size_t(i)];
        SCOPED_TRACE("item " + std::to_string(i));
        const FileRefRecord ref = *queue->read([&](Database &db) { return FileRefRecord::fetchOne(db, item.fileRefId); });
        const bool isMoved = i < moved;
        EXPECT_EQ(item.status, isMoved ? Status::Done : Status::Pending);
        const QString where = isMoved ? item.toPath : item.fromPath;
        EXPECT_EQ(ref.currentPath, where);
        EXPECT_TRUE(sameFile(ref, where));
        EXPECT_FALSE(QFile::exists(isMoved ? item.fromPath : item.toPath));
    }
}

TEST(GroupKillTest, RenamesOfAGroupCutShortBeforeItsCommitAreFinishedByRecovery)
{
    constexpr int kItems = 12;
    for (int stopAfter = 1; stopAfter <= kItems; ++stopAfter) {
        SCOPED_TRACE("stopped after rename " + std::to_string(stopAfter));
        GroupScenario scenario(kItems);
        const QString planId = runInChildUntilRename(scenario, stopAfter);
        auto queue = DatabaseQueue::open(scenario.databasePath());

        // The whole plan is one group: no outcome was committed, although files moved.
        for (const PlanItemRecord &item : itemsOf(queue, planId))
            ASSERT_EQ(item.status, Status::Pending);

        ApplyEngine engine(queue, std::make_shared<SafeFileOperations>());
        const ApplyEngine::RecoveryReport recovered = engine.recoverInterruptedRuns(kNow);
        EXPECT_EQ(recovered.reactivatedSessionIds, QStringList{scenario.sessionId()});
        ASSERT_EQ(recovered.closedPlans.size(), 1u);
        EXPECT_EQ(recovered.closedPlans[0].done, stopAfter);
        EXPECT_EQ(recovered.closedPlans[0].finalStatus,
                  stopAfter == kItems ? PlanRecord::Status::Applied : PlanRecord::Status::Partial);
        expectRecovered(queue, planId, stopAfter);
        for (int i = 0; i < stopAfter; ++i)
            EXPECT_EQ(itemsOf(queue, planId)[size_t(i)].error,
                      ApplyErrorPresentation::storedText(ApplyErrorPresentation::Key::RecoveredAtDestination));

        if (stopAfter < kItems)
            EXPECT_EQ(engine.retryFailed(planId, 0, kNow).finalStatus, PlanRecord::Status::Applied);
        expectRecovered(queue, planId, kItems);
    }
}

// The same for a retry of a plan whose every item failed: the items it runs again are on record as pending while
// their renames wait in the open group, so recovery judges them as it judges a first run's.
TEST(GroupKillTest, RenamesOfARetryCutShortBeforeItsCommitAreFinishedByRecovery)
{
    constexpr int kItems = 12;
    for (int stopAfter = 1; stopAfter <= kItems; ++stopAfter) {
        SCOPED_TRACE("stopped after rename " + std::to_string(stopAfter));
        GroupScenario scenario(kItems);
        QString planId;
        {
            // Every source is away while the plan first runs: each item fails.
            const QString source = scenario.path(u"src");
            const QString aside = scenario.path(u"aside");
            ASSERT_TRUE(QDir().rename(source, aside));
            auto queue = DatabaseQueue::open(scenario.databasePath());
            ApplyEngine engine(queue, std::make_shared<SafeFileOperations>());
            planId = engine.freeze(scenario.draft(), scenario.sessionId(), PlanRecord::Kind::Apply, kNow).id;
            ASSERT_EQ(engine.execute(planId, std::nullopt, 0, kNow).failed, kItems);
            ASSERT_TRUE(QDir().rename(aside, source));
        }
        inChildUntilRename(scenario, stopAfter, [&](ApplyEngine &engine) { engine.retryFailed(planId, 0, kNow); });
        auto queue = DatabaseQueue::open(scenario.databasePath());

        ApplyEngine engine(queue, std::make_shared<SafeFileOperations>());
        const ApplyEngine::RecoveryReport recovered = engine.recoverInterruptedRuns(kNow);
        ASSERT_EQ(recovered.closedPlans.size(), 1u);
        EXPECT_EQ(recovered.closedPlans[0].done, stopAfter);
        expectRecovered(queue, planId, stopAfter);

        if (stopAfter < kItems)
            EXPECT_EQ(engine.retryFailed(planId, 0, kNow).finalStatus, PlanRecord::Status::Applied);
        expectRecovered(queue, planId, kItems);
    }
}

TEST(GroupKillTest, FullGroupsAreCommittedAndOnlyTheOpenOneIsJudged)
{
    constexpr int kItems = 300; // one full group of 256, then an open one
    constexpr int kStop = 280;
    GroupScenario scenario(kItems);
    const QString planId = runInChildUntilRename(scenario, kStop);
    auto queue = DatabaseQueue::open(scenario.databasePath());
    const std::vector<PlanItemRecord> before = itemsOf(queue, planId);
    for (int i = 0; i < kItems; ++i)
        ASSERT_EQ(before[size_t(i)].status, i < 256 ? Status::Done : Status::Pending) << "item " << i;

    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>());
    const ApplyEngine::RecoveryReport recovered = engine.recoverInterruptedRuns(kNow);
    ASSERT_EQ(recovered.closedPlans.size(), 1u);
    EXPECT_EQ(recovered.closedPlans[0].done, kStop);
    expectRecovered(queue, planId, kStop);
    EXPECT_EQ(engine.retryFailed(planId, 0, kNow).finalStatus, PlanRecord::Status::Applied);
    expectRecovered(queue, planId, kItems);
}

// With a write-ahead log the run's commits are relaxed (not synced): a process that dies keeps them all the same,
// since they are in the log; recovery then judges only the open group.
TEST(GroupKillTest, RelaxedCommitsInTheWriteAheadLogOutliveAKilledRun)
{
    constexpr int kItems = 300;
    constexpr int kStop = 280;
    GroupScenario scenario(kItems);
    ASSERT_TRUE(DatabaseQueue::open(scenario.databasePath())->useWriteAheadLog());
    const QString planId = runInChildUntilRename(scenario, kStop);
    auto queue = DatabaseQueue::open(scenario.databasePath());
    ASSERT_TRUE(queue->hasWriteAheadLog());
    const std::vector<PlanItemRecord> before = itemsOf(queue, planId);
    for (int i = 0; i < kItems; ++i)
        ASSERT_EQ(before[size_t(i)].status, i < 256 ? Status::Done : Status::Pending) << "item " << i;

    ApplyEngine engine(queue, std::make_shared<SafeFileOperations>());
    const ApplyEngine::RecoveryReport recovered = engine.recoverInterruptedRuns(kNow);
    ASSERT_EQ(recovered.closedPlans.size(), 1u);
    EXPECT_EQ(recovered.closedPlans[0].done, kStop);
    expectRecovered(queue, planId, kStop);
    EXPECT_EQ(engine.retryFailed(planId, 0, kNow).finalStatus, PlanRecord::Status::Applied);
    expectRecovered(queue, planId, kItems);
}

// Copies across volumes: the started mark of a copy must be on disk before the copy begins. A run marks the batch's
// following items bound for the same folder in that one synced commit, so a kill anywhere in a run of copies leaves
// items marked that never began; recovery must judge each of them by what is on disk, finish the copies that ended,
// and leave every other file where it was.
class CrossVolumeScenario
{
public:
    static constexpr int kItems = 6;

    CrossVolumeScenario()
    {
        QDir().mkpath(path(u"far"));
        QStringList sources;
        for (int i = 0; i < kItems; ++i)
            sources.append(m_home.dir().writeFile(QStringLiteral("src/c%1.txt").arg(i), QByteArray(100 + i, 'a' + char(i))));
        auto queue = DatabaseQueue::open(databasePath());
        DatabaseManager::migrator().migrate(*queue);
        m_sessionId = SessionStore(queue).createSession(QStringLiteral("Copies"), {path(u"src")}, kNow).id;
        FileRefStore store(queue, m_sessionId);
        store.setNativeMetaExtraction([](const QString &, FileType) { return std::nullopt; });
        for (const FileRefRecord &ref : store.reuseOrCreateRefs(sources, FileRefStore::ImportScope::FilesOnly)) {
            PlanBuilder::DraftItem item;
            item.fileRefId = ref.id;
            item.fromPath = ref.currentPath;
            item.op = PlanItemRecord::Op::Move;
            item.toPath = path(u"far") + QLatin1Char('/') + QFileInfo(ref.currentPath).fileName();
            m_draft.items.push_back(item);
        }
    }

    QString databasePath() const { return m_home.home() + QStringLiteral("/db.sqlite"); }
    QString path(QStringView relative) const { return m_home.home() + QLatin1Char('/') + relative.toString(); }
    const QString &sessionId() const { return m_sessionId; }
    const PlanBuilder::Draft &draft() const { return m_draft; }

    /// Every plain rename of a source is refused as another volume would refuse it, so each item copies.
    std::shared_ptr<FaultInjectingFileSystem> fileSystem() const
    {
        auto fileSystem = std::make_shared<FaultInjectingFileSystem>();
        const QString sources = path(u"src") + QLatin1Char('/');
        fileSystem->failCall(FileSystem::Call::RenameNoReplace, EXDEV, 0,
                             [sources](const QString &at) { return at.startsWith(sources); });
        return fileSystem;
    }

private:
    test::TemporaryHome m_home;
    QString m_sessionId;
    PlanBuilder::Draft m_draft;
};

/// Runs the copies in a child that ends right after its `stopAfter`-th call of kind `call`; returns the plan id.
QString runCopiesInChildUntil(const CrossVolumeScenario &scenario, FileSystem::Call call, int stopAfter)
{
    auto queue = DatabaseQueue::open(scenario.databasePath());
    const QString planId = ApplyEngine(queue, std::make_shared<SafeFileOperations>())
                               .freeze(scenario.draft(), scenario.sessionId(), PlanRecord::Kind::Apply, kNow)
                               .id;
    queue.reset();
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            auto childQueue = DatabaseQueue::open(scenario.databasePath());
            auto fileSystem = scenario.fileSystem();
            int calls = 0;
            fileSystem->afterCall = [&](FileSystem::Call made, const QString &, int result) {
                if (made == call && result == 0 && ++calls == stopAfter)
                    ::_exit(0);
            };
            ApplyEngine engine(childQueue, std::make_shared<SafeFileOperations>(fileSystem),
                               std::make_shared<ManualClock>(), std::make_shared<OwnFileOperations>());
            SessionStore(childQueue).beginApplying(scenario.sessionId());
            engine.execute(planId, std::nullopt, 0, kNow);
        } catch (...) {
            ::_exit(20);
        }
        ::_exit(10);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not stop at its call";
    return planId;
}

bool hasTemporaries(const QString &folder)
{
    return !QDir(folder).entryList({QStringLiteral(".zelvo-*")}, QDir::Files | QDir::Hidden).isEmpty();
}

TEST(GroupKillTest, CopiesMarkedTogetherAndCutShortAreJudgedOneByOne)
{
    // Stopped after a copy's data is written (the target not named yet), after its target is named, and after its
    // source is gone (the row not committed): for the first, a middle and the last item.
    struct Case
    {
        FileSystem::Call call;
        int stopAfter;
        int finished; // items whose file is at the target afterwards
    };
    const Case cases[] = {
        {FileSystem::Call::CopyFile, 1, 0}, {FileSystem::Call::Link, 1, 1},   {FileSystem::Call::Unlink, 1, 1},
        {FileSystem::Call::CopyFile, 4, 3}, {FileSystem::Call::Link, 4, 4},   {FileSystem::Call::CopyFile, 6, 5},
        {FileSystem::Call::Link, 6, 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("call " + std::to_string(int(c.call)) + " number " + std::to_string(c.stopAfter));
        CrossVolumeScenario scenario;
        const QString planId = runCopiesInChildUntil(scenario, c.call, c.stopAfter);
        auto queue = DatabaseQueue::open(scenario.databasePath());

        // The marks went ahead: items the run never reached carry one.
        const std::vector<PlanItemRecord> before = itemsOf(queue, planId);
        EXPECT_TRUE(before.back().executedAt.has_value()) << "the last item was not marked with the first";

        ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(scenario.fileSystem()));
        const ApplyEngine::RecoveryReport recovered = engine.recoverInterruptedRuns(kNow);
        ASSERT_EQ(recovered.closedPlans.size(), 1u);
        EXPECT_EQ(recovered.closedPlans[0].done, c.finished);
        expectRecovered(queue, planId, c.finished);
        EXPECT_FALSE(hasTemporaries(scenario.path(u"far")));

        if (c.finished < CrossVolumeScenario::kItems) {
            EXPECT_EQ(engine.retryFailed(planId, 0, kNow).finalStatus, PlanRecord::Status::Applied);
        }
        expectRecovered(queue, planId, CrossVolumeScenario::kItems);
    }
}

} // namespace
} // namespace zelvo
