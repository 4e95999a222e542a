// Undo, retry and rollback of applied plans through the coordinator, against a database file and real files.

#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/kit/coordinator/audit_testing.h"
#include "tests/support/off_gui_thread.h"

#include "kit/apply/apply_engine.h"
#include "kit/base/named_pools.h"
#include "kit/database/database.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/database/audit_log_record.h"
#include "kit/database/plan_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/planner/plan_builder.h"
#include "tests/support/fakes/fault_injecting_file_system.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>

#include <atomic>
#include <future>

#include "tests/support/held_pool.h"
#include "tests/support/statements_by_thread.h"
#include "tests/support/temp_dir.h"

namespace zelvo::test {
namespace {

using Status = PlanRecord::Status;

class AppliedPlanTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        queue = DatabaseQueue::open(dbDir.filePath("db.sqlite"));
        CoordinatorFixture::SetUp();
        coordinator = open();
    }
    void TearDown() override
    {
        coordinator.reset();
        CoordinatorFixture::TearDown();
    }

    /// A file below the work folder with a reference of the space.
    QString file(const QString &relative, const QByteArray &contents, QString *path)
    {
        *path = work.writeFile(relative, contents);
        FileRefStore store(queue, sessionId);
        store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
        return store.reuseOrCreateRefs(QStringList{*path}, FileRefStore::ImportScope::FilesAndDirectories).at(0).id;
    }

    /// Freezes and runs a plan that moves each (reference, from, to); answers its id.
    QString applyMoves(const QList<std::tuple<QString, QString, QString>> &moves)
    {
        PlanBuilder::Draft draft;
        for (const auto &[refId, from, to] : moves) {
            PlanBuilder::DraftItem item;
            item.fileRefId = refId;
            item.op = PlanItemRecord::Op::Move;
            item.fromPath = from;
            item.toPath = to;
            draft.items.push_back(item);
        }
        // Off the GUI thread, as the application runs the engine.
        ApplyEngine &engine = coordinator->context().applyEngine();
        return offGuiThread([&] {
            const PlanRecord plan = engine.freeze(draft, sessionId, PlanRecord::Kind::Apply, at(1));
            engine.execute(plan.id, std::nullopt, 0, at(2));
            return plan.id;
        });
    }

    /// The engine works on the coordinator's apply runner: these wait for the task.
    std::optional<ApplyEngine::ExecutionReport> undoLastApply() { return QCoro::waitFor(coordinator->audit().undoLastApply()); }
    void revertLastFileMove() { QCoro::waitFor(coordinator->audit().revertLastFileMove()); }

    Status statusOf(const QString &planId) const
    {
        return queue->read([&](Database &db) { return PlanRecord::fetchOne(db, planId)->status; });
    }
    qint64 undoPlanCount() const
    {
        return queue->read([&](Database &db) {
            return db.fetchScalar("SELECT COUNT(*) FROM plans WHERE kind = 'undo'")->toInt64();
        });
    }
    static std::optional<QByteArray> contentsOf(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return f.readAll();
    }

    /// Two files moved into "d" by one plan; the second one's old place is then taken, so its undo fails.
    QString appliedPlanWithBlockedUndo(QString &a, QString &b, QString &squatter)
    {
        const QString aRef = file("a.txt", "a", &a);
        const QString bRef = file("b.txt", "b", &b);
        const QString planId =
            applyMoves({{aRef, a, work.filePath("d/a.txt")}, {bRef, b, work.filePath("d/b.txt")}});
        EXPECT_EQ(statusOf(planId), Status::Applied);
        squatter = work.writeFile("b.txt", "squatter");
        return planId;
    }

    TempDir dbDir;
    TempDir work;
    std::shared_ptr<SessionCoordinator> coordinator;
};

TEST_F(AppliedPlanTest, UndoLastApplyPutsTheFilesBackOnceAndRefreshesTheHistory)
{
    QString a;
    const QString ref = file("a.txt", "a", &a);
    applyMoves({{ref, a, work.filePath("d/a.txt")}});
    AuditTesting::setLandedTimeline(coordinator->audit(), {});

    const std::optional<ApplyEngine::ExecutionReport> report = undoLastApply();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->finalStatus, Status::Applied);
    EXPECT_EQ(contentsOf(a), QByteArray("a"));
    EXPECT_FALSE(QFile::exists(work.filePath("d/a.txt")));
    EXPECT_FALSE(coordinator->audit().landedTimeline().isEmpty());

    // The stack is empty now: nothing more to undo, and no new undo plan either.
    EXPECT_FALSE(undoLastApply().has_value());
    EXPECT_EQ(undoPlanCount(), 1);
}

