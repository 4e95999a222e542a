// A run commits its items' rows and reference updates in groups. A run cut short between a group's renames and the
// commit of that group leaves files moved that no row records yet; start-up recovery must recognise each of them by
// identity and finish the plan, exactly as after a stop between one rename and its row.

#include "kit/apply/apply_engine.h"
#include "kit/base/clock.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/plan_item_record.h"
#include "kit/database/plan_record.h"
#include "kit/database/session_record.h"
#include "kit/fileops/fault_injecting_file_system.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/plan/apply_error_presentation.h"
#include "kit/store/session_store.h"

#include "tests/support/scoped_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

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

/// Freezes the plan and runs it in a child process that ends right after its `stopAfter`-th rename. The engine's
/// clock stands still, so only the number of items closes a group. Returns the plan id.
QString runInChildUntilRename(const GroupScenario &scenario, int stopAfter)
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
            auto fileSystem = std::make_shared<FaultInjectingFileSystem>();
            int renames = 0;
            fileSystem->afterCall = [&](FileSystem::Call call, const QString &, int result) {
                if (call == FileSystem::Call::RenameNoReplace && result == 0 && ++renames == stopAfter)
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
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not stop at its rename";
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

} // namespace
} // namespace zelvo
