#pragma once

#include "kit/canvas_model/card_move.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>

#include <optional>

namespace zelvo {

class CanvasController;
class CanvasView;
struct CanvasSnapshot;

/// What the rows of the calendar day drawer do to the canvas: a click selects, a drag highlights the day lane under
/// the pointer, a drop moves (Ctrl: copies) the file's cards, or moves the group, into the block's lane there.
namespace CalendarDrawerRules {

/// The card selection after a click on a file row: Ctrl toggles the row, Shift adds it, a plain click selects it
/// alone.
QSet<QString> clickedSelection(const QSet<QString> &selection, const QString &itemId, Qt::KeyboardModifiers flags);

/// Whether a row dropped on lane `lane` of a calendar block showing `dayCount` days is taken: the unsorted lane (0)
/// and the day lanes are, "earlier" (1) and "later" (past the days) are not.
bool laneAcceptsDrop(int lane, int dayCount);

/// The cards a file row dropped at `point` moves: those of the block that are selected, and the row's own, in
/// snapshot order, each centred on the point at the size the block's layout gives it (126 × 28 without one).
QList<CardMove> dropMoves(const CanvasSnapshot &snapshot, const QSet<QString> &selection, const QString &itemId,
                          const QString &blockId, QPointF point, const QHash<QString, QRectF> &itemFrames);

} // namespace CalendarDrawerRules

/// Installs the drawer's select, drag and drop handlers and its selection source on the view; each holds the view
/// weakly and reads the drawer's block, the selection and the snapshot at the moment it runs.
void installCalendarDrawerHandlers(CanvasController &controller, CanvasView &view);

} // namespace zelvo
