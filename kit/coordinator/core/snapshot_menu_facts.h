#pragma once

#include <QSet>
#include <QString>

namespace zelvo {

struct CanvasSnapshot;

/// What the canvas menus ask of a whole snapshot, worked out once per snapshot: a pass over every group and card.
/// A plain value, worked out on any thread.
struct SnapshotMenuFacts
{
    /// Some group can take relocated cards (`GroupHierarchy::relocationTargets` is not empty).
    bool hasRelocationTargets = false;
    /// The cards drawn as tiles of a group shown as thumbnails.
    QSet<QString> thumbnailTileCardIds;
    /// What the whole-canvas target counts: groups with no parent, whether one of those is stowed, cards in no
    /// group, and all cards.
    int topLevelGroupCount = 0;
    bool hasStowedGroups = false;
    int looseCardCount = 0;
    int cardCount = 0;

    static SnapshotMenuFacts of(const CanvasSnapshot &snapshot);
};

} // namespace zelvo
