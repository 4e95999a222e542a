#pragma once

#include "kit/store/session_store.h"

#include <QString>

#include <compare>
#include <cstddef>

namespace zelvo {

/// An island of the space's stack: a top-level group (with its child groups and their cards) or a loose card.
struct SessionStore::ZIslandTarget
{
    enum class Kind { Group, Card };

    Kind kind = Kind::Group;
    QString id;

    static ZIslandTarget group(const QString &rootGroupId) { return {Kind::Group, rootGroupId}; }
    static ZIslandTarget card(const QString &looseCardId) { return {Kind::Card, looseCardId}; }

    friend bool operator==(const ZIslandTarget &, const ZIslandTarget &) = default;
};

/// Hashes the kind (group 0, card 1), then the identifier.
size_t qHash(const SessionStore::ZIslandTarget &target, size_t seed = 0) noexcept;

/// Where an island stood, used to order islands raised together. Ordered field by field; texts in code-point order.
struct SessionStore::ZIslandVisualOrderKey
{
    qint64 globalZOrder = 0;
    QString islandStableKey;
    qint64 innerZOrder = 0;
    QString anchorId;

    /// The key of a group island from its root's current row: (z, "0:" + root, 0, "0:" + root).
    static ZIslandVisualOrderKey forGroup(const QString &rootGroupId, qint64 zOrder);
    /// The key of a loose card from its current row: (z, "1:" + card, 0, "1:" + card).
    static ZIslandVisualOrderKey forLooseCard(const QString &cardId, qint64 zOrder);

    friend bool operator==(const ZIslandVisualOrderKey &, const ZIslandVisualOrderKey &) = default;
    friend std::strong_ordering operator<=>(const ZIslandVisualOrderKey &a, const ZIslandVisualOrderKey &b);
};

} // namespace zelvo