TEST_F(AppliedPlanTest, UndoingTheLastApplyOfAnArchivedSpaceMakesItActive)
{
    QString a;
    const QString ref = file("a.txt", "a", &a);
    applyMoves({{ref, a, work.filePath("d/a.txt")}});
    SessionStore(queue).archive(sessionId, at(3));
    coordinator->editGate().markArchived();

    ASSERT_TRUE(undoLastApply().has_value());
    EXPECT_FALSE(coordinator->editGate().isArchived());
    EXPECT_FALSE(SessionStore(queue).session(sessionId).archivedAt.has_value());
    QStringList events;
    for (const AuditLogRecord &row : SessionStore(queue).auditEvents(sessionId))
        events << row.event;
    EXPECT_TRUE(events.contains("reactivated"));
}

TEST_F(AppliedPlanTest, AnUndoOfAnOlderPlanLeavesTheNewerOneUndoable)
{
    QString a, b;
    const QString aRef = file("a.txt", "a", &a);
    const QString bRef = file("b.txt", "b", &b);
    const QString older = applyMoves({{aRef, a, work.filePath("d/a.txt")}});
    applyMoves({{bRef, b, work.filePath("e/b.txt")}});

    // The notice of the older move reverts it: its undo takes the older plan off the stack, not the top one.
    AuditTesting::setLastFileMoveOutcome(coordinator->audit(), FileMoveOutcome{older, 1, FileMoveOutcome::Operation::Move, 0});
    revertLastFileMove();
    ASSERT_EQ(contentsOf(a), QByteArray("a"));

    const std::vector<PlanRecord> stack = coordinator->audit().undoableApplyStack();
    ASSERT_EQ(stack.size(), 1u);
    ASSERT_TRUE(undoLastApply().has_value());
    EXPECT_EQ(contentsOf(b), QByteArray("b"));
    EXPECT_EQ(undoPlanCount(), 2);
}

TEST_F(AppliedPlanTest, ASecondUndoOfAPartlyUndonePlanRetriesItsUndoPlan)
{
    QString a, b, squatter;
    const QString planId = appliedPlanWithBlockedUndo(a, b, squatter);
    const FileMoveOutcome outcome{planId, 2, FileMoveOutcome::Operation::Move, 0};

    AuditTesting::setLastFileMoveOutcome(coordinator->audit(), outcome);
    revertLastFileMove();
    ASSERT_TRUE(coordinator->audit().lastRevertFailure().has_value());
    const RevertFailure first = *coordinator->audit().lastRevertFailure();
    EXPECT_EQ(first.failed, 1);
    EXPECT_FALSE(first.viaRollback);
    EXPECT_NE(first.planId, planId) << "the failure names the undo plan";
    EXPECT_EQ(contentsOf(a), QByteArray("a"));
    EXPECT_FALSE(coordinator->audit().lastFileMoveOutcome().has_value());

    // The same plan undone again (still blocked): the stopped undo plan is carried on, none is added.
    AuditTesting::setLastFileMoveOutcome(coordinator->audit(), outcome);
    revertLastFileMove();
    EXPECT_EQ(undoPlanCount(), 1);
    EXPECT_EQ(coordinator->audit().lastRevertFailure(), first);

    // Try again once the way is clear: the undo plan finishes.
    QFile::remove(squatter);
    QCoro::waitFor(coordinator->audit().retryLastRevert());
    EXPECT_FALSE(coordinator->audit().lastRevertFailure().has_value());
    EXPECT_EQ(contentsOf(b), QByteArray("b"));
    EXPECT_EQ(statusOf(first.planId), Status::Applied);
    EXPECT_EQ(undoPlanCount(), 1);
}

TEST_F(AppliedPlanTest, RevertAndRetryWaitWhileAPlanResultIsShownOrTheSpaceIsArchived)
{
    QString a, b, squatter;
    const QString planId = appliedPlanWithBlockedUndo(a, b, squatter);
    const FileMoveOutcome outcome{planId, 2, FileMoveOutcome::Operation::Move, 0};
    AuditTesting::setLastFileMoveOutcome(coordinator->audit(), outcome);
    AuditTesting::setApplyResultSummary(coordinator->audit(), ApplyResultSummary{2, 0, 0});
    revertLastFileMove();
    AuditTesting::setApplyResultSummary(coordinator->audit(), std::nullopt);
    coordinator->editGate().markArchived();
    revertLastFileMove();
    EXPECT_EQ(coordinator->audit().lastFileMoveOutcome(), outcome);
    EXPECT_EQ(undoPlanCount(), 0);
    EXPECT_FALSE(QFile::exists(a));
}

