/*
 * Keeps the links between pairs of files as rows of the associations table. Creating and editing
 * run inside a write of the shared database queue, lookups inside a read, and the store itself
 * holds no state but that queue. A pair is matched in both directions by one helper, which serves
 * the duplicate check during creation as well as the public lookup. Labels pass through one
 * cleaning step on creation and on editing, while restoring a record skips the cleaning and the
 * checks.
 */
#include "kit/relations/association_store.h"

#include "kit/base/ids.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/record_persistence.h"

#include <cassert>

namespace zelvo {

namespace {

/// A stored label is never empty: trimmed, and blank becomes none.
std::optional<QString> cleanLabel(const std::optional<QString> &label)
{
    if (!label)
        return std::nullopt;
    const QString trimmed = label->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

// The leading space matters, since this is appended directly to a WHERE clause. The id settles
// equal creation times, so the order stays the same from call to call.
const QString kOrder = QStringLiteral(" ORDER BY created_at, id");

} // namespace

AssociationStore::StoreError::StoreError(Case errorCase, QString existingId)
    : m_case(errorCase)
    , m_existingId(std::move(existingId))
{
    // The message is built from the case and the id, so both members must be initialised before
    // this runs.
    setMessage(description());
}

QString AssociationStore::StoreError::description() const
{
    switch (m_case) {
    case Case::SelfLink:
        return QStringLiteral("selfLink");
    case Case::DuplicatePair:
        return QStringLiteral("duplicatePair(existingId: \"%1\")").arg(m_existingId);
    }
    // Reached only by a value outside the enumeration; leaving out a default lets the compiler
    // warn when a new case is not handled.
    return {};
}

AssociationStore::AssociationStore(std::shared_ptr<DatabaseQueue> db)
    : m_db(std::move(db))
{
    assert(m_db);
}

// Takes the open database rather than the queue, so that create can call it inside its own write.
// The arguments follow the placeholders: for files x and y they are x, y, then y, x, which finds
// the link whichever way it was drawn.
std::optional<AssociationRecord> AssociationStore::fetchPair(Database &db, const QString &sessionId,
                                                             const QString &a, const QString &b)
{
    const std::vector<AssociationRecord> found = fetchRecords<AssociationRecord>(
        db,
        QStringLiteral("SELECT * FROM associations WHERE session_id = ? AND "
                       "((from_ref_id = ? AND to_ref_id = ?) OR (from_ref_id = ? AND to_ref_id = ?)) LIMIT 1"),
        SqlArguments{sessionId, a, b, b, a});
    if (found.empty())
        return std::nullopt;
    return found.front();
}

AssociationRecord AssociationStore::create(const QString &sessionId, const QString &fromRefId,
                                           const QString &toRefId, const std::optional<QString> &label,
                                           AssociationRecord::Direction direction, const QString &createdBy,
                                           const QDateTime &now) const
{
    // Tested before the transaction because it needs no stored data.
    if (fromRefId == toRefId)
        throw StoreError::selfLink();
    // Lookup and insert share one write transaction, so two creations of one pair give one link.
    return m_db->write([&](Database &db) {
        // The thrown error carries the id of the link already there, so a caller can lead the user
        // to it.
        if (const std::optional<AssociationRecord> existing = fetchPair(db, sessionId, fromRefId, toRefId))
            throw StoreError::duplicatePair(existing->id);
        AssociationRecord record;
        record.id = newIdentifier();
        record.sessionId = sessionId;
        record.fromRefId = fromRefId;
        record.toRefId = toRefId;
        record.label = cleanLabel(label);
        record.direction = direction;
        record.createdBy = createdBy;
        record.createdAt = now;
        record.insert(db);
        // This is the record as built here, not read back, with the new id and the cleaned label.
        return record;
    });
}

// Keeps the record's own id, creation time and label, and does not look for an existing pair
// first, so a conflict shows only when the insert fails.
void AssociationStore::restore(const AssociationRecord &record) const
{
    m_db->write([&](Database &db) { record.insert(db); });
}

// A blank label clears the stored one. The result is false when no link has this id; the count is
// read in the same write, before another statement can replace it.
bool AssociationStore::setLabel(const QString &id, const std::optional<QString> &label) const
{
    return m_db->write([&](Database &db) {
        db.execute(QStringLiteral("UPDATE associations SET label = ? WHERE id = ?"),
                   SqlArguments{cleanLabel(label), id});
        return db.changesCount() > 0;
    });
}

bool AssociationStore::setDirection(const QString &id, AssociationRecord::Direction direction) const
{
    return m_db->write([&](Database &db) {
        db.execute(QStringLiteral("UPDATE associations SET direction = ? WHERE id = ?"),
                   SqlArguments{associationDirectionRawValue(direction), id});
        return db.changesCount() > 0;
    });
}

bool AssociationStore::remove(const QString &id) const
{
    return m_db->write([&](Database &db) {
        db.execute(QStringLiteral("DELETE FROM associations WHERE id = ?"), SqlArguments{id});
        return db.changesCount() > 0;
    });
}

std::optional<AssociationRecord> AssociationStore::association(const QString &id) const
{
    return m_db->read([&](Database &db) { return AssociationRecord::fetchOne(db, id); });
}

std::vector<AssociationRecord> AssociationStore::associations(const QString &sessionId) const
{
    return m_db->read([&](Database &db) {
        return fetchRecords<AssociationRecord>(
            db, QStringLiteral("SELECT * FROM associations WHERE session_id = ?") + kOrder, SqlArguments{sessionId});
    });
}

std::vector<AssociationRecord> AssociationStore::associationsWithRef(const QString &refId,
                                                                    const QString &sessionId) const
{
    return m_db->read([&](Database &db) {
        return fetchRecords<AssociationRecord>(
            db,
            QStringLiteral("SELECT * FROM associations WHERE session_id = ? AND (from_ref_id = ? OR to_ref_id = ?)")
                + kOrder,
            SqlArguments{sessionId, refId, refId});
    });
}

std::optional<AssociationRecord> AssociationStore::associationBetween(const QString &a, const QString &b,
                                                               const QString &sessionId) const
{
    return m_db->read([&](Database &db) { return fetchPair(db, sessionId, a, b); });
}

} // namespace zelvo
