/*
 * Gives stack islands a hash for use as container keys and a total order for raising several of
 * them together.
 */
#include "kit/store/z_island.h"

#include "kit/canvas_model/text_order.h"

#include <QHashFunctions>

namespace zelvo {

// Covers the same two fields as operator==, so equal targets hash alike.
size_t qHash(const SessionStore::ZIslandTarget &target, size_t seed) noexcept
{
    return qHashMulti(seed, target.kind == SessionStore::ZIslandTarget::Kind::Group ? 0 : 1, target.id);
}

SessionStore::ZIslandVisualOrderKey SessionStore::ZIslandVisualOrderKey::forGroup(const QString &rootGroupId,
                                                                                  qint64 zOrder)
{
    // The prefix separates the two kinds: at equal z-order, "0:b" sorts before "1:a", so groups
    // precede loose cards whatever their identifiers are.
    const QString key = QStringLiteral("0:") + rootGroupId;
    return {zOrder, key, 0, key};
}

SessionStore::ZIslandVisualOrderKey SessionStore::ZIslandVisualOrderKey::forLooseCard(const QString &cardId,
                                                                                      qint64 zOrder)
{
    const QString key = QStringLiteral("1:") + cardId;
    return {zOrder, key, 0, key};
}

std::strong_ordering operator<=>(const SessionStore::ZIslandVisualOrderKey &a,
                                 const SessionStore::ZIslandVisualOrderKey &b)
{
    if (const auto c = a.globalZOrder <=> b.globalZOrder; c != 0)
        return c;
    // QString's own comparison goes by UTF-16 units, which would put surrogate pairs before U+E000
    // to U+FFFF.
    if (const int c = compareCodePoints(a.islandStableKey, b.islandStableKey); c != 0)
        return c <=> 0;
    if (const auto c = a.innerZOrder <=> b.innerZOrder; c != 0)
        return c;
    return compareCodePoints(a.anchorId, b.anchorId) <=> 0;
}

} // namespace zelvo
