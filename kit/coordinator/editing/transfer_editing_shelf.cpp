// Transfers across the canvas's edge with the shelf, each one recorded step: cards sent to the shelf (moved or
// copied, loose or as a whole group), shelf items dropped on the canvas (one by one or as a group) and one item put
// back into this space. The shelf store writes the rows in one transaction each; the step keeps the placement states
// it reports, so that undo and redo write both sides back through the shelf's placement writer.

#include "kit/base/clock.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/editing/transfer_editing.h"
#include "kit/fileref/file_ref_store.h"
#include "kit/store/canvas_placement_state.h"
#include "kit/vocabulary/canvas_folder_contents.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>

namespace zelvo {

namespace {

// Carries cards and items between the canvas and the shelf in both directions, each time as one
// history step. The public methods test the thread and the edit gate before a step opens. The body
// run inside it makes the store call, reshows the canvas, notifies the host and returns its result
// paired with what to record: a transition whose before and after sides let undo and redo restore
// both places. An exception from the store is logged and ends as an unchanged step. For the
// store's own mode, anything other than Copy counts as a move.
ShelfStore::TransferMode shelfStoreMode(ShelfTransferMode mode)
{
    return mode == ShelfTransferMode::Copy ? ShelfStore::TransferMode::Copy : ShelfStore::TransferMode::Move;
}

/// A path in the form the shelf compares drops by: the path of its standardised file URL.
QString shelfTransferPath(const QString &path)
{
    // Normalising works on the text alone: /a/./b/../c.txt becomes /a/c.txt, without a look at the
    // disk, so symbolic links are not resolved.
    return QUrl::fromLocalFile(path).adjusted(QUrl::NormalizePathSegments).toLocalFile();
}

QString shelfTransferPath(const QUrl &url)
{
    // Dragged URLs get the same treatment as stored paths, otherwise two spellings of one file
    // would make a good drop look stale. A URL that is not a local file becomes an empty string.
    return url.adjusted(QUrl::NormalizePathSegments).toLocalFile();
}

/// The drop names as many files as items and no item twice.
bool shelfDropIsWellFormed(const QStringList &itemIds, const QList<QUrl> &fileUrls)
{
    if (itemIds.size() != fileUrls.size())
        return false;
    // Items a, b, a with three files pass the count above, but the set holds only two ids, so the
    // drop is refused.
    const QSet<QString> distinct(itemIds.cbegin(), itemIds.cend());
    return distinct.size() == itemIds.size();
}

/// The entries of the requested items, in request order; none when one is not on the shelf (a stale drop).
std::optional<std::vector<ShelfStore::Entry>> shelfEntriesOf(const std::vector<ShelfStore::Entry> &all,
                                                            const QStringList &itemIds)
{
    // The map holds pointers into `all`, which may be a temporary of the caller, so the entries
    // are copied into the result before returning.
    QHash<QString, const ShelfStore::Entry *> byId;
    for (const ShelfStore::Entry &entry : all)
        byId.insert(entry.item.id, &entry);
    std::vector<ShelfStore::Entry> found;
    found.reserve(itemIds.size());
    for (const QString &id : itemIds) {
        // An id that is not on the shelf yields a null pointer here, and a single one is enough to
        // give up the whole request.
        const ShelfStore::Entry *entry = byId.value(id);
        if (!entry)
            return std::nullopt;
        found.push_back(*entry);
    }
    return found;
}

/// The entries' current files and the dragged files are the same paths, each as often (sorted lists compared).
bool shelfDropPathsMatch(const std::vector<ShelfStore::Entry> &entries, const QList<QUrl> &fileUrls)
{
    // Lists are used because a set would hide repeats: /a, /a, /b and /a, /b, /b hold the same
    // paths but must not match. Sorting makes the drag order irrelevant, so an item is not tied to
    // the URL at its own position.
    QStringList current;
    for (const ShelfStore::Entry &entry : entries)
        current.append(shelfTransferPath(entry.fileRef.currentPath));
    QStringList dragged;
    for (const QUrl &url : fileUrls)
        dragged.append(shelfTransferPath(url));
    current.sort();
    dragged.sort();
    return current == dragged;
}

} // namespace

// Cards to the shelf ---------------------------------------------------------------------------------------------

std::optional<std::vector<ShelfStore::Entry>> TransferEditing::transferCardsToShelf(const QStringList &cardIds,
                                                                                  const std::optional<QString> &groupId,
                                                                                  ShelfTransferMode mode)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return std::nullopt;
    // The set only answers whether an id was seen; the list keeps the order of first appearance,
    // so c2, c1, c2 is passed on as c2, c1.
    QStringList distinct;
    QSet<QString> seen;
    for (const QString &id : cardIds) {
        if (!seen.contains(id)) {
            seen.insert(id);
            distinct.append(id);
        }
    }
    if (distinct.isEmpty())
        return std::nullopt;
    // The body returns a pair: the step hands its first half back to the caller and keeps the
    // second half as the outcome to record.
    return m_history->step(stepRow(CanvasStep::CardsToShelf),
                           [&] { return cardsToShelfBody(distinct, groupId, mode); });
}

