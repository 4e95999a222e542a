/*
 * Keeps thumbnails in memory under a byte budget, dropping the least recently used first, and
 * merges requests for one reference and rounded size into a single generator call. A request is
 * answered from the cache at once or waits in a pending batch. The generator's result enters a
 * locked queue, and a drain posted to the application's thread stores the image and runs the
 * batch's completions. Apart from that queue and two atomics shared with the generator, the state
 * has no lock, so it belongs to the application's thread.
 */
#include "kit/canvas_view/thumbnail_cache.h"

#include "kit/base/caught_exception.h"
#include "kit/canvas_view/thumbnail_generator.h"
#include "kit/canvas_view/thumbnail_helper_generator.h"

#include <QCoreApplication>
#include <QHash>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <atomic>
#include <cmath>
#include <limits>
#include <map>
#include <vector>

namespace zelvo {

namespace {

Q_LOGGING_CATEGORY(lcThumbnailCache, "ai.zelvo.app.thumbnail-cache")

struct Delivery
{
    QString key;
    quint64 generation = 0;
    std::optional<QImage> image;
};

/// Results handed over from the generator's threads; one drain is scheduled per burst.
struct DeliveryQueue
{
    QMutex lock;
    std::vector<Delivery> items;
    bool scheduled = false;

    /// True when the caller must schedule a drain.
    bool enqueue(Delivery delivery)
    {
        QMutexLocker locker(&lock);
        items.push_back(std::move(delivery));
        // Of three results that arrive before a drain, only the first finds this false, so one
        // drain takes all three.
        const bool wasScheduled = scheduled;
        scheduled = true;
        return !wasScheduled;
    }

    std::vector<Delivery> take()
    {
        QMutexLocker locker(&lock);
        std::vector<Delivery> taken;
        taken.swap(items);
        // Cleared under the same lock as the swap: a result that arrives afterwards schedules a
        // drain of its own and is not left waiting.
        scheduled = false;
        return taken;
    }
};

// Converting NaN or infinity to an integer is undefined, so those become 0; 127.6 becomes 128.
qint64 roundedSide(double value)
{
    if (!std::isfinite(value))
        return 0;
    return qint64(std::round(value));
}

} // namespace

struct ThumbnailCache::Core
{
    struct Entry
    {
        QImage image;
        qint64 cost = 1;
        quint64 tick = 0;
    };

    struct Waiting
    {
        Ticket ticket = 0;
        Completion completion;
        int priority = ThumbnailPriority::Background;
    };

    struct PendingBatch
    {
        quint64 generation = 0;
        std::vector<Waiting> callbacks;
        // Shared with the request handed to the generator; true means that nobody waits for the
        // result any more.
        std::shared_ptr<std::atomic<bool>> withdrawn;
        /// The highest priority of the waiting tickets, read by the generator as it picks its next work.
        std::shared_ptr<std::atomic<int>> priority;

        void updatePriority() const
        {
            // With tickets at 1 and 5 the batch runs at 5; once the second is withdrawn or
            // lowered, it falls back to 1. An empty batch leaves the shared value as it was.
            int highest = std::numeric_limits<int>::min();
            for (const Waiting &waiting : callbacks)
                highest = std::max(highest, waiting.priority);
            if (!callbacks.empty())
                priority->store(highest, std::memory_order_release);
        }
    };

    qint64 budgetBytes = defaultBudgetBytes;
    std::shared_ptr<ThumbnailGenerator> generator;
    std::shared_ptr<DeliveryQueue> deliveries = std::make_shared<DeliveryQueue>();

    // Each entry has exactly one row in byTick under its own tick, and totalCost is the sum of the
    // entries' costs; change all three together.
    QHash<QString, Entry> cache;
    /// Use tick to key, oldest first: the eviction order.
    std::map<quint64, QString> byTick;
    // Only rises, so ticks are unique and the last row of byTick is the image used most recently.
    quint64 useTick = 0;
    qint64 totalCost = 0;
    // At most one batch per key. Its generation tells its own result from a late one meant for an
    // earlier batch of the same key.
    QHash<QString, PendingBatch> pending;
    quint64 nextPendingGeneration = 0;
    Ticket nextTicket = 0;
    /// The key each waiting ticket belongs to.
    QHash<Ticket, QString> ticketKeys;

    void touch(const QString &key)
    {
        const auto found = cache.find(key);
        if (found == cache.end())
            return;
        byTick.erase(found->tick);
        found->tick = ++useTick;
        byTick.emplace(found->tick, key);
    }

    void remove(const QString &key)
    {
        const auto found = cache.find(key);
        if (found == cache.end())
            return;
        totalCost -= found->cost;
        byTick.erase(found->tick);
        cache.erase(found);
    }

