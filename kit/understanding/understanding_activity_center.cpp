/*
 * Keeps a hash from file id to the number of running batches, touched on the object's own thread
 * only, and signals each change. Work on other threads goes through the queued entry points, which
 * post the same `begin` or `end` to that thread. Each `begin` needs one later `end` with the same
 * ids for the counts to fall back.
 */
#include "kit/understanding/understanding_activity_center.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace zelvo {

UnderstandingActivityCenter::UnderstandingActivityCenter(QObject *parent) : QObject(parent) {}

UnderstandingActivityCenter::~UnderstandingActivityCenter() = default;

UnderstandingActivityCenter &UnderstandingActivityCenter::shared()
{
    // Never deleted: batches still running when the application quits may post to it until the very end. Whichever
    // thread asks first, it lives on the application's thread.
    static UnderstandingActivityCenter *const center = [] {
        auto *made = new UnderstandingActivityCenter;
        // The move has to happen here, on the thread that has just made the object, since Qt lets
        // an object be pushed away only from its current thread. Without an application object it
        // stays on the creating thread.
        if (QCoreApplication *application = QCoreApplication::instance())
            made->moveToThread(application->thread());
        return made;
    }();
    return *center;
}

void UnderstandingActivityCenter::begin(const QStringList &refIds)
{
    Q_ASSERT(QThread::currentThread() == thread());
    for (const QString &refId : refIds) {
        // A missing id is inserted with 0 first, so its first batch brings it to 1. Slots called
        // directly by the signal below see this id counted but the later ids of the list not yet.
        ++m_refCounts[refId];
        Q_EMIT activityChanged(refId);
    }
    if (!refIds.isEmpty())
        Q_EMIT activeFileCountChanged(activeFileCount());
}

void UnderstandingActivityCenter::end(const QStringList &refIds)
{
    Q_ASSERT(QThread::currentThread() == thread());
    bool changed = false;
    for (const QString &refId : refIds) {
        const auto found = m_refCounts.find(refId);
        if (found == m_refCounts.end())
            continue;
        // The last holder erases the entry instead of leaving a 0, because the queries take the
        // mere presence of a key as activity. With two overlapping batches the count goes 1, 2, 1,
        // and then the entry is gone.
        if (*found > 1)
            --*found;
        else
            m_refCounts.erase(found);
        changed = true;
        Q_EMIT activityChanged(refId);
    }
    if (changed)
        Q_EMIT activeFileCountChanged(activeFileCount());
}

void UnderstandingActivityCenter::beginQueued(UnderstandingActivityCenter *center, const QStringList &refIds)
{
    if (!center)
        return;
    if (QThread::currentThread() == center->thread()) {
        center->begin(refIds);
        return;
    }
    // The list is copied into the call, as the caller's may be gone when it runs. Posts from one
    // thread arrive in order, which matters: an `end` that ran before its `begin` would be skipped
    // and the count would stay raised.
    QMetaObject::invokeMethod(
        center, [guarded = QPointer(center), refIds] {
            if (guarded)
                guarded->begin(refIds);
        },
        Qt::QueuedConnection);
}

void UnderstandingActivityCenter::endQueued(UnderstandingActivityCenter *center, const QStringList &refIds)
{
    if (!center)
        return;
    if (QThread::currentThread() == center->thread()) {
        center->end(refIds);
        return;
    }
    QMetaObject::invokeMethod(
        center, [guarded = QPointer(center), refIds] {
            if (guarded)
                guarded->end(refIds);
        },
        Qt::QueuedConnection);
}

bool UnderstandingActivityCenter::isActive(const QString &refId) const
{
    Q_ASSERT(QThread::currentThread() == thread());
    return m_refCounts.contains(refId);
}

QSet<QString> UnderstandingActivityCenter::activeRefIds() const
{
    Q_ASSERT(QThread::currentThread() == thread());
    QSet<QString> ids;
    ids.reserve(m_refCounts.size());
    for (auto it = m_refCounts.cbegin(); it != m_refCounts.cend(); ++it)
        ids.insert(it.key());
    return ids;
}

int UnderstandingActivityCenter::activeFileCount() const
{
    Q_ASSERT(QThread::currentThread() == thread());
    return int(m_refCounts.size());
}

qint64 UnderstandingActivityCenter::count(const QString &refId) const
{
    Q_ASSERT(QThread::currentThread() == thread());
    return m_refCounts.value(refId, 0);
}

} // namespace zelvo
