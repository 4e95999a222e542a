// The pre-update hook is declared only on request (before any header brings sqlite3.h in); the system's SQLite is
// built with it.
#define SQLITE_ENABLE_PREUPDATE_HOOK

#include "kit/coordinator/core/canvas_row_cache.h"

#include "kit/base/named_pools.h"
#include "kit/base/pooled_run.h"
#include "kit/coordinator/core/canvas_undo_capture.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/core/rows_by_id.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"

#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>
#include <QMap>
#include <QJsonDocument>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

namespace zelvo {

namespace {

/// Where the columns the notes look at stand in a table's rows; -1 when the table has no such column.
struct Columns
{
    int id = -1;
    int sessionId = -1;
};

Columns columnsOf(sqlite3 *handle, const char *table)
{
    Columns columns;
    sqlite3_stmt *statement = nullptr;
    const QByteArray sql = QByteArray("SELECT * FROM \"") + table + "\" LIMIT 0";
    if (sqlite3_prepare_v2(handle, sql.constData(), -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return columns;
    }
    for (int i = 0; i < sqlite3_column_count(statement); ++i) {
        const char *name = sqlite3_column_name(statement, i);
        if (std::strcmp(name, "id") == 0)
            columns.id = i;
        else if (std::strcmp(name, "session_id") == 0)
            columns.sessionId = i;
    }
    sqlite3_finalize(statement);
    return columns;
}

QString textOf(sqlite3_value *value)
{
    if (!value || sqlite3_value_type(value) == SQLITE_NULL)
        return {};
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
    return QString::fromUtf8(text, sqlite3_value_bytes(value));
}

bool sameValue(sqlite3_value *a, sqlite3_value *b)
{
    if (!a || !b)
        return a == b;
    if (sqlite3_value_type(a) != sqlite3_value_type(b))
        return false;
    return textOf(a) == textOf(b);
}

template<typename Record>
QHash<QString, Record> fetchByIds(Database &db, const char *table, const QSet<QString> &ids)
{
    QHash<QString, Record> found;
    if (ids.isEmpty())
        return found;
    const QString sql =
        QStringLiteral("SELECT * FROM %1 WHERE id IN (SELECT value FROM json_each(?))").arg(QLatin1String(table));
    const QString idArray =
        QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(QStringList(ids.begin(), ids.end())))
                              .toJson(QJsonDocument::Compact));
    for (Record &record : fetchRecords<Record>(db, sql, SqlArguments{idArray}))
        found.insert(record.id, std::move(record));
    return found;
}

QThreadPool &spareRowsPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("canvas-rows"), QThread::InheritPriority, 1);
    return pool;
}

/// Lets rows that may be the last copy of a large space go on the worker, not on the GUI thread.
template<typename Rows>
void releaseRowsOnWorker(std::shared_ptr<Rows> rows)
{
    if (rows)
        NamedPools::start(spareRowsPool(), [stale = std::move(rows)]() mutable { stale.reset(); });
}

/// How many new rows a spare copy has room for beyond the rows it copies.
constexpr qsizetype spareRowsRoom = 256;

/// Starts copying `rows` on the worker; the copy shares each row's texts with `rows`, but not the list. A spare of
/// these very rows (the edit changed nothing of this table) is kept as it is; a spare of other rows is let go on the
/// worker, since its copy may be the only one left of a whole table.
template<typename Record>
void startSpare(CanvasRowCache::Spare<Record> &spare, const QList<Record> &rows)
{
    if (spare.copy.isValid() && spare.source.isSharedWith(rows))
        return;
    if (spare.copy.isValid() || !spare.source.isEmpty())
        releaseRowsOnWorker(std::make_shared<CanvasRowCache::Spare<Record>>(std::exchange(spare, {})));
    spare.source = rows;
    spare.copy = runPooled(spareRowsPool(), [source = rows] {
        // Room for the rows an edit adds, so that adding them moves none of the others.
        QList<Record> copy;
        copy.reserve(source.size() + spareRowsRoom);
        copy.append(source.cbegin(), source.cend());
        return copy;
    });
}

