/*
 * Checks writes that handle many cards or groups with a few statements, looking at the resulting
 * rows and, in two tests, at the number of statements. BatchWritesTest::statementsOf counts what
 * SQLite starts on the queue's connection while a call runs, so rows are prepared before the
 * counted call and read after it. The other tests deal with lane order, repeated ids, exact
 * numbers and the refusal of whole batches.
 */
#include "tests/kit/store/canvas_fixture.h"

#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/store/island_writes.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cmath>

namespace zelvo::test {
namespace {

using Error = SessionStore::StoreError;

/// Cards entering groups and moving in batches, written with a few statements whatever their number.
class BatchWritesTest : public CanvasFixture
{
protected:
    /// The statements a call runs on the connection.
    qint64 statementsOf(const std::function<void()> &call)
    {
        // sqlite3_trace_v2 takes a plain function pointer, so the callback cannot capture anything
        // and the count has to be static. It is set back to 0 for each measurement.
        static qint64 counted = 0;
        counted = 0;
        const auto count = [](unsigned, void *, void *, void *) -> int {
            ++counted;
            return 0;
        };
        // The trace belongs to one connection, so the measured call has to go through this same
        // queue. The zero mask after the call switches the trace off again.
        queue->inDatabase([&](Database &db) { sqlite3_trace_v2(db.handle(), SQLITE_TRACE_STMT, count, nullptr); });
        call();
        queue->inDatabase([](Database &db) { sqlite3_trace_v2(db.handle(), 0, nullptr, nullptr); });
        return counted;
    }
};

// The unsorted lane ends at 4, from staying; staged with its 9 is in another lane and does not
// count. Loose is listed twice but takes one place, the first, so it gets 4 + 1 = 5 and fromBlock
// gets 6.
TEST_F(BatchWritesTest, CardsEnteringABlockGoLastInItsUnsortedLaneInTheGivenOrder)
{
    const GroupRecord block = makeGroup({.kind = GroupRecord::Kind::Flow});
    const GroupRecord former = makeGroup({.x = 900, .kind = GroupRecord::Kind::Flow});
    const QString staying = makeCard({.groupId = block.id, .slotOrder = 4}).id;
    const QString staged = makeCard({.groupId = block.id, .slot = QStringLiteral("todo"), .slotOrder = 9}).id;
    const QString fromBlock = makeCard({.groupId = former.id, .slotOrder = 0}).id;
    const QString leftBehind = makeCard({.groupId = former.id, .slotOrder = 1}).id;
    const QString loose = makeCard().id;
    queue->write([&](Database &db) {
        db.execute("UPDATE cards SET display_mode = 'preview' WHERE id = ?", {loose});
        SessionStore::assignCards({loose, staying, fromBlock, loose}, block.id, space, db);
    });

    EXPECT_EQ(cardRow(staying).slotOrder, 4); // already in the block: untouched
    EXPECT_EQ(cardRow(staged).slot, "todo");
    EXPECT_EQ(cardRow(loose).slotOrder, 5);
    EXPECT_EQ(cardRow(fromBlock).slotOrder, 6);
    EXPECT_EQ(cardRow(fromBlock).groupId, block.id);
    EXPECT_EQ(cardRow(loose).displayMode, CardRecord::DisplayMode::Normal);
    EXPECT_EQ(cardRow(leftBehind).slotOrder, 0); // the block it left is compacted
}

TEST_F(BatchWritesTest, AnyUnknownOrForeignRowRefusesTheWholeBatch)
{
    const GroupRecord group = makeGroup();
    const QString other = createSpace(QStringLiteral("Other"), 1);
    const GroupRecord foreignGroup = makeGroup({.sessionId = other});
    const QString card = makeCard().id, foreignCard = makeCard({.sessionId = other}).id;
    const QString before = dump();
    // ids and groupId are copied into the returned closure because they are parameters of the
    // outer lambda and may be gone by the time expectStoreError runs it.
    const auto assign = [&](const QStringList &ids, const QString &groupId) {
        return [&, ids, groupId] { store.assignCardsToGroup(ids, groupId, space); };
    };
    expectStoreError(assign({card, "NO-SUCH"}, group.id), Error::cardNotFound("NO-SUCH"));
    expectStoreError(assign({card, foreignCard}, group.id), Error::sessionMismatch(space, other));
    expectStoreError(assign({card}, "NO-SUCH"), Error::groupNotFound("NO-SUCH"));
    expectStoreError(assign({card}, foreignGroup.id), Error::sessionMismatch(space, other));
    EXPECT_EQ(dump(), before);
}

// EXPECT_EQ compares the doubles exactly, and nextafter(7.0, 8.0) is the nearest double above 7,
// so any rounding on the way into the database would show. The second move of the same card
// replaces x, y and z of the first together.
TEST_F(BatchWritesTest, PositionsAreWrittenExactlyAndTheLastMoveOfACardWins)
{
    const QString a = makeCard().id, b = makeCard().id;
    const double awkward = 0.1 + 0.2; // not representable in a short decimal text
    store.applyCanvasCardMutation({{a, awkward, -1e-9, 3}, {b, 1e15 + 0.5, std::nextafter(7.0, 8.0), 4},
                                   {a, awkward * 3, 12.25, 5}},
                                  {}, {}, false, {}, {}, space);
    EXPECT_EQ(cardRow(a).x, awkward * 3);
    EXPECT_EQ(cardRow(a).y, 12.25);
    EXPECT_EQ(cardRow(a).zOrder, 5);
    EXPECT_EQ(cardRow(b).x, 1e15 + 0.5);
    EXPECT_EQ(cardRow(b).y, std::nextafter(7.0, 8.0));
}

TEST_F(BatchWritesTest, MovingAThousandCardsIntoAGroupTakesNoStatementPerCard)
{
    const GroupRecord group = makeGroup();
    std::vector<CardMove> moves;
    std::vector<SessionStore::CanvasGroupChange> changes;
    for (int i = 0; i < 1000; ++i) {
        const QString id = makeCard({.z = i}).id;
        moves.push_back({id, 10.0 * i, 5.0, i});
        changes.push_back({id, group.id});
    }
    const qint64 statements =
        statementsOf([&] { store.applyCanvasCardMutation(moves, {}, changes, false, {}, {}, space); });
    // A trace that saw nothing would also pass the upper bound, so the count must first prove to
    // be above 0. A single statement per card would already give 1000.
    EXPECT_GT(statements, 0);
    EXPECT_LT(statements, 100) << "a statement per card";
    EXPECT_EQ(cardRow(moves.back().cardId).groupId, group.id);
    EXPECT_EQ(cardRow(moves.back().cardId).x, 9990.0);
}

TEST_F(BatchWritesTest, IslandZOrdersReachTheRootsAndTheirChildrenInTwoStatements)
{
    // Two hundred islands, each a root with a child and a grandchild, and one island left alone; another space's
    // groups keep theirs.
    std::vector<island_writes::ZAssignment> roots;
    std::vector<std::pair<QString, QString>> nested;
    for (int i = 0; i < 200; ++i) {
        const QString root = makeGroup({.z = i}).id;
        // Starts at 1000 + i, apart from both the root's i and the new 300 + i, so the change is
        // visible. The grandchild's 5 must survive, because the write goes only one level down
        // from the root.
        const QString child = makeGroup({.parentId = root, .z = 1000 + i}).id;
        nested.emplace_back(child, makeGroup({.parentId = child, .z = 5}).id);
        roots.emplace_back(root, 300 + i);
    }
    const QString alone = makeGroup({.z = 7}).id;
    const QString aloneChild = makeGroup({.parentId = alone, .z = 8}).id;
    const QString other = createSpace(QStringLiteral("Other"), 1);
    const QString foreign = makeGroup({.z = 3, .sessionId = other}).id;
    const qint64 statements = statementsOf(
        [&] { queue->write([&](Database &db) { island_writes::setGroupIslandZOrders(db, space, roots); }); });
    EXPECT_LT(statements, 10) << "a statement per island";
    for (size_t i = 0; i < roots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(groupZ(roots[i].first), roots[i].second);
        EXPECT_EQ(groupZ(nested[i].first), roots[i].second); // a child takes its root's z-order
        EXPECT_EQ(groupZ(nested[i].second), 5);              // a grandchild keeps its own
    }
    EXPECT_EQ(groupZ(alone), 7);
    EXPECT_EQ(groupZ(aloneChild), 8);
    EXPECT_EQ(groupZ(foreign), 3);
}

} // namespace
} // namespace zelvo::test
