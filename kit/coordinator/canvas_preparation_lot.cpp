/*
 * Keeps the canvases of recently left spaces in a short list, newest last, so their layers can be
 * taken back. Parking replaces the space's earlier entry, strips thumbnails from the older ones
 * and trims the list from the front. Layers that are not taken back go to the layer service in a
 * queued call.
 */
#include "kit/coordinator/canvas_preparation_lot.h"

#include "kit/coordinator/canvas_preparation.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <algorithm>

namespace zelvo {

// At least 1, so the entry just parked survives the trimming in `park`.
CanvasPreparationLot::CanvasPreparationLot(int depth, std::shared_ptr<CanvasLayerService> layerService)
    : m_depth(std::max(depth, 1)), m_layerService(std::move(layerService))
{
    Q_ASSERT(m_layerService);
}

CanvasPreparationLot::~CanvasPreparationLot()
{
    for (Entry &entry : m_entries)
        releaseLater(std::move(entry.layers));
}

QStringList CanvasPreparationLot::parkedSessionIds() const
{
    QStringList ids;
    for (const Entry &entry : m_entries)
        ids.append(entry.sessionId);
    return ids;
}

void CanvasPreparationLot::park(const DatabaseQueue *databaseId, const QString &sessionId, CanvasSnapshot snapshot,
                                std::optional<DatabaseStamp> stamp, PreparedCardLayers layers)
{
    Q_ASSERT(!layers.isEmpty());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        // The database is not compared here, unlike in `take`: a space has at most one entry,
        // which is why the loop may stop at the first match.
        if (m_entries[i].sessionId == sessionId) {
            releaseLater(std::move(m_entries.takeAt(i).layers));
            break;
        }
    }
    for (Entry &older : m_entries) {
        if (!older.retainsThumbnails)
            continue;
        for (const auto &layer : std::as_const(older.layers)) {
            if (layer)
                m_layerService->forgetThumbnail(*layer);
        }
        // Spares later calls from walking these layers again.
        older.retainsThumbnails = false;
    }
    m_entries.append(Entry{databaseId, sessionId, std::move(snapshot), std::move(stamp), std::move(layers), true});
    // With a depth of 2 and A and B parked, parking C releases A.
    while (m_entries.size() > m_depth)
        releaseLater(std::move(m_entries.takeFirst().layers));
}

std::optional<CanvasPreparationLot::Entry> CanvasPreparationLot::take(const DatabaseQueue *databaseId,
                                                                      const QString &sessionId)
{
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].sessionId == sessionId && m_entries[i].databaseId == databaseId)
            return m_entries.takeAt(i);
    }
    return std::nullopt;
}

void CanvasPreparationLot::releaseLater(PreparedCardLayers layers)
{
    if (layers.isEmpty())
        return;
    // Never inside `park`: the caller may still be walking the layers it just handed over.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [service = m_layerService, layers = std::move(layers)]() mutable {
            // The captured shared pointer keeps the service alive until this runs, even if the lot
            // is already destroyed.
            service->releasePreparedLayers(std::move(layers));
        },
        Qt::QueuedConnection);
}

} // namespace zelvo
