#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

/// The form of a destination path in which a folder reached through a symbolic link equals the folder itself: the
/// nearest existing ancestor of the path is replaced by its real path, and the components below it (which do not
/// exist yet) are kept as written. Used to tell that a file already lies in a destination.
namespace ResolvedDestination {

/// The real path of an existing path (symbolic links, "." and ".." resolved), or nothing when it does not exist.
using RealPath = std::function<std::optional<QString>(const QString &)>;

/// realpath(3).
std::optional<QString> liveRealPath(const QString &path);

/// `path` (absolute and standardized) with its nearest existing ancestor resolved through `realPath`; `path` itself
/// when `realPath` is empty or resolves nothing.
QString resolve(const QString &path, const RealPath &realPath);

/// The resolved form of the folder that holds `path`, with the last component of `path` appended unresolved (so a
/// file that is itself a symbolic link is not followed).
QString resolveParent(const QString &path, const RealPath &realPath);

} // namespace ResolvedDestination

} // namespace zelvo
