// Transfers between the open space's canvas and the shelf through its coordinator: each one recorded step that undo
// and redo take back and bring again on both sides (through the shelf store as the placement writer), and the
// refusals that write and record nothing.

#include "kit/coordinator/editing/transfer_editing.h"
#include "kit/database/database.h"
#include "kit/database/shelf_item_record.h"
#include "kit/shelf/shelf_store.h"
#include "kit/vocabulary/timeline_localization.h"
#include "tests/kit/coordinator/coordinator_fixture.h"
#include "tests/support/qstring_printer.h"

#include <qcoro/qcorotask.h>

#include <QDir>

namespace zelvo::test {
namespace {

// The tests seed rows, open the space, make a transfer and then compare canvas and shelf. The
// helpers count rows in the database and not in the coordinator's snapshot, because the snapshot
// may still be waiting for a reload when the rows are already written. Rows needed at opening have
// to be added before openSpace().
class ShelfTransferTest : public CoordinatorFixture
{
protected:
    /// As the application opens a space: the shelf store writes the shelf's rows back on undo and redo, and the
    /// shelf panel hears every change.
    std::shared_ptr<SessionCoordinator> openSpace()
    {
        SessionCoordinator::Services services;
        services.clock = clock;
        // Undo and redo have to write shelf rows as well as canvas rows, and they do it through
        // this service.
        services.shelfPlacementWriter = std::make_shared<ShelfStore>();
        auto coordinator = SessionCoordinator::create(queue, sessionId, at(0), services, std::nullopt);
        // Opening repairs the space in the background. The handler is set only after that has
        // finished, so shelfMutations counts from a settled space.
        EXPECT_TRUE(waitForOpeningHeal(*coordinator));
        coordinator->setShelfMutationHandler([this] { ++shelfMutations; });
        processEvents();
        return coordinator;
    }

    // Counts the rows a query returns, so the query must select one text column per row. A SELECT
    // COUNT(*) would return a single row and always give 1.
    qint64 count(const QString &sql, const SqlArguments &arguments = {})
    {
        return queue->read([&](Database &db) { return qint64(db.fetchTexts(sql, arguments).size()); });
    }
    qint64 cards() { return count("SELECT id FROM cards WHERE session_id = ?", {sessionId}); }
    qint64 groups() { return count("SELECT id FROM groups WHERE session_id = ?", {sessionId}); }
    // Asks a new store each time, so the answer is read from the rows as they are now and not from
    // anything held by an earlier store.
    std::vector<ShelfStore::Entry> shelf() { return ShelfStore(queue).entries(); }
    QStringList shelfIds()
    {
        QStringList ids;
        for (const ShelfStore::Entry &entry : shelf())
            ids.append(entry.item.id);
        return ids;
    }
    // Gives the files in the order of the ids passed in, not in the shelf's order, since a
    // transfer takes items and files as two lists matched by position.
    QList<QUrl> shelfFiles(const QStringList &ids)
    {
        QHash<QString, QString> paths;
        for (const ShelfStore::Entry &entry : shelf())
            paths.insert(entry.item.id, entry.fileRef.currentPath);
        QList<QUrl> files;
        for (const QString &id : ids)
            files.append(QUrl::fromLocalFile(paths.value(id)));
        return files;
    }
    QString lastLabel(const SessionCoordinator &coordinator)
    {
        // last() may not be called on an empty list, so a space without recorded steps is answered
        // separately.
        return coordinator.history().canvasUndoStack().isEmpty() ? QString()
                                                                  : coordinator.history().canvasUndoStack().last().label;
    }

