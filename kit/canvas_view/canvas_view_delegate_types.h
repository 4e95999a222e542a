#pragma once

#include "kit/canvas_model/canvas_transfer_destination.h"
#include "kit/canvas_model/group_layout_action.h"
#include "kit/canvas_model/new_file_kind.h"
#include "kit/database/file_ref_record.h"
#include "kit/database/group_record.h"
#include "kit/database/shelf_item_record.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <variant>

namespace zelvo {

// The group layout verbs are `GroupLayoutAction` (group_layout_action.h) and the kinds of file the canvas can
// create `NewFileKind` (new_file_kind.h), both shared with the coordinator.

/// What a transfer to another space carries: some cards, or one group.
struct CrossSpaceTransferTarget
{
    struct Cards
    {
        QSet<QString> cardIds;
        friend bool operator==(const Cards &, const Cards &) = default;
    };
    struct Group
    {
        QString groupId;
        friend bool operator==(const Group &, const Group &) = default;
    };
    std::variant<Cards, Group> target;
    friend bool operator==(const CrossSpaceTransferTarget &, const CrossSpaceTransferTarget &) = default;
};

/// One shelf item with its file, as a transfer to the shelf yields it.
struct ShelfEntry
{
    ShelfItemRecord item;
    FileRefRecord fileRef;
};

/// Which canvas actions the menus show and enable. The defaults are those of a controller that says nothing: an
/// archived space with relocation candidates, nothing else allowed.
struct CanvasMenuContext
{
    bool canMoveToDirectory = false;
    bool hasLeafGroups = false;
    bool isArchived = true;
    bool hasApplyResult = false;
    bool canRename = false;
    bool canRenameGroup = false;
    bool isSmartRenameAvailable = false;
    bool canSubdivide = false;
    bool canRelocate = false;
    bool hasRelocationCandidates = true;
    bool canPartition = false;
    bool canOrganize = false;
    std::optional<QString> busyReason;
    bool canTransferToSpace = false;
    QList<CanvasTransferDestination> transferDestinations;
    // Filled in by the canvas view itself.
    std::optional<QString> newFileBlockedReason;
    std::optional<QString> stackBrowseAlignBlockedReason;
    QSet<QString> thumbnailTileCardIds;

    friend bool operator==(const CanvasMenuContext &, const CanvasMenuContext &) = default;
};

} // namespace zelvo
