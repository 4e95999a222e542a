/*
 * Computes the panels and chips of a calendar block, and the member list of its focused slot. Both
 * start from DayFiling, which turns a stored slot into a slot id or a lane index. The layout sorts
 * members into lanes, derives row heights from the fullest day of each week, then places the
 * panels and finally the chips inside them. The lane index ties these steps together: lanes, panel
 * frames and counts must all be filled in the same order.
 */
#include "kit/canvas_model/calendar_block_layout.h"

#include "kit/canvas_model/text_order.h"
#include "kit/database/calendar_block_configuration.h"

#include <algorithm>

namespace zelvo::CalendarBlockLayout {

namespace {

// Falling back to the id gives members with equal slot order a fixed sequence, whatever order they
// arrive in.
bool slotOrderLess(const FlowBlockLayout::Item *a, const FlowBlockLayout::Item *b)
{
    if (a->slotOrder != b->slotOrder)
        return a->slotOrder < b->slotOrder;
    return codePointLess(a->id, b->id);
}

// The visible days with the slot rule of the view, computed once per call: configuration.slotFor() would rebuild
// the day list for every member.
class DayFiling
{
public:
    // slotOf() reads the first and last day, so the configuration must yield at least one day, in
    // ascending order.
    explicit DayFiling(const CalendarBlockConfiguration &config) : m_days(config.days())
    {
        // A day repeated at the end of the representable range keeps its first panel.
        m_laneOfDay.reserve(m_days.size());
        for (qsizetype k = 0; k < m_days.size(); ++k) {
            // insert() would overwrite the earlier lane, hence the check. Lanes 0 and 1 are the
            // tray and "earlier", so day k gets lane k + 2.
            if (!m_laneOfDay.contains(m_days[k].rawValue()))
                m_laneOfDay.insert(m_days[k].rawValue(), int(k + 2));
        }
    }

    const QList<CalendarDay> &days() const { return m_days; }
    // With 42 visible days this is lane 44, the last of 45.
    int laterLane() const { return int(m_days.size()) + 2; }

    /// The slot id a stored slot files under: "earlier", "later" or the day; nothing when it is no valid day.
    std::optional<QString> slotOf(const std::optional<QString> &storedSlot) const
    {
        if (!storedSlot)
            return std::nullopt;
        const std::optional<CalendarDay> day = CalendarDay::fromRawValue(*storedSlot);
        if (!day)
            return std::nullopt;
        if (*day < m_days.first())
            return QStringLiteral("earlier");
        if (*day > m_days.last())
            return QStringLiteral("later");
        // The parsed day's own text is returned, not the stored one, so that it matches the keys
        // of m_laneOfDay.
        return day->rawValue();
    }

