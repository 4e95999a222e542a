#pragma once

#include "tests/support/temp_dir.h"

#include <QByteArray>
#include <QList>
#include <QPair>

#include <optional>

namespace zelvo::test {

/// Sets environment variables for the lifetime of the object and restores the previous values afterwards.
class ScopedEnv
{
public:
    ScopedEnv() = default;
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

    void set(const char *name, const QByteArray &value);
    void unset(const char *name);

private:
    void remember(const char *name);
    QList<QPair<QByteArray, std::optional<QByteArray>>> m_saved;
};

/// A temporary home for one test: HOME and the XDG folders point into a fresh temporary folder, so that
/// QStandardPaths, the preferences and the data folder never touch the real user's files.
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    QString home() const;
    QString configHome() const;
    QString dataHome() const;
    QString cacheHome() const;
    const TempDir &dir() const { return m_dir; }

private:
    TempDir m_dir;
    ScopedEnv m_env;
};

} // namespace zelvo::test
