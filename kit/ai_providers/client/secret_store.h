#pragma once

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

class QThread;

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
/// Its jobs run on a thread of its own; callers on any other thread wait for the answer.
class KeychainSecretStore final : public SecretStore
{
public:
    explicit KeychainSecretStore(QString service);
    ~KeychainSecretStore() override;

    ReadResult read(const QString &account) override;
    Status write(const QString &account, const QByteArray &data) override;
    Status remove(const QString &account) override;

private:
    QString m_service;
    std::unique_ptr<QThread> m_thread;
};

} // namespace zelvo
