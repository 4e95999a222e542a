// The preflight and applying from the audit dock, end to end: a database file, real folders, and the engine on the
// coordinator's apply runner over a file system that can be made to fail.

#include "tests/kit/coordinator/coordinator_fixture.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/database/database.h"
#include "kit/database/plan_record.h"
#include "kit/database/source.h"
#include "kit/fileops/safe_file_operations.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/vocabulary/kit_localization.h"
#include "tests/support/fakes/fault_injecting_file_system.h"
#include "tests/support/temp_dir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <sqlite3.h>

#include <latch>
#include <semaphore>

namespace zelvo::test {
namespace {

class AuditApplyTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        queue = DatabaseQueue::open(dbDir.filePath("db.sqlite"), queueOptions());
        CoordinatorFixture::SetUp();
        SessionStore(queue).setBaseDir(sessionId, work.filePath("out"));
        files = std::make_shared<FaultInjectingFileSystem>();
        SessionCoordinator::Services services;
        services.clock = clock;
        services.fileOperations = std::make_shared<SafeFileOperations>(files);
        coordinator = SessionCoordinator::create(queue, sessionId, at(0), services);
        EXPECT_TRUE(waitForOpeningHeal(*coordinator));
    }
    void TearDown() override
    {
        coordinator.reset();
        CoordinatorFixture::TearDown();
    }

    virtual DatabaseQueue::Options queueOptions() const { return {}; }
    Audit &audit() { return coordinator->audit(); }

    /// A file below the work folder with a reference and a card of the space; answers the card's file path.
    QString file(const QString &relative, const std::optional<QString> &groupId, QString *refId = nullptr,
                 QString *cardId = nullptr)
    {
        return fileCard(work, relative, groupId, refId, cardId);
    }
    /// The canvas as published: each card's group and place.
    QStringList canvasCards() const
    {
        QStringList cards;
        for (const CardRecord &card : coordinator->publisher().snapshot().cards)
            cards << QString("%1 %2 %3,%4").arg(card.id, card.groupId.value_or("-")).arg(card.x).arg(card.y);
        cards.sort();
        return cards;
    }
    void republish()
    {
        QFuture<void> published = coordinator->publisher().reloadAfterFilesChanged();
        settleUntil([&] { return published.isFinished(); });
    }
    QString out(const QString &relative) const { return work.filePath("out/" + relative); }

    /// Runs queued work until `done` holds; fails the test after a generous bound instead of hanging.
    template<typename Predicate>
    void settleUntil(Predicate done)
    {
        QDeadlineTimer deadline(30000);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QThread::yieldCurrentThread();
        }
        ASSERT_TRUE(done());
    }
    void build(const PlanBuilder::FSProbe &probe = PlanBuilder::FSProbe::live())
    {
        audit().buildPreflight(probe);
        settleUntil([&] { return !audit().preflightLoading(); });
    }
    std::optional<ApplyEngine::ExecutionReport> apply(std::optional<QSet<QString>> groups = std::nullopt)
    {
        return QCoro::waitFor(audit().applyPreflight(std::move(groups)));
    }
    qint64 count(const QString &sql) const
    {
        return queue->read([&](Database &db) { return db.fetchScalar(sql)->toInt64(); });
    }
    std::optional<GroupRecord> groupRow(const QString &id) const
    {
        for (const GroupRecord &g : SessionStore(queue).groups(sessionId))
            if (g.id == id)
                return g;
        return std::nullopt;
    }
    QStringList failedNames() const
    {
        QStringList names;
        for (const ApplyFailure &failure : coordinator->audit().applyFailures())
            names << failure.name;
        return names;
    }

    TempDir dbDir;
    TempDir work;
    std::shared_ptr<FaultInjectingFileSystem> files;
    std::shared_ptr<SessionCoordinator> coordinator;
};

// The generated folder becomes the group's own once a file really landed there, with no history entry; a group
// none of whose files landed keeps none.
TEST_F(AuditApplyTest, ALandedDefaultIsStoredWithoutAHistoryEntryOnlyWhereAFileLanded)
{
    const QString photos = group("Photos");
    const QString notes = group("Notes");
    const QString a = file("a.jpg", photos);
    file("n.txt", notes);
    files->failCall(FileSystem::Call::RenameNoReplace, EACCES, 0,
                    [](const QString &path) { return path.endsWith("n.txt"); });
    build();
    ASSERT_TRUE(audit().preflightDraft());
    EXPECT_EQ(audit().auditPage(), AuditPage::Preflight);
    const qsizetype stepsBefore = coordinator->history().canvasUndoStack().size();

    const auto report = apply();
    ASSERT_TRUE(report);
    EXPECT_EQ(audit().applyResultSummary(), (ApplyResultSummary{1, 1, 0}));
    EXPECT_EQ(audit().auditPage(), AuditPage::Result);
    EXPECT_TRUE(QFile::exists(out("Photos/a.jpg")));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_EQ(groupRow(photos)->suggestedDest, out("Photos"));
    EXPECT_EQ(groupRow(photos)->destSource, Source::User);
    EXPECT_EQ(groupRow(notes)->suggestedDest, std::nullopt);
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), stepsBefore);
    EXPECT_EQ(failedNames(), QStringList({"n.txt"}));
    EXPECT_EQ(audit().applyCompletions().size(), 1);
    EXPECT_FALSE(audit().landedTimeline().isEmpty());
    EXPECT_FALSE(audit().auditRunInFlight());
    EXPECT_EQ(SessionStore(queue).session(sessionId).status, SessionRecord::Status::Active);
}

