/*
 * Decides which folders count as a Trash and whether a path lies in one, asking the environment
 * and the file system anew on each call and keeping no state. A membership test resolves the
 * path's folder, gathers the home Trash and the existing Trash folders of the volume, and compares
 * them as text. That comparison holds only because both sides pass through the same canonical form
 * first. The volume's folders come from climbing to its top and testing the two fixed names there.
 */
#include "kit/fileops/trash_locations.h"

#include "kit/base/caught_exception.h"
#include "kit/base/log.h"
#include "kit/base/path_normalization.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace zelvo {

namespace {

std::optional<QString> resolvedRealPath(const QString &path)
{
    // With a null buffer realpath allocates the result itself, so it must go back through free. It
    // fails as a whole when any component is missing.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(QFile::encodeName(path).constData(), nullptr),
                                                         &std::free);
    if (!resolved)
        return std::nullopt;
    return QFile::decodeName(resolved.get());
}

bool isDirectoryPath(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

QString TrashLocations::homeTrash()
{
    QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (dataHome.isEmpty() || !QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/Trash");
}

std::optional<QString> TrashLocations::mountTopOf(const QString &existingPath)
{
    struct stat info {};
    if (::stat(QFile::encodeName(existingPath).constData(), &info) != 0)
        return std::nullopt;
    QString current = existingPath;
    // Climbs while the parent is on the same device: with a volume mounted at /mnt/usb,
    // /mnt/usb/a/b ends at /mnt/usb because /mnt has another st_dev. The path must be absolute, as
    // "/" is the other stop.
    while (current != QStringLiteral("/")) {
        const QString parent = QFileInfo(current).path();
        struct stat parentInfo {};
        if (::stat(QFile::encodeName(parent).constData(), &parentInfo) != 0 || parentInfo.st_dev != info.st_dev)
            break;
        current = parent;
    }
    return current;
}

QStringList TrashLocations::volumeTrashCandidates(const QString &top)
{
    // An empty base for "/" keeps the results from starting with "//".
    const QString base = top == QStringLiteral("/") ? QString() : top;
    const QString uid = QString::number(::getuid());
    return {base + QStringLiteral("/.Trash/") + uid, base + QStringLiteral("/.Trash-") + uid};
}

QStringList TrashLocations::existingVolumeTrashes(const QString &existingPath)
{
    QStringList roots;
    const std::optional<QString> top = mountTopOf(existingPath);
    if (!top)
        return roots;
    for (const QString &root : volumeTrashCandidates(*top)) {
        if (isDirectoryPath(root))
            roots.append(root);
    }
    return roots;
}

bool TrashLocations::contains(const QString &path)
{
    try {
        const QString standardized = standardizePath(path);
        const QFileInfo info(standardized);
        // Only the folder is resolved; the last name stays, so a symbolic link lying in a Trash is
        // judged by where it lies, not by its target.
        const QString parent = canonicalForm(info.path());
        const QString candidate = parent == QStringLiteral("/") ? QLatin1Char('/') + info.fileName()
                                                                : parent + QLatin1Char('/') + info.fileName();

        QStringList roots{homeTrash()};
        // The volume is that of the candidate, or of its folder when the candidate itself is gone.
        roots += existingVolumeTrashes(resolvedRealPath(candidate).value_or(parent));

        for (const QString &root : roots) {
            const QString resolvedRoot = canonicalForm(root);
            // The added slash keeps a sibling such as "/d/Trash-old/a" from matching the root
            // "/d/Trash".
            if (candidate == resolvedRoot || candidate.startsWith(resolvedRoot + QLatin1Char('/')))
                return true;
        }
        return false;
    } catch (...) {
        logCaughtException(lcFileOps(), "TrashLocations", QStringLiteral("cannot tell whether %1 is in a Trash").arg(path));
        return false;
    }
}

QString TrashLocations::canonicalForm(const QString &path)
{
    const QString standardized = standardizePath(path);
    // A missing path keeps its standardized text, with links in its existing parents unresolved
    // too.
    return resolvedRealPath(standardized).value_or(standardized);
}

} // namespace zelvo
