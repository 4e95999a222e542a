/*
 * Stores small secrets by account, either in memory with switchable failures or in the system
 * keychain through QtKeychain. Keychain jobs run on the application thread. A worker queues its
 * job there and sleeps on a condition until the answer is in, while the application thread runs a
 * nested event loop. Answers are cached per store, and there is one store per service name in the
 * process. Closing makes later calls fail and wakes the waiting workers.
 */
#include "kit/ai_providers/client/secret_store.h"

#include "kit/base/log.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <qt6keychain/keychain.h>

#include <map>
#include <mutex>
#include <vector>

#include <unistd.h>

namespace zelvo {

namespace {

// A missing entry is kept apart from a failure because it is a definite answer: it is cached,
// whereas a failure is not.
SecretStore::Status keychainStatus(QKeychain::Error error)
{
    if (error == QKeychain::NoError)
        return SecretStore::Status::Success;
    if (error == QKeychain::EntryNotFound)
        return SecretStore::Status::NotFound;
    return SecretStore::Status::Failure;
}

/// The stores of the process by service, and whether the application has closed them. Never freed: workers may
/// still hold a store while the process ends.
struct KeychainStores
{
    // Guards the map and the closed flag. What happens inside a store is guarded by that store's
    // own mutex.
    QMutex mutex;
    std::map<QString, std::shared_ptr<KeychainSecretStore>> byService;
    // Handed to stores created later, so a service first asked for after closing gets a store that
    // refuses calls.
    bool closed = false;
};

KeychainStores &keychainStores()
{
    static KeychainStores *stores = new KeychainStores;
    return *stores;
}

/// The stores close when the application object goes, if the application did not close them before: a worker waiting
/// for a job on the application thread would otherwise wait forever for that thread's loop, while the same ending
/// waits for the worker's pool. Registered by the first worker that waits, so after the pools' own drain and
/// therefore run before it.
void keychainStoresCloseOnExit() { KeychainSecretStore::closeAll(0); }

/// One call's answer, filled on the application thread.
struct KeychainAnswer
{
    // Tells a real answer from a wait that ended because the store closed. The result alone could
    // not show that.
    bool done = false;
    SecretStore::ReadResult result;
};

} // namespace

QString byokKeychainServiceName(bool forTests)
{
    const QString base = QStringLiteral("com.vossel.quillmate.byok");
    // For process 4711 the test name ends in ".tests.pid4711". Test runs thus keep out of the real
    // entries and out of each other's while they run at the same time.
    return forTests ? base + QStringLiteral(".tests.pid") + QString::number(::getpid()) : base;
}

SecretStore::ReadResult InMemorySecretStore::read(const QString &account)
{
    const QMutexLocker locker(&m_mutex);
    // The failure switch is tested before the lookup, so a failing read gives no hint whether the
    // account exists.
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

// Looks past the failure switches, so the content can be inspected while reads are set to fail.
// put() likewise stores regardless of them.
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

std::shared_ptr<KeychainSecretStore> KeychainSecretStore::forService(const QString &service)
{
    KeychainStores &stores = keychainStores();
    const QMutexLocker locker(&stores.mutex);
    // The index operator creates an empty slot for a new service, and the reference lets the block
    // below fill that slot in place.
    std::shared_ptr<KeychainSecretStore> &store = stores.byService[service];
    if (!store) {
        store.reset(new KeychainSecretStore(service));
        store->m_closed = stores.closed;
    }
    return store;
}

std::shared_ptr<KeychainSecretStore> KeychainSecretStore::standard()
{
    return forService(byokKeychainServiceName(false));
}

void KeychainSecretStore::closeAll(int waitMs)
{
    // The stores are copied out so that the registry lock is released before close(). That call
    // may run an event loop, and work running in it could ask for a store and need the same lock.
    std::vector<std::shared_ptr<KeychainSecretStore>> all;
    {
        KeychainStores &stores = keychainStores();
        const QMutexLocker locker(&stores.mutex);
        // Set under the same lock as the copy: a store is either in the list to be closed or is
        // created afterwards already closed.
        stores.closed = true;
        for (const auto &[service, store] : stores.byService)
            all.push_back(store);
    }
    for (const std::shared_ptr<KeychainSecretStore> &store : all)
        store->close(waitMs);
}

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service))
{
    QCoreApplication *application = QCoreApplication::instance();
    Q_ASSERT_X(application, "KeychainSecretStore", "needs the application object");
    if (!application)
        return; // every call fails without the application's event loop
    // This object lives on the application thread whichever thread creates the store. Work queued
    // to it, and the job signals connected to it, therefore run there.
    auto *context = new QObject;
    context->setObjectName(QStringLiteral("keychain"));
    context->moveToThread(application->thread());
    m_context = context;
}

