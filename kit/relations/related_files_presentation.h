#pragma once

#include "kit/database/association_record.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/relation_group_with_members.h"
#include "kit/relations/related_files_localization.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

namespace zelvo {

/// One file of a related-files row: a member of a group, or the far end of an association.
struct RelatedFileMember
{
    QString refId;
    QString name;
    QString currentPath;
    FileRefRecord::Status status = FileRefRecord::Status::Ok;
    /// Always absent for the far end of an association.
    std::optional<RelationMemberRecord::Role> role;

    const QString &id() const { return refId; }
    bool canPreview() const
    {
        return status != FileRefRecord::Status::Missing && status != FileRefRecord::Status::Trashed;
    }
    friend bool operator==(const RelatedFileMember &, const RelatedFileMember &) = default;
};

/// One relation group as the related-files list shows it.
struct RelatedFileGroup
{
    QString id;
    RelationGroupRecord::Kind kind = RelationGroupRecord::Kind::Duplicate;
    RelationGroupRecord::Status status = RelationGroupRecord::Status::Asserted;
    /// In the interface language.
    QString explain;
    /// Display lines separated by line feeds.
    std::optional<QString> evidenceSummary;
    /// The moment of confirmation, for confirmed groups only.
    std::optional<QDateTime> confirmedAt;
    /// The selected file first.
    QList<RelatedFileMember> members;

    friend bool operator==(const RelatedFileGroup &, const RelatedFileGroup &) = default;
};

/// One user-made association of the selected file.
struct RelatedFileAssociation
{
    /// Seen from the selected file.
    enum class Direction { Undirected, Outgoing, Incoming };

    QString id;
    RelatedFileMember other;
    std::optional<QString> label;
    Direction direction = Direction::Undirected;

    friend bool operator==(const RelatedFileAssociation &, const RelatedFileAssociation &) = default;
};

/// What activating a member row does, as the coordinator decides it.
enum class RelatedFileActivation { LocateOnCanvas, Preview, Unavailable };

/// Everything that links the selected file to others, in three segments: associations, relationships (asserted or
/// confirmed groups) and suggestions (proposed groups). A pure function of stored records.
struct RelatedFilesPresentation
{
    QList<RelatedFileAssociation> associations;
    QList<RelatedFileGroup> relationships;
    QList<RelatedFileGroup> suggestions;

    static const RelatedFilesPresentation &empty();
    bool isEmpty() const { return associations.isEmpty() && relationships.isEmpty() && suggestions.isEmpty(); }

    /// The caller passes the groups that contain the selected file; associations are filtered here. Files missing
    /// from `refsById` are left out.
    static RelatedFilesPresentation make(const QString &selectedRefId, const QList<RelationGroupWithMembers> &groups,
                                         const std::vector<AssociationRecord> &associations,
                                         const QHash<QString, FileRefRecord> &refsById,
                                         const RelatedFilesLocalization::Context &localization);
    static RelatedFilesPresentation make(const QString &selectedRefId, const QList<RelationGroupWithMembers> &groups,
                                         const std::vector<AssociationRecord> &associations,
                                         const QHash<QString, FileRefRecord> &refsById);

    friend bool operator==(const RelatedFilesPresentation &, const RelatedFilesPresentation &) = default;
};

} // namespace zelvo
