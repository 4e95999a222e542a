// Copies to a folder on another device: within a run, the first refused rename teaches the run that the pair of
// devices crosses, and the following items go straight to their copies. A run cut short after any call that changes
// the disk must leave every file at its source or at its target, once, and recovery must finish or undo each item
// by what is on disk, as when every item tried its rename.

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
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>

#include <sys/wait.h>
#include <unistd.h>

namespace zelvo {
namespace {

const QDateTime kOtherDeviceNow(QDate(2024, 6, 1), QTime(9, 0), Qt::UTC);

// Passes every call on to the real file system, but reports what lies below `folder` as another device, into which
// every rename fails with EXDEV, as a second volume behaves.
class OtherDeviceVolume final : public FileSystem
{
public:
    explicit OtherDeviceVolume(QString folder) : m_folder(std::move(folder) + QLatin1Char('/')) {}

    int stat(const QString &path, FileIdentity *out) override
    {
        const int result = m_real->stat(path, out);
        if (result == 0 && out && (path + QLatin1Char('/')).startsWith(m_folder))
            out->deviceID ^= 0x3c3c3c;
        return result;
    }
    int renameNoReplace(const QString &from, const QString &to) override
    {
        return to.startsWith(m_folder) != from.startsWith(m_folder) ? EXDEV : m_real->renameNoReplace(from, to);
    }
    int renameOverOwnPlaceholder(const QString &from, const QString &to) override
    {
        return m_real->renameOverOwnPlaceholder(from, to);
    }
    int link(const QString &from, const QString &to) override { return m_real->link(from, to); }
    int unlink(const QString &path) override { return m_real->unlink(path); }
    int makeDirectory(const QString &path) override { return m_real->makeDirectory(path); }
    int removeDirectory(const QString &path) override { return m_real->removeDirectory(path); }
    int createFile(const QString &path, const QByteArray &contents) override
    {
        return m_real->createFile(path, contents);
    }
    int copyFile(const QString &from, const QString &to) override { return m_real->copyFile(from, to); }
    int syncDirectory(const QString &path) override { return m_real->syncDirectory(path); }
    int readFile(const QString &path, QByteArray *out, qint64 limit) override
    {
        return m_real->readFile(path, out, limit);
    }

private:
    QString m_folder;
    std::shared_ptr<FileSystem> m_real = FileSystem::posix();
};

class OtherDeviceScenario
{
public:
    static constexpr int kItems = 5;

