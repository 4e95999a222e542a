// Cards and groups copied or moved between spaces in one write: what is placed where, what is skipped, what the source
// loses, the refusals, and flow blocks laid out afresh.

#include "kit/database/block_config.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_manager.h"
#include "kit/database/database_queue.h"
#include "kit/database/group_record.h"
#include "kit/database/record_persistence.h"
#include "kit/database/session_record.h"
#include "kit/import/cross_space_transfer_store.h"
#include "kit/store/session_store.h"
#include "kit/shelf/shelf_store.h"
#include "kit/store/store_error.h"
#include "tests/support/expect_error.h"
#include "tests/support/qstring_printer.h"
#include "tests/support/space_builder.h"
#include "tests/support/temp_dir.h"

#include <QDateTime>
#include <QRectF>

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace zelvo {
namespace {

using Mode = CrossSpaceTransferMode;

// The ids go into a set, so the order in which a test lists them is lost and a repeated id counts
// once. An order seen in a result therefore does not come from the call.
CrossSpaceTransferTarget cardsTarget(std::initializer_list<const char *> ids)
{
    QSet<QString> set;
    for (const char *id : ids)
        set.insert(QString::fromLatin1(id));
    return {CrossSpaceTransferTarget::Cards{set}};
}

CrossSpaceTransferTarget groupTarget(const char *id)
{
    return {CrossSpaceTransferTarget::Group{QString::fromLatin1(id)}};
}

/// Spaces "S" and "D" (D's view saved at the origin, scale 1, so things land at (76, 80)); files "r…" are rows
/// only.
class CrossSpaceTransferStoreTest : public ::testing::Test
{
protected:
    // Opens a database in the temporary folder and lets the migrator create the tables before the
    // inserts that need them. "A" is archived and "P" is applying, the two states the refusal test
    // asks for.
    void SetUp() override
    {
        queue = DatabaseQueue::open(dir.filePath(QStringLiteral("db.sqlite")));
        DatabaseManager::migrator().migrate(*queue);
        for (const char *id : {"S", "D", "A", "P"}) {
            SessionRecord space;
            space.id = QString::fromLatin1(id);
            space.name = space.id;
            space.createdAt = QDateTime(QDate(2024, 5, 1), QTime(10, 0), Qt::UTC);
            if (space.id == u"A")
                space.status = SessionRecord::Status::Archived;
            if (space.id == u"P")
                space.status = SessionRecord::Status::Applying;
            write([&](Database &db) { space.insert(db); });
        }
    }

    // Each call is a write of its own, so rows added by one helper are stored before the next
    // helper runs.
    void write(const std::function<void(Database &)> &body) { queue->write([&](Database &db) { body(db); }); }

    // Adds a file reference owned by space "S". Tests also place cards of "D" on such a reference,
    // and a file that already has a card in the destination is one the store skips.
    void ref(const char *id, const char *status = "ok")
    {
        write([&](Database &db) {
            test::insertRef(db, {.id = QString::fromLatin1(id),
                                 .space = QStringLiteral("S"),
                                 .path = QStringLiteral("/f/") + id,
                                 .status = test::refStatusNamed(QString::fromLatin1(status))});
        });
    }
    // Inserts one card and returns the record. It has no parameter for a lane, so the flow test
    // writes its lane cards through test::insertCard instead.
    CardRecord card(const char *id, const char *space, const char *refId, qint64 z = 0,
                    std::optional<const char *> group = std::nullopt, QPointF at = {})
    {
        CardRecord row;
        row.id = QString::fromLatin1(id);
        row.sessionId = QString::fromLatin1(space);
        row.fileRefId = QString::fromLatin1(refId);
        row.zOrder = z;
        row.x = at.x();
        row.y = at.y();
        if (group)
            row.groupId = QString::fromLatin1(*group);
        write([&](Database &db) { row.insert(db); });
        return row;
    }
    // Inserts one group and returns the record. Every group gets a suggested destination, so a
    // test can tell that a transferred group does not keep it.
    GroupRecord group(const char *id, const char *space, QRectF frame, std::optional<const char *> parent = std::nullopt,
                      GroupRecord::Kind kind = GroupRecord::Kind::Plain)
    {
        GroupRecord row;
        row.id = QString::fromLatin1(id);
        row.sessionId = QString::fromLatin1(space);
        row.name = row.id;
        row.x = frame.x();
        row.y = frame.y();
        row.w = frame.width();
        row.h = frame.height();
        row.kind = kind;
        row.suggestedDest = QStringLiteral("/dest");
        if (parent)
            row.parentId = QString::fromLatin1(*parent);
        // Gives a flow block a single stage, s1, which is the slot the lane cards of the flow test
        // name.
        if (kind == GroupRecord::Kind::Flow) {
            BlockConfig config;
            config.stages.append(BlockConfig::Stage{QStringLiteral("s1"), QStringLiteral("One"), std::nullopt,
                                                    std::nullopt});
            row.blockConfig = config;
        }
        write([&](Database &db) { row.insert(db); });
        return row;
    }

    // Reads the stored rows, so a test can compare the database with what transfer() returned.
    std::vector<CardRecord> cardsOf(const char *space) const
    {
        return queue->read([&](Database &db) {
            return fetchRecords<CardRecord>(db, QStringLiteral("SELECT * FROM cards WHERE session_id = ? ORDER BY rowid"),
                                            SqlArguments{QString::fromLatin1(space)});
        });
    }
    std::vector<GroupRecord> groupsOf(const char *space) const
    {
        return queue->read([&](Database &db) {
            return fetchRecords<GroupRecord>(
                db, QStringLiteral("SELECT * FROM groups WHERE session_id = ? ORDER BY rowid"),
                SqlArguments{QString::fromLatin1(space)});
        });
    }

    // Makes a new store for each call, so a second transfer finds the effects of the first in the
    // database.
    CrossSpaceTransfer transfer(const CrossSpaceTransferTarget &target, Mode mode, const char *from = "S",
                                const char *to = "D")
    {
        return CrossSpaceTransferStore(queue).transfer(target, mode, QString::fromLatin1(from),
                                                       QString::fromLatin1(to));
    }

    // Members are destroyed in reverse order, so queue lets go of the database before the
    // temporary folder goes away. Swapping the two would reverse that.
    test::TempDir dir;
    std::shared_ptr<DatabaseQueue> queue;
};

// Each case must throw exactly the listed error and leave the rows as they were. The cases share
// one data set and run in sequence, so a refused transfer that wrote something would also disturb
// the cases after it.
TEST_F(CrossSpaceTransferStoreTest, RefusalsWriteNothing)
{
    ref("r1");
    card("c1", "S", "r1");
    card("d1", "D", "r1");
    // nestedParent holds nested, which holds grand, making three levels. Together with top and its
    // flow block, "S" has five groups.
    group("nestedParent", "S", QRectF(0, 0, 500, 500));
    group("nested", "S", QRectF(10, 10, 100, 100), "nestedParent");
    group("grand", "S", QRectF(20, 20, 50, 50), "nested");
    group("top", "S", QRectF(0, 0, 500, 500));
    group("flowChild", "S", QRectF(0, 0, 300, 300), "top", GroupRecord::Kind::Flow);
    group("other", "D", QRectF(0, 0, 100, 100));
    using Shelf = ShelfStore::StoreError;
    using Space = SessionStore::StoreError;
    struct Case
    {
        const char *name;
        CrossSpaceTransferTarget target;
        const char *from;
        const char *to;
        // Receives the transfer as a callable and asserts on what it throws. Hiding the error
        // behind this type lets one table mix the different error types of ShelfStore and
        // SessionStore.
        std::function<void(const std::function<void()> &)> expect;
    };
    // The checker holds its own copy of the error, since it outlives this call and a reference to
    // the parameter would dangle.
    const auto shelf = [](Shelf error) {
        return [error](const std::function<void()> &body) { test::expectThrowsExactly(body, error); };
    };
    const auto space = [](Space error) {
        return [error](const std::function<void()> &body) { test::expectThrowsExactly(body, error); };
    };
    // Some cases also fix which check comes first. Of "zz", "c1" and "aa", the missing id reported
    // is "aa", the smallest. The applying space is refused although no card is named, so its
    // status is checked before the shortcut for an empty set. "grand" has no children and is still
    // refused, because its parent is itself nested.
    const Case cases[] = {
        {"same space", cardsTarget({"c1"}), "S", "S", shelf(Shelf::invalidCanvasPlacement())},
        {"no source", cardsTarget({"c1"}), "X", "D", shelf(Shelf::sessionNotFound("X"))},
        {"archived destination", cardsTarget({"c1"}), "S", "A", shelf(Shelf::sessionArchived("A"))},
        {"applying source", cardsTarget({}), "P", "D", shelf(Shelf::sessionApplying("P"))},
        {"missing card, first in id order", cardsTarget({"zz", "c1", "aa"}), "S", "D", shelf(Shelf::cardNotFound("aa"))},
        {"card of the destination", cardsTarget({"d1"}), "S", "D", shelf(Shelf::cardSessionMismatch("S", "D"))},
        {"missing group", groupTarget("gone"), "S", "D", space(Space::groupNotFound("gone"))},
        {"group of another space", groupTarget("other"), "S", "D", space(Space::sessionMismatch("S", "D"))},
        {"three levels", groupTarget("nestedParent"), "S", "D", shelf(Shelf::invalidCanvasPlacement())},
        {"nested group with a child", groupTarget("nested"), "S", "D", shelf(Shelf::invalidCanvasPlacement())},
        {"plain group under a nested parent", groupTarget("grand"), "S", "D", shelf(Shelf::invalidCanvasPlacement())},
        {"nested block", groupTarget("flowChild"), "S", "D", space(Space::blockMustBeTopLevel("flowChild"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A move would both add to the destination and delete from the source, so a partial write
        // could show on either side.
        c.expect([&] { transfer(c.target, Mode::Move, c.from, c.to); });
        EXPECT_EQ(cardsOf("S").size(), 1u);
        EXPECT_EQ(cardsOf("D").size(), 1u);
        EXPECT_EQ(groupsOf("S").size(), 5u);
    }
}

// Takes the same cards through a copy, a second copy and a move, where each step relies on what
// the one before left in "D".
TEST_F(CrossSpaceTransferStoreTest, LooseCardsLandAsAMasonryAtTheSavedView)
{
    write([](Database &db) {
        db.execute("UPDATE sessions SET canvas_viewport = ? WHERE id = 'D'",
                   {QStringLiteral("{\"x\": -24, \"y\": 20, \"scale\": 2}")});
    });
    ref("rTop");
    // This card already sits at z-order 10 in the destination, so the new ones must be stacked
    // from 11 upwards.
    card("top", "D", "rTop", 10);
    group("g", "S", QRectF(0, 0, 900, 900));
    // The z-order falls as i rises, from 20 for c0 to 14 for c6, so stacking order is the reverse
    // of id order and the two cannot be confused.
    for (int i = 0; i < 7; ++i) {
        const QByteArray id = "r" + QByteArray::number(i);
        ref(id.constData());
        // The temporary QByteArray lives until the end of the full expression, so its pointer
        // stays valid while card() copies the text.
        card(("c" + QByteArray::number(i)).constData(), "S", id.constData(), 20 - i, "g");
    }

    const CrossSpaceTransfer copied = transfer(cardsTarget({"c0", "c1", "c2", "c3", "c4", "c5", "c6"}), Mode::Copy);
    ASSERT_EQ(copied.createdCards.size(), 7);
    // (76 + 24) / 2 = 50, (80 − 20) / 2 = 30; five in the first row, two below; stacked as in the source.
    EXPECT_EQ(QPointF(copied.createdCards[0].x, copied.createdCards[0].y), QPointF(50, 30));
    EXPECT_EQ(copied.createdCards[0].fileRefId, QStringLiteral("r6")); // the lowest z-order first
    EXPECT_EQ(copied.createdCards[4].y, 30);
    EXPECT_GT(copied.createdCards[5].y, 30);
    for (qsizetype i = 0; i < 7; ++i) {
        EXPECT_EQ(copied.createdCards[i].zOrder, 11 + i);
        // Cards chosen one by one leave their group behind: all seven were in "g" and land in
        // none.
        EXPECT_FALSE(copied.createdCards[i].groupId);
    }
    EXPECT_TRUE(copied.createdGroups.isEmpty());
    EXPECT_TRUE(copied.removedSourceCards.isEmpty());
    EXPECT_EQ(cardsOf("S").size(), 7u);

    // Copying again: every file is there already.
    const CrossSpaceTransfer again = transfer(cardsTarget({"c0", "c1"}), Mode::Copy);
    EXPECT_TRUE(again.isNoOp());
    // Skipping goes by file and not by card: r0 and r1 have cards in "D" from the first copy.
    EXPECT_EQ(again.skippedFileRefIds, (QSet<QString>{"r0", "r1"}));

    // Moving them: the source loses them, its group is named once and marked stale, nothing new is made.
    const CrossSpaceTransfer moved = transfer(cardsTarget({"c0", "c1"}), Mode::Move);
    // Nothing is created, but two source cards are removed, and that is enough for the transfer
    // not to count as a no-op.
    EXPECT_FALSE(moved.isNoOp());
    EXPECT_TRUE(moved.createdCards.isEmpty());
    EXPECT_EQ(moved.removedSourceCards.size(), 2);
    EXPECT_EQ(moved.sourceGroupIds, QSet<QString>{"g"});
    EXPECT_EQ(cardsOf("S").size(), 5u);
    EXPECT_TRUE(groupsOf("S").front().summaryStale);
    // Still the seven copies and the card placed at the start.
    EXPECT_EQ(cardsOf("D").size(), 8u);
}

TEST_F(CrossSpaceTransferStoreTest, TrashedFilesAndDuplicates)
{
    ref("trashed", "trashed");
    ref("twice");
    card("t", "S", "trashed");
    card("a", "S", "twice", 1);
    card("b", "S", "twice", 2);
    // "twice" has two cards in the source and none in the destination, so neither of them counts
    // as already there.
    const CrossSpaceTransfer moved = transfer(cardsTarget({"t", "a", "b"}), Mode::Move);
    // Both cards of a file new to the destination get one there; the trashed one gets none and is not "skipped".
    EXPECT_EQ(moved.createdCards.size(), 2);
    EXPECT_TRUE(moved.skippedFileRefIds.isEmpty());
    // The trashed file's card leaves the source as well, although nothing replaces it.
    EXPECT_EQ(moved.removedSourceCards.size(), 3);
    EXPECT_TRUE(cardsOf("S").empty());

    // An empty set is a no-op.
    EXPECT_TRUE(transfer(cardsTarget({}), Mode::Move).isNoOp());
}

TEST_F(CrossSpaceTransferStoreTest, AGroupTreeKeepsItsShapeAtTheLandingPoint)
{
    // The root's corner goes from (1000, 1000) to (76, 80), a shift of −924 and −920 that applies
    // to everything inside. The child goes from (1100, 1100) to (176, 180), and the card inRoot
    // from (1020, 1050) to (96, 130).
    group("root", "S", QRectF(1000, 1000, 800, 600));
    group("child", "S", QRectF(1100, 1100, 300, 300), "root");
    group("emptyChild", "S", QRectF(1500, 1100, 200, 200), "root");
    // Stands outside the root tree, so it must survive the first transfer; the end of the test
    // then moves it alone.
    group("parentOfNone", "S", QRectF(0, 0, 10, 10));
    ref("r1");
    ref("r2");
    card("inRoot", "S", "r1", 3, "root", QPointF(1020, 1050));
    card("inChild", "S", "r2", 4, "child", QPointF(1120, 1150));

    const CrossSpaceTransfer moved = transfer(groupTarget("root"), Mode::Move);
    ASSERT_EQ(moved.createdGroups.size(), 2); // the empty child is not made again
    const GroupRecord &root = moved.createdGroups[0];
    const GroupRecord &child = moved.createdGroups[1];
    EXPECT_EQ(QPointF(root.x, root.y), QPointF(76, 80));
    EXPECT_EQ(QPointF(child.x, child.y), QPointF(176, 180));
    // Compared with the created root, so the parent link must hold within the destination.
    EXPECT_EQ(child.parentId, root.id);
    EXPECT_EQ(root.zOrder, child.zOrder);
    // The group() helper had set "/dest", and the suggestion does not travel with the group.
    EXPECT_FALSE(root.suggestedDest);
    EXPECT_TRUE(root.summaryStale);
    EXPECT_EQ(root.action, GroupRecord::Action::Move);
    ASSERT_EQ(moved.createdCards.size(), 2);
    EXPECT_EQ(QPointF(moved.createdCards[0].x, moved.createdCards[0].y), QPointF(96, 130));
    EXPECT_EQ(moved.createdCards[0].zOrder, 3);
    EXPECT_EQ(moved.createdCards[1].groupId, child.id);
    // The whole tree left the source, the empty child too.
    EXPECT_EQ(moved.removedSourceGroups.size(), 3);
    // Empty because root was a top-level group and had no parent in the source.
    EXPECT_FALSE(moved.removedRootParentId);
    EXPECT_EQ(groupsOf("S").size(), 1u);
    EXPECT_TRUE(cardsOf("S").empty());

    // An empty plain group: a copy does nothing, a move deletes it.
    EXPECT_TRUE(transfer(groupTarget("parentOfNone"), Mode::Copy).isNoOp());
    EXPECT_EQ(transfer(groupTarget("parentOfNone"), Mode::Move).removedSourceGroups.size(), 1);
    EXPECT_TRUE(groupsOf("S").empty());
}

TEST_F(CrossSpaceTransferStoreTest, AFlowBlockGetsCompactedLanes)
{
    group("flow", "S", QRectF(0, 0, 600, 400), std::nullopt, GroupRecord::Kind::Flow);
    for (const char *id : {"r1", "r2", "r3", "r4"})
        ref(id);
    // Writes a card of the block with its slot fields. A slot of std::nullopt puts it in the block
    // but in no lane.
    const auto laneCard = [&](const char *id, const char *refId, std::optional<QString> slot, qint64 order) {
        write([&](Database &db) {
            test::insertCard(db, {.id = QString::fromLatin1(id),
                                  .space = QStringLiteral("S"),
                                  .ref = QString::fromLatin1(refId),
                                  .group = QStringLiteral("flow"),
                                  .slot = slot,
                                  .slotOrder = order});
        });
    };
    // Lane s1 holds the source orders 2, 5 and 0. The card at 0 is left out because its file is
    // already in "D", so 2 and 5 become 0 and 1. The card without a lane is numbered separately
    // and gets 0.
    laneCard("a", "r1", QStringLiteral("s1"), 2);
    laneCard("b", "r2", QStringLiteral("s1"), 5);
    laneCard("skipped", "r3", QStringLiteral("s1"), 0);
    laneCard("u", "r4", std::nullopt, 0);
    card("there", "D", "r3");

    const CrossSpaceTransfer copied = transfer(groupTarget("flow"), Mode::Copy);
    ASSERT_EQ(copied.createdGroups.size(), 1);
    ASSERT_EQ(copied.createdCards.size(), 3);
    EXPECT_EQ(copied.skippedFileRefIds, QSet<QString>{"r3"});
    QHash<QString, qint64> orders;
    // Keyed by file, so neither check below depends on the order in which the cards were created.
    for (const CardRecord &c : copied.createdCards)
        orders.insert(c.fileRefId, c.slotOrder);
    EXPECT_EQ(orders, (QHash<QString, qint64>{{"r1", 0}, {"r2", 1}, {"r4", 0}}));
    // The stored rows agree with what was returned.
    for (const CardRecord &c : cardsOf("D")) {
        // Leaves out the card that was in "D" beforehand, which belongs to no group.
        if (c.groupId == copied.createdGroups[0].id) {
            EXPECT_EQ(c.slotOrder, orders.value(c.fileRefId));
            // 76 is the left edge of the new block, so its cards must not lie further left.
            EXPECT_GE(c.x, 76);
        }
    }
    EXPECT_EQ(QPointF(copied.createdGroups[0].x, copied.createdGroups[0].y), QPointF(76, 80));

    // An empty flow block is made again, empty.
    group("emptyFlow", "S", QRectF(0, 0, 600, 400), std::nullopt, GroupRecord::Kind::Flow);
    // An empty plain group behaves differently: copying one is a no-op.
    const CrossSpaceTransfer empty = transfer(groupTarget("emptyFlow"), Mode::Copy);
    EXPECT_EQ(empty.createdGroups.size(), 1);
    EXPECT_TRUE(empty.createdCards.isEmpty());
}

TEST(ShelfStorePutBackOrigin, FollowsTheSavedView)
{
    // The landing point is (76, 80) in the view, converted to canvas coordinates by subtracting
    // the offset and dividing by the scale. For x −100, y 40 and scale 0.5 this gives (76 + 100) /
    // 0.5 = 352 and (80 − 40) / 0.5 = 80. A missing view, text that is not JSON, an absent scale
    // and a scale of 0, which could not be divided by, each fall back to (76, 80).
    const struct
    {
        std::optional<QString> json;
        QPointF origin;
    } cases[] = {
        {std::nullopt, QPointF(76, 80)},
        {QStringLiteral("not json"), QPointF(76, 80)},
        {QStringLiteral("{\"x\": 0, \"y\": 0, \"scale\": 0}"), QPointF(76, 80)},
        {QStringLiteral("{\"x\": 10, \"y\": 0}"), QPointF(76, 80)},
        {QStringLiteral("{\"x\": -100, \"y\": 40, \"scale\": 0.5}"), QPointF(352, 80)},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ShelfStore::putBackOrigin(c.json), c.origin) << c.json.value_or("none").toStdString();
}

} // namespace
} // namespace zelvo
