#include "tests/kit/coordinator/coordinator_fixture.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/prepared_workspace_canvas.h"

#include <QDeadlineTimer>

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

    open();
    EXPECT_EQ(frameOf(exact), expected.translated(0.5, 0));
    EXPECT_EQ(frameOf(off), expected);
}

TEST_F(GroupFrameHealTest, ChildrenAreHealedBeforeTheirContainer)
{
    const QString parent = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    const QString child = addGroup("plain", parent, QRectF(0, 0, 10, 10));
    addCard(addRef("/s/a.txt"), child, 200, 300);

    const auto coordinator = open();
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
    open();
    EXPECT_EQ(frameOf(empty), QRectF(5, 5, 10, 10));
}

TEST_F(GroupFrameHealTest, ArchivedSpacesAreHealedToo)
{
    const QString group = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    addCard(addRef("/s/a.txt"), group, 100, 100);
    SessionStore(queue).archive(sessionId, at(1));
    open();
    EXPECT_EQ(frameOf(group), enclosing(QRectF(100, 100, 162, 192)));
}

TEST_F(GroupFrameHealTest, AHealPlannedAheadIsTakenOnlyWhileNothingWasWrittenSince)
{
    const QString group = addGroup("plain", {}, QRectF(0, 0, 10, 10));
    addCard(addRef("/s/a.txt"), group, 100, 100);
    const QRectF healed = enclosing(QRectF(100, 100, 162, 192));
    // A plan that differs from what a fresh read gives shows which of the two the opening wrote.
    const QRectF planned(7, 7, 70, 70);
    auto prepare = [&] {
        PreparedWorkspaceCanvas prepared;
        prepared.database = queue;
        prepared.sessionId = sessionId;
        prepared.snapshot = SnapshotPublisher::loadSnapshot(queue, sessionId);
        prepared.stamp = DatabaseStamp::read(*queue);
        prepared.heal = GroupFrameHealer::Plan{{{group, planned}}, {}};
        return prepared;
    };
    struct Case
    {
        const char *name;
        bool writeAfterPreparing;
        QRectF expected;
    };
    for (const Case &item : {Case{"current", false, planned}, Case{"written since", true, healed}}) {
        SCOPED_TRACE(item.name);
        execute(QStringLiteral("UPDATE groups SET x = 0, y = 0, w = 10, h = 10 WHERE id = '%1'").arg(group));
        const PreparedWorkspaceCanvas prepared = prepare();
        if (item.writeAfterPreparing)
            execute("UPDATE sessions SET name = 'changed'");
        open(prepared);
        EXPECT_EQ(frameOf(group), item.expected);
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

    const auto coordinator = open(prepared);
    EXPECT_FALSE(coordinator->publisher().isStaleStandIn());
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 1);
    EXPECT_EQ(frameOf(group), enclosing(QRectF(100, 100, 162, 192)));
}

TEST_F(GroupFrameHealTest, FlowBlocksAreReLaidByTheirLanes)
{
    const QString flow = addGroup("flow", {}, QRectF(0, 0, 10, 10), R"({"stages":[{"id":"S","name":"S"}]})");
    const QString card = addCard(addRef("/s/a.txt"), flow, 5000, 5000);
    open();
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
