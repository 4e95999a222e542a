// An item whose file reference is gone or cannot be read: nothing tells whether the file at its path is the one the
// plan was made for, so the engine leaves that file where it is, on a run as on a rollback.

#include "tests/kit/apply/apply_engine_fixture.h"

#include "kit/base/clock.h"
#include "kit/database/database_error.h"
#include "kit/fileref/own_file_operations.h"
#include "kit/store/store_error.h"

namespace zelvo::test {
namespace {

class ApplyEngineReferenceTest : public ApplyEngineFixture
{
public:
    /// How an item's reference is lost between the freeze and the run.
    enum class Loss { RowDeleted, Unreadable };

    static const char *nameOf(Loss loss) { return loss == Loss::RowDeleted ? "row deleted" : "unreadable"; }

    /// A frozen plan moving three files "s/0.txt" to "s/2.txt" (holding "0" to "2") into "d", with their
    /// references and targets in that order.
    PlanRecord freezeThreeMoves(QStringList &refIds, QStringList &targets)
    {
        std::vector<PlanBuilder::DraftItem> items;
        for (int i = 0; i < 3; ++i) {
            QString from;
            refIds << addFile(QStringLiteral("s/%1.txt").arg(i), QByteArray::number(i), &from);
            targets << work.filePath(QStringLiteral("d/%1.txt").arg(i));
            items.push_back(item(refIds.last(), Op::Move, from, targets.last()));
        }
        return engine->freeze(draftOf(std::move(items)), spaceId, PlanRecord::Kind::Apply, at(1));
    }

    void lose(const QString &refId, Loss loss)
    {
        queue->inDatabase([&](Database &db) {
            if (loss == Loss::RowDeleted) {
                // Without the cascade, so the plan's item stays as it was frozen.
                db.execute(QStringLiteral("PRAGMA foreign_keys = OFF"));
                db.execute(QStringLiteral("DELETE FROM file_refs WHERE id = ?"), {refId});
                db.execute(QStringLiteral("PRAGMA foreign_keys = ON"));
            } else {
                db.execute(QStringLiteral("UPDATE file_refs SET status = 'no such status' WHERE id = ?"), {refId});
            }
        });
    }
};

TEST_F(ApplyEngineReferenceTest, ARunLeavesTheFileOfAnItemWithoutAReadableReference)
{
    struct Case
    {
        const char *name;
        Op op;
        bool overwrite;
    };
    const std::vector<Case> cases{
        {"move", Op::Move, false},
        {"rename", Op::Rename, false},
        {"overwriting move", Op::Move, true},
        {"trash", Op::Trash, false},
    };
    for (const Case &c : cases) {
        for (const Loss loss : {Loss::RowDeleted, Loss::Unreadable}) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(loss));
            resetDisk();
            QString from, control;
            const QString refId = addFile(QStringLiteral("s/a.txt"), "mine", &from);
            const QString controlRef = addFile(QStringLiteral("s/control.txt"), "control", &control);
            QString to;
            if (c.op == Op::Rename)
                to = work.filePath(QStringLiteral("s/b.txt"));
            else if (c.op == Op::Move)
                to = work.filePath(QStringLiteral("d/a.txt"));
            if (c.overwrite)
                work.writeFile(QStringLiteral("d/a.txt"), "in the way");
            const QString controlTarget = work.filePath(QStringLiteral("moved/control.txt"));
            const PlanRecord frozen
                = engine->freeze(draftOf({item(refId, c.op, from, to, c.overwrite),
                                          item(controlRef, Op::Move, control, controlTarget)}),
                                 spaceId, PlanRecord::Kind::Apply, at(1));
            lose(refId, loss);

            const ApplyEngine::ExecutionReport result = engine->execute(frozen.id, std::nullopt, 0, at(2));
            EXPECT_EQ(result, (ApplyEngine::ExecutionReport{frozen.id, 1, 1, 0, PlanStatus::Partial}));
            const std::vector<PlanItemRecord> items = itemsOf(frozen.id);
            EXPECT_EQ(items[0].status, ItemStatus::Failed);
            EXPECT_EQ(items[0].error, text(Key::SourceChanged));
            EXPECT_FALSE(items[0].trashedPath.has_value());
            EXPECT_EQ(items[1].status, ItemStatus::Done);
            // The file stays, and so does whatever was at its target.
            EXPECT_EQ(contentsOf(from), QByteArray("mine"));
            if (c.overwrite)
                EXPECT_EQ(contentsOf(to), QByteArray("in the way"));
            else if (!to.isEmpty())
                EXPECT_FALSE(exists(to));
            EXPECT_TRUE(trashEntries().isEmpty());
            EXPECT_TRUE(trashInfoEntries().isEmpty());
            EXPECT_EQ(contentsOf(controlTarget), QByteArray("control"));
        }
    }
}

