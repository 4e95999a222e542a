// A space whose plan is running or rolling back is neither archived under a run that must end its applying status,
// nor deleted under either (the deletion would take the rows the run records its moves in).

#include "tests/kit/apply/apply_engine_fixture.h"

#include "kit/store/store_error.h"

namespace zelvo::test {
namespace {

using StoreError = SessionStore::StoreError;
using SpaceStatus = SessionRecord::Status;

class ApplyEngineSpaceGuardTest : public ApplyEngineFixture
{
protected:
    /// What an archive or a deletion would change: the space's row and how many rows hang on it.
    struct SpaceState
    {
        SessionRecord space;
        qint64 plans = 0;
        qint64 items = 0;
        qint64 refs = 0;
        qint64 auditRows = 0;
        friend bool operator==(const SpaceState &, const SpaceState &) = default;
    };
    SpaceState spaceState()
    {
        SpaceState state;
        state.space = SessionStore(queue).session(spaceId);
        state.plans = count(QStringLiteral("SELECT COUNT(*) FROM plans WHERE session_id = ?"), {spaceId});
        state.items = count(QStringLiteral("SELECT COUNT(*) FROM plan_items pi JOIN plans p ON p.id = pi.plan_id "
                                           "WHERE p.session_id = ?"),
                            {spaceId});
        state.refs = count(QStringLiteral("SELECT COUNT(*) FROM file_refs WHERE session_id = ?"), {spaceId});
        state.auditRows = count(QStringLiteral("SELECT COUNT(*) FROM audit_log WHERE session_id = ?"), {spaceId});
        return state;
    }

    /// Tries, at the first item the engine reports, to archive the space (when `archive` is given) and to delete it;
    /// each must be refused with the error given and change nothing. Counts the tries made.
    void tryAtFirstItem(std::optional<StoreError> archive, StoreError deletion, int *tries)
    {
        engine->setProgressHandler([this, archive, deletion, tries](const ApplyEngine::ItemProgress &) {
            if (*tries > 0)
                return;
            ++*tries;
            SessionStore store(queue);
            const SpaceState before = spaceState();
            if (archive)
                expectThrowsExactly([&] { store.archive(spaceId, at(9)); }, *archive);
            expectThrowsExactly([&] { store.deleteSession(spaceId); }, deletion);
            EXPECT_EQ(spaceState(), before);
        });
    }

