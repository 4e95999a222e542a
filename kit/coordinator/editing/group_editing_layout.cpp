// Group layout editing: arranging a plain group's members, automatic arrangement, fitting and resizing its frame,
// its display style and the order of a thumbnail group's tiles, each as one recorded step named after the action
// and the group.

#include "kit/canvas_model/finite_coordinates.h"
#include "kit/canvas_model/group_arrangement.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <algorithm>
#include <cmath>

namespace zelvo {

namespace {

// Edits how a group is laid out and drawn: the shown snapshot decides whether an action is
// allowed, and the session store or a reflow takes the writes. Arranging, the automatic switch,
// fitting, resizing and tile reordering pass a small write body to changeGroupLayout, which runs
// it inside one history step, reflows the group and its parent, and compares the rows with those
// from before. The body gets the group as it was before the edit and hands the settings it does
// not change back to the store. Changing the display style runs a step of its own, without that
// reflow.
QString arrangeText() { return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "组内排列")); }
QString automaticText() { return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "自动排列")); }
QString fitText() { return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "恢复自动大小")); }
QString resizeText() { return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "调整组框大小")); }
QString reorderText() { return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "组内调序")); }

} // namespace

// Readiness -------------------------------------------------------------------------------------------------------

bool GroupEditing::groupLayoutGatesOpen() const
{
    // Both must hold: the gate allows order changes, and the host is not holding group layouts at
    // the moment.
    return m_gate.orderChangeAvailability().isAvailable() && !m_core.host().holdsGroupLayouts();
}

// Answers a copy, so a caller can go on using the group's earlier name and settings after the edit
// has changed the canvas. An id the snapshot does not hold gives nullopt.
std::optional<GroupRecord> GroupEditing::snapshotGroup(const QString &groupId) const
{
    for (const GroupRecord &group : m_snapshot.groups) {
        if (group.id == groupId)
            return group;
    }
    return std::nullopt;
}

bool GroupEditing::canEditGroupLayout(const QString &groupId) const
{
    assertGuiThread();
    if (!groupLayoutGatesOpen())
        return false;
    const std::optional<GroupRecord> group = snapshotGroup(groupId);
    // A collapsed group is refused even when plain, and so is an id missing from the snapshot.
    // changeGroupLayout asks this again, so the actions keep the rule when called directly.
    return group && group->kind == GroupRecord::Kind::Plain && !group->collapsed;
}

bool GroupEditing::canSetGroupDisplayStyle(const QString &groupId) const
{
    assertGuiThread();
    if (!groupLayoutGatesOpen())
        return false;
    const std::optional<GroupRecord> group = snapshotGroup(groupId);
    if (!group)
        return false;
    // A parent id that the snapshot does not hold ends up as nullopt, the same as for a top-level
    // group.
    const std::optional<GroupRecord> parent = group->parentId ? snapshotGroup(*group->parentId) : std::nullopt;
    return SessionStore::supportsDisplayStyle(*group, parent);
}

// The shared step -------------------------------------------------------------------------------------------------

