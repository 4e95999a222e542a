// The press, drag and release of the canvas controller: what a press grabs, how a pending press becomes a drag of
// cards, of a selection with groups or of a group, how a group is resized, and what the release reports.

#include "kit/canvas_view/canvas_controller.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/group_arrangement.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/canvas_interaction/group_gravity.h"
#include "kit/canvas_interaction/group_resize.h"
#include "kit/canvas_view/association_edge_board.h"
#include "kit/canvas_view/calendar_block_header_layer.h"
#include "kit/canvas_view/calendar_day_drawer.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_stack_browse.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_drop_arguments.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/drawn_frames.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_gravity_feedback.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/link_drag.h"
#include "kit/canvas_view/marquee_selection.h"
#include "kit/canvas_view/point_queries.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/vocabulary/design_tokens.h"

#include <QGraphicsPathItem>
#include <QGraphicsRectItem>
#include <QPainterPath>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPen>
#include <QStyleHints>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

/// How close to a handle's point a press grabs it, in view points.
/// How far the pointer travels before a press on empty canvas becomes a marquee.
constexpr double gestureMarqueeThreshold = 3;

// Linear search by id that returns a pointer into the snapshot's own list, so the result is
// borrowed and holds only while that snapshot stays in place. No snapshot or an unknown id gives
// null, which callers must check. Were an id present twice, the first entry would win.
const GroupRecord *gestureGroup(const CanvasSnapshot *snapshot, const QString &id)
{
    if (!snapshot)
        return nullptr;
    for (const GroupRecord &group : snapshot->groups) {
        if (group.id == id)
            return &group;
    }
    return nullptr;
}

// The card counterpart of `gestureGroup`, with the same borrowed pointer and the same null result.
// Callers keep it for the length of one step and look it up again in the next.
const CardRecord *gestureCard(const CanvasSnapshot *snapshot, const QString &id)
{
    if (!snapshot)
        return nullptr;
    for (const CardRecord &card : snapshot->cards) {
        if (card.id == id)
            return &card;
    }
    return nullptr;
}

// A `QSet` iterates in no fixed order, so ids are sorted wherever the order shows: in reported
// lists and in the fallback anchor, which is the first of the list. For {"b", "c", "a"} the result
// is "a", "b", "c" and the fallback anchor is "a".
QStringList gestureSorted(const QSet<QString> &ids)
{
    QStringList list(ids.cbegin(), ids.cend());
    std::sort(list.begin(), list.end());
    return list;
}

// Works on Qt maps and hashes, whose iterators offer `key()`. The set is a copy, so it stays
// usable after the map, often a part of the session, has been replaced.
template <typename Map>
QSet<QString> gestureKeys(const Map &map)
{
    QSet<QString> keys;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        keys.insert(it.key());
    return keys;
}

// A layer counts as shown when it is not hidden and its opacity is not exactly zero; a faint layer
// at 0.1 still shows. Resize handles, the link port and the gravity history skip layers that fail
// this test.
bool gestureLayerShows(const Layer &layer)
{
    return !layer.isHidden() && layer.opacity() != 0;
}

} // namespace

// MARK: Press

int CanvasController::countClick(QPointF viewPoint, quint64 timestamp)
{
    // The interval and the distance come from the platform's style hints, so counting follows the
    // user's double click settings.
    const QStyleHints *hints = QGuiApplication::styleHints();
    const QPointF travel = viewPoint - m_lastClickPoint;
    // A press continues the series only when it is close enough in both time and distance to the
    // press just before it, not to the first of the series. With an interval of 400 ms, presses on
    // one spot at 1000, 1300 and 1600 count 1, 2 and 3. Timestamps are unsigned, so an earlier one
    // is ruled out before the subtraction could wrap.
    const bool again = m_clickCount > 0 && timestamp >= m_lastClickTime
                       && timestamp - m_lastClickTime <= quint64(hints->mouseDoubleClickInterval())
                       && std::hypot(travel.x(), travel.y()) <= hints->mouseDoubleClickDistance();
    // The count goes on past two. Callers compare with exactly 2, so a third quick press acts as
    // an ordinary press and not as another double click.
    m_clickCount = again ? m_clickCount + 1 : 1;
    m_lastClickTime = timestamp;
    m_lastClickPoint = viewPoint;
    return m_clickCount;
}

// Called at each left press before a new session is chosen. It ends the feedback without settling,
// so a pull still springing back from the last drag stops at once, and the homes, escapes and
// anchor of that drag cannot leak into the new one.
void CanvasController::resetPressFeedback()
{
    setHoverToolTip(QString());
    m_edges->clearHover(true, true);
    endDragFeedback();
}

// Offers the press to its possible takers in a fixed order: resize handle, pending associate pick,
// link port, calendar header, card, edge, group, empty canvas. The first that accepts returns, so
// moving a branch changes what wins where things overlap. A branch either acts at once and leaves
// the session idle, or stores a session that `move` and `release` carry on.
void CanvasController::press(QMouseEvent &event)
{
    // Other buttons leave the click count and the session under way untouched.
    if (event.button() != Qt::LeftButton)
        return;
    const QPointF view = event.position();
    // Counted before any branch can return, so a press taken by a handle or a port still counts
    // towards the next double click.
    const int clicks = countClick(view, event.timestamp());
    resetPressFeedback();
    // Branches that act at once rely on this: they return without a session, and the moves and the
    // release that follow find nothing to drag.
    m_pointer.mouseSession = MouseSession::Idle{};
    if (!m_view.hasFocus())
        m_view.setFocus(Qt::MouseFocusReason);
    // `view` stays in view points for drag thresholds and menus, while `point` is in canvas
    // coordinates for hit tests and positions. The two differ as soon as the canvas is scrolled or
    // zoomed.
    const QPointF point = m_view.canvasPoint(view);
    // A press on the canvas closes the stack browse panel and goes on (a press with Space held pans and never
    // gets here).
    m_view.stackBrowse().close(false);
    // Handles come first, so that a card or a group body under a handle does not take the press.
    if (pressResizeHandle(point))
        return;
    if (m_pickSource) {
        // The click ends the pick and does nothing else.
        const QString source = *m_pickSource;
        // The pick ends before the hit is looked at, so a click on empty canvas or on the source
        // card itself just cancels it. No card is ever associated with itself this way.
        m_pickSource.reset();
        m_view.viewport()->setCursor(Qt::ArrowCursor);
        const CardLayer *hit = CanvasHitTest::hitCard(m_state, point);
        if (hit && hit->cardId() != source) {
            if (const auto controller = m_view.delegate.lock())
                controller->runCommand(m_view, QStringLiteral("createAssociation"),
                                       canvas_drop_arguments::association(source, hit->cardId()));
        }
        return;
    }
    // Tested before the card hit test, so a press on the port starts a link and not a card drag.
    // The port must be drawn at this moment, on a shown card, and edits must be allowed; otherwise
    // the press goes on to the branches below.
    if (m_portCardId) {
        const CardLayer *card = m_state.cardLayer(*m_portCardId);
        if (card && gestureLayerShows(*card) && card->portLayer() && card->portLayer()->visible() && allowsEdits()
            && CanvasHitTest::portHitRect(*card).contains(point)) {
            // The id is copied first, because clearing the port card empties the optional it is
            // read from.
            const QString source = *m_portCardId;
            setPortCard(std::nullopt);
            m_linkDrag->begin(source);
            // The link drag itself does the work: `move` and `release` ask it before they look at
            // the session. The session records the gesture for `pointerState()`.
            m_pointer.mouseSession = MouseSession::LinkDragging{source};
            return;
        }
    }
    const Qt::KeyboardModifiers modifiers = event.modifiers();
    // Both hits are taken up front because the calendar header needs them together: its plates
    // react only where no card lies on top.
    const CardLayer *card = CanvasHitTest::hitCard(m_state, point);
    const std::optional<GroupHit> group = CanvasHitTest::hitGroup(m_state, point);
    if (!card && group && pressCalendarHeader(*group, point))
        return;
    // A card wins over edges and groups under it. The badge rectangle is relative to the card's
    // corner and is shifted by the card's hit frame: a badge at (10, 10) sized 20 by 20 on a card
    // at (100, 50) is hit from (110, 60) to (130, 80).
    if (card) {
        // A click on the play badge plays or pauses the card's media in place, and does nothing else.
        if (card->mediaPlayBadgeVisible()
            && card->mediaPlayBadgeRect().translated(CanvasHitTest::hitFrame(*card).topLeft()).contains(point)) {
            m_edges->clearHover(true, true);
            m_view.toggleMediaPlayback(card->cardId());
            return;
        }
        pressCard(card->cardId(), modifiers, clicks, point, view);
        return;
    }
    // Edges are tested after cards but before groups, so an edge that crosses a group's body can
    // still be clicked.
    if (const std::optional<QString> edge = m_edges->associationEdgeId(point)) {
        m_selection->setSelection({}, false);
        if (const auto controller = m_view.delegate.lock())
            controller->didSelectAssociation(m_view, *edge);
        return;
    }
    if (group) {
        pressGroup(*group, modifiers, clicks, point, view);
        return;
    }
    // Empty canvas: a plain click clears the selection; a drag from here draws a marquee.
    m_pressPoint = point;
    // `move` draws a marquee only when this flag and the press point are both set; `release`
    // clears both.
    m_marqueeArmed = true;
    m_pointer.mouseSession = MouseSession::Marquee{point};
    // With Shift or Ctrl held, the selection present at the press is left as it is.
    if (!(modifiers & (Qt::ShiftModifier | Qt::ControlModifier))) {
        // Read before the selection is cleared, so that clicking empty canvas with nothing
        // selected does not report a change.
        const bool hadSelection = !m_selection->selection().isEmpty() || !m_selection->selectedGroupIds().isEmpty();
        m_selection->setSelection({}, false);
        m_selection->refreshGroupSelectionVisual();
        if (hadSelection)
            m_selection->notifyCanvasSelection();
    }
}

