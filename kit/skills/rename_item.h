#pragma once

#include "kit/database/file_type.h"

#include <QString>

#include <optional>

namespace zelvo {

/// One file offered to a rename skill. Callers build it from the cards of a space or from the agent's file facts;
/// the skills never read the disk.
struct RenameItem
{
    /// The only key by which proposals and model answers are matched back to files.
    QString fileRefId;
    /// The current file name, with its extension.
    QString currentName;
    /// The current file name without its extension.
    QString baseName;
    /// The extension without the dot; none when the name has none.
    std::optional<QString> ext;
    /// Nanoseconds since 1970-01-01 00:00 UTC.
    std::optional<qint64> mtime;
    FileType type = FileType::Other;
    std::optional<QString> topic;
    std::optional<QString> purpose;
    std::optional<QString> summary;

    /// An item named `currentName`, its base name and extension split by the path-extension rule.
    static RenameItem named(const QString &fileRefId, const QString &currentName, FileType type);

    friend bool operator==(const RenameItem &, const RenameItem &) = default;
};

} // namespace zelvo
