// The shelf's side of canvas undo: a placement state written back inside the caller's transaction.

#include "tests/shelf/shelf_fixture.h"

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/record_persistence.h"
#include "kit/database/shelf_item_record.h"
#include "kit/store/canvas_placement_state.h"
#include "kit/shelf/shelf_store.h"

#include <QHash>

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

// Each test hands a state to apply() and then reads the tables. A state lists the affected card
// ids, the affected file references, the cards to hold and the shelf items to hold, in that order.
// What is affected but not held gets removed, so one call can serve both undo and redo.
class ShelfPlacementStateTest : public ShelfFixture
{
protected:
    // The store is built without a queue, because this call works entirely on the database handle
    // it is given. The surrounding write belongs to the caller, and an exception passes out
    // through it.
    void apply(const CanvasPlacementState &state)
    {
        queue->write([&](Database &db) { ShelfStore().applyCanvasPlacementState(state, space, db); });
    }

    // Builds a record without storing it, for use inside a state or for an explicit insert.
    ShelfItemRecord shelfItem(const QString &refId, qint64 sortOrder)
    {
        ShelfItemRecord item;
        item.id = newIdentifier();
        item.fileRefId = refId;
        item.sortOrder = sortOrder;
        item.addedAt = at(1);
        return item;
    }

    /// The shelf's file references in shelf order, with the stored sort orders.
    QList<std::pair<QString, qint64>> shelfOrder()
    {
        // Keeps the number beside each reference, so a comparison catches wrong numbering as well
        // as wrong order.
        QList<std::pair<QString, qint64>> order;
        queue->read([&](Database &db) {
            for (const ShelfItemRecord &item :
                 fetchRecords<ShelfItemRecord>(db, "SELECT * FROM shelf_items ORDER BY sort_order"))
                order.append({item.fileRefId, item.sortOrder});
        });
        return order;
    }
};

TEST_F(ShelfPlacementStateTest, RemovedCardsComeBackAndRemovingThemAgainTakesThemOff)
{
    const QString group = makeGroup().id;
    const CardRecord inGroup = makeCard({.groupId = group, .z = 3, .x = 10, .y = 20});
    const CardRecord loose = makeCard({.z = 5, .x = 300});
    // Both ids are named for undo and redo alike; the lists of rows alone decide which way the
    // call goes.
    const QSet<QString> affected{inGroup.id, loose.id};
    queue->write([&](Database &db) { db.execute("DELETE FROM cards"); });
    // Cleared first, so that a set flag afterwards must come from the call under test.
    queue->write([&](Database &db) { db.execute("UPDATE groups SET summary_stale = 0"); });

    // Undo of a removal: the rows as they were.
    apply({affected, {}, {inGroup, loose}, {}});
    // Compares the whole record, so position, stacking order and group must all return, not just
    // the id.
    EXPECT_EQ(cardRow(inGroup.id), inGroup);
    EXPECT_EQ(cardRow(loose.id), loose);
    EXPECT_TRUE(summaryStale(group));

    // Redo: the same ids and no rows.
    queue->write([&](Database &db) { db.execute("UPDATE groups SET summary_stale = 0"); });
    // Affected ids without rows mean deletion. The group has lost a card, so its summary has to
    // become stale again.
    apply({affected, {}, {}, {}});
    EXPECT_FALSE(cardExists(inGroup.id));
    EXPECT_FALSE(cardExists(loose.id));
    EXPECT_TRUE(summaryStale(group));
}

TEST_F(ShelfPlacementStateTest, ACardWhoseGroupIsGoneComesBackLoose)
{
    const QString group = makeGroup().id;
    CardRecord card = makeCard({.groupId = group, .x = 7});
    // Set on the record in memory alone; it reaches the database, if at all, through the restored
    // state.
    card.slot = QStringLiteral("todo");
    queue->write([&](Database &db) {
        db.execute("DELETE FROM cards");
        db.execute("DELETE FROM groups");
    });

    apply({{card.id}, {}, {card}, {}});
    const CardRecord back = cardRow(card.id);
    // The slot goes together with the missing group, while the position survives. Keeping the old
    // group id would leave the card pointing at a row that no longer exists.
    EXPECT_EQ(back.groupId, std::nullopt);
    EXPECT_EQ(back.slot, std::nullopt);
    EXPECT_EQ(back.x, 7);
}

