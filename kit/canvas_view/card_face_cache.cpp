/*
 * Holds rendered card faces in a list ordered by last use and drops them from the back when their
 * bytes exceed a budget. Each entry and its slot point at each other, so whichever side ends the
 * link must undo both halves, which remove does. A second short list keeps start pixmaps by key
 * with limits of its own. Beside the storage runs a frame meter: beginFrame resets it, endFrame
 * records how the frame went, and the frameMay methods compare the time spent on faces with a
 * budget that depends on the pace.
 */
#include "kit/canvas_view/card_face_cache.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>

namespace zelvo {

namespace {

bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

} // namespace

void CardFaceCache::Slot::release()
{
    // The locked pointer keeps the cache alive while remove resets the slot's own weak reference.
    if (const std::shared_ptr<CardFaceCache> cache = m_cache.lock())
        cache->remove(m_entry);
    m_cache.reset();
}

CardFaceCache::CardFaceCache(qint64 budgetBytes) : m_budgetBytes(budgetBytes)
{
    Q_ASSERT(budgetBytes >= 0);
}

CardFaceCache::~CardFaceCache()
{
    // Slots only hold weak references: once the cache is gone they find nothing to release.
    m_entries.clear();
}

std::shared_ptr<CardFaceCache> CardFaceCache::make(qint64 budgetBytes)
{
    // store relies on weak_from_this, which needs a cache owned by a shared_ptr.
    return std::shared_ptr<CardFaceCache>(new CardFaceCache(budgetBytes));
}

const std::shared_ptr<CardFaceCache> &CardFaceCache::shared()
{
    Q_ASSERT(onGuiThread());
    static const std::shared_ptr<CardFaceCache> cache = make();
    return cache;
}

qint64 CardFaceCache::bytesOf(const QPixmap &pixmap)
{
    // Widened before multiplying, so large pixmaps do not overflow int: 324 by 292 at depth 32
    // counts 378432 bytes.
    return qint64(pixmap.width()) * pixmap.height() * qMax(1, pixmap.depth() / 8);
}

const CardFaceCache::Face *CardFaceCache::face(Slot &slot)
{
    Q_ASSERT(onGuiThread());
    const std::shared_ptr<CardFaceCache> owner = slot.m_cache.lock();
    // A slot that was evicted, released or filled by another cache has no face here.
    if (owner.get() != this)
        return nullptr;
    // splice moves the node without invalidating iterators, so slot.m_entry stays good.
    m_entries.splice(m_entries.begin(), m_entries, slot.m_entry);
    return &slot.m_entry->face;
}

const CardFaceCache::Face &CardFaceCache::store(Slot &slot, Face face)
{
    Q_ASSERT(onGuiThread());
    slot.release();
    // Measured before the face is moved into the entry.
    const qint64 bytes = bytesOf(face.pixmap);
    m_entries.push_front(Entry{&slot, std::move(face), bytes});
    m_usedBytes += bytes;
    slot.m_cache = weak_from_this();
    slot.m_entry = m_entries.begin();
    // The new face is exempt, so the returned reference stays valid even when that face alone
    // exceeds the budget.
    evictToBudget(&m_entries.front());
    return m_entries.front().face;
}

void CardFaceCache::remove(std::list<Entry>::iterator entry)
{
    m_usedBytes -= entry->bytes;
    entry->slot->m_cache.reset();
    m_entries.erase(entry);
}

void CardFaceCache::evictToBudget(const Entry *keep)
{
    while (m_usedBytes > m_budgetBytes && !m_entries.empty()) {
        auto last = std::prev(m_entries.end());
        // The kept entry sits at the front, so meeting it at the back means nothing else is left
        // to drop.
        if (&*last == keep)
            break;
        remove(last);
    }
}

void CardFaceCache::setBudgetBytes(qint64 budgetBytes)
{
    Q_ASSERT(budgetBytes >= 0);
    m_budgetBytes = budgetBytes;
    // Nothing is exempt here, so even the most recent face can go.
    evictToBudget(nullptr);
}

void CardFaceCache::beginFrame(FramePace pace)
{
    m_pace = pace;
    m_frameRenderNs = 0;
    m_frameStandIns = 0;
    m_frameStart.start();
}

void CardFaceCache::setFrameTargetNs(qint64 ns)
{
    Q_ASSERT(ns >= 0);
    m_frameTargetNs = ns;
}

void CardFaceCache::endFrame(qint64 frameNs)
{
    Q_ASSERT(frameNs >= 0);
    m_lastFrameNs = frameNs;
    // Capped at the whole frame, so the time spent on other work never comes out negative.
    m_lastFrameFacesNs = std::min(m_frameRenderNs, frameNs);
}

qint64 CardFaceCache::adaptedFaceBudgetNs(qint64 pacedBudgetNs, qint64 frameTargetNs, qint64 lastFrameNs,
                                          qint64 lastFacesNs)
{
    Q_ASSERT(pacedBudgetNs >= 0 && frameTargetNs >= 0 && lastFrameNs >= 0 && lastFacesNs >= 0);
    if (frameTargetNs == 0)
        return pacedBudgetNs;
    // What the rest of the last frame leaves of the target. With a paced budget of 4 ms and a
    // target of 16 ms, a 15 ms frame with 2 ms of faces leaves 3 ms; a 30 ms frame leaves less
    // than nothing, and the floor of a quarter gives 1 ms.
    const qint64 left = frameTargetNs - std::max<qint64>(0, lastFrameNs - lastFacesNs);
    return std::min(pacedBudgetNs, std::max(left, pacedBudgetNs / 4));
}

qint64 CardFaceCache::pacedFaceBudgetNs() const
{
    return adaptedFaceBudgetNs(m_pacedFaceBudgetNs, m_frameTargetNs, m_lastFrameNs, m_lastFrameFacesNs);
}

void CardFaceCache::setStaleFrameWindowMs(qint64 ms)
{
    Q_ASSERT(ms > 0);
    m_staleFrameWindowMs = ms;
}

void CardFaceCache::restartStaleMeter()
{
    // A meter nobody restarted for this long belongs to no frame any more. The pace stays: only the view that
    // paints knows it, and its next frame sets it again.
    if (!m_frameStart.isValid() || m_frameStart.elapsed() > m_staleFrameWindowMs)
        beginFrame(m_pace);
}

bool CardFaceCache::frameMayRerender()
{
    restartStaleMeter();
    switch (m_pace) {
    case FramePace::Full:
        return m_frameRenderNs < m_frameRenderBudgetNs;
    case FramePace::CatchingUp:
        return m_frameRenderNs < std::min(m_frameRenderBudgetNs, pacedFaceBudgetNs());
    case FramePace::Gesture:
        return false;
    }
    return false;
}

bool CardFaceCache::frameMayDrawNew()
{
    // The paced answer restarts the stale meter first, whatever the pace.
    const bool paced = frameMayDrawNewPaced();
    return m_pace == FramePace::Full || paced;
}

bool CardFaceCache::frameMayDrawNewPaced()
{
    restartStaleMeter();
    // While no face time is counted yet, one new face is allowed however small the adapted budget
    // is, so drawing keeps advancing; a paced budget of 0 turns this off.
    return m_pacedFaceBudgetNs > 0 && (m_frameRenderNs == 0 || m_frameRenderNs < pacedFaceBudgetNs());
}

void CardFaceCache::clear()
{
    // Goes through remove so that each slot lets go of its entry; the cache lives on, and a slot
    // still linked would hold a dangling iterator.
    while (!m_entries.empty())
        remove(m_entries.begin());
    m_starts.clear();
    m_startBytes = 0;
}

const QPixmap *CardFaceCache::sharedStart(const QByteArray &key)
{
    Q_ASSERT(onGuiThread());
    const auto found = std::find_if(m_starts.begin(), m_starts.end(),
                                    [&](const StartEntry &entry) { return entry.start.key == key; });
    if (found == m_starts.end())
        return nullptr;
    // Moves the hit to the front, since storeSharedStart drops from the back.
    m_starts.splice(m_starts.begin(), m_starts, found);
    return &m_starts.front().pixmap;
}

const QPixmap &CardFaceCache::storeSharedStart(SharedStart start, QPixmap pixmap)
{
    Q_ASSERT(onGuiThread());
    Q_ASSERT(!start.key.isEmpty());
    const auto same = std::find_if(m_starts.begin(), m_starts.end(),
                                   [&](const StartEntry &entry) { return entry.start.key == start.key; });
    if (same != m_starts.end()) {
        // The old pixmap under this key leaves the byte count before it is replaced, so one key
        // never counts twice.
        m_startBytes -= same->bytes;
        m_starts.erase(same);
    }
    const qint64 bytes = bytesOf(pixmap);
    m_starts.push_front(StartEntry{std::move(start), std::move(pixmap), bytes});
    m_startBytes += bytes;
    // The one just kept stays, whatever its size.
    while (m_starts.size() > 1
           && (m_starts.size() > size_t(sharedStartCount) || m_startBytes > sharedStartBudgetBytes)) {
        m_startBytes -= m_starts.back().bytes;
        m_starts.pop_back();
    }
    return m_starts.front().pixmap;
}

} // namespace zelvo
