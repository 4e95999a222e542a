#include "kit/canvas_interaction/canvas_menu_vocabulary.h"

#include <algorithm>

namespace zelvo {

QString canvasActionKindName(CanvasActionKind kind)
{
    switch (kind) {
    case CanvasActionKind::Open: return QStringLiteral("open");
    case CanvasActionKind::RevealInFinder: return QStringLiteral("revealInFinder");
    case CanvasActionKind::RemoveFromSpace: return QStringLiteral("removeFromSpace");
    case CanvasActionKind::MoveToDirectory: return QStringLiteral("moveToDirectory");
    case CanvasActionKind::Trash: return QStringLiteral("trash");
    case CanvasActionKind::Relocate: return QStringLiteral("relocate");
    case CanvasActionKind::Organize: return QStringLiteral("organize");
    case CanvasActionKind::Group: return QStringLiteral("group");
    case CanvasActionKind::GroupSmart: return QStringLiteral("groupSmart");
    case CanvasActionKind::MoveToGroup: return QStringLiteral("moveToGroup");
    case CanvasActionKind::Compare: return QStringLiteral("compare");
    case CanvasActionKind::TogglePreview: return QStringLiteral("togglePreview");
    case CanvasActionKind::PartitionSelection: return QStringLiteral("partitionSelection");
    case CanvasActionKind::PartitionSmart: return QStringLiteral("partitionSmart");
    case CanvasActionKind::AlignCards: return QStringLiteral("alignCards");
    case CanvasActionKind::DissolveGroup: return QStringLiteral("dissolveGroup");
    case CanvasActionKind::RemoveGroup: return QStringLiteral("removeGroup");
    case CanvasActionKind::MoveMembersToDirectory: return QStringLiteral("moveMembersToDirectory");
    case CanvasActionKind::TrashMembers: return QStringLiteral("trashMembers");
    case CanvasActionKind::ChangeGroupDestination: return QStringLiteral("changeGroupDestination");
    case CanvasActionKind::ToggleGroupKeep: return QStringLiteral("toggleGroupKeep");
    case CanvasActionKind::SubdivideSmart: return QStringLiteral("subdivideSmart");
    case CanvasActionKind::SubdividePartition: return QStringLiteral("subdividePartition");
    case CanvasActionKind::StowAllGroups: return QStringLiteral("stowAllGroups");
    case CanvasActionKind::RestoreGroupPositions: return QStringLiteral("restoreGroupPositions");
    }
    Q_UNREACHABLE();
    return QString();
}

bool hasEnabled(const QList<CanvasActionDescriptor> &actions, CanvasActionKind kind)
{
    return std::any_of(actions.cbegin(), actions.cend(), [kind](const CanvasActionDescriptor &action) {
        return action.kind == kind && action.enabled;
    });
}

std::optional<QString> tooltipOf(const QList<CanvasActionDescriptor> &actions, CanvasActionKind kind)
{
    for (const CanvasActionDescriptor &action : actions) {
        if (action.kind == kind)
            return action.tooltip;
    }
    return std::nullopt;
}

QString partitionDimensionName(PartitionDimension dimension)
{
    switch (dimension) {
    case PartitionDimension::Type: return QStringLiteral("type");
    case PartitionDimension::Ext: return QStringLiteral("ext");
    case PartitionDimension::Mtime: return QStringLiteral("mtime");
    }
    Q_UNREACHABLE();
    return QString();
}

std::optional<PartitionDimension> partitionDimensionFromName(QStringView name)
{
    for (PartitionDimension dimension : kPartitionDimensions) {
        if (partitionDimensionName(dimension) == name)
            return dimension;
    }
    return std::nullopt;
}

QString alignmentActionName(AlignmentAction action)
{
    switch (action) {
    case AlignmentAction::AlignLeft: return QStringLiteral("alignLeft");
    case AlignmentAction::AlignCenterX: return QStringLiteral("alignCenterX");
    case AlignmentAction::AlignRight: return QStringLiteral("alignRight");
    case AlignmentAction::AlignTop: return QStringLiteral("alignTop");
    case AlignmentAction::AlignCenterY: return QStringLiteral("alignCenterY");
    case AlignmentAction::AlignBottom: return QStringLiteral("alignBottom");
    case AlignmentAction::DistributeHorizontally: return QStringLiteral("distributeHorizontally");
    case AlignmentAction::DistributeVertically: return QStringLiteral("distributeVertically");
    }
    Q_UNREACHABLE();
    return QString();
}

std::optional<AlignmentAction> alignmentActionFromName(QStringView name)
{
    for (AlignmentAction action : kAlignmentActions) {
        if (alignmentActionName(action) == name)
            return action;
    }
    return std::nullopt;
}

} // namespace zelvo
