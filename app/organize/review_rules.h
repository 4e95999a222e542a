#pragma once

#include "app/details/details_localization.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// The pending new files of one folder, in the review's order.
struct DirectoryGroup
{
    QString dir;
    QStringList files;

    friend bool operator==(const DirectoryGroup &, const DirectoryGroup &) = default;
};

/// A folder header's label: the path with the home folder as "~", split into the part that gives way first (the
/// prefix, with its trailing "/") and the folder's name.
struct DirectoryLabel
{
    QString displayPath;
    QString prefix;
    QString name;

    friend bool operator==(const DirectoryLabel &, const DirectoryLabel &) = default;
};

/// The review's pure rules: the order of new files, their folders and the texts of a folder's header. No widget
/// header.
namespace ReviewRules {

/// Plain string order: the code points of the composed (NFC) forms, case-sensitive and independent of the locale.
bool precedes(const QString &a, const QString &b);
/// The pending paths in that order.
QStringList sortedNewFiles(const QSet<QString> &paths);
/// The folder of a path: the path without its last component, a trailing slash ignored; "/" for a file at the root.
QString directoryOf(const QString &path);
/// The sorted paths grouped by folder, each group keeping their order; the groups ordered by folder path in the
/// same order (the strings', not the folder tree's: "/S-old" comes between "/S" and "/S/sub").
QList<DirectoryGroup> directoryGroups(const QStringList &sortedPaths);
/// The pending paths grouped by folder, as `directoryGroups(sortedNewFiles(paths))` has them; the paths are put in
/// their folders first, so that each is compared only with the others of its folder: a review of thousands of files
/// is grouped in a few milliseconds.
QList<DirectoryGroup> newFileGroups(const QSet<QString> &paths);
/// The path with the home folder abbreviated to "~".
QString displayPath(const QString &path, const QString &home);
DirectoryLabel directoryLabel(const QString &dir, const QString &home);
/// The add-all button's tooltip: the refusal when there is one, else "全部加入，按文件夹成组" when the folder's
/// files would become a group, else nothing (a source folder's files are added as loose cards).
QString mergeAllHelp(const std::optional<QString> &refusal, const std::optional<QString> &groupName,
                     const InspectorLocalization::Context &context = InspectorLocalization::Context::current());

} // namespace ReviewRules
} // namespace zelvo
