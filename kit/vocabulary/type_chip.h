#pragma once

#include "kit/database/file_type.h"
#include "kit/vocabulary/design_tokens.h"

#include <QString>

namespace zelvo {

/// The small coloured chip naming a file's type on the document placeholder ("PDF", "DOC", "CODE", …), and the
/// stable choice among the photo placeholder gradients.
class TypeChip final
{
public:
    TypeChip() = delete;

    struct Label
    {
        QString text;
        DesignTokens::Colors::ChipStyle style;

        friend bool operator==(const Label &, const Label &) = default;
    };

    /// By the lower-cased extension of the path, then (without an extension) by the file type.
    static Label label(const QString &path, FileType fileType);

    /// 64-bit FNV-1a of the text's UTF-8 bytes, modulo `n` (at least 1): the same text gives the same index on every
    /// run. Throws `std::invalid_argument` for `n` below 1.
    static qint64 stableIndex(const QString &text, qint64 n);
};

} // namespace zelvo
