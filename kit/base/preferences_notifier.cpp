#include "kit/base/preferences_notifier.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QPointer>
#include <QThread>

namespace zelvo {

PreferencesNotifier::PreferencesNotifier(QObject *parent)
    : QObject(parent)
{
    // A store made on a worker still announces on the main thread, where the views that listen live.
    if (!parent && QCoreApplication::instance() && thread() != QCoreApplication::instance()->thread())
        moveToThread(QCoreApplication::instance()->thread());
}

PreferencesNotifier::~PreferencesNotifier() = default;

void PreferencesNotifier::announce(const QString &key)
{
    if (QThread::currentThread() == thread()) {
        Q_EMIT changed(key);
        return;
    }
    // A store nobody listens to (one made for a single write on a worker) leaves no event behind for the GUI thread.
    if (!isSignalConnected(QMetaMethod::fromSignal(&PreferencesNotifier::changed)))
        return;
    m_queuedAcrossThreads = true;
    // Run on the notifier's thread; a notifier deleted there first drops it with its other posted events.
    QMetaObject::invokeMethod(
        this, [this, key] { Q_EMIT changed(key); }, Qt::QueuedConnection);
}

void PreferencesNotifier::release(PreferencesNotifier *notifier)
{
    if (!notifier)
        return;
    if (QThread::currentThread() == notifier->thread() || !notifier->m_queuedAcrossThreads.load()) {
        delete notifier;
        return;
    }
    notifier->deleteLater();
}

} // namespace zelvo
