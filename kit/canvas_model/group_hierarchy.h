#pragma once

#include "kit/database/card_record.h"
#include "kit/database/group_record.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace zelvo {

/// The structural questions about the groups of one space: members, children, what collapse and thumbnail display
/// hide, where cards and groups may go. Groups nest two levels deep (a child group holds no groups), and every
/// query looks exactly one level down. Pure functions over the record arrays; returned lists keep input order.
namespace GroupHierarchy {

/// What the canvas leaves undrawn.
struct RenderVisibility
{
    QSet<QString> hiddenGroupIds;
    QSet<QString> hiddenCardIds;
    /// Groups drawn as a tile grid of their cards.
    QSet<QString> thumbnailHostIds;
    /// Child groups of hosts, drawn as stacks inside the host's grid.
    QSet<QString> thumbnailStackedGroupIds;

    friend bool operator==(const RenderVisibility &, const RenderVisibility &) = default;
};

/// How a group dragged onto a block is treated.
enum class BlockDropKind {
    /// A top-level group without children enters the block.
    Leaf,
    /// A top-level group with children is flattened into the block.
    FlattenContainer,
    /// A child of a plain group is lifted out of its parent into the block.
    LiftLeaf,
    /// A child that already lies inside a block moves.
    SubgroupMove,
};

struct SubdivideContainer
{
    int childCount = 0;
    friend bool operator==(const SubdivideContainer &, const SubdivideContainer &) = default;
};
struct SubdivideTopLeaf
{
    friend bool operator==(const SubdivideTopLeaf &, const SubdivideTopLeaf &) = default;
};
struct SubdivideNestedLeaf
{
    friend bool operator==(const SubdivideNestedLeaf &, const SubdivideNestedLeaf &) = default;
};
/// A top-level group with children, a top-level group without, or a child group.
using SubdivideEligibility = std::variant<SubdivideContainer, SubdivideTopLeaf, SubdivideNestedLeaf>;

/// The groups as an overview panel lists them.
struct OverviewSections
{
    struct LeafChip
    {
        GroupRecord group;
        int count = 0;
    };
    struct Container
    {
        GroupRecord group;
        /// The group's own cards plus its children's cards.
        int aggregateCount = 0;
        QList<LeafChip> leaves;
    };

    QList<Container> containers;
    QList<LeafChip> looseLeaves;
    /// Cards in no group.
    int ungroupedCount = 0;
};

struct CollapsedHidden
{
    QSet<QString> hiddenGroupIds;
    QSet<QString> hiddenCardIds;

    friend bool operator==(const CollapsedHidden &, const CollapsedHidden &) = default;
};

/// The groups whose parent is `groupId`.
QList<GroupRecord> children(const QString &groupId, const QList<GroupRecord> &groups);
/// In card order, the cards of the group and of its children (grandchildren are never looked at).
QStringList memberCardIds(const QString &groupId, const QList<GroupRecord> &groups, const QList<CardRecord> &cards);
/// Nothing when no group has the id.
std::optional<SubdivideEligibility> subdivideEligibility(const QString &groupId, const QList<GroupRecord> &groups);
/// The groups left when a filter shows only `visibleCards`: drops only plain groups that have members of which
/// none is visible.
QList<GroupRecord> visibleGroups(const QList<GroupRecord> &groups, const QList<CardRecord> &allCards,
                                 const QList<CardRecord> &visibleCards);
/// What collapsed groups hide; the collapsed groups themselves stay visible.
CollapsedHidden collapsedHidden(const QList<GroupRecord> &groups, const QList<CardRecord> &cards);
QSet<QString> thumbnailHostIds(const QList<GroupRecord> &groups);
RenderVisibility renderVisibility(const QList<GroupRecord> &groups, const QList<CardRecord> &cards);

/// What the walks over the whole space tell of one card and of its group, worked out from the groups alone.
struct CardVisibility
{
    /// In `collapsedHidden(...).hiddenCardIds`.
    bool collapsedHidden = false;
    /// In `renderVisibility(...).hiddenCardIds`: hidden by a collapsed group or stacked inside a thumbnail host.
    bool renderHidden = false;
    /// The card's group is in `collapsedHidden(...).hiddenGroupIds` (and so in `renderVisibility`'s).
    bool groupHidden = false;

    friend bool operator==(const CardVisibility &, const CardVisibility &) = default;
};
/// As the whole-space walks answer for `card`, one of `cards`, at a cost in proportion to the groups.
CardVisibility cardVisibility(const CardRecord &card, const QList<GroupRecord> &groups);
/// A collapsed child of a block: it may not be expanded.
bool isExpandLocked(const QString &groupId, const QList<GroupRecord> &groups);
/// Every plain group and every block without children.
QList<GroupRecord> moveTargets(const QList<GroupRecord> &groups);
/// Move targets that are blocks or plain groups holding at least one card directly.
QList<GroupRecord> relocationTargets(const QList<GroupRecord> &groups, const QList<CardRecord> &cards);
bool isEmptyForCleanup(const QString &groupId, const QList<GroupRecord> &groups, const QList<CardRecord> &cards);
/// Nothing for a group that may not go into a block.
std::optional<BlockDropKind> blockDropKind(const GroupRecord &group, const QList<GroupRecord> &groups);
bool isDroppableIntoBlock(const GroupRecord &group, const QList<GroupRecord> &groups);
/// Whether `group` may become a child of `parent` without breaking the two-level shape.
bool canNest(const GroupRecord &group, const GroupRecord &parent, const QList<GroupRecord> &groups);
/// The plain groups that moving these cards out would leave without members.
QSet<QString> doomedGroupIds(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                             const QSet<QString> &movingCardIds);
OverviewSections overviewSections(const QList<GroupRecord> &groups, const QList<CardRecord> &cards);
/// The groups that are no group's parent, blocks and child groups included.
QList<GroupRecord> leafGroups(const QList<GroupRecord> &groups);
bool isDropTarget(const QString &groupId, const QList<GroupRecord> &groups);
bool isBlock(const GroupRecord &group);

} // namespace GroupHierarchy

} // namespace zelvo
