#pragma once

#include "kit/database/file_type.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// One file as the organize and relocation skills see it: identity, name, type, time, the folder it came from and
/// what file understanding knows about it. Fixed at construction.
struct OrganizeItem
{
    /// The only key by which model answers are matched back to files.
    QString fileRefId;
    /// The last component of the current path, with its extension.
    QString name;
    FileType type = FileType::Other;
    /// Nanoseconds since 1970-01-01 00:00 UTC.
    std::optional<qint64> mtime;
    /// The content signal (`signalOf` with a limit of `signalLimit`).
    std::optional<QString> signal;
    /// The folder that held the file when it was first referenced; none directly under "/".
    std::optional<QString> dirName;
    /// The lower-cased extension of `name`; none without one.
    std::optional<QString> ext;
    std::optional<QString> purpose;
    std::optional<QString> topic;
    QStringList entities;
    /// The stored AI summary, neither trimmed nor cut.
    std::optional<QString> summary;

    /// The length every caller gives the signal.
    static constexpr qsizetype signalLimit = 200;

    /// The AI summary when it is not blank (returned as given), else the first `maxChars` characters of the
    /// extracted text when that is not blank (untrimmed), else none.
    static std::optional<QString> signalOf(const std::optional<QString> &summary,
                                           const std::optional<QString> &extracted, qsizetype maxChars);

    /// The name of the folder holding `originalPath`; none when it is empty or the root.
    static std::optional<QString> dirNameOf(const QString &originalPath);
    /// The lower-cased extension of a name; none when it has none.
    static std::optional<QString> extOf(const QString &name);

    /// An item from a file's paths and understanding: name, type, folder name, extension and signal derived.
    static OrganizeItem of(const QString &fileRefId, const QString &currentPath, const QString &originalPath,
                           std::optional<qint64> mtime, std::optional<QString> purpose, std::optional<QString> topic,
                           QStringList entities, std::optional<QString> summary,
                           const std::optional<QString> &extracted);
};

} // namespace zelvo