/// Before `rows` are patched: gives them the spare copy when it is of these very rows, so that the patch does not
/// copy them. A copy still being made (edits back to back) is waited for: the worker is partway through it, and one
/// not started yet runs here, so that waiting never costs more than copying here would. A spare of older rows is let
/// go.
template<typename Record>
bool adoptSpare(QList<Record> &rows, CanvasRowCache::Spare<Record> &spare)
{
    const bool ofThese = spare.source.isSharedWith(rows) && spare.copy.isValid();
    if (ofThese && !spare.copy.isFinished())
        spare.copy.waitForFinished();
    const bool ready = ofThese && spare.copy.isFinished() && spare.copy.resultCount() > 0;
    if (ready)
        rows = spare.copy.takeResult();
    spare = {};
    return ready;
}

/// A full read lists a space's rows by row id, and a new row's id is above every row present when it was written: it
/// stands last.
template<typename Record>
void placeNewRow(QList<Record> &rows, Record row)
{
    rows.append(std::move(row));
}

/// Takes the rows at `removed` out of `rows` in place, keeping the order of the others, and brings `index` along: the
/// removed rows leave it, and only the rows after the first removed one move in the list and in the index.
template<typename Record>
void removeRowsInPlace(QList<Record> &rows, QHash<QString, qsizetype> &index, const QSet<qsizetype> &removed)
{
    std::vector<qsizetype> gone(removed.cbegin(), removed.cend());
    std::sort(gone.begin(), gone.end());
    Q_ASSERT(gone.front() >= 0 && gone.back() < rows.size());
    auto next = gone.cbegin();
    qsizetype kept = gone.front();
    for (qsizetype at = gone.front(); at < rows.size(); ++at) {
        if (next != gone.cend() && *next == at) {
            index.remove(std::as_const(rows)[at].id);
            ++next;
            continue;
        }
        rows[kept] = std::move(rows[at]);
        index.insert(std::as_const(rows)[kept].id, kept);
        ++kept;
    }
    rows.resize(kept);
}

/// Patches the noted rows of one table: a row still of the space takes its new values in place, a row gone or moved
/// to another space leaves, and a new row of the space is appended by `place` (in the order of its row id). False,
/// with nothing changed, when a changed row of the space is neither kept nor new (its place in a full read is not
/// known here).
template<typename Record, typename Place>
bool patchTable(Database &db, const char *table, const QSet<QString> &noted, const QMap<qint64, QString> &inserted,
                const QString &sessionId, QList<Record> &rows, QHash<QString, qsizetype> &index, Place place,
                qint64 &placedCount, bool *removedAny = nullptr)
{
    if (noted.isEmpty() && inserted.isEmpty())
        return true;
    // A row written anew more than once in the window stands where its last row id puts it.
    QHash<QString, qint64> newestRowId;
    for (auto it = inserted.cbegin(); it != inserted.cend(); ++it)
        newestRowId.insert(it.value(), it.key());
    QSet<QString> ids = noted;
    for (auto it = newestRowId.cbegin(); it != newestRowId.cend(); ++it)
        ids.insert(it.key());
    const QHash<QString, Record> fresh = fetchByIds<Record>(db, table, ids);
    QList<std::pair<qsizetype, const Record *>> replaced;
    QSet<qsizetype> removed;
    for (const QString &id : std::as_const(ids)) {
        const auto found = fresh.constFind(id);
        const bool ofSpace = found != fresh.cend() && found->sessionId == sessionId;
        const auto kept = index.constFind(id);
        if (newestRowId.contains(id)) {
            // A REPLACE deleted the kept row before writing it anew: it leaves its old place.
            if (kept != index.cend())
                removed.insert(*kept);
            continue;
        }
        if (ofSpace && kept == index.cend())
            return false;
        if (ofSpace)
            replaced.append({*kept, &*found});
        else if (kept != index.cend())
            removed.insert(*kept);
    }
    for (const auto &[position, record] : std::as_const(replaced))
        rows[position] = *record;
    if (!removed.isEmpty()) {
        removeRowsInPlace(rows, index, removed);
        if (removedAny)
            *removedAny = true;
    }
    bool placedAny = false;
    const qsizetype keptCount = rows.size();
    for (auto it = inserted.cbegin(); it != inserted.cend(); ++it) {
        if (newestRowId.value(it.value()) != it.key())
            continue;
        const auto found = fresh.constFind(it.value());
        if (found == fresh.cend() || found->sessionId != sessionId)
            continue; // written and gone again in the window, or moved on to another space
        place(rows, *found);
        placedAny = true;
        ++placedCount;
    }
    if (placedAny) {
        // `place` appends: the kept rows stand where the index has them, and only the new ones are indexed.
        Q_ASSERT(rows.size() > keptCount);
        for (qsizetype i = keptCount; i < rows.size(); ++i)
            index.insert(rows.at(i).id, i);
    }
    return true;
}

} // namespace

