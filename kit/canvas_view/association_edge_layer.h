#pragma once

#include "kit/canvas_view/layer.h"
#include "kit/database/association_record.h"
#include "kit/vocabulary/appearance.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

class QPainter;

namespace zelvo {

class TextMeasurer;

/// One link between two cards: a gently bowed cubic curve from border to border, an optional arrowhead and an
/// optional label chip at the middle. Paths are kept in canvas coordinates; the layer is placed over their bounding
/// box and paints them shifted back, so they land on the cards. Also keeps the outline and chip frame the edge hit
/// test reads.
class AssociationEdgeLayer final : public Layer
{
public:
    enum class LineStyle { Manual, Asserted };

    AssociationEdgeLayer(QString associationId, LineStyle lineStyle, AnimationDriver *driver = nullptr,
                         std::shared_ptr<const TextMeasurer> measurer = nullptr);

    const QString &associationId() const { return m_associationId; }
    LineStyle lineStyle() const { return m_lineStyle; }

    /// Routes the edge between two card frames (canvas coordinates) and styles it; colours resolve in the current
    /// drawing look.
    void update(const QRectF &fromRect, const QRectF &toRect, const std::optional<QString> &label,
                AssociationRecord::Direction direction, bool dimmed, bool selected);

    /// Where the ray from the rectangle's centre toward `point` crosses its border.
    static QPointF anchor(const QRectF &rect, QPointF point);
    /// The two control points of the bowed curve from `from` to `to`.
    static std::pair<QPointF, QPointF> bezierControls(QPointF from, QPointF to);
    /// The filled arrowhead with its tip at `tip`, pointing away from `back`.
    static QPainterPath arrowPath(QPointF tip, QPointF back);

    // The last update, for drawing, hit tests and tests.
    const QPainterPath &linePath() const { return m_linePath; }
    const std::optional<QPainterPath> &arrow() const { return m_arrow; }
    QColor lineColor() const { return m_lineColor; }
    qreal lineWidth() const { return m_lineWidth; }
    bool dashed() const { return m_lineStyle == LineStyle::Asserted; }
    /// The curve stroked 10 wide with round caps and joins; manual edges only, after the first update.
    const std::optional<QPainterPath> &hitTestPath() const { return m_hitTestPath; }
    const std::optional<QRectF> &labelFrame() const { return m_labelFrame; }
    const QString &labelText() const { return m_labelText; }
    QColor labelForeground() const { return m_labelForeground; }
    /// Whether the point lies on the outline (winding rule) or the chip.
    bool contains(QPointF canvasPoint) const;

    void paint(QPainter &painter) const;

private:
    QString m_associationId;
    LineStyle m_lineStyle;
    std::shared_ptr<const TextMeasurer> m_measurer;
    QPainterPath m_linePath;
    std::optional<QPainterPath> m_arrow;
    QColor m_lineColor;
    qreal m_lineWidth = 1.5;
    std::optional<QPainterPath> m_hitTestPath;
    std::optional<QRectF> m_labelFrame;
    QString m_labelText;
    QColor m_labelForeground, m_labelBackground, m_labelBorder;

    /// What the last update was given, and the look it resolved its colours in.
    struct Route
    {
        QRectF fromRect;
        QRectF toRect;
        std::optional<QString> label;
        AssociationRecord::Direction direction;
        bool dimmed;
        bool selected;
        Appearance appearance;
        friend bool operator==(const Route &, const Route &) = default;
    };
    std::optional<Route> m_route;
};

} // namespace zelvo
