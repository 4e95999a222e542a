// Putting a shelf item back into the space it came from: where it would go, where the card lands, and the spaces
// that refuse it.

#include "tests/shelf/shelf_fixture.h"

#include "kit/canvas_model/canvas_viewport.h"
#include "kit/database/database.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using Destination = ShelfStore::PutBackDestination;

// Tests set up spaces and shelf rows, call the store, and compare both the returned result and the
// stored rows. The two helpers work on the tables directly, so they do not depend on the store
// being tested.
class ShelfPutBackTest : public ShelfFixture
{
protected:
    // Writes the status straight into the row, which puts a space into a state without going
    // through the steps that normally lead there.
    void setStatus(const QString &sessionId, const char *status)
    {
        queue->write([&](Database &db) {
            db.execute("UPDATE sessions SET status = ? WHERE id = ?", {QString::fromLatin1(status), sessionId});
        });
    }

    // Looks a card up by space and file, since a test cannot know the id of a newly made card
    // beforehand. Gives nothing when there is no such row.
    std::optional<CardRecord> cardOf(const QString &sessionId, const QString &refId)
    {
        return queue->read([&](Database &db) -> std::optional<CardRecord> {
            const std::optional<Row> row =
                db.fetchOne("SELECT * FROM cards WHERE session_id = ? AND file_ref_id = ?", {sessionId, refId});
            if (!row)
                return std::nullopt;
            return CardRecord::fromRow(*row);
        });
    }
};

TEST_F(ShelfPutBackTest, TheDestinationNamesTheSourceAndItsState)
{
    const QString deleted = createSpace(QStringLiteral("Deleted"));
    const QString applying = createSpace(QStringLiteral("Applying"));
    const QString archived = createSpace(QStringLiteral("Archived"));
    setStatus(applying, "applying");
    setStatus(archived, "archived");
    const ShelfItemRecord active = putOnShelf(shelfRef(QStringLiteral("a")), 0, space);
    const ShelfItemRecord toApplying = putOnShelf(shelfRef(QStringLiteral("b")), 1, applying);
    const ShelfItemRecord toArchived = putOnShelf(shelfRef(QStringLiteral("c")), 2, archived);
    const ShelfItemRecord dropped = putOnShelf(shelfRef(QStringLiteral("d")), 3); // from another application
    const ShelfItemRecord orphan = putOnShelf(shelfRef(QStringLiteral("e")), 4, deleted);
    // A space deleted under the item (the space's own deletion clears the source instead).
    queue->inDatabase([&](Database &db) {
        db.execute("PRAGMA foreign_keys = OFF");
        db.execute("DELETE FROM sessions WHERE id = ?", {deleted});
        // Switched back on at once, so later statements on this connection are checked again.
        db.execute("PRAGMA foreign_keys = ON");
    });

    // The two flags tell an archived source and an applying one, in that order. Such a source is
    // still named as a destination, although putting back into it is refused. An item with no
    // source, a deleted source or an unknown id has no destination.
    const std::vector<std::pair<QString, std::optional<Destination>>> cases = {
        {active.id, Destination{space, QStringLiteral("Canvas"), false, false}},
        {toApplying.id, Destination{applying, QStringLiteral("Applying"), false, true}},
        {toArchived.id, Destination{archived, QStringLiteral("Archived"), true, false}},
        {dropped.id, std::nullopt},
        {orphan.id, std::nullopt},
        {QStringLiteral("NOT-ON-SHELF"), std::nullopt},
    };
    QStringList ids;
    for (const auto &[itemId, expected] : cases) {
        SCOPED_TRACE(itemId.toStdString());
        EXPECT_EQ(shelf.putBackDestination(itemId), expected);
        ids.append(itemId);
    }
    // Many at once, in one read, answer the same.
    const QHash<QString, Destination> all = shelf.putBackDestinations(ids);
    // Ids without a destination are left out of the map rather than given an empty value: six are
    // asked for and three come back.
    EXPECT_EQ(all.size(), 3);
    for (const auto &[itemId, expected] : cases)
        EXPECT_EQ(all.contains(itemId) ? std::optional(all.value(itemId)) : std::nullopt, expected);
}

TEST_F(ShelfPutBackTest, TheCardLandsWhereTheSavedViewShowsTheCorner)
{
    // Without a saved view the card lands at (76, 80). A view shifts and scales that point back
    // into canvas coordinates: for offset (-200, -100) and scale 2, (76 + 200) / 2 is 138 and (80
    // + 100) / 2 is 90. A zero scale cannot be divided by, and unreadable text gives no view, so
    // both use the default point.
    const std::vector<std::tuple<const char *, std::optional<QString>, QPointF>> cases = {
        {"no saved view", std::nullopt, QPointF(76, 80)},
        {"moved and zoomed", CanvasViewport{-200, -100, 2}.toStoredJson(), QPointF(138, 90)},
        {"zero scale", CanvasViewport{-200, -100, 0}.toStoredJson(), QPointF(76, 80)},
        {"not JSON", QStringLiteral("{"), QPointF(76, 80)},
    };
    for (const auto &[name, viewport, landing] : cases) {
        SCOPED_TRACE(name);
        const QString source = createSpace(QString::fromLatin1(name));
        store.setCanvasViewport(source, viewport);
        // A card at stacking order 9 is already there, so the new one must take 10 to lie on top.
        const QString loose = makeCard({.z = 9, .sessionId = source}).id;
        const QString ref = shelfRef(QString::fromLatin1(name));
        putOnShelf(shelfRef(QStringLiteral("top") + source), 0);
        // The item carries a group token, yet the card is expected to arrive loose and no group to
        // be made.
        const ShelfItemRecord item = putOnShelf(ref, 1, source, QStringLiteral("g"));

        const ShelfStore::CanvasDropResult result = shelf.putBackToSourceSession(item.id, std::nullopt);
        // The result returns the shelf row as it was before removal.
        EXPECT_EQ(result.sourceShelfItem, item);
        EXPECT_EQ(result.createdGroup, std::nullopt);
        ASSERT_EQ(result.createdCards.size(), 1u);
        const CardRecord &card = result.createdCards[0];
        EXPECT_EQ(QPointF(card.x, card.y), landing);
        EXPECT_EQ(card.zOrder, 10);
        EXPECT_EQ(card.groupId, std::nullopt);
        EXPECT_EQ(cardOf(source, ref), card);
        EXPECT_EQ(itemOf(ref), std::nullopt);
        // The shelf is shared by all passes. From the second one on, an earlier "top" item and the
        // new one both hold 0, so the order is dense only if the store renumbers what remains.
        EXPECT_TRUE(isDense());
        EXPECT_TRUE(cardExists(loose));
    }
}

