#pragma once

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QWaitCondition>

#include <functional>
#include <memory>
#include <optional>

class QObject;

namespace zelvo {

/// Secrets (API keys, the installation identifier) by account, under one service name. Every operation is
/// synchronous on the calling thread; a store over the desktop keychain blocks for its answer, so the GUI thread
/// reaches it only through queued work.
class SecretStore
{
public:
    enum class Status { Success, NotFound, Failure };
    struct ReadResult
    {
        Status status = Status::Failure;
        QByteArray data;
    };

    virtual ~SecretStore() = default;
    virtual ReadResult read(const QString &account) = 0;
    virtual Status write(const QString &account, const QByteArray &data) = 0;
    virtual Status remove(const QString &account) = 0;
};

/// The keychain service of the own-key settings, with ".tests.pid<pid>" appended when `forTests` is set, so that a
/// test run never reads or deletes the user's items. Test builds pass true explicitly.
QString byokKeychainServiceName(bool forTests);

/// Secrets in memory, with failures that tests switch on per operation.
class InMemorySecretStore final : public SecretStore
{
public:
    ReadResult read(const QString &account) override;
    Status write(const QString &account, const QByteArray &data) override;
    Status remove(const QString &account) override;

    /// Makes every read, write or remove fail until switched off again.
    void setFailing(bool reads, bool writes, bool removes);
    /// What is stored, for checks; none when absent.
    std::optional<QByteArray> stored(const QString &account) const;
    void put(const QString &account, const QByteArray &data);

private:
    mutable QMutex m_mutex;
    QMap<QString, QByteArray> m_items;
    bool m_failReads = false;
    bool m_failWrites = false;
    bool m_failRemoves = false;
};

/// The desktop keychain (Secret Service or KWallet through QtKeychain), never with the insecure plain-file fallback.
///
/// QtKeychain queues its jobs in one executor per process that is not safe across threads, so there is one store
/// per service for the whole process, and every job of every store is started and finished on the application
/// object's thread, in its event loop. A caller on another thread waits for the answer; a caller on that thread
/// (the command line, tests) runs a local event loop until it comes. Answers are cached: a read of an account
/// already read, written or removed by this process is answered from memory. Jobs run one after another in the
/// order they were started, so the cache takes each answer in that order too.
class KeychainSecretStore final : public SecretStore
{
public:
    /// The one store of the process for `service`, made on first use. It lives as long as the process.
    static std::shared_ptr<KeychainSecretStore> forService(const QString &service);
    /// The store of the own-key settings (`byokKeychainServiceName(false)`).
    static std::shared_ptr<KeychainSecretStore> standard();
    /// For the application's quit, on its thread: lets the jobs already started finish (for at most `waitMs`),
    /// then makes every waiting and every later call of every store fail at once, so that no worker waits for an
    /// event loop that has ended. Stores made afterwards start closed.
    static void closeAll(int waitMs = 3000);

    ~KeychainSecretStore() override;
    KeychainSecretStore(const KeychainSecretStore &) = delete;
    KeychainSecretStore &operator=(const KeychainSecretStore &) = delete;

    ReadResult read(const QString &account) override;
    Status write(const QString &account, const QByteArray &data) override;
    Status remove(const QString &account) override;

    /// This store's part of `closeAll`.
    void close(int waitMs = 3000);
    /// Forgets every cached answer, so that the next reads ask the keychain again.
    void forgetCached();
    /// How many jobs this store has started on the keychain (for tests of the cache).
    int jobsStarted() const;

private:
    enum class Operation { Read, Write, Remove };
    struct Request
    {
        Operation operation = Operation::Read;
        QString account;
        QByteArray data;
    };

    explicit KeychainSecretStore(QString service);

    ReadResult call(const Request &request);
    /// On the application thread: starts the job and calls `done` there with its answer.
    void startJob(const Request &request, std::function<void(const ReadResult &)> done);
    /// Takes an answer into the cache (with the mutex held).
    void remember(const Request &request, const ReadResult &answer);

    QString m_service;
    /// Lives on the application thread; the jobs' answers are delivered to it there.
    QPointer<QObject> m_context;
    mutable QMutex m_mutex;
    QWaitCondition m_answered;
    QHash<QString, ReadResult> m_cache;
    int m_inFlight = 0;
    int m_started = 0;
    bool m_closed = false;
};

} // namespace zelvo
