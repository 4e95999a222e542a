#pragma once

#include "kit/database/file_type.h"

#include <QString>

#include <optional>

namespace zelvo {

/// The symbol drawn for a file where a small icon stands instead of a thumbnail (member rows, search results,
/// outline rows, calendar rows). Symbol names key the bundled icon set (`SymbolIcons`).
class FileTypeSymbol final
{
public:
    FileTypeSymbol() = delete;

    /// By the lower-cased extension of the last path component first ("Report.PDF" gives "doc.richtext"), then by
    /// the file type.
    static QString name(const QString &fileName, std::optional<FileType> fileType);
    /// By the file type alone; "doc" for `Other` and for no type.
    static QString name(std::optional<FileType> fileType);
};

} // namespace zelvo
