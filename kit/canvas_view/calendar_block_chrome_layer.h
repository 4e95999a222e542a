#pragma once

#include "kit/canvas_model/flow_block_layout.h"
#include "kit/canvas_view/part_layer.h"
#include "kit/database/calendar_block_configuration.h"

#include <QColor>

#include <optional>
#include <tuple>
#include <vector>

namespace zelvo {

/// The body of an expanded calendar block, in block-local coordinates: the left column (tray, earlier and later
/// strips with titles and counts, a hint), the day grid (weekday labels, one cell per visible day with its date,
/// today mark, shading, counts, "查看全部", the focus ring), one hidden drop highlight per lane and a note under the
/// grid. Rebuilt from nothing on every apply.
class CalendarBlockChromeLayer final : public PartLayer
{
public:
    struct Snapshot
    {
        FlowBlockLayout::Result result;
        CalendarBlockConfiguration config;
        QPointF origin;
    };

    explicit CalendarBlockChromeLayer(std::shared_ptr<const TextMeasurer> measurer = nullptr);

    void apply(const FlowBlockLayout::Result &result, const CalendarBlockConfiguration &config, QPointF origin);
    /// As above with "today" given.
    void apply(const FlowBlockLayout::Result &result, const CalendarBlockConfiguration &config, QPointF origin,
               const CalendarDay &today);
    void setHighlightedLane(std::optional<int> lane);

    const std::optional<Snapshot> &snapshot() const { return m_snapshot; }
    std::optional<int> highlighted() const { return m_highlighted; }
    /// Every part, in drawing order.
    const std::vector<LayerPart> &parts() const { return m_parts; }
    /// Indices into `parts()` of the drop highlights, in lane order.
    const std::vector<size_t> &hoverLayers() const { return m_hoverLayers; }

    /// A plain part with that frame and fill, a 0.5 `hairline` border and that corner radius, added above
    /// everything before; returns its index.
    size_t panel(const QRectF &rect, const QColor &fill, qreal radius);

protected:
    void paintContent(QPainter &painter) const override;

private:
    size_t text(const QString &text, const QRectF &frame, const QFont &font, const QColor &color,
                Qt::Alignment alignment, bool wraps = false);

    std::optional<Snapshot> m_snapshot;
    std::vector<LayerPart> m_parts;
    std::vector<size_t> m_hoverLayers;
    std::optional<int> m_highlighted;
};

} // namespace zelvo
