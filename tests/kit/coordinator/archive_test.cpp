// Archiving and reactivating an open space.

#include "tests/support/held_database.h"
#include "tests/support/off_gui_thread.h"
#include "tests/support/held_pool.h"
#include "tests/support/statements_by_thread.h"
#include "kit/database/database.h"
#include "watching_fixture.h"

#include "kit/apply/apply_engine.h"
#include "kit/coordinator/core/watch_work.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/planner/plan_builder.h"

#include <QThreadPool>

namespace zelvo::test {
namespace {

class ArchiveTest : public WatchingFixture
{
protected:
    /// A space with one recorded canvas step.
    std::shared_ptr<SessionCoordinator> openWithHistory()
    {
        const QString card = addCard(addRef("/x/a.txt"));
        auto coordinator = open();
        EXPECT_TRUE(coordinator->groupEditing().moveCardsToNewGroup({card}, "G", false));
        EXPECT_FALSE(coordinator->history().canvasUndoStack().isEmpty());
        return coordinator;
    }

    SessionRecord::Status storedStatus() { return SessionStore(queue).session(sessionId).status; }
};

TEST_F(ArchiveTest, AFailedWriteKeepsTheSpaceActiveWithItsHistory)
{
    auto coordinator = openWithHistory();
    const auto stack = coordinator->history().canvasUndoStack();
    const qint64 cursor = coordinator->history().canvasTimelineCursor();
    execute("CREATE TRIGGER refuse_archive BEFORE UPDATE ON sessions BEGIN SELECT RAISE(ABORT, 'disk full'); END");

    QCoro::waitFor(coordinator->watching().archiveCurrentSession());
    EXPECT_FALSE(coordinator->editGate().isArchived());
    EXPECT_EQ(storedStatus(), SessionRecord::Status::Active);
    EXPECT_EQ(coordinator->history().canvasUndoStack(), stack);
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), cursor);
    EXPECT_TRUE(coordinator->editGate().canCreateOrder());
    EXPECT_TRUE(coordinator->lastCommandMessage()); // the notice
}

TEST_F(ArchiveTest, ArchivingClearsHistoryAndReactivatingRestartsTheWatch)
{
    auto coordinator = openWithHistory();
    coordinator->watching().startWatching();
    QCoro::waitFor(coordinator->watching().archiveCurrentSession());
    EXPECT_TRUE(coordinator->editGate().isArchived());
    // The watcher is installed once its set-up, read on a worker, is in.
    EXPECT_TRUE(waitFor([&] { return coordinator->watching().watcher() != nullptr; }));
    EXPECT_EQ(storedStatus(), SessionRecord::Status::Archived);
    EXPECT_TRUE(coordinator->history().canvasUndoStack().isEmpty());
    EXPECT_EQ(coordinator->history().canvasTimelineCursor(), 0);
    EXPECT_FALSE(coordinator->editGate().canCreateOrder());
    EXPECT_TRUE(coordinator->watching().watcher()); // archiving does not stop a running watch

    coordinator->watching().stopWatching(false);
    QCoro::waitFor(coordinator->watching().archiveCurrentSession()); // already archived: no second write
    int archivedEvents = 0;
    queue->read([&](Database &db) {
        archivedEvents = int(db.fetchOne("SELECT COUNT(*) AS n FROM audit_log WHERE event = 'archived'")
                                 ->value(u"n").toInt64());
    });
    EXPECT_EQ(archivedEvents, 1);

    EXPECT_TRUE(QCoro::waitFor(coordinator->watching().reactivateCurrentSessionOffGuiThread()));
    EXPECT_FALSE(coordinator->editGate().isArchived());
    EXPECT_EQ(storedStatus(), SessionRecord::Status::Active);
    EXPECT_TRUE(waitFor([&] { return coordinator->watching().watcher() != nullptr; }));
    const QString file = dir.writeFile("source/after.txt", "a");
    EXPECT_TRUE(waitPending(coordinator, file));
}

// Every way out of the archive of an open space ends at the same place: active, editable, its folders watched.
struct ReactivationCase
{
    const char *name;
    std::function<bool(SessionCoordinator &)> reactivate;
};

class ArchiveReactivationTest : public ArchiveTest, public ::testing::WithParamInterface<ReactivationCase>
{
};

