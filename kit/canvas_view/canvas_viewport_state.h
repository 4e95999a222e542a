#pragma once

#include "kit/canvas_model/canvas_viewport.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QTransform>

#include <optional>

namespace zelvo {

/// How a programmatic viewport move was shown.
enum class ViewportTransitionKind { Instant, Animated, ReducedMotion };

/// The viewport of the canvas view as plain numbers: one uniform scale and one translation, so that a canvas point P
/// shows at view point P × scale + translation (y grows downwards). Every scale that enters is clamped to
/// 0.25 … 4, and nothing that is not finite ever gets in: a damaged stored viewport or a NaN magnification would
/// otherwise blank the canvas. Also the pure geometry the view derives from it: visible rectangle, culling
/// rectangle, zoom about a point, reveals and the dot-grid tile.
class CanvasViewportState final
{
public:
    static constexpr double minimumScale = 0.25;
    static constexpr double maximumScale = 4;
    /// The dot lattice's pitch in canvas points.
    static constexpr double dotSpacing = 24;
    /// How far beyond the visible rectangle cards stay attached: one card width and one card height.
    static constexpr double cullPaddingX = 162;
    static constexpr double cullPaddingY = 146;
    /// The margin `centerOnIfOffscreen` uses when the caller names none.
    static constexpr double defaultOffscreenMargin = 81;

    /// ≤ 0.25 gives 0.25, then > 4 gives 4. Expects a finite value.
    static double clampScale(double scale);

    double scale() const { return m_scale; }
    QPointF translation() const { return m_translation; }
    CanvasViewport viewport() const { return {m_translation.x(), m_translation.y(), m_scale}; }
    /// Translated by the translation, then scaled: the content item's transform.
    QTransform contentTransform() const;

    /// Puts a viewport in place. A scale that is not finite keeps the current one; a coordinate that is not finite
    /// becomes 0. Cancels a running transition.
    void setViewport(const CanvasViewport &viewport);

    /// Sets the scale to `scale` (clamped) keeping view point `viewPoint` over the same canvas point. False, with
    /// nothing changed and no transition cancelled, when the clamped scale equals the current one or is not finite.
    bool zoom(double scale, QPointF viewPoint);
    /// Moves the content by a view-coordinate delta (not-finite parts count as 0). Cancels a running transition.
    void pan(QPointF delta);

    QPointF toView(QPointF canvasPoint) const;
    QPointF toCanvas(QPointF viewPoint) const;
    /// The view's bounds in canvas coordinates.
    QRectF visibleCanvasRect(const QRectF &bounds) const;

    // Programmatic transitions. The generation orders viewport changes: every cancel, jump, zoom and transition
    // takes a new one, so the completion of an animated transition acts only while its generation is current.
    quint64 transitionGeneration() const { return m_transitionGeneration; }
    /// The canvas rectangle shown when the running animated transition started.
    std::optional<QRectF> transitionStartRect() const { return m_transitionStartRect; }
    void cancelTransition();
    /// Moves to `target` as a transition: `startRect` is what was on screen, given for an animated one. Returns the
    /// transition's generation.
    quint64 beginTransition(const CanvasViewport &target, std::optional<QRectF> startRect);
    /// The end of the transition of that generation; does nothing when a later change happened.
    void finishTransition(quint64 generation);

    /// The rectangle culling attaches cards in: the visible rectangle joined with the transition's start rectangle,
    /// grown by one card on every side.
    QRectF cullingRect(const QRectF &bounds) const;

    /// The viewport that centres `canvasPoint` in `revealArea` at the current scale.
    CanvasViewport centeredOn(QPointF canvasPoint, const QRectF &revealArea) const;

    /// The viewport that brings `rect` grown by `padding` into view, zooming out (never in) as far as 0.25 and
    /// keeping the first focus rectangle that fits (grown by `padding`) on screen. Nothing when the grown rectangle
    /// is already visible. A view without positive size centres the rectangle in `revealArea`.
    std::optional<CanvasViewport> revealTarget(const QRectF &rect, const QList<QRectF> &focus, double padding,
                                               const QRectF &bounds, const QRectF &revealArea) const;

    /// Whether the canvas point lies in the visible rectangle shrunk by `margin` and, while a reveal area override
    /// is set, with its margin inside that area and outside the view area the search results cover.
    bool isCanvasPointVisible(QPointF canvasPoint, double margin, const QRectF &bounds,
                              const std::optional<QRectF> &revealAreaOverride,
                              const std::optional<QRectF> &searchOcclusion) const;

    /// The dot layer's frame in canvas coordinates: snapped to the 24-point lattice and covering the visible area
    /// with one tile to spare. Nothing for bounds without positive size.
    std::optional<QRectF> dotGridFrame(const QRectF &bounds) const;

    /// Angle units of one wheel notch (eighths of a degree).
    static constexpr double wheelNotchAngle = 120;
    /// Points of one scrolled line.
    static constexpr double wheelLinePoints = 20;
    /// The vertical delta a zooming wheel notch counts as (a tenth more or less scale).
    static constexpr double wheelZoomNotchDelta = 10;
    /// A wheel event's pan in view points: a touchpad's pixel delta as it comes, else `scrollLines` lines of
    /// `wheelLinePoints` per notch (the platform's lines per notch).
    static QPointF wheelPanDelta(QPoint pixelDelta, QPoint angleDelta, int scrollLines);
    /// A zooming wheel event's delta for `wheelZoomFactor`: the pixel delta as it comes, else `wheelZoomNotchDelta`
    /// per notch.
    static QPointF wheelZoomDelta(QPoint pixelDelta, QPoint angleDelta);
    /// The scale factor of a zooming wheel step (Ctrl held): 1 + 0.01 per point of vertical delta.
    static double wheelZoomFactor(double verticalDelta);

private:
    double m_scale = 1;
    QPointF m_translation{0, 0};
    quint64 m_transitionGeneration = 0;
    std::optional<QRectF> m_transitionStartRect;
};

} // namespace zelvo
