/*
 * Hands out z-orders at the top of a space's stack. The stack consists of islands: top-level
 * groups and loose cards, which share one range of numbers although they live in two tables. New
 * cards are numbered directly above the highest island, while a raise first gathers and sorts its
 * islands, then numbers them above the highest island that stays put. The methods that hand out
 * numbers need the caller's transaction, because a number is free only until another write takes
 * it.
 */
#include "kit/store/session_store.h"

#include "kit/base/ids.h"

#include "kit/canvas_model/text_order.h"
#include "kit/database/database.h"
#include "kit/database/session_record.h"
#include "kit/store/island_writes.h"
#include "kit/store/store_error.h"
#include "kit/store/z_island.h"

#include <algorithm>
#include <limits>

namespace zelvo {

namespace {

// Gives a set a fixed order, so that errors and the bound arguments of a statement do not change
// from run to run.
QStringList sortedIds(const QSet<QString> &ids)
{
    QStringList sorted(ids.begin(), ids.end());
    std::sort(sorted.begin(), sorted.end(), codePointLess);
    return sorted;
}

// Fetches by id alone and compares the space afterwards, so a missing group and a group of another
// space raise different errors.
GroupRecord groupOfSpace(Database &db, const QString &groupId, const QString &sessionId)
{
    std::optional<GroupRecord> group = GroupRecord::fetchOne(db, groupId);
    if (!group)
        throw SessionStore::StoreError::groupNotFound(groupId);
    if (group->sessionId != sessionId)
        throw SessionStore::StoreError::sessionMismatch(sessionId, group->sessionId);
    return std::move(*group);
}

} // namespace

// Returns the first of count consecutive free values: with the top at 7 and a count of 3 it
// returns 8, and the caller may use 8, 9 and 10.
qint64 SessionStore::zOrdersAboveTop(Database &db, const QString &sessionId, qint64 count)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::zOrdersAboveTop", "must run inside the caller's transaction");
    const qint64 top = globalTopZOrder(db, sessionId);
    // Written as a subtraction because top + count could itself overflow, which is undefined for
    // signed integers.
    if (count > 0 && top > std::numeric_limits<qint64>::max() - count)
        throw StoreError::zOrderExhausted(sessionId);
    return top + 1;
}

// Builds the records in memory and inserts nothing. The caller has to store them in the same
// transaction, or their z-orders may be taken by then.
std::vector<CardRecord> SessionStore::cardsStackedAboveTop(Database &db, const QString &sessionId,
                                                           const std::vector<QString> &fileRefIds,
                                                           const QList<QPointF> &positions, QPointF origin)
{
    Q_ASSERT_X(positions.size() == qsizetype(fileRefIds.size()), "SessionStore::cardsStackedAboveTop",
               "one position per reference");
    // The top of the stack is read once; each card then lies above the one before it.
    const qint64 firstZ = zOrdersAboveTop(db, sessionId, qint64(fileRefIds.size()));
    std::vector<CardRecord> cards(fileRefIds.size());
    for (size_t i = 0; i < cards.size(); ++i) {
        CardRecord &card = cards[i];
        card.id = newIdentifier();
        card.sessionId = sessionId;
        card.fileRefId = fileRefIds[i];
        // Positions are offsets from the origin: (20, 0) with an origin of (100, 50) gives (120,
        // 50).
        card.x = origin.x() + positions.at(qsizetype(i)).x();
        card.y = origin.y() + positions.at(qsizetype(i)).y();
        card.zOrder = firstZ + qint64(i);
    }
    return cards;
}

// Finds the highest z-order among the islands of a space, leaving out the excluded ones. Child
// groups and cards inside groups do not count, since their island is represented by its top-level
// group.
qint64 SessionStore::globalTopZOrder(Database &db, const QString &sessionId,
                                     const QSet<QString> &excludingLooseCardIds,
                                     const QSet<QString> &excludingRootGroupIds)
{
    // Each kind of island takes its own maximum: the loose cards' one is then read from the end of the index on
    // cards by space, group and z-order instead of from every loose card of the space.
    SqlArguments arguments{sessionId};
    QString sql = QStringLiteral("SELECT MAX(top) FROM (\n"
                                 "    SELECT MAX(z_order) AS top FROM groups\n"
                                 "    WHERE session_id = ? AND parent_id IS NULL");
    sql += island_writes::notInClause(QStringLiteral("id"), sortedIds(excludingRootGroupIds), arguments);
    sql += QStringLiteral("\n    UNION ALL\n"
                          "    SELECT MAX(z_order) FROM cards\n"
                          "    WHERE session_id = ? AND group_id IS NULL");
    // Arguments are bound by position, so they must be added in the order of the placeholders:
    // space, group ids, space again, card ids.
    arguments.emplace_back(sessionId);
    sql += island_writes::notInClause(QStringLiteral("id"), sortedIds(excludingLooseCardIds), arguments);
    sql += QStringLiteral("\n)");
    const std::optional<SqlValue> top = db.fetchScalar(sql, arguments);
    // MAX over no rows yields NULL, so a space with no island left to count has its top at 0 and
    // the next free value is 1.
    return top && !top->isNull() ? top->toInt64() : 0;
}