// Sending a group's files to a chosen folder makes it the group's own folder, written with the run (not on the GUI
// thread afterwards) and without a history entry.
TEST_F(AuditApplyTest, AGroupSentToAFolderTakesItAsItsOwnWithoutAHistoryEntry)
{
    const QString photos = group("Photos");
    const QString a = file("a.jpg", photos);
    const QString b = file("b.jpg", photos);
    republish();
    const QString chosen = work.filePath("chosen");
    ASSERT_TRUE(QDir().mkpath(chosen));
    const qsizetype stepsBefore = coordinator->history().canvasUndoStack().size();

    audit().requestMoveGroupMembers(photos, chosen, PlanBuilder::FSProbe::live());
    settleUntil([&] { return !audit().preflightLoading(); });
    ASSERT_TRUE(audit().preflightDraft());
    ASSERT_TRUE(apply());
    EXPECT_TRUE(QFile::exists(chosen + "/a.jpg"));
    EXPECT_TRUE(QFile::exists(chosen + "/b.jpg"));
    EXPECT_FALSE(QFile::exists(a) || QFile::exists(b));
    EXPECT_EQ(groupRow(photos)->suggestedDest, chosen);
    EXPECT_EQ(groupRow(photos)->destSource, Source::User);
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), stepsBefore);
}

// Applying one group takes its direct children along; a grandchild's files count as not executed.
TEST_F(AuditApplyTest, OneGroupAppliesWithItsChildButNotItsGrandchild)
{
    const QString parent = group("Parent");
    const QString child = group("Child", parent);
    const QString grandchild = group("Grand", child);
    file("p.txt", parent);
    file("c.txt", child);
    const QString g = file("g.txt", grandchild);
    build();
    ASSERT_EQ(audit().preflightDraft()->items.size(), 3u);
    EXPECT_TRUE(audit().selectedScopeHasExecutableItems(parent));

    ASSERT_TRUE(apply(QSet<QString>{parent}));
    EXPECT_EQ(audit().applyResultSummary(), (ApplyResultSummary{2, 0, 1}));
    EXPECT_EQ(audit().auditNonPlanNotExecuted(), 1);
    EXPECT_TRUE(QFile::exists(out("Parent/p.txt")));
    EXPECT_TRUE(QFile::exists(out("Parent/Child/c.txt")));
    EXPECT_TRUE(QFile::exists(g));
}

// A destination that is a regular file blocks every item: nothing is planned, every reviewed file counts as not
// executed, and no plan is made.
TEST_F(AuditApplyTest, AllItemsBlockedShowsAResultWithNothingMoved)
{
    const QString docs = group("Docs");
    const QString a = file("a.txt", docs);
    const QString b = file("b.txt", docs);
    const QString notAFolder = work.writeFile("plain-file", "x");
    SessionStore(queue).setGroupDest(docs, notAFolder, Source::User, sessionId);
    build();
    ASSERT_TRUE(audit().preflightDraft());
    EXPECT_EQ(audit().preflightDraft()->blockedCount(), 2);
    EXPECT_FALSE(audit().selectedScopeHasExecutableItems(docs));

    EXPECT_FALSE(apply());
    EXPECT_EQ(audit().applyResultSummary(), (ApplyResultSummary{0, 0, 2}));
    EXPECT_EQ(audit().lastAuditPlanId(), std::nullopt);
    EXPECT_EQ(count("SELECT COUNT(*) FROM plans"), 0);
    EXPECT_TRUE(QFile::exists(a) && QFile::exists(b));
}

