#include "kit/store/session_store.h"

#include "kit/canvas_model/text_order.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/session_record.h"
#include "kit/store/island_writes.h"
#include "kit/store/store_error.h"

#include <algorithm>
#include <limits>

namespace zelvo {

namespace {

using GroupsById = QHash<QString, GroupRecord>;

GroupsById groupsOfSpace(Database &db, const QString &sessionId)
{
    GroupsById groups;
    for (const Row &row : db.fetchAll(QStringLiteral("SELECT * FROM groups WHERE session_id = ?"), {sessionId})) {
        GroupRecord group = GroupRecord::fromRow(row);
        const QString id = group.id;
        groups.insert(id, std::move(group));
    }
    return groups;
}

/// The space's groups that hold the cards directly, and the parents of those: what the stacking of cards leaving their
/// groups looks at, read without the space's other groups.
GroupsById groupsHoldingCards(Database &db, const QString &sessionId, const std::vector<CardRecord> &cards)
{
    QSet<QString> holding;
    for (const CardRecord &card : cards) {
        if (card.groupId)
            holding.insert(*card.groupId);
    }
    return island_writes::groupsWithParents(db, sessionId, holding);
}

/// The distinct groups the cards were directly in, in text order.
QStringList previousGroups(const std::vector<std::pair<CardRecord, QString>> &listed)
{
    QStringList groups;
    for (const auto &entry : listed)
        groups.append(*entry.first.groupId);
    std::sort(groups.begin(), groups.end(), codePointLess);
    groups.erase(std::unique(groups.begin(), groups.end()), groups.end());
    return groups;
}

void compactIfBlock(Database &db, const QString &groupId)
{
    const std::optional<SqlValue> kind =
        db.fetchScalar(QStringLiteral("SELECT kind FROM groups WHERE id = ?"), {groupId});
    if (!kind)
        return;
    const std::optional<GroupRecord::Kind> parsed =
        kind->isNull() ? GroupRecord::Kind::Plain : groupKindFromRawValue(kind->toText());
    if (parsed && isBlock(*parsed))
        SessionStore::compactSlotOrders(db, groupId);
}

} // namespace

void SessionStore::markSummaryStaleUpward(Database &db, const QString &groupId)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::markSummaryStaleUpward", "must run inside the caller's transaction");
    QSet<QString> visited;
    std::optional<QString> current = groupId;
    while (current && !visited.contains(*current)) {
        visited.insert(*current);
        const std::optional<Row> row =
            db.fetchOne(QStringLiteral("SELECT parent_id, summary_stale FROM groups WHERE id = ?"), {*current});
        if (!row)
            return;
        if (!row->boolean(u"summary_stale"))
            db.execute(QStringLiteral("UPDATE groups SET summary_stale = 1 WHERE id = ?"), {*current});
        current = row->optionalText(u"parent_id");
    }
}

std::vector<std::pair<CardRecord, QString>>
SessionStore::orderedGroupedCards(const std::vector<CardRecord> &cards, const QString &sessionId,
                                  const std::optional<QHash<QString, GroupRecord>> &sourceGroups, Database &db)
{
    QHash<QString, qsizetype> indexById;
    std::vector<const CardRecord *> unique;
    for (const CardRecord &card : cards) {
        if (card.sessionId != sessionId)
            throw StoreError::sessionMismatch(sessionId, card.sessionId);
        const auto found = indexById.constFind(card.id);
        if (found != indexById.cend()) {
            unique[size_t(*found)] = &card; // the later record wins
        } else {
            indexById.insert(card.id, qsizetype(unique.size()));
            unique.push_back(&card);
        }
    }

    const GroupsById readGroups = sourceGroups ? GroupsById() : groupsHoldingCards(db, sessionId, cards);
    const GroupsById &groups = sourceGroups ? *sourceGroups : readGroups;

    struct Entry
    {
        const CardRecord *card;
        QString rootId;
        qint64 rootZ;
    };
    std::vector<Entry> entries;
    for (const CardRecord *card : unique) {
        if (!card->groupId)
            continue;
        QString rootId = *card->groupId;
        if (const auto group = groups.constFind(rootId); group != groups.cend() && group->parentId)
            rootId = *group->parentId;
        const auto root = groups.constFind(rootId);
        entries.push_back({card, rootId, root != groups.cend() ? root->zOrder : 0});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.rootZ != b.rootZ)
            return a.rootZ < b.rootZ;
        if (const int c = compareCodePoints(a.rootId, b.rootId); c != 0)
            return c < 0;
        if (a.card->zOrder != b.card->zOrder)
            return a.card->zOrder < b.card->zOrder;
        return codePointLess(a.card->id, b.card->id);
    });

    std::vector<std::pair<CardRecord, QString>> ordered;
    ordered.reserve(entries.size());
    for (const Entry &entry : entries)
        ordered.emplace_back(*entry.card, entry.rootId);
    return ordered;
}

