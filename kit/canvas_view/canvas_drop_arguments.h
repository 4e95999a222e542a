#pragma once

#include "kit/canvas_model/canvas_selection_drop.h"
#include "kit/canvas_model/canvas_z_island_raise_request.h"
#include "kit/canvas_model/card_move.h"
#include "kit/vocabulary/shelf_transfer_mode.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <nlohmann/json_fwd.hpp>

#include <optional>

namespace zelvo::canvas_drop_arguments {

// The arguments of the space commands a drag or drop runs, in the shapes the commands' schemas read: the view
// hands over where it put things, and the space decides whether they stay there.

/// "applyCardMoves": the moves, then each card's new group in list order; without `raise` nothing is raised.
nlohmann::json cardMoves(const QList<CardMove> &moves,
                         const QList<CanvasSelectionDrop::CardGroupChange> &groupChanges = {},
                         const std::optional<CanvasZIslandRaiseRequest> &raise = std::nullopt);
/// "copyCardsToGroups": a card without an entry in `toGroups` is copied loose.
nlohmann::json cardCopies(const QList<CardMove> &copies, const QHash<QString, QString> &toGroups);
/// "applyGroupMoves".
nlohmann::json groupMoves(const QList<CanvasSelectionDrop::GroupFrame> &frames, const QList<CardMove> &moves,
                          const CanvasZIslandRaiseRequest &raise);
/// "dropSelection".
nlohmann::json selectionDrop(const CanvasSelectionDrop &drop);
/// "resizeGroup" and "moveGroup".
nlohmann::json groupFrame(const QString &groupId, const QRectF &frame);
/// "reorderThumbnailMember".
nlohmann::json thumbnailReorder(const QString &memberId, const QString &groupId, int toIndex);
/// "dropGroup": a group dropped into a block at a canvas point.
nlohmann::json groupIntoBlock(const QString &groupId, const QString &blockId, QPointF canvasPoint);
/// "moveSubgroup": a block's subgroup moved within its block.
nlohmann::json subgroupMove(const QString &groupId, QPointF canvasPoint);
/// "liftSubgroup": a subgroup taken out of its parent, landing at `frame` with its cards.
nlohmann::json subgroupLift(const QString &groupId, const QRectF &frame, const QList<CardMove> &moves);
/// "reparentPlainGroup": a group nested into `parentId`, landing at `frame` with its cards.
nlohmann::json groupReparent(const QString &groupId, const QString &parentId, const QRectF &frame,
                             const QList<CardMove> &moves);

/// "createAssociation": a link drawn from one card to another, selected once it is made (or found).
nlohmann::json association(const QString &fromCardId, const QString &toCardId);

/// "transferShelfItemsToCanvas": shelf items let go at a canvas point with the files their drag carries (a file
/// that is not local keeps an empty place), loose or as one group, moved or copied.
nlohmann::json shelfItems(const QStringList &itemIds, const QList<QUrl> &fileUrls, bool asGroup,
                          ShelfTransferMode mode, QPointF canvasPoint);

/// Whether the answer of a command that reports its operation's outcome ({"result": true}) says it took place;
/// false for a command that did not run (a null answer).
bool tookPlace(const nlohmann::json &answer);

} // namespace zelvo::canvas_drop_arguments
