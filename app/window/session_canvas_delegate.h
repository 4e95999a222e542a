#pragma once

#include "kit/canvas_view/canvas_view_delegate.h"

#include <QPointer>

#include <memory>

namespace zelvo {

class SessionCoordinator;

/// The coordinator's side of the canvas view's delegate: each operation reaches the coordinator operation that
/// answers it, mostly as one call. Decisions that are more than a forward (the edit gate of requests, the compare
/// toggle, Escape, viewport saves, drags out) live in the coordinator, so they are testable without a view.
///
/// Ownership: the coordinator keeps its one delegate (`ViewRequests::canvasDelegate()`), so it lives exactly
/// as long as the coordinator does; the views hold it weakly (`CanvasView::delegate`). The delegate holds the
/// coordinator weakly too: once the coordinator is gone every operation does nothing and answers as the interface's
/// defaults do. Whoever attaches a view asks `forCoordinator` and assigns the result to the view's `delegate`.
///
/// Operations whose coordinator side arrives with later work (previews, the shelf, the tool dock and agents,
/// imports, AI tools, moves to folders) keep the interface's defaults here.
class SessionCanvasDelegate final : public CanvasViewDelegate
{
public:
    /// The coordinator's delegate, made on first use and kept by the coordinator. GUI thread.
    static std::shared_ptr<CanvasViewDelegate> forCoordinator(SessionCoordinator &coordinator);

    explicit SessionCanvasDelegate(SessionCoordinator &coordinator);
    SessionCoordinator *coordinator() const;

    /// Runs the registered command in this space. A command the space refuses now (an archived space, an item
    /// offered a moment ago) does not run; the refusal and a failure are logged, and the stored state is published
    /// again, so that what the view already showed of a drop (cards and groups where they were let go) goes back.
    /// Answers the command's result, null when it did not run.
    nlohmann::json runCommand(CanvasView &view, const QString &commandId, const nlohmann::json &arguments) override;

    // Groups and blocks.
    bool canEditGroupLayout(CanvasView &view, const QString &groupId) override;
    bool canSetGroupDisplayStyle(CanvasView &view, const QString &groupId) override;

    // Selection.
    void didChangeSelection(CanvasView &view, const QSet<QString> &cardIds) override;
    void didChangeSelection(CanvasView &view, const QSet<QString> &cardIds, const QSet<QString> &groupIds) override;

    // Drops and drags across the canvas's edge.
    bool didDropExternalPasteboard(CanvasView &view, const QMimeData &data, QPointF canvasPoint) override;
    void didDropFiles(CanvasView &view, const QList<QUrl> &files, QPointF canvasPoint) override;
    void didChangeExternalAppDragTargeting(CanvasView &view, bool targeting) override;
    void didEndExternalAppDragSession(CanvasView &view) override;

    // Grouping and blocks made from cards, calendars.
    /// "成组并起名": groups the cards and starts a name suggestion for the new group.
    void didRequestGroupWithSmartNameFor(CanvasView &view, const QStringList &cardIds) override;
    void didFocusCalendarSlot(CanvasView &view, const QString &blockId, const std::optional<QString> &slot) override;

    // Groups.
    void didDoubleClickGroupTitle(CanvasView &view, const QString &groupId) override;
    void didDoubleClickCard(CanvasView &view, const QString &cardId) override;
    /// Space on selected cards (or on the stack browse panel's): the quick preview of their files, opened or closed
    /// by the registered command the View menu runs too.
    void didRequestQuickLook(CanvasView &view, const QStringList &cardIds) override;
    bool canToggleGroupCollapse(CanvasView &view, const QString &groupId) override;
    void didChangeViewport(CanvasView &view, const CanvasViewport &viewport) override;

    // The menus and whole-space commands.
    void didSelectGroup(CanvasView &view, const QString &groupId) override;

    // Dragging out of the canvas.
    void didChangeDraggingOut(CanvasView &view, bool draggingOut) override;
    void didBeginDraggingOut(CanvasView &view, const QList<QUrl> &files) override;
    void didBeginDraggingOutGroup(CanvasView &view, const QString &groupId) override;
    bool allowsAgentContextGroupDrop(CanvasView &view) override;
    void didBeginAgentContextDragCards(CanvasView &view, const QStringList &cardIds) override;
    double appDockDropZoneWidth(CanvasView &view) override;
    bool allowsOrderChanges(CanvasView &view) override;
    /// What the menus may offer now: the space's archive state and edit gate, its groups, and the file flows that
    /// exist (moving to a folder and the Trash). Features not yet offered stay off.
    CanvasMenuContext menuContext(CanvasView &view) override;
    QRectF shelfDropZone(CanvasView &view, QPointF screenPoint) override;

    // Undo and redo of canvas edits.
    bool canUndoCanvasMutation(CanvasView &view) override;
    bool undoCanvasMutation(CanvasView &view) override;
    bool canRedoCanvasMutation(CanvasView &view) override;
    bool redoCanvasMutation(CanvasView &view) override;

    // Escape, the stack browser, compare and previews.
    bool handleEscape(CanvasView &view) override;
    void didChangeStackBrowse(CanvasView &view, const std::optional<StackBrowsePresentation> &presentation) override;
    bool isCompareOverlayActive(CanvasView &view) override;

    // Association links.
    void didSelectAssociation(CanvasView &view, const QString &associationId) override;

private:
    QPointer<SessionCoordinator> m_coordinator;
};

} // namespace zelvo
