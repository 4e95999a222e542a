#pragma once

// The part of a large space that a view attaching to it shows first: the cards under its viewport with everything
// their drawing depends on. Drawn on its own, it lets the first frame of a large space wait only for what is visible;
// the whole snapshot follows on a later turn.

#include "kit/canvas_model/canvas_snapshot.h"

#include <QRectF>

#include <optional>

namespace zelvo {

namespace ViewportFirstSnapshot {

/// Spaces with fewer cards are drawn whole at once: the first frame costs little either way.
constexpr qsizetype minimumCards = 2000;

/// The cards whose frames may meet `shown` (a canvas rectangle), with what drawing them as the whole snapshot would
/// draw them needs: the groups they are in and those groups' ancestors; every group, card and descendant of a group
/// that does not show its cards as themselves (collapsed, a block, a stack, a grid of thumbnails) and meets `shown`;
/// the references of the cards; and the associations and relation groups that reach them, with the cards at their
/// other ends. Everything else of the snapshot (its counts, its destination, its language) as it is. None when the
/// snapshot holds fewer than `minimumCards` cards, or when the part would hold more than half of them.
std::optional<CanvasSnapshot> cut(const CanvasSnapshot &snapshot, const QRectF &shown);

} // namespace ViewportFirstSnapshot

} // namespace zelvo
