/*
 * Carries requests to one `CanvasView` and answers questions about its geometry, selection and
 * drawn frames. Snapshots, viewports and panel hosting go straight to the view, while selection
 * and association edges go through the view's controller when it has one. Several of those calls
 * sync the controller with the view first, because it follows snapshots lazily. Two things are
 * held here until their moment comes: the search match waits for `applySearchDim`, and the
 * usable-layout action waits until the view has both a width and a height.
 */
#include "kit/canvas_view/canvas_view_port_binding.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/association_edge_board.h"
#include "kit/canvas_view/calendar_day_drawer.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_stack_browse.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/drawn_frames.h"
#include "kit/canvas_view/rendered_group_frame.h"

#include <QEvent>

#include <utility>

namespace zelvo {

CanvasViewPortBinding::CanvasViewPortBinding(CanvasView *view) : CanvasViewPort(view), m_view(view)
{
    Q_ASSERT(view);
    // The view's resizes tell when a layout becomes usable; the view needs no hook for it.
    view->installEventFilter(this);
}

// The view's port must be a `CanvasViewPortBinding`: the cast result is dereferenced, and the
// assert checks it in debug builds only.
CanvasViewPortBinding &CanvasViewPortBinding::of(const CanvasView &view)
{
    auto *binding = dynamic_cast<CanvasViewPortBinding *>(view.port());
    Q_ASSERT(binding);
    return *binding;
}

void CanvasViewPortBinding::apply(const CanvasSnapshot &snapshot, const QSet<QString> &pendingCardIds,
                                  const QSet<QString> &invalidatedRefIds, bool animate,
                                  const PreparedCardLayers &preparedCardLayers)
{
    m_view->apply(snapshot, pendingCardIds, invalidatedRefIds, animate, preparedCardLayers);
}

void CanvasViewPortBinding::setAssociationSelection(const std::optional<QString> &associationId)
{
    m_view->setSelectedAssociationId(associationId);
}

void CanvasViewPortBinding::setPreferredCalendarPanelGroupId(const std::optional<QString> &groupId)
{
    m_view->setPreferredCalendarPanelGroupId(groupId);
}

PreparedCardLayers CanvasViewPortBinding::takeLayersForParking()
{
    return m_view->takeLayersForParking();
}

void CanvasViewPortBinding::setViewport(const CanvasViewport &viewport, ViewportSource source)
{
    // A manual change keeps the delegate in place, so the view reports it like any other.
    if (source == ViewportSource::Manual) {
        m_view->setViewport(viewport.scale, QPointF(viewport.x, viewport.y));
        return;
    }
    // The stored viewport put back: reporting it would only have the coordinator save it again. The view reports a
    // viewport change to its delegate and nothing else, so the delegate steps aside for this one change.
    const std::weak_ptr<CanvasViewDelegate> delegate = std::exchange(m_view->delegate, {});
    m_view->setViewport(viewport.scale, QPointF(viewport.x, viewport.y));
    // Put back before returning, otherwise every later viewport change would go unreported too.
    m_view->delegate = delegate;
}

// Counts only until the view has its first snapshot; after that the call does nothing, so a late
// preset can't move a canvas already on show. It goes in as a restore, so the delegate doesn't
// hear of it.
void CanvasViewPortBinding::presetFirstViewport(const CanvasViewport &viewport)
{
    if (m_view->currentSnapshot())
        return;
    setViewport(viewport, ViewportSource::Restore);
}

void CanvasViewPortBinding::presetAttachPreparation(PreparedCanvasAttach preparation)
{
    m_view->presetAttachPreparation(std::move(preparation));
}

double CanvasViewPortBinding::scale() const
{
    return m_view->viewportScale();
}

void CanvasViewPortBinding::zoomAboutCentre(double scale)
{
    // `viewport()` on the view is Qt's scroll area widget, not the canvas viewport that this class
    // returns under the same name. The centre is therefore in widget pixels: a 800 by 600 widget
    // zooms about (400, 300).
    m_view->zoom(scale, QRectF(m_view->viewport()->rect()).center());
}

QRectF CanvasViewPortBinding::bounds() const
{
    return QRectF(QPointF(0, 0), QSizeF(m_view->size()));
}

// Runs the action at once when the view already has a size, otherwise on the first resize that
// gives it one. A single action is held, so a second call replaces one still waiting, and an empty
// function cancels it.
void CanvasViewPortBinding::setOnUsableLayout(std::function<void()> action)
{
    m_onUsableLayout = std::move(action);
    runUsableLayoutAction();
}

bool CanvasViewPortBinding::eventFilter(QObject *watched, QEvent *event)
{
    // Qt has already set the new size when the resize event arrives, so the check reads current
    // numbers. The filter runs ahead of the view's own resize handling, and the event is passed on
    // to the base class rather than consumed here.
    if (watched == m_view && event->type() == QEvent::Resize)
        runUsableLayoutAction();
    return CanvasViewPort::eventFilter(watched, event);
}

void CanvasViewPortBinding::runUsableLayoutAction()
{
    // Both sides must be positive: a view of 800 by 0 keeps the action waiting for a later resize.
    if (!m_onUsableLayout || m_view->width() <= 0 || m_view->height() <= 0)
        return;
    // Taken before the call: the action may set a new one.
    std::function<void()> action = std::exchange(m_onUsableLayout, {});
    action();
}

// Selection, associations and reveals -----------------------------------------------------------------------------

QSet<QString> CanvasViewPortBinding::setSelection(const QSet<QString> &cardIds, bool notify)
{
    if (CanvasController *controller = m_view->controller()) {
        // The controller follows snapshots lazily; the selection must see the layers of the last one.
        controller->syncWithView();
        return controller->selection().setSelection(cardIds, notify);
    }
    // Without a controller the ids are only filtered and returned; nothing is selected and
    // `notify` plays no part. Cards hidden by a collapsed group are refused unless the calendar
    // drawer lists them. With a and b hidden, b in the drawer and a, b and c requested, the answer
    // is b and c, provided the view can give both a layer.
    QSet<QString> excluded = m_view->collapsedHiddenCardIds();
    excluded.subtract(m_view->calendarDrawerItemIds());
    QSet<QString> accepted;
    for (const QString &id : cardIds) {
        if (!excluded.contains(id) && m_view->ensureCardLayer(id))
            accepted.insert(id);
    }
    return accepted;
}

void CanvasViewPortBinding::setSelectedGroupIds(const QSet<QString> &groupIds)
{
    if (CanvasController *controller = m_view->controller())
        controller->selection().setSelectedGroupIds(groupIds);
}

void CanvasViewPortBinding::refreshGroupSelectionVisual()
{
    if (CanvasController *controller = m_view->controller()) {
        controller->syncWithView();
        controller->selection().refreshGroupSelectionVisual();
    }
}

void CanvasViewPortBinding::setShowAllAssociations(bool show)
{
    // Kept even when there is no controller to pass it to.
    m_showAllAssociations = show;
    if (CanvasController *controller = m_view->controller())
        controller->edges().setShowAllAssociations(show);
}

void CanvasViewPortBinding::refreshAssociationEdges()
{
    if (CanvasController *controller = m_view->controller()) {
        controller->syncWithView();
        controller->edges().refreshAssociationEdges();
    }
}

void CanvasViewPortBinding::setRelatedFilesPreview(const QSet<QString> &refIds, const QSet<QString> &relationGroupIds)
{
    if (CanvasController *controller = m_view->controller()) {
        controller->syncWithView();
        controller->edges().setRelatedFilesPreview(refIds, relationGroupIds);
    }
}

// Only stores the state; the cards' dimming stays as it is until `applySearchDim` hands it to the
// view.
void CanvasViewPortBinding::setSearchState(const QSet<QString> &matchedCardIds, bool active)
{
    m_searchMatchedCardIds = matchedCardIds;
    m_searchActive = active;
}

void CanvasViewPortBinding::applySearchDim()
{
    m_view->setSearchDim(m_searchMatchedCardIds, m_searchActive);
}

std::optional<QRectF> CanvasViewPortBinding::renderedCardFrame(const QString &cardId,
                                                               const CanvasSnapshot &snapshot) const
{
    for (const CardRecord &card : snapshot.cards) {
        if (card.id == cardId)
            return DrawnFrames::renderedCardFrame(card, snapshot);
    }
    return std::nullopt;
}

void CanvasViewPortBinding::centerOnIfOffscreen(QPointF canvasPoint, double margin, bool animated)
{
    const QRectF viewBounds = bounds();
    const CanvasViewportState &viewport = m_view->viewportState();
    // A view without a size can't tell what is visible, so it skips the test and centres
    // regardless. The reveal override replaces the view's bounds as the area to centre in, while
    // the search occlusion matters only to the visibility test.
    if (viewBounds.width() > 0 && viewBounds.height() > 0
        && viewport.isCanvasPointVisible(canvasPoint, margin, viewBounds, m_revealAreaOverride, m_searchOcclusion))
        return;
    m_view->transitionViewport(viewport.centeredOn(canvasPoint, m_revealAreaOverride.value_or(viewBounds)), animated);
}

// True means a performer was there and received the request, not that the action succeeded.
bool CanvasViewPortBinding::performCanvasAction(const CanvasActionRequest &request)
{
    if (!m_actionPerformer)
        return false;
    // A copy: the action may replace the performer (a space switch retires the host).
    const std::function<void(const CanvasActionRequest &)> performer = m_actionPerformer;
    performer(request);
    return true;
}

// Reveal and locate ------------------------------------------------------------------------------------------------

CanvasViewport CanvasViewPortBinding::viewport() const
{
    return m_view->viewportState().viewport();
}

// The delegate stays in place here, unlike in a restore through `setViewport`.
void CanvasViewPortBinding::transitionViewport(const CanvasViewport &viewport, bool animated)
{
    m_view->transitionViewport(viewport, animated);
}

std::optional<QRectF> CanvasViewPortBinding::renderedGroupFrame(const QString &groupId,
                                                                const CanvasSnapshot &snapshot) const
{
    for (const GroupRecord &group : snapshot.groups) {
        if (group.id == groupId)
            return RenderedGroupFrame::frame(group, snapshot);
    }
    return std::nullopt;
}

bool CanvasViewPortBinding::blockLayoutPlaces(const QString &blockId, const QString &itemId,
                                              const CanvasSnapshot &snapshot) const
{
    for (const GroupRecord &group : snapshot.groups) {
        if (group.id != blockId)
            continue;
        // False covers three cases: no such block in the snapshot, a block without a flow layout,
        // and a layout that gives the item no position.
        const std::optional<FlowBlockLayout::Result> layout = DrawnFrames::flowLayoutResult(group, snapshot);
        return layout && layout->positions.contains(itemId);
    }
    return false;
}

QSet<QString> CanvasViewPortBinding::stackBrowseMemberIds() const
{
    return m_view->stackBrowse().memberIds();
}

void CanvasViewPortBinding::scrollStackBrowse(const QString &cardId)
{
    m_view->stackBrowse().scrollToCard(cardId);
}

void CanvasViewPortBinding::hostStackBrowse(QObject *host)
{
    // A null host, or one that isn't a widget, arrives as null.
    m_view->stackBrowse().setHost(qobject_cast<QWidget *>(host));
}

void CanvasViewPortBinding::setCalendarPanelItemActivated(std::function<void()> action)
{
    m_view->calendarPanelItemActivated = std::move(action);
}

void CanvasViewPortBinding::hostCalendarPanel(QObject *host)
{
    QWidget *widget = qobject_cast<QWidget *>(host);
    CalendarDayDrawer *drawer = m_view->calendarDrawer();
    // Set before the host is looked at, so the panel counts as externally hosted even while there
    // is no widget for it.
    m_view->calendarPanelExternallyHosted = true;
    m_view->calendarPanelHost = widget;
    // The host draws the island; the drawer adds its context line and hint.
    drawer->usesExternalChrome = true;
    if (!widget) {
        // Back under the view and hidden. Qt deletes children with their parent, so a host about
        // to go away must be cleared through here first, or the drawer would be destroyed along
        // with it.
        drawer->hide();
        drawer->setParent(m_view);
        drawer->hide();
        return;
    }
    // `setParent` hides a widget even when the parent stays the same, so a repeated call with the
    // same host leaves it alone.
    if (drawer->parentWidget() != widget)
        drawer->setParent(widget);
    drawer->refreshAppearance();
    refreshCalendarDrawer();
}

void CanvasViewPortBinding::refreshCalendarDrawer()
{
    // Before the first snapshot there is nothing to fill the drawer from, so it is left as it is.
    if (const std::optional<CanvasSnapshot> &shown = m_view->currentSnapshot())
        m_view->updateCalendarDrawer(*shown);
}

} // namespace zelvo
