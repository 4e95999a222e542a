#pragma once

#include "kit/database/relation_group_record.h"
#include "kit/database/relation_member_record.h"

#include <QString>

#include <optional>
#include <vector>

namespace zelvo {

/// One relation a detector found. It carries no status: the scanner stores duplicates, version clusters and file
/// sets as asserted and date-stamped proposals as proposed.
struct DetectedRelation
{
    struct Member
    {
        QString refId;
        /// None for duplicates; latest/superseded for versions; primary/sidecar for file sets.
        std::optional<RelationMemberRecord::Role> role;

        friend bool operator==(const Member &, const Member &) = default;
    };

    RelationGroupRecord::Kind kind = RelationGroupRecord::Kind::Duplicate;
    /// The relation's identity across passes ("duplicate:…", "version_cluster:…", "file_set:…", …).
    QString naturalKey;
    /// A finished Chinese sentence saying why the members belong together.
    QString explain;
    /// Flat JSON made by `RelationEvidence::encode`.
    QString evidence;
    /// At least two, in the order the detector defines.
    std::vector<Member> members;

    friend bool operator==(const DetectedRelation &, const DetectedRelation &) = default;
};

} // namespace zelvo