void SessionStore::transitionCardsToLoose(const std::vector<CardRecord> &cards, const QString &sessionId,
                                          bool preservingZOrder, bool markSummaryStale,
                                          const std::optional<QHash<QString, GroupRecord>> &sourceGroups,
                                          Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::transitionCardsToLoose", "must run inside the caller's transaction");
    const std::vector<std::pair<CardRecord, QString>> listed =
        orderedGroupedCards(cards, sessionId, sourceGroups, db);
    if (listed.empty())
        return;

    std::vector<island_writes::ZAssignment> assignments;
    assignments.reserve(listed.size());
    if (preservingZOrder) {
        const bool oneRoot = std::all_of(listed.begin(), listed.end(),
                                         [&](const auto &entry) { return entry.second == listed.front().second; });
        qint64 next = 0;
        for (const auto &[card, root] : listed)
            assignments.emplace_back(card.id, oneRoot ? card.zOrder : next++);
    } else {
        QSet<QString> leaving;
        for (const auto &entry : listed)
            leaving.insert(entry.first.id);
        const qint64 top = globalTopZOrder(db, sessionId, leaving);
        if (top > std::numeric_limits<qint64>::max() - qint64(listed.size()))
            throw StoreError::zOrderExhausted(sessionId);
        qint64 z = top;
        for (const auto &entry : listed)
            assignments.emplace_back(entry.first.id, ++z);
    }
    island_writes::setCardsLoose(db, sessionId, assignments);

    const QStringList groups = previousGroups(listed);
    if (markSummaryStale) {
        for (const QString &groupId : groups)
            markSummaryStaleUpward(db, groupId);
    }
    for (const QString &groupId : groups)
        compactIfBlock(db, groupId);
}

