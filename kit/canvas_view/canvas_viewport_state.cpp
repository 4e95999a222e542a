/*
 * Keeps the canvas viewport as one scale and one translation and answers the geometry questions
 * that follow from them, without touching an item or widget. Setting, panning and a zoom that
 * changes the scale all go through cancelTransition, which takes a new generation. beginTransition
 * hands that number out, and finishTransition acts on it just while it is still current.
 * revealTarget and centeredOn return a viewport and leave the state as it is, so the caller has to
 * apply the result.
 */
#include "kit/canvas_view/canvas_viewport_state.h"

#include "kit/canvas_model/finite_coordinates.h"
#include "kit/canvas_model/half_open_rect.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

double finiteOrZero(double value)
{
    return std::isfinite(value) ? value : 0;
}

bool hasPositiveSize(const QRectF &rect)
{
    return rect.width() > 0 && rect.height() > 0;
}

QRectF grown(const QRectF &rect, double dx, double dy)
{
    return rect.adjusted(-dx, -dy, dx, dy);
}

} // namespace

double CanvasViewportState::clampScale(double scale)
{
    // A NaN fails both comparisons below and would come out unchanged, and the assertion is gone
    // in release builds, so setViewport and zoom test for finite values first.
    Q_ASSERT(std::isfinite(scale));
    if (scale <= minimumScale)
        scale = minimumScale;
    if (scale > maximumScale)
        scale = maximumScale;
    return scale;
}

QTransform CanvasViewportState::contentTransform() const
{
    // QTransform applies the last call first, so a point is scaled and then moved: with scale 2
    // and translation (10, 0), canvas x 5 lands at 20, as in toView.
    return QTransform().translate(m_translation.x(), m_translation.y()).scale(m_scale, m_scale);
}

void CanvasViewportState::setViewport(const CanvasViewport &viewport)
{
    cancelTransition();
    if (std::isfinite(viewport.scale))
        m_scale = clampScale(viewport.scale);
    m_translation = QPointF(finiteOrZero(viewport.x), finiteOrZero(viewport.y));
}

bool CanvasViewportState::zoom(double scale, QPointF viewPoint)
{
    if (!std::isfinite(scale) || !std::isfinite(viewPoint.x()) || !std::isfinite(viewPoint.y()))
        return false;
    const double z = clampScale(scale);
    // Returns before cancelTransition, so a zoom held at a limit (asking for 5 at scale 4) leaves
    // a running transition alone.
    if (z == m_scale)
        return false;
    cancelTransition();
    const double ratio = z / m_scale;
    // Solves toView for the translation that leaves viewPoint in place. From scale 1 and
    // translation 0, zooming to 2 about view x 100 gives 100 - 100 * 2 = -100, and canvas x 100
    // still shows at 200 - 100 = 100.
    m_translation = finitePoint(viewPoint - (viewPoint - m_translation) * ratio);
    m_scale = z;
    return true;
}

void CanvasViewportState::pan(QPointF delta)
{
    cancelTransition();
    m_translation = QPointF(clampedSum(m_translation.x(), finiteOrZero(delta.x())),
                            clampedSum(m_translation.y(), finiteOrZero(delta.y())));
}

QPointF CanvasViewportState::toView(QPointF canvasPoint) const
{
    return canvasPoint * m_scale + m_translation;
}

QPointF CanvasViewportState::toCanvas(QPointF viewPoint) const
{
    return (viewPoint - m_translation) / m_scale;
}

QRectF CanvasViewportState::visibleCanvasRect(const QRectF &bounds) const
{
    const double x = (bounds.left() - m_translation.x()) / m_scale;
    const double y = (bounds.top() - m_translation.y()) / m_scale;
    return QRectF(x, y, (bounds.right() - m_translation.x()) / m_scale - x,
                  (bounds.bottom() - m_translation.y()) / m_scale - y);
}

void CanvasViewportState::cancelTransition()
{
    ++m_transitionGeneration;
    m_transitionStartRect.reset();
}

quint64 CanvasViewportState::beginTransition(const CanvasViewport &target, std::optional<QRectF> startRect)
{
    // setViewport clears the start rectangle and takes the new generation, so the rectangle must
    // be stored after it.
    setViewport(target);
    m_transitionStartRect = startRect;
    return m_transitionGeneration;
}

void CanvasViewportState::finishTransition(quint64 generation)
{
    if (generation == m_transitionGeneration)
        m_transitionStartRect.reset();
}

QRectF CanvasViewportState::cullingRect(const QRectF &bounds) const
{
    QRectF rect = visibleCanvasRect(bounds);
    // While the content travels, cards at the place it left can still be on screen; the union
    // keeps them attached until the transition finishes or is cancelled.
    if (m_transitionStartRect)
        rect = rect.united(*m_transitionStartRect);
    return grown(rect, cullPaddingX, cullPaddingY);
}

CanvasViewport CanvasViewportState::centeredOn(QPointF canvasPoint, const QRectF &revealArea) const
{
    const QPointF c = revealArea.center();
    return {c.x() - canvasPoint.x() * m_scale, c.y() - canvasPoint.y() * m_scale, m_scale};
}

