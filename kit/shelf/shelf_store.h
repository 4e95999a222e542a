#pragma once

#include "kit/base/error.h"
#include "kit/database/card_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/database/shelf_item_record.h"
#include "kit/store/canvas_placement_state.h"
#include "kit/store/shelf_placement_writer.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace zelvo {

class Database;
class DatabaseQueue;
class FileRefStore;

/// The shelf: one global, ordered list of files held between spaces (the rows of "shelf_items", one per file
/// reference). Its only state is the database queue; every public operation is one transaction on it (two for the
/// enqueueing of URLs), so a failure leaves the shelf and the canvases as they were. The operations are synchronous
/// and may wait for the disk: call them off the GUI thread, as every other store. The static routines run inside a
/// transaction their caller opened.
///
/// Shelf order is ascending sort order, ties by ascending id; every list the store returns is in shelf order, and
/// every operation that adds, removes or reorders items numbers the whole shelf 0, 1, 2, ... in the same
/// transaction. A file reference is held by at most one item; group token and name are written together.
class ShelfStore final : public ShelfPlacementWriter
{
public:
    class StoreError;

    /// One shelf item with its file reference.
    struct Entry
    {
        ShelfItemRecord item;
        FileRefRecord fileRef;

        friend bool operator==(const Entry &, const Entry &) = default;
    };

    /// The shelf group an enqueue puts its items into: items with the same token form one group shown under `name`.
    struct GroupTag
    {
        QString token;
        QString name;

        GroupTag(QString token, QString name)
            : token(std::move(token))
            , name(std::move(name))
        {
        }
        /// A tag with a fresh token (a new upper-case UUID), so every call starts a new group even for a repeated
        /// name.
        explicit GroupTag(QString name);

        friend bool operator==(const GroupTag &, const GroupTag &) = default;
    };

    /// Whether a transfer removes what it takes from its source.
    enum class TransferMode { Move, Copy };

    /// What one shelf item is to become on a canvas.
    struct CanvasDropContent
    {
        enum class Kind { Folder, Group, File };

        Kind kind = Kind::File;
        /// Folder: the folder's name; group: the shelf group's name.
        QString name;
        /// Folder: the file references of its children.
        QStringList childFileRefIds;
        /// Group: the shelf item ids of the group's members.
        QStringList memberItemIds;

        static CanvasDropContent folder(QString name, QStringList childFileRefIds)
        {
            return {Kind::Folder, std::move(name), std::move(childFileRefIds), {}};
        }
        static CanvasDropContent group(QString name, QStringList memberItemIds)
        {
            return {Kind::Group, std::move(name), {}, std::move(memberItemIds)};
        }
        static CanvasDropContent file() { return {}; }

        friend bool operator==(const CanvasDropContent &, const CanvasDropContent &) = default;
    };

    /// One shelf item to place, with the path of its file as the caller saw it (`standardizedPath` of it): the
    /// placement is refused when the file now lies elsewhere.
    struct CanvasDropRequest
    {
        QString itemId;
        QString expectedPath;
        CanvasDropContent content;
    };

    /// What placing one shelf item did.
    struct CanvasDropResult
    {
        /// The item as it was on the shelf.
        ShelfItemRecord sourceShelfItem;
        std::vector<CardRecord> createdCards;
        std::optional<GroupRecord> createdGroup;
    };

    /// What placing one shelf group did.
    struct CanvasGroupDropResult
    {
        std::vector<ShelfItemRecord> sourceShelfItems;
        std::vector<CardRecord> createdCards;
        GroupRecord createdGroup;
    };

    /// Where an item would be put back.
    struct PutBackDestination
    {
        QString sessionId;
        QString name;
        bool isArchived = false;
        bool isApplying = false;

        friend bool operator==(const PutBackDestination &, const PutBackDestination &) = default;
    };

    /// The wanted content of part of a canvas and of the shelf (shared with the session store's restore).
    using CanvasPlacementState = zelvo::CanvasPlacementState;