struct RepairCase
{
    const char *name;
    QCoro::Task<std::optional<ApplyEngine::ExecutionReport>> (Audit::*operation)();
    bool fileEndsMoved;
};

class AppliedPlanRepairTest : public AppliedPlanTest, public ::testing::WithParamInterface<RepairCase>
{
};

TEST_P(AppliedPlanRepairTest, RetryAndRollbackFinishAPartialPlan)
{
    const RepairCase &c = GetParam();
    QString a, b;
    const QString aRef = file("a.txt", "a", &a);
    const QString bRef = file("b.txt", "b", &b);
    const QString obstacle = work.writeFile("d/b.txt", "obstacle");
    const QString planId = applyMoves({{aRef, a, work.filePath("d/a.txt")}, {bRef, b, work.filePath("d/b.txt")}});
    ASSERT_EQ(statusOf(planId), Status::Partial);
    QFile::remove(obstacle);

    const std::optional<ApplyEngine::ExecutionReport> report = QCoro::waitFor((coordinator->audit().*c.operation)());
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->failed, 0);
    EXPECT_EQ(QFile::exists(work.filePath("d/b.txt")), c.fileEndsMoved);
    EXPECT_EQ(QFile::exists(b), !c.fileEndsMoved);
    EXPECT_EQ(QFile::exists(a), !c.fileEndsMoved);
}

