#pragma once

// What stays on the canvas while cards leave their places: the frames that new groups and blocks keep clear of
// (CanvasLayout::freeOrigin places them).

#include "kit/database/card_record.h"
#include "kit/database/group_record.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>

#include <functional>

namespace zelvo::canvas_edit_placement {

/// The frames that stay where they are when `movingCardIds` leave their places: every group that the move does not
/// leave empty, and the cards that do not move and are loose or in a group the move empties.
QList<QRectF> remainingContent(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                               const QSet<QString> &movingCardIds,
                               const std::function<QSizeF(const CardRecord &)> &cardSize);

} // namespace zelvo::canvas_edit_placement
