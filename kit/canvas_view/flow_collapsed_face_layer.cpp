/*
 * Shows the lanes of a collapsed block in miniature, holding one set of parts per lane and keeping
 * looks apart from geometry. `apply` stores the counts, colours and mode, matches the number of
 * columns to the counts, then calls `applyColors` for looks and `relayout` for frames. Both read
 * the stored members, so `setFrame` can rerun the geometry alone after a change of size, and
 * `applyColors` can run alone to resolve the colours again. Painting only reads the parts.
 */
#include "kit/canvas_view/flow_collapsed_face_layer.h"

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/vocabulary/design_tokens.h"

#include <QPainter>

namespace zelvo {

namespace C = DesignTokens::Colors;

FlowCollapsedFaceLayer::FlowCollapsedFaceLayer(std::shared_ptr<const TextMeasurer> measurer)
    : PartLayer(std::move(measurer))
{
    m_clipsToBounds = true;
    for (LayerPart &row : m_calendarRows)
        row.hidden = true;
}

void FlowCollapsedFaceLayer::apply(const QList<int> &laneCounts, const QList<std::optional<QColor>> &stageColors,
                                   bool calendarMode)
{
    m_laneCounts = laneCounts;
    m_stageColors = stageColors;
    m_calendarMode = calendarMode;
    while (m_columns.size() < size_t(laneCounts.size())) {
        Column column;
        for (LayerPart &bar : column.bars) {
            bar.cornerRadius = 6;
            bar.hidden = true;
        }
        column.separator.hidden = true;
        column.dot.cornerRadius = 2.5;
        m_columns.push_back(column);
    }
    while (m_columns.size() > size_t(laneCounts.size()))
        m_columns.pop_back();
    applyColors();
    relayout();
}

void FlowCollapsedFaceLayer::applyColors()
{
    for (LayerPart &row : m_calendarRows) {
        row.hidden = !m_calendarMode;
        row.background = resolvedForDrawing(C::hairlineSoft());
    }
    for (int i = 0; i < int(m_columns.size()); ++i) {
        Column &column = m_columns[size_t(i)];
        if (m_calendarMode) {
            column.dot.hidden = true;
        } else if (i >= 1) {
            column.dot.hidden = false;
            // Stage colours are indexed like the lanes, so lane 2 reads entry 2; a short list or
            // an empty entry falls back to the tertiary text colour.
            const std::optional<QColor> color = i < m_stageColors.size() ? m_stageColors[i] : std::nullopt;
            column.dot.background = color.value_or(resolvedForDrawing(C::textTertiary()));
            column.dot.borderWidth = 0;
        } else {
            // The unstaged lane is a ring.
            column.dot.hidden = false;
            column.dot.background = Qt::transparent;
            column.dot.borderColor = resolvedForDrawing(C::textTertiary());
            column.dot.borderWidth = 1;
        }
        column.separator.background = resolvedForDrawing(C::hairlineSoft());
        const int h = i < m_laneCounts.size() ? m_laneCounts[i] : 0;
        const int v = qMin(h, 3);
        // A count of 2 hides the third bar, 3 shows three full bars, and 5 is cut to 3 with the
        // third one faded.
        for (int j = 0; j < 3; ++j) {
            LayerPart &bar = column.bars[size_t(j)];
            bar.background = resolvedForDrawing(C::tpLine());
            bar.hidden = j >= v;
            bar.opacity = j == 2 && h > 3 ? C::flowCollapsedOverflowAlpha : 1.0;
        }
    }
}

void FlowCollapsedFaceLayer::setFrame(const QRectF &frame)
{
    // The size is compared before the base class stores the new frame; afterwards both would be
    // equal and no relayout would follow.
    const bool resized = frame.size() != this->frame().size();
    PartLayer::setFrame(frame);
    if (resized)
        relayout();
}

void FlowCollapsedFaceLayer::relayout()
{
    const double w = frame().width();
    const double h = frame().height();
    // Written as negated tests so that a NaN size is refused too; the earlier frames then stay.
    if (m_columns.empty() || !(w > 0) || !(h > 0))
        return;
    for (int k = 1; k <= 3; ++k)
        m_calendarRows[size_t(k - 1)].frame = QRectF(0, h * k * 0.25, w, 0.5);
    // With a width of 210 and 7 columns, `c` is 30 and `b` is 20, so the bars of the third column
    // run from 65 to 85 and leave 5 on each side.
    const double c = w / double(m_columns.size());
    const double b = qMax(0.0, c - 10);
    for (int j = 0; j < int(m_columns.size()); ++j) {
        Column &column = m_columns[size_t(j)];
        const double x = c * j;
        column.dot.frame = QRectF(x + 5, 5, 5, 5);
        for (int k = 0; k < 3; ++k)
            column.bars[size_t(k)].frame = QRectF(x + 5, 15 + 19 * k, b, 14);
        column.separator.hidden = j == 0;
        column.separator.frame = QRectF(x, 0, 0.5, h);
    }
}

void FlowCollapsedFaceLayer::paintContent(QPainter &painter) const
{
    for (const LayerPart &row : m_calendarRows)
        row.paint(painter, measurer());
    for (const Column &column : m_columns) {
        for (const LayerPart &bar : column.bars)
            bar.paint(painter, measurer());
        column.separator.paint(painter, measurer());
        column.dot.paint(painter, measurer());
    }
}

} // namespace zelvo
