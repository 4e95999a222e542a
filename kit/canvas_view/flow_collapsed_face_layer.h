#pragma once

#include "kit/canvas_view/part_layer.h"

#include <QColor>
#include <QList>

#include <array>
#include <optional>
#include <vector>

namespace zelvo {

/// The face of a collapsed block: one column per lane with a coloured dot and up to three bars standing for the
/// lane's items (a faded third bar for more than three); in calendar mode no dots and three horizontal rules.
class FlowCollapsedFaceLayer final : public PartLayer
{
public:
    struct Column
    {
        LayerPart dot;
        std::array<LayerPart, 3> bars;
        LayerPart separator;
    };

    explicit FlowCollapsedFaceLayer(std::shared_ptr<const TextMeasurer> measurer = nullptr);

    void apply(const QList<int> &laneCounts, const QList<std::optional<QColor>> &stageColors, bool calendarMode);
    void applyColors();
    void relayout();
    void setFrame(const QRectF &frame) override;

    const std::vector<Column> &columns() const { return m_columns; }
    const QList<int> &laneCounts() const { return m_laneCounts; }
    bool calendarMode() const { return m_calendarMode; }
    const std::array<LayerPart, 3> &calendarRows() const { return m_calendarRows; }

protected:
    void paintContent(QPainter &painter) const override;

private:
    std::vector<Column> m_columns;
    QList<int> m_laneCounts;
    bool m_calendarMode = false;
    std::array<LayerPart, 3> m_calendarRows;
    QList<std::optional<QColor>> m_stageColors;
};

} // namespace zelvo
