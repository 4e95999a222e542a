#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace zelvo {

/// The kind of a referenced file, as classified from its name.
enum class FileType { Image, Doc, Video, Audio, Installer, Archive, Other };

/// The seven types in declaration order (pickers and per-type summaries iterate them).
const QList<FileType> &allFileTypes();

/// The stored text: "image", "doc", "video", "audio", "installer", "archive", "other".
QString fileTypeRawValue(FileType type);
/// `fileTypeRawValue` as the literal it is made from (no allocation).
QLatin1StringView fileTypeRawName(FileType type);
/// Exact, case-sensitive match of a stored text; nothing for any other text.
std::optional<FileType> fileTypeFromRawValue(QStringView text);

/// The Chinese display name ("图片", "文档", …), deliberately not looked up in the translation tables.
QString fileTypeDisplayName(FileType type);

/// Classifies a file or folder by the lower-cased extension of the last path component. Never touches the disk;
/// an unknown or missing extension gives `FileType::Other`.
FileType inferFileType(const QString &path);

} // namespace zelvo