TEST_P(ArchiveReactivationTest, TheFolderWatchComesBack)
{
    // A file moved within the source folder by an applied plan, so that there is something to undo.
    const QString original = dir.writeFile("source/a.txt", "a");
    const QString ref = addFileWithCard(original);
    auto coordinator = open();
    PlanBuilder::DraftItem item;
    item.fileRefId = ref;
    item.op = PlanItemRecord::Op::Move;
    item.fromPath = original;
    item.toPath = source + "/moved/a.txt";
    PlanBuilder::Draft draft;
    draft.items.push_back(item);
    ApplyEngine &engine = coordinator->context().applyEngine();
    ASSERT_EQ(offGuiThread([&] {
                  return engine.execute(engine.freeze(draft, sessionId, PlanRecord::Kind::Apply, at(1)).id,
                                        std::nullopt, 0, at(2));
              }).finalStatus,
              PlanRecord::Status::Applied);

    QCoro::waitFor(coordinator->watching().archiveCurrentSession());
    coordinator->watching().startWatching(); // an archived space is not watched
    ASSERT_TRUE(coordinator->editGate().isArchived());
    ASSERT_FALSE(coordinator->watching().watcher());

    ASSERT_TRUE(GetParam().reactivate(*coordinator));
    EXPECT_FALSE(coordinator->editGate().isArchived());
    EXPECT_EQ(storedStatus(), SessionRecord::Status::Active);
    EXPECT_TRUE(coordinator->editGate().canCreateOrder());
    EXPECT_TRUE(waitFor([&] { return coordinator->watching().watcher() != nullptr; }));
    const QString file = dir.writeFile("source/after.txt", "a");
    EXPECT_TRUE(waitPending(coordinator, file));
}

INSTANTIATE_TEST_SUITE_P(
    Paths, ArchiveReactivationTest,
    ::testing::Values(
        ReactivationCase{"reactivate",
                         [](SessionCoordinator &c) {
                             return QCoro::waitFor(c.watching().reactivateCurrentSessionOffGuiThread());
                         }},
        ReactivationCase{"undoLastApply",
                         [](SessionCoordinator &c) { return QCoro::waitFor(c.audit().undoLastApply()).has_value(); }}),
    [](const auto &info) { return std::string(info.param.name); });

