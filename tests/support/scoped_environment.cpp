/*
 * Redirects the process environment for a test and puts it back. Each change first saves the old
 * value in a list, which the destructor replays backwards; the temporary home builds on this by
 * pointing HOME and the XDG variables into its own folder.
 */
#include "tests/support/scoped_environment.h"

#include "kit/base/preferences.h"

#include <QDir>
#include <QFile>

#include <optional>

namespace zelvo::test {

ScopedEnv::~ScopedEnv()
{
    // Restore in reverse order so that a variable set twice ends with its first saved value.
    for (auto it = m_saved.crbegin(); it != m_saved.crend(); ++it) {
        if (it->second)
            qputenv(it->first.constData(), *it->second);
        else
            qunsetenv(it->first.constData());
    }
}

// Must run before the variable is changed. An unset variable is saved as nothing and one set to an
// empty value as empty, a difference that qgetenv alone does not show.
void ScopedEnv::remember(const char *name)
{
    std::optional<QByteArray> previous;
    if (qEnvironmentVariableIsSet(name))
        previous = qgetenv(name);
    m_saved.append({QByteArray(name), previous});
}

void ScopedEnv::set(const char *name, const QByteArray &value)
{
    remember(name);
    qputenv(name, value);
}

void ScopedEnv::unset(const char *name)
{
    remember(name);
    qunsetenv(name);
}

TemporaryHome::TemporaryHome()
{
    const QString root = m_dir.path();
    for (const char *folder : {".config", ".local/share", ".cache", "runtime"})
        m_dir.makeDir(QString::fromLatin1(folder));
    // The XDG specification wants the runtime folder open to its owner only.
    QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    m_env.set("HOME", QFile::encodeName(root));
    m_env.set("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    m_env.set("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    m_env.set("XDG_CACHE_HOME", QFile::encodeName(cacheHome()));
    m_env.set("XDG_RUNTIME_DIR", QFile::encodeName(m_dir.filePath(QStringLiteral("runtime"))));
    // The shared preference store is bound to the config folder when first used; start from a fresh one.
    Preferences::setStandardForTesting(nullptr);
}

TemporaryHome::~TemporaryHome()
{
    // Runs before the members are destroyed. After it m_env restores the variables, and m_dir,
    // declared first, goes last, so the variables no longer point into the folder when it is
    // removed.
    Preferences::setStandardForTesting(nullptr);
}

QString TemporaryHome::home() const
{
    return m_dir.path();
}

QString TemporaryHome::configHome() const
{
    return m_dir.filePath(QStringLiteral(".config"));
}

QString TemporaryHome::dataHome() const
{
    return m_dir.filePath(QStringLiteral(".local/share"));
}

QString TemporaryHome::cacheHome() const
{
    return m_dir.filePath(QStringLiteral(".cache"));
}

} // namespace zelvo::test
