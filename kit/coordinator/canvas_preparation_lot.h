#pragma once

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/card_layer_ref.h"
#include "kit/coordinator/database_stamp.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace zelvo {

class CanvasLayerService;
class DatabaseQueue;

/// The canvases of the spaces left last, so that coming back reuses their card layers and, while nothing was
/// written since, their snapshot. One entry per space, at most `depth`, oldest first; only the newest keeps its
/// thumbnails; entries pushed out release their layers later on the GUI thread. GUI thread only.
class CanvasPreparationLot final
{
public:
    struct Entry
    {
        /// The identity of the database writer the snapshot was read from.
        const DatabaseQueue *databaseId = nullptr;
        QString sessionId;
        CanvasSnapshot snapshot;
        std::optional<DatabaseStamp> stamp;
        PreparedCardLayers layers;
        bool retainsThumbnails = true;
    };

    /// A depth below 1 counts as 1.
    CanvasPreparationLot(int depth, std::shared_ptr<CanvasLayerService> layerService);
    CanvasPreparationLot(const CanvasPreparationLot &) = delete;
    CanvasPreparationLot &operator=(const CanvasPreparationLot &) = delete;
    /// Whatever is still parked is released.
    ~CanvasPreparationLot();

    int depth() const { return m_depth; }
    const QList<Entry> &entries() const { return m_entries; }
    QStringList parkedSessionIds() const;

    /// Parks as the newest entry, replacing the space's older one; older entries forget their thumbnails and the
    /// oldest beyond the depth are released.
    void park(const DatabaseQueue *databaseId, const QString &sessionId, CanvasSnapshot snapshot,
              std::optional<DatabaseStamp> stamp, PreparedCardLayers layers);
    /// Takes the space's entry parked from that database; an entry of another database stays.
    std::optional<Entry> take(const DatabaseQueue *databaseId, const QString &sessionId);

    const std::shared_ptr<CanvasLayerService> &layerService() const { return m_layerService; }

private:
    void releaseLater(PreparedCardLayers layers);

    int m_depth;
    std::shared_ptr<CanvasLayerService> m_layerService;
    QList<Entry> m_entries;
};

} // namespace zelvo
