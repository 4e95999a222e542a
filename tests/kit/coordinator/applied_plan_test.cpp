// Undo, retry and rollback of applied plans through the coordinator, against a database file and real files.

#include "tests/kit/coordinator/coordinator_fixture.h"

#include "kit/apply/apply_engine.h"
#include "kit/database/audit_log_record.h"
#include "kit/database/plan_record.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/planner/plan_builder.h"

#include <QFile>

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
        ApplyEngine &engine = coordinator->applyEngine();
        const PlanRecord plan = engine.freeze(draft, sessionId, PlanRecord::Kind::Apply, at(1));
        engine.execute(plan.id, std::nullopt, 0, at(2));
        return plan.id;
    }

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
    coordinator->setLandedTimeline({});

    const std::optional<ApplyEngine::ExecutionReport> report = coordinator->undoLastApply();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->finalStatus, Status::Applied);
    EXPECT_EQ(contentsOf(a), QByteArray("a"));
    EXPECT_FALSE(QFile::exists(work.filePath("d/a.txt")));
    EXPECT_FALSE(coordinator->landedTimeline().isEmpty());

    // The stack is empty now: nothing more to undo, and no new undo plan either.
    EXPECT_FALSE(coordinator->undoLastApply().has_value());
    EXPECT_EQ(undoPlanCount(), 1);
}

TEST_F(AppliedPlanTest, UndoingTheLastApplyOfAnArchivedSpaceMakesItActive)
{
    QString a;
    const QString ref = file("a.txt", "a", &a);
    applyMoves({{ref, a, work.filePath("d/a.txt")}});
    SessionStore(queue).archive(sessionId, at(3));
    coordinator->editGate().markArchived();

    ASSERT_TRUE(coordinator->undoLastApply().has_value());
    EXPECT_FALSE(coordinator->isArchived());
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
    coordinator->setLastFileMoveOutcome(FileMoveOutcome{older, 1, FileMoveOutcome::Operation::Move, 0});
    coordinator->revertLastFileMove();
    ASSERT_EQ(contentsOf(a), QByteArray("a"));

    const std::vector<PlanRecord> stack = coordinator->undoableApplyStack();
    ASSERT_EQ(stack.size(), 1u);
    ASSERT_TRUE(coordinator->undoLastApply().has_value());
    EXPECT_EQ(contentsOf(b), QByteArray("b"));
    EXPECT_EQ(undoPlanCount(), 2);
}

TEST_F(AppliedPlanTest, ASecondUndoOfAPartlyUndonePlanRetriesItsUndoPlan)
{
    QString a, b, squatter;
    const QString planId = appliedPlanWithBlockedUndo(a, b, squatter);
    const FileMoveOutcome outcome{planId, 2, FileMoveOutcome::Operation::Move, 0};

    coordinator->setLastFileMoveOutcome(outcome);
    coordinator->revertLastFileMove();
    ASSERT_TRUE(coordinator->lastRevertFailure().has_value());
    const RevertFailure first = *coordinator->lastRevertFailure();
    EXPECT_EQ(first.failed, 1);
    EXPECT_FALSE(first.viaRollback);
    EXPECT_NE(first.planId, planId) << "the failure names the undo plan";
    EXPECT_EQ(contentsOf(a), QByteArray("a"));
    EXPECT_FALSE(coordinator->lastFileMoveOutcome().has_value());

    // The same plan undone again (still blocked): the stopped undo plan is carried on, none is added.
    coordinator->setLastFileMoveOutcome(outcome);
    coordinator->revertLastFileMove();
    EXPECT_EQ(undoPlanCount(), 1);
    EXPECT_EQ(coordinator->lastRevertFailure(), first);

    // Try again once the way is clear: the undo plan finishes.
    QFile::remove(squatter);
    coordinator->retryLastRevert();
    EXPECT_FALSE(coordinator->lastRevertFailure().has_value());
    EXPECT_EQ(contentsOf(b), QByteArray("b"));
    EXPECT_EQ(statusOf(first.planId), Status::Applied);
    EXPECT_EQ(undoPlanCount(), 1);
}

TEST_F(AppliedPlanTest, RevertAndRetryWaitWhileAPlanResultIsShownOrTheSpaceIsArchived)
{
    QString a, b, squatter;
    const QString planId = appliedPlanWithBlockedUndo(a, b, squatter);
    const FileMoveOutcome outcome{planId, 2, FileMoveOutcome::Operation::Move, 0};
    coordinator->setLastFileMoveOutcome(outcome);
    coordinator->setApplyResultSummary(ApplyResultSummary{2, 0, 0});
    coordinator->revertLastFileMove();
    coordinator->setApplyResultSummary(std::nullopt);
    coordinator->editGate().markArchived();
    coordinator->revertLastFileMove();
    EXPECT_EQ(coordinator->lastFileMoveOutcome(), outcome);
    EXPECT_EQ(undoPlanCount(), 0);
    EXPECT_FALSE(QFile::exists(a));
}

struct RepairCase
{
    const char *name;
    std::optional<ApplyEngine::ExecutionReport> (SessionCoordinator::*operation)();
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

    const std::optional<ApplyEngine::ExecutionReport> report = ((*coordinator).*c.operation)();
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->failed, 0);
    EXPECT_EQ(QFile::exists(work.filePath("d/b.txt")), c.fileEndsMoved);
    EXPECT_EQ(QFile::exists(b), !c.fileEndsMoved);
    EXPECT_EQ(QFile::exists(a), !c.fileEndsMoved);
}

INSTANTIATE_TEST_SUITE_P(Repair, AppliedPlanRepairTest,
                         ::testing::Values(RepairCase{"retry", &SessionCoordinator::retryFailed, true},
                                           RepairCase{"rollback", &SessionCoordinator::rollback, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(AppliedPlanTest, RetryOfAFullyAppliedPlanIsRefusedByTheEngine)
{
    QString a;
    const QString ref = file("a.txt", "a", &a);
    applyMoves({{ref, a, work.filePath("d/a.txt")}});
    EXPECT_FALSE(coordinator->retryFailed().has_value());
    EXPECT_TRUE(QFile::exists(work.filePath("d/a.txt")));
}

} // namespace
} // namespace zelvo::test
