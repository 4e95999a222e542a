#pragma once

#include <QDateTime>
#include <QFuture>

#include <optional>

namespace zelvo {

struct FileRefRecord;

/// The creation and modification dates of the file behind a file reference, as the inspector shows them.
struct FileInfoTimestamps
{
    std::optional<QDateTime> created;
    QDateTime modified;

    /// The dates of the file at the reference's path, or nothing: for a missing or trashed reference, when the file
    /// cannot be read, or when another file (other inode, other volume) now sits at that path. The disk is read on
    /// the global thread pool; cancelling the future before that work starts skips the disk. Never fails.
    static QFuture<std::optional<FileInfoTimestamps>> read(const FileRefRecord &record);

    friend bool operator==(const FileInfoTimestamps &, const FileInfoTimestamps &) = default;
};

} // namespace zelvo
