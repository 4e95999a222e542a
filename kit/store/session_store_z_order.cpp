/*
 * Reads and sets the stacking order of groups and cards. A group takes part through its top-level
 * group, so a call that names a child acts on the parent's whole island. The methods without a
 * Database parameter open the read or write themselves, and some just pass it to the overload that
 * does the work. Rows are checked against the given space before they are changed.
 */
#include "kit/store/session_store.h"

#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/database/group_record.h"
#include "kit/store/bound_id_lists.h"
#include "kit/store/store_error.h"
#include "kit/store/z_island.h"

#include <QHash>

#include <algorithm>
#include <tuple>

namespace zelvo {

// The shared way to load a group that must belong to the space: it either returns a matching
// record or throws, so callers need no test of their own.
GroupRecord SessionStore::fetchGroupInSpace(Database &db, const QString &groupId, const QString &sessionId)
{
    std::optional<GroupRecord> group = GroupRecord::fetchOne(db, groupId);
    if (!group)
        throw StoreError::groupNotFound(groupId);
    if (group->sessionId != sessionId)
        throw StoreError::sessionMismatch(sessionId, group->sessionId);
    return std::move(*group);
}

// Tells whether the island of this group lies on top of the space. A child group gets the answer
// for its parent.
bool SessionStore::isTopZIsland(const QString &groupId, const QString &sessionId) const
{
    return m_db->read([&](Database &db) {
        const GroupRecord group = fetchGroupInSpace(db, groupId, sessionId);
        const QString root = group.parentId.value_or(group.id);

        // Only the topmost island matters: the largest (z, island key) over top-level groups and loose cards. At
        // equal z a card ("1:…") lies above a group ("0:…"), and among one kind the larger id lies higher.
        struct Island
        {
            bool isCard;
            QString id;
            qint64 z;
        };
        std::optional<Island> top;
        const auto consider = [&](bool isCard, const Row &row) {
            Island island{isCard, row.text(u"id"), row.int64(u"z_order")};
            // Compares z first, then kind, where false sorts below true, then id. With a group and
            // a loose card both at 5, the card is on top and the result for that group is false.
            if (!top || std::tie(island.z, island.isCard, island.id) > std::tie(top->z, top->isCard, top->id))
                top = std::move(island);
        };
        for (const Row &row : db.fetchAll(
                 QStringLiteral("SELECT id, z_order FROM groups WHERE session_id = ? AND parent_id IS NULL"),
                 {sessionId}))
            consider(false, row);
        for (const Row &row :
             db.fetchAll(QStringLiteral("SELECT id, z_order FROM cards WHERE session_id = ? AND group_id IS NULL"),
                         {sessionId}))
            consider(true, row);
        return top && !top->isCard && top->id == root;
    });
}

// Passes no preferred order, so each island is sorted by its default key, which is built from its
// id and current z-order.
void SessionStore::raiseZIslands(const QSet<QString> &groupIds, const QSet<QString> &cardIds,
                                 const QString &sessionId)
{
    m_db->write([&](Database &db) { raiseZIslands(groupIds, cardIds, sessionId, {}, db); });
}

// Gives the top-level group and all its direct children the same z-order. The value is stored as
// given, with no regard to other islands that may have it already.
void SessionStore::setGroupZOrder(const QString &groupId, qint64 zOrder, const QString &sessionId)
{
    m_db->write([&](Database &db) {
        const GroupRecord group = fetchGroupInSpace(db, groupId, sessionId);
        const QString rootId = group.parentId.value_or(group.id);
        // The result is dropped; the call makes sure that the parent exists and lies in the same
        // space before anything is written.
        if (rootId != group.id)
            fetchGroupInSpace(db, rootId, sessionId);
        db.execute(QStringLiteral("UPDATE groups SET z_order = :z\n"
                                  "WHERE session_id = :sid AND (id = :root OR parent_id = :root)"),
                   SqlNamedArguments{{QStringLiteral(":z"), zOrder},
                                     {QStringLiteral(":sid"), sessionId},
                                     {QStringLiteral(":root"), rootId}});
    });
}

// Stores the given z-orders as they are. Cards that do not exist are passed over, while one card
// of another space stops the whole call.
void SessionStore::setCardZOrders(const std::vector<CardZOrder> &values, const QString &sessionId)
{
    if (values.empty())
        return;
    m_db->write([&](Database &db) {
        // The spaces of all named cards in one read; a card of another space refuses the call before any write.
        QStringList ids;
        ids.reserve(qsizetype(values.size()));
        for (const CardZOrder &value : values)
            ids.append(value.cardId);
        // Affects the lookup only; values keeps its repeated entries for the writing loop.
        ids.removeDuplicates();
        QHash<QString, QString> spaceOf;
        // Working in slices limits the number of placeholders in one statement, however many cards
        // are named. The results of all slices end up in one map.
        bound_id_lists::forEachSlice(ids, [&](const QStringList &slice) {
            for (const Row &row : db.fetchAll(QStringLiteral("SELECT id, session_id FROM cards WHERE id IN (")
                                                  + sqlPlaceholders(std::size_t(slice.size())) + QStringLiteral(")"),
                                              SqlArguments(slice.begin(), slice.end())))
                spaceOf.insert(row.text(u"id"), row.text(u"session_id"));
        });
        for (const CardZOrder &value : values) {
            const auto space = spaceOf.constFind(value.cardId);
            // A card missing from the map does not exist, which is not an error here; the loop
            // below skips it.
            if (space != spaceOf.constEnd() && *space != sessionId)
                throw StoreError::sessionMismatch(sessionId, *space);
        }
        // In list order, so that a card named twice keeps its last value.
        for (const CardZOrder &value : values) {
            if (spaceOf.contains(value.cardId))
                db.execute(QStringLiteral("UPDATE cards SET z_order = ? WHERE id = ?"), {value.zOrder, value.cardId});
        }
    });
}

// Sets place and z-order together. Just these three columns are written, so the card's group stays
// as it is.
void SessionStore::updateCardPosition(const QString &cardId, double x, double y, qint64 zOrder,
                                      const QString &sessionId)
{
    m_db->write([&](Database &db) {
        CardRecord card = fetchCardInSpace(db, cardId, sessionId);
        card.x = x;
        card.y = y;
        card.zOrder = zOrder;
        card.update(db, {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z_order")});
    });
}

// Opens the write and leaves the work to the overload that takes a Database, which callers already
// inside a write can use directly.
void SessionStore::ungroupCardsPreservingGlobalOrder(const QStringList &cardIds, const QString &sessionId)
{
    m_db->write([&](Database &db) { ungroupCardsPreservingGlobalOrder(cardIds, sessionId, db); });
}

} // namespace zelvo