// An item fails in the middle: the rest stays pending and counts as not executed; a retry runs the failed and the
// pending items and replaces the lists.
TEST_F(AuditApplyTest, AMidRunFailureIsRetriedWithThePendingItems)
{
    const QString docs = group("Docs");
    file("1.txt", docs);
    file("2.txt", docs);
    file("3.txt", docs);
    files->failCall(FileSystem::Call::RenameNoReplace, EIO, 2);
    build();
    ASSERT_TRUE(apply());
    const ApplyResultSummary first = *audit().applyResultSummary();
    EXPECT_EQ(first.done, 1);
    EXPECT_EQ(first.failed, 1);
    EXPECT_EQ(first.notExecuted, 1);
    EXPECT_EQ(audit().applyFailures().size(), 1);
    EXPECT_FALSE(audit().applyFailures().first().reason.isEmpty());
    EXPECT_FALSE(audit().canUndoAudit());

    files->clearFaults();
    QCoro::waitFor(audit().retryAuditFailed());
    EXPECT_EQ(audit().applyResultSummary()->failed, 0);
    EXPECT_EQ(audit().applyResultSummary()->notExecuted, 0);
    EXPECT_TRUE(audit().applyFailures().isEmpty());
    EXPECT_EQ(audit().applyCompletions().size(), 3);
    for (const char *name : {"1.txt", "2.txt", "3.txt"})
        EXPECT_TRUE(QFile::exists(out(QString("Docs/") + name))) << name;
    EXPECT_TRUE(audit().canUndoAudit());
}

// Whether the result page offers an undo follows the plan's stored status after every plan run, one started from
// outside the dock included, without the dock reading the plans itself.
TEST_F(AuditApplyTest, TheUndoOfferFollowsThePlanThroughRunsOutsideTheDock)
{
    const QString docs = group("Docs");
    file("a.txt", docs);
    file("b.txt", docs);
    files->failCall(FileSystem::Call::RenameNoReplace, EIO, 2);
    build();
    ASSERT_TRUE(apply());
    EXPECT_EQ(audit().applyResultSummary()->failed, 1);
    EXPECT_FALSE(audit().canUndoAudit()); // a partial plan is not undone from the dock

    // The history's retry completes the same plan: the dock now offers its undo.
    files->clearFaults();
    ASSERT_TRUE(QCoro::waitFor(coordinator->audit().retryFailed()));
    EXPECT_TRUE(QFile::exists(out("Docs/b.txt")));
    EXPECT_TRUE(audit().canUndoAudit());

    // A new review forgets the plan.
    build();
    EXPECT_FALSE(audit().lastAuditPlanId().has_value());
    EXPECT_FALSE(audit().canUndoAudit());
}

// A plan cut short by a failure is rolled back: a file whose old place is taken meanwhile stays where the plan put
// it, and the dock stays open naming it.
TEST_F(AuditApplyTest, ARollbackThatLeavesOneFileKeepsTheDockOpenNamingIt)
{
    const QString docs = group("Docs");
    const QString a = file("a.txt", docs);
    file("b.txt", docs);
    file("c.txt", docs);
    files->failCall(FileSystem::Call::RenameNoReplace, EIO, 3);
    build();
    ASSERT_TRUE(apply());
    const ApplyResultSummary applied = *audit().applyResultSummary();
    EXPECT_EQ(applied.done, 2);
    work.writeFile("b.txt", "squatter");

    QCoro::waitFor(audit().rollbackAudit());
    EXPECT_TRUE(audit().auditSessionActive());
    EXPECT_EQ(audit().rollbackFailedCount(), 1);
    EXPECT_EQ(failedNames(), QStringList({"b.txt"}));
    EXPECT_TRUE(audit().applyCompletions().isEmpty());
    EXPECT_EQ(audit().applyResultSummary(), applied);
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(out("Docs/b.txt")));
}

TEST_F(AuditApplyTest, ARollbackWithoutFailuresClosesTheDock)
{
    const QString docs = group("Docs");
    const QString a = file("a.txt", docs);
    file("b.txt", docs);
    files->failCall(FileSystem::Call::RenameNoReplace, EIO, 2);
    build();
    ASSERT_TRUE(apply());
    QCoro::waitFor(audit().rollbackAudit());
    EXPECT_FALSE(audit().auditSessionActive());
    EXPECT_EQ(audit().applyResultSummary(), std::nullopt);
    EXPECT_TRUE(QFile::exists(a));
}

