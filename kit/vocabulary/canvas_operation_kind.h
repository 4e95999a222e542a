#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace zelvo {

/// What one undoable canvas step did. Kept beside each recorded state of the in-memory undo stack and shown as the
/// step's icon in the history; never stored. The stored name of a case is its name in lower camel case.
enum class CanvasOperationKind {
    CreateGroup,
    CreateFile,
    RenameGroup,
    DissolveGroup,
    RemoveGroup,
    MoveCards,
    CopyReferences,
    RemoveCards,
    MoveCardsToShelf,
    CopyCardsToShelf,
    MoveShelfItemsToCanvas,
    CopyShelfItemsToCanvas,
    CopyCardsToSpace,
    MoveCardsToSpace,
    AlignCards,
    MoveGroups,
    ArrangeGroup,
    ResizeGroup,
    ToggleCollapse,
    StowGroups,
    SetGroupDest,
    SetGroupAction,
    AcceptSuggestions,
    Organize,
    Partition,
    Subdivide,
    TogglePreview,
    CreateAssociation,
    EditAssociation,
    RemoveAssociation,
};

/// The thirty kinds in declaration order.
const QList<CanvasOperationKind> &allCanvasOperationKinds();

/// "createGroup", "createFile", …
QString canvasOperationKindRawValue(CanvasOperationKind kind);
/// Exact, case-sensitive match of a raw value; nothing for any other text.
std::optional<CanvasOperationKind> canvasOperationKindFromRawValue(QStringView text);

/// Hashes the raw value.
size_t qHash(CanvasOperationKind kind, size_t seed = 0);

} // namespace zelvo