void GroupEditing::changeGroupLayout(const QString &groupId, const QString &action, CanvasOperationKind kind,
                                           const std::function<void(const GroupRecord &)> &body)
{
    assertGuiThread();
    // Taken before any write: the body, the parent reflow and the step's label all use the group
    // as it was then.
    const std::optional<GroupRecord> group = canEditGroupLayout(groupId) ? snapshotGroup(groupId) : std::nullopt;
    // The kept rows give the state the step records and what it compares with afterwards; the re-layout works on
    // them, and the edit publishes once, a snapshot made from them.
    std::optional<CanvasRowCache::EditWindow> rowsWindow;
    std::optional<CanvasUndoSnapshot> before;
    if (group) {
        rowsWindow.emplace(m_publisher.canvasRows());
        before = m_core.rowsBeforeEdit(*rowsWindow, false);
    }
    // Empty in two cases: the group may not be edited now, or its rows could not be had. Neither
    // reaches the history.
    if (!before) {
        m_core.rebuildSnapshot(RebuildReason::PositionOnly); // an optimistic change in the view goes back
        return;
    }
    // What the step compares with afterwards: the rows before it (the capture's own time aside).
    const CanvasUndoSnapshot earlier = *before;
    // Declared outside the step, so that it also spans the reshow after it and is released when
    // the method returns.
    EditingCore::HeldPublication held(m_core);
    m_history->step(stepRow(CanvasStep::ChangeGroupLayout), before, [&]() -> CanvasStepOutcome {
        try {
            // The order matters: the body writes first, the reshow brings those writes in, and the
            // reflow then works on the new state. The parent comes last because its layout depends
            // on the frame the group has just been given. An exception at any point skips the
            // rest.
            body(*group);
            m_core.reshow(RebuildReason::SearchSetMayChange, false);
            m_core.reflowGroup(groupId, false);
            m_core.reshow(RebuildReason::PositionOnly, true);
            if (group->parentId)
                m_core.reflowCapturedParents({*group->parentId}, true);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        }
        // Several transactions wrote: whatever changed, even part of the edit, is one step to undo.
        try {
            // Decides by content, not by whether the body ran through: a body that returned early
            // leaves the rows equal and gives no step, while one that failed after a write still
            // gives one. If the comparison itself throws, the edit is recorded as though something
            // had changed.
            if (rowsWindow->holdsSameCanvasAs(earlier))
                return CanvasStepOutcome::unchanged();
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
        return CanvasStepOutcome::recorded(TimelineLocalization::groupLayout(action, group->name), kind);
    });
    // An optimistic change in the view goes back when nothing was written.
    try {
        m_core.reshow(RebuildReason::PositionOnly, false);
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        m_core.rebuildSnapshot(RebuildReason::PositionOnly);
    }
}

// The actions -----------------------------------------------------------------------------------------------------

void GroupEditing::performGroupLayout(const GroupLayoutAction &action, const QString &groupId)
{
    assertGuiThread();
    if (!canEditGroupLayout(groupId)) {
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange); // an optimistic change in the view goes back
        return;
    }
    switch (action.kind) {
    case GroupLayoutAction::Kind::Arrange:
        // An action that names no rule arranges by Compact.
        arrangeGroup(groupId, action.rule.value_or(GroupRecord::ArrangementRule::Compact));
        break;
    case GroupLayoutAction::Kind::ToggleAutomatic:
        // The toggle is turned into a definite target here, from the value the snapshot shows;
        // setGroupAutoArrange itself takes the wanted state.
        if (const std::optional<GroupRecord> group = snapshotGroup(groupId))
            setGroupAutoArrange(groupId, !group->autoArrange);
        break;
    case GroupLayoutAction::Kind::Fit: fitGroupToContents(groupId); break;
    }
}

void GroupEditing::arrangeGroup(const QString &groupId, GroupRecord::ArrangementRule rule)
{
    changeGroupLayout(groupId, arrangeText(), CanvasOperationKind::ArrangeGroup, [&](const GroupRecord &group) {
        // The rule is stored before the members are arranged, since arrangeGroupMembers is given
        // nothing but the id. The automatic flag stays as it was, so a group with it off is
        // arranged this once.
        m_sessionStore->setGroupLayout(group.id, group.manualWidth, group.manualHeight, group.autoArrange, rule,
                                       m_sessionId);
        m_core.arrangeGroupMembers(group.id);
    });
}

void GroupEditing::setGroupAutoArrange(const QString &groupId, bool enabled)
{
    changeGroupLayout(groupId, automaticText(), CanvasOperationKind::ArrangeGroup, [&](const GroupRecord &group) {
        m_sessionStore->setGroupLayout(group.id, group.manualWidth, group.manualHeight, enabled,
                                       group.arrangementRule, m_sessionId);
        // Switching on arranges the members at once; switching off writes the flag and this body
        // moves no member.
        if (enabled)
            m_core.arrangeGroupMembers(group.id);
    });
}

void GroupEditing::fitGroupToContents(const QString &groupId)
{
    // The step's reflow then sizes the frame from the contents.
    changeGroupLayout(groupId, fitText(), CanvasOperationKind::ResizeGroup, [&](const GroupRecord &group) {
        // Clearing both manual sizes is the whole edit; the automatic flag and the rule are passed
        // back unchanged because the call takes the full set.
        m_sessionStore->setGroupLayout(group.id, std::nullopt, std::nullopt, group.autoArrange,
                                       group.arrangementRule, m_sessionId);
    });
}

void GroupEditing::resizeGroup(const QString &groupId, const QRectF &frame)
{
    if (!isUsableGroupFrame(frame))
        return;
    changeGroupLayout(groupId, resizeText(), CanvasOperationKind::ResizeGroup, [&](const GroupRecord &group) {
        // An automatically arranged group keeps only the width: its height follows the members.
        const std::optional<double> manualHeight =
            group.autoArrange ? std::nullopt : std::optional<double>(frame.height());
        // For a frame of 400 by 300, a group arranged by hand stores 400 and 300 as manual sizes,
        // while an automatic one stores 400 and no height.
        m_sessionStore->setGroupLayout(group.id, frame.width(), manualHeight, group.autoArrange,
                                       group.arrangementRule, m_sessionId);
        // The manual sizes carry no position, so the frame is written as well; this is what keeps
        // a drag of the left or top edge. The full height goes in here even for an automatic
        // group, before its members are arranged to the new width.
        m_sessionStore->updateGroupFrame(group.id, frame.x(), frame.y(), frame.width(), frame.height(), m_sessionId,
                                         false);
        if (group.autoArrange)
            m_core.arrangeGroupMembers(group.id);
    });
}

