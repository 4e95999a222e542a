#pragma once

#include "kit/canvas_view/parked_canvas_lot.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>

namespace zelvo {

class CardLayer;

/// Frees card layers nobody will use in slices of `canvasReleaseBatchSize`, one slice per event-loop turn, so dropping a space of thousands of cards never stalls the GUI thread. Returns at once.
void releaseCardLayersInBatches(QHash<QString, std::shared_ptr<CardLayer>> layers);

inline constexpr int canvasReleaseBatchSize = 128;

/// The canvases of the spaces left last, so coming back reuses their card layers: the lot's rules (depth, only the
/// newest keeps thumbnails, release later) over layers this class owns. GUI thread only.
class CanvasParkingLot final
{
public:
    using Layers = QHash<QString, std::shared_ptr<CardLayer>>;
    struct Parked
    {
        CanvasSnapshot snapshot;
        std::optional<quint64> stamp;
        Layers layers;
    };

    explicit CanvasParkingLot(int depth = 2);
    CanvasParkingLot(const CanvasParkingLot &) = delete;
    CanvasParkingLot &operator=(const CanvasParkingLot &) = delete;
    ~CanvasParkingLot();

    void park(const void *databaseId, const QString &sessionId, CanvasSnapshot snapshot,
              std::optional<quint64> stamp, Layers layers);
    std::optional<Parked> take(const void *databaseId, const QString &sessionId);
    void drop(const QString &sessionId) { m_lot.drop(sessionId); }
    QStringList parkedSessionIds() const { return m_lot.parkedSessionIds(); }
    bool retainsThumbnails(const QString &sessionId) const;

    /// Makes a layer forget its thumbnail and voids any answer still on its way.
    static void forgetThumbnail(CardLayer &layer);

private:
    std::shared_ptr<QHash<CardLayer *, std::shared_ptr<CardLayer>>> m_owners;
    BasicCanvasParkingLot<CardLayer, quint64> m_lot;
};

} // namespace zelvo