// Gathers the current selection, groups and layers into a scene and leaves the decision to
// `GroupResize::hit`. The scene is built anew per call, so it reflects the selection and the zoom
// of this moment.
std::optional<GroupResize::Hit> CanvasController::resizeHandleAt(QPointF point) const
{
    GroupResize::Scene scene;
    scene.selectedGroupIds = m_selection->selectedGroupIds();
    scene.selectedCardIds = m_selection->selection();
    if (const auto delegate = m_view.delegate.lock()) {
        // The callback holds the locked delegate, which keeps it alive for as long as the scene
        // exists.
        scene.canEditGroupLayout = [this, delegate](const QString &id) {
            return delegate->canEditGroupLayout(m_view, id);
        };
    }
    scene.groups = m_state.snapshot ? &m_state.snapshot->groups : nullptr;
    scene.drawnAsThumbnails = [this](const QString &id) {
        return m_view.thumbnailLayouts().contains(id) || m_view.thumbnailStackedGroupIds().contains(id);
    };
    // Gives the frame as the layer shows it now and not the one stored in the snapshot. A missing,
    // hidden or fully transparent layer has no frame to offer.
    scene.shownFrame = [this](const QString &id) -> std::optional<QRectF> {
        const GroupLayer *layer = m_state.groupLayer(id);
        if (!layer || !gestureLayerShows(*layer))
            return std::nullopt;
        return layer->modelFrame();
    };
    scene.scale = m_view.viewportScale();
    return GroupResize::hit(scene, point);
}

// False means the press is not on a handle and may go on to other takers. On a hit, the start
// frame, the press point and the smallest content are fixed in the session, and later moves are
// computed from these.
bool CanvasController::pressResizeHandle(QPointF point)
{
    const std::optional<GroupResize::Hit> hit = resizeHandleAt(point);
    if (!hit)
        return false;
    // The handle was found among this snapshot's groups, so both the snapshot and the record are
    // expected to exist here.
    const GroupRecord *record = gestureGroup(m_state.snapshot, hit->groupId);
    Q_ASSERT(record);
    // A group that does not arrange itself may not be made smaller than what holds its members as they are drawn.
    QList<QRectF> members;
    for (const CardRecord &card : m_state.snapshot->cards) {
        // Only direct members count. Cards inside a child group are covered by that child's own
        // frame below.
        if (card.groupId != hit->groupId)
            continue;
        if (const CardLayer *cardLayer = m_state.cardLayers.value(card.id))
            members.append(cardLayer->modelFrame());
    }
    // A child drawn as thumbnails contributes the frame of its tile layout, since that is what the
    // user sees; other children contribute their layer's frame.
    for (const GroupRecord &child : GroupHierarchy::children(hit->groupId, m_state.snapshot->groups)) {
        if (const auto tiles = m_view.thumbnailLayouts().constFind(child.id); tiles != m_view.thumbnailLayouts().cend())
            members.append(tiles->groupFrame);
        else if (const GroupLayer *childLayer = m_state.groupLayer(child.id))
            members.append(childLayer->modelFrame());
    }
    const std::optional<QRectF> content = GroupResize::contentFrame(members, record->autoArrange);
    m_view.viewport()->setCursor(GroupResize::cursor(hit->handle));
    // The baseline frame and the press point stay as they are for the whole resize, so each step
    // is worked out afresh and rounding cannot add up.
    m_pointer.mouseSession = MouseSession::ResizingGroup{hit->groupId, hit->handle, hit->frame, point, content};
    return true;
}

// Changes layers only; the snapshot stays as it was, which is why cancelling can restore
// everything by applying it again. The release reads the frame back from the layer, so what was
// previewed last is what gets reported.
void CanvasController::previewGroupResize(const QString &id, const QRectF &proposed)
{
    GroupLayer *layer = m_state.groupLayer(id);
    if (!layer)
        return;
    const GroupRecord *record = gestureGroup(m_state.snapshot, id);
    // Without automatic arrangement only the frame changes and the members stay put. The same path
    // serves an id the snapshot does not know.
    if (!record || !record->autoArrange) {
        layer->setGroupFrame(proposed);
        return;
    }
    const CanvasSnapshot &snapshot = *m_state.snapshot;
    // The arrangement is worked out for the proposed frame and gives back its own group frame
    // along with the members' places. That returned frame, not the proposed one, is put on the
    // layer at the end.
    const GroupResize::Preview preview =
        GroupResize::preview(proposed, record,
                             GroupArrangement::members(id, snapshot.groups, snapshot.cards, snapshot.refsById),
                             m_view.thumbnailLayouts(), snapshot.cards);
    for (auto it = preview.childFrames.cbegin(); it != preview.childFrames.cend(); ++it) {
        if (GroupLayer *child = m_state.groupLayer(it.key()))
            child->setGroupFrame(it.value());
    }
    for (auto it = preview.cardPositions.cbegin(); it != preview.cardPositions.cend(); ++it) {
        if (CardLayer *card = m_state.cardLayer(it.key()))
            card->setPosition(it.value());
    }
    layer->setGroupFrame(preview.groupFrame);
    // Only a re-flow moves member cards, so only then do their edges follow.
    m_edges->refreshAssociationEdges();
}

// True means that a plate consumed the press. Only an open calendar block has plates to press; a
// collapsed one is handled like any other group.
bool CanvasController::pressCalendarHeader(const GroupHit &hit, QPointF point)
{
    const GroupRecord *record = gestureGroup(m_state.snapshot, hit.layer->groupId());
    if (!record || record->kind != GroupRecord::Kind::Calendar || record->collapsed)
        return false;
    // Plate frames are relative to the block's corner and depend only on its width, so the point
    // is made relative too: a press at (430, 215) on a block at (400, 200) is tested as (30, 15).
    const QRectF frame = hit.layer->modelFrame();
    const QList<QRectF> plates = CalendarBlockHeaderLayer::frames(frame.width());
    const QPointF local = point - frame.topLeft();
    const auto delegate = m_view.delegate.lock();
    for (int plate = 0; plate < plates.size(); ++plate) {
        if (!plates[plate].contains(local))
            continue;
        // The title plate does nothing: the press goes on.
        if (plate == 1)
            return false;
        // The plate's index decides the command. Plate 0 navigates by -1, plate 2 by 1 and plate 3
        // sends 0 steps; plate 4 sets the week mode and a later one the month mode. Changing the
        // order in `CalendarBlockHeaderLayer::frames` therefore changes what the plates do.
        if (delegate) {
            if (plate == 0 || plate == 2 || plate == 3)
                delegate->runCommand(m_view, QStringLiteral("navigateCalendar"),
                                     {{"block", record->id.toStdString()},
                                      {"steps", plate == 0 ? -1 : plate == 2 ? 1 : 0}});
            else
                delegate->runCommand(m_view, QStringLiteral("setCalendarMode"),
                                     {{"block", record->id.toStdString()},
                                      {"mode", calendarModeRawValue(plate == 4 ? CalendarBlockConfiguration::Mode::Week
                                                                               : CalendarBlockConfiguration::Mode::Month)
                                                   .toStdString()}});
        }
        // The press is used up even when no delegate is there to run the command, so it does not
        // turn into a drag of the block.
        return true;
    }
    return false;
}

// Put together at the moment of the press, so that the baseline is taken from the selection before
// this press changes it.
SelectionDrag::Inputs CanvasController::selectionInputs() const
{
    return {m_state.snapshot, m_selection->selection(), m_selection->selectedGroupIds(), m_view.thumbnailLayouts()};
}

// Decides what a press on a card means: a double click and the selection toggles act at once, and
// the rest leaves a pending session. Whether that session becomes a drag or a click is known only
// at the next move or at the release.
void CanvasController::pressCard(const QString &cardId, Qt::KeyboardModifiers modifiers, int clicks, QPointF point,
                                 QPointF view)
{
    m_edges->clearHover(true, true);
    // The session stays idle after a double click, so holding and moving the second press does not
    // drag the card.
    if (clicks == 2) {
        if (const auto delegate = m_view.delegate.lock())
            delegate->didDoubleClickCard(m_view, cardId);
        return;
    }
    // Shift acts at the press and leaves no session, so a drag cannot start from a Shift press.
    // Shift pressed later, during a drag, suspends snapping instead.
    if (modifiers & Qt::ShiftModifier) {
        MarqueeSelection::shiftToggleCard(m_state, *m_selection, cardId);
        return;
    }
    if (modifiers & Qt::ControlModifier) {
        // Ctrl-click toggles the card in the selection; a Ctrl drag of a selected card copies it as a reference.
        if (!m_selection->selection().contains(cardId)) {
            // An unselected card is only added, and the press ends there. Copying it by a Ctrl
            // drag takes another press, which then finds it selected and goes on to a pending
            // session.
            QSet<QString> cards = m_selection->selection();
            cards.insert(cardId);
            m_selection->setSelection(cards, true);
            return;
        }
    }
    // A baseline that holds the pressed card means the whole selection, groups included, is
    // dragged as one. A pressed card outside the baseline falls through and is selected on its own
    // below.
    if (std::optional<SelectionDragBaseline> baseline = SelectionDrag::baseline(selectionInputs(), m_state, point);
        baseline && baseline->cards.contains(cardId)) {
        baseline->anchor = SelectionDrag::anchor(m_state.snapshot, cardId, std::nullopt, *baseline);
        m_pointer.mouseSession = MouseSession::PendingSelection{*baseline, view, cardId, std::nullopt};
        return;
    }
    // Pressing a card that already belongs to a selection of cards alone keeps that selection, so
    // that all of it can be dragged; a click narrows it only at the release. An unselected card,
    // or a selection that also holds groups, is replaced at once.
    if (!m_selection->selection().contains(cardId) || !m_selection->selectedGroupIds().isEmpty())
        m_selection->setSelection({cardId}, true);
    if (!m_selection->selectedGroupIds().isEmpty()) {
        m_selection->setSelectedGroupIds({});
        m_selection->refreshGroupSelectionVisual();
    }
    // Each card remembers its own offset from the pointer, which keeps the cards' spacing during
    // the drag. A card at (100, 50) pressed at (120, 80) stores (20, 30); with the pointer at
    // (200, 100) it is placed at (180, 70). Cards without a layer are left out of the drag.
    QHash<QString, QPointF> grabs;
    for (const QString &id : m_selection->selection()) {
        if (const CardLayer *layer = m_state.cardLayer(id))
            grabs.insert(id, point - layer->position());
    }
    m_pointer.mouseSession = MouseSession::PendingCards{grabs, view, cardId};
}