    // Counts calls of the handler, not items: moving several cards in one transfer adds one.
    int shelfMutations = 0;
};

// Cards a and b show the same file, which keeps the three numbers apart: four ids are passed,
// three different cards leave the canvas and two items reach the shelf.
TEST_F(ShelfTransferTest, ThreeCardsOfTwoFilesGoToTheShelfAsOneStepThatUndoesAndRedoes)
{
    const QString twice = addRef("/f/twice.txt");
    const QString group = addGroup("plain", std::nullopt, QRectF(0, 0, 400, 300));
    const QString a = addCard(twice, group, 10, 50);
    const QString b = addCard(twice, std::nullopt, 500, 50);
    const QString c = addCard(addRef("/f/other.txt"), std::nullopt, 700, 50);
    const auto coordinator = openSpace();

    // Card a is named twice on purpose. It must count once, or the label would speak of four
    // cards.
    const std::optional<std::vector<ShelfStore::Entry>> entries =
        coordinator->transferEditing().transferCardsToShelf({a, b, c, a}, std::nullopt, ShelfTransferMode::Move);
    ASSERT_TRUE(entries.has_value());
    // One item per file, and the label counts the three cards asked for.
    EXPECT_EQ(entries->size(), 2u);
    EXPECT_EQ(shelf().size(), 2u);
    EXPECT_EQ(cards(), 0);
    // The group the move emptied is gone.
    EXPECT_EQ(groups(), 0);
    ASSERT_EQ(coordinator->history().canvasUndoStack().size(), 1);
    EXPECT_EQ(lastLabel(*coordinator), TimelineLocalization::cardsToShelf(3, ShelfTransferMode::Move));
    EXPECT_EQ(coordinator->history().canvasUndoStack().last().kind, CanvasOperationKind::MoveCardsToShelf);
    EXPECT_EQ(shelfMutations, 1);
    // The canvas is read again on a worker: the view keeps the last snapshot until that one is in.
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 3);
    // Only after the reload does the snapshot agree with the rows, so the check for an empty
    // canvas has to wait for it.
    ASSERT_TRUE(waitForReloads(*coordinator));
    EXPECT_TRUE(coordinator->publisher().snapshot().cards.isEmpty());

    // Undo is a coroutine and is waited for to its end. After it the snapshot is already current,
    // so no separate wait for a reload is needed before reading it.
    ASSERT_TRUE(QCoro::waitFor(coordinator->history().undoCanvasMutation()));
    EXPECT_EQ(cards(), 3);
    EXPECT_EQ(groups(), 1);
    EXPECT_TRUE(shelf().empty());
    EXPECT_EQ(coordinator->publisher().snapshot().cards.size(), 3);
    // Undoing a transfer changes the shelf too, so the handler is called a second time and the
    // panel can follow.
    EXPECT_EQ(shelfMutations, 2);

    ASSERT_TRUE(QCoro::waitFor(coordinator->history().redoCanvasMutation()));
    EXPECT_EQ(cards(), 0);
    EXPECT_EQ(shelf().size(), 2u);
    // Redo puts the undone step back on the stack and does not record a new one, so the size is 1
    // and not 2.
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), 1);
}

// A copy leaves the card and therefore its group in place. Undo has only the shelf's side to take
// back, so the card count is 1 before and after it.
TEST_F(ShelfTransferTest, CopiedCardsStayAndTheShelfGainsTheirFiles)
{
    const QString group = addGroup("plain", std::nullopt, QRectF(0, 0, 400, 300));
    const QString a = addCard(addRef("/f/a.txt"), group, 10, 50);
    const auto coordinator = openSpace();
    ASSERT_TRUE(coordinator->transferEditing().transferCardsToShelf({a}, std::nullopt, ShelfTransferMode::Copy).has_value());
    EXPECT_EQ(cards(), 1);
    EXPECT_EQ(groups(), 1);
    EXPECT_EQ(shelf().size(), 1u);
    EXPECT_EQ(lastLabel(*coordinator), TimelineLocalization::cardsToShelf(1, ShelfTransferMode::Copy));
    ASSERT_TRUE(QCoro::waitFor(coordinator->history().undoCanvasMutation()));
    EXPECT_EQ(cards(), 1);
    EXPECT_TRUE(shelf().empty());
}

