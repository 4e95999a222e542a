#pragma once

#include "kit/database/relation_group_record.h"
#include "kit/database/relation_member_record.h"

#include <QList>

namespace zelvo {

/// One relation group with all its members: the unit in which stored relations reach the canvas snapshot, the plan
/// precheck and the related-files panel.
struct RelationGroupWithMembers
{
    RelationGroupRecord group;
    QList<RelationMemberRecord> members;

    friend bool operator==(const RelationGroupWithMembers &, const RelationGroupWithMembers &) = default;
};

} // namespace zelvo