// A plan with nothing left to take back by a rollback: the engine refuses to roll back an applied plan (it is
// undone instead). The refusal is only logged: no file moves, the plan stays applied and undoable, and the result
// page stays as it was, without an error of the engine's on it.
TEST_F(AuditApplyTest, ARollbackOfAFullyAppliedPlanLeavesFilesAndPageAlone)
{
    struct Case
    {
        const char *name;
        bool completedByRetry; // cut short first, then completed by the history's retry
    };
    for (const Case &c : {Case{"applied at once", false}, Case{"completed by a retry", true}}) {
        SCOPED_TRACE(c.name);
        const QString docs = group(QString("Docs-%1").arg(c.completedByRetry));
        file(QString("a-%1.txt").arg(c.completedByRetry), docs);
        file(QString("b-%1.txt").arg(c.completedByRetry), docs);
        if (c.completedByRetry)
            files->failCall(FileSystem::Call::RenameNoReplace, EIO, 2);
        build();
        ASSERT_TRUE(apply());
        if (c.completedByRetry) {
            files->clearFaults();
            ASSERT_TRUE(QCoro::waitFor(coordinator->audit().retryFailed()));
        }
        const ApplyResultSummary shown = *audit().applyResultSummary();
        const QString planId = *audit().lastAuditPlanId();
        ASSERT_TRUE(audit().canUndoAudit());

        QCoro::waitFor(audit().rollbackAudit());
        EXPECT_TRUE(audit().auditSessionActive());
        EXPECT_EQ(audit().applyResultSummary(), shown);
        EXPECT_EQ(audit().lastAuditPlanId(), planId);
        EXPECT_EQ(audit().rollbackFailedCount(), 0);
        EXPECT_FALSE(audit().auditError().has_value());
        EXPECT_TRUE(audit().canUndoAudit());
        EXPECT_EQ(count(QString("SELECT COUNT(*) FROM plans WHERE id = '%1' AND status = 'applied'").arg(planId)), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM plans WHERE status = 'rolled_back'"), 0);
        for (const char *name : {"a", "b"})
            EXPECT_TRUE(QFile::exists(out(QString("Docs-%1/%2-%1.txt").arg(c.completedByRetry).arg(name)))) << name;
        audit().closeAuditDock();
    }
}

// After an undo that stopped part-way the applied plan keeps its status: the dock still offers to carry the undo on,
// and once every file is back there is nothing left to undo.
TEST_F(AuditApplyTest, APartialUndoKeepsThePlanUndoable)
{
    const QString docs = group("Docs");
    const QString a = file("a.txt", docs);
    const QString b = file("b.txt", docs);
    build();
    ASSERT_TRUE(apply());
    const QString planId = *audit().lastAuditPlanId();
    const QString squatter = work.writeFile("b.txt", "squatter");

    QCoro::waitFor(audit().undoAuditFromResult());
    ASSERT_EQ(audit().undoFailedCount(), 1);
    EXPECT_EQ(audit().lastAuditPlanId(), planId);
    EXPECT_TRUE(audit().canUndoAudit());
    EXPECT_EQ(count(QString("SELECT COUNT(*) FROM plans WHERE id = '%1' AND status = 'applied'").arg(planId)), 1);

    ASSERT_TRUE(QFile::remove(squatter));
    QCoro::waitFor(audit().undoAuditFromResult());
    EXPECT_FALSE(audit().canUndoAudit());
    EXPECT_TRUE(QFile::exists(a) && QFile::exists(b));
}

// An undo that stopped part-way is carried on by the next undo, not frozen a second time.
TEST_F(AuditApplyTest, APartialUndoIsContinuedByTheNextUndo)
{
    const QString docs = group("Docs");
    const QString a = file("a.txt", docs);
    const QString b = file("b.txt", docs);
    build();
    ASSERT_TRUE(apply());
    const QString squatter = work.writeFile("b.txt", "squatter");

    QCoro::waitFor(audit().undoAuditFromResult());
    EXPECT_TRUE(audit().auditSessionActive());
    EXPECT_EQ(audit().undoFailedCount(), 1);
    EXPECT_EQ(failedNames(), QStringList({"b.txt"}));
    EXPECT_TRUE(QFile::exists(a));

    ASSERT_TRUE(QFile::remove(squatter));
    QCoro::waitFor(audit().undoAuditFromResult());
    EXPECT_FALSE(audit().auditSessionActive());
    EXPECT_EQ(count("SELECT COUNT(*) FROM plans WHERE kind = 'undo'"), 1);
    EXPECT_TRUE(QFile::exists(b));
}

// The reviewed file vanished from the space before the apply: the engine refuses, the error is published, the space
// is active again and the review is built anew from what is there now.
TEST_F(AuditApplyTest, AnEngineErrorIsPublishedAndTheReviewBuiltAgain)
{
    const QString docs = group("Docs");
    QString goneRef;
    file("a.txt", docs);
    file("gone.txt", docs, &goneRef);
    build();
    ASSERT_EQ(audit().preflightDraft()->items.size(), 2u);
    execute("DELETE FROM cards WHERE file_ref_id = ?", {goneRef});
    execute("DELETE FROM file_refs WHERE id = ?", {goneRef});

    EXPECT_FALSE(apply());
    EXPECT_TRUE(audit().auditError().has_value());
    EXPECT_EQ(SessionStore(queue).session(sessionId).status, SessionRecord::Status::Active);
    EXPECT_EQ(audit().applyResultSummary(), std::nullopt);
    settleUntil([&] { return !audit().preflightLoading(); });
    ASSERT_TRUE(audit().preflightDraft());
    EXPECT_EQ(audit().preflightDraft()->items.size(), 1u);
}

// A selection of a group and a loose card moves into the chosen folders, one per row or one in common (with or
// without the group's subfolder); the canvas stays as it is.
TEST_F(AuditApplyTest, SelectionMovesInEachModeMoveTheFilesAndLeaveTheCanvas)
{
    struct Case
    {
        const char *name;
        SelectionMove::Mode mode;
        bool keepGroupFolders;
        QString groupFile, looseFile;
    };
    const QList<Case> cases{
        {"one folder per row", SelectionMove::Mode::Individual, true, "rows/g/a.jpg", "rows/loose/c.txt"},
        {"common with group folders", SelectionMove::Mode::Common, true, "common/Photos/a.jpg", "common/c.txt"},
        {"common, flat", SelectionMove::Mode::Common, false, "common/a.jpg", "common/c.txt"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        QDir(work.filePath("rows")).removeRecursively();
        QDir(work.filePath("common")).removeRecursively();
        work.makeDir("rows/g");
        work.makeDir("rows/loose");
        work.makeDir("common");
        const QString photos = group("Photos");
        QString looseCard;
        const QString a = file("a.jpg", photos);
        const QString loose = file("c.txt", std::nullopt, nullptr, &looseCard);
        republish();
        const QStringList canvasBefore = canvasCards();

        coordinator->selection().selectSpatialGroups({photos});
        coordinator->selection().selectCards({looseCard});
        audit().beginSelectionMove();
        ASSERT_TRUE(audit().selectionMove().has_value());
        SelectionMove edited = *audit().selectionMove();
        edited.mode = c.mode;
        edited.keepGroupFolders = c.keepGroupFolders;
        edited.commonDirectory = work.filePath("common");
        for (SelectionMove::Destination &row : edited.destinations)
            row.directory = work.filePath(row.id == SelectionMove::Target::files() ? "rows/loose" : "rows/g");
        audit().updateSelectionMove(edited);
        audit().previewSelectionMove(PlanBuilder::FSProbe::live());
        settleUntil([&] { return !audit().preflightLoading(); });
        ASSERT_TRUE(audit().preflightDraft());

        ASSERT_TRUE(apply());
        EXPECT_EQ(audit().applyResultSummary(), (ApplyResultSummary{2, 0, 0}));
        EXPECT_TRUE(QFile::exists(work.filePath(c.groupFile)));
        EXPECT_TRUE(QFile::exists(work.filePath(c.looseFile)));
        EXPECT_FALSE(QFile::exists(a));
        EXPECT_FALSE(QFile::exists(loose));
        EXPECT_EQ(canvasCards(), canvasBefore);
        // No folder is remembered for the group by the move itself.
        EXPECT_EQ(groupRow(photos)->suggestedDest, std::nullopt);
        audit().closeAuditDock();
    }
}

// A flow block's members move into their stages' folders; a stage without one keeps its files.
TEST_F(AuditApplyTest, AFlowMoveSendsEachStagesFilesToItsFolder)
{
    const QString todo = work.makeDir("todo");
    const QString stages = QString(R"({"stages": [{"id": "s1", "name": "Todo", "destination": "%1"},
                                                  {"id": "s2", "name": "Done"}]})")
                               .arg(todo);
    const QString block = addGroup("flow", std::nullopt, QRectF(200, 0, 400, 300), stages);
    QString first, second;
    const QString a = file("a.txt", block, nullptr, &first);
    const QString b = file("b.txt", block, nullptr, &second);
    execute("UPDATE cards SET slot = 's1' WHERE id = ?", {first});
    execute("UPDATE cards SET slot = 's2' WHERE id = ?", {second});
    republish();
    const QStringList canvasBefore = canvasCards();

    audit().requestMoveFlowMembers(block, std::nullopt, PlanBuilder::FSProbe::live());
    settleUntil([&] { return !audit().preflightLoading(); });
    ASSERT_TRUE(audit().preflightDraft());
    ASSERT_TRUE(apply());
    EXPECT_EQ(audit().applyResultSummary(), (ApplyResultSummary{1, 0, 1}));
    EXPECT_TRUE(QFile::exists(todo + "/a.txt"));
    EXPECT_FALSE(QFile::exists(a));
    EXPECT_TRUE(QFile::exists(b));
    EXPECT_EQ(canvasCards(), canvasBefore);
}

