#pragma once

#include <QPointF>
#include <QString>

#include <memory>
#include <optional>

class QGraphicsItem;
class QGraphicsPathItem;

namespace zelvo {

class CanvasSelection;
class CanvasView;
struct CanvasHitState;

/// A link drag from one card's port: a dashed line from the source card's border to the pointer, the card under the
/// pointer highlighted as the target, and on release over another card one request to associate the two.
class LinkDrag
{
public:
    /// `overlayParent`: where the line is drawn (none: no line item, as in plain tests).
    LinkDrag(CanvasHitState &state, CanvasSelection &selection, CanvasView *view, QGraphicsItem *overlayParent);
    ~LinkDrag();

    void begin(const QString &sourceCardId);
    void update(QPointF canvasPoint);
    /// Ends the drag; asks the delegate to associate when released over a card other than the source.
    void end(QPointF canvasPoint);

    bool isActive() const { return m_source.has_value(); }
    const std::optional<QString> &sourceCardId() const { return m_source; }
    const std::optional<QString> &targetCardId() const { return m_target; }
    /// The line's end points in canvas coordinates while a drag runs.
    std::optional<std::pair<QPointF, QPointF>> line() const { return m_line; }

private:
    CanvasHitState &m_state;
    CanvasSelection &m_selection;
    CanvasView *m_view;
    QGraphicsItem *m_overlayParent;
    std::unique_ptr<QGraphicsPathItem> m_lineItem;
    std::optional<QString> m_source;
    std::optional<QString> m_target;
    std::optional<std::pair<QPointF, QPointF>> m_line;
};

} // namespace zelvo
