/*
 * Reads the cards, groups, file references and analysis results of spaces without changing them. A
 * read by space either returns the whole list or hands rows to a callback one at a time, and both
 * forms share the same SQL text so that they agree. Reads by id split the list into slices, run
 * one query per slice with one bound argument per id, and merge the results inside a single read
 * call. Ids that match nothing are simply absent from the result.
 */
#include "kit/store/session_store.h"

#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/database/record_persistence.h"
#include "kit/database/stored_json.h"
#include "kit/database/understanding_record.h"
#include "kit/store/bound_id_lists.h"
#include "kit/store/space_row_reads.h"
#include "kit/store/understanding_facts.h"


namespace zelvo {

namespace {

// Builds the parenthesised placeholder list for an IN clause. The same slice must also be bound as
// the arguments, or the placeholders and values no longer match in number.
QString inList(const QStringList &slice)
{
    return QStringLiteral("(") + sqlPlaceholders(std::size_t(slice.size())) + QStringLiteral(")");
}

// Both lists come in the order the rows were written (by row id), so that every full read of a space agrees.
const QString kSpaceCardsSql = QStringLiteral("SELECT * FROM cards WHERE session_id = ? ORDER BY rowid");
const QString kSpaceGroupsSql = QStringLiteral("SELECT * FROM groups WHERE session_id = ? ORDER BY rowid");
// The IN subquery tests membership, so a file that sits on two cards of the space still yields one
// row. No order is requested, unlike for cards and groups.
const QString kSpaceRefsSql =
    QStringLiteral("SELECT * FROM file_refs WHERE id IN (SELECT file_ref_id FROM cards WHERE session_id = ?)");

/// Every row of `sql` decoded as `Record` and handed to `onRecord` before the next row is stepped; the first row
/// that does not decode fails the read, as `fetchRecords` does.
template<typename Record>
void eachRecord(DatabaseQueue &queue, const QString &sql, const QString &sessionId,
                const std::function<void(Record &&)> &onRecord)
{
    // An empty std::function would throw on the first row, so callers must pass a real callback.
    Q_ASSERT(onRecord);
    queue.read([&](Database &db) {
        // The callback runs while the read is still open, so its running time adds to that of the
        // read. Each record is a temporary that the callback may move from.
        db.fetchEach(sql, SqlArguments{sessionId}, [&](const Row &row) { onRecord(Record::fromRow(row)); });
    });
}

} // namespace

// Holds every card of the space in memory at once; forEachSpaceCard gives the same rows in the
// same order without building the vector.
std::vector<CardRecord> SessionStore::cards(const QString &sessionId) const
{
    return m_db->read(
        [&](Database &db) { return fetchRecords<CardRecord>(db, kSpaceCardsSql, SqlArguments{sessionId}); });
}

std::vector<GroupRecord> SessionStore::groups(const QString &sessionId) const
{
    return m_db->read(
        [&](Database &db) { return fetchRecords<GroupRecord>(db, kSpaceGroupsSql, SqlArguments{sessionId}); });
}

std::vector<FileRefRecord> SessionStore::refsForCards(const QString &sessionId) const
{
    return m_db->read(
        [&](Database &db) { return fetchRecords<FileRefRecord>(db, kSpaceRefsSql, SqlArguments{sessionId}); });
}

// Lets a caller learn the size first, for example to reserve room before forEachSpaceCard. Cards
// with trashed files are included here, unlike in visibleCardCount.
qsizetype spaceCardCount(DatabaseQueue &db, const QString &sessionId)
{
    return db.read([&](Database &database) {
        const std::optional<SqlValue> count =
            database.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM cards WHERE session_id = ?"), {sessionId});
        return count ? qsizetype(count->toInt64()) : qsizetype(0);
    });
}

void forEachSpaceCard(DatabaseQueue &db, const QString &sessionId, const std::function<void(CardRecord &&)> &onCard)
{
    eachRecord<CardRecord>(db, kSpaceCardsSql, sessionId, onCard);
}

void forEachSpaceGroup(DatabaseQueue &db, const QString &sessionId, const std::function<void(GroupRecord &&)> &onGroup)
{
    eachRecord<GroupRecord>(db, kSpaceGroupsSql, sessionId, onGroup);
}

void forEachSpaceRef(DatabaseQueue &db, const QString &sessionId, const std::function<void(FileRefRecord &&)> &onRef)
{
    eachRecord<FileRefRecord>(db, kSpaceRefsSql, sessionId, onRef);
}

// Records come back grouped by slice and in whatever order SQLite yields them, not in the order of
// `ids`. Unknown ids are skipped, so the result can be shorter than the input and must be matched
// by id, not by position.
std::vector<FileRefRecord> SessionStore::refs(const QStringList &ids) const
{
    if (ids.isEmpty())
        return {};
    return m_db->read([&](Database &db) {
        std::vector<FileRefRecord> records;
        // Slices must not share an id, or a reference would come back twice.
        QStringList distinct = ids;
        distinct.removeDuplicates();
        bound_id_lists::forEachSlice(distinct, [&](const QStringList &slice) {
            std::vector<FileRefRecord> part = fetchRecords<FileRefRecord>(
                db, QStringLiteral("SELECT * FROM file_refs WHERE id IN ") + inList(slice),
                SqlArguments(slice.begin(), slice.end()));
            std::move(part.begin(), part.end(), std::back_inserter(records));
        });
        return records;
    });
}

QSet<QString> SessionStore::cardFileRefIds(const QString &sessionId) const
{
    return m_db->read([&](Database &db) {
        const QStringList ids =
            db.fetchTexts(QStringLiteral("SELECT DISTINCT file_ref_id FROM cards WHERE session_id = ?"), {sessionId});
        return QSet<QString>(ids.begin(), ids.end());
    });
}

// Counts cards, not files: a file on two cards of the space adds 2. The inner join drops cards
// without a reference row, and a NULL status is not counted either, because NULL <> 'trashed' is
// not true in SQL.
qint64 SessionStore::visibleCardCount(const QString &sessionId) const
{
    return m_db->read([&](Database &db) -> qint64 {
        const std::optional<SqlValue> value =
            db.fetchScalar(QStringLiteral("SELECT COUNT(*) FROM cards c JOIN file_refs f ON f.id = c.file_ref_id\n"
                                          "WHERE c.session_id = ? AND f.status <> 'trashed'"),
                           {sessionId});
        return value && !value->isNull() ? value->toInt64() : 0;
    });
}

// Tells in how many spaces each file has a card. A file with two cards in one space and one card
// in another counts 2, thanks to COUNT(DISTINCT session_id). A file without cards has no group in
// the query and so no key in the hash, rather than a zero.
QHash<QString, qint64> SessionStore::spaceCounts(const QStringList &fileRefIds) const
{
    if (fileRefIds.isEmpty())
        return {};
    return m_db->read([&](Database &db) {
        QHash<QString, qint64> counts;
        // Each id is counted in one slice only, so the per-slice counts are the whole counts.
        QStringList distinct = fileRefIds;
        distinct.removeDuplicates();
        bound_id_lists::forEachSlice(distinct, [&](const QStringList &slice) {
            const std::vector<Row> rows = db.fetchAll(
                QStringLiteral("SELECT file_ref_id, COUNT(DISTINCT session_id) AS n\nFROM cards WHERE file_ref_id IN ")
                    + inList(slice) + QStringLiteral("\nGROUP BY file_ref_id"),
                SqlArguments(slice.begin(), slice.end()));
            for (const Row &row : rows)
                counts.insert(row.text(u"file_ref_id"), row.int64(u"n"));
        });
        return counts;
    });
}

// Streams the same counts as spaceCounts, but leaves removing duplicates to the caller. An id
// repeated across two slices would be reported twice, each time with its full count, so a caller
// that adds the numbers up would get too much.
void forEachSpaceCount(DatabaseQueue &db, const QStringList &distinctFileRefIds,
                       const std::function<void(const QString &fileRefId, qint64 spaces)> &onCount)
{
    Q_ASSERT(onCount);
    if (distinctFileRefIds.isEmpty())
        return;
    db.read([&](Database &database) {
        bound_id_lists::forEachSlice(distinctFileRefIds, [&](const QStringList &slice) {
            database.fetchEach(
                QStringLiteral("SELECT file_ref_id, COUNT(DISTINCT session_id) AS n\nFROM cards WHERE file_ref_id IN ")
                    + inList(slice) + QStringLiteral("\nGROUP BY file_ref_id"),
                SqlArguments(slice.begin(), slice.end()),
                [&](const Row &row) { onCount(row.text(u"file_ref_id"), row.int64(u"n")); });
        });
    });
}

// Duplicate ids need no filtering here: a record fetched again from another slice lands on the
// same hash key and replaces its equal.
QHash<QString, UnderstandingRecord> SessionStore::understandings(const QStringList &fileRefIds) const
{
    if (fileRefIds.isEmpty())
        return {};
    return m_db->read([&](Database &db) {
        QHash<QString, UnderstandingRecord> records;
        bound_id_lists::forEachSlice(fileRefIds, [&](const QStringList &slice) {
            for (UnderstandingRecord &record : fetchRecords<UnderstandingRecord>(
                     db, QStringLiteral("SELECT * FROM understanding WHERE file_ref_id IN ") + inList(slice),
                     SqlArguments(slice.begin(), slice.end())))
                records.insert(record.fileRefId, std::move(record));
        });
        return records;
    });
}

// Reads just the columns that make up the facts, not whole records. For a stale row with purpose
// "invoice" and note "pay soon", the result holds the note alone; once the row is no longer stale,
// both appear.
QHash<QString, UnderstandingFacts> SessionStore::understandingFacts(const QStringList &fileRefIds) const
{
    if (fileRefIds.isEmpty())
        return {};
    return m_db->read([&](Database &db) {
        QHash<QString, UnderstandingFacts> facts;
        bound_id_lists::forEachSlice(fileRefIds, [&](const QStringList &slice) {
            const std::vector<Row> rows = db.fetchAll(
                QStringLiteral("SELECT file_ref_id, purpose, topic, entities, ai_summary, tags, note, content_stale\n"
                               "FROM understanding WHERE file_ref_id IN ")
                    + inList(slice),
                SqlArguments(slice.begin(), slice.end()));
            for (const Row &row : rows) {
                // While the file is newer than its analysis only the user's own columns count.
                const bool stale = row.optionalBoolean(u"content_stale").value_or(false);
                // Every analysis column has to go through this helper; one read directly from the
                // row would let outdated text through.
                const auto aiText = [&](QStringView column) {
                    return stale ? std::nullopt : row.optionalText(column);
                };
                const std::optional<QString> purpose = aiText(u"purpose");
                const std::optional<QString> topic = aiText(u"topic");
                const std::optional<QString> summary = aiText(u"ai_summary");
                const std::optional<QString> entities = aiText(u"entities");
                const std::optional<QString> tags = row.optionalText(u"tags");
                const std::optional<QString> note = row.optionalText(u"note");
                // A row in which all five of these values are absent gets no entry, so a missing
                // key can mean either no row or nothing to tell.
                if (!purpose && !topic && !summary && !tags && !note)
                    continue;
                facts.insert(row.text(u"file_ref_id"),
                             UnderstandingFacts{purpose, topic.value_or(QString()), parseStoredStringList(entities), summary,
                                                parseStoredStringList(tags), note});
            }
        });
        return facts;
    });
}

} // namespace zelvo
