#pragma once

#include "kit/canvas_view/part_layer.h"
#include "kit/database/calendar_block_configuration.h"

#include <QList>

#include <array>
#include <optional>

namespace zelvo {

/// The navigation row at the top of an expanded calendar block: previous and next arrows, the view's title, "今天"
/// and the "周"/"月" switch, right-aligned.
class CalendarBlockHeaderLayer final : public PartLayer
{
public:
    explicit CalendarBlockHeaderLayer(std::shared_ptr<const TextMeasurer> measurer = nullptr);

    /// The six control frames for a block `width` wide: previous, title, next, today, week, month.
    static QList<QRectF> frames(double width);

    void apply(const CalendarBlockConfiguration &config);

    const std::optional<CalendarBlockConfiguration> &config() const { return m_config; }
    const std::array<LayerPart, 6> &texts() const { return m_texts; }
    const std::array<LayerPart, 6> &plates() const { return m_plates; }
    const std::array<LayerPart, 2> &icons() const { return m_icons; }

protected:
    void paintContent(QPainter &painter) const override;

private:
    std::array<LayerPart, 6> m_texts;
    std::array<LayerPart, 6> m_plates;
    std::array<LayerPart, 2> m_icons;
    std::optional<CalendarBlockConfiguration> m_config;
};

} // namespace zelvo
