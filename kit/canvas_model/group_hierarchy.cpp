/*
 * Answers questions about nested groups and their cards from plain lists of records: what is
 * hidden, what may be moved, nested or dropped, what a move would empty, and how an overview is
 * divided. Nothing is kept between calls; the lookup tables built within a call point into the
 * caller's lists and are valid only while those stay unchanged. Member counts take in a group and
 * its direct children. renderVisibility adds thumbnail stacking to the result of collapsedHidden,
 * and cardVisibility answers the matching question for one card. isBlock separates plain groups
 * from the other kinds throughout.
 */
#include "kit/canvas_model/group_hierarchy.h"

#include <QHash>

#include <algorithm>

namespace zelvo::GroupHierarchy {

namespace {

// Each helper is built once per call so that every membership test is a hash lookup.

const GroupRecord *firstWithId(const QString &groupId, const QList<GroupRecord> &groups)
{
    for (const GroupRecord &group : groups) {
        if (group.id == groupId)
            return &group;
    }
    return nullptr;
}

// The first record of a repeated id wins, as in firstWithId, so both lookups agree on which record
// an id means.
QHash<QString, const GroupRecord *> firstById(const QList<GroupRecord> &groups)
{
    QHash<QString, const GroupRecord *> byId;
    byId.reserve(groups.size());
    for (const GroupRecord &group : groups)
        if (!byId.contains(group.id))
            byId.insert(group.id, &group);
    return byId;
}

// An id is collected because some group names it as parent, whether or not the list holds a group
// with that id.
QSet<QString> parentIds(const QList<GroupRecord> &groups)
{
    QSet<QString> ids;
    for (const GroupRecord &group : groups) {
        if (group.parentId)
            ids.insert(*group.parentId);
    }
    return ids;
}

// The children of each parent keep the order of the input, which overviewSections passes on to the
// leaves of a container.
QHash<QString, QList<const GroupRecord *>> childrenByParent(const QList<GroupRecord> &groups)
{
    QHash<QString, QList<const GroupRecord *>> byParent;
    for (const GroupRecord &group : groups) {
        if (group.parentId)
            byParent[*group.parentId].append(&group);
    }
    return byParent;
}

QHash<QString, QList<const CardRecord *>> cardsByGroup(const QList<CardRecord> &cards)
{
    QHash<QString, QList<const CardRecord *>> byGroup;
    for (const CardRecord &card : cards) {
        if (card.groupId)
            byGroup[*card.groupId].append(&card);
    }
    return byGroup;
}

QHash<QString, int> directCounts(const QList<CardRecord> &cards)
{
    QHash<QString, int> counts;
    for (const CardRecord &card : cards) {
        if (card.groupId)
            ++counts[*card.groupId];
    }
    return counts;
}

// A group's own direct count plus those of its children (each distinct child id once).
int memberCount(const QString &groupId, const QHash<QString, QList<const GroupRecord *>> &byParent,
                const QHash<QString, int> &direct)
{
    int count = direct.value(groupId, 0);
    QSet<QString> seen;
    for (const GroupRecord *child : byParent.value(groupId)) {
        // A group that names itself as parent is skipped because its own cards are already
        // counted. With 3 cards of its own and children holding 2 and 4, a group counts 9.
        if (child->id != groupId && !seen.contains(child->id)) {
            seen.insert(child->id);
            count += direct.value(child->id, 0);
        }
    }
    return count;
}

} // namespace

QList<GroupRecord> children(const QString &groupId, const QList<GroupRecord> &groups)
{
    QList<GroupRecord> result;
    for (const GroupRecord &group : groups) {
        if (group.parentId == groupId)
            result.append(group);
    }
    return result;
}

// The child ids are gathered first, so one pass over the cards suffices and the ids come out in
// card order, own and child cards mixed. Cards of grandchildren are not included.
QStringList memberCardIds(const QString &groupId, const QList<GroupRecord> &groups, const QList<CardRecord> &cards)
{
    QSet<QString> childIds;
    for (const GroupRecord &group : groups) {
        if (group.parentId == groupId)
            childIds.insert(group.id);
    }
    QStringList ids;
    for (const CardRecord &card : cards) {
        if (card.groupId && (*card.groupId == groupId || childIds.contains(*card.groupId)))
            ids.append(card.id);
    }
    return ids;
}

std::optional<SubdivideEligibility> subdivideEligibility(const QString &groupId, const QList<GroupRecord> &groups)
{
    const GroupRecord *group = firstWithId(groupId, groups);
    if (!group)
        return std::nullopt;
    // Tested before the children are counted, so a group with a parent gets this answer even if it
    // has children itself.
    if (group->parentId)
        return SubdivideNestedLeaf{};
    const auto childCount = std::count_if(groups.cbegin(), groups.cend(),
                                          [&](const GroupRecord &g) { return g.parentId == groupId; });
    if (childCount > 0)
        return SubdivideContainer{int(childCount)};
    return SubdivideTopLeaf{};
}

// A group goes only when it has members and none of them is visible: with 2 cards in all and 0
// visible it drops out, while an empty group has 0 in all and stays. Blocks stay in either case.
// Cards in a child count for the parent, so a parent remains while a child still shows a card.
QList<GroupRecord> visibleGroups(const QList<GroupRecord> &groups, const QList<CardRecord> &allCards,
                                 const QList<CardRecord> &visibleCards)
{
    const QHash<QString, int> allDirect = directCounts(allCards);
    const QHash<QString, int> visibleDirect = directCounts(visibleCards);
    const auto byParent = childrenByParent(groups);
    QList<GroupRecord> result;
    for (const GroupRecord &group : groups) {
        if (isBlock(group) || memberCount(group.id, byParent, allDirect) == 0
            || memberCount(group.id, byParent, visibleDirect) > 0)
            result.append(group);
    }
    return result;
}

CollapsedHidden collapsedHidden(const QList<GroupRecord> &groups, const QList<CardRecord> &cards)
{
    const auto byParent = childrenByParent(groups);
    const auto byGroup = cardsByGroup(cards);
    CollapsedHidden hidden;
    const auto hideCardsOf = [&](const QString &groupId) {
        for (const CardRecord *card : byGroup.value(groupId))
            hidden.hiddenCardIds.insert(card->id);
    };
    // A collapsed group is itself not hidden unless its parent is collapsed too; it hides its
    // cards, its direct children and their cards. The sets absorb what two collapsed groups hide
    // twice.
    for (const GroupRecord &group : groups) {
        if (!group.collapsed)
            continue;
        for (const GroupRecord *child : byParent.value(group.id)) {
            hidden.hiddenGroupIds.insert(child->id);
            hideCardsOf(child->id);
        }
        hideCardsOf(group.id);
    }
    return hidden;
}

// A host is an expanded plain group in thumbnail style that is no calendar row. Its parent, when
// the list has it, must be plain, expanded and not in thumbnail style. Only the parent's style is
// tested, not whether the parent is a host itself.
QSet<QString> thumbnailHostIds(const QList<GroupRecord> &groups)
{
    const auto byId = firstById(groups);
    QSet<QString> hosts;
    for (const GroupRecord &group : groups) {
        const bool qualifies = group.kind == GroupRecord::Kind::Plain && !group.collapsed && !group.isCalendarRow
            && group.displayStyle == GroupRecord::DisplayStyle::Thumbnails;
        if (!qualifies)
            continue;
        if (group.parentId) {
            const GroupRecord *parent = byId.value(*group.parentId);
            // A parent id without a record does not disqualify the group.
            if (parent
                && (parent->kind != GroupRecord::Kind::Plain || parent->collapsed
                    || parent->displayStyle == GroupRecord::DisplayStyle::Thumbnails))
                continue;
        }
        hosts.insert(group.id);
    }
    return hosts;
}

RenderVisibility renderVisibility(const QList<GroupRecord> &groups, const QList<CardRecord> &cards)
{
    CollapsedHidden hidden = collapsedHidden(groups, cards);
    RenderVisibility visibility;
    visibility.thumbnailHostIds = thumbnailHostIds(groups);
    if (!visibility.thumbnailHostIds.isEmpty()) {
        for (const GroupRecord &group : groups) {
            // Direct children of a host are recorded as stacked, apart from the hidden groups, so
            // a caller must look at both sets.
            if (group.parentId && visibility.thumbnailHostIds.contains(*group.parentId))
                visibility.thumbnailStackedGroupIds.insert(group.id);
        }
        // Cards inside a stacked group are hidden, while cards lying directly in the host are not
        // added here.
        for (const CardRecord &card : cards) {
            if (card.groupId && visibility.thumbnailStackedGroupIds.contains(*card.groupId))
                hidden.hiddenCardIds.insert(card.id);
        }
    }
    visibility.hiddenGroupIds = std::move(hidden.hiddenGroupIds);
    visibility.hiddenCardIds = std::move(hidden.hiddenCardIds);
    return visibility;
}

// Gives for one card what collapsedHidden and renderVisibility work out for all, without building
// their tables.
CardVisibility cardVisibility(const CardRecord &card, const QList<GroupRecord> &groups)
{
    CardVisibility visibility;
    if (!card.groupId)
        return visibility;
    const QString &groupId = *card.groupId;
    // Collected in a pass of its own because a parent's record may come after the child's.
    QSet<QString> collapsedIds;
    for (const GroupRecord &group : groups) {
        if (group.collapsed)
            collapsedIds.insert(group.id);
    }
    // The walks look at every group record of the card's group id: a collapsed one hides its cards, one below a
    // collapsed parent is hidden with its cards, one below a thumbnail host is stacked and its cards with it.
    QSet<QString> parentIds;
    for (const GroupRecord &group : groups) {
        if (group.id != groupId)
            continue;
        if (group.collapsed)
            visibility.collapsedHidden = true;
        if (group.parentId) {
            parentIds.insert(*group.parentId);
            if (collapsedIds.contains(*group.parentId))
                visibility.collapsedHidden = visibility.groupHidden = true;
        }
    }
    visibility.renderHidden = visibility.collapsedHidden;
    // The hosts are worked out only if collapsing has not already hidden the card and the group
    // has a parent, since that takes another pass over the groups.
    if (!visibility.renderHidden && !parentIds.isEmpty()) {
        const QSet<QString> hosts = thumbnailHostIds(groups);
        visibility.renderHidden = hosts.intersects(parentIds);
    }
    return visibility;
}

// Only a collapsed group directly inside a block is locked. An unknown group, a group without a
// parent and one whose parent is not in the list all give false.
bool isExpandLocked(const QString &groupId, const QList<GroupRecord> &groups)
{
    const GroupRecord *group = firstWithId(groupId, groups);
    if (!group || !group->collapsed || !group->parentId)
        return false;
    const GroupRecord *parent = firstWithId(*group->parentId, groups);
    return parent && isBlock(*parent);
}

// Leaves out only blocks that have child groups; plain groups stay whether or not they have
// children.
QList<GroupRecord> moveTargets(const QList<GroupRecord> &groups)
{
    const QSet<QString> parents = parentIds(groups);
    QList<GroupRecord> result;
    for (const GroupRecord &group : groups) {
        if (!isBlock(group) || !parents.contains(group.id))
            result.append(group);
    }
    return result;
}

// Narrows moveTargets to blocks and to groups with cards directly in them. A plain group whose
// cards all lie in its children is left out, because occupied looks at a card's own group id.
QList<GroupRecord> relocationTargets(const QList<GroupRecord> &groups, const QList<CardRecord> &cards)
{
    QSet<QString> occupied;
    for (const CardRecord &card : cards) {
        if (card.groupId)
            occupied.insert(*card.groupId);
    }
    QList<GroupRecord> result;
    for (const GroupRecord &group : moveTargets(groups)) {
        if (isBlock(group) || occupied.contains(group.id))
            result.append(group);
    }
    return result;
}

// An id that is not in the list counts as empty. A block never does, and a child group keeps its
// parent from counting as empty even when that child has no cards.
bool isEmptyForCleanup(const QString &groupId, const QList<GroupRecord> &groups, const QList<CardRecord> &cards)
{
    const GroupRecord *group = firstWithId(groupId, groups);
    if (!group)
        return true;
    if (isBlock(*group))
        return false;
    if (std::any_of(groups.cbegin(), groups.cend(), [&](const GroupRecord &g) { return g.parentId == groupId; }))
        return false;
    return std::none_of(cards.cbegin(), cards.cend(), [&](const CardRecord &c) { return c.groupId == groupId; });
}

// Sorts a dragged group by its place in the tree. At the top level it is a container or a leaf,
// depending on whether it has children. A nested group gives SubgroupMove below a block and
// LiftLeaf below a plain group. Blocks, nested groups with children and groups whose parent is not
// in the list give nothing.
std::optional<BlockDropKind> blockDropKind(const GroupRecord &group, const QList<GroupRecord> &groups)
{
    if (isBlock(group))
        return std::nullopt;
    const bool hasChildren = std::any_of(groups.cbegin(), groups.cend(),
                                         [&](const GroupRecord &g) { return g.parentId == group.id; });
    if (!group.parentId)
        return hasChildren ? BlockDropKind::FlattenContainer : BlockDropKind::Leaf;
    if (hasChildren)
        return std::nullopt;
    const GroupRecord *parent = firstWithId(*group.parentId, groups);
    if (!parent)
        return std::nullopt;
    return isBlock(*parent) ? BlockDropKind::SubgroupMove : BlockDropKind::LiftLeaf;
}

bool isDroppableIntoBlock(const GroupRecord &group, const QList<GroupRecord> &groups)
{
    const auto kind = blockDropKind(group, groups);
    // Comparing an empty optional with a kind is false, so a group without a drop kind is refused
    // here as well.
    return kind == BlockDropKind::Leaf || kind == BlockDropKind::SubgroupMove;
}

// Keeps nesting one level deep: the parent must have no parent and the group no children. Both
// must be plain, differ from each other and belong to the same session.
bool canNest(const GroupRecord &group, const GroupRecord &parent, const QList<GroupRecord> &groups)
{
    if (group.id == parent.id || group.sessionId != parent.sessionId)
        return false;
    if (isBlock(group) || isBlock(parent) || parent.parentId)
        return false;
    return std::none_of(groups.cbegin(), groups.cend(), [&](const GroupRecord &g) { return g.parentId == group.id; });
}

// Finds the groups that lose their last content when the given cards leave. If a parent has no
// cards and its only child holds just card c1, moving c1 dooms the child and then the parent; a
// second card in the parent that stays behind saves the parent.
QSet<QString> doomedGroupIds(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                             const QSet<QString> &movingCardIds)
{
    // Children first, so that a parent sees whether its children are doomed.
    QList<const GroupRecord *> ordered;
    ordered.reserve(groups.size());
    for (const GroupRecord &group : groups)
        ordered.append(&group);
    // Two ranks, with a parent and without, are enough for the one level of nesting that canNest
    // allows. The stable sort keeps record order within each rank.
    std::stable_sort(ordered.begin(), ordered.end(), [](const GroupRecord *a, const GroupRecord *b) {
        return a->parentId.has_value() && !b->parentId.has_value();
    });
    const auto byParent = childrenByParent(groups);
    const auto byGroup = cardsByGroup(cards);
    QSet<QString> doomed;
    for (const GroupRecord *group : ordered) {
        // A block is never entered in doomed, so a plain parent that contains one is kept as well.
        if (isBlock(*group))
            continue;
        const QList<const CardRecord *> ownCards = byGroup.value(group->id);
        const QList<const GroupRecord *> kids = byParent.value(group->id);
        // all_of is true for an empty list, so without this test a group that was already empty
        // before the move would be reported as doomed.
        if (ownCards.isEmpty() && kids.isEmpty())
            continue;
        const bool cardsLeave = std::all_of(ownCards.cbegin(), ownCards.cend(),
                                            [&](const CardRecord *c) { return movingCardIds.contains(c->id); });
        const bool kidsDoomed = std::all_of(kids.cbegin(), kids.cend(),
                                            [&](const GroupRecord *g) { return doomed.contains(g->id); });
        if (cardsLeave && kidsDoomed)
            doomed.insert(group->id);
    }
    return doomed;
}

// Divides the groups without a parent into containers, which have children, and loose leaves. A
// group with a parent id appears only as a leaf of its container.
OverviewSections overviewSections(const QList<GroupRecord> &groups, const QList<CardRecord> &cards)
{
    const auto byParent = childrenByParent(groups);
    const QHash<QString, int> direct = directCounts(cards);
    OverviewSections sections;
    for (const GroupRecord &group : groups) {
        if (group.parentId)
            continue;
        const QList<const GroupRecord *> kids = byParent.value(group.id);
        if (kids.isEmpty()) {
            sections.looseLeaves.append({group, memberCount(group.id, byParent, direct)});
            continue;
        }
        // The container's count already takes in its leaves: 1 card of its own and leaves with 2
        // and 3 give 6, so adding the leaf counts to it would count cards twice.
        OverviewSections::Container container{group, memberCount(group.id, byParent, direct), {}};
        for (const GroupRecord *child : kids)
            container.leaves.append({*child, memberCount(child->id, byParent, direct)});
        sections.containers.append(std::move(container));
    }
    // Only cards without any group id are counted; a card naming a group that is not in the list
    // is left out of this number.
    sections.ungroupedCount = int(std::count_if(cards.cbegin(), cards.cend(),
                                                [](const CardRecord &c) { return !c.groupId.has_value(); }));
    return sections;
}

// A leaf is a group that no other record names as parent, so nested groups and blocks without
// child groups are included.
QList<GroupRecord> leafGroups(const QList<GroupRecord> &groups)
{
    const QSet<QString> parents = parentIds(groups);
    QList<GroupRecord> result;
    for (const GroupRecord &group : groups) {
        if (!parents.contains(group.id))
            result.append(group);
    }
    return result;
}

// Being in the list is the only condition, so blocks and nested groups qualify too.
bool isDropTarget(const QString &groupId, const QList<GroupRecord> &groups)
{
    return firstWithId(groupId, groups) != nullptr;
}

// Defined as not plain rather than by naming the block kinds, so a kind added later counts as a
// block in all the queries above.
bool isBlock(const GroupRecord &group)
{
    return group.kind != GroupRecord::Kind::Plain;
}

} // namespace zelvo::GroupHierarchy