// The draft of the group plan is built from the space as stored and changes nothing: no dock, no review.
TEST_F(AuditApplyTest, ADraftOfTheGroupPlanChangesNothing)
{
    const QString docs = group("Docs");
    const QString a = file("a.txt", docs);
    file("loose.txt", std::nullopt);
    // A model's folder that climbs out is no destination: the group falls back to its generated folder.
    execute("UPDATE groups SET suggested_dest = '/x/../etc', dest_source = 'ai' WHERE id = ?", {docs});

    const PlanBuilder::Draft draft = QCoro::waitFor(audit().buildDraft());
    ASSERT_EQ(draft.items.size(), 1u);
    EXPECT_EQ(draft.items[0].fromPath, a);
    EXPECT_EQ(draft.items[0].toPath, out("Docs/a.txt"));
    EXPECT_EQ(draft.ungroupedCount, 1);
    EXPECT_FALSE(audit().auditSessionActive());
    EXPECT_FALSE(audit().preflightDraft().has_value());
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_EQ(count("SELECT COUNT(*) FROM plans"), 0);
}

// The group plan run at once: all groups or only the selected ones (children not included), as a move that stores
// the landed default folders or as an export that stores none. The review's and result page's fields stay as they
// were.
TEST_F(AuditApplyTest, TheGroupPlanRunsAtOnceForTheChosenGroupsAndMode)
{
    struct Case
    {
        const char *name;
        bool selectParent;
        bool exportMode;
        QStringList moved;
        QStringList stayed;
        bool defaultStored;
    };
    const QList<Case> cases{
        {"all", false, false, {"Parent/p.txt", "Parent/Child/c.txt"}, {}, true},
        {"one group, no children", true, false, {"Parent/p.txt"}, {"c.txt"}, true},
        {"export", false, true, {"Parent/p.txt", "Parent/Child/c.txt"}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        execute("DELETE FROM cards");
        execute("DELETE FROM groups");
        const QString parent = group("Parent");
        const QString child = group("Child", parent);
        file("p.txt", parent);
        file("c.txt", child);
        const qint64 plansBefore = count("SELECT COUNT(*) FROM plans");

        const auto report = QCoro::waitFor(
            audit().apply(c.selectParent ? std::optional(QSet<QString>{parent}) : std::nullopt, c.exportMode));
        ASSERT_TRUE(report);
        EXPECT_EQ(report->done, int(c.moved.size()));
        for (const QString &moved : c.moved)
            EXPECT_TRUE(QFile::exists(out(moved))) << moved.toStdString();
        for (const QString &stayed : c.stayed)
            EXPECT_TRUE(QFile::exists(work.filePath(stayed))) << stayed.toStdString();
        EXPECT_EQ(count("SELECT COUNT(*) FROM plans") - plansBefore, 1);
        EXPECT_EQ(count(QString("SELECT COUNT(*) FROM plans WHERE id = '%1' AND kind = '%2'")
                            .arg(report->planId, c.exportMode ? "export" : "apply")),
                  1);
        EXPECT_EQ(groupRow(parent)->suggestedDest.has_value(), c.defaultStored);
        EXPECT_FALSE(audit().auditSessionActive());
        EXPECT_EQ(audit().applyResultSummary(), std::nullopt);
        EXPECT_EQ(audit().lastAuditPlanId(), std::nullopt);
        EXPECT_FALSE(audit().auditRunInFlight());
        EXPECT_EQ(SessionStore(queue).session(sessionId).status, SessionRecord::Status::Active);
        QDir(out("")).removeRecursively();
    }
}

// A blocked item refuses the whole plan with the engine's error; nothing moves and the space stays active. A space
// placing files refuses a move but lets an export run; an archived one refuses both.
TEST_F(AuditApplyTest, TheGroupPlanAtOnceRefusesBlockedItemsAndClosedSpaces)
{
    const QString docs = group("Docs");
    const QString a = file("a.txt", docs);
    const QString notAFolder = work.writeFile("plain-file", "x");
    SessionStore(queue).setGroupDest(docs, notAFolder, Source::User, sessionId);
    EXPECT_FALSE(QCoro::waitFor(audit().apply(std::nullopt, false)));
    EXPECT_TRUE(audit().auditError().has_value());
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_EQ(SessionStore(queue).session(sessionId).status, SessionRecord::Status::Active);
    EXPECT_FALSE(audit().auditRunInFlight());
    SessionStore(queue).setGroupDest(docs, std::nullopt, std::nullopt, sessionId);

    coordinator->editGate().beginIngestPlacement();
    EXPECT_FALSE(QCoro::waitFor(audit().apply(std::nullopt, false)));
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_TRUE(QCoro::waitFor(audit().apply(std::nullopt, true)));
    EXPECT_TRUE(QFile::exists(out("Docs/a.txt")));
    coordinator->editGate().endIngestPlacement();

    QDir(out("")).removeRecursively();
    coordinator->watching().archiveCurrentSession();
    settleUntil([&] { return coordinator->editGate().isArchived(); });
    EXPECT_FALSE(QCoro::waitFor(audit().apply(std::nullopt, true)));
    EXPECT_FALSE(QFile::exists(out("Docs/a.txt")));
}

/// A probe over the real disk whose first question waits until the test lets it go.
struct HeldProbe
{
    PlanBuilder::FSProbe probe = PlanBuilder::FSProbe::live();
    std::shared_ptr<std::binary_semaphore> release = std::make_shared<std::binary_semaphore>(0);
    std::shared_ptr<std::atomic<int>> asked = std::make_shared<std::atomic<int>>(0);

    explicit HeldProbe(bool writable = true)
    {
        const auto live = probe.isWritableDirectory;
        probe.isWritableDirectory = [live, writable, release = release, asked = asked](const QString &path) {
            if (asked->fetch_add(1) == 0)
                release->acquire();
            return writable && live(path);
        };
    }
};

TEST_F(AuditApplyTest, ASecondBuildCancelsTheFirst)
{
    file("a.txt", group("Docs"));
    work.makeDir("out/Docs");
    HeldProbe first(true);
    audit().buildPreflight(first.probe);
    settleUntil([&] { return first.asked->load() > 0; });
    HeldProbe second(false);
    second.release->release();
    audit().buildPreflight(second.probe);
    first.release->release();
    settleUntil([&] { return !audit().preflightLoading(); });
    NamedPools::drain();
    processEvents();
    // Only the second build's answer (the folder is not writable) is shown.
    ASSERT_TRUE(audit().preflightDraft());
    EXPECT_EQ(audit().preflightDraft()->blockedCount(), 1);
}

TEST_F(AuditApplyTest, ARelationScanLandingMidBuildStartsTheBuildAgain)
{
    file("a.txt", group("Docs"));
    HeldProbe held;
    audit().buildPreflight(held.probe);
    settleUntil([&] { return held.asked->load() > 0; });
    const qint64 scans = coordinator->related().relationScanGeneration();
    coordinator->related().scheduleRelationScan();
    settleUntil([&] { return coordinator->related().relationScanGeneration() > scans; });
    const int askedBefore = held.asked->load();
    held.release->release();
    settleUntil([&] { return !audit().preflightLoading(); });
    ASSERT_TRUE(audit().preflightDraft());
    EXPECT_GT(held.asked->load(), askedBefore); // the draft was built a second time
}

// A build refused by the edit gate never leaves the dock loading: after a placement it builds again, in an archived
// space it leaves the review.
TEST_F(AuditApplyTest, AGateRefusalDuringABuildNeverLeavesItLoading)
{
    file("a.txt", group("Docs"));
    {
        HeldProbe held;
        QPromise<void> placement;
        audit().buildPreflight(held.probe);
        settleUntil([&] { return held.asked->load() > 0; });
        const TaskHandle ingest = startStandInIngest(*coordinator, placement);
        coordinator->editGate().beginIngestPlacement();
        held.release->release();
        NamedPools::drain();
        processEvents();
        EXPECT_TRUE(audit().preflightLoading()); // waiting for the placement
        coordinator->editGate().endIngestPlacement();
        placement.finish();
        settleUntil([&] { return !audit().preflightLoading(); });
        EXPECT_TRUE(audit().preflightDraft().has_value());
    }
    {
        audit().closeAuditDock();
        HeldProbe held;
        audit().buildPreflight(held.probe);
        settleUntil([&] { return held.asked->load() > 0; });
        coordinator->watching().archiveCurrentSession();
        held.release->release();
        settleUntil([&] { return !audit().preflightLoading(); });
        EXPECT_FALSE(audit().preflightDraft().has_value());
    }
}

// Another run holds the space (another program's apply, here through a connection of its own): the apply is refused
// before anything is frozen, the dock shows the sentence for a busy space rather than the engine's case and id, and
// the other run's mark stays. Once it ends, the same review applies.
TEST_F(AuditApplyTest, AnApplyRefusedWhileAnotherRunHoldsTheSpaceShowsTheUserText)
{
    const QString photos = group("Photos");
    const QString a = file("a.jpg", photos);
    build();
    ASSERT_TRUE(audit().preflightDraft());

    const std::shared_ptr<DatabaseQueue> other = DatabaseQueue::open(dbDir.filePath("db.sqlite"));
    SessionStore(other).beginApplying(sessionId);
    EXPECT_FALSE(apply());
    ASSERT_TRUE(audit().auditError());
    EXPECT_EQ(audit().auditError()->message, KitLocalization::text("这个空间正在移动文件，请等它结束后再试"));
    EXPECT_FALSE(audit().auditError()->message.contains("sessionApplying"));
    EXPECT_FALSE(audit().auditError()->message.contains(sessionId));
    EXPECT_TRUE(audit().auditError()->description.contains("sessionApplying"))
        << audit().auditError()->description.toStdString();
    EXPECT_EQ(count("SELECT COUNT(*) FROM plans"), 0);
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_EQ(SessionStore(queue).session(sessionId).status, SessionRecord::Status::Applying);

    SessionStore(other).endApplying(sessionId);
    build();
    ASSERT_TRUE(audit().preflightDraft());
    const auto report = apply();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->done, 1);
    EXPECT_TRUE(QFile::exists(out("Photos/a.jpg")));
}