// Reads the source groups and the shelf group's name from the state captured by the step, then
// transfers, tidies and reshows. The order matters: after a move the cards are gone from the
// canvas and no longer tell which groups they left.
std::pair<std::optional<std::vector<ShelfStore::Entry>>, CanvasStepOutcome>
TransferEditing::cardsToShelfBody(const QStringList &cardIds, const std::optional<QString> &groupId,
                                ShelfTransferMode mode)
{
    using Entries = std::optional<std::vector<ShelfStore::Entry>>;
    // Without a captured state there is nothing an undo could return to, so the body stops before
    // it writes.
    const std::optional<CanvasUndoSnapshot> &captured = m_history->canvasStepSnapshot();
    if (!captured)
        return {Entries(), CanvasStepOutcome::unchanged()};
    // The groups the cards leave, in the captured card order; a whole group travels as one shelf group.
    const QSet<QString> requested(cardIds.cbegin(), cardIds.cend());
    QStringList sourceGroups;
    // Each group is listed once: with cards 1 and 2 in G1, card 3 in G2 and card 4 loose, the list
    // is G1, G2.
    for (const CardRecord &card : captured->cards) {
        if (requested.contains(card.id) && card.groupId && !sourceGroups.contains(*card.groupId))
            sourceGroups.append(*card.groupId);
    }
    // Stays empty if the given group is not in the captured state; the cards then travel without a
    // tag and the step gets the label that counts cards.
    std::optional<ShelfStore::GroupTag> tag;
    if (groupId) {
        for (const GroupRecord &group : captured->groups) {
            if (group.id == *groupId) {
                tag.emplace(group.name);
                break;
            }
        }
    }

    ShelfStore::CanvasTransfer transfer;
    try {
        transfer = ShelfStore(m_db).transferCardsToShelf(cardIds, m_sessionId, tag, shelfStoreMode(mode),
                                                         m_services.clock->now());
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_core.reshow(RebuildReason::SearchSetMayChange, false);
        return {Entries(), CanvasStepOutcome::unchanged()};
    }
    // An empty transfer is reported as no value, not as an empty list, so the caller has one sign
    // for nothing sent.
    if (transfer.committedEntries.empty())
        return {Entries(), CanvasStepOutcome::unchanged()};

    // Groups left empty by a move go; one failure does not stop the others, nor undo the transfer.
    if (mode == ShelfTransferMode::Move) {
        // This runs after the store call has returned and before the reshow, so that the canvas is
        // republished once with the emptied groups already gone.
        for (const QString &group : std::as_const(sourceGroups)) {
            try {
                m_core.cleanupEmptyGroup(group, true);
            } catch (const std::exception &error) {
                logCoordinatorError(error);
            }
        }
    }
    m_core.reshow(RebuildReason::SearchSetMayChange, true);
    // What is left of the selection stays selected.
    QSet<QString> present;
    // Has to be read after the reshow, because an earlier snapshot would still contain the cards
    // that were moved away.
    for (const CardRecord &card : m_core.shownSnapshot().cards)
        present.insert(card.id);
    QSet<QString> selected = m_core.host().selectedCardIds();
    selected.intersect(present);
    // The host is told only when the selection really shrank: with 1, 2 and 3 selected and 1 and 2
    // moved, it becomes 3. If there is a canvas view, the selection it returns is the one the host
    // receives.
    if (selected != m_core.host().selectedCardIds())
        m_core.host().selectCards(m_core.canvasView() ? m_core.canvasView()->setSelection(selected, false)
                                                            : selected);
    m_core.host().shelfChanged();

    // The count is that of the distinct cards sent, not of the shelf entries made, so two cards of
    // one file count as 2.
    const QString label = tag ? TimelineLocalization::cardsToShelfGroup(tag->name, mode)
                              : TimelineLocalization::cardsToShelf(cardIds.size(), mode);
    const CanvasOperationKind kind =
        mode == ShelfTransferMode::Move ? CanvasOperationKind::MoveCardsToShelf : CanvasOperationKind::CopyCardsToShelf;
    // Only the two placement states are moved out here; the committed entries are a separate
    // member and still intact for the return below.
    CanvasShelfTransition transition{std::move(transfer.before), std::move(transfer.after)};
    return {std::move(transfer.committedEntries), CanvasStepOutcome::recorded(label, kind, std::move(transition))};
}

