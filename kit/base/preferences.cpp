#include "kit/base/preferences.h"

#include "kit/base/preferences_notifier.h"
#include "kit/base/version.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace zelvo {

namespace {

std::mutex g_standardMutex;
std::shared_ptr<Preferences> g_standard;

// Whether writing `written` over `stored` leaves the stored value as it was. A value read back from the file is
// text ("true", "5") while the one written may be a bool or a number, so values of different types compare by
// their text form.
bool preferencesSameValue(const QVariant &stored, const QVariant &written)
{
    if (stored.isValid() != written.isValid())
        return false;
    if (!stored.isValid())
        return true;
    if (stored.metaType() == written.metaType())
        return stored == written;
    const bool storedIsText = stored.metaType().id() == QMetaType::QString;
    const bool writtenIsText = written.metaType().id() == QMetaType::QString;
    if (storedIsText == writtenIsText)
        return stored == written;
    if (!stored.canConvert<QString>() || !written.canConvert<QString>())
        return false;
    return stored.toString() == written.toString();
}

} // namespace

Preferences::Preferences(const QString &filePath)
    : m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
    , m_notifier(std::make_unique<PreferencesNotifier>())
{
}

Preferences::~Preferences() = default;

Preferences &Preferences::standard()
{
    std::lock_guard lock(g_standardMutex);
    if (!g_standard)
        g_standard = std::make_shared<Preferences>(domainFilePath(QString::fromLatin1(kApplicationIdentifier)));
    return *g_standard;
}

void Preferences::setStandardForTesting(std::shared_ptr<Preferences> preferences)
{
    std::lock_guard lock(g_standardMutex);
    g_standard = std::move(preferences);
}

QString Preferences::domainFilePath(const QString &domain)
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(folder).filePath(domain + QStringLiteral(".conf"));
}

std::optional<QVariantMap> Preferences::persistentDomain(const QString &domain)
{
    const QString path = domainFilePath(domain);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QSettings settings(path, QSettings::IniFormat);
    QVariantMap values;
    for (const QString &key : settings.allKeys())
        values.insert(key, settings.value(key));
    return values;
}

QString Preferences::filePath() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}

bool Preferences::contains(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(key);
}

QVariant Preferences::value(const QString &key, const QVariant &defaultValue) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->value(key, defaultValue);
}

void Preferences::setValue(const QString &key, const QVariant &value)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_settings->contains(key) && preferencesSameValue(m_settings->value(key), value))
            return;
        m_settings->setValue(key, value);
    }
    // Outside the lock: a listener called at once may read the store.
    m_notifier->announce(key);
}

void Preferences::remove(const QString &key)
{
    {
        std::lock_guard lock(m_mutex);
        const bool stored = m_settings->contains(key);
        m_settings->remove(key);
        if (!stored)
            return;
    }
    m_notifier->announce(key);
}

QStringList Preferences::keys() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->allKeys();
}

bool Preferences::boolValue(const QString &key, bool defaultValue) const
{
    const QVariant stored = value(key);
    if (!stored.isValid())
        return defaultValue;
    // INI files give back "true"/"false" text; QVariant converts both that and numbers.
    return stored.toBool();
}

QString Preferences::stringValue(const QString &key, const QString &defaultValue) const
{
    const QVariant stored = value(key);
    return stored.isValid() ? stored.toString() : defaultValue;
}

void Preferences::sync()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
}

} // namespace zelvo