// The checks run from special to general and their order matters: double clicks and single-purpose
// areas such as the disclosure return early, and only what is left can become a drag.
void CanvasController::pressGroup(const GroupHit &hit, Qt::KeyboardModifiers modifiers, int clicks, QPointF point,
                                  QPointF view)
{
    const QString groupId = hit.layer->groupId();
    const GroupRecord *record = gestureGroup(m_state.snapshot, groupId);
    const auto delegate = m_view.delegate.lock();
    const bool titleOrBody = hit.area == GroupHitArea::Title || hit.area == GroupHitArea::Body;
    // Comes before the other double click rules, so a stacked group opens its browse panel
    // wherever it is hit, its title included.
    if (clicks == 2 && m_view.thumbnailStackedGroupIds().contains(groupId)) {
        m_view.stackBrowse().open(groupId);
        return;
    }
    // A collapsed group toggles on a double click outside its disclosure, which also means that
    // its title does not report a title double click while it is collapsed.
    if (record && record->collapsed && clicks == 2 && hit.area != GroupHitArea::Disclosure) {
        if (delegate)
            delegate->runCommand(m_view, QStringLiteral("toggleGroupCollapsed"), {{"group", groupId.toStdString()}});
        return;
    }
    // Shift toggles the group only from its title or body. On the disclosure and the destination
    // chip, the modifier is ignored and their own action runs.
    if ((modifiers & Qt::ShiftModifier) && titleOrBody) {
        MarqueeSelection::shiftToggleGroup(m_state, *m_selection, groupId);
        return;
    }
    if (hit.area == GroupHitArea::Title && clicks == 2) {
        if (delegate)
            delegate->didDoubleClickGroupTitle(m_view, groupId);
        return;
    }
    // The press ends here even when no menu hook is set, so the chip cannot be used to drag the
    // group.
    if (hit.area == GroupHitArea::Destination) {
        if (presentGroupDestinationMenu)
            presentGroupDestinationMenu(groupId, view);
        return;
    }
    // Acts on the press and on each one, so two quick presses toggle twice and leave the group as
    // it was.
    if (hit.area == GroupHitArea::Disclosure) {
        if (delegate)
            delegate->runCommand(m_view, QStringLiteral("toggleGroupCollapsed"), {{"group", groupId.toStdString()}});
        return;
    }
    // A group that is the only thing selected is dragged by the group path, which also handles
    // blocks and lifting out of a parent. With {g1} selected a press on g1 takes that path; with
    // {g1, g2}, or g1 and a card, the selection path takes over.
    const QSet<QString> &groups = m_selection->selectedGroupIds();
    const bool plainGroupDrag = groups.size() < 2 && m_selection->selection().isEmpty() && groups.contains(groupId);
    if (std::optional<SelectionDragBaseline> baseline = SelectionDrag::baseline(selectionInputs(), m_state, point);
        baseline && baseline->groupFrames.contains(groupId) && !plainGroupDrag) {
        baseline->anchor = SelectionDrag::anchor(m_state.snapshot, std::nullopt, groupId, *baseline);
        m_pointer.mouseSession = MouseSession::PendingSelection{*baseline, view, std::nullopt, groupId};
        return;
    }
    // Having a record also proves that there is a snapshot, which the baseline below dereferences.
    if (!record)
        return;
    // The group is selected on release, when the press turned out to be a click.
    m_pointer.mouseSession = MouseSession::PendingGroup{
        groupId, point - hit.layer->modelFrame().topLeft(),
        SelectionDrag::groupBaseline(*m_state.snapshot, m_state, groupId, m_view.thumbnailLayouts()), view,
        hit.area == GroupHitArea::Title};
}

// MARK: Drag

bool CanvasController::viewContains(QPointF view) const
{
    return QRectF(m_view.viewport()->rect()).contains(view);
}

// A link drag comes first, then the session, then the marquee, and hover only with the left button
// up. Each stage returns when it has taken the move, so hover effects stay away during a gesture.
void CanvasController::move(QMouseEvent &event)
{
    const QPointF view = event.position();
    const QPointF point = m_view.canvasPoint(view);
    if (m_linkDrag->isActive()) {
        m_linkDrag->update(point);
        return;
    }
    // An idle or a marquee session answers false here, which lets the marquee branch below have
    // the move.
    if ((event.buttons() & Qt::LeftButton) && dragSession(view, point, event.modifiers()))
        return;
    if (m_marqueeArmed && (event.buttons() & Qt::LeftButton) && m_pressPoint) {
        const QPointF delta = point - *m_pressPoint;
        // The canvas distance times the scale gives view points, so the threshold feels the same
        // at each zoom: at scale 0.5, 4 canvas units make 2 points and draw nothing yet, while 6
        // units make 3 and begin. Once a marquee exists the test is skipped, so it may shrink
        // again.
        if (!m_marquee && std::hypot(delta.x(), delta.y()) * m_view.viewportScale() < gestureMarqueeThreshold)
            return;
        // Normalized because the pointer may be left of or above the press point, which would give
        // a negative width or height.
        m_marquee = QRectF(*m_pressPoint, point).normalized();
        // Created at the first step past the threshold and reused until `release` destroys it.
        if (!m_marqueeItem) {
            m_marqueeItem = std::make_unique<QGraphicsRectItem>(m_view.contentItem());
            const QColor accent = DesignTokens::Colors::accent().resolve(m_view.effectiveAppearance().value_or(
                currentAppearance()));
            QColor fill = accent;
            fill.setAlphaF(0.12);
            // A pen of width 0 is cosmetic in Qt: the outline stays one pixel wide at each zoom.
            m_marqueeItem->setPen(QPen(accent, 0));
            m_marqueeItem->setBrush(fill);
            m_marqueeItem->setZValue(m_state.stacking().aboveLiftedZPosition());
        }
        m_marqueeItem->setRect(*m_marquee);
        MarqueeSelection::selectMarquee(m_state, *m_selection, *m_marquee);
        return;
    }
    if (!(event.buttons() & Qt::LeftButton))
        hover(point);
}

// Carries the session one step on. A pending press past the threshold turns into its dragging
// form, and as the blocks below are separate tests, the same call then runs the first drag step.
// True means the move was used up, even when nothing moved yet.
bool CanvasController::dragSession(QPointF view, QPointF point, Qt::KeyboardModifiers modifiers)
{
    using namespace MouseSession;
    // A reference to the live session. Assigning to it destroys the old alternative, so `pending`
    // must not be used after the assignments below.
    PointerSession &session = m_pointer.mouseSession;
    const std::optional<QPointF> down = PointerSessionRules::pendingDownView(session);
    // Measured in view points, so that the zoom does not change how far the hand must travel.
    // Answering true keeps a small tremble from reaching the marquee or the hover.
    if (down && !PointerSessionRules::exceedsDragThreshold(*down, view))
        return true;
    // A refused order change keeps a press pending; the release then acts as a click.
    if (down && !allowsEdits())
        return true;
    const bool reduce = m_selection->reducedMotion();
    // A resize has no pending form; it is in force from the press.
    if (auto *resizing = std::get_if<ResizingGroup>(&session)) {
        previewGroupResize(resizing->id, GroupResize::proposedFrame(resizing->baseline, resizing->handle,
                                                                    resizing->down, point, resizing->content));
        return true;
    }
    if (auto *pending = std::get_if<PendingCards>(&session)) {
        // Off the canvas with Ctrl held, the pressed card (or the selection it is part of) goes out as it is.
        if (!isInside(view) && (modifiers & Qt::ControlModifier)) {
            // Nothing has moved yet at this point, so the cards go out without being put back.
            // When the drag out does not begin, the code falls through to an ordinary drag on the
            // canvas.
            const QSet<QString> &selected = m_selection->selection();
            const QStringList ids = selected.contains(pending->downCard)
                                        ? QStringList(selected.cbegin(), selected.cend())
                                        : QStringList{pending->downCard};
            if (beginCardDragOut(ids, view, false))
                return true;
        }
        // The dragged cards are drawn over everything they pass (their order among themselves kept), so that the
        // user sees where they go; their depth for hit tests stays.
        const qreal lift = m_state.stacking().transientOverlayZPosition;
        // Only cards with an offset are lifted, which are exactly those that will move.
        // `restDraggedCards` undoes this at the drop and on cancelling.
        for (auto it = pending->grabOffsets.cbegin(); it != pending->grabOffsets.cend(); ++it) {
            if (CardLayer *layer = m_state.cardLayer(it.key())) {
                m_selection->setCardInteraction(*layer, CardLayer::InteractionState::Dragging);
                layer->setDrawingZLift(lift);
            }
        }
        // Remembers which card was pressed, so that gravity follows it and not another card of the
        // selection. `dragCards` and `dropCards` both read it, and `endDragFeedback` clears it.
        m_pointer.gravityAnchorCardId = pending->downCard;
        // What the cards may line up with is gathered once, as the drag begins.
        QList<CanvasSnapCandidate> candidates =
            canvasSnapCandidates(m_view, m_state, gestureKeys(pending->grabOffsets));
        // The new value is built from `pending` before the old session goes. From here on this is
        // a running drag, picked up by the `DraggingCards` block of this same call.
        session = DraggingCards{pending->grabOffsets, std::move(candidates)};
    }
    if (auto *pending = std::get_if<PendingSelection>(&session)) {
        for (const QString &root : pending->baseline.roots) {
            if (GroupLayer *layer = m_state.groupLayer(root))
                layer->setDragging(true, reduce);
        }
        // The distance starts at zero and is filled in by `dragSelection`, which writes the
        // session back at each step.
        session = DraggingSelection{pending->baseline, {}};
    }
    if (auto *pending = std::get_if<PendingGroup>(&session)) {
        if (GroupLayer *layer = m_state.groupLayer(pending->groupId))
            layer->setDragging(true, reduce);
        session = DraggingGroup{pending->groupId, pending->grab, pending->baseline};
    }
    if (const auto *cards = std::get_if<DraggingCards>(&session)) {
        // Cards that leave the canvas go out as files; without files to carry they keep following the pointer.
        if (!isInside(view)) {
            // The ids are copied out of the session before the drag out is asked for. This time
            // the cards have left their places, hence the request to put them back.
            const QStringList ids = QStringList(gestureKeys(cards->grabOffsets).values());
            if (beginCardDragOut(ids, view, true))
                return true;
        }
        dragCards(*cards, point, modifiers);
        return true;
    }
    if (const auto *selection = std::get_if<DraggingSelection>(&session)) {
        // Handed over by value, because `dragSelection` replaces the stored session while it runs.
        dragSelection(*selection, point);
        return true;
    }
    if (const auto *group = std::get_if<DraggingGroup>(&session)) {
        // Off the view or over the shelf the group goes out; over the dock zone only while the space takes a group
        // there (an agent hand-off), else it stays on the canvas.
        const auto delegate = m_view.delegate.lock();
        const bool agentDrop =
            delegate && delegate->allowsAgentContextGroupDrop(m_view) && appDockDropZone().contains(view);
        // The group leaves in three cases: the pointer is off the viewport, it is over the dock
        // zone while agents accept groups, or it is outside the canvas area but not over the dock
        // zone. Over the dock zone without that permission none applies, and the group keeps
        // following the pointer.
        if (!viewContains(view) || agentDrop || (!isInside(view) && !appDockDropZone().contains(view))) {
            // A copy, because starting the drag out may replace the session that `group` points
            // into.
            const MouseSession::DraggingGroup leaving = *group;
            if (beginGroupDragOut(leaving, view))
                return true;
        }
        dragGroup(*group, point);
        return true;
    }
    // A session not handled above still claims the move; only an idle or a marquee session passes
    // it on.
    return !std::holds_alternative<Idle>(session) && !std::holds_alternative<Marquee>(session);
}

