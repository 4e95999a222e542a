/*
 * Turns a block's lane layout and configuration into drawable parts for each lane and paints them.
 * Applying a layout fits the number of lanes, then sets texts, colours and frames, and records the
 * calendar flag, today's lane and the stage colours. An appearance refresh uses those records to
 * resolve colours again without needing the layout or configuration. Lane 0 holds items without a
 * stage, so stage k belongs to lane k + 1 throughout. The highlighted lane is kept separately and
 * survives a new layout.
 */
#include "kit/canvas_view/flow_block_chrome_layer.h"

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/text_measurer.h"
#include "kit/vocabulary/design_tokens.h"
#include "kit/vocabulary/hex_color.h"
#include "kit/vocabulary/kit_localization.h"

#include <QCoreApplication>
#include <QPainter>

#include <cmath>

namespace zelvo {

namespace C = DesignTokens::Colors;
namespace F = DesignTokens::Fonts;

FlowBlockChromeLayer::FlowBlockChromeLayer(std::shared_ptr<const TextMeasurer> measurer)
    : PartLayer(std::move(measurer))
{
    m_clipsToBounds = true;
}

// Sets what does not depend on the lane's index or content. Frames, texts and the remaining
// colours are missing until the lane is filled in by `apply`.
FlowBlockChromeLayer::LaneChrome FlowBlockChromeLayer::makeLane()
{
    LaneChrome lane;
    lane.serial = m_nextSerial++;
    lane.dot.cornerRadius = 3;
    lane.name.elide = Qt::ElideRight;
    lane.count.alignment = Qt::AlignRight | Qt::AlignVCenter;
    lane.count.font = F::captionDigits();
    lane.count.textColor = resolvedForDrawing(C::textTertiary());
    lane.overflow.font = F::captionDigits();
    lane.overflow.textColor = resolvedForDrawing(C::textSecondary());
    lane.hover.background = resolvedForDrawing(C::regionHoverFill());
    lane.hover.borderColor = resolvedForDrawing(C::accent());
    lane.hover.borderWidth = 1.5;
    lane.hover.cornerRadius = 10;
    lane.hover.hidden = true;
    return lane;
}

void FlowBlockChromeLayer::apply(const FlowBlockLayout::Result &result, const BlockConfig &config,
                                 QPointF blockOrigin)
{
    apply(result, config, blockOrigin, CalendarDay::today());
}

void FlowBlockChromeLayer::apply(const FlowBlockLayout::Result &result, const BlockConfig &config,
                                 QPointF blockOrigin, const CalendarDay &today)
{
    const int n = int(result.laneFrames.size());
    // Lanes are added and removed at the end only, so the remaining ones keep their serials. Going
    // from five lanes to three and back to five leaves serials 1, 2 and 3 in place and gives the
    // new lanes 6 and 7.
    while (int(m_lanes.size()) < n)
        m_lanes.push_back(makeLane());
    while (int(m_lanes.size()) > n)
        m_lanes.pop_back();
    m_isCalendar = config.calendar.has_value();
    m_todayLane.reset();
    for (int k = 0; k < config.stages.size(); ++k) {
        if (config.stages[k].id == today.rawValue()) {
            m_todayLane = k + 1;
            break;
        }
    }
    // The empty first entry stands for lane 0, so this list can be indexed by lane number without
    // an offset.
    m_lastStageColors = {std::nullopt};
    for (const BlockConfig::Stage &stage : config.stages)
        m_lastStageColors.append(stage.color ? colorFromHexString(*stage.color) : std::nullopt);
    // Returns only after the calendar flag, today's lane and the stage colours are updated, so
    // their accessors match the new configuration even without lanes.
    if (n == 0)
        return;

    const double p = fontPixelSize(F::captionDigits());
    for (int i = 0; i < n; ++i) {
        LaneChrome &lane = m_lanes[size_t(i)];
        // Layout frames are in canvas coordinates: with the block at x = 100, a lane at 130 is
        // drawn at 30.
        const QRectF r = result.laneFrames[i].translated(-blockOrigin);
        // Empty for lane 0 and for lanes beyond the configured stages; the code below then uses no
        // stage name and does not treat the lane as a day.
        const std::optional<BlockConfig::Stage> stage =
            i >= 1 && i - 1 < config.stages.size() ? std::optional(config.stages[i - 1]) : std::nullopt;
        const bool dayLane = stage && CalendarDay::fromRawValue(stage->id).has_value();
        const bool todays = dayLane && stage->id == today.rawValue();
        const int count = i < result.laneCounts.size() ? result.laneCounts[i] : 0;

        lane.hover.frame = r;
        lane.hover.background = resolvedForDrawing(C::regionHoverFill());
        // Reapplies the stored highlight, which also covers lanes just created. With no highlight
        // set, the comparison is true for every lane and all stay hidden.
        lane.hover.hidden = m_highlightedLane != i;

        lane.overflow.text = KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "查看全部"));
        // The width stops at zero: a lane 20 wide would otherwise give 20 - 24 = -4.
        lane.overflow.frame = QRectF(r.left() + 12, r.bottom() - 20, qMax(0.0, r.width() - 24), 20);
        // Shown when three conditions hold together: the calendar is in month mode, the lane is a
        // day, and it has at least four items.
        lane.overflow.hidden = !(config.calendar && config.calendar->mode == CalendarBlockConfiguration::Mode::Month
                                 && dayLane && count >= 4);