// A retry, rollback or undo from the dock takes the space as an apply does: while another program's run holds it, each
// is refused with the busy sentence (not the engine's case and id) and no file moves; once the run has ended, the
// same action goes through.
TEST_F(AuditApplyTest, ADockRunWhileAnotherRunHoldsTheSpaceIsRefusedWithTheUserText)
{
    struct Case
    {
        const char *name;
        std::function<void(Audit &)> act;
    };
    const Case cases[] = {
        {"retry", [](Audit &audit) { QCoro::waitFor(audit.retryAuditFailed()); }},
        {"rollback", [](Audit &audit) { QCoro::waitFor(audit.rollbackAudit()); }},
        {"undo", [](Audit &audit) { QCoro::waitFor(audit.undoAudit()); }},
    };
    const QString docs = group("Docs");
    const QString a = file("a.txt", docs);
    const QString b = file("b.txt", docs);
    // b.txt fails once, so there is a failed item to retry.
    files->failCall(FileSystem::Call::RenameNoReplace, EIO, 2);
    build();
    ASSERT_TRUE(apply());
    ASSERT_EQ(audit().applyResultSummary()->failed, 1);
    ASSERT_TRUE(QFile::exists(b));
    const qint64 plans = count("SELECT COUNT(*) FROM plans");

    const std::shared_ptr<DatabaseQueue> other = DatabaseQueue::open(dbDir.filePath("db.sqlite"));
    SessionStore(other).beginApplying(sessionId);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.act(audit());
        ASSERT_TRUE(audit().auditError());
        EXPECT_EQ(audit().auditError()->message, KitLocalization::text("这个空间正在移动文件，请等它结束后再试"));
        EXPECT_FALSE(audit().auditError()->message.contains("sessionApplying"));
        EXPECT_TRUE(audit().auditError()->description.contains("sessionApplying"));
        EXPECT_TRUE(QFile::exists(out("Docs/a.txt")));
        EXPECT_TRUE(QFile::exists(b));
        EXPECT_EQ(count("SELECT COUNT(*) FROM plans"), plans) << "nothing was frozen";
    }
    SessionStore(other).endApplying(sessionId);

    QCoro::waitFor(audit().retryAuditFailed());
    EXPECT_TRUE(QFile::exists(out("Docs/b.txt")));
    EXPECT_FALSE(QFile::exists(a));
}