// The status written on a worker: an archive made while it was written stands, in the store as on screen.
TEST_F(ArchiveTest, AnArchiveMadeWhileTheReactivationIsStoredStands)
{
    auto coordinator = open();
    QCoro::waitFor(coordinator->watching().archiveCurrentSession());
    ASSERT_TRUE(coordinator->editGate().isArchived());
    {
        // The folder watch that follows reads the space on the GUI thread: the writes count.
        StatementsByThread statements(queue, {QStringLiteral("sessions")});
        EXPECT_TRUE(QCoro::waitFor(coordinator->watching().reactivateCurrentSessionOffGuiThread()));
        statements.stop();
        const auto writes = [](QStringList sql) {
            sql.removeIf([](const QString &text) { return !text.trimmed().startsWith(QLatin1String("UPDATE")); });
            return sql;
        };
        EXPECT_TRUE(writes(statements.onGuiThread()).isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();
        EXPECT_FALSE(writes(statements.onWorkers()).isEmpty()) << statements.onWorkers().join(u'\n').toStdString();
    }
    EXPECT_FALSE(coordinator->editGate().isArchived());

    // Its result comes back through the event loop, after the archive made in this same turn. Every thread of the
    // worker's pool is held meanwhile: a write finished before its result was awaited would come back at once.
    HeldPool held(spaceStatusPool());
    QCoro::Task<bool> reactivating = coordinator->watching().reactivateCurrentSessionOffGuiThread();
    coordinator->watching().archiveCurrentSession();
    held.release();
    EXPECT_FALSE(QCoro::waitFor(std::move(reactivating)));
    EXPECT_TRUE(coordinator->editGate().isArchived());
    EXPECT_EQ(storedStatus(), SessionRecord::Status::Archived);
    coordinator->watching().stopWatching(false);
}

// The status is written on a worker: no statement of the archive runs on the GUI thread, and the store ends as the
// synchronous write left it (archived, one audit event).
TEST_F(ArchiveTest, TheArchiveIsWrittenOffTheGuiThread)
{
    auto coordinator = openWithHistory();
    StatementsByThread statements(queue, {QStringLiteral("sessions"), QStringLiteral("audit_log")});
    EXPECT_TRUE(QCoro::waitFor(coordinator->watching().archiveCurrentSession()));
    statements.stop();
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();
    EXPECT_FALSE(statements.onWorkers().isEmpty());
    EXPECT_EQ(storedStatus(), SessionRecord::Status::Archived);
    queue->read([&](Database &db) {
        EXPECT_EQ(db.fetchScalar("SELECT COUNT(*) FROM audit_log WHERE event = 'archived'")->toInt64(), 1);
    });
}

// While the write is on its way the space already reads as archived (nothing is edited or placed), and keeps its
// history until the write has landed; a second archive asked meanwhile writes nothing more.
TEST_F(ArchiveTest, WhileTheArchiveIsWrittenTheSpaceIsReadOnlyAndKeepsItsHistory)
{
    auto coordinator = openWithHistory();
    const auto stack = coordinator->history().canvasUndoStack();
    HeldDatabase held(queue);
    QCoro::Task<bool> archiving = coordinator->watching().archiveCurrentSession();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(archiving.isReady());
    EXPECT_TRUE(coordinator->editGate().isArchived());
    EXPECT_FALSE(coordinator->editGate().canCreateOrder());
    EXPECT_EQ(coordinator->history().canvasUndoStack(), stack);
    EXPECT_FALSE(QCoro::waitFor(coordinator->watching().archiveCurrentSession())) << "already archiving";
    held.release();

    EXPECT_TRUE(QCoro::waitFor(std::move(archiving)));
    EXPECT_TRUE(coordinator->history().canvasUndoStack().isEmpty());
    EXPECT_EQ(storedStatus(), SessionRecord::Status::Archived);
    queue->read([&](Database &db) {
        EXPECT_EQ(db.fetchScalar("SELECT COUNT(*) FROM audit_log WHERE event = 'archived'")->toInt64(), 1);
    });
}

// A reactivation asked for while the archive is written is the later wish: whichever write lands first, the space
// ends active, in the store as on screen.
TEST_F(ArchiveTest, AReactivationAskedWhileTheArchiveIsWrittenStands)
{
    auto coordinator = open();
    QCoro::Task<bool> archiving = [&] {
        HeldDatabase held(queue);
        QCoro::Task<bool> started = coordinator->watching().archiveCurrentSession();
        QCoro::Task<bool> reactivating = coordinator->watching().reactivateCurrentSessionOffGuiThread();
        held.release();
        EXPECT_TRUE(QCoro::waitFor(std::move(reactivating)));
        return started;
    }();
    QCoro::waitFor(std::move(archiving));
    EXPECT_FALSE(coordinator->editGate().isArchived());
    NamedPools::drain();
    EXPECT_EQ(storedStatus(), SessionRecord::Status::Active);
    coordinator->watching().stopWatching(false);
}

TEST_F(ArchiveTest, ReactivatingAnActiveSpaceStartsNothing)
{
    auto coordinator = open();
    EXPECT_TRUE(QCoro::waitFor(coordinator->watching().reactivateCurrentSessionOffGuiThread()));
    EXPECT_FALSE(coordinator->watching().watcher());
    EXPECT_FALSE(coordinator->watching().isStartingWatch());
}

TEST_F(ArchiveTest, ArchivingDuringAPlacementHappensOnceItEnds)
{
    auto coordinator = open();
    const QStringList paths = [&] {
        QStringList list;
        for (int i = 0; i < 200; ++i)
            list.append(dir.writeFile(QStringLiteral("source/f%1.txt").arg(i), "x"));
        return list;
    }();
    coordinator->watching().handleChanges({SessionWatcher::NewFilesDetected{paths}});
    // Archive the moment the placement starts.
    bool archivedDuringPlacement = false;
    QObject::connect(&coordinator->editGate(), &EditGate::fieldChanged, [&](EditGate::Field field) {
        if (field != EditGate::Field::isIngestPlacementInFlight || !coordinator->editGate().isIngestPlacementInFlight())
            return;
        coordinator->watching().archiveCurrentSession();
        archivedDuringPlacement = !coordinator->editGate().isArchived() && !coordinator->watching().ingestProgress();
    });
    coordinator->watching().mergeNewFiles();
    ASSERT_TRUE(waitFor([&] { return storedStatus() == SessionRecord::Status::Archived; }));
    EXPECT_TRUE(coordinator->editGate().isArchived());
    EXPECT_TRUE(archivedDuringPlacement); // deferred, the progress cleared at once
    EXPECT_EQ(storedStatus(), SessionRecord::Status::Archived);
    EXPECT_FALSE(coordinator->editGate().isIngestPlacementInFlight());
    EXPECT_EQ(cardCount(), 200); // the transaction completed as a whole
}

} // namespace
} // namespace zelvo::test