void SessionStore::ungroupCardsPreservingGlobalOrder(const QStringList &cardIds, const QString &sessionId,
                                                     Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::ungroupCardsPreservingGlobalOrder", "must run inside the caller's transaction");
    fetchSession(db, sessionId);
    const GroupsById groups = groupsOfSpace(db, sessionId);

    // Only the named cards are read whole: the other cards matter only as loose islands, by id and z-order.
    QStringList ids = cardIds;
    std::sort(ids.begin(), ids.end(), codePointLess);
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    const QHash<QString, CardRecord> namedById = fetchCardsById(db, ids);
    std::vector<CardRecord> named;
    named.reserve(size_t(ids.size()));
    for (const QString &id : std::as_const(ids)) {
        const auto card = namedById.constFind(id);
        // A card of another space is not among this space's cards.
        if (card == namedById.cend() || card->sessionId != sessionId)
            throw StoreError::cardNotFound(id);
        named.push_back(*card);
    }
    const std::vector<std::pair<CardRecord, QString>> listed = orderedGroupedCards(named, sessionId, groups, db);
    if (listed.empty())
        return;

    QHash<QString, QStringList> leavingByRoot;
    for (const auto &[card, root] : listed)
        leavingByRoot[root].append(card.id);

    // The islands as they stand: top-level groups and loose cards, by z-order and then island key.
    struct Island
    {
        bool isGroup;
        QString id;
        qint64 z;
    };
    std::vector<Island> islands;
    QHash<QString, QList<qint64>> childrenByRoot;
    for (const GroupRecord &group : groups) {
        if (!group.parentId)
            islands.push_back({true, group.id, group.zOrder});
        else
            childrenByRoot[*group.parentId].append(group.zOrder);
    }
    for (const Row &row : db.fetchAll(
             QStringLiteral("SELECT id, z_order FROM cards WHERE group_id IS NULL AND session_id = ?"), {sessionId}))
        islands.push_back({false, row.text(u"id"), row.int64(u"z_order")});
    std::sort(islands.begin(), islands.end(), [](const Island &a, const Island &b) {
        if (a.z != b.z)
            return a.z < b.z;
        if (a.isGroup != b.isGroup)
            return a.isGroup; // "0:" (group) sorts before "1:" (card)
        return codePointLess(a.id, b.id);
    });

    std::vector<island_writes::ZAssignment> rootWrites;
    std::vector<island_writes::ZAssignment> leavingWrites;
    std::vector<island_writes::ZAssignment> looseWrites;
    qint64 z = 0;
    for (const Island &island : islands) {
        if (!island.isGroup) {
            // Cards already at their number are left alone; the result is the same.
            if (island.z != z)
                looseWrites.emplace_back(island.id, z);
            ++z;
            continue;
        }
        // A root whose island (it and its children) is at its number already is left alone.
        const QList<qint64> children = childrenByRoot.value(island.id);
        if (island.z != z || std::any_of(children.cbegin(), children.cend(), [&](qint64 child) { return child != z; }))
            rootWrites.emplace_back(island.id, z);
        ++z;
        for (const QString &cardId : leavingByRoot.take(island.id))
            leavingWrites.emplace_back(cardId, z++);
    }
    // Cards whose root is no top-level group of the space (nesting that should not exist) still leave, on top.
    for (const auto &[card, root] : listed) {
        if (leavingByRoot.contains(root)) {
            for (const QString &cardId : leavingByRoot.take(root))
                leavingWrites.emplace_back(cardId, z++);
        }
    }

    island_writes::setGroupIslandZOrders(db, sessionId, rootWrites);
    island_writes::setCardsLoose(db, sessionId, leavingWrites);
    island_writes::setCardZOrders(db, sessionId, looseWrites);

    for (const QString &groupId : previousGroups(listed))
        markSummaryStaleUpward(db, groupId);
}

void SessionStore::assignCard(const QString &cardId, const QString &groupId, const QString &sessionId, Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::assignCard", "must run inside the caller's transaction");
    std::optional<CardRecord> card = CardRecord::fetchOne(db, cardId);
    if (!card)
        throw StoreError::cardNotFound(cardId);
    if (card->sessionId != sessionId)
        throw StoreError::sessionMismatch(sessionId, card->sessionId);
    const std::optional<GroupRecord> group = GroupRecord::fetchOne(db, groupId);
    if (!group)
        throw StoreError::groupNotFound(groupId);
    if (group->sessionId != card->sessionId)
        throw StoreError::sessionMismatch(card->sessionId, group->sessionId);

    const std::optional<QString> previousGroup = card->groupId;
    card->groupId = groupId;
    if (previousGroup == groupId) {
        card->update(db, {QStringLiteral("group_id")});
        return;
    }

    card->slot.reset();
    card->slotEnteredAt.reset();
    card->slotOrder = 0;
    if (isBlock(group->kind)) {
        // Last in the block's unsorted lane.
        const std::optional<SqlValue> largest = db.fetchScalar(
            QStringLiteral("SELECT MAX(o) FROM (\n"
                           "    SELECT slot_order AS o FROM cards\n"
                           "        WHERE group_id = ? AND slot IS NULL AND id != ?\n"
                           "    UNION ALL\n"
                           "    SELECT slot_order FROM groups WHERE parent_id = ? AND slot IS NULL\n"
                           ")"),
            {groupId, cardId, groupId});
        if (largest && !largest->isNull()) {
            const qint64 order = largest->toInt64();
            if (order == std::numeric_limits<qint64>::max())
                throw StoreError::zOrderExhausted(sessionId);
            card->slotOrder = order + 1;
        }
    }
    bool inBlock = isBlock(group->kind);
    if (!inBlock && group->parentId) {
        if (const std::optional<GroupRecord> parent = GroupRecord::fetchOne(db, *group->parentId))
            inBlock = isBlock(parent->kind);
    }
    if (inBlock)
        card->displayMode = CardRecord::DisplayMode::Normal;
    card->update(db, {QStringLiteral("group_id"), QStringLiteral("slot"), QStringLiteral("slot_order"),
                      QStringLiteral("slot_entered_at"), QStringLiteral("display_mode")});

    if (previousGroup) {
        markSummaryStaleUpward(db, *previousGroup);
        markSummaryStaleUpward(db, groupId);
        compactIfBlock(db, *previousGroup);
    } else {
        markSummaryStaleUpward(db, groupId);
    }
}