    /// The lane a stored slot files under: 0 for unscheduled members.
    int laneOf(const std::optional<QString> &storedSlot) const
    {
        const std::optional<QString> slot = slotOf(storedSlot);
        if (!slot)
            return 0;
        if (*slot == u"earlier")
            return 1;
        if (*slot == u"later")
            return laterLane();
        // A day within the range but missing from the list falls back to the tray.
        return m_laneOfDay.value(*slot, 0);
    }

private:
    QList<CalendarDay> m_days;
    QHash<QString, int> m_laneOfDay;
};

} // namespace

FlowBlockLayout::Result layout(QPointF origin, const CalendarBlockConfiguration &config,
                               const QList<FlowBlockLayout::Item> &items)
{
    const bool monthView = config.mode == CalendarBlockConfiguration::Mode::Month;
    const DayFiling filing(config);
    const qsizetype dayCount = filing.days().size();
    // The three extra lanes are the tray, "earlier" and "later".
    const qsizetype laneCount = dayCount + 3;
    const qsizetype rowCount = monthView ? dayCount / 7 : 1;
    const double dayChipHeight = monthView ? monthChipHeight : weekChipHeight;

    // The lanes point into the caller's list, which must stay unchanged until the chips are
    // placed.
    QList<QList<const FlowBlockLayout::Item *>> lanes(laneCount);
    for (const FlowBlockLayout::Item &item : items)
        lanes[filing.laneOf(item.slot)].append(&item);
    for (auto &lane : lanes)
        std::stable_sort(lane.begin(), lane.end(), slotOrderLess);

    QList<double> rowHeights;
    rowHeights.reserve(rowCount);
    for (qsizetype r = 0; r < rowCount; ++r) {
        qsizetype fullest = 0;
        for (qsizetype j = 0; j < 7; ++j) {
            const qsizetype lane = 2 + r * 7 + j;
            // Guards the last row when the days do not fill it.
            if (lane < dayCount + 2)
                fullest = std::max(fullest, lanes[lane].size());
        }
        const qsizetype shown = monthView ? std::min<qsizetype>(fullest, monthChipsPerDay) : fullest;
        const double chips = (dayChipHeight + chipSpacing) * double(shown) + dayChipTop;
        double height = 0;
        // In month view a fullest day of 2 gives 32 × 2 + 32 + 5 = 101, raised to 112; a fullest
        // day of 5 shows 3 chips and gives 32 × 3 + 32 + 20 = 148.
        if (monthView && fullest > monthChipsPerDay)
            height = std::max(chips + monthOverflowAllowance, minimumMonthRowHeight);
        else
            height = std::max(chips + 5, monthView ? minimumMonthRowHeight : minimumWeekRowHeight);
        rowHeights.append(height);
    }

    double gridHeight = weekdayBandHeight;
    for (double height : rowHeights)
        gridHeight += height;
    // The taller side wins: six month rows of 112 make a grid of 706, which the tray exceeds from
    // 17 members on (32 × 17 + 166 = 710).
    const double columnHeight =
        std::max(gridHeight, trayItemHeight * double(lanes[0].size()) + trayAllowance);

    const double ox = origin.x();
    const double oy = origin.y();
    const double panelsTop = oy + headerHeight;

    FlowBlockLayout::Result result;
    result.laneFrames.reserve(laneCount);
    result.laneCounts.reserve(laneCount);
    // The tray gives up two strip heights at its bottom, for "earlier" and, below it, "later". The
    // allowance covers this: n chips end at 84 + 32n, inside a tray at least 102 + 32n high.
    result.laneFrames.append(QRectF(ox + leftColumnX, panelsTop, leftColumnWidth, columnHeight - 2 * stripHeight));
    result.laneFrames.append(
        QRectF(ox + leftColumnX, panelsTop + columnHeight - 2 * stripHeight, leftColumnWidth, stripHeight));
    double rowTop = oy + headerHeight + weekdayBandHeight;
    for (qsizetype k = 0; k < dayCount; ++k) {
        const qsizetype row = k / 7;
        const qsizetype column = k % 7;
        // At the start of each further week the top moves down by the height of the week just
        // finished.
        if (column == 0 && k > 0)
            rowTop += rowHeights.value(row - 1);
        result.laneFrames.append(
            QRectF(ox + gridX + columnWidth * double(column), rowTop, columnWidth, rowHeights.value(row)));
    }
    // Appended after the days although it sits right below "earlier", because its position in the
    // list must equal its lane index.
    result.laneFrames.append(
        QRectF(ox + leftColumnX, panelsTop + columnHeight - stripHeight, leftColumnWidth, stripHeight));

    result.positions.reserve(items.size());
    result.itemFrames.reserve(items.size());
    const qsizetype laterLane = laneCount - 1;
    for (qsizetype lane = 0; lane < laneCount; ++lane) {
        result.laneCounts.append(int(lanes[lane].size()));
        // The count is already recorded; members in the strips get no chip.
        if (lane == 1 || lane == laterLane)
            continue;
        const bool tray = lane == 0;
        const double inset = tray ? trayChipInset : dayChipInset;
        const double chipHeight = tray ? trayChipHeight : dayChipHeight;
        const double top = tray ? trayChipTop : dayChipTop;
        qsizetype shown = lanes[lane].size();
        // Only month days are capped; the tray and week days place every member.
        if (!tray && monthView)
            shown = std::min<qsizetype>(shown, monthChipsPerDay);
        const QRectF &panel = result.laneFrames[lane];
        for (qsizetype i = 0; i < shown; ++i) {
            const QRectF chip(panel.left() + inset, panel.top() + top + (chipHeight + chipSpacing) * double(i),
                              panel.width() - 2 * inset, chipHeight);
            result.positions.insert(lanes[lane][i]->id, chip.topLeft());
            result.itemFrames.insert(lanes[lane][i]->id, chip);
        }
    }

    // Panels start below the header, so a column of 706 gives a block 50 + 706 + 32 = 788 high.
    result.frame = QRectF(ox, oy, blockWidth, columnHeight + headerHeight + bottomPadding);
    return result;
}

QList<FlowBlockLayout::Item> drawerItems(const CalendarBlockConfiguration &config,
                                         const QList<FlowBlockLayout::Item> &items)
{
    if (!config.focusedSlot)
        return {};
    // Filing matches the layout's, but without its cap, so the members a month day only counts are
    // listed here too.
    const DayFiling filing(config);
    QList<const FlowBlockLayout::Item *> kept;
    for (const FlowBlockLayout::Item &item : items) {
        // An unscheduled member yields no slot and so never equals the focused one. A focused day
        // outside the visible range matches nothing, since its members file under "earlier" or
        // "later".
        if (filing.slotOf(item.slot) == config.focusedSlot)
            kept.append(&item);
    }
    std::stable_sort(kept.begin(), kept.end(), slotOrderLess);
    QList<FlowBlockLayout::Item> result;
    result.reserve(kept.size());
    for (const FlowBlockLayout::Item *item : kept)
        result.append(*item);
    return result;
}

} // namespace zelvo::CalendarBlockLayout
