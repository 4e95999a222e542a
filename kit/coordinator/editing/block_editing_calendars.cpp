// What a calendar block shows (week or month, where, which slot is focused) and the day its members are scheduled
// on, each change as one recorded step.

#include "kit/base/clock.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/block_editing.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/database/block_config.h"
#include "kit/database/calendar_block_configuration.h"
#include "kit/database/calendar_day.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/kit_localization.h"

#include <algorithm>

namespace zelvo {

namespace {

// Changes the stored view settings of a calendar block and files its cards and groups under a day.
// Navigating, switching the mode and focusing a slot share one path: calendarConfigurationOf
// supplies a copy from m_snapshot, the method changes it, and setCalendarConfiguration hands the
// whole value to rewriteBlockConfig. These three do nothing for a block without calendar settings.
// Scheduling goes its own way, in a history step over the kept rows, and writes slots, not
// settings.
const char *const calendarViewLabel = QT_TRANSLATE_NOOP("Kit", "调整日历视图");
const char *const scheduleLabel = QT_TRANSLATE_NOOP("Kit", "安排处理日期");

} // namespace

// Gives no value alike for an unknown id, a block without a stored configuration and one without
// calendar settings, so callers need a single test. The result is a copy, and editing it leaves
// m_snapshot as it was.
std::optional<CalendarBlockConfiguration> BlockEditing::calendarConfigurationOf(const QString &blockId) const
{
    for (const GroupRecord &group : m_snapshot.groups) {
        if (group.id == blockId)
            return group.blockConfig ? group.blockConfig->calendar : std::nullopt;
    }
    return std::nullopt;
}

void BlockEditing::setCalendarConfiguration(const QString &blockId,
                                                  const CalendarBlockConfiguration &configuration)
{
    // Only the calendar member is replaced, so the other fields of the stored configuration are
    // kept. With nothing stored, a default configuration is the base.
    const auto rewrite = [&](const std::optional<BlockConfig> &stored) -> std::optional<BlockConfig> {
        BlockConfig changed = stored.value_or(BlockConfig{});
        changed.calendar = configuration;
        return changed;
    };
    rewriteBlockConfig(stepRow(CanvasStep::ConfigureCalendar), blockId, GroupRecord::Kind::Calendar, rewrite,
                       KitLocalization::text(calendarViewLabel), CanvasOperationKind::MoveCards);
}

void BlockEditing::navigateCalendar(const QString &blockId, int steps)
{
    assertGuiThread();
    const std::optional<CalendarBlockConfiguration> current = calendarConfigurationOf(blockId);
    if (!current)
        return;
    // "Today" is the local day of the coordinator's clock.
    setCalendarConfiguration(blockId, current->navigated(steps, CalendarDay::today(*m_services.clock)));
}

void BlockEditing::setCalendarMode(const QString &blockId, CalendarBlockConfiguration::Mode mode)
{
    assertGuiThread();
    std::optional<CalendarBlockConfiguration> configuration = calendarConfigurationOf(blockId);
    if (!configuration)
        return;
    configuration->mode = mode;
    // The focus does not outlive a call to set the mode, even when the mode given is the current
    // one.
    configuration->focusedSlot.reset();
    setCalendarConfiguration(blockId, *configuration);
}

void BlockEditing::focusCalendarSlot(const QString &blockId, const std::optional<QString> &slot)
{
    assertGuiThread();
    std::optional<CalendarBlockConfiguration> configuration = calendarConfigurationOf(blockId);
    if (!configuration)
        return;
    if (slot) {
        // A day out of view brings the view to it; "earlier", "later" and shown days never move it.
        if (const std::optional<CalendarDay> day = CalendarDay::fromRawValue(*slot);
            day && !configuration->days().contains(*day))
            configuration->weekStart = *day;
        // Works as a toggle: a focused day given again loses the focus, while another day takes it
        // over. The view may have been moved just above, and both changes go into one write.
        configuration->focusedSlot = configuration->focusedSlot == slot ? std::nullopt : slot;
    } else {
        configuration->focusedSlot.reset();
    }
    m_core.host().showCalendarFiles(); // also when the space refuses edits
    setCalendarConfiguration(blockId, *configuration);
}

// Files members of one calendar block under a day, or in the unsorted lane when no day is given.
// True means that the items stand where asked, also when they already did. The checks come before
// the single write, so one item from outside the block refuses the whole set.
bool BlockEditing::scheduleCalendarItems(const QSet<QString> &cardIds, const QSet<QString> &groupIds,
                                               const QString &blockId, const std::optional<CalendarDay> &day)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return false;
    // The kept rows tell where the items stand and give the state the step records (it reads that itself when they
    // cannot be read); the block is re-laid on them and the snapshot published is made from them.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    const CanvasStepRow &scheduleStep = stepRow(CanvasStep::ScheduleCalendarItems);
    return m_history->step(scheduleStep, before, [&]() -> std::pair<bool, CanvasStepOutcome> {
        EditingCore::HeldPublication held(m_core);
        const CanvasUndoSnapshot &rows = rowsWindow.rows();
        const QList<CardRecord> cards = rows.cards;
        const QList<GroupRecord> groups = rows.groups;
        const bool isCalendar = std::any_of(groups.begin(), groups.end(), [&](const GroupRecord &g) {
            return g.id == blockId && g.kind == GroupRecord::Kind::Calendar;
        });
        if (!isCalendar)
            return {false, CanvasStepOutcome::unchanged()};
        const std::optional<QString> slot = day ? std::optional(day->rawValue()) : std::nullopt;
        // Starts true and is only ever lowered, so two empty sets count as already in place and
        // return true without a write.
        bool alreadyThere = true;
        qsizetype members = 0;
        for (const CardRecord &card : cards) {
            if (!cardIds.contains(card.id))
                continue;
            if (card.groupId != blockId)
                return {false, CanvasStepOutcome::unchanged()};
            ++members;
            alreadyThere = alreadyThere && card.slot == slot;
        }
        for (const GroupRecord &group : groups) {
            if (!groupIds.contains(group.id))
                continue;
            if (group.parentId != blockId)
                return {false, CanvasStepOutcome::unchanged()};
            ++members;
            alreadyThere = alreadyThere && group.slot == slot;
        }
        // Two card ids and one group id need three members; if only two were found, the whole set
        // is refused.
        if (members != cardIds.size() + groupIds.size())
            return {false, CanvasStepOutcome::unchanged()}; // an id that names nothing of this space
        if (alreadyThere)
            return {true, CanvasStepOutcome::unchanged()};
        // No position is passed, which puts the items at the end of the lane. The call stands
        // outside the try, so its failure leaves the step's body.
        m_sessionStore->setSlot(cardIds, groupIds, blockId, slot, std::nullopt, m_services.clock->now(),
                                m_sessionId);
        try {
            m_core.reflowFlowBlock(blockId);
            m_core.reshow(RebuildReason::SearchSetMayChange, true);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            m_core.rebuildSnapshot(RebuildReason::SearchSetMayChange);
        }
        return {true, CanvasStepOutcome::recorded(KitLocalization::text(scheduleLabel), CanvasOperationKind::MoveCards)};
    });
}

} // namespace zelvo
