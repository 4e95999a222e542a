#pragma once

#include <QString>

#include <functional>

namespace zelvo {

/// The fixed name rules that keep files and folders below a source folder from being discovered as new files:
/// incomplete downloads and temporary files, lock and backup names, the folder icon file, hidden items and anything
/// inside a ".download" folder. Pure text rules on normalized absolute paths; the file system is reached only
/// through the optional folder predicate.
namespace DiscoveryExclusion {

/// Tells whether the folder at a path is hidden.
using HiddenDirectoryPredicate = std::function<bool(const QString &)>;

/// True when discovery must skip the item at `normalizedPath` below the source folder `belowRoot` (with or without
/// a trailing "/"). A path that is not below the root, or is the root, is never excluded. An empty
/// `isHiddenDirectory` judges folders by their names alone; otherwise it is asked about each folder between the
/// root and the leaf, outermost first, after every name rule has passed.
bool excludes(const QString &normalizedPath, const QString &belowRoot, bool leafIsHidden,
              const HiddenDirectoryPredicate &isHiddenDirectory = {});

/// True when discovery must not enter the folder at `normalizedPath` below `belowRoot`: some component below the
/// root begins with "." or has the extension "download".
bool excludesDirectory(const QString &normalizedPath, const QString &belowRoot);

/// The lower-cased extension of one path component: the text after its last ".", empty when there is no ".", the
/// "." comes first, or nothing follows it.
QString lowercasedExtension(QStringView component);

/// The rules that look only at the last component of a path.
bool excludesAsLeaf(QStringView leaf);

} // namespace DiscoveryExclusion

} // namespace zelvo