    void store(const QImage &image, const QString &key)
    {
        remove(key);
        // Bytes held by the pixels: 200 by 100 at four bytes a pixel costs 80000. The minimum of 1
        // keeps every entry counted.
        const qint64 cost = std::max<qint64>(qint64(image.bytesPerLine()) * image.height(), 1);
        cache.insert(key, Entry{image, cost, ++useTick});
        byTick.emplace(useTick, key);
        totalCost += cost;
        // The new image stays even when it alone exceeds the budget.
        while (totalCost > budgetBytes) {
            // The new key has the highest tick, so it comes first only when nothing else is left;
            // stepping past it then ends the loop.
            auto oldest = byTick.begin();
            if (oldest != byTick.end() && oldest->second == key)
                ++oldest;
            if (oldest == byTick.end())
                break;
            // The copy outlives the byTick row that remove erases, which owns the original string.
            remove(QString(oldest->second));
        }
    }

    void forgetTickets(const PendingBatch &batch)
    {
        for (const Waiting &waiting : batch.callbacks)
            ticketKeys.remove(waiting.ticket);
    }

    void drain()
    {
        Q_ASSERT(QThread::currentThread() == QCoreApplication::instance()->thread());
        std::vector<Delivery> taken = deliveries->take();
        for (Delivery &delivery : taken) {
            // Looked up afresh for each delivery, since a completion run earlier in this loop may
            // have changed the pending batches.
            const auto found = pending.find(delivery.key);
            // A stale result: its batch was invalidated, withdrawn or replaced by a newer one.
            if (found == pending.end() || found->generation != delivery.generation)
                continue;
            // A failure or a null image reaches the completions as nothing and is not cached, so a
            // later request asks the generator again.
            if (delivery.image && !delivery.image->isNull())
                store(*delivery.image, delivery.key);
            else
                delivery.image.reset();
            // The batch leaves pending before its completions run, so one of them may request the
            // same key again without joining a finished batch or disturbing this loop.
            PendingBatch batch = std::move(*found);
            pending.erase(found);
            forgetTickets(batch);
            for (Waiting &waiting : batch.callbacks) {
                try {
                    waiting.completion(delivery.image);
                } catch (...) {
                    logCaughtException(lcThumbnailCache(), "ThumbnailCache", QStringLiteral("thumbnail completion"));
                }
            }
        }
    }
};

ThumbnailCache::ThumbnailCache(qint64 budgetBytes, std::shared_ptr<ThumbnailGenerator> generator)
    : m_core(std::make_shared<Core>())
{
    m_core->budgetBytes = budgetBytes;
    m_core->generator = generator ? std::move(generator) : std::make_shared<HelperThumbnailGenerator>();
}

ThumbnailCache::~ThumbnailCache()
{
    // Work not yet started is not wanted any more.
    for (const Core::PendingBatch &batch : std::as_const(m_core->pending))
        batch.withdrawn->store(true, std::memory_order_release);
}

QString ThumbnailCache::cacheKey(const QString &referenceId, QSizeF size)
{
    Q_ASSERT(std::isfinite(size.width()) && std::isfinite(size.height()));
    return referenceId + QLatin1Char('@') + QString::number(roundedSide(size.width())) + QLatin1Char('x')
           + QString::number(roundedSide(size.height()));
}

std::optional<QImage> ThumbnailCache::cached(const QString &referenceId, QSizeF size)
{
    const QString key = cacheKey(referenceId, size);
    const auto found = m_core->cache.constFind(key);
    if (found == m_core->cache.cend())
        return std::nullopt;
    QImage image = found->image;
    m_core->touch(key);
    return image;
}

// On a hit the completion runs before this returns, and the answer is 0, which no waiting ticket
// has because they count from 1. Otherwise the ticket joins the key's batch or starts one; only
// the first ticket of a batch calls the generator.
ThumbnailCache::Ticket ThumbnailCache::thumbnail(const QString &referenceId, const QString &path, QSizeF size,
                                                 double scale, Completion completion, int priority)
{
    Q_ASSERT(completion);
    Core &core = *m_core;
    const QString key = cacheKey(referenceId, size);
    if (const auto found = core.cache.constFind(key); found != core.cache.cend()) {
        const QImage image = found->image;
        core.touch(key);
        completion(image);
        return 0;
    }
    const Ticket ticket = ++core.nextTicket;
    core.ticketKeys.insert(ticket, key);
    if (const auto found = core.pending.find(key); found != core.pending.end()) {
        found->callbacks.push_back({ticket, std::move(completion), priority});
        found->updatePriority();
        return ticket;
    }
    const quint64 generation = ++core.nextPendingGeneration;
    Core::PendingBatch batch;
    batch.generation = generation;
    batch.callbacks.push_back({ticket, std::move(completion), priority});
    batch.withdrawn = std::make_shared<std::atomic<bool>>(false);
    batch.priority = std::make_shared<std::atomic<int>>(priority);
    // Built before the batch is moved into pending, so that both hold the same two atomics.
    ThumbnailRequest request{path, size, scale, batch.withdrawn, batch.priority};
    core.pending.insert(key, std::move(batch));

    // The generator may answer after the cache is gone, so its callback owns neither. Its thread
    // locks only the queue; Core is locked in the posted drain.
    std::weak_ptr<DeliveryQueue> weakQueue = core.deliveries;
    std::weak_ptr<Core> weakCore = m_core;
    core.generator->generate(request, [weakQueue, weakCore, key, generation](std::optional<QImage> image) {
        const std::shared_ptr<DeliveryQueue> queue = weakQueue.lock();
        if (!queue)
            return; // the cache is gone
        if (!queue->enqueue({key, generation, std::move(image)}))
            return;
        // Queued even if the result came on the application's thread, so a completion cannot run
        // before the caller has its ticket.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weakCore] {
                // Holding Core here keeps it alive through the drain, even if a completion
                // destroys the cache.
                if (const std::shared_ptr<Core> core = weakCore.lock())
                    core->drain();
            },
            Qt::QueuedConnection);
    });
    return ticket;
}