    /// The result of moving or copying cards to the shelf, with the states undo and redo write back.
    struct CanvasTransfer
    {
        CanvasPlacementState before;
        CanvasPlacementState after;
        /// The enqueued items with their file references, in item order.
        std::vector<Entry> committedEntries;
    };

    /// Called by a move between the checks and the removal of the item from the shelf, inside the transaction.
    using BeforeDequeue = std::function<void(Database &db)>;

    /// A store that only writes placement states back inside its caller's transactions (the coordinator's writer);
    /// its queue operations must not be called.
    ShelfStore() = default;
    explicit ShelfStore(std::shared_ptr<DatabaseQueue> db);

    const std::shared_ptr<DatabaseQueue> &db() const { return m_db; }

    // Reading ------------------------------------------------------------------------------------------------------

    /// Every item paired with its file reference; items whose reference row is gone are left out (their rows stay).
    std::vector<Entry> entries() const;
    std::vector<ShelfItemRecord> items() const;
    /// The items that came from the space.
    std::vector<ShelfItemRecord> items(const QString &sourceSessionId) const;
    /// The item holding the file reference, if any.
    std::optional<ShelfItemRecord> item(const QString &fileRefId) const;

    // Enqueueing and order -----------------------------------------------------------------------------------------

    /// Puts the file at the top of the shelf, without group; answers the item now holding it.
    ShelfItemRecord enqueue(const QString &fileRefId, const std::optional<QString> &sourceSessionId,
                            const QDateTime &now);
    /// Puts the files (repeats dropped, first kept) at the top of the shelf in request order; answers their items in
    /// that order. An item already holding a file keeps its id and added date, takes the given source when one is
    /// given and the tag's group (or none). An empty list opens no transaction. Throws `sessionNotFound`,
    /// `refNotFound` (the first missing id; nothing is written) and database errors.
    std::vector<ShelfItemRecord> enqueue(const QStringList &fileRefIds, const std::optional<QString> &sourceSessionId,
                                         const std::optional<GroupTag> &groupTag, const QDateTime &now);
    /// Creates or reuses the file references of the local files (`refs`' database, one transaction; directories
    /// included; `originalPaths` maps a current path to the one to record as original), then enqueues them without
    /// source and group (one transaction on the shelf's database). URLs that are not local files are skipped.
    /// Reads the disk. Errors of the reference store pass through unchanged.
    std::vector<Entry> enqueueEntries(const QList<QUrl> &urls, const FileRefStore &refs,
                                      const QHash<QString, QString> &originalPaths, const QDateTime &now);
    /// `enqueueEntries`, answering only the items.
    std::vector<ShelfItemRecord> enqueue(const QList<QUrl> &urls, const FileRefStore &refs,
                                         const QHash<QString, QString> &originalPaths, const QDateTime &now);
    /// Writes the shelf in the given order. Throws `reorderSetMismatch` unless the ids are exactly the shelf's items,
    /// each once.
    void reorder(const QStringList &itemIds);
    /// Removes the items (unknown ids ignored) and numbers the rest afresh; the file references stay.
    void dequeue(const QString &itemId);
    void dequeue(const QStringList &itemIds);
    /// Removes every item; the file references stay.
    void clear();

    // Canvas transfers ---------------------------------------------------------------------------------------------

