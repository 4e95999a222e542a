#pragma once

#include "kit/database/file_ref_record.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace zelvo {

/// One file in a dock application's menu.
struct AppDockMenuFileEntry
{
    QString fileRefId;
    QString displayName;
    QUrl fileURL;

    const QString &id() const { return fileRefId; }
    friend bool operator==(const AppDockMenuFileEntry &, const AppDockMenuFileEntry &) = default;
};

/// The entries of a dock application's file menu. Pure: the disk is never read.
class AppDockFileListPresentation final
{
public:
    AppDockFileListPresentation() = delete;

    /// The listed (ok or relocated) files among the ids, each once. Files that share a name get " — " and as many
    /// trailing folder names as tell them apart (the same number for the whole group); sorted as a file browser sorts
    /// names, equal names by id.
    static QList<AppDockMenuFileEntry> entries(const QStringList &coveredFileRefIds,
                                               const QHash<QString, FileRefRecord> &refsById);

    /// The text between a file's name and its folders.
    static constexpr QStringView folderSeparator = u" \u2014 ";
};

} // namespace zelvo