TEST_F(ShelfTransferTest, AGroupGoesOutAndComesBackAsAGroup)
{
    const QString photos = group("Photos");
    const QString a = addCard(addRef("/f/one.jpg"), photos, 10, 50);
    const QString b = addCard(addRef("/f/two.jpg"), photos, 200, 50);
    const auto coordinator = openSpace();

    // Passing the group as well as its cards is what makes the items remember it. With nullopt in
    // its place the cards would go out as loose cards and take the other label.
    ASSERT_TRUE(coordinator->transferEditing().transferCardsToShelf({a, b}, photos, ShelfTransferMode::Move).has_value());
    EXPECT_EQ(groups(), 0);
    EXPECT_EQ(lastLabel(*coordinator), TimelineLocalization::cardsToShelfGroup("Photos", ShelfTransferMode::Move));
    const std::vector<ShelfStore::Entry> held = shelf();
    ASSERT_EQ(held.size(), 2u);
    ASSERT_TRUE(held.front().item.groupToken.has_value());
    // The shared token marks the items as one group. The name alone would not do, since two groups
    // may have the same name.
    EXPECT_EQ(held.front().item.groupToken, held.back().item.groupToken);
    EXPECT_EQ(held.front().item.groupName, std::optional<QString>("Photos"));

    // Dropped back as a group: one new group holds both files, and the items leave the shelf.
    const QStringList ids = shelfIds();
    // The third argument asks for a drop as a group; the files are looked up from the shelf just
    // before, so they match the items.
    ASSERT_TRUE(coordinator->transferEditing().transferShelfItemsToCanvas(ids, shelfFiles(ids), true, QPointF(300, 300),
                                                        ShelfTransferMode::Move));
    EXPECT_EQ(groups(), 1);
    EXPECT_EQ(cards(), 2);
    EXPECT_TRUE(shelf().empty());
    // Going out and coming back are two separate steps, each of which can be undone by itself.
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), 2);
    EXPECT_EQ(lastLabel(*coordinator), TimelineLocalization::shelfGroupToCanvas("Photos", ShelfTransferMode::Move));
    EXPECT_EQ(count("SELECT id FROM cards WHERE session_id = ? AND group_id IS NOT NULL", {sessionId}), 2);

    // Undo puts the items back on the shelf with their group, and takes the new cards away.
    ASSERT_TRUE(QCoro::waitFor(coordinator->history().undoCanvasMutation()));
    EXPECT_EQ(cards(), 0);
    const std::vector<ShelfStore::Entry> back = shelf();
    ASSERT_EQ(back.size(), 2u);
    // The token must be the very one from before the drop. With a new one, the restored items
    // would no longer match anything that still refers to the old group.
    EXPECT_EQ(back.front().item.groupToken, held.front().item.groupToken);
    EXPECT_EQ(back.front().item.groupName, std::optional<QString>("Photos"));
    ASSERT_TRUE(QCoro::waitFor(coordinator->history().redoCanvasMutation()));
    EXPECT_EQ(cards(), 2);
    EXPECT_TRUE(shelf().empty());
}

TEST_F(ShelfTransferTest, LooseItemsMoveOrCopyOntoTheCanvas)
{
    const QString a = addRef("/f/a.txt");
    const QString b = addRef("/f/b.txt");
    // Enqueued without a group tag and without a source space, so these are loose items.
    ShelfStore(queue).enqueue(QStringList{a, b}, std::nullopt, std::nullopt, at(1));
    const auto coordinator = openSpace();
    const QStringList ids = shelfIds();

    // A copy keeps the items; a second copy of files that already have cards creates nothing and records nothing.
    ASSERT_TRUE(coordinator->transferEditing().transferShelfItemsToCanvas(ids, shelfFiles(ids), false, QPointF(100, 80),
                                                        ShelfTransferMode::Copy));
    EXPECT_EQ(cards(), 2);
    EXPECT_EQ(shelf().size(), 2u);
    EXPECT_EQ(lastLabel(*coordinator), TimelineLocalization::shelfItemsToCanvas(2, ShelfTransferMode::Copy));
    EXPECT_EQ(coordinator->history().canvasUndoStack().last().kind, CanvasOperationKind::CopyShelfItemsToCanvas);
    // The result is true although no card is created: it tells that the drop was accepted, not
    // that anything was written. The unchanged card count and undo stack show that the drop had no
    // effect.
    EXPECT_TRUE(coordinator->transferEditing().transferShelfItemsToCanvas(ids, shelfFiles(ids), false, QPointF(100, 80),
                                                        ShelfTransferMode::Copy));
    EXPECT_EQ(cards(), 2);
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), 1);

    // A move of one of them takes it off the shelf; undo puts it back where it was.
    ASSERT_TRUE(coordinator->transferEditing().transferShelfItemsToCanvas({ids.last()}, shelfFiles({ids.last()}), false,
                                                        QPointF(100, 80), ShelfTransferMode::Move));
    EXPECT_EQ(shelfIds(), QStringList{ids.first()});
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), 2);
    ASSERT_TRUE(QCoro::waitFor(coordinator->history().undoCanvasMutation()));
    // Compares the whole list and not just its size, so the item must return to its old position
    // as well.
    EXPECT_EQ(shelfIds(), ids);
    EXPECT_EQ(cards(), 2);
}

