#pragma once

#include "kit/canvas_model/flow_block_layout.h"

#include <QList>
#include <QPointF>
#include <QSizeF>

namespace zelvo {

struct CalendarBlockConfiguration;

/// The geometry of a calendar block: the tray of unscheduled members and the "earlier" and "later" strips in a left
/// column, one panel per visible day in a grid of Monday-started weeks, and a chip for each shown member. Lanes
/// follow the view's stage list with the tray in front: 0 tray, 1 earlier, 2 … n − 1 the visible days, n later.
namespace CalendarBlockLayout {

inline constexpr double blockWidth = 1176;
/// Band above the panels (the block header).
inline constexpr double headerHeight = 50;
/// Band between the top of the panels and the day grid (the weekday labels).
inline constexpr double weekdayBandHeight = 34;
inline constexpr double leftColumnX = 14;
inline constexpr double leftColumnWidth = 184;
inline constexpr double gridX = 210;
inline constexpr double columnWidth = 136;
/// Height of the "earlier" and "later" strips.
inline constexpr double stripHeight = 32;
/// Space below the left column.
inline constexpr double bottomPadding = 32;
inline constexpr double weekChipHeight = 52;
inline constexpr double monthChipHeight = 28;
inline constexpr double trayChipHeight = 28;
inline constexpr double chipSpacing = 4;
inline constexpr double dayChipTop = 32;
inline constexpr double trayChipTop = 88;
inline constexpr double dayChipInset = 5;
inline constexpr double trayChipInset = 12;
/// A day of the month view shows this many chips; the rest are counted, not placed.
inline constexpr int monthChipsPerDay = 3;
inline constexpr double minimumWeekRowHeight = 460;
inline constexpr double minimumMonthRowHeight = 112;
/// Extra height of a month row in which a day holds more chips than it shows.
inline constexpr double monthOverflowAllowance = 20;
inline constexpr double trayItemHeight = 32;
inline constexpr double trayAllowance = 166;

/// The size of a chip in a day panel of the month view (a column less twice the inset). Child groups of a calendar
/// block are handed to the layout at this size.
inline constexpr QSizeF cardSize{126, 28};

/// Lays out a calendar block whose top-left corner is `origin`. Members filed under "earlier" or "later", and in
/// month view those beyond the third of a day, are counted but get no position.
FlowBlockLayout::Result layout(QPointF origin, const CalendarBlockConfiguration &config,
                               const QList<FlowBlockLayout::Item> &items);

/// The members filed under the configuration's focused slot, by slot order then id; empty without a focused slot.
/// Members without a valid day are never included.
QList<FlowBlockLayout::Item> drawerItems(const CalendarBlockConfiguration &config,
                                         const QList<FlowBlockLayout::Item> &items);

} // namespace CalendarBlockLayout

} // namespace zelvo
