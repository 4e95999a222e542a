#pragma once

#include "kit/canvas_model/canvas_snapshot.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <optional>
#include <utility>

namespace zelvo {

/// The canvases of the most recently left spaces, kept so that switching back is instant: each entry holds the
/// detached card layers of one space with the snapshot they show and the database stamp of that snapshot. At most
/// `depth` entries are kept, one per space, and only the newest keeps its thumbnail images. Layers that leave
/// without being taken back are released later, in a queued call on the GUI thread, never inside `park` or `drop`.
/// GUI thread only.
///
/// `Layer` is the card layer type and `Stamp` the database stamp; the lot never looks inside either, it calls the
/// hooks it is given.
template <class Layer, class Stamp>
class BasicCanvasParkingLot final
{
public:
    using Layers = QHash<QString, Layer *>;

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
        /// Frees the layers of a dropped entry; called later on the GUI thread (the view releases in batches).
        std::function<void(Layers)> release;
    };

    /// A depth below 1 counts as 1.
    BasicCanvasParkingLot(int depth, Hooks hooks) : m_depth(std::max(depth, 1)), m_hooks(std::move(hooks))
    {
        Q_ASSERT(m_hooks.forgetThumbnail && m_hooks.release);
    }

    BasicCanvasParkingLot(const BasicCanvasParkingLot &) = delete;
    BasicCanvasParkingLot &operator=(const BasicCanvasParkingLot &) = delete;

    int depth() const { return m_depth; }

    /// The parked spaces, oldest first.
    QStringList parkedSessionIds() const
    {
        QStringList ids;
        for (const Entry &entry : m_entries)
            ids.append(entry.sessionId);
        return ids;
    }

    /// Parks a space's canvas as the newest entry, replacing (and releasing) an earlier one of the same space; with
    /// no layers nothing is parked. Older entries forget their thumbnails; entries beyond the depth are released,
    /// oldest first.
    void park(const void *databaseId, const QString &sessionId, CanvasSnapshot snapshot, std::optional<Stamp> stamp,
              Layers layers)
    {
        drop(sessionId);
        if (layers.isEmpty())
            return;
        m_entries.append(Entry{databaseId, sessionId, std::move(snapshot), std::move(stamp), std::move(layers), true});
        for (qsizetype i = 0; i + 1 < m_entries.size(); ++i) {
            Entry &older = m_entries[i];
            if (!older.retainsThumbnails)
                continue;
            for (Layer *layer : std::as_const(older.layers)) {
                if (layer)
                    m_hooks.forgetThumbnail(*layer);
            }
            older.retainsThumbnails = false;
        }
        while (m_entries.size() > m_depth)
            releaseLater(m_entries.takeFirst().layers);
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
                releaseLater(m_entries.takeAt(i).layers);
                return;
            }
        }
    }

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

    /// The entries, oldest first.
    const QList<Entry> &entries() const { return m_entries; }

private:
    void releaseLater(Layers layers)
    {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [release = m_hooks.release, layers = std::move(layers)]() mutable { release(std::move(layers)); },
            Qt::QueuedConnection);
    }

    int m_depth;
    Hooks m_hooks;
    QList<Entry> m_entries;
};

} // namespace zelvo
