#include "kit/canvas_view/association_edge_layer.h"

#include "kit/canvas_view/appearance_reentry.h"
#include "kit/canvas_view/cubic_halving.h"
#include "kit/canvas_view/text_measurer.h"
#include "kit/vocabulary/design_tokens.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPainterPathStroker>

#include <cmath>
#include <limits>

namespace zelvo {

namespace C = DesignTokens::Colors;

namespace {

/// How often a curve that crosses the view's edge is halved at most: spans of a 1/4096th of an edge a canvas wide.
constexpr int edgeTrimDepth = 12;

/// The line of `path` (moves, lines and cubics) that may show within `area`: stroking a curve costs its whole length,
/// however little of it the view shows.
QPainterPath edgeLayerTrimmedTo(const QPainterPath &path, const QRectF &area)
{
    QPainterPath out;
    QPointF at;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element &element = path.elementAt(i);
        if (element.isMoveTo()) {
            at = element;
        } else if (element.isLineTo()) {
            if (out.isEmpty() || out.currentPosition() != at)
                out.moveTo(at);
            out.lineTo(element);
            at = element;
        } else if (element.isCurveTo() && i + 2 < path.elementCount()) {
            const CubicPoints cubic{at, path.elementAt(i), path.elementAt(i + 1), path.elementAt(i + 2)};
            // Consecutive spans continue one subpath.
            forEachCubicSpanWithin(cubic, area, std::numeric_limits<qreal>::infinity(), edgeTrimDepth,
                                   [&out](const CubicPoints &span) {
                                       if (out.isEmpty() || out.currentPosition() != span[0])
                                           out.moveTo(span[0]);
                                       out.cubicTo(span[1], span[2], span[3]);
                                   });
            at = cubic[3];
            i += 2;
        }
    }
    return out;
}

} // namespace

AssociationEdgeLayer::AssociationEdgeLayer(QString associationId, LineStyle lineStyle, AnimationDriver *driver,
                                           std::shared_ptr<const TextMeasurer> measurer)
    : Layer(driver),
      m_associationId(std::move(associationId)),
      m_lineStyle(lineStyle),
      m_measurer(measurer ? std::move(measurer) : TextMeasurer::fontMetrics())
{
}

QPointF AssociationEdgeLayer::anchor(const QRectF &rect, QPointF point)
{
    const QPointF c = rect.center();
    const double dx = point.x() - c.x();
    const double dy = point.y() - c.y();
    if (dx == 0 && dy == 0)
        return c;
    const double tx = dx != 0 ? std::abs(rect.width() * 0.5 / dx) : std::numeric_limits<double>::max();
    const double ty = dy != 0 ? std::abs(rect.height() * 0.5 / dy) : std::numeric_limits<double>::max();
    const double t = std::min(tx, ty);
    return QPointF(c.x() + dx * t, c.y() + dy * t);
}

std::pair<QPointF, QPointF> AssociationEdgeLayer::bezierControls(QPointF from, QPointF to)
{
    const QPointF d = to - from;
    double len = std::hypot(d.x(), d.y());
    double bend;
    if (len <= 0.001) {
        len = 0.001;
        bend = 0.0001;
    } else {
        bend = std::min(len * 0.1, 28.0);
    }
    // With y pointing down the normal lies to the right of travel: a left-to-right edge sags.
    const QPointF n(-d.y() / len, d.x() / len);
    return {from + 0.25 * d + bend * n, from + 0.75 * d + bend * n};
}

QPainterPath AssociationEdgeLayer::arrowPath(QPointF tip, QPointF back)
{
    const QPointF v = tip - back;
    double len = std::hypot(v.x(), v.y());
    if (len <= 0.001)
        len = 0.001;
    const QPointF u = v / len;
    const QPointF base = tip - 7 * u;
    const double w = 7 * 0.55;
    QPainterPath path(tip);
    path.lineTo(base.x() - u.y() * w, base.y() + u.x() * w);
    path.lineTo(base.x() + u.y() * w, base.y() - u.x() * w);
    path.closeSubpath();
    return path;
}

