#pragma once

#include "kit/canvas_interaction/canvas_drag_mime.h"
#include "kit/canvas_interaction/group_resize.h"
#include "kit/canvas_interaction/stack_browse_layout.h"
#include "kit/canvas_view/canvas_drag_models.h"
#include "kit/canvas_view/canvas_drag_session.h"
#include "kit/canvas_view/hit_test.h"
#include "kit/canvas_view/pointer_session.h"
#include "kit/canvas_view/selection_drag_baseline.h"

#include <QObject>
#include <QPointF>
#include <QRectF>

#include <memory>
#include <optional>
#include <vector>

class QGraphicsPathItem;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QKeyEvent;
class QMimeData;
class QMouseEvent;

namespace zelvo {

class AssociationEdgeBoard;
class GroupGravityFeedback;
class CanvasSelection;
class CanvasView;
class LinkDrag;

/// The pointer handling of one canvas view, apart from the view: clicks (counted here), Ctrl-click and Shift-click
/// selection, the marquee, hover with its edges and link port, edge clicks, link drags from a card's port and the
/// associate pick; drags of cards, of selections holding groups and of groups, group resizing, and what each
/// release reports to the delegate. `pointerState()` holds the gesture under way.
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

    /// The gesture under way and the drag state beside it.
    const PointerSessionState &pointerState() const { return m_pointer; }
    /// The group highlighted as the drop target of the drag under way.
    const std::optional<QString> &highlightedGroupId() const { return m_pointer.highlightedGroupId; }
    /// How many still pictures a reference copy leaves where its cards rest (while Ctrl is held).
    int referenceGhostCount() const { return int(m_referenceGhosts.size()); }
    /// The pull shown on the dragged layers.
    const GroupGravityFeedback &gravityFeedback() const { return *m_gravityFeedback; }
    /// The lane of the highlighted block under the dragged element (a calendar block: its day); none elsewhere.
    const std::optional<int> &highlightedLane() const { return m_highlightedLane; }
    /// The guide lines shown while cards snap (drawn over the canvas, hidden when empty).
    const QList<QLineF> &smartGuides() const { return m_guides; }
    /// Gravity, snapping and the drop correction; the models of `canvasDragModels` unless replaced.
    void setDragModels(CanvasDragModels models) { m_models = std::move(models); }
    /// The modifiers held now changed during a drag (Shift suspends snapping, Ctrl makes a reference copy).
    void updateDragModifiers(Qt::KeyboardModifiers modifiers);
    /// Ends the gesture under way without reporting it: the dragged layers return to the snapshot and nothing is
    /// written. Whether a drag or a resize was under way (a pending press is dropped but answers false).
    bool cancelPointerSession();
    /// Pops the destination chip's menu of a group at a view point (the context menu sets it).
    std::function<void(const QString &groupId, QPointF viewPoint)> presentGroupDestinationMenu;
    /// Begins the drags out of the canvas; the desktop's drag unless replaced (scripts and tests record them).
    void setDragSessionStarter(std::shared_ptr<CanvasDragSessionStarting> starter);
    /// The end of a drag the canvas started: its cards settle, the drag's state goes, the delegate hears it.
    void endOwnDrag();
    /// Evaluates a drag over the canvas from elsewhere: the action it would take (none: refused).
    Qt::DropAction evaluateDrop(const QMimeData &data, QObject *source, Qt::DropActions possible,
                                Qt::KeyboardModifiers modifiers, std::optional<QPointF> viewPoint = std::nullopt);
    /// How a drop over the canvas reads: our formats only from a drag of ours under way, else files alone.
    CanvasDragMime::Drop readDrop(const QMimeData &data, QObject *source, Qt::DropActions possible) const;
    /// Takes a drop at a view point; whether it was taken. `modifiers` decide a move or a copy of panel cards and
    /// shelf items; `performed`, when given, receives the action taken (Move for a shelf move, else Copy).
    bool performDrop(const QMimeData &data, QObject *source, QPointF viewPoint, Qt::KeyboardModifiers modifiers = {},
                     Qt::DropAction *performed = nullptr);
    /// Begins a drag of stack browse panel cards out onto the canvas: `ids` in panel order, `sourceGroupId` the level
    /// shown, `tileFrame` the pressed tile in view points and `tileImage` its picture. False when no card can go.
    bool beginStackBrowseDragOut(const QStringList &ids, const QString &sourceGroupId, const QRectF &tileFrame,
                                 const QImage &tileImage);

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
    int countClick(QPointF viewPoint, quint64 timestamp);
    void resetPressFeedback();
    /// The resize handle under a canvas point, when the only selected group may be resized.
    std::optional<GroupResize::Hit> resizeHandleAt(QPointF point) const;
    bool pressResizeHandle(QPointF point);
    /// Shows a proposed frame of a group being resized; an auto-arranged group re-flows its members into it.
    void previewGroupResize(const QString &id, const QRectF &proposed);
    bool pressCalendarHeader(const GroupHit &hit, QPointF point);
    void pressCard(const QString &cardId, Qt::KeyboardModifiers modifiers, int clicks, QPointF point, QPointF view);
    void pressGroup(const GroupHit &hit, Qt::KeyboardModifiers modifiers, int clicks, QPointF point, QPointF view);
    SelectionDrag::Inputs selectionInputs() const;
    // Moving on a pending or running drag.
    bool dragSession(QPointF view, QPointF point, Qt::KeyboardModifiers modifiers);
    void dragCards(const MouseSession::DraggingCards &session, QPointF point, Qt::KeyboardModifiers modifiers);
    void dragSelection(MouseSession::DraggingSelection session, QPointF point);
    void dragGroup(const MouseSession::DraggingGroup &session, QPointF point);
    /// Keeps track of which dragged elements have escaped their home group, each by its own distance from it.
    void updateGravityHistory(const QSet<QString> &cards, const QSet<QString> &groups, const QSet<QString> &movingCardIds,
                              const QSet<QString> &movingGroupIds);
    CanvasGravityResolution resolve(const CanvasGravityQuery &query);
    /// Shows the pull of one resolved drag step on the dragged layers and the bump of the group it comes from.
    void updateGravityFeedback(const CanvasGravityResolution &result, const CanvasGravityQuery &query,
                               const std::optional<QRectF> &elementFrame);
    void setGravityBump(const std::optional<GroupGravity::Bump> &bump, const std::optional<QString> &groupId,
                        bool spring);
    /// Highlights a drop target: a plain group as a whole, a block by its lane under `point`.
    void setHighlightedGroup(const std::optional<QString> &groupId, std::optional<QPointF> point = std::nullopt);
    void setGuides(const QList<QLineF> &guides);
    // Reference copies (Ctrl held during a card drag).
    void updateReferenceDragFeedback(Qt::KeyboardModifiers modifiers);
    bool referenceDropAllowed(const QHash<QString, QPointF> &grabOffsets) const;
    void clearReferenceGhosts();
    void refreshDragCursor();
    /// The backing scale of the view's window; none before the view has one.
    std::optional<double> viewDevicePixelRatio() const;
    // Ending a gesture.
    void releaseSession(QPointF view, QPointF point, Qt::KeyboardModifiers modifiers);
    void dropCards(const MouseSession::DraggingCards &session, QPointF view, QPointF point,
                   Qt::KeyboardModifiers modifiers);
    void dropSelection(const MouseSession::DraggingSelection &session);
    void dropGroup(const MouseSession::DraggingGroup &session);
    /// The dropped layers jump by the gravity correction: their model positions take it at once and, unless motion
    /// is reduced, each springs there from where it was drawn.
    void springGravityLanding(const QStringList &groupIds, const QStringList &cardIds, QPointF adjustment);
    void snapGroupBack(const QString &groupId, const GroupDragBaseline &baseline);
    /// Ends the drag's feedback: with `settle` the pull springs back, otherwise it goes at once.
    void endDragFeedback(bool settle = false);
    /// The dragged cards look selected or plain again and are drawn at their own depth.
    void restDraggedCards(const QSet<QString> &ids);
    void reapplySnapshot(bool animate);
    bool viewContains(QPointF view) const;
    // Leaving the canvas.
    bool isInside(QPointF view) const;
    QRectF appDockDropZone() const;
    bool beginCardDragOut(const QStringList &ids, QPointF view, bool putBack);
    bool beginGroupDragOut(const MouseSession::DraggingGroup &session, QPointF view);
    QList<CanvasDragItem> dragItems(const QStringList &ids, QPointF view) const;
    void startDragSession(CanvasDragRequest request, QPointF view);
    /// Where panel cards dropped at a view point go: none when the drop is not such a drag of ours under way.
    std::optional<StackBrowseDropDecision> stackBrowseDropDecision(const QMimeData &data,
                                                                   const CanvasDragMime::Drop &drop, QPointF view,
                                                                   Qt::KeyboardModifiers modifiers) const;
    bool commitStackBrowseDrop(const QMimeData &data, const CanvasDragMime::Drop &drop, QPointF view,
                               Qt::KeyboardModifiers modifiers);
    bool allowsEdits() const;
    void keepSelectedGroups();

