#include "kit/canvas_model/canvas_z_island_layout.h"

#include "kit/canvas_model/text_order.h"
#include "kit/database/card_record.h"
#include "kit/database/group_record.h"

#include <QHashFunctions>
#include <QSet>

#include <algorithm>

namespace zelvo {

namespace {

struct Island
{
    CanvasZIslandLayout::IslandID id;
    QString key;
    qint64 zOrder = 0;
};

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

size_t qHash(const CanvasZIslandLayout::IslandID &island, size_t seed) noexcept
{
    return qHashMulti(seed, int(island.kind), island.id);
}

CanvasZIslandLayout CanvasZIslandLayout::make(const QList<GroupRecord> &groups, const QList<CardRecord> &cards)
{
    QHash<QString, qsizetype> indexById;
    indexById.reserve(groups.size());
    for (qsizetype i = 0; i < groups.size(); ++i) {
        if (!indexById.contains(groups[i].id))
            indexById.insert(groups[i].id, i);
    }
    const QList<qsizetype> roots = rootIndexes(groups, indexById);

    // The groups of each root island, in group order, and whether the root has child groups there.
    QHash<QString, QList<qsizetype>> groupsByRoot;
    QList<Island> islands;
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const GroupRecord &root = groups[roots[i]];
        auto it = groupsByRoot.find(root.id);
        if (it == groupsByRoot.end()) {
            it = groupsByRoot.insert(root.id, {});
            const IslandID id{IslandID::Kind::Group, root.id};
            islands.append({id, id.key(), root.zOrder});
        }
        it->append(i);
    }
    // The island of a grouped card is the island of the root of its group.
    QHash<QString, QList<const CardRecord *>> cardsByRoot;
    for (const CardRecord &card : cards) {
        const auto group = card.groupId ? indexById.constFind(*card.groupId) : indexById.cend();
        if (group == indexById.cend()) {
            const IslandID id{IslandID::Kind::Card, card.id};
            islands.append({id, id.key(), card.zOrder});
        } else {
            cardsByRoot[groups[roots[*group]].id].append(&card);
        }
    }
    std::stable_sort(islands.begin(), islands.end(), [](const Island &a, const Island &b) {
        if (a.zOrder != b.zOrder)
            return a.zOrder < b.zOrder;
        return codePointLess(a.key, b.key);
    });

    CanvasZIslandLayout layout;
    // Every card and group takes a place: sized once, the tables never grow on the way.
    layout.cardZPositions.reserve(cards.size());
    layout.cardIslandRanks.reserve(cards.size());
    layout.groupZPositions.reserve(groups.size());
    layout.groupIslandRanks.reserve(groups.size());
    double highestGroupZ = 0;
    double highestCardZ = 0;
    const auto placeCard = [&](const QString &cardId, double z, int rank) {
        layout.cardZPositions.insert(cardId, z);
        layout.cardIslandRanks.insert(cardId, rank);
        highestCardZ = std::max(highestCardZ, z);
    };
    for (qsizetype r = 0; r < islands.size(); ++r) {
        const Island &island = islands[r];
        const int rank = int(r);
        const double base = 10.0 * double(r);
        if (island.id.kind == IslandID::Kind::Card) {
            placeCard(island.id.id, base + 4, rank);
            continue;
        }
        const QList<qsizetype> &members = groupsByRoot.value(island.id.id);
        const bool rootHasChildren = std::any_of(members.cbegin(), members.cend(), [&](qsizetype i) {
            return groups[i].parentId == island.id.id;
        });
        for (qsizetype i : members) {
            const double z = base + (groups[i].id == island.id.id && rootHasChildren ? 1 : 2);
            layout.groupZPositions.insert(groups[i].id, z);
            layout.groupIslandRanks.insert(groups[i].id, rank);
            highestGroupZ = std::max(highestGroupZ, z);
        }
        QList<const CardRecord *> islandCards = cardsByRoot.value(island.id.id);
        std::stable_sort(islandCards.begin(), islandCards.end(), [](const CardRecord *a, const CardRecord *b) {
            if (a->zOrder != b->zOrder)
                return a->zOrder < b->zOrder;
            return codePointLess(a->id, b->id);
        });
        const double n = double(islandCards.size());
        for (qsizetype i = 0; i < islandCards.size(); ++i)
            placeCard(islandCards[i]->id, base + 3 + double(i + 1) / (n + 1), rank);
    }
    if (!islands.isEmpty()) {
        // Islands are sorted by z-order, so the last one holds the highest.
        layout.persistentTopZOrder = islands.last().zOrder;
    }
    layout.transientOverlayZPosition = 1 + std::max(highestGroupZ, highestCardZ);
    return layout;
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