TEST_F(ShelfPlacementStateTest, ShelfItemsGoBackToTheirPlacesAndTheOrderIsRenumbered)
{
    QStringList refs;
    for (int i = 0; i < 4; ++i)
        refs.append(addRef(std::nullopt, QStringLiteral("/shelf/%1").arg(i)));
    // The shelf holds 0 and 2 (with a gap in their numbers); 1 and 3 come back at positions 1 and 3.
    queue->write([&](Database &db) {
        shelfItem(refs[0], 0).insert(db);
        shelfItem(refs[2], 7).insert(db);
    });
    // The items come in reverse order, yet each lands at its own position. A saved sort order is a
    // place in the list, not a key to sort by: next to the stored 7 of refs[2], the 3 of refs[3]
    // would otherwise sort ahead of it. Renumbering then turns 0 and 7 into 0 and 2.
    apply({{}, {refs[1], refs[3]}, {}, {shelfItem(refs[3], 3), shelfItem(refs[1], 1)}});
    const QList<std::pair<QString, qint64>> expected = {{refs[0], 0}, {refs[1], 1}, {refs[2], 2}, {refs[3], 3}};
    EXPECT_EQ(shelfOrder(), expected);

    // Taking them off again closes the gaps.
    apply({{}, {refs[0], refs[1]}, {}, {}});
    // The two remaining items held 2 and 3 and move up to 0 and 1, keeping their order.
    const QList<std::pair<QString, qint64>> after = {{refs[2], 0}, {refs[3], 1}};
    EXPECT_EQ(shelfOrder(), after);
}

TEST_F(ShelfPlacementStateTest, RefusedStatesWriteNothing)
{
    const QString otherSpace = createSpace(QStringLiteral("Other"));
    const CardRecord mine = makeCard({.x = 1});
    const CardRecord foreign = makeCard({.sessionId = otherSpace});
    // Differs from the stored card, so a state wrongly accepted would leave a visible change.
    CardRecord moved = mine;
    moved.x = 99;
    CardRecord ofOtherSpace = foreign;
    CardRecord missingRef = mine;
    missingRef.fileRefId = QStringLiteral("B-MISSING");
    // This local hides the fixture's helper of the same name for the rest of the test.
    const QString shelfRef = addRef(std::nullopt, QStringLiteral("/shelf/x"));
    ShelfItemRecord missingItem = shelfItem(QStringLiteral("A-MISSING"), 0);

    struct Case
    {
        const char *name;
        CanvasPlacementState state;
        ShelfError::Case expected;
    };
    // A row to write must be among the affected ids and belong to this space, or the placement is
    // invalid. An affected id that is an existing card of another space is a different error, even
    // with no row to write. The last case lacks one reference for a card and one for a shelf item,
    // and the smaller id of the two is reported.
    const std::vector<Case> cases = {
        {"a card outside the affected ids", {{}, {}, {moved}, {}}, ShelfError::Case::InvalidCanvasPlacement},
        {"a card of another space", {{foreign.id}, {}, {ofOtherSpace}, {}}, ShelfError::Case::InvalidCanvasPlacement},
        {"a shelf item outside the affected refs", {{}, {}, {}, {shelfItem(shelfRef, 0)}},
         ShelfError::Case::InvalidCanvasPlacement},
        {"an affected card of another space", {{foreign.id}, {}, {}, {}}, ShelfError::Case::CardSessionMismatch},
        {"missing references", {{mine.id}, {QStringLiteral("A-MISSING")}, {missingRef}, {missingItem}},
         ShelfError::Case::RefNotFound},
    };
    // Taken once for all cases: each must leave the database as it was, so they can share the
    // setup.
    const QString before = dump();
    for (const Case &c : cases) {
        try {
            apply(c.state);
            // Records a failure without ending the test, so the remaining cases still run.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const ShelfError &error) {
            EXPECT_EQ(error.errorCase(), c.expected) << c.name;
            if (c.expected == ShelfError::Case::RefNotFound) {
                EXPECT_EQ(error.text(), QStringLiteral("A-MISSING")) << "the smallest missing id";
            }
        }
        EXPECT_EQ(dump(), before) << c.name;
    }
}

