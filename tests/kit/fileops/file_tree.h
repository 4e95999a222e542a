#pragma once

#include "tests/support/qstring_printer.h"

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <map>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo::test {

/// Everything below a folder, hidden entries included: files map to their contents, folders to "<dir>", symbolic
/// links to "-> target". Comparing two of these shows any lost, changed or stray entry.
inline std::map<QString, QByteArray> fileTree(const QString &root)
{
    std::map<QString, QByteArray> tree;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString relative = path.mid(root.size() + 1);
        if (info.isSymLink()) {
            char target[4096];
            const ssize_t size = ::readlink(QFile::encodeName(path).constData(), target, sizeof target);
            tree[relative] = "-> " + QByteArray(target, size < 0 ? 0 : int(size));
        } else if (info.isDir()) {
            tree[relative] = "<dir>";
        } else {
            QFile file(path);
            tree[relative] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
        }
    }
    return tree;
}

inline QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline bool pathExists(const QString &path)
{
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

} // namespace zelvo::test
