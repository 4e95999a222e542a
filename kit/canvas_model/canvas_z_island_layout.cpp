#include "kit/canvas_model/canvas_z_island_layout.h"

#include "kit/canvas_model/text_order.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"

#include <QHashFunctions>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <map>

namespace zelvo {

namespace {

// The root of every group, by index into `groups`: follow parents while they exist, stopping at a group met a second
// time so that a parent loop ends. Each walk is remembered, so a long chain costs linear time.
QList<qsizetype> rootIndexes(const QList<GroupRecord> &groups, const QHash<QString, qsizetype> &indexById)
{
    constexpr qsizetype unknown = -1;
    QList<qsizetype> roots(groups.size(), unknown);
    QList<qsizetype> path;
    QHash<qsizetype, qsizetype> positionInPath;
    for (qsizetype start = 0; start < groups.size(); ++start) {
        if (roots[start] != unknown)
            continue;
        path.clear();
        positionInPath.clear();
        qsizetype current = start;
        qsizetype root = unknown;
        while (true) {
            if (roots[current] != unknown) {
                root = roots[current];
                break;
            }
            const GroupRecord &group = groups[current];
            if (!group.parentId) {
                root = current;
                break;
            }
            if (positionInPath.contains(current)) {
                // A loop: every group on it is its own root, and the groups leading into it stop where they meet it.
                for (qsizetype i = positionInPath.value(current); i < path.size(); ++i)
                    roots[path[i]] = path[i];
                path.resize(positionInPath.value(current));
                root = current;
                break;
            }
            positionInPath.insert(current, path.size());
            path.append(current);
            const auto parent = indexById.constFind(*group.parentId);
            if (parent == indexById.cend()) {
                root = current;
                break;
            }
            current = *parent;
        }
        for (qsizetype member : path)
            roots[member] = root;
        if (roots[current] == unknown)
            roots[current] = root;
    }
    return roots;
}

} // namespace

QString CanvasZIslandLayout::IslandID::key() const
{
    return (kind == Kind::Group ? QStringLiteral("0:") : QStringLiteral("1:")) + id;
}

std::optional<CanvasZIslandLayout::IslandID> CanvasZIslandLayout::IslandID::fromKey(QStringView key)
{
    if (key.size() < 2 || key[1] != u':')
        return std::nullopt;
    if (key[0] == u'0')
        return IslandID{Kind::Group, key.sliced(2).toString()};
    if (key[0] == u'1')
        return IslandID{Kind::Card, key.sliced(2).toString()};
    return std::nullopt;
}

size_t qHash(const CanvasZIslandLayout::IslandID &island, size_t seed) noexcept
{
    return qHashMulti(seed, int(island.kind), island.id);
}

CanvasZIslandLayout CanvasZIslandLayout::make(const QList<GroupRecord> &groups, const QList<CardRecord> &cards)
{
    return CanvasZIslandStacking(1).rebuild(groups, cards);
}

CanvasZIslandStacking::CanvasZIslandStacking(int spacing)
    : m_spacing(spacing)
{
    Q_ASSERT(spacing >= 1 && (spacing & (spacing - 1)) == 0);
}

QList<int> CanvasZIslandLayout::islandRanks(const QList<qint64> &zOrdersInOrder, int spacing)
{
    Q_ASSERT(spacing >= 1 && (spacing & (spacing - 1)) == 0);
    const qsizetype count = zOrdersInOrder.size();
    QList<int> ranks(count);
    if (count == 0)
        return ranks;
    // The slots of one z-order: a power of two, so that they change only when ties grow past it.
    qsizetype longestTie = 1;
    for (qsizetype i = 1, run = 1; i < count; ++i) {
        Q_ASSERT(zOrdersInOrder[i - 1] <= zOrdersInOrder[i]);
        run = zOrdersInOrder[i] == zOrdersInOrder[i - 1] ? run + 1 : 1;
        longestTie = std::max(longestTie, run);
    }
    qint64 slots = spacing;
    while (slots < qint64(longestTie) * spacing && slots <= highestRank)
        slots *= 2;
    const bool fromZOrders = zOrdersInOrder.first() >= 0 && slots <= highestRank
        && zOrdersInOrder.last() <= (highestRank - slots + 1) / slots;
    // In order, the spacing shrinks where the islands would not fit under the highest rank with it.
    const qint64 step = count < 2 ? spacing : std::clamp<qint64>(highestRank / (count - 1), 1, spacing);
    for (qsizetype i = 0, slot = 0; i < count; ++i) {
        if (!fromZOrders) {
            ranks[i] = int(i * step);
            continue;
        }
        slot = i > 0 && zOrdersInOrder[i] == zOrdersInOrder[i - 1] ? slot + 1 : 0;
        ranks[i] = int(zOrdersInOrder[i] * slots + slot * spacing);
    }
    return ranks;
}

namespace {

bool zIslandStackingIslandLess(qint64 aZ, const QString &aKey, qint64 bZ, const QString &bKey)
{
    if (aZ != bZ)
        return aZ < bZ;
    return codePointLess(aKey, bKey);
}

/// The first index of every group id, and the root of every group by index.
QList<qsizetype> zIslandStackingRoots(const QList<GroupRecord> &groups, QHash<QString, qsizetype> &indexById)
{
    indexById.reserve(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (!indexById.contains(groups[i].id))
            indexById.insert(groups[i].id, i);
    }
    return rootIndexes(groups, indexById);
}

} // namespace

void CanvasZIslandStacking::gatherGroupIslands(const QList<GroupRecord> &groups, const QList<qsizetype> &roots,
                                               const QSet<QString> *onlyRoots, QList<Island> &islands,
                                               QHash<QString, qsizetype> &islandOfRoot)
{
    using IslandID = CanvasZIslandLayout::IslandID;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const GroupRecord &root = groups[roots[i]];
        if (onlyRoots && !onlyRoots->contains(root.id))
            continue;
        auto it = islandOfRoot.find(root.id);
        if (it == islandOfRoot.end()) {
            it = islandOfRoot.insert(root.id, islands.size());
            const IslandID id{IslandID::Kind::Group, root.id};
            islands.append({id, id.key(), root.zOrder, {}, {}, false, -1});
        }
        Island &island = islands[*it];
        island.groupIds.append(groups[i].id);
        island.rootHasChildren = island.rootHasChildren || groups[i].parentId == root.id;
    }
}

