#include "kit/import/external_file_import_policy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdlib>

namespace zelvo {
namespace {

/// Links resolved and cleaned. A path that does not exist (yet) keeps its missing tail as written below the
/// deepest folder that does, so that a new file in /tmp is judged like /tmp; a path nothing of which resolves is
/// judged as written.
QString policyResolvedPath(const QString &path)
{
    QString existing = QDir::cleanPath(path);
    QString tail;
    while (!existing.isEmpty()) {
        if (char *resolved = ::realpath(QFile::encodeName(existing).constData(), nullptr)) {
            QString result = QFile::decodeName(resolved);
            ::free(resolved);
            if (!tail.isEmpty())
                result = QDir::cleanPath(result + QLatin1Char('/') + tail);
            return result;
        }
        const qsizetype slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            break;
        const QString name = existing.mid(slash + 1);
        tail = tail.isEmpty() ? name : name + QLatin1Char('/') + tail;
        existing.truncate(slash);
    }
    return QDir::cleanPath(path);
}

bool policyBelow(const QString &path, const QString &root)
{
    return path == root || path.startsWith(root == QLatin1String("/") ? root : root + QLatin1Char('/'));
}

bool policyStartsWith(const QStringList &parts, qsizetype from, std::initializer_list<const char *> prefix)
{
    if (parts.size() - from < qsizetype(prefix.size()))
        return false;
    qsizetype index = from;
    for (const char *expected : prefix) {
        if (parts.at(index++) != QLatin1String(expected))
            return false;
    }
    return true;
}

/// The macOS containers of the home folder ("Containers", "Group Containers"): their private temporary and cache
/// folders, and the temporary folder of one chat application's received files.
bool policyInMacContainer(const QString &path, const QString &home)
{
    for (const char *container : {"Containers", "Group Containers"}) {
        const QString base = home + QStringLiteral("/Library/") + QLatin1String(container) + QLatin1Char('/');
        if (!path.startsWith(base))
            continue;
        const QStringList parts = path.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (qstrcmp(container, "Containers") == 0 && parts.size() > 5
            && policyStartsWith(parts, 0, {"com.tencent.xinWeChat", "Data", "Documents", "xwechat_files"})
            && parts.at(5) == QLatin1String("temp"))
            return true;
        if (parts.size() > 2
            && (policyStartsWith(parts, 1, {"Data", "tmp"}) || policyStartsWith(parts, 1, {"Data", "Library", "Caches"})
                || policyStartsWith(parts, 1, {"Library", "Caches"})))
            return true;
    }
    return false;
}

/// Flatpak's per-application folders: ~/.var/app/<id>/cache and ~/.var/app/<id>/tmp.
bool policyInFlatpakContainer(const QString &path, const QString &home)
{
    const QString base = home + QStringLiteral("/.var/app/");
    if (!path.startsWith(base))
        return false;
    const QStringList parts = path.mid(base.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.size() > 1 && (parts.at(1) == QLatin1String("cache") || parts.at(1) == QLatin1String("tmp"));
}

} // namespace

ExternalFileImportPolicy::ExternalFileImportPolicy(QStringList roots, bool systemContainers, const QString &home)
    : temporaryRoots(std::move(roots)), includeSystemContainers(systemContainers),
      homeDirectory(policyResolvedPath(home))
{
}

ExternalFileImportPolicy ExternalFileImportPolicy::system()
{
    const QString home = QDir::homePath();
    QStringList roots{QDir::tempPath(), home + QStringLiteral("/Library/Caches"), QStringLiteral("/Library/Caches"),
                      QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/dev/shm")};
    // The XDG cache folder (~/.cache unless moved) and the per-user runtime folder.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    roots.append(cache.isEmpty() ? home + QStringLiteral("/.cache") : cache);
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty())
        roots.append(runtime);
    return ExternalFileImportPolicy(roots, true, home);
}

bool ExternalFileImportPolicy::contains(const QString &root, const QString &path)
{
    return policyBelow(policyResolvedPath(path), policyResolvedPath(root));
}

bool ExternalFileImportPolicy::requiresCopy(const QString &path) const
{
    const QString candidate = policyResolvedPath(path);
    for (const QString &root : temporaryRoots) {
        if (!root.isEmpty() && policyBelow(candidate, policyResolvedPath(root)))
            return true;
    }
    if (!includeSystemContainers)
        return false;
    // The per-user temporary ("T") and cache ("C") folders of macOS, judged with or without the "/private" prefix.
    QStringList parts = candidate.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (!parts.isEmpty() && parts.first() == QLatin1String("private"))
        parts.removeFirst();
    if (parts.size() > 4 && policyStartsWith(parts, 0, {"var", "folders"})
        && (parts.at(4) == QLatin1String("T") || parts.at(4) == QLatin1String("C")))
        return true;
    return policyInMacContainer(candidate, homeDirectory) || policyInFlatpakContainer(candidate, homeDirectory);
}

} // namespace zelvo
