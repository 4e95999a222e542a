// Opening and closing groups, and switching cards between their normal and preview faces, as recorded steps. These
// edits are refused in an archived space and while an edit's writes run on a worker, not while new files are being
// placed.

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
#include "kit/store/session_store.h"
#include "kit/store/store_error.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <map>

namespace zelvo {

namespace {

// Gives the text for a request that changes nothing. materializeGroupVisibility uses it both for
// an empty request and for one whose groups already have the wanted state; `requestedAll` switches
// the wording from the named groups to all groups.
QString alreadyMessage(bool requestedAll, bool collapsed)
{
    if (requestedAll)
        return collapsed ? KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "所有组都已折叠，无需更改"))
                         : KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "所有组都已展开，无需更改"));
    return collapsed ? KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "指定组都已折叠，无需更改"))
                     : KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "指定组都已展开，无需更改"));
}

// Turns a failed collapse into a text for the user. The cast gives null for an exception that is
// not a StoreError, which then falls through to the general text at the end.
QString failureMessage(const std::exception &error, bool collapsed)
{
    const auto *store = dynamic_cast<const SessionStore::StoreError *>(&error);
    using Case = SessionStore::StoreError::Case;
    if (store && (store->errorCase() == Case::GroupNotFound || store->errorCase() == Case::SessionMismatch))
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "组结构已变化，这条命令未执行；请重新确认后再试。"));
    if (store && store->errorCase() == Case::SessionNotFound)
        return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "当前空间已不存在，这条命令未执行。"));
    if (store && store->errorCase() == Case::ZOrderExhausted)
        return collapsed
                   ? KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "画布层级已到上限，无法折叠这些组；画布未变化。"))
                   : KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "画布层级已到上限，无法展开这些组；画布未变化。"));
    return KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "组开合未能完成，画布未变化；请稍后再试。"));
}

// Returns a pointer into the given list, or null for an unknown id. The pointer is good only while
// that list lives and is not modified, so take what you need from it before the rows or the
// snapshot can change.
const GroupRecord *findGroup(const QList<GroupRecord> &groups, const QString &id)
{
    const auto it = std::find_if(groups.begin(), groups.end(), [&](const GroupRecord &g) { return g.id == id; });
    return it == groups.end() ? nullptr : &*it;
}

} // namespace

bool CardEditing::canToggleGroupCollapsed(const QString &groupId) const
{
    assertGuiThread();
    return m_gate.openCloseAvailability().isAvailable() && !GroupHierarchy::isExpandLocked(groupId, m_snapshot.groups);
}

// Flips one group as a step that undo can take back. The lambda does the writing, and its outcome
// tells the history whether there is anything to record.
void CardEditing::toggleGroupCollapsed(const QString &groupId)
{
    assertGuiThread();
    if (!canToggleGroupCollapsed(groupId))
        return;
    // The kept rows give the state the step records; the parents are re-laid on them and the edit publishes once.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    // `false` means a failed read is logged without a snapshot rebuild. `before` is then empty and
    // the step still runs.
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    m_history->step(stepRow(CanvasStep::ToggleGroupCollapsed), before, [&]() -> CanvasStepOutcome {
        // While this lives, reshow only stores the new snapshot; the publication happens when the
        // outermost hold ends. If an exception leaves the step, the hold publishes nothing.
        EditingCore::HeldPublication held(m_core);
        const GroupRecord *group = findGroup(m_snapshot.groups, groupId);
        if (!group)
            return CanvasStepOutcome::unchanged();
        // The target is the opposite of what the snapshot shows: an open group gives true here,
        // and the label below names that new state.
        const bool collapsed = !group->collapsed;
        const QString label = TimelineLocalization::setGroupCollapsed(collapsed, group->name);
        try {
            // An empty list means no group changed state, so no history entry is made.
            if (applyGroupCollapseWithAutomaticLayout({groupId}, collapsed, true).isEmpty())
                return CanvasStepOutcome::unchanged();
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return CanvasStepOutcome::unchanged();
        }
        // Must follow the writes: the held snapshot is built from the rows as they stand at this
        // call.
        m_core.reshow(RebuildReason::PositionOnly, true);
        return CanvasStepOutcome::recorded(label, CanvasOperationKind::ToggleCollapse);
    });
}

