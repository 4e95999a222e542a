#include "kit/base/preferences_notifier.h"

#include <QCoreApplication>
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
    // Dropped with the notifier when it goes before the queued call runs.
    QMetaObject::invokeMethod(
        this, [this, key] { Q_EMIT changed(key); }, Qt::QueuedConnection);
}

} // namespace zelvo
