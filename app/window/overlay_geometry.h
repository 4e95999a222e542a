#pragma once

#include <QList>
#include <QRectF>

#include <optional>

namespace zelvo {

/// Room the notice stack keeps free beside the islands of its row; a non-zero `top` is the height of the island band
/// the stack drops below instead.
struct NoticeStackInsets
{
    qreal leading = 0;
    qreal trailing = 0;
    qreal top = 0;

    friend bool operator==(const NoticeStackInsets &, const NoticeStackInsets &) = default;
};

/// The frames the islands of the session window report, and the few flags the placement rules read. Frames are in
/// the window's coordinates except `appDockFrame`, which is in the canvas area's.
struct SessionWindowFrames
{
    qreal canvasAreaWidth = 0;
    bool commandBarNeedsTop = false;
    std::optional<QRectF> identityIslandFrame;
    /// The trailing column: the preview island and the control column.
    std::optional<QRectF> controlIslandFrame;
    /// The control island alone.
    std::optional<QRectF> controlsFrame;
    std::optional<QRectF> searchResultsFrame;
    std::optional<QRectF> canvasAreaFrame;
    std::optional<QRectF> appDockFrame;
    /// The rail of spaces at the window's leading edge below the identity island, with its flyout while that is open.
    std::optional<QRectF> railFrame;
    /// The height of the notice stack, to tell whether it reaches down beside the rail.
    qreal noticeStackHeight = 0;
    bool searchExpanded = false;
    bool searchOtherResultsExpanded = false;
};

/// Pure rules that turn the islands' frames into the places left for the other overlays. Computed afresh whenever a
/// frame changes; nothing is stored.
class OverlayGeometry final
{
public:
    OverlayGeometry() = delete;

    /// Where the notice stack fits: on the island row between the identity island and `trailingIsland`, beside the
    /// control island alone (covering the preview island), or below the island band (left of the search results
    /// when they leave `minimumWidth`). Wherever the stack reaches down beside the rail (and its open flyout), it
    /// keeps clear of the rail too when the room allows; with no trailing islands it drops below the identity
    /// island rather than cover it.
    static NoticeStackInsets noticeStackInsets(const SessionWindowFrames &frames,
                                               const std::optional<QRectF> &trailingIsland, qreal minimumWidth);
    /// The area, in canvas-area coordinates, into which the canvas scrolls search hits; only while the other results
    /// of an expanded search are shown, and never an empty rectangle.
    static std::optional<QRectF> searchRevealArea(const SessionWindowFrames &frames);
    /// The trailing column in canvas-area coordinates, which the stack-browse layout avoids.
    static QList<QRectF> stackBrowseObstacles(const SessionWindowFrames &frames);
    /// How far the command bar rises so that it clears the app dock when both share the bottom edge.
    static qreal commandBarLift(const SessionWindowFrames &frames);
    /// The calendar panel yields to a selection move, the audit dock and the space editor.
    static bool calendarPanelAllowed(bool selectionMovePresent, bool auditDocked, bool editingWorkspace);

    /// The room the identity island may take on the top edge it shares with the control island: from its place
    /// 14 from the window's edge to 12 before the control island, or before the preview island when
    /// `previewBesideControls` (the preview island stands on the row, not in the calendar column). None while the
    /// control island has not been placed; never negative.
    static std::optional<qreal> identityIslandRoom(const SessionWindowFrames &frames, bool previewBesideControls);

    /// The width the canvas area asks the stack to keep: the stack's own width, at least 200.
    static qreal noticeStackMinimumWidth(qreal noticeStackWidth);
};

} // namespace zelvo