/// What the connection changed while a window is open. Touched only on the connection's thread under the queue's
/// lock: by the hook while a statement runs, and by the cache inside its own calls on the queue.
struct CanvasRowCache::Noted
{
    QString sessionId;
    Columns cards;
    Columns groups;
    Columns associations;
    bool columnsKnown = false;
    QSet<QString> cardIds;
    QSet<QString> groupIds;
    /// New rows of the space by row id: a new row's id is above every row present when it was written, so that it
    /// stands after them in a full read.
    QMap<qint64, QString> insertedCards;
    QMap<qint64, QString> insertedGroups;
    /// The space's links changed: they are read again (there are few of them).
    bool associationsChanged = false;
    /// A change that the kept rows cannot take in place.
    bool unpatchable = false;
    /// Something was noted since the last clearing; read without the queue's lock, so that asking for rows that
    /// nothing changed costs no call on the queue.
    std::atomic<bool> pending = false;

    void clear()
    {
        cardIds.clear();
        groupIds.clear();
        insertedCards.clear();
        insertedGroups.clear();
        associationsChanged = false;
        unpatchable = false;
        pending = false;
    }
};

CanvasRowCache::CanvasRowCache(std::shared_ptr<DatabaseQueue> db, QString sessionId)
    : m_db(std::move(db)), m_sessionId(std::move(sessionId)), m_noted(std::make_unique<Noted>())
{
    Q_ASSERT(m_db);
    m_noted->sessionId = m_sessionId;
}

CanvasRowCache::~CanvasRowCache()
{
    Q_ASSERT_X(m_depth == 0, "CanvasRowCache", "an edit window outlives its cache");
    releaseReadAhead();
}

void CanvasRowCache::noteChange(void *context, sqlite3 *handle, int operation, const char *database,
                                const char *table, long long oldRowId, long long newRowId)
{
    if (std::strcmp(database, "main") != 0)
        return;
    Noted &noted = *static_cast<Noted *>(context);
    const bool isCards = std::strcmp(table, "cards") == 0;
    const bool isGroups = std::strcmp(table, "groups") == 0;
    if (std::strcmp(table, "associations") == 0) {
        // Links are kept in a full read's order (by creation): any change of them has the space's links read again.
        noted.associationsChanged = true;
        noted.pending = true;
        return;
    }
    if (!isCards && !isGroups)
        return;
    noted.pending = true;
    const Columns &columns = isCards ? noted.cards : noted.groups;
    QSet<QString> &ids = isCards ? noted.cardIds : noted.groupIds;
    const auto value = [&](bool newValue, int column) -> sqlite3_value * {
        sqlite3_value *result = nullptr;
        if (column < 0)
            return nullptr;
        const int status = newValue ? sqlite3_preupdate_new(handle, column, &result)
                                    : sqlite3_preupdate_old(handle, column, &result);
        return status == SQLITE_OK ? result : nullptr;
    };
    if (columns.id < 0) {
        noted.unpatchable = true;
        return;
    }
    if (operation == SQLITE_INSERT) {
        // A new row of the space takes its place by its row id (a row that a REPLACE wrote anew leaves its old
        // place); a new row of another space does not matter.
        if (textOf(value(true, columns.sessionId)) == noted.sessionId)
            (isCards ? noted.insertedCards : noted.insertedGroups).insert(newRowId, textOf(value(true, columns.id)));
        return;
    }
    ids.insert(textOf(value(false, columns.id)));
    if (operation != SQLITE_UPDATE)
        return;
    // A full read lists the rows by row id; a row whose row id, id or space changes may stand elsewhere in it.
    if (oldRowId != newRowId || !sameValue(value(false, columns.id), value(true, columns.id))
        || !sameValue(value(false, columns.sessionId), value(true, columns.sessionId)))
        noted.unpatchable = true;
}