// Shelf items to the canvas --------------------------------------------------------------------------------------

bool TransferEditing::transferShelfItemsToCanvas(const QStringList &itemIds, const QList<QUrl> &fileUrls, bool asGroup,
                                               QPointF origin, ShelfTransferMode mode)
{
    assertGuiThread();
    // The group path relies on the refusal of an empty list, since it reads the first entry
    // without a check of its own.
    if (!m_gate.orderChangeAvailability().isAvailable() || itemIds.isEmpty())
        return false;
    if (asGroup)
        return transferShelfGroupToCanvas(itemIds, fileUrls, origin, mode);
    if (!shelfDropIsWellFormed(itemIds, fileUrls))
        return false;
    return m_history->step(stepRow(CanvasStep::ShelfItemsToCanvas),
                           [&] { return shelfItemsToCanvasBody(itemIds, fileUrls, origin, mode); });
}

// Checks the drop against the shelf as it is now, builds one request per item and places them all
// in one store call. The returned bool says whether the drop was taken, which can be true with
// nothing recorded.
std::pair<bool, CanvasStepOutcome> TransferEditing::shelfItemsToCanvasBody(const QStringList &itemIds,
                                                                         const QList<QUrl> &fileUrls, QPointF origin,
                                                                         ShelfTransferMode mode)
{
    const std::pair<bool, CanvasStepOutcome> refused{false, CanvasStepOutcome::unchanged()};
    ShelfStore shelf(m_db);
    std::vector<ShelfStore::Entry> entries;
    std::vector<ShelfStore::CanvasDropResult> results;
    QStringList placedRefIds;
    try {
        // The shelf is read inside the step, so the comparison is made right before the transfer
        // and not when the drag began.
        const std::optional<std::vector<ShelfStore::Entry>> found = shelfEntriesOf(shelf.entries(), itemIds);
        // Items gone from the shelf, or files that moved since the drag began: the drop is stale.
        if (!found || !shelfDropPathsMatch(*found, fileUrls))
            return refused;
        entries = *found;
        std::vector<ShelfStore::CanvasDropRequest> requests;
        requests.reserve(entries.size());
        for (const ShelfStore::Entry &entry : entries) {
            // Each request starts out as a plain file; the directory branch below replaces that
            // content.
            ShelfStore::CanvasDropRequest request{entry.item.id, shelfTransferPath(entry.fileRef.currentPath),
                                                  ShelfStore::CanvasDropContent::file()};
            placedRefIds.append(entry.fileRef.id);
            if (entry.fileRef.itemKind == FileRefRecord::ItemKind::Directory) {
                // A folder comes back as a group of its top-level files, referenced as a drop references them.
                const QStringList files = CanvasFolderContents::topLevelFiles(entry.fileRef.currentPath);
                QStringList children;
                for (const FileRefRecord &ref :
                     m_refStore->reuseOrCreateRefs(files, FileRefStore::ImportScope::FilesOnly))
                    children.append(ref.id);
                // The folder's own reference and those of its files are both reported to the host
                // as placed.
                placedRefIds.append(children);
                // Cleaning the path first drops a trailing slash: for /x/Photos/ the file name
                // would otherwise be empty, and the group would get no name.
                request.content = ShelfStore::CanvasDropContent::folder(
                    QFileInfo(QDir::cleanPath(entry.fileRef.currentPath)).fileName(), children);
            }
            requests.push_back(std::move(request));
        }
        // All requests go in together, so the items of one drop are placed by a single store call
        // from the same origin.
        results = shelf.transferShelfSelectionToCanvas(requests, m_sessionId, origin, shelfStoreMode(mode));
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return refused;
    }

    CanvasShelfTransition transition;
    std::vector<CardRecord> created;
    QStringList looseCardIds;
    // Cards without a group are noted separately, because only they are offered for relocation
    // later.
    for (const ShelfStore::CanvasDropResult &result : results) {
        for (const CardRecord &card : result.createdCards) {
            created.push_back(card);
            if (!card.groupId)
                looseCardIds.append(card.id);
        }
    }
    // A copy that made no card changed neither side, so there is no step to undo, though the drop
    // still counts as taken. A move goes on, since its shelf side has to be recorded.
    if (mode == ShelfTransferMode::Copy && created.empty())
        return {true, CanvasStepOutcome::unchanged()};
    QSet<QString> cardIds;
    for (const CardRecord &card : created)
        cardIds.insert(card.id);
    // Both sides name the same cards but only the after side carries their rows: if the drop made
    // c1 and c2, the before side lists both ids without rows, which says that they did not exist
    // yet.
    transition.before.affectedCardIds = cardIds;
    transition.after.affectedCardIds = cardIds;
    transition.after.cards = created;
    if (mode == ShelfTransferMode::Move) {
        // Only a move changes the shelf. The before side gets the items as they were, and the
        // after side names the same files with no items, meaning that they have left. A copy
        // leaves these sets empty, so the shelf is not part of its undo.
        QSet<QString> refIds;
        for (const ShelfStore::Entry &entry : entries)
            refIds.insert(entry.fileRef.id);
        transition.before.affectedShelfFileRefIds = refIds;
        transition.after.affectedShelfFileRefIds = refIds;
        for (const ShelfStore::CanvasDropResult &result : results)
            transition.before.shelfItems.push_back(result.sourceShelfItem);
    }

    m_core.reshow(RebuildReason::SearchSetMayChange, true);
    m_core.host().newReferencesPlaced(placedRefIds);
    // Loose cards may be offered a better place; cards of a folder's new group stay in it.
    m_cards.scheduleRelocate(looseCardIds);
    m_core.host().shelfChanged();
    // Dropped items are counted, not the cards made from them: a folder with ten files counts as
    // 1.
    const qint64 count = itemIds.size();
    const CanvasOperationKind kind = mode == ShelfTransferMode::Move ? CanvasOperationKind::MoveShelfItemsToCanvas
                                                                     : CanvasOperationKind::CopyShelfItemsToCanvas;
    return {true, CanvasStepOutcome::recorded(TimelineLocalization::shelfItemsToCanvas(count, mode), kind,
                                              std::move(transition))};
}

