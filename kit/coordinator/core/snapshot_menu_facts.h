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

    static SnapshotMenuFacts of(const CanvasSnapshot &snapshot);
};

} // namespace zelvo