// One step of a card drag: snap, move the layers, pick the anchor, then judge gravity from where
// the anchor card now is. The layers must move before gravity is asked, since the later parts read
// the frames back from them.
void CanvasController::dragCards(const MouseSession::DraggingCards &session, QPointF point,
                                 Qt::KeyboardModifiers modifiers)
{
    const QSet<QString> ids = gestureKeys(session.grabOffsets);
    // The bounds of the cards where the pointer alone would put them, before snapping. Using the
    // snapped places instead would feed the last offset into the next step. A null rectangle
    // united with the first frame gives just that frame.
    QRectF moving;
    for (auto it = session.grabOffsets.cbegin(); it != session.grabOffsets.cend(); ++it) {
        if (const CardLayer *layer = m_state.cardLayer(it.key()))
            moving |= QRectF(point - it.value(), layer->boundsSize());
    }
    // Shift held suspends snapping and hides the guides.
    CanvasSnapOutcome snap;
    // Without a snap model, or with snapping suspended, the outcome keeps its default, so there is
    // no offset and no guide. The latter also hides guides left from the step before.
    if (!CanvasSnapping::isSuspended(modifiers) && m_models.snap)
        snap = m_models.snap(moving, session.snapCandidates, CanvasSnapping::screenThreshold(viewDevicePixelRatio()),
                             m_view.viewportScale());
    setGuides(snap.guides);
    // One offset serves all cards, so snapping shifts the group of cards as a whole: with an
    // offset of (2, 0), cards due at (180, 70) and (300, 70) land at (182, 70) and (302, 70).
    QHash<QString, QPointF> positions;
    for (auto it = session.grabOffsets.cbegin(); it != session.grabOffsets.cend(); ++it) {
        if (m_state.cardLayer(it.key()))
            positions.insert(it.key(), point - it.value() + snap.offset);
    }
    m_view.moveCardLayers(positions);
    // The anchor: the pressed card, else a dragged card under the pointer, else the smallest id.
    std::optional<QString> anchor;
    if (m_pointer.gravityAnchorCardId && ids.contains(*m_pointer.gravityAnchorCardId))
        anchor = m_pointer.gravityAnchorCardId;
    const QStringList sorted = gestureSorted(ids);
    // Walking the ids in ascending order makes the choice repeatable when several cards lie under
    // the pointer.
    for (const QString &id : sorted) {
        const CardLayer *layer = m_state.cardLayer(id);
        if (!anchor && layer && layer->modelFrame().contains(point))
            anchor = id;
    }
    if (!anchor && !sorted.isEmpty())
        anchor = sorted.first();
    // Stored before the early return below, so that a modifier change can run the step again even
    // when no anchor was found.
    m_lastDragPoint = point;
    updateReferenceDragFeedback(modifiers);
    if (!anchor)
        return;
    const CardLayer *anchorLayer = m_state.cardLayer(*anchor);
    // Gravity is judged by the middle of the anchor card and not by the pointer; where on the card
    // it was grabbed makes no difference to the target.
    const QPointF center = anchorLayer ? anchorLayer->modelFrame().center() : point;
    const CardRecord *record = gestureCard(m_state.snapshot, *anchor);
    const std::optional<QString> home = record ? record->groupId : std::nullopt;
    // Must come before `resolve`, which works with the set of escaped elements that this call
    // updates.
    updateGravityHistory(ids, {}, ids, {});
    const CanvasGravityQuery query{*anchor, center, home, ids, {}, std::nullopt};
    const CanvasGravityResolution result = resolve(query);
    // A card drag shows its target even when the pull is not engaged, unlike a selection drag.
    setHighlightedGroup(result.target, center);
    updateGravityFeedback(result, query,
                          anchorLayer ? std::optional<QRectF>(anchorLayer->modelFrame()) : std::nullopt);
    m_edges->refreshAssociationEdges();
}

// Takes the session by value: `baseline` refers to this local copy and stays valid when the stored
// session is replaced below.
void CanvasController::dragSelection(MouseSession::DraggingSelection session, QPointF point)
{
    const SelectionDragBaseline &baseline = session.baseline;
    // Measured from the press and not from the last move, so steps that are skipped or repeated do
    // no harm.
    session.delta = point - baseline.origin;
    for (auto it = baseline.renderedGroupFrames.cbegin(); it != baseline.renderedGroupFrames.cend(); ++it) {
        if (GroupLayer *layer = m_state.groupLayer(it.key()))
            layer->setPosition(it.value().topLeft() + session.delta);
    }
    QHash<QString, QPointF> positions;
    // Moves from where the card was drawn at the press. The stored position may differ, for a
    // thumbnail tile for instance, and is used only for the report in `dropSelection`.
    for (auto it = baseline.cards.cbegin(); it != baseline.cards.cend(); ++it)
        positions.insert(it.key(), it.value().visual + session.delta);
    m_view.moveCardLayers(positions);
    // Keeps the new distance in the session, as `dropSelection` takes it from there at the
    // release.
    m_pointer.mouseSession = session;
    m_edges->refreshAssociationEdges();
    updateGravityHistory(baseline.independentCards, baseline.roots, gestureKeys(baseline.cards),
                         gestureKeys(baseline.groupFrames));
    // Asked after the layers have moved, so the anchor's centre and frame are those of this step.
    const std::optional<SelectionDrag::AnchorElement> anchor =
        SelectionDrag::anchorElement(m_state.snapshot, m_state, baseline);
    if (!anchor)
        return;
    const CanvasGravityQuery query{anchor->id,
                                   anchor->center,
                                   anchor->home,
                                   gestureKeys(baseline.cards),
                                   gestureKeys(baseline.groupFrames),
                                   anchor->sourceGroup};
    const CanvasGravityResolution result = resolve(query);
    // A selection drag shows no drop highlight unless gravity holds it.
    setHighlightedGroup(result.engaged ? result.target : std::nullopt, anchor->center);
    updateGravityFeedback(result, query, anchor->frame);
}

// Moves the group, its member cards and its child groups by one common distance, taken from the
// baseline of the press. Gravity and the highlight are then judged by the group's own centre.
void CanvasController::dragGroup(const MouseSession::DraggingGroup &session, QPointF point)
{
    GroupLayer *layer = m_state.groupLayer(session.groupId);
    if (!layer)
        return;
    layer->setDragging(true, m_selection->reducedMotion());
    // The pointer less the grab offset gives the new corner. Grabbed at (30, 10) with the pointer
    // at (230, 110), the corner is (200, 100); had it been drawn at (150, 100), members and
    // children move by (50, 0).
    const QPointF origin = point - session.grabOffset;
    const QPointF delta = origin - session.baseline.renderOrigin;
    layer->setPosition(origin);
    QHash<QString, QPointF> positions;
    for (auto it = session.baseline.cards.cbegin(); it != session.baseline.cards.cend(); ++it)
        positions.insert(it.key(), it.value().visual + delta);
    m_view.moveCardLayers(positions);
    for (auto it = session.baseline.childFrames.cbegin(); it != session.baseline.childFrames.cend(); ++it) {
        // A child drawn at another place than its stored frame moves from its drawn frame; the
        // stored one stands in when there is no such entry.
        if (GroupLayer *child = m_state.groupLayer(it.key()))
            child->setPosition(session.baseline.childVisualFrames.value(it.key(), it.value()).topLeft() + delta);
    }
    m_edges->refreshAssociationEdges();
    // The query names the group and its children as moving, so the resolver can tell them from the
    // groups that stay.
    QSet<QString> groups = gestureKeys(session.baseline.childFrames);
    groups.insert(session.groupId);
    const GroupRecord *record = gestureGroup(m_state.snapshot, session.groupId);
    const std::optional<QString> home = record ? record->parentId : std::nullopt;
    const CanvasGravityQuery query{session.groupId, layer->modelFrame().center(), home,
                                   gestureKeys(session.baseline.cards), groups, session.groupId};
    const CanvasGravityResolution result = resolve(query);
    updateGravityFeedback(result, query, layer->modelFrame());
    // Only a group that may go into a block shows where it would land.
    if (record && GroupHierarchy::blockDropKind(*record, m_state.snapshot->groups))
        setHighlightedGroup(result.engaged || result.target ? result.target : std::nullopt,
                            layer->modelFrame().center());
    else
        setHighlightedGroup(std::nullopt);
}

