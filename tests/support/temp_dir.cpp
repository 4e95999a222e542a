/*
 * Gives a test a uniquely named folder and helpers that build paths and entries under its resolved
 * path. The destructor only restores the owner's permissions; the removal itself comes right
 * after, when the QTemporaryDir member is destroyed.
 */
#include "tests/support/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

namespace zelvo::test {

TempDir::TempDir()
    : m_dir(std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/zelvo-test-XXXXXX")))
{
    if (!m_dir->isValid()) {
        ADD_FAILURE() << "cannot create a temporary folder: " << m_dir->errorString().toStdString();
        std::abort();
    }
    // The real path: /tmp may itself be a link, and the code under test resolves paths.
    char *resolved = ::realpath(QFile::encodeName(m_dir->path()).constData(), nullptr);
    // Falls back to the unresolved path when realpath fails; its result comes from malloc, hence
    // the free below, which accepts null.
    m_path = resolved ? QFile::decodeName(resolved) : m_dir->path();
    std::free(resolved);
}

TempDir::~TempDir()
{
    // Folders made read-only by a test would stop QTemporaryDir's removal; open them up first.
    const auto ownerAll = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
    std::function<void(const QString &)> unlock = [&](const QString &folder) {
        // Set before listing, since a folder without read and search permission would hide its
        // subfolders.
        QFile::setPermissions(folder, ownerAll);
        for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
            // Following a link could change permissions outside the folder or recurse without end.
            if (!info.isSymLink())
                unlock(info.filePath());
        }
    };
    unlock(m_path);
}

QString TempDir::path() const
{
    return m_path;
}

QString TempDir::filePath(const QString &relative) const
{
    return QDir(m_path).filePath(relative);
}

QString TempDir::writeFile(const QString &relative, const QByteArray &contents) const
{
    const QString path = filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ADD_FAILURE() << "cannot write " << path.toStdString();
        // The failure is non-fatal, so the caller still gets the path.
        return path;
    }
    file.write(contents);
    return path;
}

QString TempDir::makeDir(const QString &relative) const
{
    const QString path = filePath(relative);
    QDir().mkpath(path);
    return path;
}

} // namespace zelvo::test
