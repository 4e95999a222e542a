// What the parts of canvas editing share: the held publication and the snapshot rebuilds, and the steps every edit
// shares (measuring cards and groups, re-laying the groups an edit touched, tidying the groups it left empty, and the
// names in history labels).

#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/core/snapshot_reload.h"

#include "kit/base/canonical_language.h"
#include "kit/base/clock.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_edit_rows.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/group_reflow.h"
#include "kit/coordinator/core/language_anchor_prediction.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/canvas_edit_snapshot.h"
#include "kit/database/database.h"
#include "kit/database/database_queue.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace zelvo {

EditingCore::EditingCore(const SpaceContext &space, const EditGate &gate, CanvasHistory &history,
                         SnapshotPublisher &publisher, const ViewLink &view, Host &host)
    : m_gate(gate), m_host(host), m_publisher(publisher), m_db(space.db()), m_sessionId(space.sessionId()),
      m_services(space.services()), m_sessionStore(&space.sessionStore()), m_refStore(&space.refStore()),
      m_history(&history), m_snapshot(publisher.snapshot()), m_canvasView(view.canvasView())
{
    assertGuiThread();
}

EditingCore::~EditingCore() = default;

void EditingCore::assertGuiThread() const { assertOnGuiThread("EditingCore"); }

void EditingCore::bindGroupsAwaitingBatchMembers(const QSet<QString> *groupIds)
{
    assertGuiThread();
    m_groupsAwaitingBatchMembers = groupIds;
}

// Publication -------------------------------------------------------------------------------------------------------

void EditingCore::rebuildSnapshot(RebuildReason reason, const QSet<QString> &invalidatedRefIds, bool animate,
                                    std::optional<CanvasSnapshot> preloadedSnapshot)
{
    if (m_held.depth > 0) {
        if (preloadedSnapshot) {
            Q_ASSERT_X(invalidatedRefIds.isEmpty(), "EditingCore::rebuildSnapshot",
                       "a held publication invalidates no file pictures");
            m_held.snapshot = std::move(preloadedSnapshot);
            m_held.fromRows.reset();
            if (!m_held.reason || reason == RebuildReason::SearchSetMayChange)
                m_held.reason = reason;
            m_held.animate = m_held.animate || animate;
            return;
        }
        // A reload shows everything written so far: nothing held is left to publish.
        m_held.snapshot.reset();
        m_held.fromRows.reset();
        m_held.reason.reset();
        m_held.animate = false;
    }
    m_publisher.rebuild(reason, invalidatedRefIds, animate, std::move(preloadedSnapshot));
}

std::optional<CanvasSnapshot> EditingCore::snapshotFromRows(bool linksOrLeavingCards)
{
    CanvasRowCache &kept = m_publisher.canvasRows();
    const CanvasUndoSnapshot &rows = kept.rows();
    if (kept.cardArrivals() != m_cardFilesCheckedAt) {
        // Only the cards that came in since the last check: while the rows were only patched since, those stand
        // last (a patch puts new cards last), and the last as many cards as came in hold every one of them.
        qsizetype unchecked = rows.cards.size();
        if (m_cardFilesCheckedAt >= 0 && kept.fullReadCount() == m_cardFilesCheckedReads)
            unchecked = qsizetype(std::min<qint64>(kept.cardArrivals() - m_cardFilesCheckedAt, unchecked));
        const bool known = std::all_of(rows.cards.cend() - unchecked, rows.cards.cend(), [&](const CardRecord &card) {
            return m_snapshot.refsById.contains(card.fileRefId);
        });
        if (!known)
            return std::nullopt;
        m_cardFilesCheckedAt = kept.cardArrivals();
        m_cardFilesCheckedReads = kept.fullReadCount();
    }
    if (linksOrLeavingCards)
        return canvas_edit_snapshot::fromRows(m_snapshotMemo, rows.groups, rows.cards, kept.cardsVersion(),
                                              rows.associations, m_snapshot);
    return canvas_edit_snapshot::fromRows(m_snapshotMemo, rows.groups, rows.cards, m_snapshot);
}

void EditingCore::reshow(RebuildReason reason, bool animate)
{
    if (m_held.depth == 0) {
        // Read on a worker as a reload is: the view shows the last snapshot until this one is in.
        SnapshotReloadRequest request;
        request.reason = reason;
        request.animate = animate;
        m_publisher.requestReload(std::move(request));
        return;
    }
    const bool linksOrLeavingCards = m_held.linksOrLeavingCards;
    std::optional<CanvasSnapshot> next = snapshotFromRows(linksOrLeavingCards);
    const bool fromRows = next.has_value();
    rebuildSnapshot(reason, {}, animate, std::move(next));
    if (fromRows && m_held.snapshot)
        m_held.fromRows = Held::FromRows{m_publisher.canvasRows().rowsVersion(), m_publisher.publicationCount(),
                                         linksOrLeavingCards};
}