void CanvasZIslandStacking::place(Island &island, int rank, CanvasZIslandLayout &layout) const
{
    island.rank = rank;
    const double base = 10.0 * double(rank);
    if (island.id.kind == CanvasZIslandLayout::IslandID::Kind::Card) {
        layout.cardZPositions.insert(island.id.id, base + 4);
        layout.cardIslandRanks.insert(island.id.id, rank);
        return;
    }
    for (const QString &groupId : std::as_const(island.groupIds)) {
        layout.groupZPositions.insert(groupId, base + (groupId == island.id.id && island.rootHasChildren ? 1 : 2));
        layout.groupIslandRanks.insert(groupId, rank);
    }
    const double n = double(island.cards.size());
    for (qsizetype i = 0; i < island.cards.size(); ++i) {
        layout.cardZPositions.insert(island.cards[i].id, base + 3 + double(i + 1) / (n + 1));
        layout.cardIslandRanks.insert(island.cards[i].id, rank);
    }
}

void CanvasZIslandStacking::finish(CanvasZIslandLayout &layout) const
{
    layout.persistentTopZOrder = 0;
    layout.transientOverlayZPosition = 1;
    if (m_islands.isEmpty())
        return;
    // Islands are sorted by z-order, so the last one holds the highest, and every depth of it lies above those of
    // the islands below.
    const Island &top = m_islands.last();
    layout.persistentTopZOrder = top.zOrder;
    double highest = 0;
    if (top.id.kind == CanvasZIslandLayout::IslandID::Kind::Card) {
        highest = layout.cardZPositions.value(top.id.id);
    } else {
        for (const QString &id : top.groupIds)
            highest = std::max(highest, layout.groupZPositions.value(id));
        if (!top.cards.isEmpty())
            highest = std::max(highest, layout.cardZPositions.value(top.cards.last().id));
    }
    layout.transientOverlayZPosition = 1 + highest;
}

