#pragma once

#include <QString>

#include <memory>

class QTemporaryDir;

namespace zelvo::test {

/// A fresh folder for one test, removed with everything in it when the object goes away.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    /// Absolute path of the folder (its real path, so that comparisons with resolved paths hold).
    QString path() const;
    /// Absolute path of an entry inside the folder.
    QString filePath(const QString &relative) const;
    /// Creates a file (and its parent folders) with the given contents and returns its path.
    QString writeFile(const QString &relative, const QByteArray &contents = {}) const;
    /// Creates a folder (and its parents) and returns its path.
    QString makeDir(const QString &relative) const;

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_path;
};

} // namespace zelvo::test
