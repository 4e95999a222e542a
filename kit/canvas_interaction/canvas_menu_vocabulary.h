#pragma once

#include "kit/canvas_interaction/group_layout_action.h"
#include "kit/database/group_record.h"
#include "kit/vocabulary/alignment_action.h"
#include "kit/vocabulary/partition_dimension.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace zelvo {

// The canvas vocabulary as the menus read it: the kinds of canvas actions, the target of a canvas menu and an
// action's availability. The canvas interaction library owns the full types; the menus need only these fields.

/// The canvas actions the menus offer.
enum class CanvasActionKind {
    Open,
    RevealInFinder,
    RemoveFromSpace,
    MoveToDirectory,
    Trash,
    Relocate,
    Organize,
    Group,
    GroupSmart,
    MoveToGroup,
    Compare,
    TogglePreview,
    PartitionSelection,
    PartitionSmart,
    AlignCards,
    DissolveGroup,
    RemoveGroup,
    MoveMembersToDirectory,
    TrashMembers,
    ChangeGroupDestination,
    ToggleGroupKeep,
    SubdivideSmart,
    SubdividePartition,
    StowAllGroups,
    RestoreGroupPositions,
};

QString canvasActionKindName(CanvasActionKind kind);

/// One action of a canvas menu: its kind, whether it can run now, and the refusal or help text.
struct CanvasActionDescriptor
{
    CanvasActionKind kind = CanvasActionKind::Open;
    bool enabled = false;
    std::optional<QString> tooltip;

    friend bool operator==(const CanvasActionDescriptor &, const CanvasActionDescriptor &) = default;
};

/// Whether the list has an enabled descriptor of the kind; the tooltip of the first descriptor of the kind.
bool hasEnabled(const QList<CanvasActionDescriptor> &actions, CanvasActionKind kind);
std::optional<QString> tooltipOf(const QList<CanvasActionDescriptor> &actions, CanvasActionKind kind);

/// The partition dimensions and the alignments in menu order.
inline constexpr PartitionDimension kPartitionDimensions[] = {PartitionDimension::Type, PartitionDimension::Ext,
                                                              PartitionDimension::Mtime};
inline constexpr AlignmentAction kAlignmentActions[] = {
    AlignmentAction::AlignLeft,   AlignmentAction::AlignCenterX,           AlignmentAction::AlignRight,
    AlignmentAction::AlignTop,    AlignmentAction::AlignCenterY,           AlignmentAction::AlignBottom,
    AlignmentAction::DistributeHorizontally, AlignmentAction::DistributeVertically,
};

/// The stable names of a partition dimension ("type", "ext", "mtime") and of an alignment ("alignLeft", ...), as
/// menu items and command arguments spell them, and back: none for a name that is not one.
QString partitionDimensionName(PartitionDimension dimension);
std::optional<PartitionDimension> partitionDimensionFromName(QStringView name);
QString alignmentActionName(AlignmentAction action);
std::optional<AlignmentAction> alignmentActionFromName(QStringView name);

/// What a canvas menu acts on.
struct CanvasMenuTarget
{
    enum class Kind { SingleCard, MultiCard, Group, Canvas, SpatialSelection };

    Kind kind = Kind::Canvas;
    /// The card of a single-card target, the cards of a multi-card target.
    QStringList cardIds;
    /// Of a group target: the group, its action and its destination folder's name.
    QString groupId;
    GroupRecord::Action groupAction = GroupRecord::Action::Move;
    std::optional<QString> destinationName;

    friend bool operator==(const CanvasMenuTarget &, const CanvasMenuTarget &) = default;
};

} // namespace zelvo