// Runs at each step of a card or selection drag. The escapes it collects are used again when the
// drop is resolved, so a card's path, and not only its final place, decides whether it leaves its
// group.
void CanvasController::updateGravityHistory(const QSet<QString> &cards, const QSet<QString> &groups,
                                            const QSet<QString> &movingCardIds, const QSet<QString> &movingGroupIds)
{
    if (!m_state.snapshot)
        return;
    // The group each element started in, kept for the whole gesture.
    if (!m_pointer.gravityHomes) {
        // Filled at the first step only. Elements without a group have no entry and are not
        // tracked, since there is nothing to escape from.
        QHash<QString, QString> homes;
        for (const QString &id : cards) {
            if (const CardRecord *card = gestureCard(m_state.snapshot, id); card && card->groupId)
                homes.insert(id, *card->groupId);
        }
        for (const QString &id : groups) {
            if (const GroupRecord *group = gestureGroup(m_state.snapshot, id); group && group->parentId)
                homes.insert(id, *group->parentId);
        }
        m_pointer.gravityHomes = std::move(homes);
    }
    // Each element escapes its home on its own distance, not only the one that stands for the drag: a card that
    // left with the others must not be kept home at the drop because another card was the anchor.
    const double scale = m_view.viewportScale();
    // The loop walks its own copy, which is cheap because `QHash` shares its data, and so does not
    // depend on what `resolve` brings about.
    const QHash<QString, QString> homes = *m_pointer.gravityHomes;
    for (auto it = homes.cbegin(); it != homes.cend(); ++it) {
        const GroupLayer *home = m_state.groupLayer(it.value());
        // A home that is not shown gives no frame to measure against; the element's escape state
        // then stays as it was.
        if (!home || !gestureLayerShows(*home))
            continue;
        const bool isGroup = groups.contains(it.key());
        const Layer *element = isGroup ? static_cast<const Layer *>(m_state.groupLayer(it.key()))
                                       : static_cast<const Layer *>(m_state.cardLayer(it.key()));
        if (!element)
            continue;
        const QPointF centre = element->modelFrame().center();
        // Multiplied by the scale, the distance is in view points, so the reaches mean the same on
        // screen at each zoom: 40 canvas units at scale 0.5 count as 20.
        const double distance = GroupGravity::probe(home->modelFrame(), centre).distance * scale;
        const bool escaped = m_pointer.gravityEscaped.contains(it.key());
        // Three outcomes keep the state from flickering at the edge. Back at no distance, the
        // escape is forgotten; an element still held escapes only beyond `escapeReach`; an escaped
        // one is looked at again only within `captureReach`. In between, the state stays what it
        // was.
        if (distance <= 0) {
            m_pointer.gravityEscaped.remove(it.key());
        } else if (!escaped) {
            if (distance > GroupGravity::escapeReach)
                m_pointer.gravityEscaped.insert(it.key());
        } else if (distance <= GroupGravity::captureReach) {
            // Close to home again: the resolution may take it back (and clears the escape when it does).
            resolve({it.key(), centre, it.value(), movingCardIds, movingGroupIds,
                     isGroup ? std::optional<QString>(it.key()) : std::nullopt});
        }
    }
}

// The single way to the gravity model. Moves and drops both pass the same set of escaped elements,
// so the drop judges with the history that the drag built up.
CanvasGravityResolution CanvasController::resolve(const CanvasGravityQuery &query)
{
    if (!m_models.resolveGravity)
        return {};
    return m_models.resolveGravity(query, m_pointer.gravityEscaped);
}

void CanvasController::updateGravityFeedback(const CanvasGravityResolution &result, const CanvasGravityQuery &query,
                                             const std::optional<QRectF> &elementFrame)
{
    // The displaced layers: the dragged groups, then the dragged cards, each by ascending id.
    QStringList layers;
    // The prefixes keep groups and cards apart in one list, so a group and a card with the same id
    // "7" become "g:7" and "c:7". Ids without a layer are skipped.
    for (const QString &id : gestureSorted(query.groupIds)) {
        if (m_state.groupLayer(id))
            layers.append(QStringLiteral("g:") + id);
    }
    for (const QString &id : gestureSorted(query.cardIds)) {
        if (m_state.cardLayer(id))
            layers.append(QStringLiteral("c:") + id);
    }
    // The first step of a drag has no earlier target to differ from; a step to none after a group is a change.
    const bool changed = m_pointer.gravityLastTarget && *m_pointer.gravityLastTarget != result.target;
    // Recorded before the early return below, so the next step compares with this one even when no
    // pull was shown.
    m_pointer.gravityLastTarget = result.target;
    const bool reduce = m_selection->reducedMotion();
    // No pull is shown when gravity does not hold the element, motion is reduced, the element has
    // no frame, no pull model is set or the scale is not positive; the negated comparison also
    // catches a scale that is not a number. Any earlier pull and bump are taken away.
    if (!result.engaged || reduce || !elementFrame || !(m_view.viewportScale() > 0) || !m_models.pull) {
        m_gravityFeedback->reset();
        setGravityBump(std::nullopt, std::nullopt, true);
        return;
    }
    const GroupGravity::Pull pull = m_models.pull(result, query, *elementFrame);
    // The displacement is for the eye only; the model positions set by the drag step remain what
    // the next query and the drop read.
    m_gravityFeedback->setOffset(pull.offset, layers, changed, reduce);
    setGravityBump(pull.bump, pull.bump ? pull.bumpGroup : std::nullopt, changed);
}

// At most one group carries a bump. When the group changes, the former one is released first;
// passing no group therefore just releases it.
void CanvasController::setGravityBump(const std::optional<GroupGravity::Bump> &bump,
                                      const std::optional<QString> &groupId, bool spring)
{
    const bool reduce = m_selection->reducedMotion();
    if (m_pointer.gravityBumpGroupId && m_pointer.gravityBumpGroupId != groupId) {
        if (GroupLayer *layer = m_state.groupLayer(*m_pointer.gravityBumpGroupId))
            layer->setGravityBump(std::nullopt, true, reduce);
    }
    m_pointer.gravityBumpGroupId = groupId;
    if (groupId) {
        if (GroupLayer *layer = m_state.groupLayer(*groupId))
            layer->setGravityBump(bump, spring, reduce);
    }
}

// At most one target is highlighted: the old one is switched off before the new one is stored.
// Called with no group, it clears the highlight.
void CanvasController::setHighlightedGroup(const std::optional<QString> &groupId, std::optional<QPointF> point)
{
    const bool reduce = m_selection->reducedMotion();
    // A block shows the lane (a calendar block: the day) under the point instead of lighting up as a whole.
    const GroupRecord *record = groupId ? gestureGroup(m_state.snapshot, *groupId) : nullptr;
    const bool block = record && record->kind != GroupRecord::Kind::Plain;
    std::optional<int> lane;
    // A lane needs an open block and a point; without them, the block is the target but no lane is
    // marked.
    if (block && point && !record->collapsed) {
        if (const std::optional<FlowBlockLayout::Result> layout =
                DrawnFrames::flowLayoutResult(*record, *m_state.snapshot))
            lane = GroupGravity::highlight(groupId, m_state.snapshot->groups, layout->laneFrames, *point).lane;
    }
    if (groupId != m_pointer.highlightedGroupId && m_pointer.highlightedGroupId) {
        if (GroupLayer *layer = m_state.groupLayer(*m_pointer.highlightedGroupId)) {
            layer->setHighlighted(false, reduce);
            layer->setHighlightedLane(std::nullopt);
        }
    }
    // Worked out before the stored id is overwritten; afterwards the two would be equal.
    const bool changed = groupId != m_pointer.highlightedGroupId;
    m_pointer.highlightedGroupId = groupId;
    m_highlightedLane = lane;
    GroupLayer *layer = groupId ? m_state.groupLayer(*groupId) : nullptr;
    if (!layer)
        return;
    // The lane is set at each call, because the element can pass from lane to lane inside the same
    // block. A plain group lights up only when it becomes the target.
    if (block)
        layer->setHighlightedLane(lane);
    else if (changed)
        layer->setHighlighted(true, reduce);
}

void CanvasController::setGuides(const QList<QLineF> &guides)
{
    // The common case of a step without guides, which leaves before touching the scene.
    if (guides.isEmpty() && m_guides.isEmpty())
        return;
    m_guides = guides;
    // The item is hidden and kept, ready for the next guides.
    if (guides.isEmpty()) {
        if (m_guideItem)
            m_guideItem->hide();
        return;
    }
    if (!m_guideItem) {
        m_guideItem = std::make_unique<QGraphicsPathItem>(m_view.contentItem());
        m_guideItem->setBrush(Qt::NoBrush);
        // Above the marquee and the link being drawn.
        m_guideItem->setZValue(m_state.stacking().aboveLiftedZPosition() + 2);
    }
    QPainterPath path;
    // Each `moveTo` begins a new piece of the path, so separate guides are not joined by a line.
    for (const QLineF &line : guides) {
        path.moveTo(line.p1());
        path.lineTo(line.p2());
    }
    const QColor accent =
        DesignTokens::Colors::accent().resolve(m_view.effectiveAppearance().value_or(currentAppearance()));
    // The pen is set at each update, since the zoom, the screen or the appearance may have changed
    // since the item was made.
    m_guideItem->setPen(
        QPen(accent, CanvasSnapping::guideLineWidth(viewDevicePixelRatio(), m_view.viewportScale())));
    m_guideItem->setPath(path);
    m_guideItem->show();
}

std::optional<double> CanvasController::viewDevicePixelRatio() const
{
    const QWidget *window = m_view.window();
    // A widget's window has no handle until its native window exists, and the device ratio is not
    // asked for before that.
    if (!window || !window->windowHandle())
        return std::nullopt;
    return m_view.devicePixelRatioF();
}

// Lets a key pressed or released with the pointer at rest take effect, as no mouse move would come
// to do it. Only a running card drag reacts.
void CanvasController::updateDragModifiers(Qt::KeyboardModifiers modifiers)
{
    const auto *cards = std::get_if<MouseSession::DraggingCards>(&m_pointer.mouseSession);
    if (!cards)
        return;
    if (CanvasSnapping::isSuspended(modifiers))
        setGuides({});
    // The step runs again where the pointer is: snapping, the reference ghosts and the cursor follow the keys at once.
    if (m_lastDragPoint) {
        // A copy, so that the step does not work on a reference into the session it may affect.
        const MouseSession::DraggingCards session = *cards;
        dragCards(session, *m_lastDragPoint, modifiers);
    } else {
        updateReferenceDragFeedback(modifiers);
    }
}

// MARK: Release

