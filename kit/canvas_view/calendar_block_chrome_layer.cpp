/*
 * Turns a lane layout and a calendar configuration into a flat list of parts whose order is the
 * painting order, so whatever is appended later covers what came before. An apply empties the
 * list, moves the lane frames into block-local coordinates and appends the panels, the lanes and
 * the closing notes. Lanes are told apart by position: 0 and 1 and those after the days belong to
 * the left column, and the days start at 2. Hover parts are remembered by index, so moving the
 * drop highlight flips flags on existing parts instead of rebuilding them.
 */
#include "kit/canvas_view/calendar_block_chrome_layer.h"

#include "kit/canvas_model/calendar_localization.h"
#include "kit/canvas_model/calendar_titles.h"
#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/text_measurer.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/kit_localization.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

namespace zelvo {

namespace C = DesignTokens::Colors;
namespace F = DesignTokens::Fonts;

CalendarBlockChromeLayer::CalendarBlockChromeLayer(std::shared_ptr<const TextMeasurer> measurer)
    : PartLayer(std::move(measurer))
{
}

// The returned index, not a reference, is what callers keep: later appends may reallocate the
// vector, while the index holds until the next apply clears the list.
size_t CalendarBlockChromeLayer::panel(const QRectF &rect, const QColor &fill, qreal radius)
{
    LayerPart part;
    part.frame = rect;
    part.background = fill;
    // The resolved colour is stored in the part, so a change of look reaches the painting only
    // through another apply.
    part.borderColor = resolvedForDrawing(C::hairline());
    part.borderWidth = 0.5;
    part.cornerRadius = radius;
    m_parts.push_back(part);
    return m_parts.size() - 1;
}

size_t CalendarBlockChromeLayer::text(const QString &text, const QRectF &frame, const QFont &font,
                                      const QColor &color, Qt::Alignment alignment, bool wraps)
{
    LayerPart part;
    part.text = text;
    part.frame = frame;
    part.font = font;
    part.textColor = color;
    part.alignment = alignment | Qt::AlignVCenter;
    part.wraps = wraps;
    // Wrapped text replaces the vertical centring rather than adding to it, so its lines start at
    // the top of the frame.
    if (wraps)
        part.alignment = alignment | Qt::AlignTop;
    part.elide = Qt::ElideRight;
    m_parts.push_back(part);
    return m_parts.size() - 1;
}

void CalendarBlockChromeLayer::apply(const FlowBlockLayout::Result &result, const CalendarBlockConfiguration &config,
                                     QPointF origin)
{
    // Today is read once per apply; the mark does not move at midnight until apply runs again.
    apply(result, config, origin, CalendarDay::today());
}

void CalendarBlockChromeLayer::apply(const FlowBlockLayout::Result &result, const CalendarBlockConfiguration &config,
                                     QPointF origin, const CalendarDay &today)
{
    // Phase 1: start over.
    m_snapshot = Snapshot{result, config, origin};
    // Both lists go together, because the hover indices point into the parts. The highlighted lane
    // is kept and is shown again on the rebuilt parts.
    m_parts.clear();
    m_hoverLayers.clear();
    QList<QRectF> f;
    for (const QRectF &lane : result.laneFrames)
        f.append(lane.translated(-origin));
    const QList<CalendarDay> days = config.days();
    const int n = int(days.size());
    // The layout needs tray, earlier, n days and later, so 7 days take 10 lanes. With fewer, the
    // layer stays empty though the snapshot is already set.
    if (f.size() < n + 3)
        return;
    // Lanes without an entry in the counts read as 0.
    const auto count = [&](int lane) { return lane < result.laneCounts.size() ? result.laneCounts[lane] : 0; };
    const bool month = config.mode == CalendarBlockConfiguration::Mode::Month;

    // Phase 2: the left panel and the grid panel with its weekday labels.
    const QRectF p = f[0].united(f[1]).united(f.last());
    panel(p, resolvedForDrawing(C::canvasBackground()), 10);
    QRectF grid = f[2];
    for (int j = 3; j <= n + 1; ++j)
        grid = grid.united(f[j]);
    // Adds a 34 high strip above the cells for the weekday labels: they start 8 down and are 20
    // high, which leaves 6 before the first row.
    grid.adjust(0, -34, 0, 0);
    panel(grid, resolvedForDrawing(C::panelBackground()), 10);
    for (int i = 0; i < 7 && i < n; ++i)
        text(CalendarTitles::weekdayTitle(days[i]), QRectF(f[2 + i].left(), grid.top() + 8, 136, 20),
             F::captionDigits(), resolvedForDrawing(C::textSecondary()), Qt::AlignHCenter);

    // Phase 3: every lane.
    for (int j = 0; j < f.size(); ++j) {
        const QRectF cell = f[j];
        if (j < 2 || j > n + 1) {
            QString title;
            QFont titleFont = F::captionDigits();
            QColor titleColor = resolvedForDrawing(C::textSecondary());
            if (j == 0) {
                title = CalendarLocalization::unscheduled();
                titleFont = F::bodyEmphasis();
                titleColor = resolvedForDrawing(C::textPrimary());
            } else {
                title = j == 1 ? CalendarTitles::earlierTitle(config) : CalendarTitles::laterTitle(config);
            }
            const QString countText = j == 0 ? QString::number(count(j)) : CalendarLocalization::itemCount(count(j));
            // The count is measured first and the title gets the rest. In a cell 200 wide with a
            // count of 30, the title spans 12 to 150 and the count 158 to 188, an 8 gap between
            // them.
            const double w = std::ceil(measurer().size(countText, F::captionDigits()).width());
            text(title, QRectF(cell.left() + 12, cell.top() + 12, qMax(0.0, cell.width() - 24 - w - 8), 20),
                 titleFont, titleColor, Qt::AlignLeft);
            text(countText, QRectF(cell.right() - 12 - w, cell.top() + 12, w, 20), F::captionDigits(),
                 resolvedForDrawing(C::textSecondary()), Qt::AlignRight);
        } else {
            const CalendarDay &day = days[j - 2];
            // Days run seven to a row, so lane 7 gives column 5 and lane 9 gives column 0 of the
            // second row; columns 5 and 6 are shaded.
            const int column = (j - 2) % 7;
            const bool dimmed = month && day.monthStart() != config.weekStart.monthStart();
            panel(cell, dimmed || column >= 5 ? resolvedForDrawing(C::regionFill()) : QColor(Qt::transparent), 0);
            // The mark is appended before the date so that the date is drawn on top of it.
            const bool isToday = day == today;
            if (isToday)
                panel(QRectF(cell.left() + 5, cell.top() + 5, 28, 20), resolvedForDrawing(C::accent()), 6);
            QString date;
            // In a month, only the first cell and each first of the month carry the short title;
            // other days show just their number.
            if (!month || j == 2 || day == day.monthStart())
                date = CalendarTitles::shortTitle(day);
            else
                date = day.dayNumber();
            const QColor dateColor = isToday ? resolvedForDrawing(C::onAccent())
                                             : resolvedForDrawing(dimmed ? C::textSecondary() : C::textPrimary());
            text(date, QRectF(cell.left() + 9, cell.top() + 7, qMax(0.0, cell.width() - 28), 20), F::captionDigits(),
                 dateColor, Qt::AlignLeft);
            if (count(j) >= 1) {
                text(QString::number(count(j)), QRectF(cell.right() - 28, cell.top() + 7, 20, 20),
                     F::captionDigits(), resolvedForDrawing(C::textSecondary()), Qt::AlignRight);
                if (month && count(j) >= 4)
                    text(KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "查看全部")),
                         QRectF(cell.left() + 5, cell.bottom() - 20, qMax(0.0, cell.width() - 10), 20),
                         F::captionDigits(), resolvedForDrawing(C::accent()), Qt::AlignLeft);
            }
            if (config.focusedSlot == day.rawValue()) {
                const size_t ring = panel(cell, Qt::transparent, 0);
                m_parts[ring].borderColor = resolvedForDrawing(C::accent());
                m_parts[ring].borderWidth = 1.5;
            }
        }
        const size_t hover = panel(cell, resolvedForDrawing(C::regionHoverFill()), 6);
        m_parts[hover].borderColor = resolvedForDrawing(C::accent());
        m_parts[hover].borderWidth = 1.5;
        // An empty highlight compares unequal to every lane, so all of them stay hidden.
        m_parts[hover].hidden = m_highlighted != j;
        // One push per lane, whichever branch ran, keeps the position in this list equal to the
        // lane number, which setHighlightedLane relies on.
        m_hoverLayers.push_back(hover);
    }

    // Phase 4: the hint and the note.
    text(CalendarLocalization::trayHint(), QRectF(p.left() + 12, p.top() + 44, qMax(0.0, p.width() - 24), 44),
         F::captionDigits(), resolvedForDrawing(C::textSecondary()), Qt::AlignLeft, true);
    text(CalendarLocalization::viewHint(), QRectF(grid.left(), grid.bottom() + 8, grid.width(), 20),
         F::captionDigits(), resolvedForDrawing(C::textSecondary()), Qt::AlignRight);
}

void CalendarBlockChromeLayer::setHighlightedLane(std::optional<int> lane)
{
    // Stored even when there are no parts yet, so the next apply can pick it up. A lane outside
    // the list hides every highlight.
    m_highlighted = lane;
    for (size_t k = 0; k < m_hoverLayers.size(); ++k)
        m_parts[m_hoverLayers[k]].hidden = lane != int(k);
}

void CalendarBlockChromeLayer::paintContent(QPainter &painter) const
{
    for (const LayerPart &part : m_parts)
        part.paint(painter, measurer());
}

} // namespace zelvo
