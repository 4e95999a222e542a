// The steps every canvas edit shares: measuring cards and groups, re-laying the groups an edit touched, tidying the
// groups it left empty, and the names in history labels.

#include "kit/base/clock.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_edit_rows.h"
#include "kit/coordinator/editing/canvas_edit_snapshot.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/canvas_editing.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QFileInfo>

#include <algorithm>

namespace zelvo {

// The reflow object is used here only for measuring: it gets the groups and file references of the
// snapshot but an empty card list, since the one card to measure is passed in. Nothing is written.
QSizeF CanvasEditing::cardRenderSize(const CardRecord &card) const
{
    assertGuiThread();
    return GroupReflow(m_snapshot.groups, {}, m_snapshot.refsById).cardRenderSize(card);
}

// Measures exactly the cards given, whether or not they belong to a group yet; createGroupBody
// uses it to find the frame before the group exists.
QRectF CanvasEditing::groupBounds(const QList<CardRecord> &cards) const
{
    assertGuiThread();
    return GroupReflow(m_snapshot.groups, {}, m_snapshot.refsById).groupBounds(cards);
}

// Asks the store and not the snapshot, so the answer does not depend on what was last published.
std::optional<GroupRecord> CanvasEditing::storedGroupForStep(const QString &groupId)
{
    assertGuiThread();
    return canvas_edit_rows::storedGroup(*m_sessionStore, m_sessionId, groupId);
}

// Combines two sources: groups and cards come from the kept rows of the edit, file references and
// the set of visible groups from the shown snapshot. The caller owns the window and keeps it open
// until it has written the result.
GroupReflow CanvasEditing::keptRowsReflow(CanvasRowCache::EditWindow &window) const
{
    const CanvasUndoSnapshot &rows = window.rows();
    const CanvasSnapshot &shown = shownSnapshot();
    return GroupReflow(rows.groups, rows.cards, shown.refsById, canvas_edit_snapshot::shownGroupIds(shown));
}

// Not a pure query: working out the frame can change child groups, and those changes are written
// before the frame is returned.
std::optional<QRectF> CanvasEditing::expectedGroupFrame(const QString &groupId)
{
    assertGuiThread();
    CanvasRowCache::EditWindow window(m_publisher.canvasRows());
    GroupReflow reflow = keptRowsReflow(window);
    const std::optional<QRectF> frame = reflow.expectedFrame(groupId);
    // Children of a group the canvas does not show yet were fitted on the way; keep what they need.
    reflow.write(m_db, m_sessionId);
    return frame;
}

void CanvasEditing::reflowGroup(const QString &groupId, bool arrangeAutomatically)
{
    reflowGroups({groupId}, arrangeAutomatically);
}

// All groups pass through one reflow object in the order given and are written once at the end. An
// exception while re-laying one of them therefore leaves the earlier ones unwritten as well.
void CanvasEditing::reflowGroups(const QStringList &groupIds, bool arrangeAutomatically)
{
    assertGuiThread();
    if (groupIds.isEmpty())
        return;
    CanvasRowCache::EditWindow window(m_publisher.canvasRows());
    GroupReflow reflow = keptRowsReflow(window);
    for (const QString &groupId : groupIds)
        reflow.reflow(groupId, arrangeAutomatically);
    reflow.write(m_db, m_sessionId);
}

void CanvasEditing::reflowFlowBlock(const QString &blockId)
{
    assertGuiThread();
    CanvasRowCache::EditWindow window(m_publisher.canvasRows());
    GroupReflow reflow = keptRowsReflow(window);
    reflow.reflowBlock(blockId);
    reflow.write(m_db, m_sessionId);
}

void CanvasEditing::arrangeGroupMembers(const QString &groupId)
{
    assertGuiThread();
    CanvasRowCache::EditWindow window(m_publisher.canvasRows());
    GroupReflow reflow = keptRowsReflow(window);
    reflow.arrangeMembers(groupId);
    reflow.write(m_db, m_sessionId);
}

void CanvasEditing::reflowAutomaticParents(const QStringList &groupIds)
{
    assertGuiThread();
    CanvasRowCache::EditWindow window(m_publisher.canvasRows());
    GroupReflow reflow = keptRowsReflow(window);
    reflow.reflowAutomaticParents(groupIds);
    reflow.write(m_db, m_sessionId);
}

// Judges by the kept rows, not by the snapshot, so a deletion made earlier in the same edit
// already counts.
bool CanvasEditing::isEmptyForCleanup(const QString &groupId) const
{
    assertGuiThread();
    // Such a group may have no members yet; answering false keeps the tidying from deleting it
    // before they are added.
    if (m_groupsAwaitingBatchMembers.contains(groupId))
        return false;
    CanvasRowCache::EditWindow window(m_publisher.canvasRows());
    const CanvasUndoSnapshot &rows = window.rows();
    return GroupHierarchy::isEmptyForCleanup(groupId, rows.groups, rows.cards);
}

// Deletes the group if it is empty, otherwise re-lays it where its kind calls for that. Store
// failures are passed on to the caller. Some paths return without publishing, so the caller has to
// show the result itself, as CardEditing::removeCardBody does with its reshow.
void CanvasEditing::cleanupEmptyGroup(const QString &groupId, bool animate)
{
    assertGuiThread();
    // The rows the edit holds tell what is empty; the writes below keep them up to date.
    CanvasRowCache::EditWindow window(m_publisher.canvasRows());
    if (!isEmptyForCleanup(groupId)) {
        const CanvasUndoSnapshot &rows = window.rows();
        // The index gives the position of the group in rows.groups. An id it does not know belongs
        // to a group that is already gone, so there is nothing to re-lay.
        const auto found = window.groupIndex().constFind(groupId);
        if (found == window.groupIndex().cend())
            return;
        const GroupRecord &group = rows.groups.at(*found);
        const bool hasChildren = std::any_of(rows.groups.cbegin(), rows.groups.cend(),
                                             [&](const GroupRecord &g) { return g.parentId == groupId; });
        // A plain group that arranges nothing by itself keeps the frame the user gave it.
        if (group.kind == GroupRecord::Kind::Plain && !group.autoArrange && !hasChildren)
            return;
        // Comes before the re-layout because keptRowsReflow takes its file references and visible
        // groups from the shown snapshot.
        reshow(RebuildReason::SearchSetMayChange, animate);
        reflowGroup(groupId, true);
        return;
    }
    std::optional<QString> parentId;
    // The parent link has to be read before the delete below.
    for (const GroupRecord &group : shownSnapshot().groups) {
        if (group.id == groupId) {
            parentId = group.parentId;
            break;
        }
    }
    m_sessionStore->deleteGroup(groupId, m_sessionId);
    if (!parentId)
        return;
    // Asked after the delete, so the removed group no longer counts as content. If P held only G,
    // deleting G makes P empty and P goes too; the search stops there and does not climb further.
    if (isEmptyForCleanup(*parentId)) {
        m_sessionStore->deleteGroup(*parentId, m_sessionId);
        if (m_host.selectedGroupId() == parentId)
            m_host.deselectGroup();
        return;
    }
    reshow(RebuildReason::SearchSetMayChange, animate);
    reflowGroup(*parentId, true);
}

// Call this before the edit: once a group is moved or deleted, its old parent can no longer be
// found. The ids are matched against groups; unknown ids and groups without a parent add nothing,
// and two children of one parent give a single entry.
QSet<QString> CanvasEditing::captureParentIds(const QSet<QString> &leafIds) const
{
    assertGuiThread();
    QSet<QString> parents;
    for (const QString &id : leafIds) {
        for (const GroupRecord &group : shownSnapshot().groups) {
            if (group.id == id) {
                if (group.parentId)
                    parents.insert(*group.parentId);
                break;
            }
        }
    }
    return parents;
}

// The counterpart of captureParentIds, to be called after the edit. Captured parents that have
// disappeared from the shown snapshot meanwhile are skipped.
void CanvasEditing::reflowCapturedParents(const QSet<QString> &parentIds, bool animate)
{
    assertGuiThread();
    QStringList present;
    for (const GroupRecord &group : shownSnapshot().groups) {
        if (parentIds.contains(group.id) && !present.contains(group.id))
            present.append(group.id);
    }
    if (present.isEmpty())
        return;
    // One reading of the rows serves every parent: the emptied ones go, the others are re-laid together.
    CanvasRowCache::EditWindow window(m_publisher.canvasRows());
    QStringList relay;
    for (const QString &id : std::as_const(present)) {
        if (isEmptyForCleanup(id)) {
            m_sessionStore->deleteGroup(id, m_sessionId);
            if (m_host.selectedGroupId() == id)
                m_host.deselectGroup();
            continue;
        }
        relay.append(id);
    }
    // With every parent deleted the list is empty and this does nothing, but the reshow that
    // follows still publishes the deletions.
    reflowGroups(relay, true);
    reshow(RebuildReason::SearchSetMayChange, animate);
}

// Has to be called before the first write of the edit, since its result is the state an undo goes
// back to. None means the rows could not be read; the failure is logged, and the snapshot is
// rebuilt only if the caller asked for it.
std::optional<CanvasUndoSnapshot> CanvasEditing::rowsBeforeEdit(CanvasRowCache::EditWindow &window,
                                                               bool rebuildOnFailure)
{
    assertGuiThread();
    try {
        // A copy on purpose: the window's rows follow the writes of the edit, while this state
        // must stay as it was.
        CanvasUndoSnapshot rows = window.rows();
        rows.createdAt = m_services.clock->now();
        return rows;
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        if (rebuildOnFailure)
            rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return std::nullopt;
    }
}

// For a deletion, ask before the group leaves the shown snapshot; afterwards only the fallback
// name is left for the label.
QString CanvasEditing::canvasUndoGroupName(const QString &groupId) const
{
    assertGuiThread();
    for (const GroupRecord &group : shownSnapshot().groups) {
        if (group.id == groupId)
            return group.name;
    }
    return TimelineLocalization::fallbackGroupName();
}

// Shows the last part of the path only: a reference at /docs/plan.txt reads plan.txt. A reference
// the snapshot does not know gets the fallback name.
QString CanvasEditing::refDisplayName(const QString &fileRefId) const
{
    assertGuiThread();
    const auto ref = m_snapshot.refsById.constFind(fileRefId);
    if (ref == m_snapshot.refsById.constEnd())
        return TimelineLocalization::fallbackFileName();
    return QFileInfo(ref->currentPath).fileName();
}

} // namespace zelvo