KeychainSecretStore::~KeychainSecretStore()
{
    // The last owner may let go on another thread, so the context is left for its own thread's
    // event loop to delete.
    if (m_context)
        m_context->deleteLater();
}

SecretStore::ReadResult KeychainSecretStore::read(const QString &account)
{
    return call({Operation::Read, account, {}});
}

SecretStore::Status KeychainSecretStore::write(const QString &account, const QByteArray &data)
{
    return call({Operation::Write, account, data}).status;
}

SecretStore::Status KeychainSecretStore::remove(const QString &account)
{
    return call({Operation::Remove, account, {}}).status;
}

void KeychainSecretStore::forgetCached()
{
    const QMutexLocker locker(&m_mutex);
    // The next read of an account starts a keychain job again, which picks up changes made outside
    // this store.
    m_cache.clear();
}

int KeychainSecretStore::jobsStarted() const
{
    const QMutexLocker locker(&m_mutex);
    return m_started;
}

// Must be entered without the store's mutex, which it takes itself several times. The lock is not
// held while a job is started or an event loop runs.
SecretStore::ReadResult KeychainSecretStore::call(const Request &request)
{
    auto answer = std::make_shared<KeychainAnswer>();
    {
        const QMutexLocker locker(&m_mutex);
        if (m_closed || !m_context)
            return {Status::Failure, {}};
        // Only reads are answered from the cache, and a remembered "not found" counts as an answer
        // too. Writes and removals go to the keychain every time.
        if (request.operation == Operation::Read) {
            if (const auto cached = m_cache.constFind(request.account); cached != m_cache.constEnd())
                return *cached;
        }
        // Counted before the job is queued, so that close() also waits for work the application
        // thread has not begun.
        ++m_inFlight;
    }
    // The answer is shared with this function because a worker can give up when the store closes
    // while its job is still running. The late result then still has somewhere to go.
    const auto finish = [this, request, answer](const ReadResult &result) {
        const QMutexLocker locker(&m_mutex);
        // Cache, answer and counter change under one lock, so a woken worker that reads the
        // account again already finds the new value.
        remember(request, result);
        answer->result = result;
        answer->done = true;
        --m_inFlight;
        m_answered.wakeAll();
    };

    if (QThread::currentThread() == m_context->thread()) {
        // The application thread itself asks (the command line, tests): its event loop runs the job here. A window's
        // thread reaches the store through queued work instead; a nested loop there would run other events.
        if (QCoreApplication::instance()->inherits("QGuiApplication"))
            qCDebug(lcByokKeychain, "keychain asked synchronously on the GUI thread");
        QEventLoop loop;
        startJob(request, [finish, &loop](const ReadResult &result) {
            finish(result);
            loop.quit();
        });
        {
            const QMutexLocker locker(&m_mutex);
            // A job may finish while it is being started. Its quit() then comes before exec() and
            // has no effect, so without this test the loop would wait for a signal already gone.
            if (answer->done)
                return answer->result;
        }
        // Leaving out user input keeps clicks and key presses from being handled in the middle of
        // this call.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        const QMutexLocker locker(&m_mutex);
        return answer->result;
    }

    static std::once_flag closeOnExit;
    // The flag is static, so the exit routine is registered once for the process, not once per
    // store.
    std::call_once(closeOnExit, [] { qAddPostRoutine(keychainStoresCloseOnExit); });
    const bool posted = QMetaObject::invokeMethod(m_context.data(), [this, request, finish] {
        startJob(request, finish);
    }, Qt::QueuedConnection);
    QMutexLocker locker(&m_mutex);
    if (!posted) {
        // The lambda that would have lowered the counter will not run, so it is lowered here.
        // Otherwise close() would wait for a job that does not exist.
        --m_inFlight;
        return {Status::Failure, {}};
    }
    // The condition is shared by all waiting calls of the store, so a wake-up may belong to
    // another one. Each worker checks its own answer again before leaving.
    while (!answer->done && !m_closed)
        m_answered.wait(&m_mutex);
    // An answer that arrived before the store closed is still returned. Failure is reported only
    // when there is none.
    return answer->done ? answer->result : ReadResult{Status::Failure, {}};
}

