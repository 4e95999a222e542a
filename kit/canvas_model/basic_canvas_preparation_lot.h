#pragma once

#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_snapshot.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zelvo {

/// The canvases of the spaces left last, so that coming back reuses their card layers and, while nothing was
/// written since, their snapshot. One entry per space, at most `depth`, oldest first; only the newest keeps its
/// thumbnails (older entries forget theirs in slices, the first inside `park`, the rest on later turns of the
/// lot's clock, so a space of thousands of cards never stalls a frame); layers that leave without being taken back
/// are released later, in a queued call on the GUI thread, never inside `park` or `drop`. GUI thread only.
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

    /// One turn forgets at most this many layers' thumbnails...
    static constexpr int forgetSliceLayers = 1024;
    /// ...and stops early once it took this long on the lot's clock.
    static constexpr qint64 forgetSliceBudgetMs = 3;
    /// The pause between two turns of forgetting.
    static constexpr Clock::Duration forgetSlicePause{1};

    /// A depth below 1 counts as 1.
    BasicCanvasPreparationLot(int depth, Hooks hooks)
        : m_depth(std::max(depth, 1)), m_hooks(std::move(hooks)), m_alive(std::make_shared<char>())
    {
        Q_ASSERT(m_hooks.forgetThumbnail && m_hooks.release);
    }

    BasicCanvasPreparationLot(const BasicCanvasPreparationLot &) = delete;
    BasicCanvasPreparationLot &operator=(const BasicCanvasPreparationLot &) = delete;

    /// Whatever is still parked is released.
    ~BasicCanvasPreparationLot()
    {
        dropAll();
        if (m_sliceTimer)
            clock().cancel(*m_sliceTimer);
    }

    /// The clock later turns of forgetting are scheduled and timed on: the system clock unless set.
    void setClock(std::shared_ptr<Clock> clock)
    {
        Q_ASSERT(clock);
        if (m_sliceTimer) {
            this->clock().cancel(*m_sliceTimer);
            m_sliceTimer.reset();
        }
        m_clock = std::move(clock);
        if (!m_forgetting.empty())
            scheduleForgetSlice();
    }

    /// Layers whose thumbnails are still to be forgotten, over all entries.
    qsizetype pendingThumbnailForgets() const
    {
        qsizetype count = 0;
        for (const PendingForget &pending : m_forgetting)
            count += pending.cardIds.size();
        return count;
    }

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
            m_forgetting.push_back({older.sessionId, older.layers.keys()});
            older.retainsThumbnails = false;
        }
        m_entries.append(Entry{databaseId, sessionId, std::move(snapshot), std::move(stamp), std::move(layers), true});
        while (m_entries.size() > m_depth) {
            Entry evicted = m_entries.takeFirst();
            stopForgetting(evicted.sessionId);
            releaseLater(std::move(evicted.layers));
        }
        // The first slice now; the rest, if any, on later turns.
        if (m_forgetting.empty())
            return;
        if (m_sliceTimer) {
            clock().cancel(*m_sliceTimer);
            m_sliceTimer.reset();
        }
        forgetSlice();
    }

    /// Takes the space's entry parked from that database out of the lot; its layers now belong to the caller.
    /// Nothing when there is none (an entry of the space from another database stays).
    std::optional<Entry> take(const void *databaseId, const QString &sessionId)
    {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].sessionId == sessionId && m_entries[i].databaseId == databaseId) {
                // Its layers are the caller's now: forgetting that had not reached them leaves them alone.
                stopForgetting(sessionId);
                return m_entries.takeAt(i);
            }
        }
        return std::nullopt;
    }

    /// Removes the space's entry, whatever its database, and releases its layers.
    void drop(const QString &sessionId)
    {
        for (qsizetype i = 0; i < m_entries.size(); ++i) {
            if (m_entries[i].sessionId == sessionId) {
                stopForgetting(sessionId);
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
        m_forgetting.clear();
        for (Entry &entry : entries)
            releaseLater(std::move(entry.layers));
    }

private:
    /// The layers of one entry whose thumbnails are still to be forgotten.
    struct PendingForget
    {
        QString sessionId;
        QStringList cardIds;
    };

    Clock &clock()
    {
        if (!m_clock)
            m_clock = Clock::system();
        return *m_clock;
    }

    /// The entry leaves the lot: its remaining layers are not the lot's to touch any more.
    void stopForgetting(const QString &sessionId)
    {
        std::erase_if(m_forgetting, [&sessionId](const PendingForget &pending) { return pending.sessionId == sessionId; });
    }

    Entry *entryOf(const QString &sessionId)
    {
        for (Entry &entry : m_entries) {
            if (entry.sessionId == sessionId)
                return &entry;
        }
        return nullptr;
    }

    /// Forgets thumbnails up to the slice's bounds, then schedules the next slice while some remain.
    void forgetSlice()
    {
        const qint64 start = clock().monotonicMilliseconds();
        int forgotten = 0;
        const auto spent = [&] {
            return forgotten >= forgetSliceLayers
                || (forgotten > 0 && clock().monotonicMilliseconds() - start >= forgetSliceBudgetMs);
        };
        while (!m_forgetting.empty() && !spent()) {
            PendingForget &pending = m_forgetting.front();
            Entry *const entry = entryOf(pending.sessionId);
            Q_ASSERT(entry); // an entry that leaves stops its forgetting
            while (entry && !pending.cardIds.isEmpty() && !spent()) {
                if (const LayerHandle layer = entry->layers.value(pending.cardIds.takeLast()))
                    m_hooks.forgetThumbnail(*layer);
                ++forgotten;
            }
            if (!entry || pending.cardIds.isEmpty())
                m_forgetting.pop_front();
        }
        if (!m_forgetting.empty())
            scheduleForgetSlice();
    }

    void scheduleForgetSlice()
    {
        Q_ASSERT(!m_sliceTimer);
        m_sliceTimer = clock().schedule(forgetSlicePause, [this, alive = std::weak_ptr<char>(m_alive)] {
            if (alive.expired())
                return;
            m_sliceTimer.reset();
            forgetSlice();
        });
    }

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
    std::shared_ptr<Clock> m_clock;
    std::deque<PendingForget> m_forgetting;
    std::optional<Clock::TimerId> m_sliceTimer;
    // Scheduled slices check this: a lot that is gone runs none.
    std::shared_ptr<char> m_alive;
};

} // namespace zelvo