CanvasZIslandLayout CanvasZIslandStacking::rebuild(const QList<GroupRecord> &groups, const QList<CardRecord> &cards)
{
    using IslandID = CanvasZIslandLayout::IslandID;
    QHash<QString, qsizetype> indexById;
    const QList<qsizetype> roots = zIslandStackingRoots(groups, indexById);

    // The groups of each root island, in group order, and whether the root has child groups there.
    m_islands.clear();
    QHash<QString, qsizetype> islandOfRoot;
    gatherGroupIslands(groups, roots, nullptr, m_islands, islandOfRoot);
    // The island of a grouped card is the island of the root of its group.
    m_danglingLooseCards.clear();
    QList<QList<Member>> cardsOfIsland(m_islands.size());
    for (const CardRecord &card : cards) {
        const auto group = card.groupId ? indexById.constFind(*card.groupId) : indexById.cend();
        if (group == indexById.cend()) {
            const IslandID id{IslandID::Kind::Card, card.id};
            m_islands.append({id, id.key(), card.zOrder, {}, {memberOf(card)}, false, -1});
            if (card.groupId)
                m_danglingLooseCards.insert(card.id);
        } else {
            cardsOfIsland[islandOfRoot.value(groups[roots[*group]].id)].append(memberOf(card));
        }
    }
    for (qsizetype i = 0; i < cardsOfIsland.size(); ++i) {
        sortMembers(cardsOfIsland[i]);
        // Kept for as long as the view shows the space: without the room the appends left spare (about as much
        // again as the cards take, in a large space).
        cardsOfIsland[i].squeeze();
        m_islands[i].cards = std::move(cardsOfIsland[i]);
    }
    std::stable_sort(m_islands.begin(), m_islands.end(), [](const Island &a, const Island &b) {
        return zIslandStackingIslandLess(a.zOrder, a.key, b.zOrder, b.key);
    });

    CanvasZIslandLayout layout;
    // Every card and group takes a place: sized once, the tables never grow on the way.
    layout.cardZPositions.reserve(cards.size());
    layout.cardIslandRanks.reserve(cards.size());
    layout.groupZPositions.reserve(groups.size());
    layout.groupIslandRanks.reserve(groups.size());
    const QList<int> ranks = ranksOfIslands();
    for (qsizetype i = 0; i < m_islands.size(); ++i)
        place(m_islands[i], ranks[i], layout);
    finish(layout);
    // Every card and every group record is a member of exactly one island.
    m_cardCount = cards.size();
    m_groupCount = groups.size();
    m_valid = true;
    return layout;
}

CanvasZIslandStacking::Member CanvasZIslandStacking::memberOf(const CardRecord &card)
{
    return {card.id, card.groupId, card.zOrder};
}

void CanvasZIslandStacking::sortMembers(QList<Member> &members)
{
    std::stable_sort(members.begin(), members.end(), [](const Member &a, const Member &b) {
        if (a.zOrder != b.zOrder)
            return a.zOrder < b.zOrder;
        return codePointLess(a.id, b.id);
    });
}

