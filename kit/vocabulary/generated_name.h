#pragma once

#include "kit/base/canonical_language.h"
#include "kit/database/file_type.h"

#include <QString>

namespace zelvo {

/// The names the system gives to groups, folders and files the user has not named. They are built in, in Chinese and
/// English, and chosen by the space's content-language anchor: never looked up in the text catalogs, so they do not
/// follow the interface language.
class GeneratedName final
{
public:
    GeneratedName() = delete;

    static QString unnamedGroup(CanonicalLanguage anchor);   ///< "未命名组" / "Untitled Group"
    static QString defaultGroup(CanonicalLanguage anchor);   ///< "新分组" / "New Group"
    static QString ungroupedGroup(CanonicalLanguage anchor); ///< "未归类" / "Ungrouped"
    static QString untitledFile(CanonicalLanguage anchor);   ///< "未命名" / "Untitled"
    static QString unknownTime(CanonicalLanguage anchor);    ///< "未知时间" / "Undated"

    /// The bucket name of a file type ("图片" / "Image", …).
    static QString fileType(FileType type, CanonicalLanguage anchor);

    /// "2026年7月" / "July 2026". The month is not checked: the Chinese form takes any number, the English form falls
    /// back to "2026-13" outside 1…12.
    static QString monthBucket(qint64 year, qint64 month, CanonicalLanguage anchor);

    /// Whether `name` is an unnamed-group name of either language, or one numbered from it ("未命名组 2",
    /// "Untitled Group -1"): exact base name, or base name, one space and a signed 64-bit decimal integer.
    static bool isUnnamedGroupDerived(const QString &name);
};

} // namespace zelvo
