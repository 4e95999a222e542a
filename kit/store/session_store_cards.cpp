/*
 * Adds, copies, finds, removes and restyles the cards of a session, each of which points to a file
 * reference. Writing methods check that the session, cards and references they are given exist and
 * belong together before relying on them. New cards start loose, with a z-order from
 * zOrdersAboveTop unless the caller gives one; createCardReferences can then put them into a group
 * and lane. Batch lookups and updates split their id lists into slices, so that a single statement
 * does not have to bind a whole list.
 */
#include "kit/store/session_store.h"

#include "kit/base/clock.h"
#include "kit/base/ids.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/group_record.h"
#include "kit/database/session_record.h"
#include "kit/database/session_record.h"
#include "kit/store/bound_id_lists.h"
#include "kit/store/slot_item.h"
#include "kit/store/store_error.h"
#include "kit/store/z_island.h"
#include "kit/vocabulary/card_reference_placement.h"

#include <QHash>

#include <algorithm>
#include <limits>

namespace zelvo {

namespace {

constexpr qint64 kMaxOrder = std::numeric_limits<qint64>::max();

// Only builds the record; the caller inserts it. No group or slot is set, which is what makes the
// card loose.
CardRecord newLooseCard(const QString &sessionId, const QString &fileRefId, double x, double y, qint64 zOrder)
{
    CardRecord card;
    card.id = newIdentifier();
    card.sessionId = sessionId;
    card.fileRefId = fileRefId;
    card.x = x;
    card.y = y;
    card.zOrder = zOrder;
    return card;
}

bool refExists(Database &db, const QString &fileRefId)
{
    return db.fetchScalar(QStringLiteral("SELECT 1 FROM file_refs WHERE id = ?"), {fileRefId}).has_value();
}

/// The identifiers among `ids` that have a row in `table` (one of our own table names).
QSet<QString> existingIds(Database &db, const QString &table, const QStringList &ids)
{
    // The table name is joined into the text because SQL placeholders can stand for values but not
    // for identifiers. Ids without a row are simply absent from the result, so callers detect them
    // with contains.
    QSet<QString> found;
    bound_id_lists::forEachSlice(ids, [&](const QStringList &slice) {
        const SqlArguments arguments(slice.begin(), slice.end());
        const QString sql = QStringLiteral("SELECT id FROM ") + table + QStringLiteral(" WHERE id IN (")
            + sqlPlaceholders(std::size_t(slice.size())) + QStringLiteral(")");
        for (const QString &id : db.fetchTexts(sql, arguments))
            found.insert(id);
    });
    return found;
}

} // namespace

// Tells two failures apart: no such card, and a card that belongs to another session. Methods that
// act on a single card go through here, so a valid id is not enough without the right session.
CardRecord SessionStore::fetchCardInSpace(Database &db, const QString &cardId, const QString &sessionId)
{
    std::optional<CardRecord> card = CardRecord::fetchOne(db, cardId);
    if (!card)
        throw StoreError::cardNotFound(cardId);
    if (card->sessionId != sessionId)
        throw StoreError::sessionMismatch(sessionId, card->sessionId);
    return std::move(*card);
}

// The session is checked before the reference, so if both are missing the session is the one
// reported. A z-order passed in is used as it is, even if other cards already have it.
CardRecord SessionStore::addCard(const QString &sessionId, const QString &fileRefId, double x, double y,
                                 std::optional<qint64> zOrder)
{
    return m_db->write([&](Database &db) {
        requireSession(db, sessionId);
        if (!refExists(db, fileRefId))
            throw StoreError::refNotFound(fileRefId);
        qint64 z = 0;
        if (zOrder) {
            z = *zOrder;
        } else {
            z = zOrdersAboveTop(db, sessionId);
        }
        CardRecord card = newLooseCard(sessionId, fileRefId, x, y, z);
        card.insert(db);
        return card;
    });
}

std::vector<CardRecord> SessionStore::addCards(const QString &sessionId, const std::vector<CardPlacement> &placements)
{
    // An empty batch returns before a write is opened, and so also before the session is checked.
    if (placements.empty())
        return {};
    return m_db->write([&](Database &db) { return addCards(sessionId, placements, db); });
}

// Reserves a run of z-orders for the whole batch and hands it out in placement order. With three
// placements and a first value of 10, the cards get 10, 11 and 12, so later placements lie above
// earlier ones.
std::vector<CardRecord> SessionStore::addCards(const QString &sessionId, const std::vector<CardPlacement> &placements,
                                               Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::addCards", "must run inside the caller's transaction");
    if (placements.empty())
        return {};
    const qint64 firstZ = zOrdersAboveTop(db, sessionId, qint64(placements.size()));
    // One check of the space and one read of the references serve the whole batch; the first missing reference in
    // placement order is the one reported.
    requireSession(db, sessionId);
    QStringList refIds;
    refIds.reserve(qsizetype(placements.size()));
    for (const CardPlacement &placement : placements)
        refIds.append(placement.fileRefId);
    // Several placements may name the same reference. It is looked up once, but each placement
    // still gets its own card.
    refIds.removeDuplicates();
    const QSet<QString> knownRefs = existingIds(db, QStringLiteral("file_refs"), refIds);

    std::vector<CardRecord> cards;
    cards.reserve(placements.size());
    qint64 offset = 0;
    for (const CardPlacement &placement : placements) {
        // When this throws, the cards of earlier placements are already inserted in the current
        // transaction.
        if (!knownRefs.contains(placement.fileRefId))
            throw StoreError::refNotFound(placement.fileRefId);
        CardRecord card = newLooseCard(sessionId, placement.fileRefId, placement.x, placement.y, firstZ + offset++);
        card.insert(db);
        cards.push_back(std::move(card));
    }
    return cards;
}

// Makes a new card for each placement, pointing to the same file reference as its source card and
// taking over its display mode. The source itself is not changed. A card is inserted loose, then
// assigned to a group if one is named, then given its lane; a slot without a group has no effect.
std::vector<CardRecord> SessionStore::createCardReferences(const std::vector<CardReferencePlacement> &placements,
                                                           const QString &sessionId)
{
    return m_db->write([&](Database &db) {
        bool spaceChecked = false;
        QStringList newIds;
        QSet<QString> newIdSet;
        for (const CardReferencePlacement &placement : placements) {
            const CardRecord source = fetchCardInSpace(db, placement.sourceCardId, sessionId);
            // The session is the same for all placements, so one check on the first is enough.
            // With no placements it does not run at all.
            if (!spaceChecked) {
                requireSession(db, sessionId);
                spaceChecked = true;
            }
            if (!refExists(db, source.fileRefId))
                throw StoreError::refNotFound(source.fileRefId);
            CardRecord card =
                newLooseCard(sessionId, source.fileRefId, placement.x, placement.y, zOrdersAboveTop(db, sessionId));
            card.insert(db);

            if (placement.groupId) {
                assignCard(card.id, *placement.groupId, sessionId, db);
                // assignCard works on the stored row, so the local copy is read again; otherwise
                // the full update below would write the old, loose state back over the assignment.
                card = *CardRecord::fetchOne(db, card.id);
                const GroupRecord group = *GroupRecord::fetchOne(db, *placement.groupId);
                // The lane is checked for any group, but only blocks go on to store it.
                if (placement.slot && !isValidLane(group, *placement.slot))
                    throw StoreError::slotStageNotFound(*placement.slot);
                if (isBlock(group.kind)) {
                    // Last in its lane: one past the lane's largest order, not the lane's length, since lanes may
                    // have gaps and a count could tie with an existing member.
                    std::optional<qint64> largest;
                    for (const SlotItem &item : fetchSlotItems(db, group.id)) {
                        // The new card is already a member of the block by now and must not count
                        // towards its own position. Comparing isGroup as well keeps a child group
                        // from being mistaken for the card.
                        if (item.isGroup == false && item.id == card.id)
                            continue;
                        // Two empty slots compare equal, so a placement without a slot is measured
                        // against the unsorted lane.
                        if (item.slot != placement.slot)
                            continue;
                        largest = std::max(largest.value_or(item.slotOrder), item.slotOrder);
                    }
                    // Lane orders have no error of their own; running out of them is running out of order.
                    if (largest && *largest == kMaxOrder)
                        throw StoreError::zOrderExhausted(sessionId);
                    card.slot = placement.slot;
                    // A lane with orders 0 and 2 gives 3, where a count would have given 2 and
                    // tied. The first card in a lane gets 0.
                    card.slotOrder = largest ? *largest + 1 : 0;
                    // The entry time belongs to named lanes; a card in the unsorted lane has none.
                    card.slotEnteredAt = placement.slot ? std::optional(m_clock->now()) : std::nullopt;
                }
            }
            card.displayMode = source.displayMode;
            card.update(db);
            newIds.append(card.id);
            newIdSet.insert(card.id);
        }

        // Runs once, after all cards are stored, with the complete set of new ids.
        raiseZIslands({}, newIdSet, sessionId, {}, db);

        std::vector<CardRecord> stored;
        // The raise works on stored rows, so the cards are read again to return their final state,
        // in placement order.
        stored.reserve(std::size_t(newIds.size()));
        for (const QString &id : newIds)
            stored.push_back(*CardRecord::fetchOne(db, id));
        return stored;
    });
}

// A session can hold several cards for one reference, since createCardReferences makes such
// copies. This returns just one of them, and the query sets no order that decides which.
std::optional<CardRecord> SessionStore::card(const QString &sessionId, const QString &fileRefId) const
{
    return m_db->read([&](Database &db) -> std::optional<CardRecord> {
        const std::optional<Row> row =
            db.fetchOne(QStringLiteral("SELECT * FROM cards WHERE session_id = ? AND file_ref_id = ? LIMIT 1"),
                        {sessionId, fileRefId});
        if (!row)
            return std::nullopt;
        return CardRecord::fromRow(*row);
    });
}

void SessionStore::removeCard(const QString &cardId, const QString &sessionId)
{
    m_db->write([&](Database &db) {
        // The record is kept after its row is deleted, because its group id is still needed to
        // mark the summaries above it. A loose card has none to mark.
        const CardRecord card = fetchCardInSpace(db, cardId, sessionId);
        CardRecord::deleteOne(db, card.id);
        if (card.groupId)
            markSummaryStaleUpward(db, *card.groupId);
    });
}

// Ids with no card are skipped silently, while a card of another session stops the call. The
// caller therefore cannot tell from a normal return that every id was found.
void SessionStore::setCardsDisplayMode(const QStringList &cardIds, CardRecord::DisplayMode mode,
                                       const QString &sessionId)
{
    m_db->write([&](Database &db) {
        // The spaces of all named cards in one read; a card of another space refuses the call before any write.
        QHash<QString, QString> spaceOf;
        bound_id_lists::forEachSlice(cardIds, [&](const QStringList &slice) {
            const SqlArguments arguments(slice.begin(), slice.end());
            for (const Row &row : db.fetchAll(QStringLiteral("SELECT id, session_id FROM cards WHERE id IN (")
                                                  + sqlPlaceholders(std::size_t(slice.size())) + QStringLiteral(")"),
                                              arguments))
                spaceOf.insert(row.text(u"id"), row.text(u"session_id"));
        });
        QStringList known;
        // Walks the caller's list, not the hash, so the first foreign card in the given order is
        // the one reported.
        for (const QString &id : cardIds) {
            const auto space = spaceOf.constFind(id);
            if (space == spaceOf.constEnd())
                continue;
            if (*space != sessionId)
                throw StoreError::sessionMismatch(sessionId, *space);
            known.append(id);
        }
        known.removeDuplicates();
        const QString rawMode = cardDisplayModeRawValue(mode);
        bound_id_lists::forEachSlice(known, [&](const QStringList &slice) {
            // Arguments bind by position: the mode fills the placeholder in SET, and the ids of
            // the slice follow for the IN list.
            SqlArguments arguments{rawMode};
            arguments.insert(arguments.end(), slice.begin(), slice.end());
            db.execute(QStringLiteral("UPDATE cards SET display_mode = ? WHERE id IN (")
                           + sqlPlaceholders(std::size_t(slice.size())) + QStringLiteral(")"),
                       arguments);
        });
    });
}

} // namespace zelvo