CanvasZIslandStacking::Touched
CanvasZIslandStacking::touchedBy(const QList<GroupRecord> &groups, const QList<qsizetype> &roots,
                                 const QHash<QString, qsizetype> &indexById, const QList<CardRecord> &cards,
                                 const QList<qsizetype> &changedCards, const QSet<QString> &removedCardIds,
                                 const QSet<QString> &changedGroupIds, const CanvasZIslandLayout &layout) const
{
    using IslandID = CanvasZIslandLayout::IslandID;
    const auto islandAt = [&](const QHash<QString, int> &ranks, const QString &id) -> const Island * {
        const auto rank = ranks.constFind(id);
        return rank == ranks.cend() ? nullptr : islandOfRank(*rank);
    };
    Touched touched;
    QSet<QString> &dirtyKeys = touched.dirtyKeys;
    QSet<QString> &dirtyRoots = touched.dirtyRoots;
    QSet<QString> &reorderedRoots = touched.reorderedRoots;
    QSet<QString> &changedIds = touched.changedIds;
    // An island touched where a record was is made again from the records too, when it still stands.
    const auto markOld = [&](const Island *island) {
        if (!island)
            return;
        dirtyKeys.insert(island->key);
        if (island->id.kind == IslandID::Kind::Group)
            dirtyRoots.insert(island->id.id);
    };
    const auto markRoot = [&](const QString &rootId) {
        dirtyRoots.insert(rootId);
        dirtyKeys.insert(IslandID{IslandID::Kind::Group, rootId}.key());
    };
    // A named group still in the island of the same root leaves the island's groups as they were: every group that
    // joined or left one has another root than before. Then only a root's own z-order can have changed, which moves
    // its island in the order but leaves its layers as they are.
    for (const QString &id : changedGroupIds) {
        if (!indexById.contains(id))
            markOld(islandAt(layout.groupIslandRanks, id));
    }
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const GroupRecord &group = groups[i];
        const QString &rootId = groups[roots[i]].id;
        const Island *before = islandAt(layout.groupIslandRanks, group.id);
        if (!before || before->id.kind != IslandID::Kind::Group || before->id.id != rootId) {
            markOld(before);
            markRoot(rootId);
        } else if (roots[i] == i && before->zOrder != group.zOrder && changedGroupIds.contains(group.id)) {
            reorderedRoots.insert(rootId);
        }
    }
    for (const QString &id : removedCardIds)
        markOld(islandAt(layout.cardIslandRanks, id));
    changedIds.reserve(changedCards.size());
    for (const qsizetype index : changedCards) {
        Q_ASSERT(index >= 0 && index < cards.size());
        const CardRecord &card = cards[index];
        changedIds.insert(card.id);
        markOld(islandAt(layout.cardIslandRanks, card.id));
        const auto group = card.groupId ? indexById.constFind(*card.groupId) : indexById.cend();
        if (group == indexById.cend())
            dirtyKeys.insert(IslandID{IslandID::Kind::Card, card.id}.key());
        else
            markRoot(groups[roots[*group]].id);
    }
    // A loose card naming a group that has come joins its island, though the card itself did not change.
    for (const QString &id : std::as_const(m_danglingLooseCards)) {
        const Island *before = islandAt(layout.cardIslandRanks, id);
        if (before && before->id.kind == IslandID::Kind::Card && !before->cards.isEmpty()
            && before->cards.first().groupId && indexById.contains(*before->cards.first().groupId))
            markOld(before);
    }
    return touched;
}

