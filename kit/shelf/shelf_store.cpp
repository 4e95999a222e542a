/*
 * Keeps the shelf as one ordered list in `shelf_items`, where an item points to a `file_refs` row
 * through its `file_ref_id`. Reads return items in `sort_order` and, where entries are wanted,
 * pair them in memory with their references. Enqueueing, reordering and dequeueing share one
 * pattern inside a single write block: read the present list, work out the new one, and hand the
 * whole of it to `persistOrder`, which numbers it from 0. The public enqueue overloads remove
 * duplicate ids first, because the overload that takes a `Database` creates one item per id it is
 * given.
 */
#include "kit/shelf/shelf_store.h"

#include "kit/shelf/shelf_id_lists.h"
#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"
#include "kit/database/session_record.h"
#include "kit/fileref/file_ref_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <cassert>
#include <utility>

namespace zelvo {

namespace {

// The ids travel as one JSON array bound to a single parameter, so the SQL text stays the same for
// any number of ids and SQLite's limit on bound variables does not matter. An id without a row is
// simply absent from the hash: `enqueue` turns that into an error, while `entries` leaves the item
// out.
QHash<QString, FileRefRecord> shelfQueueRefsById(Database &db, const QStringList &ids)
{
    QHash<QString, FileRefRecord> refs;
    if (ids.isEmpty())
        return refs;
    const std::vector<FileRefRecord> rows = fetchRecords<FileRefRecord>(
        db, QStringLiteral("SELECT * FROM file_refs WHERE id IN (SELECT value FROM json_each(?))"),
        SqlArguments{shelfJsonIdList(ids)});
    for (const FileRefRecord &ref : rows)
        refs.insert(ref.id, ref);
    return refs;
}

/// Each item with its reference, in item order; items whose reference is not in `refs` are left out.
std::vector<ShelfStore::Entry> shelfQueuePair(const std::vector<ShelfItemRecord> &items,
                                              const QHash<QString, FileRefRecord> &refs)
{
    std::vector<ShelfStore::Entry> entries;
    entries.reserve(items.size());
    for (const ShelfItemRecord &item : items) {
        const auto ref = refs.constFind(item.fileRefId);
        if (ref != refs.cend())
            entries.push_back({item, *ref});
    }
    return entries;
}

} // namespace

QString ShelfStore::StoreError::caseName(Case errorCase)
{
    switch (errorCase) {
    case Case::RefNotFound: return QStringLiteral("refNotFound");
    case Case::SessionNotFound: return QStringLiteral("sessionNotFound");
    case Case::ShelfItemNotFound: return QStringLiteral("shelfItemNotFound");
    case Case::CardNotFound: return QStringLiteral("cardNotFound");
    case Case::CardSessionMismatch: return QStringLiteral("cardSessionMismatch");
    case Case::NoPutBackSource: return QStringLiteral("noPutBackSource");
    case Case::SessionArchived: return QStringLiteral("sessionArchived");
    case Case::SessionApplying: return QStringLiteral("sessionApplying");
    case Case::PutBackSourceMismatch: return QStringLiteral("putBackSourceMismatch");
    case Case::InvalidCanvasPlacement: return QStringLiteral("invalidCanvasPlacement");
    case Case::NoCanvasPlacement: return QStringLiteral("noCanvasPlacement");
    case Case::ReorderSetMismatch: return QStringLiteral("reorderSetMismatch");
    }
    // Reached only by a value outside the listed cases; with no `default` above, a compiler can
    // warn when a new case is not handled.
    return QStringLiteral("unknown");
}

ShelfStore::StoreError::StoreError(Case errorCase, QString first, QString second)
    : m_case(errorCase)
    , m_first(std::move(first))
    , m_second(std::move(second))
{
    // Built from the members, since the parameters have been moved from by now. With the values
    // `a` and `b` the text is the case name followed by `("a", "b")`, with `a` alone it ends in
    // `("a")`. A second value without a first one does not show in the message.
    QString message = caseName(errorCase);
    if (!m_first.isEmpty())
        message += QStringLiteral("(\"%1\"%2)").arg(m_first, m_second.isEmpty() ? QString()
                                                                                 : QStringLiteral(", \"%1\"").arg(m_second));
    setMessage(message);
}

// Each tag gets a fresh token, so two groups with the same name stay apart, while the items
// enqueued with one tag share its token.
ShelfStore::GroupTag::GroupTag(QString name)
    : token(newIdentifier())
    , name(std::move(name))
{
}

ShelfStore::ShelfStore(std::shared_ptr<DatabaseQueue> db)
    : m_db(std::move(db))
{
    assert(m_db);
}

DatabaseQueue &ShelfStore::queue() const
{
    // A writer-only store has no queue of its own.
    assert(m_db);
    return *m_db;
}

// Reading --------------------------------------------------------------------------------------------------------

std::vector<ShelfItemRecord> ShelfStore::fetchItems(Database &db)
{
    // The id breaks ties, so items with equal `sort_order` still come back in a stable order.
    return fetchRecords<ShelfItemRecord>(db, QStringLiteral("SELECT * FROM shelf_items ORDER BY sort_order, id"));
}

std::vector<ShelfStore::Entry> ShelfStore::entries() const
{
    // An item whose reference row is gone is dropped from the answer but stays in the table, so
    // this list can be shorter than the one from `items()`.
    return queue().read([](Database &db) {
        const std::vector<ShelfItemRecord> items = fetchItems(db);
        QStringList refIds;
        refIds.reserve(qsizetype(items.size()));
        for (const ShelfItemRecord &item : items)
            refIds.append(item.fileRefId);
        return shelfQueuePair(items, shelfQueueRefsById(db, refIds));
    });
}

std::vector<ShelfItemRecord> ShelfStore::items() const
{
    return queue().read([](Database &db) { return fetchItems(db); });
}

std::vector<ShelfItemRecord> ShelfStore::items(const QString &sourceSessionId) const
{
    return queue().read([&](Database &db) {
        // An item shelved without a session has NULL here, which `=` does not match, so it is not
        // returned for any id. The positions are those of the whole shelf and may have gaps, such
        // as 0 and 3.
        return fetchRecords<ShelfItemRecord>(
            db, QStringLiteral("SELECT * FROM shelf_items WHERE source_session_id = ? ORDER BY sort_order, id"),
            SqlArguments{sourceSessionId});
    });
}

std::optional<ShelfItemRecord> ShelfStore::item(const QString &fileRefId) const
{
    // Looks up by the id of the file reference, not by the id of the shelf item.
    return queue().read([&](Database &db) -> std::optional<ShelfItemRecord> {
        const std::optional<Row> row =
            db.fetchOne(QStringLiteral("SELECT * FROM shelf_items WHERE file_ref_id = ?"), {fileRefId});
        if (!row)
            return std::nullopt;
        return ShelfItemRecord::fromRow(*row);
    });
}

// Order ----------------------------------------------------------------------------------------------------------

void ShelfStore::persistOrder(std::vector<ShelfItemRecord> &items, Database &db)
{
    // One read of the stored ids rather than one per item: a shelf of n items costs n row writes and one read.
    const QStringList stored = db.fetchTexts(QStringLiteral("SELECT id FROM shelf_items"));
    const QSet<QString> existing(stored.begin(), stored.end());
    // Nothing is deleted here: a stored item missing from `items` would keep its old position and
    // collide with a new one. Callers therefore pass the complete shelf, after removing any rows
    // that should go.
    for (std::size_t index = 0; index < items.size(); ++index) {
        ShelfItemRecord &item = items[index];
        // Written into the caller's vector as well, so the records that `enqueue` returns carry
        // their new positions.
        item.sortOrder = qint64(index);
        if (existing.contains(item.id))
            item.update(db);
        else
            item.insert(db);
    }
}

std::vector<ShelfItemRecord> ShelfStore::enqueue(const QStringList &requestedFileRefIds,
                                                 const std::optional<QString> &sourceSessionId,
                                                 const std::optional<GroupTag> &groupTag, const QDateTime &now,
                                                 Database &db)
{
    // The session and all references are checked before the first row is written, so one unknown
    // id refuses the entire request.
    if (sourceSessionId && !SessionRecord::fetchOne(db, *sourceSessionId))
        throw StoreError::sessionNotFound(*sourceSessionId);

    const QHash<QString, FileRefRecord> refs = shelfQueueRefsById(db, requestedFileRefIds);
    for (const QString &id : requestedFileRefIds) {
        if (!refs.contains(id))
            throw StoreError::refNotFound(id);
    }

    const std::vector<ShelfItemRecord> current = fetchItems(db);
    QHash<QString, ShelfItemRecord> byRef;
    for (const ShelfItemRecord &item : current)
        byRef.insert(item.fileRefId, item);

    // Requested items come first, in the order asked for, then the others in their former order.
    // With A, B, C on the shelf, enqueueing C, D gives C, D, A, B at positions 0 to 3, and C, D
    // are returned.
    std::vector<ShelfItemRecord> shelf;
    shelf.reserve(current.size() + std::size_t(requestedFileRefIds.size()));
    const QSet<QString> requested(requestedFileRefIds.begin(), requestedFileRefIds.end());
    for (const QString &refId : requestedFileRefIds) {
        ShelfItemRecord item;
        if (const auto held = byRef.constFind(refId); held != byRef.cend()) {
            // A reference already on the shelf keeps its item id and `addedAt` and only moves to
            // the front, so a reference does not get a second item.
            item = *held;
            // Without a new session the earlier source is kept.
            if (sourceSessionId)
                item.sourceSessionId = sourceSessionId;
        } else {
            item.id = newIdentifier();
            item.fileRefId = refId;
            item.addedAt = now;
            item.sourceSessionId = sourceSessionId;
        }
        // Unlike the source session, the group is replaced every time: enqueueing without a tag
        // takes an item out of its former group.
        item.groupToken = groupTag ? std::optional<QString>(groupTag->token) : std::nullopt;
        item.groupName = groupTag ? std::optional<QString>(groupTag->name) : std::nullopt;
        shelf.push_back(std::move(item));
    }
    for (const ShelfItemRecord &item : current) {
        if (!requested.contains(item.fileRefId))
            shelf.push_back(item);
    }

    persistOrder(shelf, db);
    // The requested items are the front of the list, so cutting it to their number leaves exactly
    // those. This counts on `requestedFileRefIds` holding no duplicates.
    shelf.resize(std::size_t(requestedFileRefIds.size()));
    return shelf;
}

// Enqueueing -----------------------------------------------------------------------------------------------------

ShelfItemRecord ShelfStore::enqueue(const QString &fileRefId, const std::optional<QString> &sourceSessionId,
                                    const QDateTime &now)
{
    // `front()` below relies on the list overload giving back one item for the one id.
    std::vector<ShelfItemRecord> items = enqueue(QStringList{fileRefId}, sourceSessionId, std::nullopt, now);
    return std::move(items.front());
}

std::vector<ShelfItemRecord> ShelfStore::enqueue(const QStringList &fileRefIds,
                                                 const std::optional<QString> &sourceSessionId,
                                                 const std::optional<GroupTag> &groupTag, const QDateTime &now)
{
    const QStringList ids = shelfDistinctIds(fileRefIds);
    if (ids.isEmpty())
        return {};
    return queue().write([&](Database &db) { return enqueue(ids, sourceSessionId, groupTag, now, db); });
}

std::vector<ShelfStore::Entry> ShelfStore::enqueueEntries(const QList<QUrl> &urls, const FileRefStore &refs,
                                                          const QHash<QString, QString> &originalPaths,
                                                          const QDateTime &now)
{
    QStringList paths;
    for (const QUrl &url : urls) {
        // URLs that are not local files are skipped without an error.
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    // The references are obtained before the shelf's own write begins, as a separate step.
    const std::vector<FileRefRecord> saved =
        refs.reuseOrCreateRefs(paths, FileRefStore::ImportScope::FilesAndDirectories, originalPaths);
    QStringList ids;
    QHash<QString, FileRefRecord> byId;
    for (const FileRefRecord &ref : saved) {
        ids.append(ref.id);
        byId.insert(ref.id, ref);
    }
    // Several paths can lead to the same reference, which must be shelved once.
    ids = shelfDistinctIds(ids);
    if (ids.isEmpty())
        return {};
    // No session and no group: an item already on the shelf keeps its source session but loses its
    // group.
    const std::vector<ShelfItemRecord> items =
        queue().write([&](Database &db) { return enqueue(ids, std::nullopt, std::nullopt, now, db); });
    // Pairs with the records just obtained, which spares a second read of `file_refs`.
    return shelfQueuePair(items, byId);
}

std::vector<ShelfItemRecord> ShelfStore::enqueue(const QList<QUrl> &urls, const FileRefStore &refs,
                                                 const QHash<QString, QString> &originalPaths, const QDateTime &now)
{
    std::vector<ShelfItemRecord> items;
    for (Entry &entry : enqueueEntries(urls, refs, originalPaths, now))
        items.push_back(std::move(entry.item));
    return items;
}

void ShelfStore::reorder(const QStringList &itemIds)
{
    queue().write([&](Database &db) {
        const std::vector<ShelfItemRecord> current = fetchItems(db);
        QHash<QString, ShelfItemRecord> byId;
        for (const ShelfItemRecord &item : current)
            byId.insert(item.id, item);
        // The ids must be a permutation of the whole shelf. Equal length, no unknown id and no
        // repeat together prove that: for a, b, c the list a, a, b has the right length but fails
        // at the second a. A list made before an item was added or removed fails here, and in each
        // case the throw comes before anything is written.
        if (std::size_t(itemIds.size()) != current.size())
            throw StoreError::reorderSetMismatch();
        std::vector<ShelfItemRecord> shelf;
        shelf.reserve(current.size());
        QSet<QString> seen;
        for (const QString &id : itemIds) {
            const auto found = byId.constFind(id);
            if (found == byId.cend() || seen.contains(id))
                throw StoreError::reorderSetMismatch();
            seen.insert(id);
            shelf.push_back(*found);
        }
        persistOrder(shelf, db);
    });
}

void ShelfStore::dequeue(const QString &itemId)
{
    dequeue(QStringList{itemId});
}

void ShelfStore::dequeue(const QStringList &itemIds)
{
    const QStringList ids = shelfDistinctIds(itemIds);
    if (ids.isEmpty())
        return;
    queue().write([&](Database &db) {
        db.execute(QStringLiteral("DELETE FROM shelf_items WHERE id IN (SELECT value FROM json_each(?))"),
                   {shelfJsonIdList(ids)});
        // Closes the gaps the deletion left: removing the middle of 0, 1, 2 leaves 0 and 2, which
        // become 0 and 1. Ids that are not on the shelf delete nothing.
        std::vector<ShelfItemRecord> rest = fetchItems(db);
        persistOrder(rest, db);
    });
}

void ShelfStore::clear()
{
    // With no items left there is nothing to renumber. The statement names only `shelf_items`, not
    // the file references.
    queue().write([](Database &db) { db.execute(QStringLiteral("DELETE FROM shelf_items")); });
}

} // namespace zelvo
