// Cards onto the shelf and shelf items onto a canvas: what moves, where it lands, what undo and redo write back, and
// refused transfers that leave canvas and shelf as they were.

#include "tests/shelf/shelf_fixture.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/database/database.h"
#include "kit/database/record_persistence.h"

#include <gtest/gtest.h>

namespace zelvo::test {
namespace {

using Mode = ShelfStore::TransferMode;
using Content = ShelfStore::CanvasDropContent;

// Gives the transfer tests a text dump of the tables a transfer may write, references with a
// chosen ratio and kind, and one call that applies a recorded placement state. Each transfer
// returns a `before` and an `after` state; applying the first is undo, applying the second is
// redo.
class ShelfTransfersTest : public ShelfFixture
{
protected:
    /// Everything a transfer may touch, to tell "wrote nothing".
    QStringList everything() { return tableLines({"cards", "groups", "shelf_items"}); }

    // Runs in a single write on `space`, so `state` must come from a transfer that had `space` as
    // its source.
    void apply(const CanvasPlacementState &state)
    {
        queue->write([&](Database &db) { shelf.applyCanvasPlacementState(state, space, db); });
    }

    // Inserts a plain reference first and then sets the two columns the drops depend on. Without
    // an aspect ratio that column becomes null, and a reference that is no directory gets a null
    // `item_kind`.
    QString refWith(const QString &path, std::optional<double> aspect = {}, bool directory = false)
    {
        const QString id = addRef(std::nullopt, path);
        queue->write([&](Database &db) {
            db.execute("UPDATE file_refs SET aspect_ratio = ?, item_kind = ? WHERE id = ?",
                       {aspect ? SqlValue(*aspect) : SqlValue(), directory ? SqlValue(QStringLiteral("directory"))
                                                                           : SqlValue(),
                        id});
        });
        return id;
    }

    // The result is dereferenced unchecked, so `refId` must name an existing reference with a
    // path.
    QString pathOf(const QString &refId)
    {
        return *scalar("SELECT current_path FROM file_refs WHERE id = ?", {refId});
    }

    // Builds a request that agrees with the database as it stands; the refusal tests write their
    // own path or content where they need a mismatch.
    ShelfStore::CanvasDropRequest fileRequest(const ShelfItemRecord &item)
    {
        return {item.id, pathOf(item.fileRefId), Content::file()};
    }

