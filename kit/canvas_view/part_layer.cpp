/*
 * Painting moves to the frame's origin, then clips, then calls the subclass's paintContent, all
 * inside one save and restore.
 */
#include "kit/canvas_view/part_layer.h"

#include "kit/canvas_view/text_measurer.h"

#include <QPainter>

namespace zelvo {

PartLayer::PartLayer(std::shared_ptr<const TextMeasurer> measurer)
    : m_measurer(measurer ? std::move(measurer) : TextMeasurer::fontMetrics())
{
}

void PartLayer::paint(QPainter &painter) const
{
    if (m_hidden || m_frame.isEmpty())
        return;
    painter.save();
    painter.translate(m_frame.topLeft());
    // bounds() starts at zero, so this clip must follow the translate.
    if (m_clipsToBounds)
        painter.setClipRect(bounds(), Qt::IntersectClip);
    paintContent(painter);
    painter.restore();
}

} // namespace zelvo