    /// Cards of the source space (repeats dropped) onto the top of the shelf in card order, one item per file,
    /// optionally as one shelf group; a move deletes the cards (their groups' summaries go stale, empty groups stay).
    /// Answers the placement states before and after for undo and redo.
    CanvasTransfer transferCardsToShelf(const QStringList &cardIds, const QString &sourceSessionId,
                                        const std::optional<GroupTag> &groupTag, TransferMode mode,
                                        const QDateTime &now);
    /// Shelf items onto the space's canvas from `origin` rightwards: each file as a loose card (none when the file
    /// already has one there), each folder as a new group of its children that have no card there. One result per
    /// request, in order. Throws `invalidCanvasPlacement` for an empty or repeating list, a missing item or file, or
    /// a file that no longer lies at the request's path.
    std::vector<CanvasDropResult> transferShelfSelectionToCanvas(const std::vector<CanvasDropRequest> &requests,
                                                                 const QString &destinationSessionId, QPointF origin,
                                                                 TransferMode mode);
    /// The items of one shelf group onto the space's canvas as one new group at `origin`, holding the files that
    /// have no card there yet.
    CanvasGroupDropResult transferShelfGroupToCanvas(const QStringList &itemIds, const QString &destinationSessionId,
                                                     QPointF origin, TransferMode mode);

    // Put back -----------------------------------------------------------------------------------------------------

    /// Where the item would go back to: nothing for an unknown item, an item without source or whose source space
    /// is gone.
    std::optional<PutBackDestination> putBackDestination(const QString &itemId) const;
    /// `putBackDestination` for many items in one read; items without a destination have no entry.
    QHash<QString, PutBackDestination> putBackDestinations(const QStringList &itemIds) const;
    /// Returns the item's file to its source space as a loose card at the space's landing point and removes the item.
    /// Refuses an archived or applying space, and a source other than `expectedSessionId` when one is given.
    CanvasDropResult putBackToSourceSession(const QString &itemId, const std::optional<QString> &expectedSessionId);

    /// The form in which a drop request carries a file's path: ".", ".." and repeated or trailing separators
    /// resolved, links not followed.
    static QString standardizedPath(const QString &path);

    // Routines inside the caller's transaction --------------------------------------------------------------------

    /// The whole shelf in shelf order. Any transaction.
    static std::vector<ShelfItemRecord> fetchItems(Database &db);
    /// Gives every item its index as sort order and writes it in full (inserting a missing row). Write transaction.
    static void persistOrder(std::vector<ShelfItemRecord> &items, Database &db);
    /// The shared enqueue step: the requested references (distinct, in order) on top of the shelf, the rest below
    /// in their order, all numbered afresh. Answers the requested items, sort orders 0 to k-1. Write transaction.
    static std::vector<ShelfItemRecord> enqueue(const QStringList &requestedFileRefIds,
                                                const std::optional<QString> &sourceSessionId,
                                                const std::optional<GroupTag> &groupTag, const QDateTime &now,
                                                Database &db);
    /// Places one shelf item on the destination canvas at `origin` (file: a loose card; folder: a new group) and,
    /// in a move, runs `beforeDequeue`, removes the item and, with `normalizeOrder`, numbers the shelf afresh.
    static CanvasDropResult performShelfItemToCanvasTransfer(Database &db, const QString &itemId,
                                                             const QString &destinationSessionId,
                                                             const CanvasDropContent &content, QPointF origin,
                                                             const BeforeDequeue &beforeDequeue, bool normalizeOrder,
                                                             TransferMode mode);
    /// A new top-level group named `name` at `origin` (its header above the point) holding one card per reference
    /// in a five-column masonry, above everything on the canvas. `refs` must not be empty.
    static std::pair<GroupRecord, std::vector<CardRecord>> insertGroupWithCards(Database &db, const QString &sessionId,
                                                                               const QString &name,
                                                                               const std::vector<FileRefRecord> &refs,
                                                                               QPointF origin);
    /// The references of `orderedRefIds`, in that order, that have no card in the space; ids missing from
    /// `refsById` are skipped.
    static std::vector<FileRefRecord> refsMissingFromCanvas(Database &db, const QString &sessionId,
                                                            const QStringList &orderedRefIds,
                                                            const QHash<QString, FileRefRecord> &refsById);

    /// Makes the state's affected cards and shelf items equal to the state: checks the state against the space and
    /// the file references first, then deletes the affected cards (their former groups' summaries go stale),
    /// inserts the state's cards (a card whose group is gone becomes loose), replaces the shelf items of the affected
    /// references and numbers the shelf order afresh. Throws `ShelfStore::StoreError` and database errors.
    void applyCanvasPlacementState(const CanvasPlacementState &state, const QString &sessionId,
                                   Database &db) const override;

