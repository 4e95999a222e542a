#include "kit/store/session_store.h"

#include "kit/canvas_model/text_order.h"
#include "kit/database/card_record.h"
#include "kit/database/database.h"
#include "kit/database/session_record.h"
#include "kit/store/island_writes.h"
#include "kit/store/store_error.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

namespace zelvo {

namespace {

using GroupsById = QHash<QString, GroupRecord>;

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


// Taking cards out of their groups in place --------------------------------------------------------------------------

/// Where an island (a top-level group or a loose card) stands in the stacking: by z-order, a group below a card of the
/// same z-order ("0:" before "1:"), and then by id in code-point order.
struct TakeOutKey
{
    qint64 z = 0;
    bool isGroup = false;
    QString id;
};

bool takeOutKeyLess(const TakeOutKey &a, const TakeOutKey &b)
{
    if (a.z != b.z)
        return a.z < b.z;
    if (a.isGroup != b.isGroup)
        return a.isGroup;
    return codePointLess(a.id, b.id);
}

/// A top-level group that cards leave, with the cards in the order they come to lie just above it.
struct TakeOutRoot
{
    TakeOutKey key;
    QStringList leaving;
};

/// The z-orders a take out writes: the roots and loose cards it moves up to make room, the leaving cards, and the
/// highest z-order it gave.
struct TakeOutPlacement
{
    std::vector<island_writes::ZAssignment> roots;
    std::vector<island_writes::ZAssignment> loose;
    std::vector<island_writes::ZAssignment> leaving;
    qint64 highest = std::numeric_limits<qint64>::min();
};

/// The z-order after `z`; throws `zOrderExhausted` past the largest one.
qint64 takeOutZAfter(qint64 z, const QString &sessionId)
{
    if (z == std::numeric_limits<qint64>::max())
        throw SessionStore::StoreError::zOrderExhausted(sessionId);
    return z + 1;
}

/// The lowest z-order at which an island of this kind and id stands just above `below`.
qint64 takeOutZJustAbove(const TakeOutKey &below, bool isGroup, const QString &id, const QString &sessionId)
{
    // A card stands above a group of its z-order, and an island above one of its kind with a smaller id.
    const bool sameZ = isGroup ? below.isGroup && codePointLess(below.id, id)
                               : below.isGroup || codePointLess(below.id, id);
    return sameZ ? below.z : takeOutZAfter(below.z, sessionId);
}

/// Reads the islands above `after`, a page at a time and in stacking order, as long as the caller asks for more.
class TakeOutIslandsAbove
{
public:
    TakeOutIslandsAbove(Database &db, const QString &sessionId, TakeOutKey after)
        : m_db(db), m_sessionId(sessionId), m_after(std::move(after))
    {
    }

    /// The next island above the last one given; none past the top.
    std::optional<TakeOutKey> next()
    {
        if (m_at == m_page.size() && !m_exhausted)
            readPage();
        if (m_at == m_page.size())
            return std::nullopt;
        m_after = m_page[m_at];
        return m_page[m_at++];
    }

private:
    void readPage()
    {
        static constexpr int pageSize = 64;
        m_page.clear();
        m_at = 0;
        // SQLite compares text by bytes: for UTF-8 ids that is code-point order, as `takeOutKeyLess` orders them.
        // Each table is read in its own order from where the last page ended, so that the loose cards come from
        // their index on space, group and z-order and the read stops after a page.
        const std::vector<Row> rows = m_db.fetchAll(
            QStringLiteral("SELECT kind, id, z FROM (\n"
                           "    SELECT * FROM (SELECT 0 AS kind, id, z_order AS z FROM groups\n"
                           "        WHERE session_id = :space AND parent_id IS NULL AND z_order >= :z\n"
                           "            AND (z_order > :z OR (:kind = 0 AND id > :id))\n"
                           "        ORDER BY z_order, id LIMIT :limit)\n"
                           "    UNION ALL\n"
                           "    SELECT * FROM (SELECT 1, id, z_order FROM cards\n"
                           "        WHERE session_id = :space AND group_id IS NULL AND z_order >= :z\n"
                           "            AND (z_order > :z OR :kind = 0 OR id > :id)\n"
                           "        ORDER BY z_order, id LIMIT :limit)\n"
                           ") ORDER BY z, kind, id LIMIT :limit"),
            SqlNamedArguments{{QStringLiteral(":space"), m_sessionId},
                              {QStringLiteral(":z"), m_after.z},
                              {QStringLiteral(":kind"), qint64(m_after.isGroup ? 0 : 1)},
                              {QStringLiteral(":id"), m_after.id},
                              {QStringLiteral(":limit"), qint64(pageSize)}});
        for (const Row &row : rows)
            m_page.push_back({row.int64(u"z"), row.int64(u"kind") == 0, row.text(u"id")});
        m_exhausted = rows.size() < size_t(pageSize);
    }

