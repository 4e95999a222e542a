#pragma once

// What a history restore asks of the canvas view once the canvas is written back: it scrolls to what came back and
// forgets stale thumbnails. The application wires these to the attached canvas view. (The folder watcher that must
// start over for files that reappeared is the coordinator's own; it restarts it itself.)

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

/// One thing a restore brought back: a group (with its id) or a card (without), at its canvas frame.
struct CanvasRevealTarget
{
    std::optional<QString> groupId;
    QRectF frame;
    friend bool operator==(const CanvasRevealTarget &, const CanvasRevealTarget &) = default;
};

class CanvasTimelineRestoreHooks
{
public:
    virtual ~CanvasTimelineRestoreHooks() = default;

    /// The ids of the items the open calendar drawer lists; empty while the drawer is hidden. A restore does not
    /// scroll to what the drawer already shows.
    virtual QSet<QString> calendarDrawerItemIds() const = 0;
    /// Brings the targets (in reading order, never empty) into view: their union when it fits, else the first one.
    virtual void revealMaterializedGroups(const QList<CanvasRevealTarget> &targets) = 0;
    /// Drops the cached thumbnails of the files that changed on disk while their cards were away.
    virtual void invalidateThumbnails(const QSet<QString> &fileRefIds) = 0;
};

} // namespace zelvo
