#pragma once

// Transfers across the canvas's edge, each one recorded step: cards or a group copied or moved into another space,
// cards sent to the shelf, shelf items dropped on the canvas and one item put back.

#include "kit/coordinator/core/canvas_step.h"
#include "kit/coordinator/editing/editing_part.h"
#include "kit/shelf/shelf_store.h"
#include "kit/vocabulary/cross_space_transfer_mode.h"
#include "kit/vocabulary/cross_space_transfer_target.h"
#include "kit/vocabulary/shelf_transfer_mode.h"

#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>
#include <utility>
#include <vector>

namespace zelvo {

class CardEditing;
struct CrossSpaceTransfer;
struct SessionRecord;

/// Lives on the GUI thread with the other parts of editing, whose core (host, publication, tidying) it shares;
/// every entry point asserts the thread.
class TransferEditing final : public EditingPart
{
public:
    /// `cards` moves and places the cards its edits take along.
    TransferEditing(EditingCore &core, CardEditing &cards);

    /// Copies or moves the cards or the group into another listed space as one recorded step and says so in the
    /// canvas hint. False (and nothing written) when edits are refused, the destination is this space or not listed,
    /// or the transfer fails; the caller checks that no other flow holds the space.
    bool transferToSpace(const CrossSpaceTransferTarget &target, CrossSpaceTransferMode mode,
                         const QString &destinationSessionId);

    // Transfers with the shelf ----------------------------------------------------------------------------------------
    // Each runs as one recorded step whose undo and redo put the cards and the shelf items back through the shelf's
    // placement writer, and tells the host that the shelf changed. Refused silently while edits are refused.

    /// Sends the cards (repeats dropped) to the top of the shelf, one item per file, moved (the cards leave the
    /// canvas and emptied groups go) or copied. `groupId` names the group whose cards these are when the user sent a
    /// whole group: the items then form one shelf group under its name. The entries that reached the shelf; none when
    /// nothing was sent.
    std::optional<std::vector<ShelfStore::Entry>> transferCardsToShelf(const QStringList &cardIds,
                                                                       const std::optional<QString> &groupId,
                                                                       ShelfTransferMode mode);
    /// Places shelf items dropped on the canvas from `origin`: files as loose cards, folders as groups of their
    /// top-level files, or (`asGroup`) the items of one shelf group as one new group. `fileUrls` are the files the
    /// drag carried for the items, one each: a drop whose items are gone, repeated, or whose files no longer lie
    /// where the drag said is stale and refused. Whether the drop was taken.
    bool transferShelfItemsToCanvas(const QStringList &itemIds, const QList<QUrl> &fileUrls, bool asGroup,
                                    QPointF origin, ShelfTransferMode mode);
    /// Puts the shelf item back into this space, its source, as a loose card near the top-left of the saved view.
    /// False when edits are refused or the shelf refuses (another source, an archived or applying space).
    bool putBackShelfItem(const QString &itemId);

private:
    // Transfers to another space (transfer_editing_spaces.cpp).
    std::pair<bool, CanvasStepOutcome> transferToSpaceBody(const CrossSpaceTransferTarget &target,
                                                           CrossSpaceTransferMode mode,
                                                           const SessionRecord &destination);
    void settleAfterTransferOut(const CrossSpaceTransferTarget &target, const CrossSpaceTransfer &transfer);
    // Transfers with the shelf (transfer_editing_shelf.cpp).
    std::pair<std::optional<std::vector<ShelfStore::Entry>>, CanvasStepOutcome>
    cardsToShelfBody(const QStringList &cardIds, const std::optional<QString> &groupId, ShelfTransferMode mode);
    std::pair<bool, CanvasStepOutcome> shelfItemsToCanvasBody(const QStringList &itemIds, const QList<QUrl> &fileUrls,
                                                              QPointF origin, ShelfTransferMode mode);
    bool transferShelfGroupToCanvas(const QStringList &itemIds, const QList<QUrl> &fileUrls, QPointF origin,
                                    ShelfTransferMode mode);
    std::pair<bool, CanvasStepOutcome> shelfGroupToCanvasBody(const QStringList &itemIds,
                                                              const std::vector<ShelfStore::Entry> &entries,
                                                              QPointF origin, ShelfTransferMode mode);
    std::pair<bool, CanvasStepOutcome> putBackShelfItemBody(const QString &itemId);


    CardEditing &m_cards;
};

} // namespace zelvo
