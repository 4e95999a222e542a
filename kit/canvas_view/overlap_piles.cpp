/*
 * Derives card appearance from facts about many cards at once and pushes it into the card layers.
 * Piles are kept in two tables that must agree: `m_piles` from a geometry to its cards, and
 * `m_geometryByCardId` from a card back to its geometry. The full refresh rebuilds both, and the
 * incremental one moves single cards between piles. Search dimming and dock emphasis keep their
 * last input, so their apply methods can be run again without it.
 */
#include "kit/canvas_view/overlap_piles.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/hit_test.h"

namespace zelvo {

size_t qHash(const CanvasCardOverlays::Geometry &geometry, size_t seed) noexcept
{
    return qHashMulti(seed, geometry.x, geometry.y, geometry.width, geometry.height);
}

namespace {

CanvasCardOverlays::Geometry geometryOf(const CardLayer &layer)
{
    return {layer.position().x(), layer.position().y(), layer.boundsSize().width(), layer.boundsSize().height()};
}

} // namespace

bool CanvasCardOverlays::eligible(const QString &id) const
{
    const CardLayer *layer = m_state.cardLayer(id);
    return layer && !layer->isHidden() && !m_state.collapsedHiddenCardIds.contains(id) && !layer->calendarFilePath();
}

void CanvasCardOverlays::refreshCardOverlapAppearance()
{
    m_piles.clear();
    m_geometryByCardId.clear();
    for (auto it = m_state.cardLayers.cbegin(); it != m_state.cardLayers.cend(); ++it) {
        if (!eligible(it.key()))
            continue;
        const Geometry geometry = geometryOf(**it);
        m_piles[geometry].insert(it.key());
        m_geometryByCardId.insert(it.key(), geometry);
    }
    // Every layer goes back to 1 first, including cards that are not eligible, so that only piles
    // of two or more need a recount.
    for (CardLayer *layer : std::as_const(m_state.cardLayers)) {
        if (layer)
            layer->setOverlapCount(1);
    }
    for (const QSet<QString> &pile : std::as_const(m_piles)) {
        if (pile.size() > 1)
            recount(pile);
    }
}

// Only the highest card carries the count. In a pile of three at z positions 1, 2 and 3, the card
// at 3 gets 3 and the others get 1.
void CanvasCardOverlays::recount(const QSet<QString> &members)
{
    CardLayer *top = nullptr;
    for (const QString &id : members) {
        CardLayer *layer = m_state.cardLayer(id);
        if (layer && (!top || layer->zPosition() > top->zPosition()))
            top = layer;
    }
    for (const QString &id : members) {
        if (CardLayer *layer = m_state.cardLayer(id))
            layer->setOverlapCount(layer == top && members.size() >= 2 ? int(members.size()) : 1);
    }
}

void CanvasCardOverlays::refreshCardOverlap(const QSet<QString> &movedCardIds)
{
    QSet<Geometry> touched;
    QSet<QString> cleared;
    for (const QString &id : movedCardIds) {
        const CardLayer *layer = m_state.cardLayer(id);
        if (!layer)
            continue;
        const std::optional<Geometry> next = eligible(id) ? std::optional(geometryOf(*layer)) : std::nullopt;
        const auto old = m_geometryByCardId.constFind(id);
        if (old != m_geometryByCardId.constEnd()) {
            // Same position and size, so the card stays in its pile. A card that is no longer
            // eligible has no `next` and never matches here.
            if (next == *old)
                continue;
            // Copied because changing `m_geometryByCardId` below can invalidate `old`.
            const Geometry previous = *old;
            auto pile = m_piles.find(previous);
            if (pile != m_piles.end()) {
                pile->remove(id);
                if (pile->isEmpty())
                    m_piles.erase(pile);
            }
            touched.insert(previous);
            if (!next) {
                // This card is now in no pile, so no recount will reach it; its count is reset
                // separately.
                cleared.insert(id);
                m_geometryByCardId.remove(id);
                continue;
            }
        } else if (!next) {
            continue;
        }
        m_piles[*next].insert(id);
        touched.insert(*next);
        m_geometryByCardId.insert(id, *next);
    }
    for (const QString &id : std::as_const(cleared)) {
        if (CardLayer *layer = m_state.cardLayer(id))
            layer->setOverlapCount(1);
    }
    // Recounting waits until all cards have moved, so a pile dragged as a whole is counted once,
    // complete. A geometry whose last card left has no entry any more and is skipped.
    for (const Geometry &geometry : std::as_const(touched)) {
        const auto pile = m_piles.constFind(geometry);
        if (pile != m_piles.constEnd())
            recount(*pile);
    }
}

void CanvasCardOverlays::setSearchHighlight(const QSet<QString> &matched, bool active)
{
    m_searchMatched = matched;
    m_searchActive = active;
    applySearchDim();
}

void CanvasCardOverlays::applySearchDim()
{
    for (auto it = m_state.cardLayers.cbegin(); it != m_state.cardLayers.cend(); ++it) {
        // An active search without matches dims every card, and an inactive one dims none.
        const bool dimmed = m_searchActive && !m_searchMatched.contains(it.key());
        if (*it && (*it)->searchDimmed() != dimmed)
            (*it)->setSearchDimmed(dimmed);
    }
}

void CanvasCardOverlays::setAppDockCoverageEmphasis(const QSet<QString> &refIds)
{
    m_dockCoverageRefIds = refIds;
    applyDockCoverageEmphasis(m_state.snapshot);
}

// The ids are file references, so the snapshot is needed to find their cards. With no ids or no
// snapshot, the emphasis is removed from every layer.
void CanvasCardOverlays::applyDockCoverageEmphasis(const CanvasSnapshot *snapshot)
{
    QSet<QString> emphasised;
    if (!m_dockCoverageRefIds.isEmpty() && snapshot) {
        for (const CardRecord &card : snapshot->cards) {
            if (m_dockCoverageRefIds.contains(card.fileRefId))
                emphasised.insert(card.id);
        }
    }
    for (auto it = m_state.cardLayers.cbegin(); it != m_state.cardLayers.cend(); ++it) {
        if (*it)
            (*it)->setAppDockCoverageEmphasis(emphasised.contains(it.key()));
    }
}

} // namespace zelvo