// Opens the given groups without an entry in the history, and returns whether at least one was
// really opened. Unlike the toggle it does not ask the gate, and it leaves the stacking order
// alone by passing false for `raiseZIslands`.
bool CardEditing::expandGroupsOutsideStep(const QSet<QString> &groupIds)
{
    assertGuiThread();
    // As a toggle does: the kept rows give the state before, and the edit publishes once from them.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    // Lives outside the lambda because the step's own return value is the outcome. When the apply
    // throws, the assignment is not reached and this stays false.
    bool changed = false;
    m_history->step(stepRow(CanvasStep::OutsideStep), before, [&]() -> CanvasStepOutcome {
        EditingCore::HeldPublication held(m_core);
        try {
            changed = !applyGroupCollapseWithAutomaticLayout(groupIds, false, false).isEmpty();
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return CanvasStepOutcome::unchanged();
        }
        if (!changed)
            return CanvasStepOutcome::unchanged();
        m_core.reshow(RebuildReason::PositionOnly, true);
        return CanvasStepOutcome::changedUnrecorded();
    });
    return changed;
}

// Writes the collapse state, then re-lays the parents of the groups that changed, and returns the
// ids of those groups. It does not publish: callers hold the publication and call reshow when the
// list is not empty. On failure it puts the old rows back and throws the first error on.
QStringList CardEditing::applyGroupCollapseWithAutomaticLayout(const QSet<QString> &groupIds, bool collapsed,
                                                                      bool raiseZIslands)
{
    assertGuiThread();
    // The rows the edit holds (kept between edits, read when they cannot be kept); the lists share them.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    // Copies, not references: the kept rows take in later writes, while Qt's copy on write leaves
    // these lists as they were read, which the restore below depends on. A read that fails here
    // throws before anything is written, so nothing needs restoring.
    const QList<GroupRecord> groupsBefore = rowsWindow.rows().groups;
    const QList<CardRecord> cardsBefore = rowsWindow.rows().cards;
    QStringList changed;
    try {
        if (raiseZIslands) {
            changed = m_sessionStore->applyCanvasGroupCollapseMutation(groupIds, collapsed, m_sessionId);
        } else {
            for (const GroupRecord &group : groupsBefore) {
                // Groups already in the wanted state are skipped and not reported. Asked to open A
                // (open) and B (collapsed), this writes and returns B alone; ids without a row are
                // ignored.
                if (groupIds.contains(group.id) && group.collapsed != collapsed) {
                    m_sessionStore->setGroupCollapsed(group.id, collapsed, m_sessionId, true);
                    changed.append(group.id);
                }
            }
        }
        if (changed.isEmpty())
            return changed;
        // Inside the try on purpose: if re-laying the parents fails, the collapse already written
        // is taken back too.
        m_core.reflowAutomaticParents(changed);
        return changed;
    } catch (const std::exception &error) {
        // Put every group and card back as read before, so that no half of the change stays.
        try {
            m_sessionStore->restoreCanvasGroupingState(
                m_sessionId, std::vector<GroupRecord>(groupsBefore.begin(), groupsBefore.end()),
                std::vector<CardRecord>(cardsBefore.begin(), cardsBefore.end()), std::nullopt, std::nullopt, {});
        } catch (const std::exception &restoreError) {
            logCoordinatorError(error);
            logCoordinatorError(restoreError);
            // With the restore failed as well, nothing is thrown: the caller goes on with the ids
            // gathered before the failure.
            return changed;
        }
        // A bare throw keeps the original exception type, which failureMessage needs to recognise
        // a StoreError.
        throw;
    }
}