// Runs on the application thread and takes the mutex further down, so the caller must not hold it.
// The callback gets one result, when the job finishes.
void KeychainSecretStore::startJob(const Request &request, std::function<void(const ReadResult &)> done)
{
    Q_ASSERT(QThread::currentThread() == m_context->thread());
    QKeychain::Job *job = nullptr;
    switch (request.operation) {
    case Operation::Read: {
        auto *reading = new QKeychain::ReadPasswordJob(m_service);
        job = reading;
        break;
    }
    case Operation::Write: {
        auto *writing = new QKeychain::WritePasswordJob(m_service);
        writing->setBinaryData(request.data);
        job = writing;
        break;
    }
    case Operation::Remove:
        job = new QKeychain::DeletePasswordJob(m_service);
        break;
    }
    job->setKey(request.account);
    // The job deletes itself after reporting, so the pointer must not be used once it has
    // finished.
    job->setAutoDelete(true);
    // Without a usable keychain the job fails instead of writing the secret to unencrypted
    // storage.
    job->setInsecureFallback(false);
    QObject::connect(job, &QKeychain::Job::finished, m_context.data(), [done = std::move(done)](QKeychain::Job *finished) {
        SecretStore::ReadResult result;
        result.status = keychainStatus(finished->error());
        // The cast gives null for write and delete jobs, so their results carry a status and no
        // data.
        if (auto *read = qobject_cast<QKeychain::ReadPasswordJob *>(finished); read && result.status == Status::Success)
            result.data = read->binaryData();
        done(result);
    });
    {
        const QMutexLocker locker(&m_mutex);
        ++m_started;
    }
    job->start();
}

// Called with the mutex held. It records what the keychain must now contain, so a read after a
// write or removal needs no further job.
void KeychainSecretStore::remember(const Request &request, const ReadResult &answer)
{
    // A failure says nothing of what is stored: the next read asks again.
    if (answer.status == Status::Failure) {
        // After a failed write the old value may or may not still be there, so the earlier cached
        // answer is dropped as well.
        m_cache.remove(request.account);
        return;
    }
    switch (request.operation) {
    case Operation::Read:
        m_cache.insert(request.account, answer);
        break;
    case Operation::Write:
        // The bytes come from the request, because a write job returns none.
        m_cache.insert(request.account, {Status::Success, request.data});
        break;
    case Operation::Remove:
        // Removing an item that was not there leaves it absent too.
        m_cache.insert(request.account, {Status::NotFound, {}});
        break;
    }
}

// Lets running jobs finish for a limited time, but only on the application thread, where they need
// the event loop. From another thread it closes at once.
void KeychainSecretStore::close(int waitMs)
{
    if (m_context && QThread::currentThread() == m_context->thread()) {
        // The jobs already started finish in this loop; a worker's job still queued starts here too.
        QEventLoop loop;
        QTimer check;
        const QDeadlineTimer deadline(waitMs);
        // Polled every 10 ms. With a wait of 0 the deadline has already passed, so the first tick
        // ends the loop even if jobs are still running.
        QObject::connect(&check, &QTimer::timeout, &loop, [this, &loop, deadline] {
            const QMutexLocker locker(&m_mutex);
            if (m_inFlight == 0 || deadline.hasExpired())
                loop.quit();
        });
        check.start(10);
        bool idle = false;
        {
            const QMutexLocker locker(&m_mutex);
            idle = m_inFlight == 0;
        }
        // An idle store skips the loop and does not have to wait for the first tick.
        if (!idle)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const QMutexLocker locker(&m_mutex);
    // Set after the loop, so calls arriving while it runs are still accepted. From here on new
    // calls fail, and workers without an answer wake up and return a failure.
    m_closed = true;
    m_answered.wakeAll();
}

} // namespace zelvo
