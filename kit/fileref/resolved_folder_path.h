#pragma once

#include <QString>

namespace zelvo {

/// `cleanPath` (already through `QDir::cleanPath`) with its folder resolved to the real path, the item itself left
/// as named: the form a watcher over physical folders reports, also for an item that no longer exists (the source
/// of a move) or does not exist yet. A path without a folder part is returned unchanged. Touches the disk.
QString withResolvedFolder(const QString &cleanPath);

} // namespace zelvo