std::optional<CanvasZIslandStacking::Restacked>
CanvasZIslandStacking::update(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                              const QList<qsizetype> &changedCards, const QSet<QString> &removedCardIds,
                              const QSet<QString> &changedGroupIds, CanvasZIslandLayout &layout)
{
    using IslandID = CanvasZIslandLayout::IslandID;
    if (!m_valid)
        return std::nullopt;
    m_valid = false;
    QHash<QString, qsizetype> indexById;
    const QList<qsizetype> roots = zIslandStackingRoots(groups, indexById);
    // The islands the edit touched: where its records were and where they are now. Group islands are named by
    // their roots, loose cards by their ids.
    Touched touchedIslands =
        touchedBy(groups, roots, indexById, cards, changedCards, removedCardIds, changedGroupIds, layout);
    QSet<QString> &dirtyKeys = touchedIslands.dirtyKeys;
    const QSet<QString> &dirtyRoots = touchedIslands.dirtyRoots;
    const QSet<QString> &changedIds = touchedIslands.changedIds;

    // The islands touched go; their members not named by the edit are placed again as the stacking kept them, the
    // only cards read besides those named. Those not placed again have left the layout. They are found through
    // their keys, so the islands the edit did not touch are not visited.
    QSet<QString> leftCards;
    QSet<QString> leftGroups;
    QList<Member> unnamed;
    QHash<QString, int> formerRanks;
    // The islands whose root took another z-order and that the edit touched no other way: sorted again as they are.
    QList<Island> reordered;
    QSet<QString> intactKeys;
    const QList<qsizetype> touched = touchedPositions(dirtyKeys, touchedIslands.reorderedRoots, layout);
    qsizetype lostMembers = 0;
    qsizetype lostGroups = 0;
    for (const qsizetype position : touched) {
        Island &island = m_islands[position];
        formerRanks.insert(island.key, island.rank);
        if (!dirtyKeys.contains(island.key)) {
            intactKeys.insert(island.key);
            island.zOrder = groups[indexById.value(island.id.id)].zOrder;
            island.rank = -1;
            reordered.append(std::move(island));
            continue;
        }
        if (island.id.kind == IslandID::Kind::Card)
            m_danglingLooseCards.remove(island.id.id);
        for (const QString &id : std::as_const(island.groupIds))
            leftGroups.insert(id);
        lostMembers += island.cards.size();
        lostGroups += island.groupIds.size();
        for (Member &member : island.cards) {
            leftCards.insert(member.id);
            if (!removedCardIds.contains(member.id) && !changedIds.contains(member.id))
                unnamed.append(std::move(member));
        }
    }
    removeIslandsAt(touched);

    // The touched islands made anew: the group islands from the groups, their cards and the loose ones from the
    // named records and the unnamed members.
    QList<Island> made;
    QHash<QString, qsizetype> madeOfRoot;
    gatherGroupIslands(groups, roots, &dirtyRoots, made, madeOfRoot);
    QList<QList<Member>> cardsOfMade(made.size());
    QSet<QString> placedIds;
    placedIds.reserve(changedCards.size() + unnamed.size());
    // False when the card's island now is one the edit did not touch: a change nobody named, which cannot be
    // followed.
    const auto placeCard = [&](Member member) {
        if (placedIds.contains(member.id))
            return true;
        placedIds.insert(member.id);
        const auto group = member.groupId ? indexById.constFind(*member.groupId) : indexById.cend();
        if (group != indexById.cend()) {
            const auto island = madeOfRoot.constFind(groups[roots[*group]].id);
            if (island == madeOfRoot.cend())
                return false;
            cardsOfMade[*island].append(std::move(member));
            return true;
        }
        const IslandID id{IslandID::Kind::Card, member.id};
        if (!dirtyKeys.contains(id.key()))
            return false;
        if (member.groupId)
            m_danglingLooseCards.insert(member.id);
        const qint64 zOrder = member.zOrder;
        made.append({id, id.key(), zOrder, {}, {std::move(member)}, false, -1});
        return true;
    };
    for (const qsizetype index : changedCards) {
        if (!placeCard(memberOf(cards[index])))
            return std::nullopt;
    }
    for (Member &member : unnamed) {
        // A card that left a touched island for a group island or a loose place nobody named: its old island is
        // touched, so its key is too once it is loose.
        if (!member.groupId || !indexById.contains(*member.groupId))
            dirtyKeys.insert(IslandID{IslandID::Kind::Card, member.id}.key());
        if (!placeCard(std::move(member)))
            return std::nullopt;
    }
    for (qsizetype i = 0; i < cardsOfMade.size(); ++i) {
        sortMembers(cardsOfMade[i]);
        cardsOfMade[i].squeeze();
        made[i].cards = std::move(cardsOfMade[i]);
    }
    for (const Island &island : std::as_const(made)) {
        m_cardCount += island.cards.size();
        m_groupCount += island.groupIds.size();
    }
    m_cardCount -= lostMembers;
    m_groupCount -= lostGroups;
    made.append(std::move(reordered));

    // The islands kept are still in order: only those made anew are sorted, then woven in, the kept first among
    // equals — the order one stable sort of all of them would give.
    const QList<qsizetype> madePositions = insertIslands(std::move(made));

    // Islands made anew or moved to another rank take their depths; the others keep theirs.
    Restacked restacked;
    for (const auto &[i, rank] : ranksFollowingEdit(formerRanks, madePositions)) {
        Island &island = m_islands[i];
        if (island.rank == rank)
            continue;
        if (intactKeys.contains(island.key) && formerRanks.value(island.key) == rank) {
            // Sorted again to the rank it had: every layer keeps its depth.
            island.rank = rank;
            continue;
        }
        place(island, rank, layout);
        restacked.groupIds.append(island.groupIds);
        for (const Member &member : std::as_const(island.cards))
            restacked.cardIds.append(member.id);
    }
    // What left a touched island and was not placed again in one made anew has left the layout: the islands made
    // anew hold exactly the cards placed and the groups of the roots gathered, so an island moved to another rank
    // (every island of a stretch spread again) costs no look-up here.
    for (auto it = leftCards.begin(); it != leftCards.end();)
        it = placedIds.contains(*it) ? leftCards.erase(it) : std::next(it);
    for (auto it = leftGroups.begin(); it != leftGroups.end();) {
        const auto index = indexById.constFind(*it);
        const bool placedAgain = index != indexById.cend() && madeOfRoot.contains(groups[roots[*index]].id);
        it = placedAgain ? leftGroups.erase(it) : std::next(it);
    }
    for (const QString &id : std::as_const(leftCards)) {
        layout.cardZPositions.remove(id);
        layout.cardIslandRanks.remove(id);
        restacked.removedCardIds.append(id);
    }
    for (const QString &id : std::as_const(leftGroups)) {
        layout.groupZPositions.remove(id);
        layout.groupIslandRanks.remove(id);
        restacked.removedGroupIds.append(id);
    }
    finish(layout);
    m_valid = true;
    return restacked;
}

