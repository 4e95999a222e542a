#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace zelvo {

struct CanvasHitState;
struct CanvasSnapshot;

/// Card-wide overlays that depend on more than one card: piles of cards placed exactly on one another (the top card
/// shows how many it covers), search dimming, and the outline of cards whose files the hovered dock application
/// covers.
class CanvasCardOverlays
{
public:
    /// Same position and size, compared exactly.
    struct Geometry
    {
        double x = 0, y = 0, width = 0, height = 0;
        friend bool operator==(const Geometry &, const Geometry &) = default;
    };

    explicit CanvasCardOverlays(CanvasHitState &state) : m_state(state) {}

    /// Rebuilds every pile and every card's count.
    void refreshCardOverlapAppearance();
    /// Updates only the piles the given cards left or joined (a drag step).
    void refreshCardOverlap(const QSet<QString> &movedCardIds);
    void setSearchHighlight(const QSet<QString> &matched, bool active);
    void applySearchDim();
    void setAppDockCoverageEmphasis(const QSet<QString> &refIds);
    void applyDockCoverageEmphasis(const CanvasSnapshot *snapshot);

    const QHash<QString, Geometry> &overlapGeometryByCardId() const { return m_geometryByCardId; }

private:
    bool eligible(const QString &id) const;
    void recount(const QSet<QString> &members);

    CanvasHitState &m_state;
    QHash<Geometry, QSet<QString>> m_piles;
    QHash<QString, Geometry> m_geometryByCardId;
    QSet<QString> m_searchMatched;
    bool m_searchActive = false;
    QSet<QString> m_dockCoverageRefIds;
};

size_t qHash(const CanvasCardOverlays::Geometry &geometry, size_t seed = 0) noexcept;

} // namespace zelvo