    // Ties in `z_order` are broken by id, which keeps the order stable between calls.
    std::vector<CardRecord> cardsOf(const QString &sessionId)
    {
        return queue->read([&](Database &db) {
            return fetchRecords<CardRecord>(db, "SELECT * FROM cards WHERE session_id = ? ORDER BY z_order, id",
                                            SqlArguments{sessionId});
        });
    }
};

// Four ids go in, but one is repeated and two cards share a file, so three cards leave the canvas
// and two shelf items result. The cards sit in a group inside another group, to show how far up
// the stale mark travels.
TEST_F(ShelfTransfersTest, MovingCardsToTheShelfTakesThemOffTheCanvasAsOneStep)
{
    const GroupRecord parent = makeGroup({.z = 1});
    const GroupRecord child = makeGroup({.parentId = parent.id});
    const CardRecord first = makeCard({.groupId = child.id, .x = 10});
    CardRecord twin = makeCard({.groupId = child.id, .x = 20});
    const CardRecord third = makeCard({.groupId = child.id, .x = 30});
    // `twin` shows the same file as `first`; `third`'s file is on the shelf already, in another group.
    queue->write([&](Database &db) {
        db.execute("UPDATE cards SET file_ref_id = ? WHERE id = ?", {first.fileRefId, twin.id});
        // Cleared here so that the checks after the move can only pass if the move itself marked
        // both groups.
        db.execute("UPDATE groups SET summary_stale = 0");
    });
    // The local record must follow the row changed above, or the comparison after undo would fail
    // on the file reference.
    twin.fileRefId = first.fileRefId;
    const QString other = shelfRef(QStringLiteral("other"));
    putOnShelf(other, 0);
    // This item sits below `other` and carries another group token; the move has to reuse it, and
    // undo has to bring back both position and token.
    const ShelfItemRecord heldBefore = putOnShelf(third.fileRefId, 1, std::nullopt, QStringLiteral("old"));

    const ShelfStore::GroupTag tag(QStringLiteral("T"), QStringLiteral("Trip"));
    // `third` stands at both ends of the list. Its first mention counts, which gives the order
    // third, first, twin.
    const ShelfStore::CanvasTransfer transfer =
        shelf.transferCardsToShelf({third.id, first.id, twin.id, third.id}, space, tag, Mode::Move, at(7));

    EXPECT_TRUE(cardsOf(space).empty());
    EXPECT_TRUE(groupExists(child.id)); // an emptied group stays
    // The mark reaches the direct group of the cards and also the parent, which held none of them
    // itself.
    EXPECT_TRUE(summaryStale(child.id));
    EXPECT_TRUE(summaryStale(parent.id));
    // The moved files go to the top in request order, so `third` rises from position 1 to 0 and
    // `other` sinks from 0 to 2.
    EXPECT_EQ(shelfRefs(), (QStringList{third.fileRefId, first.fileRefId, other}));
    EXPECT_TRUE(isDense());
    for (const QString &ref : {third.fileRefId, first.fileRefId}) {
        EXPECT_EQ(itemOf(ref)->groupToken, QStringLiteral("T"));
        EXPECT_EQ(itemOf(ref)->sourceSessionId, space);
    }
    // A file already on the shelf keeps its item id and only changes token, source and place; no
    // second item is made for it.
    EXPECT_EQ(itemOf(third.fileRefId)->id, heldBefore.id);

    const QSet<QString> cardIds{first.id, twin.id, third.id};
    const QSet<QString> refIds{first.fileRefId, third.fileRefId};
    // Both states list the same affected ids, even for rows that exist on one side only. An
    // affected id without a record in the state means that the row is to be absent: `after` has
    // three card ids and no cards, and `before` names the file of `first` but holds no shelf item
    // for it.
    EXPECT_EQ(transfer.before.affectedCardIds, cardIds);
    EXPECT_EQ(transfer.after.affectedCardIds, cardIds);
    EXPECT_EQ(transfer.before.affectedShelfFileRefIds, refIds);
    EXPECT_EQ(transfer.after.affectedShelfFileRefIds, refIds);
    // Records follow the request order with the repeated id dropped, not the z-order or the order
    // of creation.
    EXPECT_EQ(transfer.before.cards, (std::vector<CardRecord>{third, first, twin}));
    EXPECT_TRUE(transfer.after.cards.empty());
    EXPECT_EQ(transfer.before.shelfItems, std::vector<ShelfItemRecord>{heldBefore});
    EXPECT_EQ(transfer.after.shelfItems, (std::vector<ShelfItemRecord>{*itemOf(third.fileRefId), *itemOf(first.fileRefId)}));
    // There is one entry per file, not per card, so `twin` adds none.
    ASSERT_EQ(transfer.committedEntries.size(), 2u);
    EXPECT_EQ(transfer.committedEntries[0].item, *itemOf(third.fileRefId));
    EXPECT_EQ(transfer.committedEntries[0].fileRef.id, third.fileRefId);
    EXPECT_EQ(transfer.committedEntries[1].fileRef.id, first.fileRefId);

    // Undo writes the cards and the shelf back; redo takes them off again.
    const QStringList afterMove = everything();
    apply(transfer.before);
    // Whole records are compared, so undo must restore group, position and file reference, not
    // just bring back a card with the same id.
    EXPECT_EQ(cardRow(first.id), first);
    EXPECT_EQ(cardRow(twin.id), twin);
    EXPECT_EQ(cardRow(third.id), third);
    EXPECT_EQ(shelfRefs(), (QStringList{other, third.fileRefId}));
    EXPECT_EQ(itemOf(third.fileRefId)->groupToken, QStringLiteral("old"));
    // The file was affected but had no item before the move, so undo deletes the one the move
    // made.
    EXPECT_EQ(itemOf(first.fileRefId), std::nullopt);
    apply(transfer.after);
    EXPECT_TRUE(cardsOf(space).empty());
    EXPECT_EQ(shelfRefs(), (QStringList{third.fileRefId, first.fileRefId, other}));
    // The dump covers cards, groups and shelf items, so redo must reproduce the rows the move
    // left, not merely the same shelf order.
    EXPECT_EQ(everything(), afterMove);
}

// A copy changes no card, so neither state may mention one; otherwise undoing the copy would write
// to the canvas.
TEST_F(ShelfTransfersTest, CopyingCardsToTheShelfLeavesTheCanvas)
{
    const CardRecord card = makeCard({.x = 5});
    const ShelfStore::CanvasTransfer transfer =
        shelf.transferCardsToShelf({card.id}, space, std::nullopt, Mode::Copy, at(3));
    EXPECT_EQ(cardRow(card.id), card);
    EXPECT_EQ(shelfRefs(), QStringList{card.fileRefId});
    EXPECT_TRUE(transfer.before.affectedCardIds.isEmpty());
    EXPECT_TRUE(transfer.after.affectedCardIds.isEmpty());
    EXPECT_TRUE(transfer.before.cards.empty());
    // The file had no shelf item beforehand; the empty list, together with the affected file, is
    // what makes undo remove the new item.
    EXPECT_TRUE(transfer.before.shelfItems.empty());
    EXPECT_EQ(transfer.after.shelfItems.size(), 1u);

    apply(transfer.before); // undo of a copy: only the shelf goes back
    EXPECT_EQ(cardRow(card.id), card);
    EXPECT_TRUE(rows().empty());

    // An empty card list is no error here and yields two empty states, whereas an empty drop onto
    // the canvas is refused as an invalid placement.
    const ShelfStore::CanvasTransfer none = shelf.transferCardsToShelf({}, space, std::nullopt, Mode::Move, at(3));
    EXPECT_TRUE(none.before.isEmpty());
    EXPECT_TRUE(none.after.isEmpty());
    EXPECT_TRUE(none.committedEntries.empty());
}

// Each case names a valid card first, so a transfer that wrote card by card before checking the
// rest would leave a trace in the dump.
TEST_F(ShelfTransfersTest, RefusedCardTransfersWriteNothing)
{
    const QString otherSpace = createSpace(QStringLiteral("Other"));
    const CardRecord mine = makeCard();
    const CardRecord foreign = makeCard({.sessionId = otherSpace});
    // An item already on the shelf would reveal shifted positions even if no new item stayed
    // behind.
    putOnShelf(shelfRef(QStringLiteral("held")), 0);
    const QStringList before = everything();

    struct Case
    {
        const char *name;
        QStringList cardIds;
        QString source;
        ShelfError expected;
    };
    // The mismatch error carries the space asked for first and then the one the card really
    // belongs to. With two missing cards, the one earlier in the request is reported.
    const std::vector<Case> cases = {
        {"unknown source", {mine.id}, QStringLiteral("NO-SPACE"), ShelfError::sessionNotFound(QStringLiteral("NO-SPACE"))},
        {"the first missing card is named", {mine.id, QStringLiteral("GONE-1"), QStringLiteral("GONE-2")}, space,
         ShelfError::cardNotFound(QStringLiteral("GONE-1"))},
        {"a card of another space", {mine.id, foreign.id}, space, ShelfError::cardSessionMismatch(space, otherSpace)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectShelfError([&] { shelf.transferCardsToShelf(c.cardIds, c.source, std::nullopt, Mode::Move, at(1)); },
                         c.expected);
        EXPECT_EQ(everything(), before);
    }
}

// Four requests are laid out in a row: a file, a file already on the canvas, a folder and another
// file. Each takes up width whether or not it creates a card, so the positions show which slot
// each result used.
TEST_F(ShelfTransfersTest, ASelectionLandsFromTheOriginRightwards)
{
    // The highest z on the canvas is 41, so the first new card is expected at 42.
    const CardRecord onCanvas = makeCard({.z = 41});
    const QString a = refWith(QStringLiteral("/files/a.png"), 2.0);
    const QString folder = refWith(QStringLiteral("/files/folder"), std::nullopt, true);
    const QString child1 = refWith(QStringLiteral("/files/folder/1"));
    const QString child2 = refWith(QStringLiteral("/files/folder/2"));
    const QString b = refWith(QStringLiteral("/files/b"));
    const ShelfItemRecord itemA = putOnShelf(a, 0);
    const ShelfItemRecord itemShown = putOnShelf(onCanvas.fileRefId, 1);
    const ShelfItemRecord itemFolder = putOnShelf(folder, 2);
    const ShelfItemRecord itemB = putOnShelf(b, 3);
    const ShelfItemRecord keep = putOnShelf(shelfRef(QStringLiteral("keep")), 4);

    // The folder lists `child1` twice, and the drop must still make only two cards for it. The
    // paths have to match the stored ones, or the whole selection would be refused.
    const std::vector<ShelfStore::CanvasDropRequest> requests = {
        fileRequest(itemA), fileRequest(itemShown),
        {itemFolder.id, pathOf(folder), Content::folder(QStringLiteral("Folder"), {child1, child2, child1})},
        fileRequest(itemB)};
    const std::vector<ShelfStore::CanvasDropResult> results =
        shelf.transferShelfSelectionToCanvas(requests, space, QPointF(100, 50), Mode::Move);

    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[0].sourceShelfItem, itemA);
    ASSERT_EQ(results[0].createdCards.size(), 1u);
    const CardRecord &cardA = results[0].createdCards[0];
    // The first card's top left corner lies exactly on the drop point.
    EXPECT_EQ(QPointF(cardA.x, cardA.y), QPointF(100, 50));
    EXPECT_EQ(cardA.zOrder, 42);
    EXPECT_EQ(cardA.groupId, std::nullopt);
    // The returned record must equal the stored row, so callers can use it without reading again.
    EXPECT_EQ(cardRow(cardA.id), cardA);
    EXPECT_TRUE(results[1].createdCards.empty()); // already shown there: no card, x still advances
    ASSERT_TRUE(results[2].createdGroup);
    const GroupRecord &group = *results[2].createdGroup;
    EXPECT_EQ(group.name, QStringLiteral("Folder"));
    // Each file slot is 178 wide: a card of 162 and a gap of 16. The folder's cards therefore
    // start at x 100 + 356 = 456, and its frame reaches 12 further left and 43 higher, to (444,
    // 7).
    EXPECT_EQ(QPointF(group.x, group.y), QPointF(100 + 2 * 178 - 12, 50 - 43));
    EXPECT_EQ(results[2].createdCards.size(), 2u);
    ASSERT_EQ(results[3].createdCards.size(), 1u);
    // The advance is counted from the slot at 456, not from the frame's edge at 444. The next card
    // thus starts at 472 plus the group's width, which is 28 beyond the right edge of the frame.
    EXPECT_EQ(results[3].createdCards[0].x, 100 + 2 * 178 + group.w + 16);

    // This includes the item whose file already had a card: a move takes it off the shelf although
    // nothing was created for it.
    EXPECT_EQ(shelfRefs(), QStringList{keep.fileRefId}); // all four left the shelf
    EXPECT_TRUE(isDense());
    // The card that was there, one for `a`, two for the folder's children and one for `b`.
    EXPECT_EQ(cardsOf(space).size(), 1u + 1 + 2 + 1);
}

// Whole shelf rows are compared, so a copy may change neither the position nor any other field of
// the item.
TEST_F(ShelfTransfersTest, ACopiedSelectionStaysOnTheShelf)
{
    const QString a = refWith(QStringLiteral("/files/a"));
    putOnShelf(shelfRef(QStringLiteral("top")), 0);
    const ShelfItemRecord item = putOnShelf(a, 1);
    const std::vector<ShelfItemRecord> before = rows();
    shelf.transferShelfSelectionToCanvas({fileRequest(item)}, space, QPointF(0, 0), Mode::Copy);
    EXPECT_EQ(rows(), before);
    EXPECT_EQ(cardsOf(space).size(), 1u);
    // Placing it again adds nothing: the file has its card.
    const auto again = shelf.transferShelfSelectionToCanvas({fileRequest(item)}, space, QPointF(0, 0), Mode::Copy);
    // The request still gets its own result entry, only without cards; a single file already shown
    // is no reason to refuse.
    EXPECT_TRUE(again[0].createdCards.empty());
}

// Refusal applies to the selection as a whole. Where `good` leads the list, a valid request comes
// before the faulty one, and the unchanged dump shows that it was not placed either.
TEST_F(ShelfTransfersTest, RefusedSelectionsWriteNothing)
{
    const QString file = refWith(QStringLiteral("/files/a"));
    const QString folder = refWith(QStringLiteral("/files/dir"), std::nullopt, true);
    const CardRecord shown = makeCard();
    const ShelfItemRecord fileItem = putOnShelf(file, 0);
    const ShelfItemRecord folderItem = putOnShelf(folder, 1);
    const ShelfItemRecord shownItem = putOnShelf(shown.fileRefId, 2);
    const ShelfStore::CanvasDropRequest good = fileRequest(fileItem);
    const QStringList before = everything();

    struct Case
    {
        const char *name;
        std::vector<ShelfStore::CanvasDropRequest> requests;
        QString destination;
        ShelfError expected;
    };
    const ShelfError invalid = ShelfError::invalidCanvasPlacement();
    // Three kinds of outcome appear: a request that contradicts the shelf or itself is an invalid
    // placement, a well-formed folder that leaves nothing to place is `noCanvasPlacement`, and a
    // missing reference or space is named in its error.
    const std::vector<Case> cases = {
        {"no request", {}, space, invalid},
        {"a repeated item", {good, good}, space, invalid},
        {"an item no longer on the shelf", {good, {QStringLiteral("GONE"), QStringLiteral("/x"), Content::file()}},
         space, invalid},
        {"the second file lies elsewhere now", {good, {shownItem.id, QStringLiteral("/moved/away"), Content::file()}},
         space, invalid},
        {"a folder placed as a file", {good, {folderItem.id, pathOf(folder), Content::file()}}, space, invalid},
        {"a file placed as a folder", {{fileItem.id, pathOf(file), Content::folder(QStringLiteral("F"), {file})}},
         space, invalid},
        {"group content", {{fileItem.id, pathOf(file), Content::group(QStringLiteral("G"), {fileItem.id})}}, space,
         invalid},
        {"a folder without children", {good, {folderItem.id, pathOf(folder), Content::folder(QStringLiteral("F"), {})}},
         space, ShelfError::noCanvasPlacement()},
        {"a folder whose files are all shown",
         {good, {folderItem.id, pathOf(folder), Content::folder(QStringLiteral("F"), {shown.fileRefId})}}, space,
         ShelfError::noCanvasPlacement()},
        {"a folder child without reference",
         {{folderItem.id, pathOf(folder), Content::folder(QStringLiteral("F"), {file, QStringLiteral("NO-REF")})}},
         space, ShelfError::refNotFound(QStringLiteral("NO-REF"))},
        {"an unknown destination", {good}, QStringLiteral("NO-SPACE"),
         ShelfError::sessionNotFound(QStringLiteral("NO-SPACE"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        expectShelfError([&] { shelf.transferShelfSelectionToCanvas(c.requests, c.destination, {}, Mode::Move); },
                         c.expected);
        EXPECT_EQ(everything(), before);
    }
}

// The expected geometry is worked out here from each file's aspect ratio and compared with the
// group and cards that were stored. The counts 24 and 25 lie on either side of the limit above
// which a new group starts collapsed.
TEST_F(ShelfTransfersTest, ANewGroupSitsAroundItsMasonryUnderAHeader)
{
    for (const int count : {24, 25}) {
        SCOPED_TRACE(count);
        std::vector<FileRefRecord> refs;
        QList<QSizeF> sizes;
        for (int index = 0; index < count; ++index) {
            // Every third file has no ratio. The others run 0.5, 1.0, 2.0, 2.5 and so on, which
            // covers tall, square and wide pictures.
            const std::optional<double> aspect = index % 3 == 0 ? std::nullopt : std::optional<double>(0.5 * index);
            FileRefRecord ref;
            ref.id = refWith(QStringLiteral("/g/%1/%2").arg(count).arg(index), aspect);
            ref.aspectRatio = aspect;
            refs.push_back(ref);
            // No ratio: 146 high; a wide picture (162 / ratio under 90): 120; a tall one: at most 350.
            const double t = aspect ? 162 / *aspect : 0;
            // At ratio 0.5 the picture would be 324 high, is capped at 320 and gives 350; at 1.0
            // it gives 162 + 30 = 192; at 2.0 it is 81, under the limit of 90, and gives 120.
            sizes.append(QSizeF(162, !aspect ? 146 : t <= 90 ? 120 : std::min(t, 320.0) + 30));
        }
        const CanvasLayout::MasonryResult layout = CanvasLayout::masonryLayout(sizes, 5);
        const auto [group, cards] = queue->write([&](Database &db) {
            return ShelfStore::insertGroupWithCards(db, space, QStringLiteral("G"), refs, QPointF(100, 200));
        });
        // The point passed in is where the cards begin, not the frame: 100 - 12 = 88 and 200 - 43
        // = 157.
        EXPECT_EQ(QPointF(group.x, group.y), QPointF(88, 157));
        // The 24 is the margin of 12 on both sides; the 55 below is 43 above the cards and 12
        // beneath them.
        EXPECT_EQ(group.w, layout.contentSize.width() + 24);
        EXPECT_EQ(group.h, layout.contentSize.height() + 55);
        EXPECT_EQ(group.collapsed, count > 24);
        EXPECT_EQ(group.parentId, std::nullopt);
        EXPECT_EQ(groupRow(group.id), group);
        ASSERT_EQ(cards.size(), std::size_t(count));
        for (int index = 0; index < count; ++index) {
            EXPECT_EQ(QPointF(cards[index].x, cards[index].y), QPointF(100, 200) + layout.positions[index]);
            // Inside a new group z counts from 0, even in the second round, when the space already
            // holds the 24 cards of the first.
            EXPECT_EQ(cards[index].zOrder, index);
            EXPECT_EQ(cards[index].groupId, group.id);
            EXPECT_EQ(cards[index].fileRefId, refs[index].id);
        }
    }
}

// A shelf group is dropped twice: as a copy into a space that already shows one of its files, then
// as a move into a space that shows none.
TEST_F(ShelfTransfersTest, AShelfGroupBecomesOneGroupOfTheFilesNotShownYet)
{
    const CardRecord shown = makeCard({.z = 3});
    const QString a = refWith(QStringLiteral("/g/a"));
    const QString b = refWith(QStringLiteral("/g/b"));
    // Loose items above and below the group let the move prove that the gap it leaves is closed.
    const ShelfItemRecord top = putOnShelf(shelfRef(QStringLiteral("top")), 0);
    const ShelfItemRecord ia = putOnShelf(a, 1, std::nullopt, QStringLiteral("T"));
    const ShelfItemRecord ishown = putOnShelf(shown.fileRefId, 2, std::nullopt, QStringLiteral("T"));
    const ShelfItemRecord ib = putOnShelf(b, 3, std::nullopt, QStringLiteral("T"));
    const ShelfItemRecord bottom = putOnShelf(shelfRef(QStringLiteral("bottom")), 4);
    const std::vector<ShelfItemRecord> before = rows();

    // The ids run against the shelf order, so the results show that the request decides the order
    // of the cards.
    const ShelfStore::CanvasGroupDropResult copy =
        shelf.transferShelfGroupToCanvas({ib.id, ishown.id, ia.id}, space, QPointF(10, 60), Mode::Copy);
    EXPECT_EQ(rows(), before);
    // The item already shown is still reported as a source, although it gets no card.
    EXPECT_EQ(copy.sourceShelfItems, (std::vector<ShelfItemRecord>{ib, ishown, ia}));
    EXPECT_EQ(copy.createdGroup.name, *ib.groupName);
    // One above the card at z 3, the highest on this canvas.
    EXPECT_EQ(copy.createdGroup.zOrder, 4);
    ASSERT_EQ(copy.createdCards.size(), 2u);
    EXPECT_EQ(copy.createdCards[0].fileRefId, b);
    EXPECT_EQ(copy.createdCards[1].fileRefId, a);

    // Now every file of the group has a card.
    expectShelfError([&] { shelf.transferShelfGroupToCanvas({ia.id, ib.id}, space, {}, Mode::Move); },
                     ShelfError::noCanvasPlacement());
    // Whether a file is already shown is judged per destination, so in this empty space all three
    // members get a card, `shown` included.
    const QString other = createSpace(QStringLiteral("Other"));
    const ShelfStore::CanvasGroupDropResult move =
        shelf.transferShelfGroupToCanvas({ia.id, ishown.id, ib.id}, other, QPointF(0, 0), Mode::Move);
    EXPECT_EQ(move.createdCards.size(), 3u);
    EXPECT_EQ(shelfRefs(), (QStringList{top.fileRefId, bottom.fileRefId}));
    EXPECT_TRUE(isDense());
}

// The valid member `a` is part of every list but the empty one, so each refusal comes from what is
// beside it or from the destination.
TEST_F(ShelfTransfersTest, RefusedGroupDropsWriteNothing)
{
    const QString directory = refWith(QStringLiteral("/g/dir"), std::nullopt, true);
    const ShelfItemRecord a = putOnShelf(refWith(QStringLiteral("/g/a")), 0, std::nullopt, QStringLiteral("T"));
    const ShelfItemRecord b = putOnShelf(refWith(QStringLiteral("/g/b")), 1, std::nullopt, QStringLiteral("T"));
    const ShelfItemRecord otherGroup = putOnShelf(refWith(QStringLiteral("/g/c")), 2, std::nullopt, QStringLiteral("U"));
    const ShelfItemRecord loose = putOnShelf(refWith(QStringLiteral("/g/d")), 3);
    // The directory has the same token as `a` and `b`, which leaves its kind as the only ground
    // for refusing it.
    const ShelfItemRecord dir = putOnShelf(directory, 4, std::nullopt, QStringLiteral("T"));
    ShelfItemRecord unnamed = putOnShelf(refWith(QStringLiteral("/g/e")), 5);
    // The token is written directly so that the item belongs to group T but has no group name, as
    // opposed to items put on the shelf with a token.
    queue->write([&](Database &db) { db.execute("UPDATE shelf_items SET group_token = 'T' WHERE id = ?", {unnamed.id}); });
    const QStringList before = everything();

    const ShelfError invalid = ShelfError::invalidCanvasPlacement();
    const std::vector<std::tuple<const char *, QStringList, QString, ShelfError>> cases = {
        {"empty", {}, space, invalid},
        {"repeated", {a.id, a.id}, space, invalid},
        {"unknown destination", {a.id}, QStringLiteral("NO-SPACE"), ShelfError::sessionNotFound(QStringLiteral("NO-SPACE"))},
        {"an item gone", {a.id, QStringLiteral("GONE")}, space, ShelfError::shelfItemNotFound(QStringLiteral("GONE"))},
        {"two groups", {a.id, otherGroup.id}, space, invalid},
        {"a loose item first", {loose.id, a.id}, space, invalid},
        {"a member without name", {a.id, unnamed.id}, space, invalid},
        {"a folder among the members", {a.id, dir.id, b.id}, space, invalid},
    };
    for (const auto &[nameBound, idsBound, destinationBound, expectedBound] : cases) {
        // Some compilers do not let a lambda capture a structured binding, so the bindings get
        // plain references that the lambda below can use.
        const auto &name = nameBound;
        const auto &ids = idsBound;
        const auto &destination = destinationBound;
        const auto &expected = expectedBound;
        SCOPED_TRACE(name);
        expectShelfError([&] { shelf.transferShelfGroupToCanvas(ids, destination, {}, Mode::Move); }, expected);
        EXPECT_EQ(everything(), before);
    }
}

// The reference keeps the path as written while the request carries the standard form. The drop
// only succeeds if the stored side is standardized too before the two are compared.
TEST_F(ShelfTransfersTest, TheRequestPathIsComparedInItsStandardForm)
{
    // The cases cover a parent step, a dot step with a trailing slash, and a doubled slash; the
    // blank in the first name must survive.
    const std::vector<std::pair<const char *, const char *>> cases = {
        {"/files/sub/../a b.txt", "/files/a b.txt"},
        {"/files/./dir/", "/files/dir"},
        {"/files//twice", "/files/twice"},
    };
    for (const auto &[stored, standard] : cases) {
        SCOPED_TRACE(stored);
        EXPECT_EQ(ShelfStore::standardizedPath(QString::fromUtf8(stored)), QString::fromUtf8(standard));
        const ShelfItemRecord item = putOnShelf(refWith(QString::fromUtf8(stored)), 0);
        const auto results = shelf.transferShelfSelectionToCanvas(
            {{item.id, QString::fromUtf8(standard), Content::file()}}, space, {}, Mode::Move);
        EXPECT_EQ(results.size(), 1u);
        // The move empties the shelf, which also lets the next round put its item at position 0
        // again.
        EXPECT_TRUE(rows().empty());
    }
}

} // namespace
} // namespace zelvo::test