const CanvasZIslandStacking::Island *CanvasZIslandStacking::islandOfRank(int rank) const
{
    // Ranks grow along the sorted islands.
    const auto it = std::lower_bound(m_islands.cbegin(), m_islands.cend(), rank,
                                     [](const Island &island, int wanted) { return island.rank < wanted; });
    return it == m_islands.cend() || it->rank != rank ? nullptr : &*it;
}

QList<int> CanvasZIslandStacking::ranksOfIslands() const
{
    QList<qint64> zOrders;
    zOrders.reserve(m_islands.size());
    for (const Island &island : m_islands)
        zOrders.append(island.zOrder);
    return CanvasZIslandLayout::islandRanks(zOrders, m_spacing);
}

namespace {

/// The indexes of a longest series of `values` (in their order) that strictly grows.
QList<qsizetype> longestGrowingSeries(const QList<qint64> &values)
{
    // Patience sorting: `tails[l]` ends the series of length l + 1 with the smallest last value found so far.
    QList<qsizetype> tails;
    QList<qsizetype> previous(values.size(), -1);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const auto place = std::lower_bound(tails.begin(), tails.end(), values[i],
                                            [&](qsizetype tail, qint64 value) { return values[tail] < value; });
        if (place != tails.begin())
            previous[i] = *std::prev(place);
        if (place == tails.end())
            tails.append(i);
        else
            *place = i;
    }
    QList<qsizetype> series;
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous[i])
        series.prepend(i);
    return series;
}

} // namespace

