#pragma once

#include "kit/canvas_model/flow_block_layout.h"
#include "kit/canvas_view/part_layer.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_day.h"

#include <QColor>
#include <QList>

#include <optional>
#include <vector>

namespace zelvo {

/// The lane chrome of an expanded flow block, in block-local coordinates: per lane a header with the stage's colour
/// dot, name and item count, a hairline between lanes and a hidden drop highlight. With calendar settings the lanes
/// are outlined day boxes with a today mark and "查看全部" on full month days.
class FlowBlockChromeLayer final : public PartLayer
{
public:
    struct LaneChrome
    {
        LayerPart dot;
        LayerPart name;
        LayerPart count;
        LayerPart separator;
        LayerPart overflow;
        LayerPart hover;
        /// Which lane object this is: kept lanes keep their serial across applies.
        int serial = 0;
    };

    explicit FlowBlockChromeLayer(std::shared_ptr<const TextMeasurer> measurer = nullptr);

    /// Rebuilds the lanes from the block's layout result, its configuration and its canvas origin. Lanes beyond the
    /// configuration's stages (outside the precondition) are drawn without a name.
    void apply(const FlowBlockLayout::Result &result, const BlockConfig &config, QPointF blockOrigin);
    /// As above with "today" given.
    void apply(const FlowBlockLayout::Result &result, const BlockConfig &config, QPointF blockOrigin,
               const CalendarDay &today);
    void setHighlightedLane(std::optional<int> lane);
    void refreshAppearance();

    bool isCalendar() const { return m_isCalendar; }
    std::optional<int> todayLane() const { return m_todayLane; }
    std::optional<int> highlightedLane() const { return m_highlightedLane; }
    const std::vector<LaneChrome> &lanes() const { return m_lanes; }
    const QList<std::optional<QColor>> &lastStageColors() const { return m_lastStageColors; }

protected:
    void paintContent(QPainter &painter) const override;

private:
    LaneChrome makeLane();

    bool m_isCalendar = false;
    std::optional<int> m_todayLane;
    std::vector<LaneChrome> m_lanes;
    std::optional<int> m_highlightedLane;
    QList<std::optional<QColor>> m_lastStageColors;
    int m_nextSerial = 1;
};

} // namespace zelvo