TEST_F(ShelfPutBackTest, AFileShownThereAlreadyOnlyLeavesTheShelf)
{
    const CardRecord shown = makeCard();
    const ShelfItemRecord item = putOnShelf(shown.fileRefId, 0, space);
    // Starts at 1 and must move to 0 once the item above it has gone.
    const ShelfItemRecord below = putOnShelf(shelfRef(QStringLiteral("below")), 1);
    // The expected space, when it is the source, changes nothing.
    const ShelfStore::CanvasDropResult result = shelf.putBackToSourceSession(item.id, space);
    EXPECT_TRUE(result.createdCards.empty());
    EXPECT_EQ(shelfRefs(), QStringList{below.fileRefId});
    EXPECT_TRUE(isDense());
    // Still one card: the file was already shown there, so no second card is added.
    EXPECT_EQ(count("SELECT COUNT(*) FROM cards"), 1);
}

TEST_F(ShelfPutBackTest, RefusalsLeaveCanvasAndShelfAsTheyWere)
{
    const QString applying = createSpace(QStringLiteral("Applying"));
    const QString archived = createSpace(QStringLiteral("Archived"));
    const QString deleted = createSpace(QStringLiteral("Deleted"));
    setStatus(applying, "applying");
    setStatus(archived, "archived");
    const ShelfItemRecord toApplying = putOnShelf(shelfRef(QStringLiteral("a")), 0, applying);
    const ShelfItemRecord toArchived = putOnShelf(shelfRef(QStringLiteral("b")), 1, archived);
    const ShelfItemRecord dropped = putOnShelf(shelfRef(QStringLiteral("c")), 2);
    const ShelfItemRecord orphan = putOnShelf(shelfRef(QStringLiteral("d")), 3, deleted);
    const ShelfItemRecord mine = putOnShelf(shelfRef(QStringLiteral("e")), 4, space);
    const QString folderRef = shelfRef(QStringLiteral("folder"));
    // Changed after the reference is made, because the helper takes no item kind.
    queue->write([&](Database &db) { db.execute("UPDATE file_refs SET item_kind = 'directory' WHERE id = ?", {folderRef}); });
    const ShelfItemRecord folder = putOnShelf(folderRef, 5, space);
    queue->inDatabase([&](Database &db) {
        db.execute("PRAGMA foreign_keys = OFF");
        db.execute("DELETE FROM sessions WHERE id = ?", {deleted});
        db.execute("PRAGMA foreign_keys = ON");
    });
    // Covers cards, groups and the shelf, so a refusal that had already changed one of them would
    // be noticed.
    const QStringList before = tableLines({"cards", "groups", "shelf_items"});

    // Most rows expect no particular space. The mismatch row names another one, and its error
    // carries the expected space first and the actual source second. The archived row names the
    // right space, so it passes that comparison and is refused for the status alone. A folder
    // cannot become a card.
    const std::vector<std::tuple<const char *, QString, std::optional<QString>, ShelfError>> cases = {
        {"not on the shelf", QStringLiteral("GONE"), std::nullopt, ShelfError::shelfItemNotFound(QStringLiteral("GONE"))},
        {"no source", dropped.id, std::nullopt, ShelfError::noPutBackSource(dropped.id)},
        {"source deleted", orphan.id, std::nullopt, ShelfError::noPutBackSource(orphan.id)},
        {"another space expected", mine.id, applying, ShelfError::putBackSourceMismatch(applying, space)},
        {"applying", toApplying.id, std::nullopt, ShelfError::sessionApplying(applying)},
        {"archived", toArchived.id, archived, ShelfError::sessionArchived(archived)},
        {"a folder", folder.id, std::nullopt, ShelfError::invalidCanvasPlacement()},
    };
    for (const auto &[nameBound, itemIdBound, expectedBound, errorBound] : cases) {
        // Named again as plain references because the lambda below captures them, which structured
        // bindings do not allow before C++20.
        const auto &name = nameBound;
        const auto &itemId = itemIdBound;
        const auto &expected = expectedBound;
        const auto &error = errorBound;
        SCOPED_TRACE(name);
        expectShelfError([&] { shelf.putBackToSourceSession(itemId, expected); }, error);
        // Checked after every case against the same snapshot, which also ensures that the next
        // case starts from an unchanged setup.
        EXPECT_EQ(tableLines({"cards", "groups", "shelf_items"}), before);
    }
}

} // namespace
} // namespace zelvo::test