void CanvasRowCache::open()
{
    m_openedAt.reset();
    try {
        // The hook changes no schema: the prepared statements are kept for the edit's writes.
        m_openedAt = m_db->inDatabaseKeepingStatements([&](Database &database) -> std::optional<DatabaseStamp> {
            sqlite3 *handle = database.handle();
            if (!m_noted->columnsKnown) {
                m_noted->cards = columnsOf(handle, "cards");
                m_noted->groups = columnsOf(handle, "groups");
                m_noted->associations = columnsOf(handle, "associations");
                m_noted->columnsKnown = true;
            }
            m_noted->clear();
            void *previous = sqlite3_preupdate_hook(handle, &CanvasRowCache::noteChange, m_noted.get());
            if (previous) {
                // Another cache of this connection has a window open: leave it its notes and note nothing here.
                sqlite3_preupdate_hook(handle, &CanvasRowCache::noteChange, previous);
                return std::nullopt;
            }
            // One call on the queue: every change after this stamp is noted.
            std::optional<DatabaseStamp> stamp;
            try {
                stamp = DatabaseStamp::of(database);
            } catch (const std::exception &) {
                sqlite3_preupdate_hook(handle, nullptr, nullptr);
                throw;
            }
            if (!stamp)
                sqlite3_preupdate_hook(handle, nullptr, nullptr);
            return stamp;
        });
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_openedAt.reset();
    }
    if (!m_openedAt || !keptAt(m_openedAt)) {
        // The first edit of a space opened a moment ago, on a busy machine, may come while the rows are still being
        // read ahead: the edit would read them all over again here, on the GUI thread, while the worker is partway
        // through (or, not started yet, has its task run here). It waits for that reading instead.
        if (m_openedAt && !m_rows && !m_offered && m_readingAhead.isValid() && !m_readingAhead.isFinished())
            m_readingAhead.waitForFinished();
        // Rows offered at the opening stamp are the rows now; the window notes what comes after them.
        if (!adoptPrepared(m_openedAt))
            m_rows.reset();
    }
}