// Opens or collapses a set of groups for a command. Returns nothing when a change was made;
// otherwise it returns the message that it has also shown through the host.
std::optional<QString> CardEditing::materializeGroupVisibility(const QSet<QString> &groupIds, bool collapsed,
                                                                      bool requestedAll)
{
    assertGuiThread();
    const QString already = alreadyMessage(requestedAll, collapsed);
    // Tested before the gate, so an empty request gets the "already" text even in an archived
    // space.
    if (groupIds.isEmpty()) {
        m_core.host().showCommandMessage(already);
        return already;
    }
    // Asked ahead of the general availability so that the user gets a text naming the refused
    // action.
    if (m_gate.isArchived()) {
        const QString archived =
            collapsed ? KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能折叠组"))
                      : KitLocalization::text(QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能展开组"));
        m_core.host().showCommandMessage(archived);
        return archived;
    }
    if (const std::optional<QString> held = m_gate.openCloseAvailability().reason()) {
        m_core.host().showCommandMessage(*held);
        return held;
    }
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    // The lambda returns a pair: the first half is handed back as this method's result, the second
    // tells the history what to record.
    return m_history->step(
        stepRow(CanvasStep::SetGroupsVisibility), before,
        [&]() -> std::pair<std::optional<QString>, CanvasStepOutcome> {
            EditingCore::HeldPublication held(m_core);
            // The name is copied before the writes, for the label made after them. It stays empty
            // when several groups were asked for or the one group is not in the snapshot.
            std::optional<QString> singleName;
            if (groupIds.size() == 1) {
                if (const GroupRecord *group = findGroup(m_snapshot.groups, *groupIds.begin()))
                    singleName = group->name;
            }
            QStringList changed;
            try {
                changed = applyGroupCollapseWithAutomaticLayout(groupIds, collapsed, true);
            } catch (const std::exception &error) {
                logCoordinatorError(error);
                const QString message = failureMessage(error, collapsed);
                m_core.host().showCommandMessage(message);
                return {message, CanvasStepOutcome::unchanged()};
            }
            if (changed.isEmpty()) {
                m_core.host().showCommandMessage(already);
                return {already, CanvasStepOutcome::unchanged()};
            }
            m_core.reshow(RebuildReason::PositionOnly, true);
            // The count is of groups changed, not requested: five asked for with two already
            // collapsed gives a label for three. `requestedAll` wins over the single name, even
            // when one group was in the set.
            const QString label =
                requestedAll  ? TimelineLocalization::setGroupsCollapsed(collapsed, changed.size(), true)
                : singleName ? TimelineLocalization::setGroupCollapsed(collapsed, *singleName)
                              : TimelineLocalization::setGroupsCollapsed(collapsed, changed.size(), false);
            return {std::nullopt, CanvasStepOutcome::recorded(label, CanvasOperationKind::ToggleCollapse)};
        });
}

// Names the file when there is one target whose file is in the snapshot. A single target with an
// unknown file falls back to the counting label, with a count of 1.
QString CardEditing::previewToggleLabel(const QList<CardRecord> &targets, bool expanding) const
{
    assertGuiThread();
    if (targets.size() == 1) {
        const auto ref = m_snapshot.refsById.constFind(targets.first().fileRefId);
        if (ref != m_snapshot.refsById.constEnd())
            return TimelineLocalization::setSinglePreviewExpanded(expanding, QFileInfo(ref->currentPath).fileName());
    }
    return TimelineLocalization::setPreviewsExpanded(expanding, targets.size());
}

// Switches the targets to one common face, raising grouped ones when they expand. Targets and
// stacking are worked out before the step starts, so the early returns leave no write and no
// history entry behind.
void CardEditing::toggleCardPreview(const QSet<QString> &cardIds)
{
    assertGuiThread();
    if (!m_gate.openCloseAvailability().isAvailable())
        return;
    // The kept rows tell the targets and give the state the step records (it reads that itself when they cannot be
    // read); the groups holding the targets are re-laid on them, and the edit publishes once.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    QList<CardRecord> cards;
    QList<GroupRecord> groups;
    try {
        const CanvasUndoSnapshot &rows = rowsWindow.rows();
        cards = rows.cards;
        groups = rows.groups;
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        // No publication is held by this method yet, so a plain rebuild replaces the snapshot
        // after the failed read.
        m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        return;
    }
    QList<CardRecord> targets;
    for (const CardRecord &card : std::as_const(cards)) {
        // Cards in a flow block are dropped silently, and the rest of the selection is still
        // switched.
        if (cardIds.contains(card.id) && !isInsideFlowBlock(card, groups))
            targets.append(card);
    }
    if (targets.isEmpty())
        return;
    // One card in its normal face is enough to expand the whole set: one normal and two previews
    // all become previews. Only a set without normal cards goes back to normal.
    const bool expanding = std::any_of(targets.begin(), targets.end(), [](const CardRecord &card) {
        return card.displayMode == CardRecord::DisplayMode::Normal;
    });

    std::vector<SessionStore::CardZOrder> zOrders;
    if (expanding) {
        // Grouped targets go on top of their top-level group, keeping their order among themselves.
        const auto rootOf = [&](const std::optional<QString> &groupId) -> std::optional<QString> {
            // Looks one level up: a group with a parent answers the parent, one without answers
            // itself. Ungrouped cards and cards whose group is missing have no root, and so get no
            // new stacking order.
            const GroupRecord *group = groupId ? findGroup(groups, *groupId) : nullptr;
            if (!group)
                return std::nullopt;
            return group->parentId ? *group->parentId : group->id;
        };
        QSet<QString> targetIds;
        std::map<QString, QList<CardRecord>> byRoot;
        for (const CardRecord &target : std::as_const(targets)) {
            targetIds.insert(target.id);
            if (const auto root = rootOf(target.groupId))
                byRoot[*root].append(target);
        }
        for (auto &[root, members] : byRoot) {
            // The id settles equal orders, so the result does not depend on the order of the rows.
            std::sort(members.begin(), members.end(), [](const CardRecord &a, const CardRecord &b) {
                return a.zOrder != b.zOrder ? a.zOrder < b.zOrder : a.id < b.id;
            });
            // Starting at -1 lets the first member get 0 when the root holds no other card. With
            // other cards at 4 and 9, three members get 10, 11 and 12.
            qint64 maxZ = -1;
            for (const CardRecord &card : std::as_const(cards)) {
                // Targets are left out of the maximum because they are about to be restacked
                // themselves.
                if (!targetIds.contains(card.id) && rootOf(card.groupId) == root)
                    maxZ = std::max(maxZ, card.zOrder);
            }
            // Written as a subtraction because adding could overflow. The highest value handed out
            // is `maxZ` plus the member count, which may just reach the limit.
            if (maxZ > std::numeric_limits<qint64>::max() - members.size()) {
                logCoordinatorError(SessionStore::StoreError::zOrderExhausted(m_sessionId));
                return;
            }
            for (qsizetype k = 0; k < members.size(); ++k)
                zOrders.push_back({members[k].id, maxZ + k + 1});
        }
    }

    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    m_history->step(stepRow(CanvasStep::TogglePreview), before, [&]() -> CanvasStepOutcome {
        EditingCore::HeldPublication held(m_core);
        const QString label = previewToggleLabel(targets, expanding);
        QStringList ids;
        // A set, so a group holding several targets is re-laid once.
        QSet<QString> holders;
        for (const CardRecord &target : std::as_const(targets)) {
            ids.append(target.id);
            if (target.groupId)
                holders.insert(*target.groupId);
        }
        // Outside the try below: a failure here leaves the lambda, so the step is not reported as
        // recorded.
        m_sessionStore->applyCanvasPreviewMutation(
            ids, expanding ? CardRecord::DisplayMode::Preview : CardRecord::DisplayMode::Normal, zOrders, expanding,
            m_sessionId);
        // The new faces are stored by now, so a layout failure is logged and the snapshot rebuilt,
        // but the step is still recorded and can be undone.
        try {
            // The order matters: note the parents, re-lay the groups holding the targets, refresh
            // the held snapshot, then re-lay the parents around the new sizes of their children.
            const QSet<QString> parents = m_core.captureParentIds(holders);
            m_core.reflowGroups(QStringList(holders.begin(), holders.end()), true);
            m_core.reshow(RebuildReason::SearchSetMayChange, true);
            m_core.reflowCapturedParents(parents, true);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        }
        return CanvasStepOutcome::recorded(label, CanvasOperationKind::TogglePreview);
    });
}

// True when the card's own group or that group's parent is not plain. A card in a plain group
// inside a flow block therefore counts as inside; a missing group or parent gives false.
bool CardEditing::isInsideFlowBlock(const CardRecord &card, const QList<GroupRecord> &groups)
{
    if (!card.groupId)
        return false;
    const GroupRecord *group = findGroup(groups, *card.groupId);
    if (!group)
        return false;
    if (group->kind != GroupRecord::Kind::Plain)
        return true;
    if (!group->parentId)
        return false;
    const GroupRecord *parent = findGroup(groups, *group->parentId);
    return parent && parent->kind != GroupRecord::Kind::Plain;
}

} // namespace zelvo
