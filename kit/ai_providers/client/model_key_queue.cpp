#include "kit/ai_providers/client/model_key_queue.h"

#include "kit/ai_providers/client/model_settings.h"
#include "kit/base/log.h"
#include "kit/base/named_pools.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

namespace zelvo {

struct ModelKeyQueue::Shared
{
    struct PendingWrite
    {
        QString key;
        std::function<void(bool)> done;
    };

    std::shared_ptr<const ModelSettings> settings;
    QMutex mutex;
    /// The newest write per account that has not started yet.
    QMap<QString, PendingWrite> pending;
    /// Tasks started and not yet ended.
    QAtomicInt outstanding;
};

namespace {

/// The tasks of every queue started and not yet ended.
QAtomicInt &modelKeyTasks()
{
    static QAtomicInt tasks;
    return tasks;
}

/// One worker for every queue: the keychain sees the operations in the order they were asked for.
QThreadPool &modelKeyPool()
{
    static QThreadPool &pool = NamedPools::create(QStringLiteral("model-keys"), QThread::NormalPriority, 1);
    return pool;
}

/// Waits until `tasks` is zero or the deadline passes; on the application thread its event loop turns meanwhile,
/// since the keychain answers there.
void modelKeyWaitUntilNone(const QAtomicInt &tasks, const QDeadlineTimer &deadline)
{
    const bool onApplicationThread =
        QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    while (tasks.loadAcquire() > 0 && !deadline.hasExpired()) {
        if (onApplicationThread)
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        QThread::msleep(1);
    }
}

bool writeOrClearKey(const ModelSettings &settings, const QString &account, const QString &key)
{
    return key.isEmpty() ? settings.clearKey(account) : settings.setKey(key, account);
}

} // namespace

ModelKeyQueue::ModelKeyQueue(std::shared_ptr<const ModelSettings> settings, QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>())
{
    Q_ASSERT(settings);
    m_shared->settings = std::move(settings);
    // The answers go to the application object, which outlives every task, and see there whether the queue is
    // still there.
    Q_ASSERT(QCoreApplication::instance() && thread() == QCoreApplication::instance()->thread());
}

ModelKeyQueue::~ModelKeyQueue() = default;

void ModelKeyQueue::readKeys(std::function<void(std::optional<QString>, std::optional<QString>)> done)
{
    const std::shared_ptr<Shared> shared = m_shared;
    const QPointer<ModelKeyQueue> self(this);
    shared->outstanding.ref();
    modelKeyTasks().ref();
    NamedPools::start(modelKeyPool(), [shared, self, done = std::move(done)] {
        std::optional<QString> text = shared->settings->textAPIKey();
        std::optional<QString> vision = shared->settings->visionAPIKey();
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, done, text, vision] {
            if (self && done)
                done(text, vision);
        }, Qt::QueuedConnection);
        shared->outstanding.deref();
        modelKeyTasks().deref();
    });
}

void ModelKeyQueue::write(const QString &account, const QString &key, std::function<void(bool)> done)
{
    bool scheduled = false;
    {
        const QMutexLocker locker(&m_shared->mutex);
        scheduled = m_shared->pending.contains(account);
        m_shared->pending.insert(account, {key, std::move(done)});
    }
    if (scheduled)
        return; // the job already queued for this account will take the newest value
    const std::shared_ptr<Shared> shared = m_shared;
    const QPointer<ModelKeyQueue> self(this);
    shared->outstanding.ref();
    modelKeyTasks().ref();
    NamedPools::start(modelKeyPool(), [shared, self, account] {
        Shared::PendingWrite write;
        {
            const QMutexLocker locker(&shared->mutex);
            write = shared->pending.take(account);
        }
        const bool tookEffect = writeOrClearKey(*shared->settings, account, write.key);
        QMetaObject::invokeMethod(QCoreApplication::instance(), [self, done = write.done, tookEffect] {
            if (self && done)
                done(tookEffect);
        }, Qt::QueuedConnection);
        shared->outstanding.deref();
        modelKeyTasks().deref();
    });
}

void ModelKeyQueue::waitForIdle()
{
    modelKeyWaitUntilNone(m_shared->outstanding, QDeadlineTimer(QDeadlineTimer::Forever));
}

void ModelKeyQueue::finishAll(int waitMs)
{
    Q_ASSERT(QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread());
    modelKeyWaitUntilNone(modelKeyTasks(), QDeadlineTimer(waitMs));
}

} // namespace zelvo
