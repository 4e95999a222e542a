// Raising a group's island as one recorded step.

#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/coordinator/editing/group_editing.h"
#include "kit/relations/association_store.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QDateTime>

#include <algorithm>
#include <optional>
#include <tuple>

namespace zelvo {

namespace {

/// Whether the group's island (its top-level group) lies above every other island: the largest (z, island key) over
/// the top-level groups and the loose cards, where at equal z a card lies above a group and among one kind the larger
/// id lies higher, as the store stacks them. False for a group the rows do not hold.
bool isTopIsland(const CanvasUndoSnapshot &rows, const QString &groupId)
{
    const auto group = std::find_if(rows.groups.cbegin(), rows.groups.cend(),
                                    [&](const GroupRecord &row) { return row.id == groupId; });
    if (group == rows.groups.cend())
        return false;
    const QString root = group->parentId.value_or(group->id);
    std::optional<std::tuple<qint64, bool, QString>> top;
    const auto consider = [&](qint64 z, bool isCard, const QString &id) {
        if (!top || std::tie(z, isCard, id) > std::tie(std::get<0>(*top), std::get<1>(*top), std::get<2>(*top)))
            top.emplace(z, isCard, id);
    };
    for (const GroupRecord &row : rows.groups) {
        if (!row.parentId)
            consider(row.zOrder, false, row.id);
    }
    for (const CardRecord &row : rows.cards) {
        if (!row.groupId)
            consider(row.zOrder, true, row.id);
    }
    return top && !std::get<1>(*top) && std::get<2>(*top) == root;
}

} // namespace

// Raising a group's island ------------------------------------------------------------------------------------------

void GroupEditing::raiseGroupIsland(const QString &groupId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    // The kept rows tell whether the island is on top already and give the state the step records; the edit
    // publishes once, made from them.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    if (!before)
        return;
    if (isTopIsland(*before, groupId))
        return;
    m_history->step(stepRow(CanvasStep::RaiseGroup), before, [&]() -> CanvasStepOutcome {
        EditingCore::HeldPublication held(m_core);
        const QString label = TimelineLocalization::raiseGroup(m_core.canvasUndoGroupName(groupId));
        try {
            m_sessionStore->raiseZIslands({groupId}, {}, m_sessionId);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return CanvasStepOutcome::unchanged();
        }
        m_core.reshow(RebuildReason::PositionOnly, false);
        return CanvasStepOutcome::recorded(label, CanvasOperationKind::MoveGroups);
    });
}

} // namespace zelvo
