#include "kit/ai_providers/client/model_key_queue.h"

#include "kit/ai_providers/client/model_settings.h"
#include "kit/base/log.h"

#include <QMap>
#include <QMutex>
#include <QPointer>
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
};

namespace {

bool writeOrClearKey(const ModelSettings &settings, const QString &account, const QString &key)
{
    return key.isEmpty() ? settings.clearKey(account) : settings.setKey(key, account);
}

} // namespace

ModelKeyQueue::ModelKeyQueue(std::shared_ptr<const ModelSettings> settings, QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_pool(std::make_unique<QThreadPool>())
{
    Q_ASSERT(settings);
    m_shared->settings = std::move(settings);
    // One worker: the keychain sees the operations in the order they were asked for.
    m_pool->setMaxThreadCount(1);
}

ModelKeyQueue::~ModelKeyQueue()
{
    m_pool->waitForDone();
}

void ModelKeyQueue::readKeys(std::function<void(std::optional<QString>, std::optional<QString>)> done)
{
    const std::shared_ptr<Shared> shared = m_shared;
    const QPointer<ModelKeyQueue> self(this);
    m_pool->start([shared, self, done = std::move(done)] {
        std::optional<QString> text = shared->settings->textAPIKey();
        std::optional<QString> vision = shared->settings->visionAPIKey();
        if (!self)
            return;
        QMetaObject::invokeMethod(self.data(), [self, done, text, vision] {
            if (self && done)
                done(text, vision);
        }, Qt::QueuedConnection);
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
    m_pool->start([shared, self, account] {
        Shared::PendingWrite write;
        {
            const QMutexLocker locker(&shared->mutex);
            write = shared->pending.take(account);
        }
        const bool tookEffect = writeOrClearKey(*shared->settings, account, write.key);
        if (!self)
            return;
        QMetaObject::invokeMethod(self.data(), [self, done = write.done, tookEffect] {
            if (self && done)
                done(tookEffect);
        }, Qt::QueuedConnection);
    });
}

void ModelKeyQueue::waitForIdle()
{
    m_pool->waitForDone();
}

} // namespace zelvo