void CanvasController::release(QMouseEvent &event)
{
    // A link drag ends on its own and skips the rest. For others the marquee is closed first and
    // `releaseSession` then acts on the stored session.
    const QPointF view = event.position();
    const QPointF point = m_view.canvasPoint(view);
    if (m_linkDrag->isActive()) {
        m_linkDrag->end(point);
        m_pointer.mouseSession = MouseSession::Idle{};
        return;
    }
    // Set only once the threshold was passed. A plain click on empty canvas therefore gives no
    // second report here; `press` has already told of a cleared selection.
    if (m_marquee) {
        // Destroying a graphics item also takes it out of its scene.
        m_marqueeItem.reset();
        m_marquee.reset();
        // The delegate hears the marquee's result once, when it ends.
        m_selection->notifyCanvasSelection();
    }
    m_marqueeArmed = false;
    m_pressPoint.reset();
    releaseSession(view, point, event.modifiers());
}

// A session that is still pending was a click, and one that is dragging or resizing is a drop. A
// marquee or an idle session matches no branch and only has the feedback ended.
void CanvasController::releaseSession(QPointF view, QPointF point, Qt::KeyboardModifiers modifiers)
{
    using namespace MouseSession;
    // The session is taken out and set to idle before any command runs, so a delegate that calls
    // back into the controller finds no gesture under way, while the local copy keeps its data
    // alive.
    const PointerSession session = std::exchange(m_pointer.mouseSession, Idle{});
    const auto delegate = m_view.delegate.lock();
    if (const auto *resizing = std::get_if<ResizingGroup>(&session)) {
        // The frame comes from the layer and so includes what the arrangement made of the proposal
        // in `previewGroupResize`. Without a frame to report, no command is sent.
        const GroupLayer *layer = m_state.groupLayer(resizing->id);
        if (const std::optional<QRectF> frame =
                layer ? GroupResize::reportedFrame(resizing->baseline, layer->modelFrame()) : std::nullopt;
            frame && delegate)
            delegate->runCommand(m_view, QStringLiteral("resizeGroup"),
                                 canvas_drop_arguments::groupFrame(resizing->id, *frame));
        m_view.viewport()->setCursor(Qt::ArrowCursor);
    } else if (const auto *pending = std::get_if<PendingCards>(&session)) {
        // A Ctrl-click on a selected card takes it out of the selection (a Ctrl drag would have copied it); a plain
        // click on one card of a selection narrows the selection to it.
        if (modifiers & Qt::ControlModifier) {
            QSet<QString> cards = m_selection->selection();
            cards.remove(pending->downCard);
            m_selection->setSelection(cards, true);
        } else if (m_selection->selection().size() > 1 && !(modifiers & Qt::ShiftModifier)) {
            // Reached only for a selection of several cards; a single pressed card is already the
            // whole selection.
            m_selection->setSelection({pending->downCard}, true);
        }
    } else if (const auto *cards = std::get_if<DraggingCards>(&session)) {
        dropCards(*cards, view, point, modifiers);
    } else if (const auto *pendingSelection = std::get_if<PendingSelection>(&session)) {
        // A click on one element of a mixed selection narrows the selection to that element. The
        // session holds either a card or a group, depending on which press method made it.
        if (pendingSelection->cardId) {
            m_selection->setSelection({*pendingSelection->cardId}, true);
        } else if (pendingSelection->groupId) {
            m_selection->setSelection({}, false);
            m_selection->setSelectedGroupId(*pendingSelection->groupId);
            m_selection->refreshGroupSelectionVisual();
            m_selection->notifyCanvasSelection();
        }
    } else if (const auto *selection = std::get_if<DraggingSelection>(&session)) {
        dropSelection(*selection);
    } else if (const auto *group = std::get_if<PendingGroup>(&session)) {
        // The cards are cleared before the group is selected, so the click leaves this group as
        // the only thing selected. The delegate is told by `didSelectGroup`.
        m_selection->setSelection({}, false);
        m_selection->setSelectedGroupId(group->groupId);
        m_selection->refreshGroupSelectionVisual();
        if (delegate) {
            delegate->didSelectGroup(m_view, group->groupId);
            // Set by `pressGroup` when the press was on the title; a click on the body selects the
            // group without raising it.
            if (group->raiseOnClick)
                delegate->runCommand(m_view, QStringLiteral("raiseGroupIsland"),
                                     {{"group", group->groupId.toStdString()}});
        }
    } else if (const auto *dragging = std::get_if<DraggingGroup>(&session)) {
        dropGroup(*dragging);
    }
    // Must stay after the drops: it clears the anchor card and the escapes, which `dropCards`,
    // `dropSelection` and `dropGroup` read.
    endDragFeedback(true);
}

// Takes back what a drag shows and forgets what it remembers. It is also called when there was no
// drag, at each press for example, so its steps have to bear having nothing to undo.
void CanvasController::endDragFeedback(bool settle)
{
    if (settle)
        m_gravityFeedback->finish(m_selection->reducedMotion());
    else
        m_gravityFeedback->reset();
    setGravityBump(std::nullopt, std::nullopt, true);
    const bool reduce = m_selection->reducedMotion();
    // Goes through the view's groups and not the session, because the session has often been
    // replaced by the time this runs.
    for (const QString &id : m_view.groupLayerIds()) {
        if (GroupLayer *layer = m_state.groupLayer(id); layer && layer->dragging())
            layer->setDragging(false, reduce);
    }
    setHighlightedGroup(std::nullopt);
    setGuides({});
    if (m_pointer.copyingReferences || !m_referenceGhosts.empty()) {
        clearReferenceGhosts();
        refreshDragCursor();
    }
    // The next drag relies on these being empty: `updateGravityHistory` records homes only when
    // there are none, so leftovers would tie its elements to the groups of an earlier drag.
    m_lastDragPoint.reset();
    m_pointer.gravityHomes.reset();
    m_pointer.gravityEscaped.clear();
    m_pointer.gravityAnchorCardId.reset();
    m_pointer.gravityLastTarget.reset();
}

// Puts layers back to the stored state by applying the snapshot again. The hit state is synced
// afterwards, so records and layers looked up before this call should not be used after it.
void CanvasController::reapplySnapshot(bool animate)
{
    if (const std::optional<CanvasSnapshot> snapshot = m_view.currentSnapshot())
        m_view.apply(*snapshot, {}, {}, animate);
    syncWithView();
}

// The state is taken from the selection as it is now, since the selection and not the drag decides
// how a resting card looks.
void CanvasController::restDraggedCards(const QSet<QString> &ids)
{
    for (const QString &id : ids) {
        if (CardLayer *layer = m_state.cardLayer(id))
            m_selection->setCardInteraction(*layer, m_selection->selection().contains(id)
                                                        ? CardLayer::InteractionState::Selected
                                                        : CardLayer::InteractionState::Normal);
    }
}

bool CanvasController::cancelPointerSession()
{
    using namespace MouseSession;
    const PointerSession &session = m_pointer.mouseSession;
    // Both answers are worked out before the session is reset, as `session` refers to the live
    // value and would read idle afterwards.
    const bool dragged = std::holds_alternative<DraggingCards>(session)
                         || std::holds_alternative<DraggingSelection>(session)
                         || std::holds_alternative<DraggingGroup>(session)
                         || std::holds_alternative<ResizingGroup>(session);
    const bool pending = std::holds_alternative<PendingCards>(session)
                         || std::holds_alternative<PendingSelection>(session)
                         || std::holds_alternative<PendingGroup>(session);
    // The cards let go of their lift (and their drawing depth) before the snapshot puts them back.
    if (const auto *cards = std::get_if<DraggingCards>(&session))
        restDraggedCards(gestureKeys(cards->grabOffsets));
    // Other sessions, such as a marquee, are left alone.
    if (dragged || pending)
        m_pointer.mouseSession = Idle{};
    endDragFeedback();
    if (!dragged)
        return false;
    // Every moved layer and a resized group go back to the snapshot, and the resize cursor goes.
    reapplySnapshot(false);
    m_view.viewport()->setCursor(Qt::ArrowCursor);
    return true;
}

