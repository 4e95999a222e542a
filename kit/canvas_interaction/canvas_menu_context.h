#pragma once

#include "kit/canvas_interaction/canvas_transfer_destination.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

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
