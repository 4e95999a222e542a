#pragma once

#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

class QThreadPool;

namespace zelvo {

class PreferencesNotifier;

/// The user's preferences: a key-value store kept in an INI file (written through QSettings).
///
/// The values live in memory: the file is read once, when the store is made, and every read answers from memory, so
/// a read on any thread sees the latest write at once. A write or a removal changes the memory and has the file
/// written on one serial worker soon after; the changes made meanwhile are written together, in order, each time as
/// a whole new file put in place of the old one. No write waits for the disk, save `sync()` and the end of the store,
/// which wait for every change made before them to be on disk.
///
/// The application uses `Preferences::standard()`; tests construct one over a scratch file so that nothing they do
/// reaches the user's real preferences. A "domain" is one preference store named by a reverse-domain identifier,
/// kept as "<config folder>/<domain>.conf". Keys are QSettings keys: "group/key", and removing a key removes the keys
/// under it too.
class Preferences final
{
public:
    /// A store kept in the given file (INI format), read now. The file is created on first write.
    explicit Preferences(const QString &filePath);
    /// The same, written on `writerPool`, which must run its tasks one at a time (tests hold it to gather changes).
    Preferences(const QString &filePath, QThreadPool &writerPool);
    /// Writes what is still pending and waits for it.
    ~Preferences();
    Preferences(const Preferences &) = delete;
    Preferences &operator=(const Preferences &) = delete;

    /// The application's own store, shared by the whole process.
    static Preferences &standard();
    /// Replaces the store that `standard()` returns (tests); pass nullptr to go back to the user's store.
    static void setStandardForTesting(std::shared_ptr<Preferences> preferences);

    /// Path of the file that holds the store of the named domain in the user's config folder.
    static QString domainFilePath(const QString &domain);
    /// The values of another domain, or nothing when that domain has no store.
    static std::optional<QVariantMap> persistentDomain(const QString &domain);

    QString filePath() const;

    /// Announces each key whose stored value a write or a removal changed (see `PreferencesNotifier`): connect to
    /// its `changed(key)` signal with the listening widget as the context. Owned by the store.
    PreferencesNotifier *notifier() const { return m_notifier.get(); }

    bool contains(const QString &key) const;
    QVariant value(const QString &key, const QVariant &defaultValue = {}) const;
    /// Stores the value; announces the key unless the value already stored equals it.
    void setValue(const QString &key, const QVariant &value);
    /// Removes the key; announces it when it was stored.
    void remove(const QString &key);
    QStringList keys() const;

    bool boolValue(const QString &key, bool defaultValue) const;
    QString stringValue(const QString &key, const QString &defaultValue = {}) const;

    /// Writes the changes not yet written and returns once they are on disk (or their write failed, which is
    /// logged): waits for the disk, so the GUI thread calls it only where the file must be complete at once.
    void sync();

    /// How many times the file has been written, failed writes included (tests and benchmarks).
    quint64 fileWriteCount() const;
    /// Whether the last write of the file failed; the next write then writes every value again.
    bool lastWriteFailed() const;

    struct State;

private:
    struct NotifierRelease
    {
        void operator()(PreferencesNotifier *notifier) const;
    };

    std::shared_ptr<State> m_state;
    /// Ended through `PreferencesNotifier::release`: a store made and ended on a worker leaves its notifier, which
    /// lives on the GUI thread, to be deleted there once what was queued to it has run.
    std::unique_ptr<PreferencesNotifier, NotifierRelease> m_notifier;
};

} // namespace zelvo