TEST_F(ShelfPlacementStateTest, SortOrdersOutsideTheShelfPutItemsFirstOrLast)
{
    const QString kept = shelfRef(QStringLiteral("kept"));
    const QString early = shelfRef(QStringLiteral("early"));
    const QString late = shelfRef(QStringLiteral("late"));
    putOnShelf(kept, 0);
    // Positions beyond either end are brought to the nearest end: -3 goes before the kept item and
    // 50 after it, and all three are then numbered 0 to 2.
    ShelfItemRecord first = shelfItem(early, -3);
    ShelfItemRecord last = shelfItem(late, 50);
    last.groupToken = QStringLiteral("T");
    last.groupName = QStringLiteral("Trip");
    last.sourceSessionId = space;
    apply({{}, {early, late}, {}, {last, first}});
    const QList<std::pair<QString, qint64>> expected = {{early, 0}, {kept, 1}, {late, 2}};
    EXPECT_EQ(shelfOrder(), expected);
    // Renumbering changes 50 to 2, so the expected record is adjusted before the whole row is
    // compared.
    last.sortOrder = 2;
    EXPECT_EQ(itemOf(late), last); // id, date, source and group come back as saved
}

TEST_F(ShelfPlacementStateTest, AGoneReferenceTheStateHoldsNoItemForDoesNotBlockTheRestore)
{
    // The state only says "no item for it": with the reference gone that is already true.
    const QString gone = shelfRef(QStringLiteral("gone"));
    const QString held = shelfRef(QStringLiteral("held"));
    putOnShelf(held, 0);
    queue->write([&](Database &db) { db.execute("DELETE FROM file_refs WHERE id = ?", {gone}); });
    const CardRecord card = makeCard({.x = 3});
    queue->write([&](Database &db) { db.execute("DELETE FROM cards"); });

    // Neither reference has an item in the state. The held one leaves the shelf, the deleted one
    // needs nothing, and the card still returns. A state that does hold an item for a missing
    // reference is refused instead.
    apply({{card.id}, {gone, held}, {card}, {}});
    EXPECT_EQ(cardRow(card.id), card);
    EXPECT_TRUE(rows().empty());
}

TEST_F(ShelfPlacementStateTest, MissingFromCanvasKeepsTheListOrderOfFilesWithoutCards)
{
    const CardRecord shown = makeCard();
    const CardRecord shownTwice = makeCard();
    const QString otherSpace = createSpace(QStringLiteral("Other"));
    const CardRecord elsewhere = makeCard({.sessionId = otherSpace});
    queue->write([&](Database &db) {
        // A second card for the same file in the same space, to show that repeated cards do not
        // upset the answer.
        CardRecord again = shownTwice;
        again.id = newIdentifier();
        again.insert(db);
    });
    const QString free1 = shelfRef(QStringLiteral("free1"));
    const QString free2 = shelfRef(QStringLiteral("free2"));
    const QString unknown = shelfRef(QStringLiteral("unknown")); // not in the map: skipped
    QHash<QString, FileRefRecord> refs;
    // The fetched optional is dereferenced unchecked, so every id in this list must have a stored
    // reference.
    for (const QString &id : {shown.fileRefId, shownTwice.fileRefId, elsewhere.fileRefId, free1, free2})
        refs.insert(id, queue->read([&](Database &db) { return *FileRefRecord::fetchOne(db, id); }));

    // In the first case two files have cards in this space and one is absent from the map. A card
    // in another space does not count, so three files remain, in the order they were asked for.
    const std::vector<std::pair<QStringList, QStringList>> cases = {
        {{free2, shown.fileRefId, unknown, elsewhere.fileRefId, shownTwice.fileRefId, free1},
         {free2, elsewhere.fileRefId, free1}},
        {{shown.fileRefId, shownTwice.fileRefId}, {}},
        {{}, {}},
    };
    for (const auto &[orderedBound, expectedBound] : cases) {
        // Structured bindings cannot be captured by a lambda before C++20, so plain references
        // stand in for them.
        const auto &ordered = orderedBound;
        const auto &expected = expectedBound;
        const std::vector<FileRefRecord> missing = queue->read(
            [&](Database &db) { return ShelfStore::refsMissingFromCanvas(db, space, ordered, refs); });
        QStringList ids;
        for (const FileRefRecord &ref : missing)
            ids.append(ref.id);
        EXPECT_EQ(ids, expected);
    }
}

} // namespace
} // namespace zelvo::test
