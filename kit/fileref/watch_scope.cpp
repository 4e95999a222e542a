/*
 * Builds sorted lists of folders to watch from source folders and the parents of referenced files.
 * Both public planners run planWatchPaths, which resolves each folder, drops parents inside
 * media-library packages and sets parents that tooBroad rejects aside in `skipped`; source folders
 * pass through neither filter. The planners differ in the last step: computeWatchPaths folds
 * nested folders into their container, computeFolderWatchPaths keeps them. Only the user name and
 * the suffix set persist between calls.
 */
#include "kit/fileref/watch_scope.h"

#include "kit/base/path_normalization.h"

#include <QDir>
#include <QByteArray>
#include <QHash>
#include <QStringView>

#include <algorithm>
#include <pwd.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace zelvo::WatchScope {

namespace {

QString normalizeDir(const QString &path)
{
    QString result = expandTilde(path);
    // The size check keeps "/" itself from being chopped to nothing.
    while (result.size() > 1 && result.endsWith(u'/'))
        result.chop(1);
    return result;
}

// The folder part of a path string: "/a/b/c.txt" gives "/a/b", "/c.txt" gives "/", a bare name gives "".
QString parentFolder(const QString &path)
{
    qsizetype end = path.size();
    // Trailing slashes are stepped over so that "/a/b/" gives "/a", not "/a/b": the search for the
    // separating slash starts at the "b".
    while (end > 1 && path.at(end - 1) == u'/')
        --end;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    if (slash < 0)
        return {};
    if (slash == 0)
        return QStringLiteral("/");
    return path.left(slash);
}

// Code-point order (the order of canonical NFC text as UTF-8 bytes), never UTF-16 units.
void sortDistinct(QStringList &paths)
{
    // Keys are computed once per path rather than in each comparison. Pairs with equal keys are
    // ordered by the path itself, so identical paths end up adjacent for the check below, while
    // two spellings that differ only in normalization are both kept.
    std::vector<std::pair<QByteArray, QString>> keyed;
    keyed.reserve(paths.size());
    for (QString &path : paths)
        keyed.emplace_back(path.normalized(QString::NormalizationForm_C).toUtf8(), std::move(path));
    std::sort(keyed.begin(), keyed.end());
    paths.clear();
    for (auto &[key, path] : keyed) {
        if (paths.isEmpty() || paths.last() != path)
            paths.append(std::move(path));
    }
}

// Keeps the paths that have no other listed path above them. With "/a", "/a/b" and "/ab", the
// prefix "/a" of "/a/b" is in the set, so that path goes; "/ab" has only the prefix "/", which is
// not listed, and stays.
QStringList containmentDedup(const QStringList &paths)
{
    const QSet<QString> all(paths.begin(), paths.end());
    QStringList kept;
    kept.reserve(all.size());
    for (const QString &path : all) {
        // Every folder that could contain the path is a prefix ending just before, or just after, one of its "/".
        bool contained = false;
        for (qsizetype i = path.indexOf(u'/'); i >= 0 && !contained; i = path.indexOf(u'/', i + 1)) {
            if (i > 0 && all.contains(path.left(i)))
                contained = true;
            else if (i + 1 < path.size() && all.contains(path.left(i + 1)))
                contained = true;
        }
        if (!contained)
            kept.append(path);
    }
    // The set iterates in no fixed order, so the result has to be sorted to be stable.
    sortDistinct(kept);
    return kept;
}

const QString &currentUserName()
{
    static const QString name = [] {
        // sysconf gives -1 when the system states no limit; the fixed size then stands in.
        long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
        std::vector<char> buffer(size_t(size > 0 ? size : 16384), '\0');
        passwd entry{};
        passwd *found = nullptr;
        // `pw_name` points into `buffer`, so it is copied into a QString before the buffer goes
        // out of scope.
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
            return QString::fromLocal8Bit(found->pw_name);
        return QString::fromLocal8Bit(qgetenv("USER"));
    }();
    return name;
}

struct HomeFolder
{
    QString asGiven;
    QString physical;
};

// Gives an empty pair when there is no home or it is "/", which turns off the home check in
// tooBroad. Otherwise both spellings are kept, so a home reached through a symbolic link matches
// either way.
HomeFolder currentHomeFolder()
{
    const QString home = QDir::homePath();
    if (home.isEmpty() || home == QLatin1String("/"))
        return {};
    const QString dir = normalizeDir(home);
    return {dir, normalizePath(dir)};
}

bool tooBroad(const QString &path, const HomeFolder &home)
{
    QStringList pieces = path.split(u'/', Qt::SkipEmptyParts);
    // Dropping a leading "private" makes "/private/var" count as the top-level folder "/var".
    if (!pieces.isEmpty() && pieces.first() == QLatin1String("private"))
        pieces.removeFirst();
    // Past this point there are at least two pieces, which the `pieces.at(1)` calls below rely on.
    if (pieces.size() <= 1)
        return true;
    const QString &first = pieces.first();
    // A whole home folder or a whole mounted volume.
    if (pieces.size() == 2
        && (first == QLatin1String("Volumes") || first == QLatin1String("Users") || first == QLatin1String("home")
            || first == QLatin1String("media") || first == QLatin1String("mnt")))
        return true;
    // Removable media mount below /media/<user>/ (udisks on Debian) and /run/media/<user>/: the per-user folder and
    // each volume in it.
    if (pieces.size() == 3 && first == QLatin1String("media") && pieces.at(1) == currentUserName())
        return true;
    // Covers "/run/media", the user's folder in it and each volume, "/run/media/u/disk" having
    // four pieces; a folder inside a volume has five and passes.
    if (first == QLatin1String("run") && pieces.at(1) == QLatin1String("media") && pieces.size() <= 4)
        return true;
    // The user's own home folder, wherever it lives.
    return !home.asGiven.isEmpty() && (path == home.asGiven || path == home.physical);
}

} // namespace

