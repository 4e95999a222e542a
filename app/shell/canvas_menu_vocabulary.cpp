/*
 * Maps each kind of canvas action to a fixed text name, independent of the interface language.
 */
#include "app/shell/canvas_menu_vocabulary.h"

namespace zelvo {

QString canvasActionKindName(CanvasActionKind kind)
{
    // There is no default branch, so a compiler that warns about unhandled enumerators can point
    // out a new kind that lacks a name here. Every name is distinct: Trash gives "trash" and
    // TrashMembers gives "trashMembers", so the two can be told apart by text alone.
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
    // Each listed kind has returned by now. The macro promises the compiler that this point is
    // never reached, so passing a number cast to the enum that matches no case is undefined
    // behaviour in release builds, not a way to get an empty name.
    Q_UNREACHABLE();
    return QString();
}

} // namespace zelvo
