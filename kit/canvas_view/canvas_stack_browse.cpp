/*
 * Runs a browsing panel for a canvas group drawn as a stack: it holds the session (root group and
 * path), fills the panel with the current level's tiles and turns tile gestures into canvas
 * selection, menus, drags and delegate calls. Opening, navigating and each refresh go through the
 * same two steps, content first and then placement, because the panel's height depends on the
 * number of tiles. The member ids of the level shown are shared with the canvas selection and must
 * be updated before the selection is reduced. When a new snapshot is applied, prepare() runs
 * before finishRefresh(), which acts on what the first one noted.
 */
#include "kit/canvas_view/canvas_stack_browse.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/stack_browse_content.h"
#include "kit/canvas_view/thumbnail_cache.h"

#include <QWindow>

#include <nlohmann/json.hpp>

namespace zelvo {

namespace {

// Both the cache lookup and the thumbnail request pass this size, so they ask for the same
// picture.
constexpr QSizeF stackBrowseThumbnailSize{96, 96};

} // namespace

CanvasStackBrowse::CanvasStackBrowse(CanvasView &view) : m_view(view) {}

CanvasStackBrowse::~CanvasStackBrowse()
{
    // The panel may be a child of a foreign host by now, so the view's own child cleanup would not
    // reach it. If the host already destroyed it, the QPointer is null and the delete does
    // nothing.
    delete m_panel.data();
}

StackBrowseView *CanvasStackBrowse::panel()
{
    // True on first use and again after a host was destroyed together with the panel, because the
    // QPointer clears itself. A fresh panel therefore needs its callbacks wired again.
    if (!m_panel) {
        // Made when first needed (most canvases never browse a stack), in the host when one waits for it.
        m_panel = new StackBrowseView(&m_view);
        m_panel->hide();
        wire();
        if (QWidget *host = m_host) {
            m_host = nullptr;
            setHost(host);
        }
    }
    return m_panel;
}

// Every caller gets the selection already synced with the view and carrying the current member ids
// and panel callback, so use this instead of asking the controller directly. Null when the view
// has no controller.
CanvasSelection *CanvasStackBrowse::selection() const
{
    CanvasController *controller = m_view.controller();
    if (!controller)
        return nullptr;
    controller->syncWithView();
    CanvasSelection &selection = controller->selection();
    // Every new card selection shows in the panel, and the panel's cards stay selectable.
    selection.stackBrowseMemberIds = m_memberIds;
    // The callback is stored in the selection and may outlive the panel, so it holds a QPointer
    // and does nothing once the panel is gone.
    QPointer<StackBrowseView> shown(m_panel);
    selection.updateStackBrowseSelection = [shown](const QSet<QString> &ids) {
        if (shown)
            shown->updateSelection(ids);
    };
    return &selection;
}

// Keeps the local set and the selection's copy equal. It writes to the controller directly and
// leaves out the sync that selection() performs.
void CanvasStackBrowse::setMemberIds(const QSet<QString> &ids)
{
    m_memberIds = ids;
    if (CanvasController *controller = m_view.controller())
        controller->selection().stackBrowseMemberIds = ids;
}

void CanvasStackBrowse::wire()
{
    // The callbacks reach the view through a plain reference, so each one first checks this
    // pointer. A panel living in another host could otherwise call into a view that is being
    // destroyed.
    QPointer<CanvasView> view(&m_view);
    const auto alive = [view] { return !view.isNull(); };
    m_panel->onPointerInteraction = [this, alive] {
        if (alive() && !m_view.hasFocus())
            m_view.setFocus(Qt::MouseFocusReason);
    };
    m_panel->onClose = [this, alive] {
        if (alive())
            close(true);
    };
    m_panel->onBack = [this, alive] {
        if (alive())
            navigateBack();
    };
    m_panel->onExpand = [this, alive] {
        // A group in the view's thumbnail-stacked set is not expanded from here.
        if (!alive() || !m_session || m_view.thumbnailStackedGroupIds().contains(m_session->rootGroupId))
            return;
        // Copied because close() resets the session, while the command below still needs the id.
        const QString root = m_session->rootGroupId;
        const std::shared_ptr<CanvasViewDelegate> delegate = m_view.delegate.lock();
        // The delegate decides when there is one; without one the model's expand lock decides, and
        // a missing snapshot means no.
        const bool allowed = delegate ? delegate->canToggleGroupCollapse(m_view, root)
                                      : (m_view.currentSnapshot() &&
                                         !GroupHierarchy::isExpandLocked(root, m_view.currentSnapshot()->groups));
        if (!allowed)
            return;
        // Closing comes before the toggle, so the browse has ended and the group is selected again
        // by the time the command changes the group.
        close(true);
        if (delegate)
            delegate->runCommand(m_view, QStringLiteral("toggleGroupCollapsed"), {{"group", root.toStdString()}});
    };
    m_panel->onActivate = [this, alive](const StackBrowseView::Item &item, Qt::KeyboardModifiers modifiers) {
        if (alive())
            activate(item, modifiers);
    };
    m_panel->contextMenu = [this, alive](const StackBrowseView::Item &item) -> QMenu * {
        if (!alive() || !makeCardMenu)
            return nullptr;
        const std::optional<CanvasMenuTarget> target = contextMenuTarget(item);
        return target ? makeCardMenu(*target) : nullptr;
    };
    m_panel->onClearSelection = [this, alive] {
        if (alive())
            clearSelection();
    };
    m_panel->onOpen = [this, alive](const StackBrowseView::Item &item) {
        if (!alive())
            return;
        if (const std::shared_ptr<CanvasViewDelegate> delegate = m_view.delegate.lock())
            delegate->didDoubleClickCard(m_view, item.id);
    };
    m_panel->onBeginDrag = [this, alive](const StackBrowseView::Item &item, QMouseEvent *, QWidget *source,
                                         const QRectF &tileRect) {
        if (alive())
            beginDrag(item, source, tileRect);
    };
    m_panel->cachedThumbnail = [this, alive](const FileRefRecord &ref) -> std::optional<QImage> {
        if (!alive())
            return std::nullopt;
        return m_view.thumbnails().cached(ref.id, stackBrowseThumbnailSize);
    };
    m_panel->requestThumbnail = [this, alive](const FileRefRecord &ref, std::function<void(std::optional<QImage>)> done)
        -> StackBrowseView::ThumbnailWithdrawal {
        if (!alive())
            return {};
        // Without a native window yet, the picture is requested for a pixel ratio of 2.
        const QWindow *window = m_view.window() ? m_view.window()->windowHandle() : nullptr;
        const ThumbnailCache::Ticket ticket =
            m_view.thumbnails().thumbnail(ref.id, ref.currentPath, stackBrowseThumbnailSize,
                                          window ? window->devicePixelRatio() : 2.0, std::move(done));
        if (ticket == 0)
            return {}; // answered from the cache
        // The cache outlives neither the view nor this panel's requests: the view owns both.
        return [cache = std::weak_ptr<ThumbnailCache>(m_view.sharedThumbnails()), ticket] {
            if (const std::shared_ptr<ThumbnailCache> thumbnails = cache.lock())
                thumbnails->withdraw(ticket);
        };
    };
}

// Does nothing without a snapshot or when the group is not drawn as a stack, for example because
// it is hidden. A browse that is already open is closed only after these checks, so a refused call
// leaves it as it was.
void CanvasStackBrowse::open(const QString &groupId)
{
    const std::optional<CanvasSnapshot> &snapshot = m_view.currentSnapshot();
    if (!snapshot)
        return;
    const GroupHierarchy::RenderVisibility visibility = GroupHierarchy::renderVisibility(snapshot->groups, snapshot->cards);
    if (!isRenderedAsStack(groupId, snapshot->groups, visibility.hiddenGroupIds))
        return;
    // Passes false so that the old group is not selected again just before the new one is.
    if (m_session)
        close(false);
    if (CanvasSelection *selection = this->selection()) {
        // The delegate hears of a group selection only when it changes: if this group is already
        // the sole selection and no card is selected, nothing is sent.
        if (!(selection->selectedGroupIds() == QSet<QString>{groupId} && selection->selection().isEmpty())) {
            selection->selectGroup(groupId);
            if (const std::shared_ptr<CanvasViewDelegate> delegate = m_view.delegate.lock())
                delegate->didSelectGroup(m_view, groupId);
        }
    }
    m_session = StackBrowseSession::opening(groupId);
    m_anchorCardId.reset();
    // With no last presentation, updatePlacement() is sure to report the frame of the new browse.
    m_lastPresentation.reset();
    refreshContent(true);
    // A level without tiles is closed at once and not placed.
    if (panel()->items().isEmpty())
        close(false);
    else
        updatePlacement();
}

void CanvasStackBrowse::close(bool restoreGroupSelection)
{
    if (!m_session)
        return;
    const QString root = m_session->rootGroupId;
    // The session is reset before the delegate and the selection are called, so a nested close()
    // returns at once and isOpen() already answers false.
    m_session.reset();
    // Must precede the reduction at the end: while the ids are still registered, cards hidden in
    // the stack count as selectable.
    setMemberIds({});
    m_anchorCardId.reset();
    m_invalidated = false;
    m_lastPresentation.reset();
    // A hosted panel is not hidden here; its host side learns of the closing from the empty
    // presentation reported next.
    if (!m_host && m_panel)
        m_panel->hide();
    report(std::nullopt);
    CanvasSelection *selection = this->selection();
    if (!selection)
        return;
    if (restoreGroupSelection && m_view.currentSnapshot()) {
        const GroupLayer *layer = m_view.groupLayer(root);
        // The root is selected again only if its layer still exists and shows. Otherwise control
        // falls through and the selection is merely reduced.
        if (layer && !layer->isHidden()) {
            selection->selectGroup(root);
            if (const std::shared_ptr<CanvasViewDelegate> delegate = m_view.delegate.lock())
                delegate->didSelectGroup(m_view, root);
            return;
        }
    }
    reduceSelectionToAcceptable();
}

// Drops selected cards that may no longer be selected, such as those of a level just left. It
// writes only on a difference, so an unchanged selection causes no update.
void CanvasStackBrowse::reduceSelectionToAcceptable()
{
    CanvasSelection *selection = this->selection();
    if (!selection)
        return;
    const QSet<QString> acceptable = selection->acceptableSelection(selection->selection());
    if (acceptable != selection->selection())
        selection->setSelection(acceptable, true);
}

void CanvasStackBrowse::navigateInto(const QString &groupId)
{
    if (!m_session || !m_view.currentSnapshot())
        return;
    if (!m_session->enter(groupId, m_view.currentSnapshot()->groups))
        return;
    // The anchor names a tile of the level just left, which a Shift range in the new level could
    // not start from.
    m_anchorCardId.reset();
    // The refresh installs the new level's member ids, which the reduction after it relies on.
    // Placement comes last because the tile count may have changed.
    refreshContent(true);
    reduceSelectionToAcceptable();
    updatePlacement();
}

void CanvasStackBrowse::navigateBack()
{
    if (!m_session || !m_view.currentSnapshot() || !m_session->back())
        return;
    m_anchorCardId.reset();
    refreshContent(true);
    reduceSelectionToAcceptable();
    updatePlacement();
}

// Leaves the panel and the member ids untouched when there is no session, no snapshot, no group or
// no header for the current level. `resetScroll` is true for a new level and false for a refresh
// in place.
void CanvasStackBrowse::refreshContent(bool resetScroll)
{
    const std::optional<CanvasSnapshot> &snapshot = m_view.currentSnapshot();
    if (!m_session || !snapshot || snapshot->groups.isEmpty())
        return;
    const std::shared_ptr<CanvasViewDelegate> delegate = m_view.delegate.lock();
    // Stays empty without a delegate.
    std::function<bool(const QString &)> canToggle;
    if (delegate)
        canToggle = [this, delegate](const QString &id) { return delegate->canToggleGroupCollapse(m_view, id); };
    const std::optional<StackBrowseView::Header> header = StackBrowseContent::header(
        *m_session, *snapshot, m_view.thumbnailStackedGroupIds(), canToggle,
        delegate && delegate->allowsOrderChanges(m_view));
    if (!header)
        return;
    const QList<StackBrowseView::Item> items =
        StackBrowseContent::items(m_session->currentGroupId(), *snapshot, m_pendingCardIds);
    // Group tiles are left out: they are entered, not selected, so only card ids belong in the
    // member set.
    QSet<QString> members;
    for (const StackBrowseView::Item &item : items)
        if (item.kind == StackBrowseView::Item::Kind::Card)
            members.insert(item.id);
    setMemberIds(members);
    panel()->apply(*header, items, resetScroll);
    // Sent after apply() so that the tiles just set receive the current selection.
    if (CanvasSelection *selection = this->selection())
        panel()->updateSelection(selection->selection());
}

void CanvasStackBrowse::activate(const StackBrowseView::Item &item, Qt::KeyboardModifiers modifiers)
{
    if (item.kind == StackBrowseView::Item::Kind::Group) {
        navigateInto(item.id);
        return;
    }
    CanvasSelection *selection = this->selection();
    if (!selection)
        return;
    // The order in which ranges run, with group tiles skipped: for tiles card a, group g, card b,
    // card c it is a, b, c, so a Shift click from a to c cannot pick up g.
    QStringList order;
    for (const StackBrowseView::Item &shown : panel()->items())
        if (shown.kind == StackBrowseView::Item::Kind::Card)
            order.append(shown.id);
    const StackBrowseSelection::Result result =
        StackBrowseSelection::activate(item.id, modifiers.testFlag(Qt::ControlModifier),
                                       modifiers.testFlag(Qt::ShiftModifier), selection->selection(), order,
                                       m_anchorCardId);
    m_anchorCardId = result.anchor;
    selection->setSelection(result.selection, true);
}

std::optional<CanvasMenuTarget> CanvasStackBrowse::contextMenuTarget(const StackBrowseView::Item &item)
{
    const std::optional<CanvasSnapshot> &snapshot = m_view.currentSnapshot();
    CanvasSelection *selection = this->selection();
    if (item.kind != StackBrowseView::Item::Kind::Card || !snapshot || !selection)
        return std::nullopt;
    if (!selection->selection().contains(item.id)) {
        m_anchorCardId = item.id;
        selection->setSelection({item.id}, true);
    }
    // Read again after the possible change above. The whole canvas selection counts, not just the
    // panel's cards, so a selected card outside the stack also leads to the multi-card target.
    const QSet<QString> selected = selection->selection();
    if (selected.size() > 1)
        return CanvasActionMenu::multiCardTarget(selected, *snapshot);
    return CanvasActionMenu::singleCardTarget(item.id, *snapshot);
}

void CanvasStackBrowse::clearSelection()
{
    m_anchorCardId.reset();
    // A set difference: with a, b and x selected and members a and b, x stays selected.
    if (CanvasSelection *selection = this->selection())
        selection->setSelection(selection->selection() - m_memberIds, true);
}

void CanvasStackBrowse::spaceTap()
{
    CanvasSelection *selection = this->selection();
    // An intersection, so cards selected elsewhere on the canvas neither keep the panel open nor
    // enter the preview.
    const QSet<QString> chosen = selection ? (selection->selection() & m_memberIds) : QSet<QString>();
    if (chosen.isEmpty()) {
        close(true);
        return;
    }
    if (const std::shared_ptr<CanvasViewDelegate> delegate = m_view.delegate.lock()) {
        QStringList ids;
        // Walks the tiles instead of the set, because a QSet has no order and the preview should
        // follow the panel's.
        for (const StackBrowseView::Item &item : panel()->items())
            if (chosen.contains(item.id))
                ids.append(item.id);
        delegate->didRequestQuickLook(m_view, ids);
    }
}

void CanvasStackBrowse::beginDrag(const StackBrowseView::Item &item, QWidget *source, const QRectF &tileRect)
{
    const std::shared_ptr<CanvasViewDelegate> delegate = m_view.delegate.lock();
    CanvasController *controller = m_view.controller();
    CanvasSelection *selection = this->selection();
    if (item.kind != StackBrowseView::Item::Kind::Card || !m_session || !delegate || !delegate->allowsOrderChanges(m_view)
        || !m_view.currentSnapshot() || !controller || !selection)
        return;
    // Selecting the pressed card first guarantees that the list built below contains it.
    if (!selection->selection().contains(item.id)) {
        selection->setSelection({item.id}, true);
        m_anchorCardId = item.id;
    }
    QStringList ids;
    for (const StackBrowseView::Item &shown : panel()->items())
        if (shown.kind == StackBrowseView::Item::Kind::Card && selection->selection().contains(shown.id))
            ids.append(shown.id);
    QRectF frame = tileRect;
    QImage picture;
    if (source) {
        // Goes through global coordinates because the panel may sit in a host outside the
        // viewport. Only the corner is mapped; the tile keeps its size.
        const QPoint topLeft = m_view.viewport()->mapFromGlobal(source->mapToGlobal(tileRect.topLeft().toPoint()));
        frame.moveTopLeft(topLeft);
        picture = source->grab(tileRect.toRect()).toImage();
    }
    controller->beginStackBrowseDragOut(ids, m_session->currentGroupId(), frame, picture);
}

bool CanvasStackBrowse::scrollToCard(const QString &cardId)
{
    // The session is tested first, so a closed browse does not cause a panel to be made.
    return m_session && panel()->scrollToItem(cardId);
}

void CanvasStackBrowse::prepare(const CanvasSnapshot &snapshot, const QSet<QString> &hiddenGroupIds,
                                const QSet<QString> &pendingCardIds)
{
    // Stored even while closed, so that a browse opened later marks the right cards as pending.
    m_pendingCardIds = pendingCardIds;
    if (!m_session)
        return;
    if (!isRenderedAsStack(m_session->rootGroupId, snapshot.groups, hiddenGroupIds)) {
        // Only noted here; finishRefresh() does the closing at the end of the application, and
        // close() clears the flag. The member ids go at once, so the hidden cards stop being
        // selectable during the application.
        m_invalidated = true;
        setMemberIds({});
        return;
    }
    // Trimmed before the current level is read, since that level may have gone from the new
    // snapshot.
    m_session->trim(snapshot.groups);
    QSet<QString> members;
    const QString shown = m_session->currentGroupId();
    // Taken from the snapshot passed in, because the panel still shows the old tiles;
    // refreshContent() later sets the ids from the new ones.
    for (const CardRecord &card : snapshot.cards)
        if (card.groupId == shown)
            members.insert(card.id);
    setMemberIds(members);
}

void CanvasStackBrowse::finishRefresh()
{
    if (!m_session)
        return;
    if (m_invalidated) {
        close(false);
        return;
    }
    if (!m_view.currentSnapshot())
        return;
    refreshContent(false);
    // The last tile of the level may have gone with the new snapshot, and an empty panel is not
    // kept open.
    if (panel()->items().isEmpty())
        close(false);
    else
        updatePlacement();
}

// The root group's frame in view coordinates, whichever level is shown. The corner is mapped and
// the size scaled: a 200 by 100 frame at scale 0.5 gives 100 by 50.
std::optional<QRectF> CanvasStackBrowse::anchorRect() const
{
    if (!m_session)
        return std::nullopt;
    const GroupLayer *layer = m_view.groupLayer(m_session->rootGroupId);
    if (!layer)
        return std::nullopt;
    const QRectF frame = layer->modelFrame();
    const double scale = m_view.viewportScale();
    const QPointF origin = m_view.viewPoint(frame.topLeft());
    return QRectF(origin, frame.size() * scale);
}

void CanvasStackBrowse::updatePlacement()
{
    // A view without a size cannot intersect anything, so going on would close the browse instead
    // of waiting for the layout.
    if (!m_session || m_view.width() <= 0 || m_view.height() <= 0)
        return;
    const std::optional<QRectF> anchor = anchorRect();
    if (!anchor)
        return;
    const QRectF bounds(0, 0, m_view.width(), m_view.height());
    // Merely touching an edge does not count as intersecting: in a view 800 wide, a group starting
    // at x = 800 is already out.
    if (!anchor->intersects(bounds)) {
        close(false); // the group scrolled out of view
        return;
    }
    // Counts group tiles as well as cards. The layout tries widths through the callback, which
    // turns a width into columns and those into a height for this count.
    const int count = int(panel()->items().size());
    const QRectF frame = StackBrowseLayout::frame(*anchor, bounds, m_topInset, m_leftInset, m_obstacles,
                                                  [count](double width) {
                                                      return StackBrowseLayout::preferredHeight(
                                                          count, StackBrowseLayout::columns(width));
                                                  });
    const StackBrowsePresentation presentation{m_session->rootGroupId, frame};
    // Skips the geometry and the delegate call while nothing moved, since this runs after every
    // refresh.
    if (m_lastPresentation == presentation)
        return;
    m_lastPresentation = presentation;
    // A hosted panel fills its host, so here its frame is only reported.
    if (!m_host) {
        panel()->setGeometry(frame.toRect());
        panel()->show();
        panel()->raise();
    }
    report(presentation);
}

void CanvasStackBrowse::report(const std::optional<StackBrowsePresentation> &presentation)
{
    if (const std::shared_ptr<CanvasViewDelegate> delegate = m_view.delegate.lock())
        delegate->didChangeStackBrowse(m_view, presentation);
}

void CanvasStackBrowse::setHost(QWidget *host)
{
    // Without a panel yet, the host waits for the panel to be made.
    if (!m_panel) {
        m_host = host;
        return;
    }
    // The parent is compared too, so the call is skipped only when the panel really sits where it
    // is wanted.
    if (m_host == host && (host ? panel()->parentWidget() == host : panel()->parentWidget() == &m_view))
        return;
    m_host = host;
    if (host) {
        panel()->setParent(host);
        panel()->setGeometry(host->rect());
        panel()->show();
        panel()->fillsParent = true;
    } else {
        panel()->fillsParent = false;
        panel()->setParent(&m_view);
        // Needed because setParent() hides a widget. Under the canvas the panel shows only while a
        // browse is open, at the frame last reported.
        panel()->setVisible(m_session.has_value());
        if (m_lastPresentation)
            panel()->setGeometry(m_lastPresentation->frame.toRect());
    }
    if (!m_session)
        panel()->apply({}, {}, true); // a closed browse leaves nothing behind in the host
}

void CanvasStackBrowse::setInsets(double top, double left)
{
    if (top == m_topInset && left == m_leftInset)
        return;
    m_topInset = top;
    m_leftInset = left;
    // Forgetting the last presentation makes an open browse place itself and report again, even if
    // the frame comes out the same.
    m_lastPresentation.reset();
    updatePlacement();
}

// Unlike the insets, the list is not compared with the old one, so each call while the browse is
// open leads to a new report, or to closing if the group is out of view.
void CanvasStackBrowse::setObstacles(const QList<QRectF> &obstacles)
{
    m_obstacles = obstacles;
    m_lastPresentation.reset();
    updatePlacement();
}

} // namespace zelvo