const QSet<QString> &systemPackageSuffixes()
{
    static const QSet<QString> set{
        QStringLiteral("photoslibrary"), QStringLiteral("musiclibrary"),  QStringLiteral("tvlibrary"),
        QStringLiteral("imovielibrary"), QStringLiteral("aplibrary"),     QStringLiteral("migratedphotolibrary"),
    };
    return set;
}

bool isSystemPackageName(QStringView component)
{
    // A name that only starts with a dot has no extension.
    const qsizetype dot = component.lastIndexOf(u'.');
    // "Trip.PhotosLibrary" has its dot at 4, and the rest, lowered to "photoslibrary", is in the
    // set. A trailing dot leaves no extension to look up.
    if (dot <= 0 || dot == component.size() - 1)
        return false;
    return systemPackageSuffixes().contains(component.mid(dot + 1).toString().toLower());
}

bool isInSystemPackage(const QString &path)
{
    for (const QStringView component : QStringView(path).tokenize(u'/', Qt::SkipEmptyParts)) {
        if (isSystemPackageName(component))
            return true;
    }
    return false;
}

bool isWatchTooBroad(const QString &path)
{
    return tooBroad(path, currentHomeFolder());
}

namespace {

WatchPlan planWatchPaths(const QStringList &sourcePaths, const QStringList &refPaths, bool foldNested)
{
    QHash<QString, QString> physicalByDir;
    // Remembers each resolved folder, since many referenced files can share a parent and resolving
    // goes to the file system.
    const auto resolve = [&](const QString &dir) {
        auto found = physicalByDir.constFind(dir);
        if (found == physicalByDir.constEnd())
            found = physicalByDir.insert(dir, normalizePath(dir));
        return found.value();
    };

    QStringList collected;
    collected.reserve(sourcePaths.size() + refPaths.size());
    for (const QString &source : sourcePaths)
        collected.append(resolve(normalizeDir(source)));

    QStringList skipped;
    const HomeFolder home = refPaths.isEmpty() ? HomeFolder{} : currentHomeFolder();
    for (const QString &ref : refPaths) {
        // Tested on the path as given first, which spares resolving it; the second test below
        // catches a parent whose link leads into a package.
        if (isInSystemPackage(ref))
            continue;
        const QString parent = resolve(normalizeDir(parentFolder(ref)));
        if (isInSystemPackage(parent))
            continue;
        if (tooBroad(parent, home))
            skipped.append(parent);
        else
            collected.append(parent);
    }

    WatchPlan plan;
    if (foldNested) {
        plan.watchPaths = containmentDedup(collected);
    } else {
        sortDistinct(collected);
        plan.watchPaths = collected;
    }
    sortDistinct(skipped);
    plan.skipped = skipped;
    return plan;
}

} // namespace

WatchPlan computeWatchPaths(const QStringList &sourcePaths, const QStringList &refPaths)
{
    return planWatchPaths(sourcePaths, refPaths, true);
}

WatchPlan computeFolderWatchPaths(const QStringList &refPaths)
{
    return planWatchPaths({}, refPaths, false);
}

} // namespace zelvo::WatchScope