bool EditingCore::heldSnapshotStillFromRows(const Held &held)
{
    if (!held.snapshot || !held.fromRows || held.fromRows->linksOrLeavingCards != held.linksOrLeavingCards
        || held.fromRows->publication != m_publisher.publicationCount())
        return false;
    CanvasRowCache &kept = m_publisher.canvasRows();
    kept.rows(); // takes in what was written since
    return kept.rowsVersion() == held.fromRows->rowsVersion;
}

EditingCore::HeldPublication::HeldPublication(EditingCore &core, Change change)
    : m_core(core), m_exceptions(std::uncaught_exceptions())
{
    ++m_core.m_held.depth;
    if (change == Change::LinksOrLeavingCards)
        m_core.m_held.linksOrLeavingCards = true;
}

EditingCore::HeldPublication::~HeldPublication()
{
    Held &held = m_core.m_held;
    if (--held.depth > 0)
        return;
    Held ending = std::exchange(held, Held{});
    // A step that throws has the snapshot rebuilt by the step runner.
    if (!ending.reason || std::uncaught_exceptions() > m_exceptions)
        return;
    const RebuildReason reason = *ending.reason;
    const bool animate = ending.animate;
    std::optional<CanvasSnapshot> next;
    try {
        // The snapshot the last step held is the one the rows give while nothing was written after it.
        if (m_core.heldSnapshotStillFromRows(ending))
            next = std::move(ending.snapshot);
        else
            next = m_core.snapshotFromRows(ending.linksOrLeavingCards);
    } catch (const std::exception &error) {
        logCoordinatorError(error); // the snapshot is reloaded instead
    }
    try {
        m_core.m_publisher.rebuild(reason, {}, animate, std::move(next));
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
}

// Shared steps ------------------------------------------------------------------------------------------------------

QSizeF EditingCore::cardRenderSize(const CardRecord &card) const
{
    assertGuiThread();
    return GroupReflow(m_snapshot.groups, {}, m_snapshot.refsById).cardRenderSize(card);
}

GroupReflow EditingCore::cardMeasure() const
{
    assertGuiThread();
    return GroupReflow(m_snapshot.groups, {}, m_snapshot.refsById);
}

QRectF EditingCore::groupBounds(const QList<CardRecord> &cards) const
{
    assertGuiThread();
    return GroupReflow(m_snapshot.groups, {}, m_snapshot.refsById).groupBounds(cards);
}

std::optional<GroupRecord> EditingCore::storedGroupForStep(const QString &groupId)
{
    assertGuiThread();
    return canvas_edit_rows::storedGroup(*m_sessionStore, m_sessionId, groupId);
}

GroupReflow EditingCore::keptRowsReflow(CanvasRowCache::EditWindow &window) const
{
    const CanvasUndoSnapshot &rows = window.rows();
    const CanvasSnapshot &shown = shownSnapshot();
    // The cards filed by group are those of the rows just answered.
    return GroupReflow(rows.groups, rows.cards, shown.refsById, canvas_edit_snapshot::shownGroupIds(shown),
                       window.cardsByGroup());
}

std::optional<QRectF> EditingCore::expectedGroupFrame(const QString &groupId)
{
    assertGuiThread();
    CanvasRowCache::EditWindow window(m_publisher.canvasRows());
    GroupReflow reflow = keptRowsReflow(window);
    const std::optional<QRectF> frame = reflow.expectedFrame(groupId);
    // Children of a group the canvas does not show yet were fitted on the way; keep what they need.
    reflow.write(m_db, m_sessionId);
    return frame;
}

void EditingCore::reflowGroup(const QString &groupId, bool arrangeAutomatically)
{
    reflowGroups({groupId}, arrangeAutomatically);
}

void EditingCore::reflowGroups(const QStringList &groupIds, bool arrangeAutomatically)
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

void EditingCore::reflowParentsAgainst(const QStringList &parentIds, CanvasSnapshot &next,
                                       const CanvasSnapshot &shown)
{
    assertGuiThread();
    if (parentIds.isEmpty())
        return;
    CanvasRowCache &stored = m_publisher.canvasRows();
    const CanvasUndoSnapshot &rows = stored.rows();
    GroupReflow outer(rows.groups, rows.cards, next.refsById, canvas_edit_snapshot::shownGroupIds(next),
                      stored.cardsByGroup());
    for (const QString &groupId : parentIds)
        outer.reflow(groupId, true);
    outer.write(m_db, m_sessionId);
    if (!outer.plan().isEmpty())
        next = canvas_edit_snapshot::fromRows(m_snapshotMemo, stored.rows().groups, stored.rows().cards, shown);
}

void EditingCore::reflowFlowBlock(const QString &blockId)
{
    assertGuiThread();
    CanvasRowCache::EditWindow window(m_publisher.canvasRows());
    GroupReflow reflow = keptRowsReflow(window);
    reflow.reflowBlock(blockId);
    reflow.write(m_db, m_sessionId);
}

void EditingCore::arrangeGroupMembers(const QString &groupId)
{
    assertGuiThread();
    CanvasRowCache::EditWindow window(m_publisher.canvasRows());
    GroupReflow reflow = keptRowsReflow(window);
    reflow.arrangeMembers(groupId);
    reflow.write(m_db, m_sessionId);
}

void EditingCore::reflowAutomaticParents(const QStringList &groupIds)
{
    assertGuiThread();
    CanvasRowCache::EditWindow window(m_publisher.canvasRows());
    GroupReflow reflow = keptRowsReflow(window);
    reflow.reflowAutomaticParents(groupIds);
    reflow.write(m_db, m_sessionId);
}

bool EditingCore::isEmptyForCleanup(const QString &groupId) const
{
    assertGuiThread();
    if (m_groupsAwaitingBatchMembers && m_groupsAwaitingBatchMembers->contains(groupId))
        return false;
    CanvasRowCache::EditWindow window(m_publisher.canvasRows());
    const CanvasUndoSnapshot &rows = window.rows();
    // The group and its children from the groups; its cards from the kept rows' cards filed by group, so that the
    // check reads no card of another group.
    if (!GroupHierarchy::isEmptyForCleanup(groupId, rows.groups, {}))
        return false;
    return !window.groupIndex().contains(groupId) || !window.cardsByGroup().contains(groupId);
}

void EditingCore::cleanupEmptyGroup(const QString &groupId, bool animate)
{
    assertGuiThread();
    // The rows the edit holds tell what is empty; the writes below keep them up to date.
    CanvasRowCache::EditWindow window(m_publisher.canvasRows());
    if (!isEmptyForCleanup(groupId)) {
        const CanvasUndoSnapshot &rows = window.rows();
        const auto found = window.groupIndex().constFind(groupId);
        if (found == window.groupIndex().cend())
            return;
        const GroupRecord &group = rows.groups.at(*found);
        const bool hasChildren = std::any_of(rows.groups.cbegin(), rows.groups.cend(),
                                             [&](const GroupRecord &g) { return g.parentId == groupId; });
        // A plain group that arranges nothing by itself keeps the frame the user gave it.
        if (group.kind == GroupRecord::Kind::Plain && !group.autoArrange && !hasChildren)
            return;
        reshow(RebuildReason::SearchSetMayChange, animate);
        reflowGroup(groupId, true);
        return;
    }
    std::optional<QString> parentId;
    for (const GroupRecord &group : shownSnapshot().groups) {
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
    reshow(RebuildReason::SearchSetMayChange, animate);
    reflowGroup(*parentId, true);
}

void EditingCore::cleanupEmptyGroups(const QSet<QString> &groupIds, bool animate)
{
    assertGuiThread();
    // An emptied group without a parent needs nothing but its deletion: all of them go in one transaction, not in a
    // synced commit each (a grouping of many cards may empty many groups). The others are tidied one by one.
    QHash<QString, bool> shownHasParent;
    for (const GroupRecord &group : shownSnapshot().groups)
        shownHasParent.insert(group.id, group.parentId.has_value());
    QStringList deletedTogether;
    QStringList tidiedAlone;
    for (const QString &groupId : groupIds) {
        const auto shown = shownHasParent.constFind(groupId);
        if (shown != shownHasParent.cend() && !*shown && isEmptyForCleanup(groupId))
            deletedTogether.append(groupId);
        else
            tidiedAlone.append(groupId);
    }
    if (deletedTogether.size() == 1)
        tidiedAlone.append(deletedTogether.takeFirst());
    if (!deletedTogether.isEmpty()) {
        m_sessionStore->writeTogether([&](Database &db) {
            for (const QString &groupId : std::as_const(deletedTogether))
                SessionStore::deleteGroup(groupId, m_sessionId, db);
        });
    }
    for (const QString &groupId : std::as_const(tidiedAlone))
        cleanupEmptyGroup(groupId, animate);
}

QSet<QString> EditingCore::captureParentIds(const QSet<QString> &leafIds) const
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

void EditingCore::reflowCapturedParents(const QSet<QString> &parentIds, bool animate)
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
    reflowGroups(relay, true);
    reshow(RebuildReason::SearchSetMayChange, animate);
}

std::optional<CanvasUndoSnapshot> EditingCore::rowsBeforeEdit(CanvasRowCache::EditWindow &window,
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

QString EditingCore::canvasUndoGroupName(const QString &groupId) const
{
    assertGuiThread();
    for (const GroupRecord &group : shownSnapshot().groups) {
        if (group.id == groupId)
            return group.name;
    }
    return TimelineLocalization::fallbackGroupName();
}

QString EditingCore::refDisplayName(const QString &fileRefId) const
{
    assertGuiThread();
    const auto ref = m_snapshot.refsById.constFind(fileRefId);
    if (ref == m_snapshot.refsById.constEnd())
        return TimelineLocalization::fallbackFileName();
    return QFileInfo(ref->currentPath).fileName();
}

std::optional<CanonicalLanguage> EditingCore::generationAnchorOrLog()
{
    // The interface's language as its texts are shown, not the system's number and date locale.
    try {
        return m_sessionStore->resolveLanguageAnchor(interfaceLanguageAnchor());
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return std::nullopt;
    }
}

} // namespace zelvo