void CanvasRowCache::close()
{
    std::optional<DatabaseStamp> closedAt;
    try {
        // One call on the queue, so that no other write comes between the hook's removal and the stamp.
        closedAt = m_db->inDatabaseKeepingStatements([&](Database &database) -> std::optional<DatabaseStamp> {
            if (!m_openedAt)
                return std::nullopt;
            sqlite3_preupdate_hook(database.handle(), nullptr, nullptr);
            return DatabaseStamp::of(database);
        });
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    // Another connection's commit in the window is in no note.
    const bool noted = closedAt && closedAt->dataVersion == m_openedAt->dataVersion;
    m_stamp.reset();
    if (!noted || !m_rows) {
        m_rows.reset();
        return;
    }
    try {
        // Changes made after the closing stamp was read are in no note; they move the stamp on, so that the next
        // window reads afresh.
        if (m_db->read([&](Database &db) { return patchNoted(db); })) {
            m_stamp = closedAt;
            prepareSpares();
        } else
            m_rows.reset();
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_rows.reset();
    }
}

const CanvasUndoSnapshot &CanvasRowCache::rows()
{
    if (m_depth == 0) {
        const std::optional<DatabaseStamp> stamp = DatabaseStamp::read(*m_db);
        if ((!m_rows || !keptAt(stamp)) && !adoptPrepared(stamp)) {
            // The stamp is read before the rows: a write between the two moves the rows ahead of it, never behind.
            m_rows.reset();
            m_db->read([&](Database &db) { readInFull(db); });
            m_stamp = stamp;
            prepareSpares();
        }
        return *m_rows;
    }
    if (m_rows && m_openedAt && !m_noted->pending)
        return *m_rows;
    ++m_rowsVersion;
    m_db->read([&](Database &db) {
        if (!m_rows || !m_openedAt || !patchNoted(db))
            readInFull(db);
    });
    return *m_rows;
}

namespace {

/// Whether `now` holds exactly the rows of `earlier`: as many, and each row of `earlier` equal to the row of its id in
/// `now`. Rows standing at the same place are compared first, so that rows kept in their order need no look-up.
template<typename Record>
bool sameRowsInAnyOrder(const QList<Record> &earlier, const QList<Record> &now, const QHash<QString, qsizetype> &index)
{
    if (earlier.size() != now.size())
        return false;
    for (qsizetype i = 0; i < earlier.size(); ++i) {
        const Record &row = earlier.at(i);
        if (row == now.at(i))
            continue;
        const auto found = index.constFind(row.id);
        if (found == index.cend() || *found < 0 || *found >= now.size() || !(now.at(*found) == row))
            return false;
    }
    return true;
}

} // namespace

namespace {

/// The groups the noted cards stood in before a patch, and how many cards there were.
struct MembershipsBefore
{
    std::vector<std::pair<qsizetype, std::optional<QString>>> noted;
    qsizetype cardCount = 0;
    qint64 newCards = 0;
};

MembershipsBefore membershipsBefore(const QSet<QString> &notedIds, const QList<CardRecord> &cards,
                                    const QHash<QString, qsizetype> &index, qint64 newCards)
{
    MembershipsBefore before{{}, cards.size(), newCards};
    before.noted.reserve(size_t(notedIds.size()));
    for (const QString &id : notedIds) {
        if (const auto kept = index.constFind(id); kept != index.cend())
            before.noted.emplace_back(*kept, cards.at(*kept).groupId);
    }
    return before;
}

/// Brings the memberships of the cards before a patch to the patched cards; false when the patch took rows out, so
/// that the positions after them moved and the memberships must be filed anew.
bool updateMemberships(QHash<QString, QList<qsizetype>> &memberships, const MembershipsBefore &before,
                       const QList<CardRecord> &cards, qint64 newCards)
{
    const qint64 placed = newCards - before.newCards;
    if (cards.size() != before.cardCount + placed)
        return false;
    for (const auto &[position, was] : before.noted) {
        const std::optional<QString> &now = cards.at(position).groupId;
        if (now == was)
            continue;
        if (was) {
            const auto members = memberships.find(*was);
            if (members != memberships.end()) {
                members->removeOne(position);
                // A group without cards has no entry, as when the cards are filed anew.
                if (members->isEmpty())
                    memberships.erase(members);
            }
        }
        if (now) {
            QList<qsizetype> &members = memberships[*now];
            members.insert(std::lower_bound(members.begin(), members.end(), position), position);
        }
    }
    for (qsizetype i = before.cardCount; i < cards.size(); ++i) {
        if (const std::optional<QString> &groupId = cards.at(i).groupId)
            memberships[*groupId].append(i);
    }
    return true;
}

} // namespace

const QHash<QString, QList<qsizetype>> &CanvasRowCache::cardsByGroup()
{
    Q_ASSERT_X(m_rows, "CanvasRowCache::cardsByGroup", "only after rows() answered");
    if (!m_cardsByGroup)
        m_cardsByGroup = GroupReflow::cardsByGroupOf(m_rows->cards);
    return *m_cardsByGroup;
}

bool CanvasRowCache::sameCanvasRows(const CanvasUndoSnapshot &earlier, const CanvasUndoSnapshot &now,
                                    const QHash<QString, qsizetype> &nowCardIndex,
                                    const QHash<QString, qsizetype> &nowGroupIndex)
{
    return sameRowsInAnyOrder(earlier.groups, now.groups, nowGroupIndex)
        && sameRowsInAnyOrder(earlier.cards, now.cards, nowCardIndex);
}

bool CanvasRowCache::EditWindow::holdsSameCanvasAs(const CanvasUndoSnapshot &earlier)
{
    const CanvasUndoSnapshot &now = rows();
    return sameCanvasRows(earlier, now, cardIndex(), groupIndex());
}

const CanvasUndoSnapshot *CanvasRowCache::currentRows()
{
    Q_ASSERT_X(m_depth == 0, "CanvasRowCache::currentRows", "only outside an edit window");
    const std::optional<DatabaseStamp> stamp = DatabaseStamp::read(*m_db);
    if ((m_rows && keptAt(stamp)) || adoptPrepared(stamp))
        return &*m_rows;
    return nullptr;
}

const CanvasUndoSnapshot &CanvasRowCache::rowsWithin(Database &db)
{
    Q_ASSERT_X(m_depth > 0, "CanvasRowCache::rowsWithin", "only inside an edit window");
    Q_ASSERT_X(db.isInTransaction(), "CanvasRowCache::rowsWithin", "only inside the caller's transaction");
    if (m_rows && m_openedAt && !m_noted->pending)
        return *m_rows;
    ++m_rowsVersion;
    if (!m_rows || !m_openedAt || !patchNoted(db))
        readInFull(db);
    return *m_rows;
}

void CanvasRowCache::writesUndone()
{
    Q_ASSERT_X(m_depth > 0, "CanvasRowCache::writesUndone", "only inside an edit window");
    // Whatever the rows took in may never have been committed: the window's end reads them afresh.
    m_noted->unpatchable = true;
    m_noted->pending = true;
}

void CanvasRowCache::readInFull(Database &db)
{
    // Rows read here make any read ahead of no use.
    releaseReadAhead();
    m_rows.reset();
    m_spareGroups = {};
    m_spareCards = {};
    m_noted->clear();
    m_cardsByGroup.reset();
    m_cardJournal.clear();
    m_cardJournalIds = 0;
    m_rows = readCanvasUndoSnapshot(db, m_sessionId, QDateTime());
    m_cardIndex = positionsById(m_rows->cards);
    m_groupIndex = positionsById(m_rows->groups);
    ++m_fullReads;
    ++m_rowsVersion;
    ++m_cardsVersion;
}

bool CanvasRowCache::patchNoted(Database &db)
{
    Q_ASSERT(m_rows);
    qint64 newGroups = 0;
    CardPatch cardPatch{m_cardsVersion, m_cardsVersion, {}, m_rows->cards.size(), true};
    // Cards noted are patched (or, failing that, read in full): what was made from the cards no longer holds.
    if (m_noted->unpatchable || !m_noted->cardIds.isEmpty() || !m_noted->insertedCards.isEmpty())
        ++m_cardsVersion;
    if (!m_noted->unpatchable) {
        if ((!m_noted->groupIds.isEmpty() || !m_noted->insertedGroups.isEmpty())
            && adoptSpare(m_rows->groups, m_spareGroups))
            ++m_sparesTaken;
        if ((!m_noted->cardIds.isEmpty() || !m_noted->insertedCards.isEmpty())
            && adoptSpare(m_rows->cards, m_spareCards))
            ++m_sparesTaken;
    }
    // The memberships are taken aside while the cards are patched: they come back only once updated to the patch.
    std::optional<QHash<QString, QList<qsizetype>>> memberships = std::exchange(m_cardsByGroup, std::nullopt);
    MembershipsBefore before;
    bool removedCards = false;
    if (memberships && !m_noted->unpatchable)
        before = membershipsBefore(m_noted->cardIds, m_rows->cards, m_cardIndex, m_newCards);
    if (m_noted->unpatchable
        || !patchTable(db, "groups", m_noted->groupIds, m_noted->insertedGroups, m_sessionId, m_rows->groups,
                       m_groupIndex, placeNewRow<GroupRecord>, newGroups)
        || !patchTable(db, "cards", m_noted->cardIds, m_noted->insertedCards, m_sessionId, m_rows->cards, m_cardIndex,
                       placeNewRow<CardRecord>, m_newCards, &removedCards))
        return false;
    if (m_cardsVersion != cardPatch.from) {
        // The journal names every card the patch read again, whether or not its values changed.
        cardPatch.to = m_cardsVersion;
        cardPatch.placesKept = !removedCards;
        cardPatch.ids = m_noted->cardIds;
        for (const QString &id : std::as_const(m_noted->insertedCards))
            cardPatch.ids.insert(id);
        noteCardPatch(std::move(cardPatch));
    }
    if (memberships && updateMemberships(*memberships, before, m_rows->cards, m_newCards))
        m_cardsByGroup = std::move(memberships);
    if (m_noted->associationsChanged)
        m_rows->associations = readCanvasAssociations(db, m_sessionId);
    m_noted->clear();
    // A later step of the same edit patches the rows again, while the step that read them still holds them: the
    // copy it then needs is made on a worker meanwhile.
    if (m_depth > 0)
        prepareSpares();
    return true;
}

void CanvasRowCache::noteCardPatch(CardPatch patch)
{
    // A patch that starts elsewhere than the last one ended (the rows were read anew between) begins a new journal.
    if (!m_cardJournal.empty() && m_cardJournal.back().to != patch.from) {
        m_cardJournal.clear();
        m_cardJournalIds = 0;
    }
    m_cardJournalIds += patch.ids.size();
    m_cardJournal.push_back(std::move(patch));
    // Bounded: the oldest patches go first; a patch too large for the journal leaves it empty.
    while (!m_cardJournal.empty()
           && (qsizetype(m_cardJournal.size()) > journalPatches || m_cardJournalIds > journalIds)) {
        m_cardJournalIds -= m_cardJournal.front().ids.size();
        m_cardJournal.pop_front();
    }
}

std::optional<CanvasRowCache::CardChanges> CanvasRowCache::cardChangesBetween(qint64 fromVersion,
                                                                              qint64 toVersion) const
{
    if (!m_rows || fromVersion > toVersion || toVersion > m_cardsVersion)
        return std::nullopt;
    if (fromVersion == toVersion) {
        // No patch between: but the count of cards is known only while these are the cards kept now.
        if (toVersion != m_cardsVersion)
            return std::nullopt;
        return CardChanges{{}, m_rows->cards.size()};
    }
    auto first = std::find_if(m_cardJournal.cbegin(), m_cardJournal.cend(),
                              [&](const CardPatch &patch) { return patch.from == fromVersion; });
    if (first == m_cardJournal.cend())
        return std::nullopt;
    CardChanges changes{{}, first->countBefore};
    for (auto patch = first; patch != m_cardJournal.cend() && patch->from < toVersion; ++patch) {
        if (!patch->placesKept)
            return std::nullopt;
        changes.ids.unite(patch->ids);
        if (patch->to == toVersion)
            return changes;
    }
    return std::nullopt;
}

qint64 CanvasRowCache::cardsVersionOf(const QList<CardRecord> &cards) const
{
    return m_rows && m_rows->cards.isSharedWith(cards) ? m_cardsVersion : -1;
}

std::shared_ptr<CanvasRowCache::ReadAhead> CanvasRowCache::ReadAhead::of(CanvasUndoSnapshot rows, DatabaseStamp stamp)
{
    auto read = std::make_shared<ReadAhead>();
    read->rows = std::move(rows);
    read->rows.createdAt = QDateTime();
    read->stamp = stamp;
    read->cardIndex = positionsById(read->rows.cards);
    read->groupIndex = positionsById(read->rows.groups);
    return read;
}

std::shared_ptr<CanvasRowCache::ReadAhead> CanvasRowCache::ReadAhead::between(const DatabaseQueue &db,
                                                                           const std::optional<DatabaseStamp> &first,
                                                                           CanvasUndoSnapshot rows,
                                                                           const std::optional<DatabaseStamp> &second)
{
    if (!first || !second || !DatabaseStampSteps::lead(db, *first, *second))
        return nullptr;
    return of(std::move(rows), *second);
}

void CanvasRowCache::offer(std::shared_ptr<ReadAhead> rows)
{
    // The offer it replaces may hold the last copy of the space's rows: it goes on the worker.
    releaseRowsOnWorker(std::exchange(m_offered, std::move(rows)));
    // A reading ahead is taken only while nothing is offered, and an offer goes only where a reading ahead would be
    // let go too: it is of no use from now on, and a finished one would keep the rows (and the lists of the snapshot
    // they share) of the space as it opened until rows are next asked for.
    releaseReadAhead();
}

void CanvasRowCache::readAhead(QFuture<std::shared_ptr<ReadAhead>> reading)
{
    releaseReadAhead();
    m_readingAhead = std::move(reading);
}

void CanvasRowCache::releaseReadAhead()
{
    // A finished reading holds a whole copy of the space's rows: it is let go on the worker, as stale rows are. One
    // still running lets its rows go where it ends.
    if (m_readingAhead.isValid() && m_readingAhead.isFinished() && m_readingAhead.resultCount() > 0) {
        if (std::shared_ptr<ReadAhead> rows = m_readingAhead.takeResult())
            releaseRowsOnWorker(std::move(rows));
    }
    m_readingAhead = {};
}

void CanvasRowCache::takeFinishedReadAhead()
{
    if (!m_readingAhead.isValid() || !m_readingAhead.isFinished())
        return;
    std::shared_ptr<ReadAhead> rows;
    if (m_readingAhead.resultCount() > 0)
        rows = m_readingAhead.takeResult();
    m_readingAhead = {};
    if (rows && !m_rows && !m_offered)
        m_offered = std::move(rows);
    else if (rows)
        releaseRowsOnWorker(std::move(rows));
}

bool CanvasRowCache::keptAt(const std::optional<DatabaseStamp> &now)
{
    if (!now || !m_stamp)
        return false;
    if (*m_stamp == *now)
        return true;
    // Writes that touched no canvas row (a stored viewport) moved the stamp on: the rows still hold.
    if (!DatabaseStampSteps::lead(*m_db, *m_stamp, *now))
        return false;
    m_stamp = now;
    return true;
}

bool CanvasRowCache::adoptPrepared(const std::optional<DatabaseStamp> &stamp)
{
    takeFinishedReadAhead();
    // Offered rows hold at the stamp now when only noted writes (the file checks after opening) came after them;
    // never across any other write.
    if (!stamp || !m_offered || !DatabaseStampSteps::lead(*m_db, m_offered->stamp, *stamp)) {
        // Stale offered rows may hold the last copy of a large space's rows: they are let go on the worker.
        if (m_offered)
            releaseRowsOnWorker(std::move(m_offered));
        m_offered.reset();
        return false;
    }
    const std::shared_ptr<ReadAhead> prepared = std::move(m_offered);
    // The stale rows may be the last copy of a large space: they are let go on the worker.
    if (m_rows)
        releaseRowsOnWorker(std::make_shared<CanvasUndoSnapshot>(std::move(*m_rows)));
    m_cardsByGroup.reset();
    m_cardJournal.clear();
    m_cardJournalIds = 0;
    m_rows = std::move(prepared->rows);
    m_cardIndex = std::move(prepared->cardIndex);
    m_groupIndex = std::move(prepared->groupIndex);
    m_spareGroups = {};
    m_spareCards = {};
    m_stamp = stamp;
    ++m_fullReads;
    ++m_rowsVersion;
    ++m_cardsVersion;
    prepareSpares();
    return true;
}

void CanvasRowCache::prepareSpares()
{
    Q_ASSERT(m_rows);
    startSpare(m_spareGroups, m_rows->groups);
    startSpare(m_spareCards, m_rows->cards);
}

CanvasRowCache::EditWindow::EditWindow(CanvasRowCache &cache) : m_cache(cache)
{
    if (m_cache.m_depth++ == 0)
        m_cache.open();
}

CanvasRowCache::EditWindow::~EditWindow()
{
    if (--m_cache.m_depth == 0)
        m_cache.close();
}

} // namespace zelvo