    /// Three files moved into "d", the middle one failing on a file in its way: a partial plan with two items done.
    QString partialPlan(QStringList *sources, QStringList *targets)
    {
        std::vector<PlanBuilder::DraftItem> items;
        for (int i = 0; i < 3; ++i) {
            QString from;
            const QString refId = addFile(QStringLiteral("s/%1.txt").arg(i), QByteArray::number(i), &from);
            *sources << from;
            *targets << work.filePath(QStringLiteral("d/%1.txt").arg(i));
            items.push_back(item(refId, Op::Move, from, targets->last()));
        }
        work.writeFile(QStringLiteral("d/1.txt"), "in the way");
        ApplyEngine::ExecutionReport report;
        const QString planId = run(std::move(items), PlanRecord::Kind::Apply, &report);
        EXPECT_EQ(report, (ApplyEngine::ExecutionReport{planId, 2, 1, 0, PlanStatus::Partial}));
        return planId;
    }
    /// Every file is back where the partial plan found it, and the file in the way is untouched.
    void expectRolledBack(const QStringList &sources, const QStringList &targets)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(contentsOf(sources[i]), QByteArray::number(i)) << i;
        EXPECT_FALSE(exists(targets[0]));
        EXPECT_EQ(contentsOf(targets[1]), QByteArray("in the way"));
        EXPECT_FALSE(exists(targets[2]));
    }
};

TEST_F(ApplyEngineSpaceGuardTest, ARunAndItsUndoKeepTheirSpaceAndEndItsApplyingStatus)
{
    // As the application and kitctl run a plan: the space applying from before the freeze to after the run.
    QStringList sources;
    QStringList targets;
    std::vector<PlanBuilder::DraftItem> items;
    for (int i = 0; i < 3; ++i) {
        QString from;
        const QString refId = addFile(QStringLiteral("s/%1.txt").arg(i), QByteArray::number(i), &from);
        sources << from;
        targets << work.filePath(QStringLiteral("d/%1.txt").arg(i));
        items.push_back(item(refId, Op::Move, from, targets.last()));
    }
    SessionStore store(queue);
    int tries = 0;
    // Not archived, the space cannot be deleted anyway; archiving it is what must be refused.
    tryAtFirstItem(StoreError::sessionApplying(spaceId), StoreError::sessionNotArchived(spaceId), &tries);
    store.beginApplying(spaceId);
    const PlanRecord frozen = engine->freeze(draftOf(std::move(items)), spaceId, PlanRecord::Kind::Apply, at(1));
    const ApplyEngine::ExecutionReport ran = engine->execute(frozen.id, std::nullopt, 0, at(2));
    // The run ends as it would have: the space active again, the plan applied, its undo offered.
    EXPECT_NO_THROW(store.endApplying(spaceId));
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(ran, (ApplyEngine::ExecutionReport{frozen.id, 3, 0, 0, PlanStatus::Applied}));
    EXPECT_EQ(store.session(spaceId).status, SpaceStatus::Active);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(contentsOf(targets[i]), QByteArray::number(i));
    const std::vector<PlanRecord> undoable = engine->undoableApplyStack(spaceId);
    ASSERT_EQ(undoable.size(), 1u);
    EXPECT_EQ(undoable.back().id, frozen.id);

    // The undo is a run of its own plan, guarded the same way.
    tries = 0;
    store.beginApplying(spaceId);
    const ApplyEngine::ExecutionReport undone = engine->undo(frozen.id, at(3));
    EXPECT_NO_THROW(store.endApplying(spaceId));
    EXPECT_EQ(tries, 1);
    EXPECT_EQ(undone.done, 3);
    EXPECT_EQ(undone.finalStatus, PlanStatus::Applied);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(contentsOf(sources[i]), QByteArray::number(i));
    EXPECT_TRUE(engine->undoableApplyStack(spaceId).empty());
    EXPECT_EQ(store.session(spaceId).status, SpaceStatus::Active);
}

TEST_F(ApplyEngineSpaceGuardTest, ARollbackUnderWayKeepsItsSpace)
{
    // A rollback leaves its plan's status as it is until it ends. kitctl holds the space applying meanwhile; the
    // application does not, and may roll back a plan of a space archived before.
    struct Case
    {
        const char *name;
        bool archivedBefore;
    };
    const Case cases[] = {{"the space held applying by the caller", false}, {"an archived space", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        resetDisk();
        spaceId = SessionStore(queue).createSession(QStringLiteral("Space"), {}, at(0)).id;
        QStringList sources;
        QStringList targets;
        const QString planId = partialPlan(&sources, &targets);
        SessionStore store(queue);
        int tries = 0;
        if (c.archivedBefore) {
            store.archive(spaceId, at(3));
            tryAtFirstItem(std::nullopt, StoreError::sessionApplying(spaceId), &tries);
        } else {
            store.beginApplying(spaceId);
            tryAtFirstItem(StoreError::sessionApplying(spaceId), StoreError::sessionNotArchived(spaceId), &tries);
        }

        const ApplyEngine::ExecutionReport report = engine->rollback(planId, at(4));
        engine->setProgressHandler({});
        EXPECT_EQ(tries, 1);
        EXPECT_EQ(report, (ApplyEngine::ExecutionReport{planId, 2, 0, 0, PlanStatus::RolledBack}));
        expectRolledBack(sources, targets);
        EXPECT_EQ(eventsOf(planId).last(), QStringLiteral("rollback_finished"));

        // Once the rollback has ended, the space goes its way.
        if (c.archivedBefore) {
            store.deleteSession(spaceId);
            EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM plans WHERE id = ?"), {planId}), 0);
        } else {
            store.endApplying(spaceId);
            store.archive(spaceId, at(5));
            EXPECT_EQ(store.session(spaceId).status, SpaceStatus::Archived);
        }
    }
}

TEST_F(ApplyEngineSpaceGuardTest, ARollbackCutShortKeepsItsSpaceUntilItIsFinished)
{
    // A rollback that stopped part-way (here: after its first item) is still under way as far as its rows tell, until
    // start-up recovery or another rollback finishes it; then the space can go.
    QStringList sources;
    QStringList targets;
    const QString planId = partialPlan(&sources, &targets);
    SessionStore store(queue);
    store.archive(spaceId, at(3));
    engine->setProgressHandler([&](const ApplyEngine::ItemProgress &) {
        throw std::runtime_error("stopped");
    });
    EXPECT_THROW(engine->rollback(planId, at(4)), std::runtime_error);
    engine->setProgressHandler({});
    ASSERT_EQ(eventsOf(planId).last(), QStringLiteral("rollback_started"));
    expectThrowsExactly([&] { store.deleteSession(spaceId); }, StoreError::sessionApplying(spaceId));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM plan_items WHERE plan_id = ?"), {planId}), 3);

    EXPECT_EQ(engine->rollback(planId, at(5)).finalStatus, PlanStatus::RolledBack);
    expectRolledBack(sources, targets);
    store.deleteSession(spaceId);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sessions WHERE id = ?"), {spaceId}), 0);
}

} // namespace
} // namespace zelvo::test