    /// Where items sent into a space start to be laid out: the canvas point 76 right of and 80 below the top-left
    /// corner of the space's saved view (`viewportJson`, the space's stored viewport text), or (76, 80) when there is
    /// none, it does not decode or its scale is not above 0. Never fails.
    static QPointF putBackOrigin(const std::optional<QString> &viewportJson);

private:
    DatabaseQueue &queue() const;

    std::shared_ptr<DatabaseQueue> m_db;
};

/// What a shelf write refuses. Carries the identifiers concerned and no user-facing text.
class ShelfStore::StoreError : public Error
{
public:
    enum class Case {
        /// A requested or restored file reference has no row.
        RefNotFound,
        /// A named source or destination space has no row.
        SessionNotFound,
        /// A named shelf item is not on the shelf.
        ShelfItemNotFound,
        /// A named card has no row.
        CardNotFound,
        /// A card belongs to another space than the one named.
        CardSessionMismatch,
        /// The item to put back has no source space, or it is gone.
        NoPutBackSource,
        /// A space that has to be active is archived.
        SessionArchived,
        /// A space that has to be active is applying a plan.
        SessionApplying,
        /// The item's source space is not the one the caller expected.
        PutBackSourceMismatch,
        /// A placement state or drop request is inconsistent, stale or does not fit the item.
        InvalidCanvasPlacement,
        /// A folder or group placement would create no card.
        NoCanvasPlacement,
        /// A new order does not name exactly the items on the shelf, each once.
        ReorderSetMismatch,
    };

    static StoreError refNotFound(const QString &refId) { return StoreError(Case::RefNotFound, refId); }
    static StoreError sessionNotFound(const QString &sessionId) { return StoreError(Case::SessionNotFound, sessionId); }
    static StoreError shelfItemNotFound(const QString &itemId) { return StoreError(Case::ShelfItemNotFound, itemId); }
    static StoreError cardNotFound(const QString &cardId) { return StoreError(Case::CardNotFound, cardId); }
    static StoreError cardSessionMismatch(const QString &expected, const QString &actual)
    {
        return StoreError(Case::CardSessionMismatch, expected, actual);
    }
    static StoreError noPutBackSource(const QString &itemId) { return StoreError(Case::NoPutBackSource, itemId); }
    static StoreError sessionArchived(const QString &sessionId) { return StoreError(Case::SessionArchived, sessionId); }
    static StoreError sessionApplying(const QString &sessionId) { return StoreError(Case::SessionApplying, sessionId); }
    static StoreError putBackSourceMismatch(const QString &expected, const QString &actual)
    {
        return StoreError(Case::PutBackSourceMismatch, expected, actual);
    }
    static StoreError invalidCanvasPlacement() { return StoreError(Case::InvalidCanvasPlacement); }
    static StoreError noCanvasPlacement() { return StoreError(Case::NoCanvasPlacement); }
    static StoreError reorderSetMismatch() { return StoreError(Case::ReorderSetMismatch); }

    /// Same case and same payloads.
    friend bool operator==(const StoreError &a, const StoreError &b)
    {
        return a.m_case == b.m_case && a.m_first == b.m_first && a.m_second == b.m_second;
    }

    Case errorCase() const { return m_case; }
    /// The identifier concerned; for the two mismatches the expected space.
    const QString &text() const { return m_first; }
    /// The two mismatches: the actual space.
    const QString &actual() const { return m_second; }

    /// "refNotFound", "sessionNotFound", ... as the case is named.
    static QString caseName(Case errorCase);

private:
    explicit StoreError(Case errorCase, QString first = {}, QString second = {});

    Case m_case;
    QString m_first;
    QString m_second;
};

} // namespace zelvo
