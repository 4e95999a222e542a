// Revealing cards, files and groups on the canvas: what hides them is undone or worked around in a fixed order (the
// open stack browse, collapsed groups, a calendar block's day, a thumbnail stack), then the target is selected and
// brought into view.

#include "kit/coordinator/navigation/navigation.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/database/block_config.h"
#include "kit/store/session_store.h"

#include <algorithm>
#include <tuple>

namespace zelvo {

namespace {

// The field table is included with ZELVO_FIELD bound to the flag macro, so the entries follow the
// order of its rows. isObserved indexes this array with int(field), which holds only while Field
// lists the same rows in the same order.
constexpr bool navigationFieldObserved[] = {
#define ZELVO_FIELD ZELVO_FIELD_OBSERVED_FLAG
#include "kit/coordinator/navigation/navigation_fields.h"
#undef ZELVO_FIELD
};

// The pointer leads into the given snapshot's own list and is good only as long as that snapshot
// is. Callers look the card up again after a host call that may publish a new one.
const CardRecord *navigationCard(const CanvasSnapshot &snapshot, const QString &cardId)
{
    const auto found = std::find_if(snapshot.cards.cbegin(), snapshot.cards.cend(),
                                    [&](const CardRecord &card) { return card.id == cardId; });
    return found == snapshot.cards.cend() ? nullptr : &*found;
}

// Takes an optional so that a card's groupId or a group's parentId can be passed as it is; an
// absent id and an id no group has both give nullptr.
const GroupRecord *navigationGroup(const CanvasSnapshot &snapshot, const std::optional<QString> &groupId)
{
    if (!groupId)
        return nullptr;
    const auto found = std::find_if(snapshot.groups.cbegin(), snapshot.groups.cend(),
                                    [&](const GroupRecord &group) { return group.id == *groupId; });
    return found == snapshot.groups.cend() ? nullptr : &*found;
}

/// The slot a stored day text files under in the block's view; none for no day or a text that is not a day.
std::optional<QString> navigationSlotOf(const CalendarBlockConfiguration &calendar,
                                        const std::optional<QString> &dayText)
{
    if (!dayText)
        return std::nullopt;
    const std::optional<CalendarDay> day = CalendarDay::fromRawValue(*dayText);
    if (!day)
        return std::nullopt;
    return calendar.slotFor(day);
}

/// The calendar block's drawer lists the item: the block is open and focused on the day the item files under.
bool navigationListedInDrawer(const GroupRecord &block, const std::optional<QString> &itemDay)
{
    if (block.kind != GroupRecord::Kind::Calendar || block.collapsed || !block.blockConfig
        || !block.blockConfig->calendar || !block.blockConfig->calendar->focusedSlot)
        return false;
    const std::optional<QString> slot = navigationSlotOf(*block.blockConfig->calendar, itemDay);
    return slot && slot == block.blockConfig->calendar->focusedSlot;
}

} // namespace

Navigation::Navigation(const SpaceContext &space, const EditGate &gate, CanvasHistory &history, Host &host,
                       QObject *parent)
    : QObject(parent), m_space(space), m_gate(gate), m_history(history), m_host(host)
{
    assertGuiThread();
}

Navigation::~Navigation()
{
    m_searchFlow.cancel();
}

void Navigation::setSelf(std::weak_ptr<Navigation> self)
{
    assertGuiThread();
    // Has to be set before updateSearch is called: its timer captures a copy of this weak pointer,
    // and an empty one makes the callback return without searching.
    m_self = std::move(self);
    m_searchFlow.setOwner(m_self);
}

bool Navigation::isObserved(Field field) { return navigationFieldObserved[int(field)]; }

QString Navigation::fieldName(Field field) { return fieldTableName(field); }

// Moving the viewport ------------------------------------------------------------------------------------------------

QRectF Navigation::revealArea(const CanvasViewPort &view)
{
    // An override set on the view wins over its full bounds, so centring aims at the middle of the
    // override's area.
    return view.revealAreaOverride().value_or(view.bounds());
}

void Navigation::centreOn(CanvasViewPort &view, QPointF canvasPoint)
{
    const QRectF area = revealArea(view);
    const double scale = view.viewport().scale;
    // Solves point * scale + offset = area centre for the offset and keeps the scale. With the
    // centre at (400, 300), scale 2 and the point (100, 50), the offset is (200, 200), since 100 *
    // 2 + 200 = 400 and 50 * 2 + 200 = 300.
    view.transitionViewport({area.center().x() - canvasPoint.x() * scale, area.center().y() - canvasPoint.y() * scale,
                             scale},
                            false);
}

// Cards --------------------------------------------------------------------------------------------------------------

void Navigation::revealCardOnCanvas(const QString &cardId)
{
    assertGuiThread();
    if (!navigationCard(m_host.publishedSnapshot(), cardId))
        return;
    // When the open stack browse takes the focus, the reveal ends here: no selection is made and
    // the viewport is not moved.
    if (m_host.focusCardInStackBrowse(cardId))
        return;
    // The card's calendar block is turned to its day, then the collapsed groups above it are expanded.
    revealCalendarPlacement(cardId, std::nullopt);
    m_host.revealCardIfHidden(cardId);

    // The reveal may have published a new snapshot: read it afresh from here on.
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const CardRecord *card = navigationCard(snapshot, cardId);
    if (!card)
        return;
    // Only this card's group and its parent decide: the card list is not walked.
    const GroupHierarchy::CardVisibility visibility = GroupHierarchy::cardVisibility(*card, snapshot.groups);
    const GroupRecord *group = navigationGroup(snapshot, card->groupId);
    // Set only when the card sits directly in a calendar block. A card in a group inside a block
    // leaves this null and is handled through calendarHidingGroup below.
    const GroupRecord *block = group && group->kind == GroupRecord::Kind::Calendar ? group : nullptr;
    CanvasViewPort *view = m_host.canvasView();
    // Without a view nothing can confirm the placement, so a card directly in a calendar block
    // then counts as unplaced.
    const bool unplaced = block && !(view && view->blockLayoutPlaces(block->id, cardId, snapshot));

    // A card the calendar drawer lists is shown there: it is only selected.
    if (!m_gate.isArchived() && block && navigationListedInDrawer(*block, card->slot)) {
        selectCardAlone(cardId);
        return;
    }

    // The card itself is not drawn, so a group stands in for it and gets the selection: the
    // calendar block that hides its group, else the group, else the group's parent.
    if (visibility.renderHidden || unplaced) {
        if (!group)
            return;
        if (const std::optional<QString> hidingBlock = calendarHidingGroup(group->id)) {
            m_host.adoptGroupSelection(*hidingBlock);
            revealGroup(*hidingBlock);
            return;
        }
        // If the card's group A is itself hidden and has the parent B, B is shown; if only the
        // card is hidden, A is. The id is copied, so it does not depend on the snapshot during the
        // two calls below.
        QString shown = group->id;
        if (visibility.groupHidden && group->parentId)
            shown = *group->parentId;
        m_host.adoptGroupSelection(shown);
        revealGroup(shown);
        return;
    }

    selectCardAlone(cardId);
    if (!view)
        return;
    // The margin is half the card's longer side: a frame of 200 by 120 gives 100. Without a
    // rendered frame the card stays selected and the viewport is left alone.
    if (const std::optional<QRectF> frame = view->renderedCardFrame(cardId, snapshot))
        view->centerOnIfOffscreen(frame->topLeft(), std::max(frame->width(), frame->height()) * 0.5, false);
}

QSet<QString> Navigation::cardIdsForFilePaths(const QStringList &paths) const
{
    assertGuiThread();
    // A set makes the path test one lookup per card. Several cards may show the same file, so one
    // path can yield many ids; a card whose file reference is not in refsById is skipped.
    const QSet<QString> wanted(paths.cbegin(), paths.cend());
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    QSet<QString> ids;
    for (const CardRecord &card : snapshot.cards) {
        const auto ref = snapshot.refsById.constFind(card.fileRefId);
        if (ref != snapshot.refsById.cend() && wanted.contains(ref->currentPath))
            ids.insert(card.id);
    }
    return ids;
}

void Navigation::revealCardOnCanvasForPath(const QString &path)
{
    assertGuiThread();
    const QSet<QString> ids = cardIdsForFilePaths({path});
    if (ids.isEmpty())
        return;
    // Only a single hit gets the full reveal, with groups expanded and the calendar turned.
    // Several hits are selected as they are, and what hides them is not undone.
    if (ids.size() == 1) {
        revealCardOnCanvas(*ids.cbegin());
        return;
    }
    m_host.selectCards(ids);
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    CanvasViewPort *view = m_host.canvasView();
    if (!view)
        return;
    // Walks the snapshot rather than the id set, whose order is not defined, so the same card is
    // chosen each time. The first match decides: the loop ends there even when that card has no
    // rendered frame.
    for (const CardRecord &card : snapshot.cards) {
        if (!ids.contains(card.id))
            continue;
        if (const std::optional<QRectF> frame = view->renderedCardFrame(card.id, snapshot))
            view->centerOnIfOffscreen(frame->topLeft(), std::max(frame->width(), frame->height()) * 0.5, false);
        return;
    }
}

// Groups -------------------------------------------------------------------------------------------------------------

void Navigation::revealGroup(const QString &groupId)
{
    assertGuiThread();
    CanvasViewPort *view = m_host.canvasView();
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    if (!view || !navigationGroup(snapshot, groupId))
        return;
    const std::optional<QRectF> frame = view->renderedGroupFrame(groupId, snapshot);
    if (!frame)
        return;
    centreOn(*view, frame->center());
    // centreOn does not store the position, so it is done here. locateGroup calls centreOn
    // directly and leaves the storing out.
    m_host.persistViewportNow(view->viewport());
}

QRectF Navigation::revealFrame(const QString &groupId, const QRectF &laidOut) const
{
    assertGuiThread();
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const GroupRecord *group = navigationGroup(snapshot, groupId);
    const CanvasViewPort *view = m_host.canvasView();
    if (!group || !view)
        return laidOut;
    // Only direct children are checked: one collapsed or thumbnail child is enough to make the
    // rendered frame differ from the laid-out one.
    const QList<GroupRecord> children = GroupHierarchy::children(groupId, snapshot.groups);
    const auto drawnApart = [](const GroupRecord &g) {
        return g.collapsed || g.displayStyle == GroupRecord::DisplayStyle::Thumbnails;
    };
    // A group of many cards is made collapsed: what shows is its face, not its laid-out grid.
    if (!drawnApart(*group) && std::none_of(children.cbegin(), children.cend(), drawnApart))
        return laidOut;
    return view->renderedGroupFrame(groupId, snapshot).value_or(laidOut);
}

void Navigation::revealMaterializedContent(const QRectF &frame, bool animated)
{
    assertGuiThread();
    CanvasViewPort *view = m_host.canvasView();
    if (!view)
        return;
    // Taken before the move, because centerOnIfOffscreen may leave the viewport where it is, and
    // then nothing is stored.
    const CanvasViewport before = view->viewport();
    view->centerOnIfOffscreen(frame.center(), revealVisibleMargin, animated);
    const CanvasViewport after = view->viewport();
    // A reveal is stored at once, not after the pause that ordinary scrolling waits for.
    if (after != before)
        m_host.persistViewportNow(after);
}

void Navigation::revealMaterializedGroups(const QList<std::pair<std::optional<QString>, QRectF>> &targets)
{
    assertGuiThread();
    if (targets.isEmpty())
        return;
    QRectF all;
    for (const auto &target : targets)
        all = all.isNull() ? target.second : all.united(target.second);
    const CanvasViewPort *view = m_host.canvasView();
    const QRectF bounds = view ? view->bounds() : QRectF();
    const double scale = view ? view->viewport().scale : 0;
    // Guards the divisions by scale in the fit test below; written as !(scale > 0), it also
    // catches NaN. Without usable numbers the union of all targets is revealed.
    if (bounds.width() <= 0 || bounds.height() <= 0 || !(scale > 0)) {
        revealMaterializedContent(all, false);
        return;
    }
    // Bounds are in view units and frames in canvas units, hence the division. Bounds of 1000 by
    // 600 at scale 0.5 hold frames up to 2000 by 1200.
    const auto fits = [&](const QRectF &frame) {
        return frame.width() <= bounds.width() / scale && frame.height() <= bounds.height() / scale;
    };
    if (fits(all)) {
        revealMaterializedContent(all, false);
        return;
    }
    // Not all targets fit together, so the first in the list is the one to show; the caller's
    // order matters.
    const auto &[firstId, firstFrame] = targets.first();
    if (!fits(firstFrame) && firstId) {
        const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
        QList<GroupRecord> children = GroupHierarchy::children(*firstId, snapshot.groups);
        if (!children.isEmpty()) {
            // The first group alone is too big, so its leftmost child is shown, ties going to the
            // smaller y and then the smaller id. Children at (40, 0) and (10, 90) give the second.
            const GroupRecord first = *std::min_element(
                children.cbegin(), children.cend(), [](const GroupRecord &a, const GroupRecord &b) {
                    return std::tie(a.x, a.y, a.id) < std::tie(b.x, b.y, b.id);
                });
            revealMaterializedContent(
                view->renderedGroupFrame(first.id, snapshot).value_or(QRectF(first.x, first.y, first.w, first.h)),
                false);
            return;
        }
    }
    // Reached when the first target fits, has no id to look children up by, or has no child
    // groups.
    revealMaterializedContent(firstFrame, false);
}

void Navigation::selectGroupOnCanvas(const QString &groupId)
{
    assertGuiThread();
    if (!navigationGroup(m_host.publishedSnapshot(), groupId))
        return;
    // Runs before the lookups below because it may turn or open the block and so publish a new
    // snapshot; the group is then searched for again.
    revealCalendarPlacement(std::nullopt, groupId);

    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const GroupRecord *group = navigationGroup(snapshot, groupId);
    if (!group)
        return;
    const GroupRecord *parent = navigationGroup(snapshot, group->parentId);
    // The drawer already shows the group, so it is selected without moving the viewport.
    if (!m_gate.isArchived() && parent && navigationListedInDrawer(*parent, group->slot)) {
        m_host.adoptGroupSelection(groupId);
        return;
    }
    if (const std::optional<QString> hidingBlock = calendarHidingGroup(groupId)) {
        m_host.adoptGroupSelection(*hidingBlock);
        revealGroup(*hidingBlock);
        return;
    }
    if (parent && parent->collapsed) {
        // An archived space is not changed, so the collapsed parent is selected and shown in the
        // group's place.
        if (m_gate.isArchived()) {
            const QString parentId = parent->id; // the snapshot may change below
            m_host.adoptGroupSelection(parentId);
            revealGroup(parentId);
            return;
        }
        // If the parent cannot be expanded, the method ends with the selection untouched.
        if (!m_host.expandGroupAsStep(parent->id))
            return;
    }
    m_host.adoptGroupSelection(groupId);
    revealGroup(groupId);
}

void Navigation::locateGroup(const QString &groupId)
{
    assertGuiThread();
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const QSet<QString> hidden = GroupHierarchy::renderVisibility(snapshot.groups, snapshot.cards).hiddenCardIds;
    QSet<QString> members;
    QSet<QString> visible;
    for (const CardRecord &card : snapshot.cards) {
        if (card.groupId != groupId)
            continue;
        members.insert(card.id);
        if (!hidden.contains(card.id))
            visible.insert(card.id);
    }
    // Members exist but none is visible, so the group is revealed instead. A group without cards
    // does not come here: it goes on with an empty selection and is still centred.
    if (visible.isEmpty() && !members.isEmpty()) {
        selectGroupOnCanvas(groupId);
        return;
    }
    m_host.selectCards(visible);
    const GroupRecord *group = navigationGroup(snapshot, groupId);
    CanvasViewPort *view = m_host.canvasView();
    if (!group || !view)
        return;
    // The stored frame serves unless the group is a thumbnail host, whose drawn frame is asked
    // from the view.
    QRectF frame(group->x, group->y, group->w, group->h);
    if (GroupHierarchy::thumbnailHostIds(snapshot.groups).contains(groupId))
        frame = view->renderedGroupFrame(groupId, snapshot).value_or(frame);
    centreOn(*view, frame.center());
}

// Calendar blocks ------------------------------------------------------------------------------------------------

std::optional<QString> Navigation::calendarHidingGroup(const QString &groupId) const
{
    assertGuiThread();
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const GroupRecord *group = navigationGroup(snapshot, groupId);
    if (!group)
        return std::nullopt;
    const GroupRecord *block = navigationGroup(snapshot, group->parentId);
    if (!block || block->kind != GroupRecord::Kind::Calendar)
        return std::nullopt;
    const CanvasViewPort *view = m_host.canvasView();
    // The block hides the group when it is collapsed, when its layout does not place the group, or
    // when there is no view to ask.
    if (!block->collapsed && view && view->blockLayoutPlaces(block->id, groupId, snapshot))
        return std::nullopt;
    return block->id;
}

void Navigation::revealCalendarPlacement(const std::optional<QString> &cardId, const std::optional<QString> &groupId)
{
    assertGuiThread();
    if (m_gate.isArchived())
        return;
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    const CardRecord *card = cardId ? navigationCard(snapshot, *cardId) : nullptr;
    // A given groupId wins over the card. For a card alone, its group is the target, which may be
    // the calendar block itself or a group inside one.
    const std::optional<QString> targetId = groupId ? groupId : (card ? card->groupId : std::nullopt);
    const GroupRecord *target = navigationGroup(snapshot, targetId);
    if (!target)
        return;
    const GroupRecord *block = target->kind == GroupRecord::Kind::Calendar ? target : nullptr;
    if (!block) {
        const GroupRecord *parent = navigationGroup(snapshot, target->parentId);
        block = parent && parent->kind == GroupRecord::Kind::Calendar ? parent : nullptr;
    }
    if (!block || !block->blockConfig || !block->blockConfig->calendar)
        return;

    // Copied, as are the id, the collapsed flag and the config below: the host calls that follow
    // may replace the snapshot that block points into.
    const CalendarBlockConfiguration old = *block->blockConfig->calendar;
    CalendarBlockConfiguration turned = old;
    // A group inside the block brings its own slot, a card directly in the block brings the
    // card's. When the block itself is the target without a card there is no day, so it is only
    // opened if collapsed.
    const std::optional<QString> dayText = target != block ? target->slot : (card ? card->slot : std::nullopt);
    if (const std::optional<CalendarDay> day = dayText ? CalendarDay::fromRawValue(*dayText) : std::nullopt) {
        turned.focusedSlot = day->rawValue();
        // The week moves only for a day outside it. If old.days() holds the 3rd to the 9th, the
        // 7th changes just the focus, while the 12th also becomes weekStart.
        if (!old.days().contains(*day))
            turned.weekStart = *day;
    }
    const QString blockId = block->id;
    const bool collapsed = block->collapsed;
    BlockConfig config = *block->blockConfig;
    m_host.showCalendarFilesOf(blockId);

    const bool configChanged = turned != old;
    // The block is already open on the right day: nothing is written and no step is run, only the
    // drawer is refreshed.
    if (!configChanged && !collapsed) {
        if (CanvasViewPort *view = m_host.canvasView())
            view->refreshCalendarDrawer();
        return;
    }

    // The turn is not an undoable step of its own: the history only learns that the canvas changed.
    bool changed = false;
    // The lambda captures by reference, and changed is read after the call, so this relies on step
    // running it before returning.
    m_history.step(stepRow(CanvasStep::OutsideStep), [&]() -> CanvasStepOutcome {
        if (configChanged) {
            config.calendar = turned;
            config.stages.clear();
            try {
                m_space.sessionStore().setBlockConfig(blockId, config, m_space.sessionId());
                changed = true;
            } catch (const std::exception &error) {
                logCoordinatorError(error);
                // A failed config write ends the step before the block is expanded, so it is not
                // opened on the wrong day.
                return CanvasStepOutcome::unchanged();
            }
        }
        try {
            if (collapsed) {
                m_space.sessionStore().setGroupCollapsed(blockId, false, m_space.sessionId(), true);
                changed = true;
            }
            // Comes after both writes, so the reflow works on the new day and the opened block. If
            // it throws, the error is logged and changed keeps its value, so the writes already
            // made still lead to a rebuild.
            m_host.reflowFlowBlock(blockId);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
        return changed ? CanvasStepOutcome::changedUnrecorded() : CanvasStepOutcome::unchanged();
    });
    if (changed)
        m_host.rebuild(RebuildReason::PositionOnly, true);
}

} // namespace zelvo
