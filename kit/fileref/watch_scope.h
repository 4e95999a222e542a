#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace zelvo {

/// Which folders a space's event stream covers: its source folders, and the parent folders of files it references
/// from elsewhere, unless such a parent is too broad to watch or lies in a media-library package. Resolves paths
/// (the only file-system access) and keeps no state.
namespace WatchScope {

struct WatchPlan
{
    /// Physical folders to watch: distinct, ascending, none below another.
    QStringList watchPaths;
    /// Physical parent folders of referenced files left unwatched because they are too broad; distinct, ascending.
    QStringList skipped;

    friend bool operator==(const WatchPlan &, const WatchPlan &) = default;
};

/// Lower-case extensions of the media-library packages whose insides are never watched or scanned.
const QSet<QString> &systemPackageSuffixes();

/// `sourcePaths` as stored (possibly with "~"), `refPaths` the current paths of referenced files. Never fails.
WatchPlan computeWatchPaths(const QStringList &sourcePaths, const QStringList &refPaths);

/// The parent folders of the files at `refPaths` for watches that do not reach below their folder: resolved and
/// filtered as by `computeWatchPaths`, but a folder inside another listed one is kept, since its changes would not
/// be seen otherwise. Never fails.
WatchPlan computeFolderWatchPaths(const QStringList &refPaths);

/// True when a component of `path` has a media-library package extension (compared in lower case).
bool isInSystemPackage(const QString &path);

/// True when a single path component has a media-library package extension.
bool isSystemPackageName(QStringView component);

/// True when a physical folder is too broad to watch as the parent of a referenced file: "/" and every top-level
/// folder, a whole home folder, and a whole mounted volume or a folder that holds volumes.
bool isWatchTooBroad(const QString &path);

} // namespace WatchScope

} // namespace zelvo
