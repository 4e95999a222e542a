#pragma once

#include "kit/database/relation_group_record.h"
#include "kit/database/relation_member_record.h"

#include <QList>

namespace zelvo {

/// One relation group with all its members. The canvas snapshot carries these whole and reads none of their fields.
struct RelationGroupWithMembers
{
    RelationGroupRecord group;
    QList<RelationMemberRecord> members;

    friend bool operator==(const RelationGroupWithMembers &, const RelationGroupWithMembers &) = default;
};

} // namespace zelvo