// Lifts islands above all others while keeping an order among themselves. A child group or a
// grouped card raises its whole top-level group. Islands at 3 and 9, raised over a remaining top
// of 12 with default keys that follow their z-orders, become 13 and 14.
void SessionStore::raiseZIslands(const QSet<QString> &groupIds, const QSet<QString> &cardIds,
                                 const QString &sessionId,
                                 const QHash<ZIslandTarget, ZIslandVisualOrderKey> &preferredOrder, Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::raiseZIslands", "must run inside the caller's transaction");
    fetchSession(db, sessionId);

    // Groups are read once each; the named cards with one statement, since a raise may name every card of a space.
    QHash<QString, GroupRecord> groupCache;
    // Returns a copy, because a later insert may rehash the cache and move its entries.
    const auto groupOf = [&](const QString &groupId) -> GroupRecord {
        if (const auto cached = groupCache.constFind(groupId); cached != groupCache.cend())
            return *cached;
        return *groupCache.insert(groupId, groupOfSpace(db, groupId, sessionId));
    };

    struct Keyed
    {
        ZIslandTarget target;
        ZIslandVisualOrderKey key;
    };
    std::vector<Keyed> keyed;
    QSet<ZIslandTarget> seen;
    // Several cards of one group lead to the same target; the first one enters it and the rest are
    // dropped, so an island takes up one z-order. A preferred key replaces the default one.
    const auto addTarget = [&](const ZIslandTarget &target, const ZIslandVisualOrderKey &defaultKey) {
        if (seen.contains(target))
            return;
        seen.insert(target);
        const auto preferred = preferredOrder.constFind(target);
        keyed.push_back({target, preferred != preferredOrder.cend() ? *preferred : defaultKey});
    };
    const auto addGroupIsland = [&](const GroupRecord &group) {
        // One step up is enough, as the parent is taken to be the top-level group.
        const GroupRecord root = group.parentId ? groupOf(*group.parentId) : group;
        addTarget(ZIslandTarget::group(root.id), ZIslandVisualOrderKey::forGroup(root.id, root.zOrder));
    };

    // Ids in text order, so that the first bad id reported does not depend on hashing.
    for (const QString &groupId : sortedIds(groupIds))
        addGroupIsland(groupOf(groupId));

    const QStringList cardIdList = sortedIds(cardIds);
    QHash<QString, Row> cardRows;
    if (!cardIdList.isEmpty()) {
        SqlArguments arguments;
        // WHERE 1 holds for every row, so the id condition can simply be appended to it.
        const QString clause = island_writes::inClause(QStringLiteral("id"), cardIdList, arguments);
        for (Row &row : db.fetchAll(QStringLiteral("SELECT id, session_id, group_id, z_order FROM cards WHERE 1")
                                        + clause,
                                    arguments))
            cardRows.insert(row.text(u"id"), std::move(row));
    }
    for (const QString &cardId : cardIdList) {
        const auto row = cardRows.constFind(cardId);
        if (row == cardRows.cend())
            continue; // a card that no longer exists is passed over
        const QString cardSession = row->text(u"session_id");
        if (cardSession != sessionId)
            throw StoreError::sessionMismatch(sessionId, cardSession);
        if (const std::optional<QString> groupId = row->optionalText(u"group_id"))
            addGroupIsland(groupOf(*groupId));
        else
            addTarget(ZIslandTarget::card(cardId), ZIslandVisualOrderKey::forLooseCard(cardId, row->int64(u"z_order")));
    }

    // Being stable, the sort leaves islands with equal keys in the order they were added: groups
    // by id first, then cards by id.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return a.key < b.key; });
    if (keyed.empty())
        return;

    // The raised islands are left out of the top, so raising the topmost one again does not push
    // numbers up: an island at 5 over others at 4 gets 5 once more.
    QSet<QString> raisedCards;
    QSet<QString> raisedRoots;
    for (const Keyed &entry : keyed)
        (entry.target.kind == ZIslandTarget::Kind::Group ? raisedRoots : raisedCards).insert(entry.target.id);
    const qint64 top = globalTopZOrder(db, sessionId, raisedCards, raisedRoots);
    // Room for the whole batch is checked here, before the first z-order is written.
    if (top > std::numeric_limits<qint64>::max() - qint64(keyed.size()))
        throw StoreError::zOrderExhausted(sessionId);

    std::vector<island_writes::ZAssignment> cards;
    std::vector<island_writes::ZAssignment> roots;
    // One counter runs through both lists, so the sorted order holds across the two tables: card,
    // group, card over a top of 12 gives the cards 13 and 15 and the group 14.
    qint64 z = top;
    for (const Keyed &entry : keyed)
        (entry.target.kind == ZIslandTarget::Kind::Group ? roots : cards).emplace_back(entry.target.id, ++z);
    island_writes::setGroupIslandZOrders(db, sessionId, roots);
    island_writes::setCardZOrders(db, sessionId, cards);
}

} // namespace zelvo