    Database &m_db;
    const QString &m_sessionId;
    TakeOutKey m_after;
    std::vector<TakeOutKey> m_page;
    size_t m_at = 0;
    bool m_exhausted = false;
};

/// Puts the leaving cards of each root just above it, in their order, and moves up only the islands above that would
/// otherwise no longer stand above them: the first island that still does ends the move, since every island above it
/// keeps its place. `roots` are in stacking order.
TakeOutPlacement placeTakenOutCards(Database &db, const QString &sessionId, const std::vector<TakeOutRoot> &roots)
{
    TakeOutPlacement placed;
    const auto give = [&](std::vector<island_writes::ZAssignment> &writes, const QString &id, qint64 z) {
        writes.emplace_back(id, z);
        placed.highest = std::max(placed.highest, z);
    };
    size_t next = 0;
    while (next < roots.size()) {
        // The root stands where it is: nothing below it moved.
        TakeOutKey below = roots[next].key;
        TakeOutIslandsAbove above(db, sessionId, roots[next].key);
        const auto putLeaving = [&](const TakeOutRoot &root) {
            // Each takes the z-order after the one below it, whatever the ids: none ties with the island it left.
            for (const QString &cardId : root.leaving) {
                const qint64 z = takeOutZAfter(below.z, sessionId);
                below = {z, false, cardId};
                give(placed.leaving, cardId, z);
            }
        };
        putLeaving(roots[next++]);
        while (std::optional<TakeOutKey> island = above.next()) {
            const bool isRoot = next < roots.size() && island->isGroup && island->id == roots[next].key.id;
            if (!takeOutKeyLess(below, *island)) {
                const qint64 z = takeOutZJustAbove(below, island->isGroup, island->id, sessionId);
                give(island->isGroup ? placed.roots : placed.loose, island->id, z);
                island->z = z;
            } else if (!isRoot) {
                break; // it and every island above it keep their places
            }
            below = *island;
            if (isRoot)
                putLeaving(roots[next++]);
        }
    }
    return placed;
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

    // Only the named cards are read whole, with the groups that hold them and their parents.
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
    const GroupsById groups = groupsHoldingCards(db, sessionId, named);
    const std::vector<std::pair<CardRecord, QString>> listed = orderedGroupedCards(named, sessionId, groups, db);
    if (listed.empty())
        return;

    // The leaving cards of each top-level group, in their order; cards whose root is no top-level group of the space
    // (nesting that should not exist) still leave, on top of everything.
    std::vector<TakeOutRoot> roots;
    QHash<QString, size_t> rootIndex;
    QStringList orphans;
    for (const auto &[card, root] : listed) {
        const auto group = groups.constFind(root);
        if (group == groups.cend() || group->parentId || group->sessionId != sessionId) {
            orphans.append(card.id);
            continue;
        }
        auto at = rootIndex.constFind(root);
        if (at == rootIndex.cend()) {
            at = rootIndex.insert(root, roots.size());
            roots.push_back({{group->zOrder, true, root}, {}});
        }
        roots[*at].leaving.append(card.id);
    }
    std::sort(roots.begin(), roots.end(),
              [](const TakeOutRoot &a, const TakeOutRoot &b) { return takeOutKeyLess(a.key, b.key); });

    const TakeOutPlacement placed = placeTakenOutCards(db, sessionId, roots);
    std::vector<island_writes::ZAssignment> leavingWrites = placed.leaving;
    if (!orphans.isEmpty()) {
        // The cards are still in their groups here: no loose card the top is read from is one of them.
        const qint64 top = std::max(globalTopZOrder(db, sessionId), placed.highest);
        if (top > std::numeric_limits<qint64>::max() - qint64(orphans.size()))
            throw StoreError::zOrderExhausted(sessionId);
        qint64 z = top;
        for (const QString &cardId : std::as_const(orphans))
            leavingWrites.emplace_back(cardId, ++z);
    }

    island_writes::setGroupIslandZOrders(db, sessionId, placed.roots);
    island_writes::setCardsLoose(db, sessionId, leavingWrites);
    island_writes::setCardZOrders(db, sessionId, placed.loose);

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