std::optional<CanvasViewport> CanvasViewportState::revealTarget(const QRectF &rect, const QList<QRectF> &focus,
                                                                double padding, const QRectF &bounds,
                                                                const QRectF &revealArea) const
{
    const QRectF g = grown(rect, padding, padding);
    if (!hasPositiveSize(bounds))
        return centeredOn(g.center(), revealArea);
    if (visibleCanvasRect(bounds).contains(g))
        return std::nullopt;

    // Never zooms in.
    const double s = std::max(minimumScale, std::min({bounds.width() / std::max(g.width(), 1.0),
                                                      bounds.height() / std::max(g.height(), 1.0), m_scale}));
    // Half the view in canvas points at the new scale: a view 800 wide and a grown rectangle 1600
    // wide give s = 0.5 and hw = 800.
    const double hw = bounds.width() / s / 2;
    const double hh = bounds.height() / s / 2;
    QPointF c = g.center();
    if (!focus.isEmpty()) {
        // The last focus rectangle is the fallback when none fits; the loop replaces it with the
        // first that does.
        QRectF f = grown(focus.last(), padding, padding);
        for (const QRectF &candidate : focus) {
            const QRectF padded = grown(candidate, padding, padding);
            if (padded.width() <= 2 * hw && padded.height() <= 2 * hh) {
                f = padded;
                break;
            }
        }
        // Keeps f on screen: clamped into the range when there is one, its middle when f is wider than the view.
        const auto keep = [](double value, double low, double high) {
            // With hw 400 and f from 900 to 1000 the centre may range from 600 to 1300; a centre
            // of 500 becomes 600, which puts f's right edge on the view's right edge.
            return low <= high ? std::clamp(value, low, high) : (low + high) / 2;
        };
        c.setX(keep(c.x(), f.right() - hw, f.left() + hw));
        c.setY(keep(c.y(), f.bottom() - hh, f.top() + hh));
    }
    return CanvasViewport{bounds.center().x() - s * c.x(), bounds.center().y() - s * c.y(), s};
}

bool CanvasViewportState::isCanvasPointVisible(QPointF canvasPoint, double margin, const QRectF &bounds,
                                               const std::optional<QRectF> &revealAreaOverride,
                                               const std::optional<QRectF> &searchOcclusion) const
{
    const QRectF inner = visibleCanvasRect(bounds).adjusted(margin, margin, -margin, -margin);
    // A margin of more than half the view turns inner inside out, so its size is tested as well.
    if (!halfOpenContains(inner, canvasPoint) || inner.width() <= 0 || inner.height() <= 0)
        return false;
    if (!revealAreaOverride)
        return true;
    // While a reveal area is set, the point counts as shown only inside it: what lies outside sits under the
    // floating controls (the space capsule, the rail, the search results) that the area keeps clear of.
    const double side = std::max(2 * margin * m_scale, 1.0);
    // The margin is in canvas points and the areas are in view coordinates, hence the factor
    // m_scale: margin 81 at scale 0.5 gives a square of side 81 that starts 40.5 left of and above
    // the point. With margin 0 the side is still 1.
    const QPointF corner = toView(canvasPoint) - QPointF(margin * m_scale, margin * m_scale);
    const QRectF square(corner, QSizeF(side, side));
    const QRectF area = revealAreaOverride->normalized();
    if (square.left() < area.left() || square.top() < area.top() || square.right() > area.right()
        || square.bottom() > area.bottom())
        return false;
    return !searchOcclusion || !halfOpenIntersects(square, *searchOcclusion);
}

std::optional<QRectF> CanvasViewportState::dotGridFrame(const QRectF &bounds) const
{
    if (!hasPositiveSize(bounds))
        return std::nullopt;
    // With translation x -100, scale 1 and a right edge of 800, x0 is floor(4.17) * 24 = 96 and
    // the width is 34 * 24 + 24 = 840, so the frame ends at 936, past the last visible canvas x of
    // 900.
    const double x0 = std::floor(-m_translation.x() / m_scale / dotSpacing) * dotSpacing;
    const double y0 = std::floor(-m_translation.y() / m_scale / dotSpacing) * dotSpacing;
    const double width =
        std::ceil(((bounds.right() - m_translation.x()) / m_scale - x0) / dotSpacing) * dotSpacing + dotSpacing;
    const double height =
        std::ceil(((bounds.bottom() - m_translation.y()) / m_scale - y0) / dotSpacing) * dotSpacing + dotSpacing;
    return QRectF(x0, y0, width, height);
}

QPointF CanvasViewportState::wheelPanDelta(QPoint pixelDelta, QPoint angleDelta, int scrollLines)
{
    if (!pixelDelta.isNull())
        return QPointF(pixelDelta);
    // One notch of 120 at 3 lines gives 120 * (3 * 20 / 120) = 60 points; a negative line count
    // scrolls nothing.
    return QPointF(angleDelta) * (double(std::max(scrollLines, 0)) * wheelLinePoints / wheelNotchAngle);
}

QPointF CanvasViewportState::wheelZoomDelta(QPoint pixelDelta, QPoint angleDelta)
{
    if (!pixelDelta.isNull())
        return QPointF(pixelDelta);
    return QPointF(angleDelta) * (wheelZoomNotchDelta / wheelNotchAngle);
}

double CanvasViewportState::wheelZoomFactor(double verticalDelta)
{
    // One notch counts as 10 and gives 1.1, the opposite notch 0.9, so a step in and a step out
    // end at 0.99 of the old scale.
    return 1 + 0.01 * verticalDelta;
}

} // namespace zelvo
