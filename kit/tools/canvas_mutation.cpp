/*
 * Builds canvas mutations and decides when two of them are equal. The factories move their
 * arguments into one alternative of the variant `value`, whose index later tells the case.
 * Equality visits both variants at once: like alternatives are compared field by field, with texts
 * and id collections going through CanonicalTextEquality, and unlike ones are unequal. Nothing is
 * carried out here; a mutation is plain data.
 */
#include "kit/tools/canvas_mutation.h"

#include "kit/tools/canonical_text_equality.h"

namespace zelvo {

namespace {

// Compares by position, so the same buckets in another order count as different. The size check
// comes first because the loop indexes `b` with the bounds of `a`.
bool mutationSameBuckets(const QList<PartitionBucket> &a, const QList<PartitionBucket> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!CanonicalTextEquality::same(a[i].name, b[i].name)
            || !CanonicalTextEquality::same(a[i].fileRefIds, b[i].fileRefIds))
            return false;
    return true;
}

bool mutationSameAssignments(const QList<SlotAssignment> &a, const QList<SlotAssignment> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!CanonicalTextEquality::same(a[i].stage, b[i].stage)
            || !CanonicalTextEquality::same(a[i].fileRefIds, b[i].fileRefIds))
            return false;
    return true;
}

struct CanvasMutationSameness
{
    bool operator()(const CanvasMutation::CreateGroup &a, const CanvasMutation::CreateGroup &b) const
    {
        return CanonicalTextEquality::same(a.name, b.name) && CanonicalTextEquality::same(a.fileRefIds, b.fileRefIds);
    }
    bool operator()(const CanvasMutation::Partition &a, const CanvasMutation::Partition &b) const
    {
        return mutationSameBuckets(a.buckets, b.buckets) && CanonicalTextEquality::same(a.unsorted, b.unsorted);
    }
    bool operator()(const CanvasMutation::Subdivide &a, const CanvasMutation::Subdivide &b) const
    {
        return CanonicalTextEquality::same(a.parentGroupId, b.parentGroupId) && mutationSameBuckets(a.buckets, b.buckets)
               && CanonicalTextEquality::same(a.unsorted, b.unsorted);
    }
    bool operator()(const CanvasMutation::SetGroupsCollapsed &a, const CanvasMutation::SetGroupsCollapsed &b) const
    {
        // `requestedAll` takes part, so an empty set from a request for every group differs from
        // an empty set without that flag.
        return CanonicalTextEquality::same(a.groupIds, b.groupIds) && a.collapsed == b.collapsed
               && a.requestedAll == b.requestedAll;
    }
    bool operator()(const CanvasMutation::SetGroupStow &a, const CanvasMutation::SetGroupStow &b) const
    {
        return a.direction == b.direction;
    }
    bool operator()(const CanvasMutation::AssignSlots &a, const CanvasMutation::AssignSlots &b) const
    {
        return CanonicalTextEquality::same(a.blockId, b.blockId) && mutationSameAssignments(a.assignments, b.assignments)
               && CanonicalTextEquality::same(a.undetermined, b.undetermined) && a.unmatchedCount == b.unmatchedCount;
    }
    bool operator()(const CanvasMutation::ReviewSlots &a, const CanvasMutation::ReviewSlots &b) const
    {
        return a.proposal == b.proposal;
    }
    // Taken when the two alternatives differ, since for like ones the non-template overload wins.
    // std::visit needs a result for all 49 pairs of the seven alternatives. A new alternative
    // needs its own overload above: without one, a pair of it would land here and a mutation would
    // not equal its own copy.
    template <typename A, typename B>
    bool operator()(const A &, const B &) const
    {
        return false;
    }
};

} // namespace

// The type of the braced alternative sets the variant index that mutationCase() casts to `Case`:
// CreateGroup gives index 0 and so Case::CreateGroup. The other factories work alike, so
// enumerators and alternatives must keep the same order.
CanvasMutation CanvasMutation::createGroup(QString name, QSet<QString> fileRefIds)
{
    return {CreateGroup{std::move(name), std::move(fileRefIds)}};
}

CanvasMutation CanvasMutation::partition(QList<PartitionBucket> buckets, QStringList unsorted)
{
    return {Partition{std::move(buckets), std::move(unsorted)}};
}

CanvasMutation CanvasMutation::subdivide(QString parentGroupId, QList<PartitionBucket> buckets, QStringList unsorted)
{
    return {Subdivide{std::move(parentGroupId), std::move(buckets), std::move(unsorted)}};
}

CanvasMutation CanvasMutation::setGroupsCollapsed(QSet<QString> groupIds, bool collapsed, bool requestedAll)
{
    return {SetGroupsCollapsed{std::move(groupIds), collapsed, requestedAll}};
}

CanvasMutation CanvasMutation::setGroupStow(GroupStowDirection direction)
{
    return {SetGroupStow{direction}};
}

CanvasMutation CanvasMutation::assignSlots(QString blockId, QList<SlotAssignment> assignments,
                                           QStringList undetermined, qint64 unmatchedCount)
{
    return {AssignSlots{std::move(blockId), std::move(assignments), std::move(undetermined), unmatchedCount}};
}

CanvasMutation CanvasMutation::reviewSlots(BlockSlotProposal proposal)
{
    return {ReviewSlots{std::move(proposal)}};
}

bool operator==(const CanvasMutation &a, const CanvasMutation &b)
{
    return std::visit(CanvasMutationSameness{}, a.value, b.value);
}

// There is no default label, so a compiler that checks enum switches can point out an unnamed
// case. Callers must pass a declared enumerator, as Q_UNREACHABLE() promises the compiler that
// nothing else arrives.
QString canvasMutationCaseName(CanvasMutation::Case mutationCase)
{
    switch (mutationCase) {
    case CanvasMutation::Case::CreateGroup:
        return QStringLiteral("createGroup");
    case CanvasMutation::Case::Partition:
        return QStringLiteral("partition");
    case CanvasMutation::Case::Subdivide:
        return QStringLiteral("subdivide");
    case CanvasMutation::Case::SetGroupsCollapsed:
        return QStringLiteral("setGroupsCollapsed");
    case CanvasMutation::Case::SetGroupStow:
        return QStringLiteral("setGroupStow");
    case CanvasMutation::Case::AssignSlots:
        return QStringLiteral("assignSlots");
    case CanvasMutation::Case::ReviewSlots:
        return QStringLiteral("reviewSlots");
    }
    Q_UNREACHABLE();
    return QString();
}

} // namespace zelvo
