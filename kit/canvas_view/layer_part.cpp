/*
 * Paints one rectangular piece of a layer from plain values and builds its corner shape. `paint()`
 * works from one translated frame: its outline fills the background and clips the image, a second
 * outline, inset by half the line width, carries the border, and text comes last. The painter's
 * state is saved before the first change and restored at the end. The text recorder belongs to no
 * part: it is one function for the whole process, told of each text just before it is drawn.
 */
#include "kit/canvas_view/layer_part.h"

#include "kit/canvas_view/banded_painting.h"
#include "kit/canvas_view/text_measurer.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace zelvo {

namespace {

std::function<void(const QRectF &)> &textRecorder()
{
    static std::function<void(const QRectF &)> recorder;
    return recorder;
}

} // namespace

void LayerPart::setTextRecorder(std::function<void(const QRectF &)> recorder)
{
    textRecorder() = std::move(recorder);
}

// `mapRect` gives the upright box around the mapped corners, so under a rotated painter the
// reported rectangle can be larger than the text's frame.
void LayerPart::recordText(const QPainter &painter, const QRectF &rect)
{
    if (textRecorder())
        textRecorder()(painter.worldTransform().mapRect(rect));
}

bool LayerPart::recordsText()
{
    return bool(textRecorder());
}

QPainterPath LayerPart::outline(const QRectF &rect) const
{
    QPainterPath path;
    // Capped at half the shorter side so that neighbouring arcs never overlap: a 40 by 20
    // rectangle with radius 14 gets min(14, 10) = 10.
    const qreal r = qMin(cornerRadius, qMin(rect.width(), rect.height()) / 2);
    if (r <= 0) {
        path.addRect(rect);
        return path;
    }
    if (!topCornersOnly && !bottomCornersOnly) {
        path.addRoundedRect(rect, r, r);
        return path;
    }
    // Round two corners, drawn directly: joining a rounded rectangle with a square half is a path operation that
    // costs more than the rest of a card's paint.
    const qreal d = 2 * r;
    // The top wins when both flags are set. Angles run counterclockwise from three o'clock, so 180
    // with a sweep of -90 goes from the left edge up to the top, starting exactly where the line
    // before it ended.
    if (topCornersOnly) {
        path.moveTo(rect.left(), rect.bottom());
        path.lineTo(rect.left(), rect.top() + r);
        path.arcTo(QRectF(rect.left(), rect.top(), d, d), 180, -90);
        path.lineTo(rect.right() - r, rect.top());
        path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 90, -90);
        path.lineTo(rect.right(), rect.bottom());
    } else {
        path.moveTo(rect.left(), rect.top());
        path.lineTo(rect.right(), rect.top());
        path.lineTo(rect.right(), rect.bottom() - r);
        path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 0, -90);
        path.lineTo(rect.left() + r, rect.bottom());
        path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 270, -90);
    }
    path.closeSubpath();
    return path;
}

void LayerPart::paint(QPainter &painter, const TextMeasurer &measurer, QPointF origin) const
{
    if (!visible() || opacity <= 0 || frame.width() <= 0 || frame.height() <= 0)
        return;
    const QRectF rect = frame.translated(origin);
    painter.save();
    // Multiplied, not replaced, so an owner's fade carries through: 0.5 on the painter and 0.5
    // here draw at 0.25.
    painter.setOpacity(painter.opacity() * opacity);
    const QPainterPath shape = outline(rect);
    if (background.alpha() > 0) {
        const bool rounded = !topCornersOnly && !bottomCornersOnly && cornerRadius > 0;
        const qreal r = qMin(cornerRadius, qMin(rect.width(), rect.height()) / 2);
        if (!rounded || !fillRoundedInBands(painter, shape, rect, r, background))
            painter.fillPath(shape, background);
    }
    if (image && !image->isNull()) {
        painter.save();
        painter.setClipPath(shape, Qt::IntersectClip);
        const QSizeF imageSize = image->deviceIndependentSize();
        QRectF target = rect;
        if (gravity == ImageGravity::Center) {
            target = QRectF(QPointF(), imageSize);
            target.moveCenter(rect.center());
        } else if (!imageSize.isEmpty()) {
            // A 200 by 100 image in a 100 by 100 part becomes 100 by 50 when kept inside, or stays
            // 200 by 100 when expanding, where the clip cuts 50 from each side.
            const QSizeF scaled = imageSize.scaled(rect.size(), gravity == ImageGravity::ResizeAspect
                                                                     ? Qt::KeepAspectRatio
                                                                     : Qt::KeepAspectRatioByExpanding);
            target = QRectF(QPointF(), scaled);
            target.moveCenter(rect.center());
            if (gravity == ImageGravity::ResizeAspectFillTop)
                target.moveTop(rect.top());
        }
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *image);
        painter.restore();
    }
    if (borderWidth > 0 && borderColor.alpha() > 0) {
        // A stroke lies half on each side of its path, so a border of 2 runs along an outline
        // inset by 1, with radius 8 reduced to 7, and its outer edge meets the frame.
        const qreal inset = borderWidth / 2;
        const QRectF inner = rect.adjusted(inset, inset, -inset, -inset);
        LayerPart copy;
        copy.cornerRadius = qMax(0.0, cornerRadius - inset);
        copy.topCornersOnly = topCornersOnly;
        copy.bottomCornersOnly = bottomCornersOnly;
        painter.setPen(QPen(borderColor, borderWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(copy.outline(inner));
    }
    if (!text.isEmpty() && textColor.alpha() > 0) {
        // Wrapped text is not elided, so this clip is what cuts lines that do not fit the height.
        painter.setClipRect(rect, Qt::IntersectClip);
        recordText(painter, rect);
        painter.setFont(font);
        painter.setPen(textColor);
        if (wraps) {
            QTextOption option(alignment);
            option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
            painter.drawText(rect, text, option);
        } else {
            painter.drawText(rect, int(alignment) | Qt::TextSingleLine,
                             measurer.elided(text, font, elide, rect.width()));
        }
    }
    painter.restore();
}

} // namespace zelvo