TEST_F(ApplyEngineReferenceTest, ARollbackLeavesTheFileOfAnItemWithoutAReadableReference)
{
    for (const Op op : {Op::Move, Op::Trash}) {
        for (const Loss loss : {Loss::RowDeleted, Loss::Unreadable}) {
            SCOPED_TRACE(std::string(op == Op::Move ? "move" : "trash") + ", " + nameOf(loss));
            resetDisk();
            QString from, failer;
            const QString refId = addFile(QStringLiteral("s/a.txt"), "mine", &from);
            const QString failerRef = addFile(QStringLiteral("s/f.txt"), "f", &failer);
            const QString taken = work.writeFile(QStringLiteral("d/f.txt"), "taken");
            const QString to = op == Op::Move ? work.filePath(QStringLiteral("d/a.txt")) : QString();
            // The second item fails, so the plan is partial and can be rolled back.
            const QString planId = run({item(refId, op, from, to), item(failerRef, Op::Move, failer, taken)});
            ASSERT_EQ(plan(planId).status, PlanStatus::Partial);
            const QString landed = op == Op::Move ? to : *itemsOf(planId)[0].trashedPath;
            lose(refId, loss);

            const ApplyEngine::ExecutionReport result = engine->rollback(planId, at(7));
            EXPECT_EQ(result, (ApplyEngine::ExecutionReport{planId, 0, 1, 0, PlanStatus::RolledBack}));
            const PlanItemRecord reverted = itemsOf(planId)[0];
            EXPECT_EQ(reverted.status, ItemStatus::Done);
            EXPECT_EQ(reverted.error, text(Key::RevertTargetChanged));
            EXPECT_EQ(contentsOf(landed), QByteArray("mine"));
            EXPECT_FALSE(exists(from));
        }
    }
}

// An export's copy is told from a file of the user's by the source's size and time: the reference's, or without one
// the source's own, still in its place.
TEST_F(ApplyEngineReferenceTest, AnExportRollbackWithoutAReferenceJudgesTheCopyByItsSource)
{
    struct Case
    {
        const char *name;
        std::function<void(const QString &source, const QString &copy)> change;
        bool copyGoes;
    };
    const std::vector<Case> cases{
        {"copy as made", {}, true},
        {"copy edited", [](const QString &, const QString &copy) { rewrite(copy, "edited"); }, false},
        {"source gone", [](const QString &source, const QString &) { QFile::remove(source); }, false},
    };
    for (const Case &c : cases) {
        for (const Loss loss : {Loss::RowDeleted, Loss::Unreadable}) {
            SCOPED_TRACE(std::string(c.name) + ", " + nameOf(loss));
            resetDisk();
            QString source;
            const QString refId = addFile(QStringLiteral("a.txt"), "a", &source);
            const QString copy = work.filePath(QStringLiteral("export/a.txt"));
            const QString planId = run({item(refId, Op::Move, source, copy)}, PlanRecord::Kind::Export);
            ASSERT_EQ(plan(planId).status, PlanStatus::Applied);
            lose(refId, loss);
            if (c.change)
                c.change(source, copy);

            const ApplyEngine::ExecutionReport result = engine->rollback(planId, at(7));
            const PlanItemRecord reverted = itemsOf(planId)[0];
            if (c.copyGoes) {
                EXPECT_EQ(result, (ApplyEngine::ExecutionReport{planId, 1, 0, 0, PlanStatus::RolledBack}));
                EXPECT_EQ(reverted.status, ItemStatus::Reverted);
                EXPECT_FALSE(exists(copy));
                EXPECT_EQ(trashEntries(), QStringList{QStringLiteral("a.txt")});
            } else {
                EXPECT_EQ(result, (ApplyEngine::ExecutionReport{planId, 0, 1, 0, PlanStatus::RolledBack}));
                EXPECT_EQ(reverted.status, ItemStatus::Done);
                EXPECT_EQ(reverted.error, text(Key::RevertTargetChanged));
                EXPECT_TRUE(exists(copy));
                EXPECT_TRUE(trashEntries().isEmpty());
            }
        }
    }
}

} // namespace
} // namespace zelvo::test

