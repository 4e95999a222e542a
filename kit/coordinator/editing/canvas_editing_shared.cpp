// The steps every canvas edit shares: measuring cards and groups, re-laying the groups an edit touched, tidying the
// groups it left empty, and the names in history labels.

#include "kit/base/clock.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/canvas_edit_rows.h"
#include "kit/coordinator/group_reflow.h"
#include "kit/coordinator/coordinator_log.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/canvas_editing.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QFileInfo>

namespace zelvo {

namespace {

QList<GroupRecord> listOf(const std::vector<GroupRecord> &rows) { return {rows.begin(), rows.end()}; }

} // namespace

QSizeF CanvasEditing::cardRenderSize(const CardRecord &card) const
{
    assertGuiThread();
    return GroupReflow(m_snapshot.groups, {}, m_snapshot.refsById).cardRenderSize(card);
}

QRectF CanvasEditing::groupBounds(const QList<CardRecord> &cards) const
{
    assertGuiThread();
    return GroupReflow(m_snapshot.groups, {}, m_snapshot.refsById).groupBounds(cards);
}

std::optional<GroupRecord> CanvasEditing::storedGroupForStep(const QString &groupId)
{
    assertGuiThread();
    return canvas_edit_rows::storedGroup(*m_sessionStore, m_sessionId, groupId);
}

std::optional<QRectF> CanvasEditing::expectedGroupFrame(const QString &groupId)
{
    assertGuiThread();
    GroupReflow reflow = GroupReflow::read(*m_db, m_sessionId, m_snapshot);
    const std::optional<QRectF> frame = reflow.expectedFrame(groupId);
    // Children of a group the canvas does not show yet were fitted on the way; keep what they need.
    reflow.write(m_db, m_sessionId);
    return frame;
}

void CanvasEditing::reflowGroup(const QString &groupId, bool arrangeAutomatically)
{
    reflowGroups({groupId}, arrangeAutomatically);
}

void CanvasEditing::reflowGroups(const QStringList &groupIds, bool arrangeAutomatically)
{
    assertGuiThread();
    if (groupIds.isEmpty())
        return;
    GroupReflow reflow = GroupReflow::read(*m_db, m_sessionId, m_snapshot);
    for (const QString &groupId : groupIds)
        reflow.reflow(groupId, arrangeAutomatically);
    reflow.write(m_db, m_sessionId);
}

void CanvasEditing::reflowFlowBlock(const QString &blockId)
{
    assertGuiThread();
    GroupReflow reflow = GroupReflow::read(*m_db, m_sessionId, m_snapshot);
    reflow.reflowBlock(blockId);
    reflow.write(m_db, m_sessionId);
}

void CanvasEditing::arrangeGroupMembers(const QString &groupId)
{
    assertGuiThread();
    GroupReflow reflow = GroupReflow::read(*m_db, m_sessionId, m_snapshot);
    reflow.arrangeMembers(groupId);
    reflow.write(m_db, m_sessionId);
}

void CanvasEditing::reflowAutomaticParents(const QStringList &groupIds)
{
    assertGuiThread();
    GroupReflow reflow = GroupReflow::read(*m_db, m_sessionId, m_snapshot);
    reflow.reflowAutomaticParents(groupIds);
    reflow.write(m_db, m_sessionId);
}

bool CanvasEditing::isEmptyForCleanup(const QString &groupId) const
{
    assertGuiThread();
    if (m_groupsAwaitingBatchMembers.contains(groupId))
        return false;
    return m_db->read([&](Database &db) {
        const QStringList kind = db.fetchTexts(QStringLiteral("SELECT kind FROM groups WHERE id = ? AND session_id = ?"),
                                               {groupId, m_sessionId});
        if (kind.isEmpty())
            return true; // an unknown group has nothing left to keep
        if (kind.first() != QLatin1String("plain"))
            return false;
        return db.fetchTexts(QStringLiteral("SELECT 'x' FROM groups WHERE parent_id = ? "
                                            "UNION ALL SELECT 'x' FROM cards WHERE group_id = ? LIMIT 1"),
                             {groupId, groupId})
            .isEmpty();
    });
}

void CanvasEditing::cleanupEmptyGroup(const QString &groupId, bool animate)
{
    assertGuiThread();
    if (!isEmptyForCleanup(groupId)) {
        const std::vector<GroupRecord> groups = m_sessionStore->groups(m_sessionId);
        const auto it = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord &g) { return g.id == groupId; });
        if (it == groups.end())
            return;
        const bool hasChildren =
            std::any_of(groups.begin(), groups.end(), [&](const GroupRecord &g) { return g.parentId == groupId; });
        // A plain group that arranges nothing by itself keeps the frame the user gave it.
        if (it->kind == GroupRecord::Kind::Plain && !it->autoArrange && !hasChildren)
            return;
        rebuildSnapshot(RebuildReason::SearchSetMayChange, {}, animate);
        reflowGroup(groupId, true);
        return;
    }
    std::optional<QString> parentId;
    for (const GroupRecord &group : m_snapshot.groups) {
        if (group.id == groupId) {
            parentId = group.parentId;
            break;
        }
    }
    m_sessionStore->deleteGroup(groupId, m_sessionId);
    if (!parentId)
        return;
    if (isEmptyForCleanup(*parentId)) {
        m_sessionStore->deleteGroup(*parentId, m_sessionId);
        if (m_host.selectedGroupId() == parentId)
            m_host.deselectGroup();
        return;
    }
    rebuildSnapshot(RebuildReason::SearchSetMayChange, {}, animate);
    reflowGroup(*parentId, true);
}

