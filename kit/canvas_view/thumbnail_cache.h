#pragma once

#include "kit/canvas_view/thumbnail_generator.h"

#include <QImage>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

/// The thumbnails of files in memory, bounded by a byte budget and evicted least recently used first, with missing
/// ones obtained from a `ThumbnailGenerator`. Entries are keyed by reference id and thumbnail size in points; the
/// screen scale goes to the generator but not into the key. Requests for one key share one generator call; results
/// reach the GUI thread in batches, one queued call per burst. Everything but the generator's completions runs on
/// the GUI thread, which needs a running event loop for results to arrive.
class ThumbnailCache final
{
public:
    using Completion = std::function<void(std::optional<QImage>)>;
    /// Names one waiting completion, for `withdraw`; 0 names none.
    using Ticket = quint64;

    static constexpr qint64 defaultBudgetBytes = 268435456;

    /// Without a generator the cache makes thumbnails in the metadata helper process.
    explicit ThumbnailCache(qint64 budgetBytes = defaultBudgetBytes,
                            std::shared_ptr<ThumbnailGenerator> generator = nullptr);
    ~ThumbnailCache();

    ThumbnailCache(const ThumbnailCache &) = delete;
    ThumbnailCache &operator=(const ThumbnailCache &) = delete;

    /// The reference id, "@", then width and height rounded half away from zero: "R@162x116".
    static QString cacheKey(const QString &referenceId, QSizeF size);

    /// The cached image, which counts as a use; nothing when it is not cached.
    std::optional<QImage> cached(const QString &referenceId, QSizeF size);

    /// The thumbnail of the file at `path`. On a cache hit `completion` runs before this returns (and the ticket is
    /// 0); otherwise it runs later on the GUI thread with the image or nothing, unless the request is withdrawn or
    /// invalidated first. The generator takes the key's work at the highest `priority` of its waiting tickets
    /// (`ThumbnailPriority`).
    Ticket thumbnail(const QString &referenceId, const QString &path, QSizeF size, double scale,
                     Completion completion, int priority = ThumbnailPriority::Background);

    /// Changes a waiting ticket's priority (a card came into view or left it); the generator's work not yet started
    /// is taken in the new order. Nothing for a ticket no longer waiting.
    void setPriority(Ticket ticket, int priority);

    /// Pictures are about to be asked for: the generator makes ready what it needs, off the calling thread.
    void prepareGenerator();

    /// Forgets one waiting completion without calling it. When no completion waits for its key any more, the
    /// generator's work for that key is withdrawn: work not yet started is dropped and a late result is ignored.
    void withdraw(Ticket ticket);

    /// Drops the file's cached images and its requests in flight, whose completions are never called.
    void invalidate(const QString &referenceId);

    /// Empties the cache; requests in flight stay and store their results when they arrive.
    void removeAll();

    qint64 budgetBytes() const;
    /// The summed cost (row bytes × pixel height) of the cached images.
    qint64 totalCost() const;
    int cachedCount() const;
    /// The keys with a generator call in flight.
    int pendingCount() const;

private:
    struct Core;
    std::shared_ptr<Core> m_core;
};

} // namespace zelvo