TEST_F(ShelfTransferTest, StaleOrMismatchedDropsAreRefusedAndRecordNothing)
{
    const QString a = addRef("/f/a.txt");
    const QString b = addRef("/f/b.txt");
    ShelfStore shelfStore(queue);
    // The two items carry different tokens, which the case of a group drop across two groups
    // depends on.
    shelfStore.enqueue(QStringList{a}, std::nullopt, ShelfStore::GroupTag("tok-1", "One"), at(1));
    shelfStore.enqueue(QStringList{b}, std::nullopt, ShelfStore::GroupTag("tok-2", "Two"), at(1));
    const auto coordinator = openSpace();
    const QStringList ids = shelfIds();
    // Items and files fit together here, so each case below that uses them breaks the match in one
    // chosen way.
    const QList<QUrl> files = shelfFiles(ids);
    struct Case
    {
        const char *name;
        QStringList items;
        QList<QUrl> files;
        bool asGroup;
    };
    const QList<Case> cases = {
        {"an item no longer on the shelf", {"gone"}, {QUrl::fromLocalFile("/f/a.txt")}, false},
        {"a file that moved since the drag began", {ids.first()}, {QUrl::fromLocalFile("/elsewhere/a.txt")}, false},
        {"an item twice", {ids.first(), ids.first()}, {files.first(), files.first()}, false},
        {"fewer files than items", ids, {files.first()}, false},
        {"a group drop of items of two groups", ids, files, true},
        {"nothing", {}, {}, false},
    };
    // All cases run on the same space. That works because a refusal leaves cards, shelf and undo
    // stack untouched, so each case starts from the state of the first.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(coordinator->transferEditing().transferShelfItemsToCanvas(c.items, c.files, c.asGroup, QPointF(0, 0),
                                                             ShelfTransferMode::Move));
        EXPECT_EQ(cards(), 0);
        EXPECT_EQ(shelf().size(), 2u);
        EXPECT_TRUE(coordinator->history().canvasUndoStack().isEmpty());
    }
    // The handler must stay silent for refused drops as well, or the panel would refresh for
    // nothing.
    EXPECT_EQ(shelfMutations, 0);
}

TEST_F(ShelfTransferTest, AnItemGoesBackIntoItsOwnSpaceOnly)
{
    const QString a = addCard(addRef("/f/a.txt"), std::nullopt, 40, 40);
    const QString otherSpace = SessionStore(queue).createSession("Other", {}, at(1)).id;
    const QString foreign = addRef("/f/foreign.txt");
    // The second argument records the other space as the item's source, and this is what decides
    // where it may be put back.
    ShelfStore(queue).enqueue(QStringList{foreign}, otherSpace, std::nullopt, at(1));
    const auto coordinator = openSpace();
    ASSERT_TRUE(coordinator->transferEditing().transferCardsToShelf({a}, std::nullopt, ShelfTransferMode::Move).has_value());
    QString mine;
    QString theirs;
    // The conditional expression chooses which of the two variables is assigned, so the ids are
    // told apart by their source space and not by their order on the shelf.
    for (const ShelfStore::Entry &entry : shelf())
        (entry.item.sourceSessionId == sessionId ? mine : theirs) = entry.item.id;

    // An item of another space is not put back here.
    EXPECT_FALSE(coordinator->transferEditing().putBackShelfItem(theirs));
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), 1);

    // Needs neither files nor a position, unlike a drop: the id is enough. It is still a recorded
    // step, and undoing it returns the item to the shelf beside the foreign one.
    ASSERT_TRUE(coordinator->transferEditing().putBackShelfItem(mine));
    EXPECT_EQ(cards(), 1);
    EXPECT_EQ(shelfIds(), QStringList{theirs});
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), 2);
    EXPECT_EQ(lastLabel(*coordinator), TimelineLocalization::moveShelfItemsToCanvas(1));
    ASSERT_TRUE(QCoro::waitFor(coordinator->history().undoCanvasMutation()));
    EXPECT_EQ(cards(), 0);
    EXPECT_EQ(shelf().size(), 2u);
}

