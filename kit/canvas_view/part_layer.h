#pragma once

#include "kit/canvas_view/layer_part.h"

#include <QRectF>

#include <memory>

class QPainter;

namespace zelvo {

class TextMeasurer;

/// A drawn piece of a group that holds parts of its own (block chrome, the collapsed face): a frame in its owner's
/// coordinates, a hidden flag, and clipping to its bounds where the owner asks for it.
class PartLayer
{
public:
    explicit PartLayer(std::shared_ptr<const TextMeasurer> measurer);
    virtual ~PartLayer() = default;

    QRectF frame() const { return m_frame; }
    /// Moves and sizes the layer; subclasses relay out on a new size.
    virtual void setFrame(const QRectF &frame) { m_frame = frame; }
    QRectF bounds() const { return QRectF(QPointF(), m_frame.size()); }
    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

    /// Paints the layer at its frame, in its owner's coordinates; nothing while hidden.
    void paint(QPainter &painter) const;

protected:
    /// Paints the content in the layer's own coordinates.
    virtual void paintContent(QPainter &painter) const = 0;
    const TextMeasurer &measurer() const { return *m_measurer; }
    std::shared_ptr<const TextMeasurer> m_measurer;
    bool m_clipsToBounds = false;

private:
    QRectF m_frame;
    bool m_hidden = false;
};

} // namespace zelvo