/// The database file is shared with another program (kitctl beside the application) that may hold its write lock;
/// statements wait a tenth of a second for it here.
class AuditLockedDatabaseTest : public AuditApplyTest
{
protected:
    DatabaseQueue::Options queueOptions() const override
    {
        DatabaseQueue::Options options;
        options.busyTimeout = std::chrono::milliseconds(100);
        return options;
    }
};

// While another connection holds the write lock, applying ends with the database's error shown, no file moved and
// the space still active; once the lock is gone the same review applies.
TEST_F(AuditLockedDatabaseTest, ALockedDatabaseStopsTheApplyWithAnErrorAndMovesNothing)
{
    const QString photos = group("Photos");
    const QString a = file("a.jpg", photos);
    build();
    ASSERT_TRUE(audit().preflightDraft());

    sqlite3 *holder = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(dbDir.filePath("db.sqlite")).constData(), &holder), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const auto refused = apply();
    EXPECT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(holder);

    EXPECT_FALSE(refused);
    ASSERT_TRUE(audit().auditError());
    EXPECT_TRUE(audit().auditError()->description.contains("locked")) << audit().auditError()->description.toStdString();
    // The dock shows a sentence the user can act on, not the database's words.
    EXPECT_EQ(audit().auditError()->message, KitLocalization::text("数据库正被其他程序占用，请稍后再试"));
    EXPECT_FALSE(audit().auditRunInFlight());
    EXPECT_TRUE(QFile::exists(a));
    EXPECT_FALSE(QFile::exists(out("Photos/a.jpg")));
    EXPECT_EQ(SessionStore(queue).session(sessionId).status, SessionRecord::Status::Active);

    build();
    ASSERT_TRUE(audit().preflightDraft());
    EXPECT_FALSE(audit().auditError());
    const auto report = apply();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->done, 1);
    EXPECT_TRUE(QFile::exists(out("Photos/a.jpg")));
    EXPECT_FALSE(QFile::exists(a));
}

} // namespace
} // namespace zelvo::test