TEST_F(ShelfTransferTest, ArchivedOrApplyingSpacesRefuseEveryTransfer)
{
    const QString card = addCard(addRef("/f/a.txt"));
    const auto coordinator = openSpace();
    ASSERT_TRUE(coordinator->transferEditing().transferCardsToShelf({card}, std::nullopt, ShelfTransferMode::Copy).has_value());
    const QString item = shelfIds().first();
    // The copy above is already one step, so the refusals are measured against this size and not
    // against an empty stack.
    const int before = coordinator->history().canvasUndoStack().size();

    // Applying: the shelf refuses to put an item back into a space whose files are being moved.
    execute("UPDATE sessions SET status = 'applying' WHERE id = ?", {sessionId});
    // Clears the canvas, so a count of 0 afterwards shows that no card was put back.
    execute("DELETE FROM cards WHERE session_id = ?", {sessionId});
    EXPECT_FALSE(coordinator->transferEditing().putBackShelfItem(item));
    EXPECT_EQ(cards(), 0);

    // Archived: nothing crosses the canvas's edge.
    execute("UPDATE sessions SET status = 'archived' WHERE id = ?", {sessionId});
    // The gate is told separately because it does not learn of the row written directly to the
    // database.
    coordinator->editGate().markArchived();
    EXPECT_FALSE(coordinator->transferEditing().transferCardsToShelf({card}, std::nullopt, ShelfTransferMode::Move).has_value());
    EXPECT_FALSE(coordinator->transferEditing().transferShelfItemsToCanvas({item}, shelfFiles({item}), false, QPointF(),
                                                         ShelfTransferMode::Move));
    EXPECT_FALSE(coordinator->transferEditing().putBackShelfItem(item));
    EXPECT_EQ(cards(), 0);
    // The item from the copy is still there, so the refused transfers took nothing off the shelf
    // either.
    EXPECT_EQ(shelf().size(), 1u);
    EXPECT_EQ(coordinator->history().canvasUndoStack().size(), before);
}

TEST_F(ShelfTransferTest, AFolderItemComesBackAsAGroupOfItsTopLevelFiles)
{
    TempDir work;
    work.writeFile("Trip/one.txt", "1");
    work.writeFile("Trip/two.txt", "2");
    // Lies one level below the folder's top, so it must be left out: of three files only two
    // become cards.
    work.writeFile("Trip/deeper/three.txt", "3");
    FileRefStore refs(queue, sessionId);
    // Answers every lookup with no volume, so the references do not depend on the disk the test
    // runs on.
    refs.setVolumeUUIDLookup([](const QString &) { return std::optional<QString>(); });
    // The scope has to include directories, because the reference is to the folder itself and not
    // to the files in it.
    const FileRefRecord folder =
        refs.reuseOrCreateRefs(QStringList{work.filePath("Trip")}, FileRefStore::ImportScope::FilesAndDirectories).at(0);
    ShelfStore(queue).enqueue(QStringList{folder.id}, std::nullopt, std::nullopt, at(1));
    const auto coordinator = openSpace();
    const QStringList ids = shelfIds();

    // The drop is not asked for as a group, and still one is made: a folder item becomes a group
    // named after the folder, here Trip.
    ASSERT_TRUE(coordinator->transferEditing().transferShelfItemsToCanvas(ids, shelfFiles(ids), false, QPointF(50, 50),
                                                        ShelfTransferMode::Move));
    EXPECT_EQ(groups(), 1);
    EXPECT_EQ(count("SELECT name FROM groups WHERE session_id = ? AND name = 'Trip'", {sessionId}), 1);
    EXPECT_EQ(count("SELECT id FROM cards WHERE session_id = ? AND group_id IS NOT NULL", {sessionId}), 2);
    EXPECT_TRUE(shelf().empty());
    ASSERT_TRUE(QCoro::waitFor(coordinator->history().undoCanvasMutation()));
    EXPECT_EQ(cards(), 0);
    // One item left the shelf and one comes back: undo restores the folder as it was, not an item
    // for each of its files.
    EXPECT_EQ(shelfIds(), ids);
}

} // namespace
} // namespace zelvo::test
