#pragma once

#include <QtGlobal>

#include <optional>

namespace zelvo {

struct FileStat;

/// Whether `found`, a file found only by its inode number, can be the file last seen with `lastSizeBytes` and
/// `lastMtimeNanos`. Linux hands a deleted file's inode number to the next file created, so a number alone does not
/// identify a file: a moved file keeps its size and modification time, and an edited one was born before it was last
/// seen. Nothing recorded to compare with leaves the inode as the only evidence.
bool mayBeFileLastSeenAs(const FileStat &found, std::optional<qint64> lastSizeBytes,
                         std::optional<qint64> lastMtimeNanos);

} // namespace zelvo
