#pragma once

#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>
#include <optional>

class QSettings;

namespace zelvo {

class PreferencesNotifier;

/// The user's preferences: a key-value store over QSettings.
///
/// The application uses `Preferences::standard()`; tests construct one over a scratch file so that nothing they do
/// reaches the user's real preferences. A "domain" is one preference store named by a reverse-domain identifier,
/// kept as "<config folder>/<domain>.conf".
class Preferences final
{
public:
    /// A store kept in the given file (INI format). The file is created on first write.
    explicit Preferences(const QString &filePath);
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

    /// Writes pending changes to disk.
    void sync();

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    std::unique_ptr<PreferencesNotifier> m_notifier;
};

} // namespace zelvo
