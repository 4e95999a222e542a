#pragma once

#include <QString>

namespace zelvo {

/// What a relation detector sees of one file: its reference, where it lies and its stored size and time.
struct RelationScanItem
{
    /// The id of the file reference.
    QString refId;
    /// The folder that holds the file: the current path without its last component.
    QString directory;
    /// The last component of the current path, extension included.
    QString fileName;
    qint64 sizeBytes = 0;
    /// Modification time in nanoseconds since 1970, as stored in the reference.
    qint64 mtimeNs = 0;

    friend bool operator==(const RelationScanItem &, const RelationScanItem &) = default;
};

} // namespace zelvo
