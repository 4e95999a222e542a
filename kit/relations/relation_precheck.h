#pragma once

#include "kit/database/file_ref_record.h"
#include "kit/database/relation_group_with_members.h"
#include "kit/planner/plan_builder.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelvo {

/// Checks a plan draft against the stored relations before it is shown for review: file sets stay together (sidecars
/// follow their primary, or their own moves are withdrawn when the primary stays), and the reviewer is told about
/// version clusters the plan touches and duplicates in its scope. A pure function of its arguments.
class RelationPrecheck final
{
public:
    RelationPrecheck() = delete;

    struct FileSetNotice
    {
        struct Member
        {
            QString refId;
            QString name;
            friend bool operator==(const Member &, const Member &) = default;
        };

        QString setId;
        QString explain;
        std::optional<QString> evidence;
        QString createdBy;
        QString primaryRefId;
        QString primaryName;
        /// Sidecars given a move next to the primary, by name.
        QList<Member> followed;
        /// Sidecars whose own moves were withdrawn because the primary stays, sorted.
        QStringList retractedNames;
        /// The set is reported as split and the draft was left as it was for it.
        bool isSplit = false;
        /// Followed sidecars that had no item in the draft before, sorted.
        QStringList addedRefIds;
        /// Split because the caller must keep the destinations as they are.
        bool scopeConstrained = false;

        const QString &id() const { return setId; }
        QStringList followedNames() const;
        friend bool operator==(const FileSetNotice &, const FileSetNotice &) = default;
    };

    struct VersionNotice
    {
        QString clusterId;
        /// Names of the members the plan touches, sorted.
        QStringList movingNames;
        /// Members that still have a file reference.
        int totalCount = 0;
        std::optional<QString> latestName;

        const QString &id() const { return clusterId; }
        friend bool operator==(const VersionNotice &, const VersionNotice &) = default;
    };

    struct Notices
    {
        /// By set id.
        QList<FileSetNotice> fileSets;
        /// By cluster id.
        QList<VersionNotice> versions;
        int duplicateGroupsInScope = 0;

        bool isEmpty() const { return fileSets.isEmpty() && versions.isEmpty() && duplicateGroupsInScope == 0; }
        friend bool operator==(const Notices &, const Notices &) = default;
    };

    struct Input
    {
        PlanBuilder::Draft draft;
        /// The stored groups; only asserted and confirmed ones count.
        QList<RelationGroupWithMembers> relations;
        /// The references the run may look at; a member without one counts as gone.
        QHash<QString, FileRefRecord> refsById;
        /// The references the plan is about (for the duplicate count only).
        QSet<QString> scopeRefIds;
        /// File sets the user chose to split.
        QSet<QString> splitSetIds;
        /// Only `fileExists` and `deviceID` are asked.
        PlanBuilder::FSProbe probe;
        /// Absent means `AppendIndex`.
        QHash<QString, PlanBuilder::ConflictPolicy> conflictPolicies;
        /// When present, a sidecar without an item may join the plan only if it is in this set.
        std::optional<QSet<QString>> planEligibleRefIds;
        /// Never change the draft for a file set; report stray sidecars as a split set instead.
        bool preserveMoveDestinations = false;
    };

    struct Result
    {
        PlanBuilder::Draft draft;
        Notices notices;
    };

    static Result run(const Input &input);
};

} // namespace zelvo
