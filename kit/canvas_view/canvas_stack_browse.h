#pragma once

#include "kit/canvas_interaction/canvas_action_menu.h"
#include "kit/canvas_interaction/stack_browse_layout.h"
#include "kit/canvas_model/stack_browse_presentation.h"
#include "kit/canvas_view/stack_browse_view.h"

#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

class QMenu;

namespace zelvo {

class CanvasView;
class CanvasSelection;
struct CanvasSnapshot;

/// The canvas's side of stack browse: which group is browsed and along which path, what the panel shows, where it
/// goes and what its gestures do to the canvas's selection. Owned by the canvas view for its whole life, like the
/// panel it fills; the window hosts the panel in an island at the frame reported to the view's delegate.
class CanvasStackBrowse final
{
public:
    explicit CanvasStackBrowse(CanvasView &view);
    ~CanvasStackBrowse();
    CanvasStackBrowse(const CanvasStackBrowse &) = delete;
    CanvasStackBrowse &operator=(const CanvasStackBrowse &) = delete;

    /// The panel, made on first use (in its host, when one is set); made again if its host took it down with itself.
    StackBrowseView *panel();
    /// Whether the panel was made (and not taken down with its host).
    bool hasPanel() const { return bool(m_panel); }
    const std::optional<StackBrowseSession> &session() const { return m_session; }
    bool isOpen() const { return m_session.has_value(); }
    /// The cards of the level shown; they stay selectable although a collapsed group hides them on the canvas.
    const QSet<QString> &memberIds() const { return m_memberIds; }
    const std::optional<StackBrowsePresentation> &lastPresentation() const { return m_lastPresentation; }

    /// Opens the panel on a group the canvas draws as a stack (closing another first) and selects that group.
    void open(const QString &groupId);
    /// Closes the panel; with `restoreGroupSelection` the browsed group is selected again when it shows.
    void close(bool restoreGroupSelection);
    /// Shows a child group of the level shown; anything else does nothing.
    void navigateInto(const QString &groupId);
    void navigateBack();
    /// A click on a tile: a group is entered, a card selected by the panel's rules.
    void activate(const StackBrowseView::Item &item, Qt::KeyboardModifiers modifiers);
    /// A press on empty grid space: the panel's cards leave the selection.
    void clearSelection();
    /// A Space tap while open: quick preview of the selected panel cards, or close and reselect without any.
    void spaceTap();
    /// A card tile dragged out of the panel: the selected cards of the level shown (the pressed one alone when it
    /// was not selected) go out through the canvas's drag. `tileRect` is the pressed tile in `source`.
    void beginDrag(const StackBrowseView::Item &item, QWidget *source, const QRectF &tileRect);
    /// What a right-click on a tile acts on: none for a group tile or without a snapshot. A card that is not selected
    /// becomes the selection (and the anchor) first; then the selected cards when there are several, else the card.
    std::optional<CanvasMenuTarget> contextMenuTarget(const StackBrowseView::Item &item);
    /// Builds the canvas's action menu for a target, run when chosen; unset, tiles have no menu.
    std::function<QMenu *(const CanvasMenuTarget &)> makeCardMenu;

    /// Scrolls the card's tile into view; false when the panel does not show it.
    bool scrollToCard(const QString &cardId);

    // Render hooks: before the layers change (with the snapshot's hidden groups) and at the end of an application.
    void prepare(const CanvasSnapshot &snapshot, const QSet<QString> &hiddenGroupIds,
                 const QSet<QString> &pendingCardIds);
    void finishRefresh();
    /// Places the panel beside its group and reports a changed presentation; the panel closes once its group
    /// leaves the view.
    void updatePlacement();

    /// Moves the panel into `host` (filling it), or back under the canvas without one.
    void setHost(QWidget *host);
    QWidget *host() const { return m_host; }

    /// Space the window's chrome keeps free, and the floating panels the panel must not cover; each change
    /// re-places it.
    void setInsets(double top, double left);
    void setObstacles(const QList<QRectF> &obstacles);
    double topInset() const { return m_topInset; }
    double leftInset() const { return m_leftInset; }

    /// The panel level a drag out of the panel comes from; set while such a drag runs.
    std::optional<QString> activeDragSourceGroupId;

private:
    void wire();
    void refreshContent(bool resetScroll);
    void reduceSelectionToAcceptable();
    std::optional<QRectF> anchorRect() const;
    void report(const std::optional<StackBrowsePresentation> &presentation);
    void setMemberIds(const QSet<QString> &ids);
    CanvasSelection *selection() const;

    CanvasView &m_view;
    QPointer<StackBrowseView> m_panel;
    QPointer<QWidget> m_host;
    std::optional<StackBrowseSession> m_session;
    QSet<QString> m_memberIds;
    std::optional<QString> m_anchorCardId;
    QSet<QString> m_pendingCardIds;
    bool m_invalidated = false;
    std::optional<StackBrowsePresentation> m_lastPresentation;
    double m_topInset = 14;
    double m_leftInset = 14;
    QList<QRectF> m_obstacles;
};

} // namespace zelvo
