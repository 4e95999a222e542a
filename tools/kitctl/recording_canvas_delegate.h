/*
 * Declares a delegate that can be put in place of another one to log the view's requests without
 * changing their outcome. The view calls the overrides, which record through note and then ask the
 * wrapped delegate. A script runner collects the log with takeCalls, typically after each step,
 * since taking also clears it. Not every override leaves an entry: note keeps notices and a few
 * named actions and drops questions such as canEditGroupLayout.
 */
#pragma once

#include "kit/canvas_view/canvas_view_delegate.h"

#include <nlohmann/json.hpp>

#include <memory>

namespace zelvo::kitctl {

/// Stands between a canvas view and its delegate: passes every call on unchanged and writes it down first, with
/// its arguments, so that a script can see what each step asked of the space.
class RecordingCanvasDelegate final : public CanvasViewDelegate
{
public:
    // The wrapped delegate must not be null, as calls are forwarded to it without a check.
    explicit RecordingCanvasDelegate(std::shared_ptr<CanvasViewDelegate> inner);

    /// The calls since the last take, oldest first: {"call", "args"}.
    nlohmann::json takeCalls();

    // Recorded under the command id, not under "runCommand", and with an extra "command" member
    // set to true.
    nlohmann::json runCommand(CanvasView &view, const QString &commandId, const nlohmann::json &arguments) override;

    bool canEditGroupLayout(CanvasView &a0, const QString &a1) override;
    bool canSetGroupDisplayStyle(CanvasView &a0, const QString &a1) override;
    void didChangeSelection(CanvasView &a0, const QSet<QString> &a1) override;
    // Shares its recorded name with the overload above; here "args" holds two arrays instead of
    // one.
    void didChangeSelection(CanvasView &a0, const QSet<QString> &a1, const QSet<QString> &a2) override;
    bool didDropExternalPasteboard(CanvasView &a0, const QMimeData &a1, QPointF a2) override;
    void didDropFiles(CanvasView &a0, const QList<QUrl> &a1, QPointF a2) override;
    void didChangeExternalAppDragTargeting(CanvasView &a0, bool a1) override;
    void didEndExternalAppDragSession(CanvasView &a0) override;
    void didRequestGroupWithSmartNameFor(CanvasView &a0, const QStringList &a1) override;
    void didFocusCalendarSlot(CanvasView &a0, const QString &a1, const std::optional<QString> &a2) override;
    void didDoubleClickGroupTitle(CanvasView &a0, const QString &a1) override;
    bool canToggleGroupCollapse(CanvasView &a0, const QString &a1) override;
    void didChangeViewport(CanvasView &a0, const CanvasViewport &a1) override;
    void didDoubleClickCard(CanvasView &a0, const QString &a1) override;
    CanvasMenuContext menuContext(CanvasView &a0) override;
    void didSelectGroup(CanvasView &a0, const QString &a1) override;
    void didChangeDraggingOut(CanvasView &a0, bool a1) override;
    void didBeginDraggingOut(CanvasView &a0, const QList<QUrl> &a1) override;
    void didBeginDraggingOutGroup(CanvasView &a0, const QString &a1) override;
    bool allowsAgentContextGroupDrop(CanvasView &a0) override;
    bool allowsOrderChanges(CanvasView &a0) override;
    void didBeginAgentContextDragCards(CanvasView &a0, const QStringList &a1) override;
    double appDockDropZoneWidth(CanvasView &a0) override;
    QRectF shelfDropZone(CanvasView &a0, QPointF a1) override;
    bool canUndoCanvasMutation(CanvasView &a0) override;
    bool undoCanvasMutation(CanvasView &a0) override;
    bool canRedoCanvasMutation(CanvasView &a0) override;
    bool redoCanvasMutation(CanvasView &a0) override;
    void didRequestQuickLook(CanvasView &a0, const QStringList &a1) override;
    bool handleEscape(CanvasView &a0) override;
    void didChangeStackBrowse(CanvasView &a0, const std::optional<StackBrowsePresentation> &a1) override;
    bool isCompareOverlayActive(CanvasView &a0) override;
    void didSelectAssociation(CanvasView &a0, const QString &a1) override;

private:
    // Decides by the name in call whether an entry is kept. A new override whose name does not
    // start with "did" stays out of the log until its name is added to the filter in note.
    void note(const char *call, nlohmann::json args);

    // Shared ownership keeps the wrapped delegate alive at least as long as this recorder.
    std::shared_ptr<CanvasViewDelegate> m_inner;
    // Starts as an array, so taking before the first call gives [] and not null. It grows until
    // takeCalls is called.
    nlohmann::json m_calls = nlohmann::json::array();
};

} // namespace zelvo::kitctl