    OtherDeviceScenario()
    {
        QDir().mkpath(path(u"far"));
        QStringList sources;
        for (int i = 0; i < kItems; ++i)
            sources.append(m_home.dir().writeFile(QStringLiteral("src/d%1.txt").arg(i), contents(i)));
        auto queue = DatabaseQueue::open(databasePath());
        DatabaseManager::migrator().migrate(*queue);
        m_sessionId = SessionStore(queue).createSession(QStringLiteral("Far"), {path(u"src")}, kOtherDeviceNow).id;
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

    static QByteArray contents(int i) { return QByteArray(200 + i, char('k' + i)); }
    QString databasePath() const { return m_home.home() + QStringLiteral("/db.sqlite"); }
    QString path(QStringView relative) const { return m_home.home() + QLatin1Char('/') + relative.toString(); }
    const QString &sessionId() const { return m_sessionId; }
    const PlanBuilder::Draft &draft() const { return m_draft; }

    std::shared_ptr<FaultInjectingFileSystem> fileSystem() const
    {
        return std::make_shared<FaultInjectingFileSystem>(std::make_shared<OtherDeviceVolume>(path(u"far")));
    }

    QString freeze() const
    {
        auto queue = DatabaseQueue::open(databasePath());
        return ApplyEngine(queue, std::make_shared<SafeFileOperations>(fileSystem()))
            .freeze(m_draft, m_sessionId, PlanRecord::Kind::Apply, kOtherDeviceNow)
            .id;
    }

    /// Each file, with its contents, at its source or at its target; `once`: at exactly one of them, and no
    /// temporary left.
    void expectNoFileLost(bool once) const
    {
        for (int i = 0; i < kItems; ++i) {
            SCOPED_TRACE("file " + std::to_string(i));
            const QString source = path(u"src") + QStringLiteral("/d%1.txt").arg(i);
            const QString target = path(u"far") + QStringLiteral("/d%1.txt").arg(i);
            const bool atSource = QFileInfo::exists(source);
            const bool atTarget = QFileInfo::exists(target);
            EXPECT_TRUE(atSource || atTarget);
            if (once) {
                EXPECT_NE(atSource, atTarget);
            }
            for (const QString &at : {source, target}) {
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
    test::TemporaryHome m_home;
    QString m_sessionId;
    PlanBuilder::Draft m_draft;
};

/// Runs the plan in a child that ends right after its `stopAfter`-th call that changes the disk (0: never).
/// Returns how many such calls and renames the child made when it ran to its end.
std::pair<int, int> runOtherDeviceChild(const OtherDeviceScenario &scenario, const QString &planId, int stopAfter)
{
    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        return {-1, -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipeFds[0]);
        try {
            auto queue = DatabaseQueue::open(scenario.databasePath());
            auto fileSystem = scenario.fileSystem();
            int changes = 0;
            fileSystem->afterCall = [&](FileSystem::Call call, const QString &, int) {
                if (FaultInjectingFileSystem::changesDisk(call) && ++changes == stopAfter)
                    ::_exit(0);
            };
            ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(fileSystem),
                               std::make_shared<ManualClock>(), std::make_shared<OwnFileOperations>());
            SessionStore(queue).beginApplying(scenario.sessionId());
            engine.execute(planId, std::nullopt, 0, kOtherDeviceNow);
            const int counts[2] = {fileSystem->changingCallCount(),
                                   fileSystem->callCount(FileSystem::Call::RenameNoReplace)};
            if (::write(pipeFds[1], counts, sizeof counts) != sizeof counts)
                ::_exit(21);
        } catch (...) {
            ::_exit(20);
        }
        ::_exit(stopAfter == 0 ? 0 : 10);
    }
    ::close(pipeFds[1]);
    int counts[2] = {-1, -1};
    const bool read = ::read(pipeFds[0], counts, sizeof counts) == sizeof counts;
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not stop where it should";
    if (stopAfter == 0) {
        EXPECT_TRUE(read);
    }
    return {counts[0], counts[1]};
}

TEST(GroupKillTest, CopiesToAnotherDeviceCutShortAfterAnyChangeLoseNoFile)
{
    int changingCalls = 0;
    {
        OtherDeviceScenario scenario;
        const auto [changes, renames] = runOtherDeviceChild(scenario, scenario.freeze(), 0);
        changingCalls = changes;
        // Only the first item asked for a rename; the run knew the answer for the others.
        EXPECT_EQ(renames, 1);
        scenario.expectNoFileLost(true);
        for (int i = 0; i < OtherDeviceScenario::kItems; ++i)
            EXPECT_TRUE(QFileInfo::exists(scenario.path(u"far") + QStringLiteral("/d%1.txt").arg(i)));
    }
    ASSERT_GT(changingCalls, OtherDeviceScenario::kItems);
    for (int stopAfter = 1; stopAfter < changingCalls; ++stopAfter) {
        SCOPED_TRACE("stopped after change " + std::to_string(stopAfter));
        OtherDeviceScenario scenario;
        const QString planId = scenario.freeze();
        runOtherDeviceChild(scenario, planId, stopAfter);
        scenario.expectNoFileLost(false);

        auto queue = DatabaseQueue::open(scenario.databasePath());
        ApplyEngine engine(queue, std::make_shared<SafeFileOperations>(scenario.fileSystem()));
        const ApplyEngine::RecoveryReport recovered = engine.recoverInterruptedRuns(kOtherDeviceNow);
        ASSERT_EQ(recovered.closedPlans.size(), 1u);
        scenario.expectNoFileLost(true);
        // What recovery finished is done, the rest waits at its source; a retry moves it.
        for (const PlanItemRecord &item : engine.items(planId)) {
            const bool done = item.status == PlanItemRecord::Status::Done;
            EXPECT_EQ(QFileInfo::exists(item.toPath), done) << item.toPath.toStdString();
        }
        if (recovered.closedPlans[0].finalStatus != PlanRecord::Status::Applied) {
            EXPECT_EQ(engine.retryFailed(planId, 0, kOtherDeviceNow).finalStatus, PlanRecord::Status::Applied);
        }
        for (const PlanItemRecord &item : engine.items(planId))
            EXPECT_TRUE(QFileInfo::exists(item.toPath)) << item.toPath.toStdString();
        scenario.expectNoFileLost(true);
    }
}

} // namespace
} // namespace zelvo
