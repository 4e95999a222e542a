#pragma once

#include "kit/skills/block_slot_proposal.h"
#include "kit/tools/group_stow_direction.h"
#include "kit/tools/partition_buckets.h"
#include "kit/tools/slot_assignment.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <variant>

namespace zelvo {

/// One change to the groups, blocks and slots of the open space's canvas, computed by a write tool against the space
/// as it was and carried out by the coordinator as one undoable step. It never touches a file on disk. Files are named
/// by their reference id, groups and blocks by their group id, lanes by stage id or calendar day.
struct CanvasMutation
{
    /// A new group with this name holding the cards of these files.
    struct CreateGroup
    {
        QString name;
        QSet<QString> fileRefIds;
    };
    /// One new group per bucket; `unsorted` fell into none.
    struct Partition
    {
        QList<PartitionBucket> buckets;
        QStringList unsorted;
    };
    /// The same inside the group `parentGroupId`: its members become child groups of it.
    struct Subdivide
    {
        QString parentGroupId;
        QList<PartitionBucket> buckets;
        QStringList unsorted;
    };
    /// `requestedAll` says the instruction addressed every group; the set is then empty when every group already is
    /// in the asked state.
    struct SetGroupsCollapsed
    {
        QSet<QString> groupIds;
        bool collapsed = false;
        bool requestedAll = false;
    };
    struct SetGroupStow
    {
        GroupStowDirection direction = GroupStowDirection::StowAll;
    };
    /// `undetermined` stay undecided (a rule needs understanding the file lacks) and are not assigned;
    /// `unmatchedCount` files matched no rule and stay where they are.
    struct AssignSlots
    {
        QString blockId;
        QList<SlotAssignment> assignments;
        QStringList undetermined;
        qint64 unmatchedCount = 0;
    };
    /// A model's stage placements in a flow block, reviewed by the user before they are applied.
    struct ReviewSlots
    {
        BlockSlotProposal proposal;
    };

    /// In declaration order, as the alternatives of `value`.
    enum class Case { CreateGroup, Partition, Subdivide, SetGroupsCollapsed, SetGroupStow, AssignSlots, ReviewSlots };

    std::variant<CreateGroup, Partition, Subdivide, SetGroupsCollapsed, SetGroupStow, AssignSlots, ReviewSlots> value;

    static CanvasMutation createGroup(QString name, QSet<QString> fileRefIds);
    static CanvasMutation partition(QList<PartitionBucket> buckets, QStringList unsorted);
    static CanvasMutation subdivide(QString parentGroupId, QList<PartitionBucket> buckets, QStringList unsorted);
    static CanvasMutation setGroupsCollapsed(QSet<QString> groupIds, bool collapsed, bool requestedAll);
    static CanvasMutation setGroupStow(GroupStowDirection direction);
    static CanvasMutation assignSlots(QString blockId, QList<SlotAssignment> assignments, QStringList undetermined,
                                      qint64 unmatchedCount);
    static CanvasMutation reviewSlots(BlockSlotProposal proposal);

    Case mutationCase() const { return Case(value.index()); }

    /// Field by field: the ids of `createGroup` and the groups of `setGroupsCollapsed` as sets, every list in order,
    /// texts under canonical equivalence.
    friend bool operator==(const CanvasMutation &a, const CanvasMutation &b);
};

/// "createGroup", "partition", "subdivide", "setGroupsCollapsed", "setGroupStow", "assignSlots", "reviewSlots".
QString canvasMutationCaseName(CanvasMutation::Case mutationCase);

} // namespace zelvo
