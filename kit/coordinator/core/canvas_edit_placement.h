#pragma once

// Where a new group or block made of cards goes, so that it never lands over what stays on the canvas.

#include "kit/database/card_record.h"
#include "kit/database/group_record.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QSizeF>

#include <functional>

namespace zelvo::canvas_edit_placement {

/// Between the content that stays and a new group placed below it.
constexpr double contentGap = 40;

/// The frames that stay where they are when `movingCardIds` leave their places: every group that the move does not
/// leave empty, and the cards that do not move and are loose or in a group the move empties.
QList<QRectF> remainingContent(const QList<GroupRecord> &groups, const QList<CardRecord> &cards,
                               const QSet<QString> &movingCardIds,
                               const std::function<QSizeF(const CardRecord &)> &cardSize);

/// Whether `frame` shares an area with any of `content` (touching edges do not count).
bool overlapsAny(const QRectF &frame, const QList<QRectF> &content);

/// `preferred`'s corner when that frame is clear of `content`; otherwise the free spot left-aligned with the content
/// and `contentGap` below its lowest edge. An empty `content` keeps the preferred corner.
QPointF freeOrigin(const QRectF &preferred, const QList<QRectF> &content);

} // namespace zelvo::canvas_edit_placement
