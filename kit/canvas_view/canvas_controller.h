#pragma once

#include "kit/canvas_view/hit_test.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>

class QGraphicsRectItem;
class QKeyEvent;
class QMouseEvent;

namespace zelvo {

class AssociationEdgeBoard;
class CanvasSelection;
class CanvasView;
class LinkDrag;

/// The pointer handling of one canvas view, apart from the view: clicks, Ctrl-click and Shift-click selection, the
/// marquee, hover with its edges and link port, edge clicks, link drags from a card's port and the associate pick.
/// It watches the view's viewport and keeps its hit state in step with the view's layers and index.
class CanvasController final : public QObject
{
public:
    explicit CanvasController(CanvasView &view);
    ~CanvasController() override;

    /// Re-reads the view's layers, index and islands after a snapshot (done lazily before every event too).
    void syncWithView();

    CanvasHitState &hitState() { return m_state; }
    CanvasSelection &selection() { return *m_selection; }
    AssociationEdgeBoard &edges() { return *m_edges; }
    LinkDrag &linkDrag() { return *m_linkDrag; }

    /// The next click on another card asks to associate it with this one; Escape cancels.
    void beginAssociatePick(const QString &cardId);
    const std::optional<QString> &associatePickSourceCardId() const { return m_pickSource; }
    /// Ends a pending associate pick and restores the cursor.
    void cancelAssociatePick();
    /// The card whose link port shows (the hovered one).
    const std::optional<QString> &portCardId() const { return m_portCardId; }
    /// The thumbnail tile whose name tag shows (the hovered one).
    const std::optional<QString> &tileNameTagCardId() const { return m_tileNameTagCardId; }
    /// What the pointer's place on the hovered card explains: a file referenced more than once, or the card's
    /// status; empty elsewhere.
    const QString &hoverToolTip() const { return m_toolTip; }
    /// The marquee rectangle in canvas coordinates while one is drawn.
    const std::optional<QRectF> &marqueeRect() const { return m_marquee; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void press(QMouseEvent &event);
    void move(QMouseEvent &event);
    void release(QMouseEvent &event);
    void key(QKeyEvent &event);
    void hover(QPointF canvasPoint);
    void setPortCard(const std::optional<QString> &cardId);
    void updateTileNameTag(const std::optional<QString> &cardId);
    void setHoverToolTip(const QString &text);
    /// Leaving the view: no tool tip, tag, hover or port.
    void clearHoverState();
    void pressCard(const QString &cardId, Qt::KeyboardModifiers modifiers);
    void pressGroup(const QString &groupId, Qt::KeyboardModifiers modifiers);
    bool allowsEdits() const;
    void keepSelectedGroups();

    CanvasView &m_view;
    CanvasHitState m_state;
    std::unique_ptr<CanvasSelection> m_selection;
    std::unique_ptr<AssociationEdgeBoard> m_edges;
    std::unique_ptr<LinkDrag> m_linkDrag;
    std::unique_ptr<QGraphicsRectItem> m_marqueeItem;

    quint64 m_syncedGeneration = ~quint64(0);
    const void *m_syncedCards = nullptr;
    const void *m_syncedGroups = nullptr;
    const void *m_syncedAssociations = nullptr;

    std::optional<QPointF> m_pressPoint;
    bool m_marqueeArmed = false;
    std::optional<QRectF> m_marquee;
    std::optional<QString> m_portCardId;
    std::optional<QString> m_tileNameTagCardId;
    QString m_toolTip;
    std::optional<QString> m_pickSource;
};

} // namespace zelvo
