#pragma once

#include "kit/database/file_type.h"
#include "kit/store/understanding_facts.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

struct FileRefRecord;
struct UnderstandingRecord;

/// Where a file's card lies in a block: the block and the stage, none for the block's unsorted area.
struct SlotFacts
{
    QString blockId;
    std::optional<QString> stage;

    friend bool operator==(const SlotFacts &, const SlotFacts &) = default;
};

/// What a file predicate can see of one file.
struct FileFacts
{
    QString id;
    /// The last component of the current path, with its extension.
    QString name;
    /// The name of the folder that holds the file (not its path).
    QString dirName;
    /// The text after the last dot of `name`; empty without one.
    QString ext;
    FileType type = FileType::Other;
    /// Nanoseconds since 1970 (UTC).
    std::optional<qint64> mtime;
    std::optional<UnderstandingFacts> understanding;
    std::optional<SlotFacts> slot;

    /// The facts of a reference row: name, folder name and extension come from its current path.
    static FileFacts of(const FileRefRecord &record, std::optional<UnderstandingFacts> understanding = std::nullopt,
                        std::optional<SlotFacts> slot = std::nullopt);
    /// `name`, `dirName` and `ext` filled from a path.
    void setPath(const QString &path);

    friend bool operator==(const FileFacts &, const FileFacts &) = default;
};

/// The understanding of a row as predicates see it, or nothing when it holds nothing they can use. While the row is
/// stale (the file changed after the analysis) only what the user wrote counts.
std::optional<UnderstandingFacts> understandingFactsOf(const UnderstandingRecord &record);

/// A list column of "understanding" ("entities", "tags"): a JSON array of strings; anything else is an empty list.
QStringList decodeUnderstandingList(const std::optional<QString> &text);

} // namespace zelvo
