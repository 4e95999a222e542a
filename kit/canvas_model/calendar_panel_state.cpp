/*
 * Chooses the calendar block the side panel is about and counts its direct members under the
 * focused slot. `make` settles on the block in one pass over the groups, then counts cards and
 * groups against the days that block's view shows. Since the view's range decides where a day is
 * filed, one stored day can count under itself in one view and under "earlier" in another.
 */
#include "kit/canvas_model/calendar_panel_state.h"

#include "kit/canvas_model/canvas_snapshot.h"

#include <algorithm>

namespace zelvo {

namespace {

// The drawer's rows are 60 apart; above them 68, below 54 of hint and 12 of margin.
constexpr double rowPitch = 60;
constexpr double chromeHeight = 68 + 54;
constexpr double margin = 12;

// The order of the tests matters: an optional is checked before it is read through. `make` relies
// on this and reads the configuration and the slot of the chosen block without checking again.
bool isCandidate(const GroupRecord &group)
{
    return group.kind == GroupRecord::Kind::Calendar && !group.collapsed && group.blockConfig
        && group.blockConfig->calendar && group.blockConfig->calendar->focusedSlot;
}

} // namespace

double CalendarPanelState::contentHeight() const
{
    // No items give 60 + 122 + 12 = 194, the same as one item; three give 314.
    return double(std::max(itemCount, 1)) * rowPitch + chromeHeight + margin;
}

std::optional<CalendarPanelState> CalendarPanelState::make(const CanvasSnapshot &snapshot,
                                                           const std::optional<QString> &preferredGroupId)
{
    const GroupRecord *chosen = nullptr;
    for (const GroupRecord &group : snapshot.groups) {
        if (!isCandidate(group))
            continue;
        // The first candidate is kept as the fallback while the search for the preferred block
        // goes on.
        if (!chosen)
            chosen = &group;
        if (!preferredGroupId || group.id == *preferredGroupId) {
            chosen = &group;
            break;
        }
    }
    if (!chosen)
        return std::nullopt;

    const CalendarBlockConfiguration &config = *chosen->blockConfig->calendar;
    const QString &focused = *config.focusedSlot;
    // `filesUnderFocus` reads the first and last entry, so the list must hold at least one day.
    const QList<CalendarDay> days = config.days();
    // A member counts when its stored slot is a valid day that files under the focused slot in this view.
    const auto filesUnderFocus = [&](const std::optional<QString> &slot) {
        if (!slot)
            return false;
        const std::optional<CalendarDay> day = CalendarDay::fromRawValue(*slot);
        if (!day)
            return false;
        // Days outside the view match the end strips alone. A focused day that the view no longer
        // shows therefore counts nothing, even when members are stored on it.
        if (*day < days.first())
            return focused == u"earlier";
        if (*day > days.last())
            return focused == u"later";
        return day->rawValue() == focused;
    };

    // Cards inside a member group carry that group's id, not the block's, so the group counts as
    // one item whatever it holds.
    int count = 0;
    for (const CardRecord &card : snapshot.cards) {
        if (card.groupId == chosen->id && filesUnderFocus(card.slot))
            ++count;
    }
    for (const GroupRecord &group : snapshot.groups) {
        if (group.parentId == chosen->id && filesUnderFocus(group.slot))
            ++count;
    }
    return CalendarPanelState{chosen->id, focused, count};
}

} // namespace zelvo
