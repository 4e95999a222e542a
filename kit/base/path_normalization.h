#pragma once

#include <QSet>
#include <QString>

namespace zelvo {

/// The form in which two paths are compared: the real path (symbolic links, "." and ".." resolved), when the path
/// exists. A path that cannot be resolved is returned unchanged, except that on systems with a "/private/var" folder
/// a path below "/var/" gets "/private" put in front, as the real path would have. Never fails.
QString normalizePath(const QString &path);

/// `normalizePath` with the "/private" rule switched on or off explicitly (the plain overload asks the file system
/// whether "/private/var" exists).
QString normalizePath(const QString &path, bool privateVarPrefix);

/// True when `path` lies below one of `dirs`: it begins with the folder followed by "/" (the folder itself when it
/// already ends with "/"). A plain text test without normalisation; a path equal to a folder is not below it.
bool isUnderAnyDirectory(const QString &path, const QSet<QString> &dirs);

/// Expands a leading "~" (the user's home folder) or "~name" (that user's home folder); any other path, or an unknown
/// user name, is returned unchanged.
QString expandTilde(const QString &path);

/// The standardized form of a path as the user entered it: leading tilde expanded, repeated "/" and "." components
/// removed, ".." resolved against the preceding component in absolute paths, no trailing "/" (except for "/"
/// itself), and a leading "/private" dropped when the rest still names an existing entry. Purely textual otherwise.
QString standardizePath(const QString &path);

/// The last component of a path; trailing "/" are ignored, and "/" itself is "/". A path without "/" is returned whole.
QString lastPathComponent(const QString &path);

/// The path with the user's home folder at its start written as "~"; other paths unchanged.
QString abbreviateWithTilde(const QString &path);

} // namespace zelvo