// A shelf group to the canvas ------------------------------------------------------------------------------------

bool TransferEditing::transferShelfGroupToCanvas(const QStringList &itemIds, const QList<QUrl> &fileUrls,
                                               QPointF origin, ShelfTransferMode mode)
{
    // The thread, the edit gate and the empty list were dealt with by transferShelfItemsToCanvas,
    // the caller of this method; the shape of the drop is tested here because that caller branches
    // off before its own test.
    if (!shelfDropIsWellFormed(itemIds, fileUrls))
        return false;
    std::optional<std::vector<ShelfStore::Entry>> entries;
    // Unlike the loose drop, the shelf is read before the step opens, so a stale group drop is
    // refused without starting one.
    try {
        entries = shelfEntriesOf(ShelfStore(m_db).entries(), itemIds);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return false;
    }
    if (!entries || !shelfDropPathsMatch(*entries, fileUrls))
        return false;
    // Every item must belong to the one shelf group of the first.
    const ShelfItemRecord &first = entries->front().item;
    // Token and name are both optional, and an item lacking either is not part of a named shelf
    // group.
    if (!first.groupToken || !first.groupName)
        return false;
    for (const ShelfStore::Entry &entry : *entries) {
        // Membership is decided by the token; the name only has to be present and is not compared.
        // An item without a token differs from the first one's token and is refused too.
        if (entry.item.groupToken != first.groupToken || !entry.item.groupName)
            return false;
    }
    return m_history->step(stepRow(CanvasStep::ShelfGroupToCanvas),
                           [&] { return shelfGroupToCanvasBody(itemIds, *entries, origin, mode); });
}

