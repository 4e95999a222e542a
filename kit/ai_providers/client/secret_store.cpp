#include "kit/ai_providers/client/secret_store.h"

#include <QCoreApplication>
#include <QThread>
#include <qt6keychain/keychain.h>

#include <future>
#include <optional>

#include <unistd.h>

namespace zelvo {

namespace {

SecretStore::Status keychainStatus(QKeychain::Error error)
{
    if (error == QKeychain::NoError)
        return SecretStore::Status::Success;
    if (error == QKeychain::EntryNotFound)
        return SecretStore::Status::NotFound;
    return SecretStore::Status::Failure;
}

/// Starts `job` on `thread` and waits for its end; `finish` reads the result there.
SecretStore::ReadResult runKeychainJob(QThread *thread, std::function<QKeychain::Job *()> makeJob)
{
    Q_ASSERT_X(QThread::currentThread() != thread, "KeychainSecretStore", "called on the keychain thread");
    auto promise = std::make_shared<std::promise<SecretStore::ReadResult>>();
    std::future<SecretStore::ReadResult> future = promise->get_future();
    QObject *context = new QObject;
    context->moveToThread(thread);
    QMetaObject::invokeMethod(context, [context, makeJob = std::move(makeJob), promise] {
        QKeychain::Job *job = makeJob();
        job->setAutoDelete(true);
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, context, [context, promise](QKeychain::Job *finished) {
            SecretStore::ReadResult result;
            result.status = keychainStatus(finished->error());
            if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished); read && result.status == SecretStore::Status::Success)
                result.data = read->binaryData();
            promise->set_value(result);
            context->deleteLater();
        });
        job->start();
    }, Qt::QueuedConnection);
    return future.get();
}

} // namespace

QString byokKeychainServiceName(bool forTests)
{
    const QString base = QStringLiteral("com.vossel.quillmate.byok");
    return forTests ? base + QStringLiteral(".tests.pid") + QString::number(::getpid()) : base;
}

SecretStore::ReadResult InMemorySecretStore::read(const QString &account)
{
    const QMutexLocker locker(&m_mutex);
    if (m_failReads)
        return {Status::Failure, {}};
    const auto it = m_items.constFind(account);
    if (it == m_items.constEnd())
        return {Status::NotFound, {}};
    return {Status::Success, *it};
}

SecretStore::Status InMemorySecretStore::write(const QString &account, const QByteArray &data)
{
    const QMutexLocker locker(&m_mutex);
    if (m_failWrites)
        return Status::Failure;
    m_items.insert(account, data);
    return Status::Success;
}

SecretStore::Status InMemorySecretStore::remove(const QString &account)
{
    const QMutexLocker locker(&m_mutex);
    if (m_failRemoves)
        return Status::Failure;
    return m_items.remove(account) > 0 ? Status::Success : Status::NotFound;
}

void InMemorySecretStore::setFailing(bool reads, bool writes, bool removes)
{
    const QMutexLocker locker(&m_mutex);
    m_failReads = reads;
    m_failWrites = writes;
    m_failRemoves = removes;
}

std::optional<QByteArray> InMemorySecretStore::stored(const QString &account) const
{
    const QMutexLocker locker(&m_mutex);
    const auto it = m_items.constFind(account);
    return it == m_items.constEnd() ? std::nullopt : std::optional<QByteArray>(*it);
}

void InMemorySecretStore::put(const QString &account, const QByteArray &data)
{
    const QMutexLocker locker(&m_mutex);
    m_items.insert(account, data);
}

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)), m_thread(new QThread)
{
    m_thread->setObjectName(QStringLiteral("keychain"));
    m_thread->start();
}

KeychainSecretStore::~KeychainSecretStore()
{
    m_thread->quit();
    m_thread->wait();
}

SecretStore::ReadResult KeychainSecretStore::read(const QString &account)
{
    const QString service = m_service;
    return runKeychainJob(m_thread.get(), [service, account]() -> QKeychain::Job * {
        auto *job = new QKeychain::ReadPasswordJob(service);
        job->setKey(account);
        return job;
    });
}

SecretStore::Status KeychainSecretStore::write(const QString &account, const QByteArray &data)
{
    const QString service = m_service;
    return runKeychainJob(m_thread.get(), [service, account, data]() -> QKeychain::Job * {
        auto *job = new QKeychain::WritePasswordJob(service);
        job->setKey(account);
        job->setBinaryData(data);
        return job;
    }).status;
}

SecretStore::Status KeychainSecretStore::remove(const QString &account)
{
    const QString service = m_service;
    return runKeychainJob(m_thread.get(), [service, account]() -> QKeychain::Job * {
        auto *job = new QKeychain::DeletePasswordJob(service);
        job->setKey(account);
        return job;
    }).status;
}

} // namespace zelvo
