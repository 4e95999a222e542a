#pragma once

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/coordinator/card_layer_ref.h"
#include "kit/coordinator/database_stamp.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zelvo {

class CanvasLayerService;

/// The canvases of the spaces left last, so that coming back reuses their card layers and, while nothing was
/// written since, their snapshot. One entry per space, at most `depth`, oldest first; only the newest keeps its
/// thumbnails; layers that leave without being taken back are released later, in a queued call on the GUI thread,
/// never inside `park` or `drop`. GUI thread only.
///
/// `LayerHandle` points at a card layer (a raw or a shared pointer) and `Stamp` is the database stamp; the lot never
/// looks inside either, it calls the hooks it is given.
template <class LayerHandle, class Stamp>
class BasicCanvasPreparationLot
{
public:
    using Layer = typename std::pointer_traits<LayerHandle>::element_type;
    using Layers = QHash<QString, LayerHandle>;

    struct Entry
    {
        /// Which open database the canvas was read from (the identity of its writer).
        const void *databaseId = nullptr;
        QString sessionId;
        CanvasSnapshot snapshot;
        std::optional<Stamp> stamp;
        Layers layers;
        /// The layers still hold their thumbnail images.
        bool retainsThumbnails = true;
    };

    struct Hooks
    {
        /// Makes a layer forget its thumbnail and void any delivery still in flight.
        std::function<void(Layer &)> forgetThumbnail;
        /// Frees the layers of a dropped entry; called later on the GUI thread (the view releases in slices).
        std::function<void(Layers)> release;
    };

    /// A depth below 1 counts as 1.
    BasicCanvasPreparationLot(int depth, Hooks hooks) : m_depth(std::max(depth, 1)), m_hooks(std::move(hooks))
    {
        Q_ASSERT(m_hooks.forgetThumbnail && m_hooks.release);
    }

    BasicCanvasPreparationLot(const BasicCanvasPreparationLot &) = delete;
    BasicCanvasPreparationLot &operator=(const BasicCanvasPreparationLot &) = delete;

    /// Whatever is still parked is released.
    ~BasicCanvasPreparationLot() { dropAll(); }

    int depth() const { return m_depth; }

    /// The entries, oldest first.
    const QList<Entry> &entries() const { return m_entries; }

    /// The parked spaces, oldest first.
    QStringList parkedSessionIds() const
    {
        QStringList ids;
        for (const Entry &entry : m_entries)
            ids.append(entry.sessionId);
        return ids;
    }

    /// Parks a space's canvas as the newest entry, replacing (and releasing) an earlier one of the same space,
    /// whatever its database; with no layers nothing is parked. Older entries forget their thumbnails; entries
    /// beyond the depth are released, oldest first.
    void park(const void *databaseId, const QString &sessionId, CanvasSnapshot snapshot, std::optional<Stamp> stamp,
              Layers layers)
    {
        drop(sessionId);
        if (layers.isEmpty())
            return;
        for (Entry &older : m_entries) {
            if (!older.retainsThumbnails)
                continue;
            for (const LayerHandle &layer : std::as_const(older.layers)) {
                if (layer)
                    m_hooks.forgetThumbnail(*layer);
            }
            older.retainsThumbnails = false;
        }
        m_entries.append(Entry{databaseId, sessionId, std::move(snapshot), std::move(stamp), std::move(layers), true});
        while (m_entries.size() > m_depth)
            releaseLater(std::move(m_entries.takeFirst().layers));
    }

    /// Takes the space's entry parked from that database out of the lot; its layers now belong to the caller.
    /// Nothing when there is none (an entry of the space from another database stays).
    std::optional<Entry> take(const void *databaseId, const QString &sessionId)
    {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].sessionId == sessionId && m_entries[i].databaseId == databaseId)
                return m_entries.takeAt(i);
        }
        return std::nullopt;
    }

    /// Removes the space's entry, whatever its database, and releases its layers.
    void drop(const QString &sessionId)
    {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].sessionId == sessionId) {
                releaseLater(std::move(m_entries.takeAt(i).layers));
                return;
            }
        }
    }

    /// Whether the space is parked, whatever its database.
    bool contains(const QString &sessionId) const
    {
        return std::any_of(m_entries.cbegin(), m_entries.cend(),
                           [&sessionId](const Entry &entry) { return entry.sessionId == sessionId; });
    }

    /// Releases every entry, one release per entry in list order.
    void dropAll()
    {
        QList<Entry> entries;
        entries.swap(m_entries);
        for (Entry &entry : entries)
            releaseLater(std::move(entry.layers));
    }

private:
    void releaseLater(Layers layers)
    {
        if (layers.isEmpty())
            return;
        QCoreApplication *const app = QCoreApplication::instance();
        if (!app) {
            // Past the application's end nothing draws any more: free them now.
            m_hooks.release(std::move(layers));
            return;
        }
        // Never inside `park`: the caller may still be walking the layers it just handed over.
        QMetaObject::invokeMethod(
            app, [release = m_hooks.release, layers = std::move(layers)]() mutable { release(std::move(layers)); },
            Qt::QueuedConnection);
    }

    int m_depth;
    Hooks m_hooks;
    QList<Entry> m_entries;
};

/// The application's lot, over the card layers the canvas view library builds; the coordinator only hands them on.
class CanvasPreparationLot final : public BasicCanvasPreparationLot<std::shared_ptr<CardLayer>, DatabaseStamp>
{
public:
    /// A depth below 1 counts as 1.
    CanvasPreparationLot(int depth, std::shared_ptr<CanvasLayerService> layerService);

    const std::shared_ptr<CanvasLayerService> &layerService() const { return m_layerService; }

private:
    std::shared_ptr<CanvasLayerService> m_layerService;
};

} // namespace zelvo