void ThumbnailCache::withdraw(Ticket ticket)
{
    Core &core = *m_core;
    const auto keyFound = core.ticketKeys.find(ticket);
    if (keyFound == core.ticketKeys.end())
        return;
    // Copied because erasing the ticket's entry destroys the stored key.
    const QString key = *keyFound;
    core.ticketKeys.erase(keyFound);
    const auto found = core.pending.find(key);
    if (found == core.pending.end())
        return;
    std::erase_if(found->callbacks, [ticket](const Core::Waiting &waiting) { return waiting.ticket == ticket; });
    // Work is called off only when the last ticket goes. A later request for the key starts a
    // batch with a new generation, and the old result is dropped if it still arrives.
    if (found->callbacks.empty()) {
        found->withdrawn->store(true, std::memory_order_release);
        core.pending.erase(found);
    } else {
        found->updatePriority();
    }
}

void ThumbnailCache::setPriority(Ticket ticket, int priority)
{
    Core &core = *m_core;
    const auto keyFound = core.ticketKeys.constFind(ticket);
    if (keyFound == core.ticketKeys.cend())
        return;
    const auto found = core.pending.find(*keyFound);
    if (found == core.pending.end())
        return;
    for (Core::Waiting &waiting : found->callbacks) {
        if (waiting.ticket == ticket)
            waiting.priority = priority;
    }
    found->updatePriority();
}

void ThumbnailCache::prepareGenerator()
{
    m_core->generator->prepare();
}

void ThumbnailCache::invalidate(const QString &referenceId)
{
    Core &core = *m_core;
    // The separator keeps "a1" from also matching the keys of "a10".
    const QString prefix = referenceId + QLatin1Char('@');
    // Collected first, because removing entries while iterating would invalidate the iterator.
    QStringList doomed;
    for (auto it = core.cache.cbegin(); it != core.cache.cend(); ++it) {
        if (it.key().startsWith(prefix))
            doomed.append(it.key());
    }
    for (const QString &key : std::as_const(doomed))
        core.remove(key);
    // Results still under way would show the old content, so their batches go too, and their
    // waiting completions are not run.
    for (auto it = core.pending.begin(); it != core.pending.end();) {
        if (it.key().startsWith(prefix)) {
            it->withdrawn->store(true, std::memory_order_release);
            core.forgetTickets(*it);
            it = core.pending.erase(it);
        } else {
            ++it;
        }
    }
}

// Pending batches stay: their results are still delivered and stored afterwards.
void ThumbnailCache::removeAll()
{
    m_core->cache.clear();
    m_core->byTick.clear();
    m_core->totalCost = 0;
}

qint64 ThumbnailCache::budgetBytes() const
{
    return m_core->budgetBytes;
}

qint64 ThumbnailCache::totalCost() const
{
    return m_core->totalCost;
}

int ThumbnailCache::cachedCount() const
{
    return int(m_core->cache.size());
}

// Counts batches, not tickets: three requests waiting for one key count as 1.
int ThumbnailCache::pendingCount() const
{
    return int(m_core->pending.size());
}

} // namespace zelvo