QSet<QString> CanvasEditing::captureParentIds(const QSet<QString> &leafIds) const
{
    assertGuiThread();
    QSet<QString> parents;
    for (const QString &id : leafIds) {
        for (const GroupRecord &group : m_snapshot.groups) {
            if (group.id == id) {
                if (group.parentId)
                    parents.insert(*group.parentId);
                break;
            }
        }
    }
    return parents;
}

void CanvasEditing::reflowCapturedParents(const QSet<QString> &parentIds, bool animate)
{
    assertGuiThread();
    QStringList present;
    for (const GroupRecord &group : m_snapshot.groups) {
        if (parentIds.contains(group.id) && !present.contains(group.id))
            present.append(group.id);
    }
    if (present.isEmpty())
        return;
    QStringList relay;
    for (const QString &id : std::as_const(present)) {
        if (!m_groupsAwaitingBatchMembers.contains(id)) {
            const QList<GroupRecord> groups = listOf(m_sessionStore->groups(m_sessionId));
            const std::vector<CardRecord> cardRows = m_sessionStore->cards(m_sessionId);
            if (GroupHierarchy::isEmptyForCleanup(id, groups, QList<CardRecord>(cardRows.begin(), cardRows.end()))) {
                m_sessionStore->deleteGroup(id, m_sessionId);
                if (m_host.selectedGroupId() == id)
                    m_host.deselectGroup();
                continue;
            }
        }
        relay.append(id);
    }
    reflowGroups(relay, true);
    rebuildSnapshot(RebuildReason::SearchSetMayChange, {}, animate);
}

std::optional<CanvasUndoSnapshot> CanvasEditing::rowsBeforeEdit(CanvasRowCache::EditWindow &window,
                                                               bool rebuildOnFailure)
{
    assertGuiThread();
    try {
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

QString CanvasEditing::canvasUndoGroupName(const QString &groupId) const
{
    assertGuiThread();
    for (const GroupRecord &group : m_snapshot.groups) {
        if (group.id == groupId)
            return group.name;
    }
    return TimelineLocalization::fallbackGroupName();
}

QString CanvasEditing::refDisplayName(const QString &fileRefId) const
{
    assertGuiThread();
    const auto ref = m_snapshot.refsById.constFind(fileRefId);
    if (ref == m_snapshot.refsById.constEnd())
        return TimelineLocalization::fallbackFileName();
    return QFileInfo(ref->currentPath).fileName();
}

} // namespace zelvo
