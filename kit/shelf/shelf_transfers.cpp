// Cards between a space's canvas and the shelf, and putting an item back into the space it came from.

#include "kit/shelf/shelf_id_lists.h"
#include "kit/shelf/shelf_store.h"

#include "kit/base/ids.h"
#include "kit/canvas_model/canvas_layout.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"
#include "kit/database/session_record.h"
#include "kit/store/session_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSizeF>
#include <QDir>

#include <cassert>
#include <utility>

namespace zelvo {

namespace {

/// Loose cards of a selection stand one card width (162) and a gap (16) apart.
constexpr double kTransferLooseStep = 178;
// Goes between a group's width and whatever follows it in a selection. The loose step above
// already contains its own gap, so the two are never added together.
constexpr double kTransferGroupGap = 16;
/// The group header above the cards: the emphasised body font (13) and its paddings.
constexpr double kTransferGroupHeader = 13 + 8 + 4 + 10 + 8;
constexpr int kTransferColumns = 5;
// The limit itself still stays open: a new group of 24 cards is expanded, one of 25 starts
// collapsed.
constexpr int kTransferCollapseAbove = 24;

// Compares the number of distinct ids with the length of the list: a, b, a gives 2 against 3. An
// empty list has no repeats, so callers test for emptiness separately.
bool transferHasRepeats(const QStringList &ids)
{
    return QSet<QString>(ids.begin(), ids.end()).size() != ids.size();
}

// Looks the references up with one statement, the ids bound as a single JSON array however many
// there are. An id without a row is just absent from the hash; callers that need every reference
// must check for it themselves.
QHash<QString, FileRefRecord> transferRefsById(Database &db, const QStringList &ids)
{
    QHash<QString, FileRefRecord> refs;
    if (ids.isEmpty())
        return refs;
    for (FileRefRecord &ref : fetchRecords<FileRefRecord>(
             db, QStringLiteral("SELECT * FROM file_refs WHERE id IN (SELECT value FROM json_each(?))"),
             SqlArguments{shelfJsonIdList(ids)}))
        refs.insert(ref.id, std::move(ref));
    return refs;
}

// Tests only that the row exists, not the status of the space; putting back makes its own status
// checks. Throwing inside the transaction also undoes whatever was written before.
SessionRecord transferRequireSession(Database &db, const QString &sessionId)
{
    std::optional<SessionRecord> session = SessionRecord::fetchOne(db, sessionId);
    if (!session)
        throw ShelfStore::StoreError::sessionNotFound(sessionId);
    return std::move(*session);
}

bool transferIsDirectory(const FileRefRecord &ref)
{
    return ref.resolvedItemKind() == FileRefRecord::ItemKind::Directory;
}

// Closes the holes a removal leaves: sort orders 0, 2, 3 become 0, 1, 2. The list has to be read
// after the deletion, because `persistOrder` inserts missing rows and an older list would bring
// removed items back.
void transferRenumberShelf(Database &db)
{
    std::vector<ShelfItemRecord> rest = ShelfStore::fetchItems(db);
    ShelfStore::persistOrder(rest, db);
}

} // namespace

// Cards to the shelf ---------------------------------------------------------------------------------------------

ShelfStore::CanvasTransfer ShelfStore::transferCardsToShelf(const QStringList &cardIds,
                                                             const QString &sourceSessionId,
                                                             const std::optional<GroupTag> &groupTag,
                                                             TransferMode mode, const QDateTime &now)
{
    const QStringList ids = shelfDistinctIds(cardIds);
    // With nothing to transfer, no transaction is opened, so an unknown space goes unreported in
    // this case.
    if (ids.isEmpty())
        return {};
    return queue().write([&](Database &db) {
        transferRequireSession(db, sourceSessionId);

        // The transferred cards, in the order of the ids.
        QHash<QString, CardRecord> byId;
        // The query returns rows in no promised order. The hash lets the loop below restore the
        // order of the ids and notice the ones without a row.
        for (CardRecord &card : fetchRecords<CardRecord>(
                 db, QStringLiteral("SELECT * FROM cards WHERE id IN (SELECT value FROM json_each(?))"),
                 SqlArguments{shelfJsonIdList(ids)}))
            byId.insert(card.id, std::move(card));
        std::vector<CardRecord> cards;
        cards.reserve(std::size_t(ids.size()));
        QStringList refIds;
        for (const QString &id : ids) {
            const auto card = byId.constFind(id);
            if (card == byId.cend())
                throw StoreError::cardNotFound(id);
            // The placement states returned here are later applied to one space, so a card from
            // any other space stops the whole transfer.
            if (card->sessionId != sourceSessionId)
                throw StoreError::cardSessionMismatch(sourceSessionId, card->sessionId);
            cards.push_back(*card);
            refIds.append(card->fileRefId);
        }
        // Several cards can show the same file, but the shelf holds a file once and the shared
        // enqueue step wants distinct references. Three cards showing f1, f1 and f2 become two
        // items, f1 and f2.
        refIds = shelfDistinctIds(refIds);

        // Has to run before the enqueue, which rewrites the rows of files already on the shelf;
        // read afterwards, undo would restore the new state. Files not yet on the shelf yield no
        // row here.
        std::vector<ShelfItemRecord> beforeItems = fetchRecords<ShelfItemRecord>(
            db, QStringLiteral("SELECT * FROM shelf_items WHERE file_ref_id IN (SELECT value FROM json_each(?)) "
                               "ORDER BY sort_order, id"),
            SqlArguments{shelfJsonIdList(refIds)});
        std::vector<ShelfItemRecord> afterItems = enqueue(refIds, sourceSessionId, groupTag, now, db);

        if (mode == TransferMode::Move) {
            // `cards` holds full copies of the rows, so deleting them here loses nothing that undo
            // needs. A card's group is marked only after the card is gone; loose cards have no
            // group to mark.
            for (const CardRecord &card : cards) {
                CardRecord::deleteOne(db, card.id);
                if (card.groupId)
                    SessionStore::markSummaryStaleUpward(db, *card.groupId);
            }
        }

        const QHash<QString, FileRefRecord> refs = transferRefsById(db, refIds);
        CanvasTransfer transfer;
        // Must come before `afterItems` is moved into the transfer below. An item whose reference
        // was not found is left out of the entries but still belongs to the after state.
        for (const ShelfItemRecord &item : afterItems) {
            const auto ref = refs.constFind(item.fileRefId);
            if (ref != refs.cend())
                transfer.committedEntries.push_back({item, *ref});
        }
        // Both states name the same affected files, which is what lets undo remove items as well
        // as restore them. If f1 was on the shelf and f2 was not, `before` holds one item but
        // affects both, so applying it takes f2 off again.
        const QSet<QString> refSet(refIds.begin(), refIds.end());
        transfer.before.affectedShelfFileRefIds = refSet;
        transfer.before.shelfItems = std::move(beforeItems);
        transfer.after.affectedShelfFileRefIds = refSet;
        transfer.after.shelfItems = std::move(afterItems);
        // After a move, `after.cards` stays empty while its affected ids are set, so redo deletes
        // the cards again. For a copy both card sets stay empty and undo leaves the canvas alone.
        if (mode == TransferMode::Move) {
            const QSet<QString> cardSet(ids.begin(), ids.end());
            transfer.before.affectedCardIds = cardSet;
            transfer.before.cards = std::move(cards);
            transfer.after.affectedCardIds = cardSet;
        }
        return transfer;
    });
}

// Shelf items onto a canvas --------------------------------------------------------------------------------------

std::pair<GroupRecord, std::vector<CardRecord>> ShelfStore::insertGroupWithCards(Database &db,
                                                                                 const QString &sessionId,
                                                                                 const QString &name,
                                                                                 const std::vector<FileRefRecord> &refs,
                                                                                 QPointF origin)
{
    // Callers refuse an empty list with `noCanvasPlacement` before they get here; the assertion is
    // absent from builds with NDEBUG.
    assert(!refs.empty());
    // Sizes are collected in the order of `refs`, because the loop below pairs position i of the
    // layout with reference i.
    QList<QSizeF> sizes;
    sizes.reserve(qsizetype(refs.size()));
    for (const FileRefRecord &ref : refs)
        sizes.append(QSizeF(CanvasLayout::cardWidth(CardRecord::DisplayMode::Normal),
                            CanvasLayout::cardHeight(ref.aspectRatio)));
    const CanvasLayout::MasonryResult layout = CanvasLayout::masonryLayout(sizes, kTransferColumns);

    GroupRecord group;
    group.id = newIdentifier();
    group.sessionId = sessionId;
    group.name = name;
    group.nameSource = Source::User;
    group.action = GroupRecord::Action::Move;
    // `origin` is the top-left corner of the card area, not of the frame. The frame reaches 12
    // beyond the cards at the left, right and bottom, and 43 above them for the header: origin
    // (100, 200) puts the group at (88, 157).
    group.x = origin.x() - 12;
    group.y = origin.y() - kTransferGroupHeader;
    group.w = layout.contentSize.width() + 24;
    group.h = layout.contentSize.height() + kTransferGroupHeader + 12;
    group.collapsed = refs.size() > std::size_t(kTransferCollapseAbove);
    group.zOrder = SessionStore::zOrdersAboveTop(db, sessionId);
    // The group is written first, so no card row ever names a group that has no row yet.
    group.insert(db);

    std::vector<CardRecord> cards;
    cards.reserve(refs.size());
    for (std::size_t index = 0; index < refs.size(); ++index) {
        CardRecord card;
        card.id = newIdentifier();
        card.sessionId = sessionId;
        card.fileRefId = refs[index].id;
        card.groupId = group.id;
        // Positions from the layout are relative to the card area, while cards store canvas
        // coordinates even inside a group, hence the added origin.
        card.x = origin.x() + layout.positions[qsizetype(index)].x();
        card.y = origin.y() + layout.positions[qsizetype(index)].y();
        // Cards in the new group count from 0 in reference order; only the group itself, like a
        // loose card, gets a value above the rest of the canvas.
        card.zOrder = qint64(index);
        card.insert(db);
        cards.push_back(std::move(card));
    }
    return {std::move(group), std::move(cards)};
}

ShelfStore::CanvasDropResult ShelfStore::performShelfItemToCanvasTransfer(Database &db, const QString &itemId,
                                                                          const QString &destinationSessionId,
                                                                          const CanvasDropContent &content,
                                                                          QPointF origin,
                                                                          const BeforeDequeue &beforeDequeue,
                                                                          bool normalizeOrder, TransferMode mode)
{
    transferRequireSession(db, destinationSessionId);
    std::optional<ShelfItemRecord> item = ShelfItemRecord::fetchOne(db, itemId);
    if (!item)
        throw StoreError::shelfItemNotFound(itemId);
    const std::optional<FileRefRecord> ref = FileRefRecord::fetchOne(db, item->fileRefId);
    if (!ref)
        throw StoreError::refNotFound(item->fileRefId);

    CanvasDropResult result;
    // Copied before any deletion, so the caller receives the item as it stood on the shelf even
    // after a move.
    result.sourceShelfItem = *item;
    const bool directory = transferIsDirectory(*ref);
    // The requested kind must agree with what the reference is: a directory asked for as a file, a
    // file asked for as a folder, and the group kind in either case all end in
    // `invalidCanvasPlacement`.
    if (content.kind == CanvasDropContent::Kind::File && !directory) {
        const bool shown = db.fetchScalar(QStringLiteral("SELECT 1 FROM cards WHERE session_id = ? AND file_ref_id = ?"),
                                          {destinationSessionId, ref->id})
                               .has_value();
        // A file that already has a card in the space, loose or grouped, gets no second one. The
        // result then has no created cards, yet a move still takes the item off the shelf.
        if (!shown) {
            CardRecord card;
            card.id = newIdentifier();
            card.sessionId = destinationSessionId;
            card.fileRefId = ref->id;
            card.x = origin.x();
            card.y = origin.y();
            card.zOrder = SessionStore::zOrdersAboveTop(db, destinationSessionId);
            card.insert(db);
            result.createdCards.push_back(std::move(card));
        }
    } else if (content.kind == CanvasDropContent::Kind::Folder && directory) {
        const QStringList children = shelfDistinctIds(content.childFileRefIds);
        if (children.isEmpty())
            throw StoreError::noCanvasPlacement();
        const QHash<QString, FileRefRecord> refs = transferRefsById(db, children);
        // `refsMissingFromCanvas` silently skips unknown ids, so a child without a row has to be
        // caught here to be reported.
        for (const QString &id : children) {
            if (!refs.contains(id))
                throw StoreError::refNotFound(id);
        }
        // Of children a, b and c with b already on the canvas, the group gets a and c. With all
        // three there the placement fails, and in a move the folder stays on the shelf.
        const std::vector<FileRefRecord> missing = refsMissingFromCanvas(db, destinationSessionId, children, refs);
        if (missing.empty())
            throw StoreError::noCanvasPlacement();
        auto [group, cards] = insertGroupWithCards(db, destinationSessionId, content.name, missing, origin);
        result.createdGroup = std::move(group);
        result.createdCards = std::move(cards);
    } else {
        throw StoreError::invalidCanvasPlacement();
    }

    if (mode == TransferMode::Move) {
        // The callback sees the new cards written and the item still on the shelf. If it throws,
        // the exception leaves before the removal. A copy never calls it.
        if (beforeDequeue)
            beforeDequeue(db);
        ShelfItemRecord::deleteOne(db, itemId);
        // A caller passing false, as the selection transfer does, has to renumber the shelf itself
        // before its transaction ends.
        if (normalizeOrder)
            transferRenumberShelf(db);
    }
    return result;
}

std::vector<ShelfStore::CanvasDropResult>
ShelfStore::transferShelfSelectionToCanvas(const std::vector<CanvasDropRequest> &requests,
                                           const QString &destinationSessionId, QPointF origin, TransferMode mode)
{
    QStringList itemIds;
    for (const CanvasDropRequest &request : requests)
        itemIds.append(request.itemId);
    // Checked before a transaction is opened. A repeated item would, in a move, already be gone
    // when its second request came up.
    if (itemIds.isEmpty() || transferHasRepeats(itemIds))
        throw StoreError::invalidCanvasPlacement();
    return queue().write([&](Database &db) {
        std::vector<CanvasDropResult> results;
        results.reserve(requests.size());
        QPointF at = origin;
        for (const CanvasDropRequest &request : requests) {
            // The item is looked up here as well as in the shared routine, because its file's path
            // is needed and because a missing item or file counts as a stale request here, not as
            // `shelfItemNotFound` or `refNotFound`.
            const std::optional<ShelfItemRecord> item = ShelfItemRecord::fetchOne(db, request.itemId);
            if (!item)
                throw StoreError::invalidCanvasPlacement();
            const std::optional<FileRefRecord> ref = FileRefRecord::fetchOne(db, item->fileRefId);
            // Only the stored path is normalised; the request's path is compared as given, so it
            // must already have been through `standardizedPath`.
            if (!ref || standardizedPath(ref->currentPath) != request.expectedPath)
                throw StoreError::invalidCanvasPlacement();
            CanvasDropResult result = performShelfItemToCanvasTransfer(db, request.itemId, destinationSessionId,
                                                                       request.content, at, {}, false, mode);
            // A group of width 400 placed at x 100 has its frame from 88 to 488 and moves the
            // point to 516. A following group's frame then starts at 504, leaving 16; a loose card
            // would stand at 516. A file that created no card still uses up its step.
            at.rx() += result.createdGroup ? result.createdGroup->w + kTransferGroupGap : kTransferLooseStep;
            results.push_back(std::move(result));
        }
        // Runs once for the whole batch, since the calls above were told not to renumber. For a
        // copy it merely rewrites the shelf in its existing order.
        transferRenumberShelf(db);
        return results;
    });
}

ShelfStore::CanvasGroupDropResult ShelfStore::transferShelfGroupToCanvas(const QStringList &itemIds,
                                                                         const QString &destinationSessionId,
                                                                         QPointF origin, TransferMode mode)
{
    if (itemIds.isEmpty() || transferHasRepeats(itemIds))
        throw StoreError::invalidCanvasPlacement();
    return queue().write([&](Database &db) {
        transferRequireSession(db, destinationSessionId);
        QHash<QString, ShelfItemRecord> byId;
        for (ShelfItemRecord &item : fetchRecords<ShelfItemRecord>(
                 db, QStringLiteral("SELECT * FROM shelf_items WHERE id IN (SELECT value FROM json_each(?))"),
                 SqlArguments{shelfJsonIdList(itemIds)}))
            byId.insert(item.id, std::move(item));
        std::vector<ShelfItemRecord> items;
        for (const QString &id : itemIds) {
            const auto item = byId.constFind(id);
            if (item == byId.cend())
                throw StoreError::shelfItemNotFound(id);
            items.push_back(*item);
        }

        // Refers into `items`, so the vector must not grow or be moved from until the group name
        // has been used below.
        const ShelfItemRecord &first = items.front();
        if (!first.groupToken || !first.groupName)
            throw StoreError::invalidCanvasPlacement();
        QStringList refIds;
        for (const ShelfItemRecord &item : items) {
            // Membership is decided by token alone; names need only be present, and the first
            // item's name becomes the name of the canvas group.
            if (!item.groupName || item.groupToken != first.groupToken)
                throw StoreError::invalidCanvasPlacement();
            refIds.append(item.fileRefId);
        }

        const QHash<QString, FileRefRecord> refs = transferRefsById(db, refIds);
        for (const QString &id : refIds) {
            const auto ref = refs.constFind(id);
            if (ref == refs.cend())
                throw StoreError::refNotFound(id);
        }
        // A separate pass, so that a missing reference anywhere in the list is reported ahead of a
        // directory: a directory followed by a missing reference gives `refNotFound`.
        for (const QString &id : refIds) {
            if (transferIsDirectory(refs.value(id)))
                throw StoreError::invalidCanvasPlacement();
        }
        const std::vector<FileRefRecord> missing = refsMissingFromCanvas(db, destinationSessionId, refIds, refs);
        if (missing.empty())
            throw StoreError::noCanvasPlacement();
        auto [group, cards] = insertGroupWithCards(db, destinationSessionId, *first.groupName, missing, origin);

        if (mode == TransferMode::Move) {
            // Removes every requested item, including those whose files already had a card in the
            // space and so received no new one.
            db.execute(QStringLiteral("DELETE FROM shelf_items WHERE id IN (SELECT value FROM json_each(?))"),
                       {shelfJsonIdList(itemIds)});
            transferRenumberShelf(db);
        }
        // The items are moved out last, after `first` and the group name taken through it are no
        // longer needed.
        return CanvasGroupDropResult{std::move(items), std::move(cards), std::move(group)};
    });
}

QString ShelfStore::standardizedPath(const QString &path)
{
    // Works on the text alone and does not touch the disk: "/a/./b//c/../" becomes "/a/b".
    return QDir::cleanPath(path);
}

// Put back -------------------------------------------------------------------------------------------------------

std::optional<ShelfStore::PutBackDestination> ShelfStore::putBackDestination(const QString &itemId) const
{
    const QHash<QString, PutBackDestination> found = putBackDestinations(QStringList{itemId});
    const auto destination = found.constFind(itemId);
    if (destination == found.cend())
        return std::nullopt;
    return *destination;
}

QHash<QString, ShelfStore::PutBackDestination> ShelfStore::putBackDestinations(const QStringList &itemIds) const
{
    QHash<QString, PutBackDestination> destinations;
    if (itemIds.isEmpty())
        return destinations;
    queue().read([&](Database &db) {
        // The inner join drops items without a source and items whose source space has no row,
        // which is why such items have no entry in the result.
        const std::vector<Row> rows = db.fetchAll(
            QStringLiteral("SELECT shelf_items.id AS item_id, sessions.id AS session_id, sessions.name AS name, "
                           "sessions.status AS status FROM shelf_items "
                           "JOIN sessions ON sessions.id = shelf_items.source_session_id "
                           "WHERE shelf_items.id IN (SELECT value FROM json_each(?))"),
            {shelfJsonIdList(itemIds)});
        for (const Row &row : rows) {
            // When no status can be read from the text, both comparisons are false and the
            // destination counts as neither archived nor applying.
            const std::optional<SessionRecord::Status> status = sessionStatusFromRawValue(row.text(u"status"));
            destinations.insert(row.text(u"item_id"), PutBackDestination{row.text(u"session_id"), row.text(u"name"),
                                                                status == SessionRecord::Status::Archived,
                                                                status == SessionRecord::Status::Applying});
        }
    });
    return destinations;
}

ShelfStore::CanvasDropResult ShelfStore::putBackToSourceSession(const QString &itemId,
                                                                const std::optional<QString> &expectedSessionId)
{
    // The checks and the placement share one write transaction, so the space cannot change status
    // between them.
    return queue().write([&](Database &db) {
        const std::optional<ShelfItemRecord> item = ShelfItemRecord::fetchOne(db, itemId);
        if (!item)
            throw StoreError::shelfItemNotFound(itemId);
        if (!item->sourceSessionId)
            throw StoreError::noPutBackSource(itemId);
        const QString &sourceId = *item->sourceSessionId;
        const std::optional<SessionRecord> source = SessionRecord::fetchOne(db, sourceId);
        if (!source)
            throw StoreError::noPutBackSource(itemId);
        // Comes after the existence check, so a source space that is gone is reported as
        // `noPutBackSource` even when the caller expected a different one.
        if (expectedSessionId && *expectedSessionId != sourceId)
            throw StoreError::putBackSourceMismatch(*expectedSessionId, sourceId);
        switch (source->status) {
        case SessionRecord::Status::Archived: throw StoreError::sessionArchived(sourceId);
        case SessionRecord::Status::Applying: throw StoreError::sessionApplying(sourceId);
        case SessionRecord::Status::Active: break;
        }
        const QPointF origin = putBackOrigin(source->canvasViewport);
        // Asking for file content means a directory is refused with `invalidCanvasPlacement` and
        // stays on the shelf. Passing true renumbers the shelf here, as no caller step follows.
        return performShelfItemToCanvasTransfer(db, itemId, sourceId, CanvasDropContent::file(), origin, {}, true,
                                                TransferMode::Move);
    });
}

} // namespace zelvo