// The store decides the new group and its cards from the item ids; the entries are passed along
// only for their file ids, which the host and the transition need.
std::pair<bool, CanvasStepOutcome> TransferEditing::shelfGroupToCanvasBody(const QStringList &itemIds,
                                                                         const std::vector<ShelfStore::Entry> &entries,
                                                                         QPointF origin, ShelfTransferMode mode)
{
    ShelfStore::CanvasGroupDropResult result;
    try {
        result = ShelfStore(m_db).transferShelfGroupToCanvas(itemIds, m_sessionId, origin, shelfStoreMode(mode));
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return {false, CanvasStepOutcome::unchanged()};
    }
    CanvasShelfTransition transition;
    QSet<QString> cardIds;
    for (const CardRecord &card : result.createdCards)
        cardIds.insert(card.id);
    // The same pattern as for loose items: ids on both sides, card rows only on the after side.
    transition.before.affectedCardIds = cardIds;
    transition.after.affectedCardIds = cardIds;
    transition.after.cards = result.createdCards;
    QStringList refIds;
    for (const ShelfStore::Entry &entry : entries)
        refIds.append(entry.fileRef.id);
    // For a copy the shelf keeps its items, so the transition must not name them; otherwise undo
    // would touch a shelf that never changed.
    if (mode == ShelfTransferMode::Move) {
        const QSet<QString> affected(refIds.cbegin(), refIds.cend());
        transition.before.affectedShelfFileRefIds = affected;
        transition.after.affectedShelfFileRefIds = affected;
        transition.before.shelfItems = result.sourceShelfItems;
    }
    m_core.reshow(RebuildReason::SearchSetMayChange, true);
    m_core.host().newReferencesPlaced(refIds);
    m_core.host().shelfChanged();
    const CanvasOperationKind kind = mode == ShelfTransferMode::Move ? CanvasOperationKind::MoveShelfItemsToCanvas
                                                                     : CanvasOperationKind::CopyShelfItemsToCanvas;
    // The label uses the name of the group that was created, not the one read from the shelf
    // items.
    return {true, CanvasStepOutcome::recorded(TimelineLocalization::shelfGroupToCanvas(result.createdGroup.name, mode),
                                              kind, std::move(transition))};
}

// Put back --------------------------------------------------------------------------------------------------------

bool TransferEditing::putBackShelfItem(const QString &itemId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return false;
    // No file list is compared here, as there is no drag that could be stale; the remaining
    // refusals come from the store as exceptions, which the body turns into false.
    return m_history->step(stepRow(CanvasStep::PutBackShelfItem), [&] { return putBackShelfItemBody(itemId); });
}

std::pair<bool, CanvasStepOutcome> TransferEditing::putBackShelfItemBody(const QString &itemId)
{
    ShelfStore::CanvasDropResult result;
    try {
        result = ShelfStore(m_db).putBackToSourceSession(itemId, m_sessionId);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return {false, CanvasStepOutcome::unchanged()};
    }
    m_core.reshow(RebuildReason::SearchSetMayChange, true);
    m_core.host().shelfChanged();
    CanvasShelfTransition transition;
    QSet<QString> cardIds;
    for (const CardRecord &card : result.createdCards)
        cardIds.insert(card.id);
    // Putting back has no copy mode, so the shelf side is recorded unconditionally: the item
    // stands on the before side, its new card on the after side, and undo swaps one for the other.
    const QSet<QString> refIds{result.sourceShelfItem.fileRefId};
    transition.before.affectedCardIds = cardIds;
    transition.before.affectedShelfFileRefIds = refIds;
    transition.before.shelfItems = {result.sourceShelfItem};
    transition.after.affectedCardIds = cardIds;
    transition.after.affectedShelfFileRefIds = refIds;
    transition.after.cards = result.createdCards;
    // Shares the operation kind of a moved drop, with a fixed count of 1 because one item is
    // handled per call.
    return {true, CanvasStepOutcome::recorded(TimelineLocalization::moveShelfItemsToCanvas(1),
                                              CanvasOperationKind::MoveShelfItemsToCanvas, std::move(transition))};
}

} // namespace zelvo
