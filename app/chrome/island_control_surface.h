#pragma once

#include "kit/vocabulary/appearance.h"

#include <QColor>
#include <QSizeF>

#include <optional>

class QEvent;
class QPainter;
class QRectF;

namespace zelvo {

/// The shared look of every square control of an island: the symbol's colour by state, a frame of at least
/// 28 x 28, and a rounded fill (radius 9) for the on and hovered states. Disabled wins over on for the colour; an on
/// control keeps its fill while disabled; a disabled control shows no hover fill. The whole frame takes clicks.
struct IslandControlSurface
{
    bool active = false;
    bool hovering = false;
    bool disabled = false;
    /// Added left and right of the content.
    qreal horizontalPadding = 0;

    static constexpr qreal minimumSide = 28;
    static constexpr qreal cornerRadius = 9;
    /// How much of its colour a disabled control's symbol keeps: the tertiary text alone is hardly lighter than
    /// the secondary, and a control that refuses clicks must read as off at a glance, as the platform's do.
    static constexpr qreal disabledOpacity = 0.4;

    /// Tertiary (faded) when disabled, else the accent when on, else secondary.
    QColor foreground(Appearance appearance) const;
    /// The state fill when on, the region fill when hovered and enabled, else none.
    std::optional<QColor> fill(Appearance appearance) const;
    /// The frame around content of that size: the content and the padding, at least 28 x 28.
    QSizeF frameSize(const QSizeF &content) const;
    /// Paints the fill (if any) over the frame.
    void paintBackground(QPainter &painter, const QRectF &frame, Appearance appearance) const;

    /// Follows the pointer entering and leaving a control: sets `hovering` from an enter or leave event and
    /// answers whether it changed (the control then repaints).
    static bool followHover(const QEvent &event, bool &hovering);

    friend bool operator==(const IslandControlSurface &, const IslandControlSurface &) = default;
};

} // namespace zelvo