    CanvasView &m_view;
    CanvasHitState m_state;
    std::unique_ptr<CanvasSelection> m_selection;
    std::unique_ptr<AssociationEdgeBoard> m_edges;
    std::unique_ptr<LinkDrag> m_linkDrag;
    std::unique_ptr<QGraphicsRectItem> m_marqueeItem;
    std::unique_ptr<QGraphicsPathItem> m_guideItem;
    /// The still pictures left where the cards of a reference copy rest.
    std::vector<std::unique_ptr<QGraphicsPixmapItem>> m_referenceGhosts;
    /// The canvas point of the last step of a card drag, so that a modifier change re-runs it at once.
    std::optional<QPointF> m_lastDragPoint;

    quint64 m_syncedGeneration = ~quint64(0);
    quint64 m_syncedLayerSet = ~quint64(0);
    const void *m_syncedCards = nullptr;
    const void *m_syncedGroups = nullptr;
    const void *m_syncedAssociations = nullptr;
    const void *m_syncedRelationGroups = nullptr;

    std::optional<QPointF> m_pressPoint;
    bool m_marqueeArmed = false;
    std::optional<QRectF> m_marquee;
    std::optional<QString> m_portCardId;
    std::optional<QString> m_tileNameTagCardId;
    QString m_toolTip;
    std::optional<QString> m_pickSource;

    PointerSessionState m_pointer;
    CanvasDragModels m_models;
    std::unique_ptr<GroupGravityFeedback> m_gravityFeedback;
    /// The target of the previous drag step; none before the first step of a drag.
    std::shared_ptr<CanvasDragSessionStarting> m_dragStarter;
    /// The token of the canvas's drag in the process's drag registry (`CanvasDragMime::beginActiveDrag`); 0: none.
    quint64 m_activeDragToken = 0;
    QList<QLineF> m_guides;
    std::optional<int> m_highlightedLane;
    // The click counter: Qt reports double clicks apart, so presses are counted here.
    int m_clickCount = 0;
    quint64 m_lastClickTime = 0;
    QPointF m_lastClickPoint;
};

} // namespace zelvo
