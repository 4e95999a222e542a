// Stowing every top-level group into a row of small boxes below the loose cards, and putting them back.

#include "kit/canvas_model/canvas_layout.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_localization.h"
#include "kit/vocabulary/timeline_localization.h"

namespace zelvo {

namespace {

constexpr double stowGap = 40;
constexpr double stowRowWidthLimit = 1000;
constexpr QSizeF collapsedBoxSize{162, 146};

} // namespace

// The answer comes from the published snapshot, and a stow anchor on a nested group does not
// count. stowAllGroups refuses when this is true and restoreGroupPositions when it is false, so
// one stowed group is enough to block a second stow.
bool BlockEditing::hasStowedGroups() const
{
    assertGuiThread();
    return std::any_of(m_snapshot.groups.begin(), m_snapshot.groups.end(),
                       [](const GroupRecord &group) { return !group.parentId && group.stowAnchor; });
}

bool BlockEditing::stowAllGroups()
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || hasStowedGroups())
        return false;
    QList<GroupRecord> topLevel;
    for (const GroupRecord &group : m_snapshot.groups) {
        if (!group.parentId)
            topLevel.append(group);
    }
    if (topLevel.isEmpty())
        return false;
    // Starting from the largest double lets the first group replace both values; an empty list was
    // turned away above. Groups at (100, 40) and (20, 300) give (20, 40), the corner of them all
    // and not the origin of one group.
    double minX = std::numeric_limits<double>::max(), minY = std::numeric_limits<double>::max();
    for (const GroupRecord &group : std::as_const(topLevel)) {
        minX = std::min(minX, group.x);
        minY = std::min(minY, group.y);
    }
    // Only cards outside groups count as occupied space, each with its rendered size; cards in
    // groups are left out.
    QList<QRectF> occupied;
    for (const CardRecord &card : m_snapshot.cards) {
        if (!card.groupId)
            occupied.append(QRectF(QPointF(card.x, card.y), m_core.cardRenderSize(card)));
    }
    const QList<CanvasLayout::GroupStowPlacement> placements = CanvasLayout::stowGroupPlacements(
        m_snapshot.groups, occupied, stowGap, stowRowWidthLimit, QPointF(minX, minY));
    // All or nothing: unless there are as many placements as top-level groups, the method gives up
    // before a step is opened or the store is touched.
    if (placements.size() != topLevel.size())
        return false;
    // The kept rows give the state the step records; the edit publishes once, made from them.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    // The bool of the returned pair is handed back by `step` as this method's result, beside the
    // outcome meant for the history.
    return m_history->step(stepRow(CanvasStep::StowGroups), before, [&]() -> std::pair<bool, CanvasStepOutcome> {
        EditingCore::HeldPublication held(m_core);
        std::vector<SessionStore::GroupStowPlacement> rows;
        for (const CanvasLayout::GroupStowPlacement &placement : placements)
            rows.push_back({placement.groupId, placement.origin.x(), placement.origin.y()});
        const QStringList stowed = m_sessionStore->applyCanvasGroupStowMutation(rows, m_sessionId);
        // The store reports what it stowed: an empty list records no step and returns false, and
        // otherwise its size, not the number of placements, goes into the label.
        if (stowed.isEmpty())
            return {false, CanvasStepOutcome::unchanged()};
        m_core.reshow(RebuildReason::PositionOnly, true);
        return {true, CanvasStepOutcome::recorded(TimelineLocalization::stowGroups(stowed.size()),
                                                  CanvasOperationKind::StowGroups)};
    });
}

bool BlockEditing::restoreGroupPositions()
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable() || !hasStowedGroups())
        return false;
    QSet<QString> stowedIds;
    for (const GroupRecord &group : m_snapshot.groups) {
        if (!group.parentId && group.stowAnchor)
            stowedIds.insert(group.id);
    }
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    return m_history->step(stepRow(CanvasStep::StowGroups), before, [&]() -> std::pair<bool, CanvasStepOutcome> {
        EditingCore::HeldPublication held(m_core);
        const QStringList restored = m_sessionStore->applyCanvasGroupRestoreMutation(stowedIds, m_sessionId);
        if (restored.isEmpty())
            return {false, CanvasStepOutcome::unchanged()};
        m_core.reshow(RebuildReason::PositionOnly, true);
        // A restore is recorded under the same step and operation kind as a stow; the label tells
        // them apart.
        return {true, CanvasStepOutcome::recorded(TimelineLocalization::restoreGroupPositions(restored.size()),
                                                  CanvasOperationKind::StowGroups)};
    });
}

// nullopt means the groups were moved; a string is the message already shown through the host.
// Reasons that can be named are tested first, so the general "could not be completed" text is left
// for the rest, such as an unavailable order change or a store that changed nothing.
std::optional<QString> BlockEditing::materializeGroupStow(GroupStowDirection direction)
{
    assertGuiThread();
    const auto answer = [this](const char *text) -> std::optional<QString> {
        const QString message = KitLocalization::text(text);
        m_core.host().showCommandMessage(message);
        return message;
    };
    if (direction == GroupStowDirection::RestorePositions) {
        // The archive test comes before the look at stowed groups, so an archived space with
        // nothing stowed is reported as read-only, not as having nothing to restore.
        if (m_gate.isArchived())
            return answer(QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能恢复组位置"));
        if (hasStowedGroups())
            return restoreGroupPositions()
                       ? std::nullopt
                       : answer(QT_TRANSLATE_NOOP("Kit", "恢复组位置未能完成，画布未变化；请稍后再试。"));
        return answer(QT_TRANSLATE_NOOP("Kit", "当前没有收起的组"));
    }
    if (m_gate.isArchived())
        return answer(QT_TRANSLATE_NOOP("Kit", "已归档空间是只读的，不能收起组"));
    if (hasStowedGroups())
        return answer(QT_TRANSLATE_NOOP("Kit", "已有组处于收起状态；请先恢复组位置"));
    if (std::any_of(m_snapshot.groups.begin(), m_snapshot.groups.end(),
                    [](const GroupRecord &group) { return !group.parentId; }))
        return stowAllGroups() ? std::nullopt
                               : answer(QT_TRANSLATE_NOOP("Kit", "收起组未能完成，画布未变化；请稍后再试。"));
    return answer(QT_TRANSLATE_NOOP("Kit", "当前没有可收起的组"));
}

} // namespace zelvo