// Works in stages: turn away drops that do not reach the canvas, collect the new positions,
// resolve each card's group, apply the gravity correction, then report. Ctrl turns the report into
// a copy, and cards that stay among their own tiles are left out of the moves.
void CanvasController::dropCards(const MouseSession::DraggingCards &session, QPointF view, QPointF point,
                                 Qt::KeyboardModifiers modifiers)
{
    setHighlightedGroup(std::nullopt);
    restDraggedCards(gestureKeys(session.grabOffsets));
    // Outside the view, or over the day drawer (or a panel hosted outside the canvas), the cards go straight back
    // and nothing is reported.
    const QWidget *window = m_view.window();
    // The drawer test needs window coordinates, because the drawer may lie outside the viewport.
    // Without a window, the view point stands in.
    const QPoint windowPoint = window ? m_view.viewport()->mapTo(window, view.toPoint()) : view.toPoint();
    if (!viewContains(view) || !m_state.snapshot
        || !CanvasPointQueries::calendarDropReachesCanvas(&m_view, m_view.calendarDrawer(),
                                                          m_view.calendarPanelExternallyHosted, windowPoint)) {
        reapplySnapshot(false);
        return;
    }
    const QStringList moving = gestureSorted(gestureKeys(session.grabOffsets));
    // Positions are read from the layers, so the snapping of the last step is included.
    QList<CardMove> moves;
    for (const QString &id : moving) {
        CardLayer *layer = m_state.cardLayer(id);
        const CardRecord *record = gestureCard(m_state.snapshot, id);
        if (!layer || !record)
            continue;
        moves.append({id, layer->position().x(), layer->position().y(), record->zOrder});
    }
    std::optional<QString> anchor;
    // Picks the anchor in the same order as `dragCards`, so that the correction below belongs to
    // the card whose pull was shown.
    if (m_pointer.gravityAnchorCardId && moving.contains(*m_pointer.gravityAnchorCardId))
        anchor = m_pointer.gravityAnchorCardId;
    for (const QString &id : moving) {
        const CardLayer *layer = m_state.cardLayer(id);
        if (!anchor && layer && layer->modelFrame().contains(point))
            anchor = id;
    }
    if (!anchor && !moving.isEmpty())
        anchor = moving.first();
    // Ctrl held: the cards are copied as references.
    const bool copy = modifiers & Qt::ControlModifier;
    const QSet<QString> movingSet(moving.cbegin(), moving.cend());
    QList<CanvasViewDelegate::CardGroupChange> changes;
    QSet<QString> kept;
    std::optional<std::tuple<QString, QString, int>> reorder;
    QPointF adjustment;
    // Each card is resolved by its own centre, so cards dropped together may end in different
    // groups, and some may leave while others stay.
    for (const QString &id : moving) {
        const CardLayer *layer = m_state.cardLayer(id);
        if (!layer)
            continue;
        const CardRecord *record = gestureCard(m_state.snapshot, id);
        const std::optional<QString> home = record ? record->groupId : std::nullopt;
        const CanvasGravityQuery query{id, layer->modelFrame().center(), home, movingSet, {}, std::nullopt};
        const CanvasGravityResolution result = resolve(query);
        if (copy || !home) {
            // A target equal to the present group is no change; a target of none means that the
            // card leaves its group.
            if (result.target != home)
                changes.append({id, result.target});
        } else if (result.target != home) {
            changes.append({id, result.target});
        } else if (const auto tiles = m_view.thumbnailLayouts().constFind(*home);
                   tiles != m_view.thumbnailLayouts().cend()) {
            // Dropped back among its own tiles: the card keeps its cell; alone in a compact group it may move
            // to another cell.
            kept.insert(id);
            const GroupRecord *group = gestureGroup(m_state.snapshot, *home);
            // Only a card dropped alone is given a new cell; for several there would be no single
            // insertion index. The card's own id is passed so that its present cell can be told
            // apart.
            if (moving.size() == 1 && group && group->arrangementRule == GroupRecord::ArrangementRule::Compact)
                reorder = std::tuple(id, *home, tiles->insertionIndex(layer->modelFrame().center(), id));
            continue;
        }
        // Only the anchor's correction is taken and it is applied to all moves, so cards keep
        // their spacing: with (4, -2), moves to (100, 50) and (200, 50) become (104, 48) and (204,
        // 48).
        if (anchor == id && result.engaged && m_models.dropAdjustment)
            adjustment = m_models.dropAdjustment(layer->modelFrame(), query, result.target);
    }
    for (CardMove &move : moves) {
        move.x += adjustment.x();
        move.y += adjustment.y();
    }
    const auto delegate = m_view.delegate.lock();
    if (!delegate)
        return;
    if (copy) {
        // A resolved change decides the copy's group, and without one the copy joins the card's
        // own group. A change to no group leaves the card out of the map, so its copy lands loose
        // on the canvas.
        QHash<QString, QString> targets;
        for (const CardMove &move : moves) {
            const auto change = std::find_if(changes.cbegin(), changes.cend(),
                                             [&](const auto &c) { return c.cardId == move.cardId; });
            const CardRecord *record = gestureCard(m_state.snapshot, move.cardId);
            if (change != changes.cend()) {
                if (change->targetGroupId)
                    targets.insert(move.cardId, *change->targetGroupId);
            } else if (record && record->groupId) {
                targets.insert(move.cardId, *record->groupId);
            }
        }
        delegate->runCommand(m_view, QStringLiteral("copyCardsToGroups"), canvas_drop_arguments::cardCopies(moves, targets));
        // The originals stay where they were.
        reapplySnapshot(false);
        return;
    }
    // A kept card goes back to its cell, so its dropped position must not be stored.
    moves.erase(std::remove_if(moves.begin(), moves.end(), [&](const CardMove &m) { return kept.contains(m.cardId); }),
                moves.end());
    if (reorder)
        delegate->runCommand(m_view, QStringLiteral("reorderThumbnailMember"),
                             canvas_drop_arguments::thumbnailReorder(std::get<0>(*reorder), std::get<1>(*reorder),
                                                                     std::get<2>(*reorder)));
    if (!moves.isEmpty() || !changes.isEmpty()) {
        CanvasZIslandRaiseRequest raise;
        // Cards that stay in their cells are not raised either.
        raise.cardIds = movingSet - kept;
        delegate->runCommand(m_view, QStringLiteral("applyCardMoves"),
                             canvas_drop_arguments::cardMoves(moves, changes, raise));
        QStringList landing;
        for (const CardMove &move : std::as_const(moves))
            landing.append(move.cardId);
        // The report already includes the correction; the layers catch up here and spring from
        // where they were drawn.
        springGravityLanding({}, landing, adjustment);
    }
    // Brings the kept cards back from the pointer to their cells, animated, since no move was
    // reported for them.
    if (!kept.isEmpty())
        reapplySnapshot(true);
}

// Resolves the independent cards and the root groups one by one; cards and groups inside a dragged
// group travel along and keep their membership. Everything is then reported in one command.
void CanvasController::dropSelection(const MouseSession::DraggingSelection &session)
{
    setHighlightedGroup(std::nullopt);
    const SelectionDragBaseline &baseline = session.baseline;
    const QSet<QString> draggedCards = gestureKeys(baseline.cards);
    const QSet<QString> draggedGroups = gestureKeys(baseline.groupFrames);
    CanvasSelectionDrop drop;
    QPointF delta = session.delta;
    if (m_state.snapshot) {
        for (const QString &id : gestureSorted(baseline.independentCards)) {
            const CardLayer *layer = m_state.cardLayer(id);
            const CardRecord *record = gestureCard(m_state.snapshot, id);
            if (!layer || !record)
                continue;
            const CanvasGravityResolution result =
                resolve({id, layer->modelFrame().center(), record->groupId, draggedCards, draggedGroups, {}});
            // Without the pull of a group the card stays where it belongs.
            if (!result.engaged)
                continue;
            // A change is recorded only when the pull holds the card and its target differs from
            // its present group.
            if (result.target != record->groupId)
                drop.cardGroupChanges.append({id, result.target});
        }
        for (const QString &id : gestureSorted(baseline.roots)) {
            const GroupLayer *layer = m_state.groupLayer(id);
            const GroupRecord *record = gestureGroup(m_state.snapshot, id);
            if (!layer || !record)
                continue;
            const CanvasGravityResolution result =
                resolve({id, layer->modelFrame().center(), record->parentId, draggedCards, draggedGroups, id});
            if (result.target == record->parentId)
                continue;
            // Entering another group is recorded only if the nesting rules allow it; otherwise the
            // group just moves. Leaving a parent needs no such check.
            if (result.target) {
                const GroupRecord *target = gestureGroup(m_state.snapshot, *result.target);
                if (target && GroupHierarchy::canNest(*record, *target, m_state.snapshot->groups))
                    drop.groupParentChanges.append({id, result.target});
            } else if (record->parentId) {
                drop.groupParentChanges.append({id, std::nullopt});
            }
        }
        if (const std::optional<SelectionDrag::AnchorElement> anchor =
                SelectionDrag::anchorElement(m_state.snapshot, m_state, baseline)) {
            const CanvasGravityQuery query{anchor->id,   anchor->center, anchor->home,
                                           draggedCards, draggedGroups,  anchor->sourceGroup};
            const CanvasGravityResolution result = resolve(query);
            // The anchor alone decides the correction, which is added to the distance of all
            // dragged elements so that the selection keeps its shape.
            if (result.engaged && m_models.dropAdjustment)
                delta += m_models.dropAdjustment(anchor->frame, query, result.target);
        }
    }
    const QPointF adjustment = delta - session.delta;
    // The report moves the stored frames and not the drawn ones, so a group shown otherwise than
    // stored does not have its drawn shape written back.
    for (const QString &id : gestureSorted(draggedGroups))
        drop.groupFrames.append({id, baseline.groupFrames.value(id).translated(delta)});
    for (const QString &id : gestureSorted(draggedCards)) {
        const GroupDragBaseline::Card card = baseline.cards.value(id);
        // A card stored at (100, 50) with a distance of (30, -10) is reported at (130, 40), with
        // its depth unchanged.
        drop.cardMoves.append({id, card.position.x() + delta.x(), card.position.y() + delta.y(), card.zOrder});
    }
    drop.raiseIslands.groupIds = baseline.roots;
    drop.raiseIslands.cardIds = baseline.independentCards;
    const auto delegate = m_view.delegate.lock();
    if (!delegate)
        return;
    if (drop.groupFrames.isEmpty() && drop.cardMoves.isEmpty() && drop.cardGroupChanges.isEmpty()
        && drop.groupParentChanges.isEmpty() && drop.raiseIslands.isEmpty())
        return;
    // One command covers the whole drop: `dropSelection` when a membership changes,
    // `applyGroupMoves` when elements only move.
    if (!drop.cardGroupChanges.isEmpty() || !drop.groupParentChanges.isEmpty())
        delegate->runCommand(m_view, QStringLiteral("dropSelection"), canvas_drop_arguments::selectionDrop(drop));
    else
        delegate->runCommand(m_view, QStringLiteral("applyGroupMoves"),
                             canvas_drop_arguments::groupMoves(drop.groupFrames, drop.cardMoves, drop.raiseIslands));
    springGravityLanding(gestureSorted(draggedGroups), gestureSorted(draggedCards), adjustment);
}

