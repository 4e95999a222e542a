#include "kit/database/file_type.h"

#include <array>
#include <cstring>
#include <vector>

namespace zelvo {

namespace {

struct FileTypeEntry
{
    FileType type;
    const char *rawValue;
    const char *displayName;
};

constexpr std::array<FileTypeEntry, 7> kEntries{{
    {FileType::Image, "image", "图片"},
    {FileType::Doc, "doc", "文档"},
    {FileType::Video, "video", "视频"},
    {FileType::Audio, "audio", "音频"},
    {FileType::Installer, "installer", "安装包"},
    {FileType::Archive, "archive", "压缩包"},
    {FileType::Other, "other", "其他"},
}};

struct ExtensionList
{
    FileType type;
    std::vector<const char *> extensions;
};

// Checked in this order; the first list that holds the extension wins.
const std::array<ExtensionList, 6> &extensionLists()
{
    static const std::array<ExtensionList, 6> lists{{
        {FileType::Image, {"png", "jpg", "jpeg", "gif", "heic", "webp", "tiff", "bmp"}},
        {FileType::Doc,
         {"pdf", "txt", "md", "rtf", "doc", "docx", "pages", "key", "ppt", "pptx", "xls", "xlsx", "numbers", "csv"}},
        {FileType::Video, {"mp4", "mov", "m4v", "avi", "mkv", "webm", "flv", "wmv", "mpg", "mpeg", "3gp"}},
        {FileType::Audio, {"mp3", "m4a", "wav", "aac", "flac", "ogg", "aiff", "wma"}},
        {FileType::Installer, {"dmg", "pkg"}},
        {FileType::Archive, {"zip", "tar", "gz", "7z", "rar"}},
    }};
    return lists;
}

const FileTypeEntry &entry(FileType type)
{
    return kEntries.at(size_t(type));
}

// The text after the last "." of the last path component, empty when there is none. Trailing slashes (a folder
// path) are ignored, as a URL's last path component ignores them; a component that is only a dot-name such as
// ".profile" has no extension.
QString pathExtension(const QString &path)
{
    qsizetype end = path.size();
    while (end > 0 && path.at(end - 1) == u'/')
        --end;
    const qsizetype slash = path.lastIndexOf(u'/', end - 1);
    const QStringView name = QStringView(path).mid(slash + 1, end - slash - 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0 || dot == name.size() - 1)
        return {};
    return name.mid(dot + 1).toString();
}

/// The type of a lower-case extension by its list; `Other` when no list holds it.
FileType fileTypeOfLowerCaseExtension(const QString &extension)
{
    if (extension.isEmpty())
        return FileType::Other;
    for (const ExtensionList &list : extensionLists()) {
        for (const char *candidate : list.extensions) {
            if (extension == QLatin1String(candidate))
                return list.type;
        }
    }
    return FileType::Other;
}

} // namespace

const QList<FileType> &allFileTypes()
{
    static const QList<FileType> types{FileType::Image, FileType::Doc,     FileType::Video, FileType::Audio,
                                       FileType::Installer, FileType::Archive, FileType::Other};
    return types;
}

QString fileTypeRawValue(FileType type)
{
    return QString::fromLatin1(entry(type).rawValue);
}

QLatin1StringView fileTypeRawName(FileType type)
{
    return QLatin1StringView(entry(type).rawValue);
}

std::optional<FileType> fileTypeFromRawValue(QStringView text)
{
    for (const FileTypeEntry &e : kEntries) {
        if (text == QLatin1String(e.rawValue))
            return e.type;
    }
    return std::nullopt;
}

QString fileTypeDisplayName(FileType type)
{
    return QString::fromUtf8(entry(type).displayName);
}

FileType inferFileType(const QString &path)
{
    // Most extensions are short ASCII: lower-cased in place and compared as bytes, as the lists hold them.
    const QString extension = pathExtension(path);
    constexpr qsizetype kShortExtension = 15;
    if (!extension.isEmpty() && extension.size() <= kShortExtension) {
        char lower[kShortExtension + 1];
        bool ascii = true;
        for (qsizetype i = 0; i < extension.size() && ascii; ++i) {
            const char16_t unit = extension.at(i).unicode();
            ascii = unit != 0 && unit < 0x80;
            lower[i] = char(unit >= u'A' && unit <= u'Z' ? unit - u'A' + u'a' : unit);
        }
        if (ascii) {
            lower[extension.size()] = 0;
            for (const ExtensionList &list : extensionLists()) {
                for (const char *candidate : list.extensions) {
                    if (std::strcmp(lower, candidate) == 0)
                        return list.type;
                }
            }
            return FileType::Other;
        }
    }
    return fileTypeOfLowerCaseExtension(extension.toLower());
}

} // namespace zelvo