INSTANTIATE_TEST_SUITE_P(Repair, AppliedPlanRepairTest,
                         ::testing::Values(RepairCase{"retry", &Audit::retryFailed, true},
                                           RepairCase{"rollback", &Audit::rollback, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppliedPlanTest, RetryOfAFullyAppliedPlanIsRefusedByTheEngine)
{
    QString a;
    const QString ref = file("a.txt", "a", &a);
    applyMoves({{ref, a, work.filePath("d/a.txt")}});
    EXPECT_FALSE(QCoro::waitFor(coordinator->audit().retryFailed()).has_value());
    EXPECT_TRUE(QFile::exists(work.filePath("d/a.txt")));
}

// Whether an applied plan can be undone is read off the GUI thread as the space opens and on the runner after every
// plan run: the answer is right at once after each run, and asking reads nothing.
TEST_F(AppliedPlanTest, TheUndoableStackIsReadOffTheGuiThreadAndFollowsEveryPlanRun)
{
    QString a, b, c;
    const QString aRef = file("a.txt", "a", &a);
    const QString bRef = file("b.txt", "b", &b);
    const QString cRef = file("c.txt", "c", &c);
    const QString older = applyMoves({{aRef, a, work.filePath("d/a.txt")}});
    const QString newer = applyMoves({{bRef, b, work.filePath("d/b.txt")}});
    const QString newest = applyMoves({{cRef, c, work.filePath("d/c.txt")}});
    const auto ids = [&] {
        QStringList found;
        for (const PlanRecord &plan : coordinator->audit().undoableApplyStack())
            found << plan.id;
        return found;
    };

    StatementsByThread statements(queue, {QStringLiteral("plans"), QStringLiteral("audit_log")});
    coordinator.reset();
    processEvents();
    coordinator = openUnsettled();
    EXPECT_FALSE(coordinator->canUndo()); // not read yet: nothing is offered on a guess
    ASSERT_TRUE(QTest::qWaitFor([&] { return !coordinator->audit().undoableApplyStack().empty(); }));
    EXPECT_EQ(ids(), (QStringList{older, newer, newest}));
    EXPECT_EQ(coordinator->audit().landedTimeline().size(), 3); // read with it
    EXPECT_TRUE(coordinator->canUndo());

    // Each answer holds as soon as the task that changed it ends, without another turn of the event loop.
    ASSERT_TRUE(undoLastApply().has_value());
    EXPECT_EQ(ids(), (QStringList{older, newer}));
    // The notice of the older move reverts it: that plan leaves the stack, not the top one.
    AuditTesting::setLastFileMoveOutcome(coordinator->audit(), FileMoveOutcome{older, 1, FileMoveOutcome::Operation::Move, 0});
    revertLastFileMove();
    EXPECT_EQ(ids(), QStringList{newer});
    EXPECT_TRUE(coordinator->canUndo());
    ASSERT_TRUE(undoLastApply().has_value());
    EXPECT_TRUE(ids().isEmpty());
    EXPECT_FALSE(coordinator->canUndo());
    // Nothing left: the undo names no plan and writes nothing.
    EXPECT_FALSE(undoLastApply().has_value());
    statements.stop();
    EXPECT_EQ(undoPlanCount(), 3);
    EXPECT_EQ(contentsOf(a), QByteArray("a"));
    EXPECT_EQ(contentsOf(b), QByteArray("b"));
    EXPECT_EQ(contentsOf(c), QByteArray("c"));
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();
}

TEST_F(AppliedPlanTest, ASpaceClosedWhileItsUndoableStackIsReadIsLeftAlone)
{
    QString a;
    const QString ref = file("a.txt", "a", &a);
    applyMoves({{ref, a, work.filePath("d/a.txt")}});
    coordinator.reset();
    processEvents();
    std::weak_ptr<SessionCoordinator> weak;
    {
        HeldPool held(NamedPools::userInitiated());
        auto closing = open();
        weak = closing;
        EXPECT_TRUE(closing->audit().undoableApplyStack().empty());
        closing.reset();
        processEvents();
    }
    NamedPools::drain();
    processEvents();
    EXPECT_TRUE(weak.expired());

    // A space made only to undo (a closed one's) has read nothing yet: its undo still finds the plan.
    HeldPool held(NamedPools::userInitiated());
    coordinator = open();
    ASSERT_TRUE(undoLastApply().has_value());
    EXPECT_EQ(contentsOf(a), QByteArray("a"));
    EXPECT_TRUE(coordinator->audit().undoableApplyStack().empty()); // read on the runner after the undo
    held.release();
}


/// Once armed, the first rename and every `interval`-th one wait for a call they post to the GUI thread: the run goes
/// on only while the GUI thread turns. A gated rename asked on the GUI thread itself could never be let go, so it is
/// noted and runs at once.
class TurnGate
{
public:
    explicit TurnGate(int interval) : m_interval(interval) {}

    /// Called on the GUI thread by each call that lets a gated rename go.
    std::function<void()> onRelease;
    std::atomic<bool> armed{false};
    std::atomic<int> renames{0};
    std::atomic<int> released{0};
    std::atomic<bool> gatedOnGuiThread{false};

    void beforeRename()
    {
        if (armed) {
            const int count = ++renames;
            if (count == 1 || count % m_interval == 0) {
                if (QThread::currentThread() == QCoreApplication::instance()->thread()) {
                    gatedOnGuiThread = true;
                    return;
                }
                std::promise<void> letGo;
                std::future<void> gate = letGo.get_future();
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [this, &letGo] {
                        if (onRelease)
                            onRelease();
                        ++released;
                        letGo.set_value();
                    },
                    Qt::QueuedConnection);
                gate.wait();
            }
        }
    }

private:
    const int m_interval;
};

TEST_F(AppliedPlanTest, TheGuiThreadKeepsTurningWhileAnUndoOfTwoThousandMovesRuns)
{
    constexpr int count = 2000;
    constexpr int interval = 400;
    TurnGate gate(interval);
    auto files = std::make_shared<FaultInjectingFileSystem>();
    files->beforeCall = [&gate](FileSystem::Call call, const QString &) {
        if (call == FileSystem::Call::RenameNoReplace)
            gate.beforeRename();
    };
    SessionCoordinator::Services services;
    services.clock = clock;
    services.fileOperations = std::make_shared<SafeFileOperations>(files);
    coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
    EXPECT_TRUE(waitForOpeningHeal(*coordinator));

    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(work.writeFile(QStringLiteral("f%1.txt").arg(i), "x"));
    FileRefStore store(queue, sessionId);
    store.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
    QList<std::tuple<QString, QString, QString>> moves;
    for (const FileRefRecord &ref : store.reuseOrCreateRefs(paths, FileRefStore::ImportScope::FilesOnly))
        moves.append({ref.id, ref.currentPath, work.filePath("d/" + QFileInfo(ref.currentPath).fileName())});
    ASSERT_EQ(statusOf(applyMoves(moves)), Status::Applied);

    // Each release notes whether the undo was still running when the GUI thread got to it.
    int releasedDuringTheRun = 0;
    gate.onRelease = [&] { releasedDuringTheRun += coordinator->isApplyRunning() ? 1 : 0; };
    gate.armed = true;
    const std::optional<ApplyEngine::ExecutionReport> report = undoLastApply();
    gate.armed = false;

    EXPECT_FALSE(gate.gatedOnGuiThread) << "the undo moved files on the GUI thread";
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->done, count);
    EXPECT_EQ(report->failed, 0);
    EXPECT_EQ(gate.renames, count);
    EXPECT_EQ(gate.released, 1 + count / interval);
    EXPECT_EQ(releasedDuringTheRun, 1 + count / interval);
    EXPECT_FALSE(coordinator->isApplyRunning());
    EXPECT_EQ(contentsOf(paths.first()), QByteArray("x"));
    EXPECT_EQ(contentsOf(paths.last()), QByteArray("x"));
}

} // namespace
} // namespace zelvo::test