QList<qsizetype> CanvasZIslandStacking::touchedPositions(const QSet<QString> &dirtyKeys,
                                                        const QSet<QString> &reorderedRoots,
                                                        const CanvasZIslandLayout &layout) const
{
    using IslandID = CanvasZIslandLayout::IslandID;
    QList<qsizetype> positions;
    // With every id once in the records, the island "0:" + id holds the group id and the island "1:" + id the card
    // id, so the layout's rank of that record names the island. Otherwise a rank may be another island's, and
    // every island is looked at.
    const bool distinctIds =
        layout.cardZPositions.size() == m_cardCount && layout.groupZPositions.size() == m_groupCount;
    if (!distinctIds) {
        for (qsizetype i = 0; i < m_islands.size(); ++i) {
            const Island &island = m_islands[i];
            if (dirtyKeys.contains(island.key)
                || (island.id.kind == IslandID::Kind::Group && reorderedRoots.contains(island.id.id)))
                positions.append(i);
        }
        return positions;
    }
    const auto append = [&](const QHash<QString, int> &ranks, const QString &id, const QString &key) {
        const auto rank = ranks.constFind(id);
        if (rank == ranks.cend())
            return;
        const Island *island = islandOfRank(*rank);
        if (island && island->key == key)
            positions.append(island - m_islands.constData());
    };
    positions.reserve(dirtyKeys.size() + reorderedRoots.size());
    for (const QString &key : dirtyKeys) {
        const std::optional<IslandID> island = IslandID::fromKey(key);
        Q_ASSERT(island);
        if (!island)
            continue;
        append(island->kind == IslandID::Kind::Group ? layout.groupIslandRanks : layout.cardIslandRanks, island->id,
               key);
    }
    for (const QString &root : reorderedRoots)
        append(layout.groupIslandRanks, root, IslandID{IslandID::Kind::Group, root}.key());
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

void CanvasZIslandStacking::removeIslandsAt(const QList<qsizetype> &positions)
{
    if (positions.isEmpty())
        return;
    // Only the islands from the first one removed on move down.
    qsizetype write = positions.first();
    for (qsizetype read = write, next = 0; read < m_islands.size(); ++read) {
        if (next < positions.size() && positions[next] == read) {
            ++next;
            continue;
        }
        m_islands[write++] = std::move(m_islands[read]);
    }
    m_islands.resize(write);
}

QList<qsizetype> CanvasZIslandStacking::insertIslands(QList<Island> made)
{
    const auto islandLess = [](const Island &a, const Island &b) {
        return zIslandStackingIslandLess(a.zOrder, a.key, b.zOrder, b.key);
    };
    std::stable_sort(made.begin(), made.end(), islandLess);
    QList<qsizetype> positions;
    positions.reserve(made.size());
    const qsizetype kept = m_islands.size();
    if (made.isEmpty())
        return positions;
    if (kept == 0 || !islandLess(made.first(), m_islands.last())) {
        // All above the kept ones (the kept first among equals): appended, nothing kept moves.
        m_islands.reserve(kept + made.size());
        for (Island &island : made) {
            positions.append(m_islands.size());
            m_islands.append(std::move(island));
        }
        return positions;
    }
    // Merged from the top down, so that only the kept islands above the lowest one made anew move up.
    m_islands.resize(kept + made.size());
    qsizetype read = kept - 1;
    for (qsizetype j = made.size() - 1, write = m_islands.size() - 1; j >= 0; --write) {
        if (read >= 0 && islandLess(made[j], m_islands[read])) {
            m_islands[write] = std::move(m_islands[read--]);
        } else {
            m_islands[write] = std::move(made[j--]);
            positions.append(write);
        }
    }
    std::reverse(positions.begin(), positions.end());
    return positions;
}

QList<std::pair<qsizetype, int>>
CanvasZIslandStacking::ranksFollowingEdit(const QHash<QString, int> &formerRanks,
                                          const QList<qsizetype> &madePositions) const
{
    constexpr qint64 highestRank = CanvasZIslandLayout::highestRank;
    const qsizetype count = m_islands.size();
    const qint64 spacing = m_spacing;
    // The ranks given, by position; every other island keeps its rank. -1 marks an island still without one. The
    // kept islands are in their former order, so their ranks grow.
    std::map<qsizetype, qint64> given;
    const auto rankAt = [&](qsizetype i) -> qint64 {
        const auto it = given.find(i);
        return it == given.end() ? qint64(m_islands[i].rank) : it->second;
    };
    const auto runEnd = [&](qsizetype from) {
        while (from < count && rankAt(from) < 0)
            ++from;
        return from;
    };
    const auto below = [&](qsizetype index) { return index > 0 ? rankAt(index - 1) : qint64(-1); };
    const auto above = [&](qsizetype end) { return end < count ? rankAt(end) : highestRank + 1; };

    // Islands made anew between two kept ones keep their former ranks where those still lie between the two, in
    // order: the ranks then follow the records and the edit, not which islands the edit named.
    for (qsizetype run = 0; run < madePositions.size();) {
        const qsizetype start = madePositions[run];
        qsizetype end = start + 1;
        qsizetype next = run + 1;
        while (next < madePositions.size() && madePositions[next] == end) {
            ++end;
            ++next;
        }
        const qint64 low = below(start), high = above(end);
        QList<qsizetype> candidates;
        QList<qint64> former;
        for (qsizetype i = start; i < end; ++i) {
            const auto rank = formerRanks.constFind(m_islands[i].key);
            if (rank != formerRanks.cend() && *rank > low && *rank < high) {
                candidates.append(i);
                former.append(*rank);
            }
        }
        for (const qsizetype kept : longestGrowingSeries(former))
            given[candidates[kept]] = former[kept];
        run = next;
    }

    // The others take ranks in the room between their neighbours. Where a run finds too little, the stretch around
    // it widens, each time by as many islands as it holds, until its room leaves a quarter of a spacing between its islands
    // (or it holds every island); all of its islands are spread again there.
    qsizetype done = 0;
    for (const qsizetype start : madePositions) {
        if (start < done || rankAt(start) >= 0)
            continue;
        qsizetype low = start, high = runEnd(start);
        bool widened = false;
        while (true) {
            const qint64 under = below(low), over = above(high);
            const qint64 placed = high - low;
            const bool whole = low == 0 && high == count;
            const qint64 room = over - under;
            if (whole) {
                const qint64 step = placed < 2 ? spacing : std::clamp<qint64>(highestRank / (placed - 1), 1, spacing);
                for (qsizetype i = 0; i < count; ++i)
                    given[i] = i * step;
                break;
            }
            if (room > placed && (!widened || room >= (placed + 1) * std::max<qint64>(1, spacing / 4))) {
                if (high == count && room > placed * spacing) {
                    // Over the top island: a spacing apart, as a rebuild ranks islands raised one after another.
                    for (qsizetype i = low; i < high; ++i)
                        given[i] = under + (i - low + 1) * spacing;
                } else if (low == 0 && over - placed * spacing >= 0) {
                    for (qsizetype i = low; i < high; ++i)
                        given[i] = over - (high - i) * spacing;
                } else {
                    for (qsizetype i = low; i < high; ++i)
                        given[i] = under + (i - low + 1) * room / (placed + 1);
                }
                break;
            }
            widened = true;
            const qsizetype grow = std::max<qsizetype>(1, placed);
            low = std::max<qsizetype>(0, low - grow);
            high = runEnd(std::min(count, high + grow));
        }
        done = high;
    }
    QList<std::pair<qsizetype, int>> result;
    result.reserve(qsizetype(given.size()));
    for (const auto &[i, rank] : given) {
        Q_ASSERT(rank >= 0 && (i == 0 || rankAt(i - 1) < rank) && (i + 1 == count || rank < rankAt(i + 1)));
        result.append({i, int(rank)});
    }
    return result;
}

bool CanvasZIslandLayout::IslandOrder::operator<(const IslandOrder &other) const
{
    if (zOrder != other.zOrder)
        return zOrder < other.zOrder;
    return codePointLess(key, other.key);
}

CanvasZIslandLayout::IslandOrder
CanvasZIslandLayout::islandOrderOf(const CardRecord &card,
                                   const std::function<const GroupRecord *(const QString &)> &groupById)
{
    const GroupRecord *group = card.groupId ? groupById(*card.groupId) : nullptr;
    if (!group)
        return {card.zOrder, IslandID{IslandID::Kind::Card, card.id}.key()};
    // The root as `rootIndexes` finds it: follow parents while they exist; on a parent loop, a group of the loop is
    // its own root, and a group leading into the loop has the group where it meets the loop.
    QList<const GroupRecord *> path;
    QHash<QString, qsizetype> positionInPath;
    const GroupRecord *current = group;
    while (current->parentId) {
        if (const auto met = positionInPath.constFind(current->id); met != positionInPath.cend()) {
            if (*met == 0)
                current = group;
            break;
        }
        positionInPath.insert(current->id, path.size());
        path.append(current);
        const GroupRecord *parent = groupById(*current->parentId);
        if (!parent)
            break;
        current = parent;
    }
    return {current->zOrder, IslandID{IslandID::Kind::Group, current->id}.key()};
}

std::optional<double> CanvasZIslandLayout::intraIslandEdgeZPosition(const QString &fromCardId,
                                                                     const QString &toCardId) const
{
    const auto from = cardIslandRanks.constFind(fromCardId);
    const auto to = cardIslandRanks.constFind(toCardId);
    if (from == cardIslandRanks.cend() || to == cardIslandRanks.cend() || *from != *to)
        return std::nullopt;
    return 10.0 * *from + 2.5;
}

} // namespace zelvo