void SessionStore::assignCards(const QStringList &cardIds, const QString &groupId, const QString &sessionId,
                               Database &db)
{
    Q_ASSERT_X(db.isInTransaction(), "SessionStore::assignCards", "must run inside the caller's transaction");
    if (cardIds.isEmpty())
        return;
    QStringList ids = cardIds;
    ids.removeDuplicates();
    const QHash<QString, CardRecord> cards = fetchCardsById(db, ids);
    for (const QString &id : std::as_const(ids)) {
        const auto card = cards.constFind(id);
        if (card == cards.cend())
            throw StoreError::cardNotFound(id);
        if (card->sessionId != sessionId)
            throw StoreError::sessionMismatch(sessionId, card->sessionId);
    }
    const std::optional<GroupRecord> group = GroupRecord::fetchOne(db, groupId);
    if (!group)
        throw StoreError::groupNotFound(groupId);
    if (group->sessionId != sessionId)
        throw StoreError::sessionMismatch(sessionId, group->sessionId);

    // Cards already in the group stay as they are, lane included.
    QStringList entering;
    QStringList formerGroups;
    for (const QString &id : std::as_const(ids)) {
        const CardRecord &card = cards[id];
        if (card.groupId == groupId)
            continue;
        entering.append(id);
        if (card.groupId && !formerGroups.contains(*card.groupId))
            formerGroups.append(*card.groupId);
    }
    if (entering.isEmpty())
        return;

    // In a block the entering cards go last in the unsorted lane, in the given order.
    qint64 firstOrder = 0;
    if (isBlock(group->kind)) {
        const std::optional<SqlValue> largest =
            db.fetchScalar(QStringLiteral("SELECT MAX(o) FROM (\n"
                                          "    SELECT slot_order AS o FROM cards WHERE group_id = ? AND slot IS NULL\n"
                                          "    UNION ALL\n"
                                          "    SELECT slot_order FROM groups WHERE parent_id = ? AND slot IS NULL\n"
                                          ")"),
                           {groupId, groupId});
        if (largest && !largest->isNull()) {
            const qint64 order = largest->toInt64();
            if (order > std::numeric_limits<qint64>::max() - entering.size())
                throw StoreError::zOrderExhausted(sessionId);
            firstOrder = order + 1;
        }
    }
    bool inBlock = isBlock(group->kind);
    if (!inBlock && group->parentId) {
        if (const std::optional<GroupRecord> parent = GroupRecord::fetchOne(db, *group->parentId))
            inBlock = isBlock(parent->kind);
    }
    std::vector<island_writes::ZAssignment> orders;
    orders.reserve(size_t(entering.size()));
    for (qsizetype i = 0; i < entering.size(); ++i)
        orders.emplace_back(entering[i], isBlock(group->kind) ? firstOrder + i : 0);
    island_writes::setCardsGrouped(db, sessionId, groupId, orders, inBlock);

    for (const QString &former : std::as_const(formerGroups))
        markSummaryStaleUpward(db, former);
    markSummaryStaleUpward(db, groupId);
    for (const QString &former : std::as_const(formerGroups))
        compactIfBlock(db, former);
}

QSet<QString> SessionStore::memberCardIds(Database &db, const QString &groupId)
{
    // UNION (not UNION ALL) so that a cycle of parent links ends the walk instead of running forever.
    const QStringList ids = db.fetchTexts(QStringLiteral("WITH RECURSIVE sub(id) AS (\n"
                                                         "    SELECT id FROM groups WHERE id = ?\n"
                                                         "    UNION\n"
                                                         "    SELECT g.id FROM groups g JOIN sub ON g.parent_id = sub.id\n"
                                                         ")\n"
                                                         "SELECT c.id FROM cards c WHERE c.group_id IN (SELECT id FROM sub)"),
                                          {groupId});
    return QSet<QString>(ids.begin(), ids.end());
}

} // namespace zelvo