void GroupEditing::setGroupDisplayStyle(const QString &groupId, GroupRecord::DisplayStyle style)
{
    assertGuiThread();
    if (!canSetGroupDisplayStyle(groupId))
        return;
    const std::optional<GroupRecord> group = snapshotGroup(groupId);
    // Choosing the style the group already has ends here, without a step in the history.
    if (!group || group->displayStyle == style)
        return;
    // The style is drawn differently, not laid out anew: neither the group nor its parent is reflowed. The kept rows
    // give the state the step records (it reads it itself when they cannot be read) and the snapshot it publishes.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    m_history->step(stepRow(CanvasStep::SetGroupDisplayStyle), before, [&]() -> CanvasStepOutcome {
        EditingCore::HeldPublication held(m_core);
        bool changed = false;
        try {
            // Stays false both when the store reports no change and when it throws, so neither
            // case is recorded.
            changed = m_sessionStore->setGroupDisplayStyle(groupId, style, m_sessionId);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
        // Runs before the outcome is chosen, so the view is brought back in line with the rows
        // after a failure too.
        m_core.reshow(RebuildReason::PositionOnly, true);
        if (!changed)
            return CanvasStepOutcome::unchanged();
        return CanvasStepOutcome::recorded(TimelineLocalization::groupDisplayStyle(style, group->name),
                                           CanvasOperationKind::ArrangeGroup);
    });
}

void GroupEditing::reorderThumbnailMember(const QString &memberId, const QString &groupId, qsizetype toIndex)
{
    assertGuiThread();
    const std::optional<GroupRecord> group = snapshotGroup(groupId);
    // Tiles can be reordered in a group that hosts thumbnails and follows the Compact rule; under
    // another rule the order comes from that rule. changeGroupLayout then adds its own conditions,
    // plain and not collapsed.
    if (!group || group->arrangementRule != GroupRecord::ArrangementRule::Compact
        || !GroupHierarchy::thumbnailHostIds(m_snapshot.groups).contains(groupId)) {
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange); // the dragged tile returns
        return;
    }
    changeGroupLayout(groupId, reorderText(), CanvasOperationKind::ArrangeGroup, [&](const GroupRecord &target) {
        reorderThumbnailMemberBody(target, memberId, toIndex);
    });
}

void GroupEditing::reorderThumbnailMemberBody(const GroupRecord &group, const QString &memberId,
                                                    qsizetype toIndex)
{
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    GroupReflow reflow = m_core.keptRowsReflow(rowsWindow);
    // The starting order is worked out from the members in the rows, so toIndex counts places in
    // this list.
    const QList<GroupArrangement::Item> compact =
        GroupArrangement::ordered(reflow.members(group.id), GroupRecord::ArrangementRule::Compact);
    const auto moving = std::find_if(compact.cbegin(), compact.cend(),
                                     [&](const GroupArrangement::Item &item) { return item.id == memberId; });
    // The member may have left the group since the drag began. Returning without a write lets the
    // step find equal rows and record nothing.
    if (moving == compact.cend())
        return;
    QList<GroupArrangement::Item> reordered = compact;
    const GroupArrangement::Item item = reordered.takeAt(moving - compact.cbegin());
    // The index counts places after the tile has been taken out. With A B C D, moving A to 2
    // leaves B C D and gives B C A D; an index of 9 is clamped to 3 and gives B C D A, and a
    // negative one puts the tile first.
    reordered.insert(std::clamp<qsizetype>(toIndex, 0, reordered.size()), item);
    const auto sameId = [](const GroupArrangement::Item &a, const GroupArrangement::Item &b) { return a.id == b.id; };
    // A tile dropped back on its own place, such as B to index 1 above, writes nothing, so the
    // members are not laid out again for an unchanged order.
    if (std::equal(reordered.cbegin(), reordered.cend(), compact.cbegin(), compact.cend(), sameId))
        return;
    const GroupRecord *stored = reflow.group(group.id);
    if (!stored)
        return;
    // The new order is expressed as positions: the tiles are laid out row by row within the
    // content width of the stored group, and write then takes those places to the database.
    reflow.placeMembers(group.id, GroupArrangement::rowMajorLayout(reordered, GroupReflow::contentWidth(*stored)));
    reflow.write(m_db, m_sessionId);
}

} // namespace zelvo