        lane.name.background = todays ? resolvedForDrawing(C::regionHoverFill()) : QColor(Qt::transparent);

        lane.separator.borderWidth = m_isCalendar ? 0.5 : 0;
        lane.separator.borderColor = resolvedForDrawing(C::hairlineSoft());
        lane.separator.hidden = i == 0;
        lane.separator.background = resolvedForDrawing(i == 1 ? C::hairline() : C::hairlineSoft());
        // In a calendar the separator part becomes an outline around the whole lane, so the fill
        // chosen above is cleared. Otherwise it is a half-pixel line on the lane's left edge,
        // hidden for lane 0.
        if (m_isCalendar) {
            lane.separator.frame = r;
            lane.separator.background = Qt::transparent;
        } else {
            lane.separator.frame = QRectF(r.left(), r.top(), 0.5, r.height());
        }

        lane.name.font = i >= 1 ? F::flowStageName() : F::sectionLabel();
        lane.name.textColor = resolvedForDrawing(i >= 1 ? C::textPrimary() : C::textTertiary());
        if (i >= 1)
            lane.name.text = stage ? stage->name : QString();
        else
            lane.name.text = m_isCalendar ? KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "待安排"))
                                          : KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "未分阶段"));

        // The header's vertical centre; dot, name and count are all placed around it, which keeps
        // them aligned despite their different heights.
        const double c = r.top() + 10;
        double x = r.left() + 12;
        double end = 0;
        // The name gets what the dot and count leave over. In a lane from 0 to 200 with a count 14
        // wide, the count starts at 174 and the name ends at 170. The name starts at 22 after a
        // dot, making it 148 wide, or at 12 in a calendar, making it 158.
        if (i >= 1) {
            lane.dot.hidden = m_isCalendar;
            const std::optional<QColor> color = i < m_lastStageColors.size() ? m_lastStageColors[i] : std::nullopt;
            lane.dot.background = color.value_or(resolvedForDrawing(C::textTertiary()));
            lane.dot.frame = QRectF(x, c - 3, 6, 6);
            if (!m_isCalendar)
                x += 10;
            lane.count.hidden = false;
            lane.count.text = QString::number(count);
            // Rounded up so that a fractional text width does not cut off the last digit.
            const double w = std::ceil(measurer().size(lane.count.text, F::captionDigits()).width());
            lane.count.frame = QRectF(r.right() - 12 - w, c - (p + 4) / 2, w, p + 4);
            end = lane.count.frame.left() - 4;
        } else {
            lane.dot.hidden = true;
            lane.count.hidden = true;
            end = r.right() - 12;
        }
        const double q = fontPixelSize(lane.name.font);
        lane.name.frame = QRectF(x, c - (q + 4) / 2, qMax(0.0, end - x), q + 4);
    }
}

// Changes only the visibility of the hover parts. An index with no matching lane shows nothing,
// but it is remembered and takes effect if a later `apply` creates that lane.
void FlowBlockChromeLayer::setHighlightedLane(std::optional<int> lane)
{
    if (lane == m_highlightedLane)
        return;
    m_highlightedLane = lane;
    for (int k = 0; k < int(m_lanes.size()); ++k)
        m_lanes[size_t(k)].hover.hidden = lane != k;
}

// Repeats the theme-dependent colour choices made in `makeLane` and `apply`, so a colour rule
// changed there has to be changed here too. Texts and frames are left alone.
void FlowBlockChromeLayer::refreshAppearance()
{
    for (int i = 0; i < int(m_lanes.size()); ++i) {
        LaneChrome &lane = m_lanes[size_t(i)];
        lane.separator.background =
            m_isCalendar ? QColor(Qt::transparent) : resolvedForDrawing(i == 1 ? C::hairline() : C::hairlineSoft());
        lane.separator.borderColor = resolvedForDrawing(C::hairlineSoft());
        lane.name.background = m_todayLane == i ? resolvedForDrawing(C::regionHoverFill()) : QColor(Qt::transparent);
        lane.name.textColor = resolvedForDrawing(i >= 1 ? C::textPrimary() : C::textTertiary());
        lane.count.textColor = resolvedForDrawing(C::textTertiary());
        lane.overflow.textColor = resolvedForDrawing(C::textSecondary());
        lane.hover.background = resolvedForDrawing(C::regionHoverFill());
        lane.hover.borderColor = resolvedForDrawing(C::accent());
        // A stage's own colour is reused as stored, and only the fallback is resolved again. The
        // bounds check leaves the dots of lanes without a stage entry unchanged.
        if (i >= 1 && i < m_lastStageColors.size())
            lane.dot.background = m_lastStageColors[i].value_or(resolvedForDrawing(C::textTertiary()));
    }
}

void FlowBlockChromeLayer::paintContent(QPainter &painter) const
{
    // Lane by lane, each in the order hover, separator, dot, name, count, overflow.
    for (const LaneChrome &lane : m_lanes) {
        // Later parts cover earlier ones, so the hover fill has to come first or it would lie over
        // the lane's name and count.
        for (const LayerPart *part : {&lane.hover, &lane.separator, &lane.dot, &lane.name, &lane.count,
                                      &lane.overflow})
            part->paint(painter, measurer());
    }
}

} // namespace zelvo