void AssociationEdgeLayer::update(const QRectF &fromRect, const QRectF &toRect, const std::optional<QString> &label,
                                  AssociationRecord::Direction direction, bool dimmed, bool selected)
{
    // Every selection change routes each edge it shows again: the same route keeps the paths and the drawn line.
    Route route{fromRect, toRect, label, direction, dimmed, selected, currentDrawingAppearance()};
    if (m_route == route)
        return;
    m_route = std::move(route);
    const QPointF from = anchor(fromRect, toRect.center());
    const QPointF to = anchor(toRect, fromRect.center());
    const auto [c1, c2] = bezierControls(from, to);
    QPainterPath path(from);
    path.cubicTo(c1, c2, to);
    m_linePath = path;

    const bool manual = m_lineStyle == LineStyle::Manual;
    QColor colour;
    if (manual && (selected || !dimmed)) {
        colour = resolvedForDrawing(C::accent());
    } else if (dimmed) {
        colour = resolvedForDrawing(C::statusMissing());
        colour.setAlphaF(0.5);
    } else {
        colour = resolvedForDrawing(C::textSecondary());
    }
    m_lineColor = colour;
    m_lineWidth = selected ? 2 : 1.5;

    m_arrow.reset();
    m_hitTestPath.reset();
    if (manual) {
        QPainterPathStroker stroker;
        stroker.setWidth(10);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setMiterLimit(2);
        QPainterPath outline = stroker.createStroke(path);
        outline.setFillRule(Qt::WindingFill);
        m_hitTestPath = outline;
        if (direction == AssociationRecord::Direction::Forward)
            m_arrow = arrowPath(to, c2);
        else if (direction == AssociationRecord::Direction::Backward)
            m_arrow = arrowPath(from, c1);
    }

    m_labelFrame.reset();
    m_labelText.clear();
    if (manual && label && !label->isEmpty()) {
        m_labelText = *label;
        m_labelBackground = resolvedForDrawing(C::panelBackground());
        m_labelBorder = resolvedForDrawing(C::hairline());
        m_labelForeground = resolvedForDrawing(dimmed ? C::textTertiary() : C::textSecondary());
        const QSizeF text = m_measurer->size(*label, DesignTokens::Fonts::chipLabel());
        const QSizeF chip(std::ceil(text.width()) + 12, std::ceil(text.height()) + 5);
        const QPointF middle = 0.125 * from + 0.375 * c1 + 0.375 * c2 + 0.125 * to;
        m_labelFrame = QRectF(middle - QPointF(chip.width() / 2, chip.height() / 2), chip);
    }

    // The layer sits over what it draws; its paths stay in canvas coordinates.
    QRectF extent = path.controlPointRect();
    if (m_arrow)
        extent |= m_arrow->boundingRect();
    if (m_labelFrame)
        extent |= *m_labelFrame;
    setFrame(extent.adjusted(-2, -2, 2, 2));
    markContentChanged();
}

bool AssociationEdgeLayer::contains(QPointF canvasPoint) const
{
    if (m_labelFrame && m_labelFrame->contains(canvasPoint))
        return true;
    return m_hitTestPath && m_hitTestPath->contains(canvasPoint);
}

void AssociationEdgeLayer::paint(QPainter &painter) const
{
    if (m_linePath.isEmpty())
        return;
    painter.save();
    painter.translate(-position());
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(m_lineColor, m_lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (dashed())
        pen.setDashPattern({2.5 / m_lineWidth, 3 / m_lineWidth});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A long solid line is drawn only where the view may show it: the spans cut off lie beyond its edge by more than
    // the line's round cap, so what shows is the same line. A dash pattern would restart at each span: dashed lines
    // are drawn whole.
    const QRectF line = m_linePath.controlPointRect();
    // The device in the painter's world coordinates (a widget's size is in them; an image's pixels are as many or
    // more).
    const QPaintDevice *device = painter.device();
    const QRectF shown = device && painter.worldTransform().isInvertible()
                             ? painter.worldTransform().inverted().mapRect(QRectF(0, 0, device->width(), device->height()))
                             : QRectF();
    const qreal reach = 2 * m_lineWidth + 2;
    const QRectF area = (painter.hasClipping() ? shown.intersected(painter.clipBoundingRect()) : shown)
                            .adjusted(-reach, -reach, reach, reach);
    // Where the device or its place is unknown, the whole line.
    if (!dashed() && !shown.isEmpty() && !area.contains(line))
        painter.drawPath(edgeLayerTrimmedTo(m_linePath, area));
    else
        painter.drawPath(m_linePath);
    if (m_arrow)
        painter.fillPath(*m_arrow, m_lineColor);
    if (m_labelFrame) {
        QPainterPath chip;
        chip.addRoundedRect(*m_labelFrame, 6, 6);
        painter.fillPath(chip, m_labelBackground);
        painter.setPen(QPen(m_labelBorder, 0.5));
        painter.drawPath(chip);
        painter.setPen(m_labelForeground);
        painter.setFont(DesignTokens::Fonts::chipLabel());
        // User text is drawn as plain text.
        painter.drawText(*m_labelFrame, Qt::AlignCenter | Qt::TextSingleLine, m_labelText);
    }
    painter.restore();
}

} // namespace zelvo
