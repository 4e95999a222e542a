#pragma once

#include "kit/canvas_view/layer_part.h"

#include <QColor>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QRect>

namespace zelvo::testing_canvas_view {

/// The view drawn into an image the way a frame of the screen is drawn.
inline QImage viewFrame(QGraphicsView &view)
{
    QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    view.render(&painter, QRectF(image.rect()), image.rect());
    return image;
}

/// The same frame painted directly, without faces (recording text rectangles turns faces off).
inline QImage directViewFrame(QGraphicsView &view)
{
    LayerPart::setTextRecorder([](const QRectF &) {});
    const QImage image = viewFrame(view);
    LayerPart::setTextRecorder(nullptr);
    return image;
}

/// The share of pixels in `area` whose colour differs by more than a rounding step.
inline double differingShare(const QImage &a, const QImage &b, const QRect &area)
{
    int differing = 0;
    int total = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (!a.rect().contains(x, y))
                continue;
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            ++total;
            differing += qAbs(p.red() - q.red()) > 8 || qAbs(p.green() - q.green()) > 8
                         || qAbs(p.blue() - q.blue()) > 8;
        }
    }
    return total ? double(differing) / total : 0;
}

} // namespace zelvo::testing_canvas_view
