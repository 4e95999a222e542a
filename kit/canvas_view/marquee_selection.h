#pragma once

#include <QList>
#include <QRectF>
#include <QSet>
#include <QString>

namespace zelvo {

class CanvasSelection;
struct CanvasHitState;

/// Building a selection with the marquee and with Shift-click. The marquee picks the cards actually visible inside
/// its rectangle (islands in front hide what lies behind them) and the groups wholly inside it; Shift-click toggles
/// one card or group while never listing a selected group and its own cards both.
namespace MarqueeSelection {

/// Whether the union of `rects` covers `target` completely (a target without area is never covered).
bool isFullyCovered(const QRectF &target, const QList<QRectF> &rects);
/// The cards of which some part inside `rect` is not hidden behind a card or group of an island in front.
QSet<QString> cardIdsIntersecting(CanvasHitState &state, const QRectF &rect);
/// Replaces both selections with what the marquee encloses; nobody is told (the pointer's release does that).
void selectMarquee(CanvasHitState &state, CanvasSelection &selection, const QRectF &rect);
/// Toggles one card; notifies once, or changes nothing when a selected group already covers the card.
void shiftToggleCard(CanvasHitState &state, CanvasSelection &selection, const QString &cardId);
/// Toggles one group; notifies once, or changes nothing when the group's parent is selected.
void shiftToggleGroup(CanvasHitState &state, CanvasSelection &selection, const QString &groupId);

} // namespace MarqueeSelection

} // namespace zelvo