namespace zelvo::test {
namespace {

TEST_F(ApplyEngineReferenceTest, TheSpaceOfARunningPlanIsNotDeletedUnderIt)
{
    // Deleting a space cascades to its references and its plans' rows. Mid-run, the engine has read a batch of
    // references ahead and would move the next files against them, then find no row to record the moves in.
    QStringList refIds;
    QStringList targets;
    const PlanRecord frozen = freezeThreeMoves(refIds, targets);
    int refused = 0;
    engine->setProgressHandler([&](const ApplyEngine::ItemProgress &progress) {
        if (progress.position != 1)
            return;
        SessionStore store(queue);
        store.archive(spaceId, at(2));
        expectThrowsExactly<SessionStore::StoreError>([&] { store.deleteSession(spaceId); },
                                                      SessionStore::StoreError::sessionApplying(spaceId));
        ++refused;
    });

    const ApplyEngine::ExecutionReport result = engine->execute(frozen.id, std::nullopt, 0, at(2));
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(result, (ApplyEngine::ExecutionReport{frozen.id, 3, 0, 0, PlanStatus::Applied}));
    const std::vector<PlanItemRecord> ran = itemsOf(frozen.id);
    ASSERT_EQ(ran.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ran[size_t(i)].status, ItemStatus::Done);
        EXPECT_EQ(ref(refIds[i]).currentPath, targets[i]);
        EXPECT_EQ(contentsOf(targets[i]), QByteArray::number(i));
    }
    // Once the run is over, the archived space goes.
    SessionStore(queue).deleteSession(spaceId);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM plans WHERE id = ?"), {frozen.id}), 0);
}

TEST_F(ApplyEngineReferenceTest, AnItemRowGoneMidRunStopsTheRunAndRecoveryJudgesTheRest)
{
    // The outcomes of a group are written together; a row that is no longer there must not pass as written. The
    // engine's clock stands still, so the four items are one group however slowly the machine moves them.
    engine = std::make_unique<ApplyEngine>(queue, files, std::make_shared<ManualClock>(at(0)),
                                           std::make_shared<OwnFileOperations>());
    std::vector<PlanBuilder::DraftItem> items;
    QStringList sources;
    QStringList targets;
    for (int i = 0; i < 4; ++i) {
        QString from;
        const QString refId = addFile(QStringLiteral("s/%1.txt").arg(i), QByteArray::number(i), &from);
        sources << from;
        targets << work.filePath(QStringLiteral("d/%1.txt").arg(i));
        items.push_back(item(refId, Op::Move, from, targets.last()));
    }
    const PlanRecord frozen = engine->freeze(draftOf(std::move(items)), spaceId, PlanRecord::Kind::Apply, at(1));
    const QString goneId = itemsOf(frozen.id)[1].id;
    engine->setProgressHandler([&](const ApplyEngine::ItemProgress &progress) {
        if (progress.position != 2)
            return;
        queue->inDatabase([&](Database &db) {
            db.execute(QStringLiteral("DELETE FROM plan_items WHERE id = ?"), {goneId});
        });
    });

    EXPECT_THROW(engine->execute(frozen.id, std::nullopt, 0, at(2)), DatabaseError);
    EXPECT_EQ(plan(frozen.id).status, PlanStatus::Applying);
    // Nothing of the group was written as done; the files were moved.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM plan_items WHERE plan_id = ? AND status = 'done'"),
                    {frozen.id}),
              0);
    for (const QString &target : targets)
        EXPECT_TRUE(exists(target));

    engine->setProgressHandler({});
    const ApplyEngine::RecoveryReport recovered = engine->recoverInterruptedRuns(at(3));
    ASSERT_EQ(recovered.closedPlans.size(), 1u);
    EXPECT_EQ(recovered.closedPlans[0], (ApplyEngine::ExecutionReport{frozen.id, 3, 0, 0, PlanStatus::Applied}));
    for (const PlanItemRecord &left : itemsOf(frozen.id)) {
        EXPECT_EQ(left.status, ItemStatus::Done);
        EXPECT_EQ(ref(left.fileRefId).currentPath, left.toPath);
    }
}

TEST_F(ApplyEngineReferenceTest, RowsInFormsTheQuickReadLeavesAloneRunAsBefore)
{
    // A bookmark stored as text and a target path stored as a blob decode through the records' own rules: the run
    // reads those rows again through them and goes on as with any other row.
    QStringList refIds;
    QStringList targets;
    const PlanRecord frozen = freezeThreeMoves(refIds, targets);
    queue->write([&](Database &db) {
        db.execute(QStringLiteral("UPDATE file_refs SET bookmark_data = 'not a bookmark' WHERE id = ?"), {refIds[0]});
        db.execute(QStringLiteral("UPDATE plan_items SET to_path = CAST(to_path AS BLOB) WHERE file_ref_id = ?"),
                   {refIds[2]});
    });

    const ApplyEngine::ExecutionReport result = engine->execute(frozen.id, std::nullopt, 0, at(2));
    EXPECT_EQ(result, (ApplyEngine::ExecutionReport{frozen.id, 3, 0, 0, PlanStatus::Applied}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(contentsOf(targets[i]), QByteArray::number(i));
        EXPECT_EQ(ref(refIds[i]).currentPath, targets[i]);
    }
}

} // namespace
} // namespace zelvo::test
