#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace zelvo {

/// The relation notices of a plan draft: file sets the plan would split, versions it would separate, duplicates in
/// scope. The relation subsystem extends it.
struct RelationPrecheckNotices
{
    struct FileSetNotice
    {
        QString relationGroupId;
        QStringList fileRefIds;
        bool scopeConstrained = false;
        friend bool operator==(const FileSetNotice &, const FileSetNotice &) = default;
    };
    struct VersionNotice
    {
        QString relationGroupId;
        QStringList fileRefIds;
        friend bool operator==(const VersionNotice &, const VersionNotice &) = default;
    };

    QList<FileSetNotice> fileSets;
    QList<VersionNotice> versions;
    int duplicateGroupsInScope = 0;

    friend bool operator==(const RelationPrecheckNotices &, const RelationPrecheckNotices &) = default;
};

} // namespace zelvo
