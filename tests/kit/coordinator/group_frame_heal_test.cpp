#include "tests/kit/coordinator/coordinator_fixture.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/coordinator/core/prepared_workspace_canvas.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "tests/support/gui_thread_commits.h"
#include "tests/support/held_database.h"
#include "tests/support/statements_by_thread.h"
#include "kit/database/database.h"

#include <QDeadlineTimer>
#include <QSemaphore>

#include <atomic>
#include <functional>

namespace zelvo::test {
namespace {

/// Runs the event loop until `done` holds or 30 s have passed.
bool healTestSpinUntil(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(30000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

class GroupFrameHealTest : public CoordinatorFixture
{
protected:
    /// A canvas read ahead (with an empty snapshot) that a write made stale, with leave to stand in.
    PreparedWorkspaceCanvas staleStandIn()
    {
        PreparedWorkspaceCanvas prepared;
        prepared.database = queue;
        prepared.sessionId = sessionId;
        prepared.stamp = DatabaseStamp::read(*queue);
        prepared.standsInWhenStale = true;
        execute("UPDATE sessions SET name = 'changed'");
        return prepared;
    }

    /// The space read ahead now, with a heal that plans `planned` for `group` (a frame a fresh read would not give, to
    /// show which of the two the opening wrote).
    PreparedWorkspaceCanvas readAheadWithHeal(const QString &group, const QRectF &planned)
    {
        PreparedWorkspaceCanvas prepared;
        prepared.database = queue;
        prepared.sessionId = sessionId;
        prepared.snapshot = SnapshotPublisher::loadSnapshot(queue, sessionId);
        prepared.stamp = DatabaseStamp::read(*queue);
        prepared.heal = GroupFrameHealer::Plan{{{group, planned}}, {}};
        return prepared;
    }

    static std::optional<QRectF> shownFrame(const SessionCoordinator &coordinator, const QString &group)
    {
        for (const GroupRecord &shown : coordinator.publisher().snapshot().groups)
            if (shown.id == group)
                return QRectF(shown.x, shown.y, shown.w, shown.h);
        return std::nullopt;
    }

    /// The heal and every reload it asked for have ended.
    static bool settled(const SessionCoordinator &coordinator)
    {
        return coordinator.publisher().snapshotStamp() && !coordinator.hasPendingWatchWork()
            && !coordinator.publisher().isReloadPending();
    }

    /// Opens the space and waits until its heal (on a worker) and the reload it asked for are in.
    std::shared_ptr<SessionCoordinator> openHealed(std::optional<PreparedWorkspaceCanvas> prepared = {})
    {
        auto coordinator = open(std::move(prepared));
        EXPECT_TRUE(healTestSpinUntil([&] { return settled(*coordinator); }));
        return coordinator;
    }

    QPointF positionOf(const QString &cardId)
    {
        return queue->read([&](Database &db) {
            const Row row = *db.fetchOne("SELECT x, y FROM cards WHERE id = ?", {cardId});
            return QPointF(row.real(u"x"), row.real(u"y"));
        });
    }

    QRectF frameOf(const QString &groupId)
    {
        return queue->read([&](Database &db) {
            const Row row = *db.fetchOne("SELECT x, y, w, h FROM groups WHERE id = ?", {groupId});
            return QRectF(row.real(u"x"), row.real(u"y"), row.real(u"w"), row.real(u"h"));
        });
    }

    // A normal card with aspect ratio 1 is 162 wide and 162 + 30 high.
    static QRectF enclosing(QRectF content)
    {
        return QRectF(content.x() - 12, content.y() - CanvasLayout::groupHeaderHeight, content.width() + 24,
                      CanvasLayout::groupHeaderHeight + content.height() + 12);
    }
};

TEST_F(GroupFrameHealTest, HalfAPointIsNotStaleButMoreIs)
{
    const QRectF expected = enclosing(QRectF(100, 100, 162, 192));
    const QString exact = addGroup("plain", {}, expected.translated(0.5, 0));
    addCard(addRef("/s/a.txt"), exact, 100, 100);
    const QString off = addGroup("plain", {}, expected.translated(0.51, 0));
    addCard(addRef("/s/b.txt"), off, 100, 100);

    openHealed();
    EXPECT_EQ(frameOf(exact), expected.translated(0.5, 0));
    EXPECT_EQ(frameOf(off), expected);
}

TEST_F(GroupFrameHealTest, ChildrenAreHealedBeforeTheirContainer)
{
    const QString parent = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    const QString child = addGroup("plain", parent, QRectF(0, 0, 10, 10));
    addCard(addRef("/s/a.txt"), child, 200, 300);

    const auto coordinator = openHealed();
    const QRectF childFrame = enclosing(QRectF(200, 300, 162, 192));
    EXPECT_EQ(frameOf(child), childFrame);
    EXPECT_EQ(frameOf(parent), enclosing(childFrame));
    // The published snapshot shows the healed frames.
    for (const GroupRecord &group : coordinator->publisher().snapshot().groups) {
        if (group.id == parent) {
            EXPECT_EQ(QRectF(group.x, group.y, group.w, group.h), enclosing(childFrame));
        }
    }
}

TEST_F(GroupFrameHealTest, GroupsWithNothingToEncloseAreLeftAlone)
{
    const QString empty = addGroup("plain", {}, QRectF(5, 5, 10, 10));
    openHealed();
    EXPECT_EQ(frameOf(empty), QRectF(5, 5, 10, 10));
}

TEST_F(GroupFrameHealTest, ArchivedSpacesAreHealedToo)
{
    const QString group = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    addCard(addRef("/s/a.txt"), group, 100, 100);
    SessionStore(queue).archive(sessionId, at(1));
    openHealed();
    EXPECT_EQ(frameOf(group), enclosing(QRectF(100, 100, 162, 192)));
}

TEST_F(GroupFrameHealTest, AHealPlannedAheadIsTakenOnlyWhileNothingWasWrittenSince)
{
    const QString group = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    addCard(addRef("/s/a.txt"), group, 100, 100);
    const QRectF healed = enclosing(QRectF(100, 100, 162, 192));
    // A plan that differs from what a fresh read gives shows which of the two the opening wrote.
    const QRectF planned(7, 7, 70, 70);
    struct Case
    {
        const char *name;
        bool writeAfterPreparing;
        QRectF expected;
    };
    for (const Case &item : {Case{"current", false, planned}, Case{"written since", true, healed}}) {
        SCOPED_TRACE(item.name);
        execute(QStringLiteral("UPDATE groups SET x = 0, y = 0, w = 10, h = 10 WHERE id = '%1'").arg(group));
        const PreparedWorkspaceCanvas prepared = readAheadWithHeal(group, planned);
        if (item.writeAfterPreparing)
            execute("UPDATE sessions SET name = 'changed'");
        const auto coordinator = open(prepared);
        ASSERT_TRUE(healTestSpinUntil([&] { return settled(*coordinator); }));
        EXPECT_EQ(frameOf(group), item.expected);
        EXPECT_EQ(shownFrame(*coordinator, group), item.expected);
    }
}

// A read made stale by a write can stand in for the opening's own: the space opens with it as read, reads itself
// again on a worker, and only then heals its frames from a fresh read (never from the stale plan).
TEST_F(GroupFrameHealTest, AStaleCanvasStandingInIsReloadedOnAWorkerAndHealedAfterwards)
{
    const QString group = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    addCard(addRef("/s/a.txt"), group, 100, 100);
    PreparedWorkspaceCanvas prepared;
    prepared.database = queue;
    prepared.sessionId = sessionId;
    prepared.stamp = DatabaseStamp::read(*queue);
    // An empty snapshot and a plan no fresh read gives tell which of them the opening took.
    prepared.heal = GroupFrameHealer::Plan{{{group, QRectF(7, 7, 70, 70)}}, {}};
    prepared.standsInWhenStale = true;
    execute("UPDATE sessions SET name = 'changed'");

    const auto coordinator = open(prepared);
    const SnapshotPublisher &publisher = coordinator->publisher();
    // As read: nothing was loaded or healed on the GUI thread while the space opened.
    EXPECT_TRUE(publisher.isStaleStandIn());
    EXPECT_TRUE(publisher.snapshot().cards.isEmpty());
    EXPECT_EQ(publisher.snapshotStamp(), std::nullopt);
    EXPECT_EQ(frameOf(group), QRectF(0, 0, 10, 10));

    const QRectF healed = enclosing(QRectF(100, 100, 162, 192));
    auto shownFrame = [&]() -> std::optional<QRectF> {
        for (const GroupRecord &shown : publisher.snapshot().groups)
            if (shown.id == group)
                return QRectF(shown.x, shown.y, shown.w, shown.h);
        return std::nullopt;
    };
    ASSERT_TRUE(healTestSpinUntil([&] {
        return shownFrame() == healed && publisher.snapshotStamp() && !coordinator->hasPendingWatchWork();
    }));
    EXPECT_EQ(frameOf(group), healed);
    EXPECT_EQ(publisher.snapshot().cards.size(), 1);
    EXPECT_FALSE(publisher.isStaleStandIn());
}

// Once the stand-in is reloaded, the heal reads the space's groups and cards, plans and writes their frames on a
// worker: not one statement on them runs on the GUI thread, from the opening until the healed frames are shown.
TEST_F(GroupFrameHealTest, HealingAfterAStaleStandInRunsNoStatementOnTheGroupsOrCardsOnTheGuiThread)
{
    const QString group = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    addCard(addRef("/s/a.txt"), group, 100, 100);
    const PreparedWorkspaceCanvas prepared = staleStandIn();

    // The statements that read or write the space's groups and cards: the heal's rows and its writes.
    StatementsByThread statements(queue, {QStringLiteral("groups"), QStringLiteral("cards")});
    const auto coordinator = open(prepared);
    const QRectF healed = enclosing(QRectF(100, 100, 162, 192));
    const bool shown =
        healTestSpinUntil([&] { return shownFrame(*coordinator, group) == healed && settled(*coordinator); });
    statements.stop();

    ASSERT_TRUE(shown);
    EXPECT_TRUE(statements.onGuiThread().isEmpty())
        << statements.onGuiThread().join(QLatin1String("\n")).toStdString();
    // The proof that the tracing sees the heal: its rows were read and its frame written, on a worker.
    const QStringList workers = statements.onWorkers();
    EXPECT_TRUE(std::any_of(workers.cbegin(), workers.cend(),
                            [](const QString &sql) { return sql.startsWith(QLatin1String("UPDATE")); }));
    EXPECT_EQ(frameOf(group), healed);
}

// A space opened from a canvas read ahead, with its heal planned there or not, is healed on a worker: not one
// statement on the space's groups and cards runs on the GUI thread, and the frames it shows (and those saved) end as
// the heal wrote them.
TEST_F(GroupFrameHealTest, ASpaceOpenedFromACanvasReadAheadIsHealedAndReadBackOnAWorker)
{
    const QString group = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    addCard(addRef("/s/a.txt"), group, 100, 100);
    // A plan that differs from what a fresh read gives shows which of the two was written.
    const QRectF planned(7, 7, 70, 70);
    const QRectF healed = enclosing(QRectF(100, 100, 162, 192));
    struct Case
    {
        const char *name;
        bool planAhead;
        QRectF expected;
    };
    for (const Case &item : {Case{"planned ahead", true, planned}, Case{"planned once open", false, healed}}) {
        SCOPED_TRACE(item.name);
        execute(QStringLiteral("UPDATE groups SET x = 0, y = 0, w = 10, h = 10 WHERE id = '%1'").arg(group));
        PreparedWorkspaceCanvas prepared = readAheadWithHeal(group, planned);
        if (!item.planAhead)
            prepared.heal.reset();
        prepared.standsInWhenStale = true;

        StatementsByThread statements(queue, {QStringLiteral("groups"), QStringLiteral("cards")});
        const auto coordinator = open(prepared);
        // Shown as read until the healed snapshot is in.
        EXPECT_EQ(shownFrame(*coordinator, group), QRectF(0, 0, 10, 10));
        const bool shown = healTestSpinUntil(
            [&] { return shownFrame(*coordinator, group) == item.expected && settled(*coordinator); });
        statements.stop();

        ASSERT_TRUE(shown);
        EXPECT_TRUE(statements.onGuiThread().isEmpty())
            << statements.onGuiThread().join(QLatin1String("\n")).toStdString();
        const QStringList workers = statements.onWorkers();
        EXPECT_TRUE(std::any_of(workers.cbegin(), workers.cend(),
                                [](const QString &sql) { return sql.startsWith(QLatin1String("UPDATE")); }));
        EXPECT_EQ(frameOf(group), item.expected);
        EXPECT_EQ(coordinator->publisher().snapshotStamp(), DatabaseStamp::read(*queue));
        EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 1);
    }
}

// A space opened from a canvas read ahead while another thread holds the connection does not wait for it: its stamp
// is checked on a worker once the connection is free. Unchanged, the canvas is current and the heal planned with it
// is written; a write since makes it stale, and the space is read again and healed against what it reads.
TEST_F(GroupFrameHealTest, ACanvasOpenedWhileTheConnectionIsHeldIsCheckedOnAWorker)
{
    const QString group = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    addCard(addRef("/s/a.txt"), group, 100, 100);
    const QRectF planned(7, 7, 70, 70);
    const QRectF healed = enclosing(QRectF(100, 100, 162, 192));
    struct Case
    {
        const char *name;
        bool writtenSince;
        QRectF expected;
    };
    for (const Case &item : {Case{"unchanged", false, planned}, Case{"written since", true, healed}}) {
        SCOPED_TRACE(item.name);
        execute(QStringLiteral("UPDATE groups SET x = 0, y = 0, w = 10, h = 10 WHERE id = '%1'").arg(group));
        PreparedWorkspaceCanvas prepared = readAheadWithHeal(group, planned);
        prepared.standsInWhenStale = true;
        // Read ahead with the canvas, so that nothing else opening the space reads on the GUI thread.
        prepared.isArchived = false;
        prepared.spaceName = QStringLiteral("Space");
        // The write since archives the space: the archive state read ahead is read again with the snapshot.
        if (item.writtenSince)
            execute("UPDATE sessions SET status = 'archived'");

        std::optional<HeldDatabase> held(queue);
        const auto coordinator = openUnsettled(prepared);
        EXPECT_TRUE(held->isHeld()) << "the space opened without waiting for the connection";
        held.reset();
        EXPECT_TRUE(coordinator->publisher().isUncheckedStandIn());
        EXPECT_EQ(shownFrame(*coordinator, group), QRectF(0, 0, 10, 10));

        ASSERT_TRUE(healTestSpinUntil(
            [&] { return shownFrame(*coordinator, group) == item.expected && settled(*coordinator); }));
        EXPECT_EQ(frameOf(group), item.expected);
        EXPECT_EQ(coordinator->publisher().snapshotStamp(), DatabaseStamp::read(*queue));
        EXPECT_FALSE(coordinator->publisher().isStaleStandIn());
        EXPECT_EQ(coordinator->editGate().isArchived(), item.writtenSince);
        EXPECT_EQ(coordinator->publisher().adoptedPreparedAsCurrent(), !item.writtenSince);
        if (item.writtenSince)
            execute("UPDATE sessions SET status = 'active'");
    }
}

// An edit made on a canvas opened while the connection was held, before its check on a worker lands, ends as the same
// edit made on a stale stand-in: the space is read again and healed, in the store as on screen.
TEST_F(GroupFrameHealTest, AnEditBeforeTheCheckOfACanvasOpenedWhileHeldEndsAsOnAStaleStandIn)
{
    const QString group = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    const QString card = addCard(addRef("/s/a.txt"), group, 100, 100);
    addCard(addRef("/s/b.txt"), group, 400, 100);
    struct Ending
    {
        std::optional<QRectF> stored;
        std::optional<QRectF> shown;
        std::optional<QString> cardGroup;
    };
    const auto openAndEdit = [&](bool held) {
        execute(QStringLiteral("UPDATE groups SET x = 0, y = 0, w = 10, h = 10 WHERE id = '%1'").arg(group));
        execute(QStringLiteral("UPDATE cards SET group_id = '%1' WHERE id = '%2'").arg(group, card));
        PreparedWorkspaceCanvas prepared = readAheadWithHeal(group, QRectF(7, 7, 70, 70));
        prepared.standsInWhenStale = true;
        prepared.isArchived = false;
        prepared.spaceName = QStringLiteral("Space");
        if (!held)
            execute("UPDATE sessions SET name = 'changed'");
        std::optional<HeldDatabase> holding;
        if (held)
            holding.emplace(queue);
        const auto coordinator = openUnsettled(prepared);
        holding.reset();
        EXPECT_EQ(coordinator->publisher().isUncheckedStandIn(), held);
        EXPECT_TRUE(coordinator->publisher().isStaleStandIn());
        coordinator->cardEditing().moveCards({card}, std::nullopt);
        EXPECT_TRUE(healTestSpinUntil([&] { return settled(*coordinator); }));
        EXPECT_FALSE(coordinator->publisher().isStaleStandIn());
        EXPECT_EQ(coordinator->publisher().snapshotStamp(), DatabaseStamp::read(*queue));
        EXPECT_EQ(coordinator->publisher().snapshot().cards,
                  SnapshotPublisher::loadSnapshot(queue, sessionId).cards);
        Ending ending{frameOf(group), shownFrame(*coordinator, group), {}};
        queue->read([&](Database &db) {
            const std::optional<SqlValue> value =
                db.fetchScalar(QStringLiteral("SELECT group_id FROM cards WHERE id = '%1'").arg(card));
            if (value && !value->isNull())
                ending.cardGroup = value->toText();
        });
        return ending;
    };
    const Ending stale = openAndEdit(false);
    const Ending held = openAndEdit(true);
    EXPECT_EQ(stale.cardGroup, std::nullopt) << "the card left its group";
    EXPECT_EQ(held.stored, stale.stored);
    EXPECT_EQ(held.shown, stale.shown);
    EXPECT_EQ(held.cardGroup, stale.cardGroup);
}

// An edit written after the worker planned the heal, before the heal's write: the heal writes nothing from its older
// rows, the snapshot is read again and the heal planned anew, so the edit stays as it was written.
TEST_F(GroupFrameHealTest, AnEditRacingAHealPlannedOnAWorkerIsKept)
{
    const QString group = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    const QString card = addCard(addRef("/s/a.txt"), group, 100, 100);
    const PreparedWorkspaceCanvas prepared = staleStandIn();

    QSemaphore planned;
    QSemaphore resume;
    std::atomic<int> plans{0};
    SessionCoordinator::Services services;
    services.clock = clock;
    services.beforeGroupFrameHealWrite = [&] {
        if (plans++ == 0) {
            planned.release();
            resume.acquire();
        }
    };
    const auto coordinator = SessionCoordinator::create(queue, sessionId, at(0), services, prepared);
    ASSERT_TRUE(healTestSpinUntil([&] { return planned.tryAcquire(); }));
    // The edit moves the card and fits its group's frame to it, as a move's reflow writes them.
    const QRectF edited = enclosing(QRectF(500, 400, 162, 192));
    execute("UPDATE cards SET x = 500, y = 400 WHERE id = ?", {card});
    execute("UPDATE groups SET x = ?, y = ?, w = ?, h = ? WHERE id = ?",
            {edited.x(), edited.y(), edited.width(), edited.height(), group});
    resume.release();

    const auto shownCardAt = [&](QPointF place) {
        const QList<CardRecord> &cards = coordinator->publisher().snapshot().cards;
        return cards.size() == 1 && QPointF(cards.front().x, cards.front().y) == place;
    };
    ASSERT_TRUE(healTestSpinUntil([&] { return shownCardAt(QPointF(500, 400)) && settled(*coordinator); }));
    EXPECT_EQ(shownFrame(*coordinator, group), edited);
    EXPECT_EQ(frameOf(group), edited);
    EXPECT_EQ(positionOf(card), QPointF(500, 400));
    // The second plan found nothing stale: the edit had fitted the frame already.
    EXPECT_EQ(plans.load(), 1);
}

// An edit written after the space opened from a heal planned ahead, before the worker writes it: the plan is not
// written over the edit; the snapshot is read again and the heal made anew from the rows as the edit left them.
TEST_F(GroupFrameHealTest, AnEditRacingAHealPlannedAheadIsKept)
{
    const QString group = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    const QString card = addCard(addRef("/s/a.txt"), group, 100, 100);
    const PreparedWorkspaceCanvas prepared = readAheadWithHeal(group, QRectF(7, 7, 70, 70));

    std::atomic<int> writes{0};
    SessionCoordinator::Services services;
    services.clock = clock;
    // The edit moves the card (leaving its group's frame stale): the heal made anew fits the frame to it.
    services.beforeGroupFrameHealWrite = [&] {
        if (writes++ == 0)
            execute("UPDATE cards SET x = 500, y = 400 WHERE id = ?", {card});
    };
    const auto coordinator = SessionCoordinator::create(queue, sessionId, at(0), services, prepared);
    const QRectF healed = enclosing(QRectF(500, 400, 162, 192));
    ASSERT_TRUE(healTestSpinUntil([&] { return shownFrame(*coordinator, group) == healed && settled(*coordinator); }));
    EXPECT_EQ(frameOf(group), healed);
    EXPECT_EQ(positionOf(card), QPointF(500, 400));
    EXPECT_EQ(writes.load(), 2);
}

// Writes that race every try: the heal gives up after its tries, having written nothing, and ends.
TEST_F(GroupFrameHealTest, AHealThatEveryWriteRacesGivesUpAfterItsTries)
{
    const QString group = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    addCard(addRef("/s/a.txt"), group, 100, 100);
    const PreparedWorkspaceCanvas prepared = staleStandIn();

    std::atomic<int> plans{0};
    SessionCoordinator::Services services;
    services.clock = clock;
    services.beforeGroupFrameHealWrite = [&] {
        ++plans;
        execute("UPDATE sessions SET name = 'busy'");
    };
    const auto coordinator = SessionCoordinator::create(queue, sessionId, at(0), services, prepared);
    ASSERT_TRUE(healTestSpinUntil(
        [&] { return plans.load() == WatchAndIngest::staleHealAttempts && settled(*coordinator); }));
    NamedPools::drain();
    processEvents();
    EXPECT_TRUE(settled(*coordinator));
    EXPECT_EQ(plans.load(), WatchAndIngest::staleHealAttempts);
    EXPECT_EQ(frameOf(group), QRectF(0, 0, 10, 10));
}

// The worker's heal, case by case: it writes only while the database is at the stamp the snapshot was read at, and
// a write between its plan and its write (an edit) makes it write nothing.
TEST_F(GroupFrameHealTest, AHealOnAWorkerWritesOnlyWhileTheDatabaseIsAtTheSnapshotsStamp)
{
    struct Case
    {
        const char *name;
        QRectF stored;
        bool writeBeforeRows;
        bool writeBeforeHealWrite;
        GroupFrameHealer::Outcome outcome;
    };
    const QRectF healed = enclosing(QRectF(100, 100, 162, 192));
    const QRectF stale(0, 0, 10, 10);
    const Case cases[] = {
        {"at the stamp", stale, false, false, GroupFrameHealer::Outcome::Written},
        {"nothing stale", healed, false, false, GroupFrameHealer::Outcome::NothingStale},
        {"written before the rows", stale, true, false, GroupFrameHealer::Outcome::Raced},
        {"written before the heal's write", stale, false, true, GroupFrameHealer::Outcome::Raced},
    };
    const QString group = addGroup("plain", {}, stale);
    addCard(addRef("/s/a.txt"), group, 100, 100);
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        execute("UPDATE groups SET x = ?, y = ?, w = ?, h = ? WHERE id = ?",
                {item.stored.x(), item.stored.y(), item.stored.width(), item.stored.height(), group});
        const CanvasSnapshot snapshot = SnapshotPublisher::loadSnapshot(queue, sessionId);
        const DatabaseStamp stamp = *DatabaseStamp::read(*queue);
        if (item.writeBeforeRows)
            execute("UPDATE sessions SET name = 'renamed'");
        const std::function<void()> edit = [&] { execute("UPDATE sessions SET name = 'edited'"); };
        const GroupFrameHealer::Outcome outcome = GroupFrameHealer::healUnchanged(
            queue, sessionId, snapshot, stamp, item.writeBeforeHealWrite ? edit : std::function<void()>());
        EXPECT_EQ(outcome, item.outcome);
        EXPECT_EQ(frameOf(group), outcome == GroupFrameHealer::Outcome::Written ? healed : item.stored);
    }
}

// Without leave to stand in, a stale read is read again where the space opens (the coordinator's callers that open
// small spaces at once rely on it).
TEST_F(GroupFrameHealTest, AStaleCanvasWithoutLeaveToStandInIsReadWhereTheSpaceOpens)
{
    const QString group = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    addCard(addRef("/s/a.txt"), group, 100, 100);
    PreparedWorkspaceCanvas prepared;
    prepared.database = queue;
    prepared.sessionId = sessionId;
    prepared.stamp = DatabaseStamp::read(*queue);
    execute("UPDATE sessions SET name = 'changed'");

    const auto coordinator = openHealed(prepared);
    EXPECT_FALSE(coordinator->publisher().isStaleStandIn());
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 1);
    EXPECT_EQ(frameOf(group), enclosing(QRectF(100, 100, 162, 192)));
}

// A space whose snapshot is read where it opens (a small one, opened at once) heals its frames on a worker: the GUI
// thread commits nothing, and the healed frames are stored and shown once the heal's reload is in.
TEST_F(GroupFrameHealTest, ASpaceReadWhereItOpensIsHealedWithoutACommitOnTheGuiThread)
{
    const QString parent = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    const QString child = addGroup("plain", parent, QRectF(0, 0, 10, 10));
    addCard(addRef("/s/a.txt"), child, 200, 300);
    const QRectF childFrame = enclosing(QRectF(200, 300, 162, 192));

    const GuiThreadCommits commits(queue);
    StatementsByThread statements(queue, {QStringLiteral("groups"), QStringLiteral("cards")});
    std::shared_ptr<SessionCoordinator> coordinator;
    {
        // The snapshot itself is read here, where the space opens: that read is left out of the count.
        const StatementsByThread::GuiThreadPause opening(&statements);
        coordinator = openUnsettled();
    }
    ASSERT_TRUE(healTestSpinUntil([&] { return settled(*coordinator) && commits.allCommits() > 0; }));
    ASSERT_TRUE(healTestSpinUntil([&] { return settled(*coordinator); }));
    statements.stop();
    // The heal's reads, its write and the reload that publishes it were made on workers.
    EXPECT_EQ(commits.commits(), 0);
    EXPECT_TRUE(statements.onGuiThread().isEmpty()) << statements.onGuiThread().join(u'\n').toStdString();
    EXPECT_FALSE(statements.onWorkers().filter(QStringLiteral("UPDATE")).isEmpty());
    EXPECT_EQ(frameOf(child), childFrame);
    EXPECT_EQ(frameOf(parent), enclosing(childFrame));
    EXPECT_EQ(shownFrame(*coordinator, child), childFrame);
    EXPECT_EQ(shownFrame(*coordinator, parent), enclosing(childFrame));
}

TEST_F(GroupFrameHealTest, FlowBlocksAreReLaidByTheirLanes)
{
    const QString flow = addGroup("flow", {}, QRectF(0, 0, 10, 10), R"({"stages":[{"id":"S","name":"S"}]})");
    const QString card = addCard(addRef("/s/a.txt"), flow, 5000, 5000);
    openHealed();
    const QRectF frame = frameOf(flow);
    EXPECT_EQ(frame.topLeft(), QPointF(0, 0));
    EXPECT_GT(frame.width(), 10);
    const QPointF placed = queue->read([&](Database &db) {
        const Row row = *db.fetchOne("SELECT x, y FROM cards WHERE id = ?", {card});
        return QPointF(row.real(u"x"), row.real(u"y"));
    });
    EXPECT_TRUE(frame.contains(placed));
}

} // namespace
} // namespace zelvo::test