// Computes where the group lands, then picks exactly one outcome from its parent, its target and
// the kinds of both: reorder, block drop, snap back, lift, reparent or plain move. The branches
// return one after another, so a later one may rely on the earlier cases being excluded.
void CanvasController::dropGroup(const MouseSession::DraggingGroup &session)
{
    setHighlightedGroup(std::nullopt);
    const GroupLayer *layer = m_state.groupLayer(session.groupId);
    const auto delegate = m_view.delegate.lock();
    if (!layer || !delegate)
        return;
    const GroupDragBaseline &baseline = session.baseline;
    // The distance is taken from the layer, which the last drag step placed, and not from the
    // release point.
    QPointF delta = layer->modelFrame().topLeft() - baseline.renderOrigin;
    const QPointF center = layer->modelFrame().center();
    // Fills the lists for a given distance, clearing them first because it runs again whenever the
    // distance changes. It shifts the stored places of the baseline, not the drawn ones.
    const auto collect = [&](QPointF by, QList<CardMove> &moves, QList<CanvasViewDelegate::GroupFrame> &children,
                             QRectF &root) {
        moves.clear();
        children.clear();
        for (const QString &id : gestureSorted(gestureKeys(baseline.cards))) {
            const GroupDragBaseline::Card card = baseline.cards.value(id);
            moves.append({id, card.position.x() + by.x(), card.position.y() + by.y(), card.zOrder});
        }
        for (const QString &id : gestureSorted(gestureKeys(baseline.childFrames)))
            children.append({id, baseline.childFrames.value(id).translated(by)});
        root = baseline.rootFrame.translated(by);
    };
    QList<CardMove> moves;
    QList<CanvasViewDelegate::GroupFrame> children;
    QRectF root;
    collect(delta, moves, children, root);
    // Both commands capture the lists by reference and so send whatever `collect` filled in last.
    // Here the dragged group comes first, followed by its children.
    const auto groupMove = [&] {
        QList<CanvasViewDelegate::GroupFrame> frames{{session.groupId, root}};
        frames += children;
        CanvasZIslandRaiseRequest raise;
        raise.groupIds = {session.groupId};
        delegate->runCommand(m_view, QStringLiteral("applyGroupMoves"),
                             canvas_drop_arguments::groupMoves(frames, moves, raise));
    };
    const auto liftSubgroup = [&] {
        delegate->runCommand(m_view, QStringLiteral("liftSubgroup"),
                             canvas_drop_arguments::subgroupLift(session.groupId, root, moves));
    };
    const GroupRecord *record = gestureGroup(m_state.snapshot, session.groupId);
    // Without a record neither parent nor nesting can be judged, so only the move is reported.
    if (!record) {
        groupMove();
        return;
    }
    const CanvasSnapshot &snapshot = *m_state.snapshot;
    QSet<QString> groups = gestureKeys(baseline.childFrames);
    groups.insert(session.groupId);
    const std::optional<QString> parent = record->parentId;
    const CanvasGravityQuery query{session.groupId, center, parent, gestureKeys(baseline.cards), groups,
                                   session.groupId};
    const CanvasGravityResolution result = resolve(query);
    const std::optional<QString> &target = result.target;
    QPointF adjustment;
    if (result.engaged && m_models.dropAdjustment) {
        adjustment = m_models.dropAdjustment(layer->modelFrame(), query, target);
        delta += adjustment;
        // Filled again so that the reported places include the correction.
        collect(delta, moves, children, root);
    }
    // The group, its child groups and its cards land together where the report puts them.
    const auto land = [&] {
        QStringList groupIds = gestureSorted(gestureKeys(baseline.childFrames));
        groupIds.prepend(session.groupId);
        springGravityLanding(groupIds, gestureSorted(gestureKeys(baseline.cards)), adjustment);
    };
    if (parent) {
        if (const auto tiles = m_view.thumbnailLayouts().constFind(*parent); tiles != m_view.thumbnailLayouts().cend()) {
            // Still in its parent's tiles, the group gets a new index in a compact parent and
            // otherwise keeps its cell. Applying the snapshot then takes it from the pointer back
            // to a cell.
            if (target == parent) {
                const GroupRecord *parentRecord = gestureGroup(&snapshot, *parent);
                if (parentRecord && parentRecord->arrangementRule == GroupRecord::ArrangementRule::Compact)
                    delegate->runCommand(m_view, QStringLiteral("reorderThumbnailMember"),
                                         canvas_drop_arguments::thumbnailReorder(
                                             session.groupId, *parent, tiles->insertionIndex(center, session.groupId)));
                reapplySnapshot(true);
                return;
            }
            // Leaving its tile: the group lands where its tile was drawn (plus the correction), at its stored size,
            // and its members move by as much.
            const QPointF adjustment = delta - (layer->modelFrame().topLeft() - baseline.renderOrigin);
            // The drawn tile and the stored frame start at different places, so the distance is
            // rebuilt from the stored corner. With the tile dropped at (300, 200), a stored corner
            // of (100, 100) and a correction of (5, 0), everything moves by (205, 100) and the
            // group's corner lands at (305, 200).
            collect(layer->modelFrame().topLeft() + adjustment - baseline.rootFrame.topLeft(), moves, children, root);
        }
    }
    const GroupRecord *targetRecord = target ? gestureGroup(&snapshot, *target) : nullptr;
    if (targetRecord && GroupHierarchy::isBlock(*targetRecord)) {
        const std::optional<GroupHierarchy::BlockDropKind> kind = GroupHierarchy::blockDropKind(*record, snapshot.groups);
        // A group that may become part of the block is handed over with its centre only; the lists
        // of frames and moves are not sent.
        if (kind && *kind != GroupHierarchy::BlockDropKind::SubgroupMove) {
            delegate->runCommand(m_view, QStringLiteral("dropGroup"),
                                 canvas_drop_arguments::groupIntoBlock(session.groupId, *target, center));
            return;
        }
        // A block is never put into another block.
        if (!parent && record->kind != GroupRecord::Kind::Plain) {
            // Nothing is reported in this case, so the layers have to be put back by hand.
            snapGroupBack(session.groupId, baseline);
            return;
        }
    }
    const GroupRecord *parentRecord = parent ? gestureGroup(&snapshot, *parent) : nullptr;
    if (parentRecord && GroupHierarchy::isBlock(*parentRecord)) {
        // Inside its own block a subgroup is reported by its centre and not by a frame. With
        // another target or none, it is lifted out first.
        if (target == parent) {
            delegate->runCommand(m_view, QStringLiteral("moveSubgroup"),
                                 canvas_drop_arguments::subgroupMove(session.groupId, center));
        } else {
            liftSubgroup();
            land();
        }
        return;
    }
    // Dropped on no group: a subgroup leaves its parent, and a group without a parent just moves.
    if (!target) {
        if (parent)
            liftSubgroup();
        else
            groupMove();
        land();
        return;
    }
    if (targetRecord && GroupHierarchy::canNest(*record, *targetRecord, snapshot.groups)) {
        // Dropped within its own parent, the group only moves; a different target makes it change
        // parents in the same command that carries the new places.
        if (target == parent)
            groupMove();
        else
            delegate->runCommand(m_view, QStringLiteral("reparentPlainGroup"),
                                 canvas_drop_arguments::groupReparent(session.groupId, *target, root, moves));
        land();
        return;
    }
    // The target exists but cannot take the group. It then counts as dropped on open canvas: it
    // moves, or it is lifted out when the target is not its parent.
    if (!parent || target == parent)
        groupMove();
    else
        liftSubgroup();
    land();
}

// The order is essential: note where the layers are drawn, drop the pull, set the corrected
// positions, then animate from the noted places. Dropping the pull first would lose the start
// points and the layers would jump.
void CanvasController::springGravityLanding(const QStringList &groupIds, const QStringList &cardIds,
                                            QPointF adjustment)
{
    // Without a correction, the layers already stand where the report puts them.
    if (adjustment.isNull())
        return;
    // Where each layer is drawn now, the gravity pull included; the pull goes as the layers take their place.
    QHash<QString, QPointF> presentedGroups;
    QHash<QString, QPointF> presentedCards;
    QHash<QString, QPointF> cardPositions;
    for (const QString &id : groupIds) {
        if (const GroupLayer *layer = m_state.groupLayer(id))
            presentedGroups.insert(id, layer->presentationPosition());
    }
    for (const QString &id : cardIds) {
        if (const CardLayer *layer = m_state.cardLayer(id)) {
            presentedCards.insert(id, layer->presentationPosition());
            // Model position plus correction, independent of the pull, which only affects where
            // the layer is drawn.
            cardPositions.insert(id, layer->position() + adjustment);
        }
    }
    m_gravityFeedback->reset();
    for (auto it = presentedGroups.cbegin(); it != presentedGroups.cend(); ++it) {
        if (GroupLayer *layer = m_state.groupLayer(it.key()))
            layer->setPosition(layer->position() + adjustment);
    }
    m_view.moveCardLayers(cardPositions);
    m_edges->refreshAssociationEdges();
    // With reduced motion the layers stay at their final places without a spring.
    if (m_selection->reducedMotion())
        return;
    LayerAnimation spring;
    spring.property = LayerProperty::Position;
    spring.curve = TimingCurve::spring(GroupGravity::springStiffness, GroupGravity::springDamping);
    // The spring's own settling time is used but capped, so a slow spring cannot hold the landing
    // up.
    spring.duration = std::min(spring.curve.settlingDuration(), GroupGravity::springMaxDuration);
    // Springs a layer only when the jump is more than half a unit on at least one axis, and tells
    // whether it did. Drawn at (100, 100), a layer placed at (100.3, 100) stays still, while one
    // placed at (104, 100) springs.
    const auto springFrom = [&spring](Layer &layer, QPointF presented) {
        const QPointF jump = layer.position() - presented;
        if (std::abs(jump.x()) <= 0.5 && std::abs(jump.y()) <= 0.5)
            return false;
        spring.from = presented;
        spring.to = layer.position();
        layer.addAnimation(QStringLiteral("position"), spring);
        return true;
    };
    for (auto it = presentedGroups.cbegin(); it != presentedGroups.cend(); ++it) {
        if (GroupLayer *layer = m_state.groupLayer(it.key()))
            springFrom(*layer, it.value());
    }
    for (auto it = presentedCards.cbegin(); it != presentedCards.cend(); ++it) {
        // The view is told only of cards that really got an animation.
        if (CardLayer *layer = m_state.cardLayer(it.key()); layer && springFrom(*layer, it.value()))
            m_view.markCardAnimating(it.key());
    }
}

// Restores the places the drag started from, as a step of `dragGroup` with no distance would. It
// uses the baseline alone and does not apply the snapshot again.
void CanvasController::snapGroupBack(const QString &groupId, const GroupDragBaseline &baseline)
{
    GroupLayer *layer = m_state.groupLayer(groupId);
    if (!layer)
        return;
    layer->setPosition(baseline.renderOrigin);
    QHash<QString, QPointF> positions;
    for (auto it = baseline.cards.cbegin(); it != baseline.cards.cend(); ++it)
        positions.insert(it.key(), it.value().visual);
    m_view.moveCardLayers(positions);
    for (auto it = baseline.childFrames.cbegin(); it != baseline.childFrames.cend(); ++it) {
        // The same fallback as in the drag: the drawn frame where there is one, else the stored
        // frame.
        if (GroupLayer *child = m_state.groupLayer(it.key()))
            child->setPosition(baseline.childVisualFrames.value(it.key(), it.value()).topLeft());
    }
    m_edges->refreshAssociationEdges();
}

} // namespace zelvo
