// The canvas view's requests that are more than one call: card removal one step per card, group prompts and
// destinations, the compare toggle, Escape, and the stack browse the view reports.

#include "kit/coordinator/session_coordinator.h"

#include "kit/base/clock.h"
#include "kit/canvas_model/calendar_panel_state.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <algorithm>

namespace zelvo {

namespace {

constexpr Clock::Duration compareHintDuration{3000};

} // namespace

void SessionCoordinator::setCanvasDelegate(std::shared_ptr<CanvasViewDelegate> delegate)
{
    assertGuiThread();
    m_canvasDelegate = std::move(delegate);
}

// Cards and groups -------------------------------------------------------------------------------------------------

void SessionCoordinator::removeCards(const QStringList &cardIds)
{
    assertGuiThread();
    // One step per card, so each removal is undone on its own; `removeCard` asks the gate and the snapshot anew
    // for every card.
    for (const QString &cardId : cardIds)
        m_editing->removeCard(cardId);
}

// Flips what the snapshot shows: a group whose action is Keep gets false, one with another action
// gets true. An id absent from the snapshot ends the call before the editing part is reached.
void SessionCoordinator::toggleGroupKeepingFilesInPlace(const QString &groupId)
{
    assertGuiThread();
    const auto group = std::find_if(m_snapshot.groups.cbegin(), m_snapshot.groups.cend(),
                                    [&](const GroupRecord &g) { return g.id == groupId; });
    if (group == m_snapshot.groups.cend())
        return;
    m_editing->setGroupKeepingFilesInPlace(groupId, group->action != GroupRecord::Action::Keep);
}

void SessionCoordinator::setGroupDestination(const QString &groupId, const std::optional<QString> &directory)
{
    assertGuiThread();
    if (!orderChangeAvailability().isAvailable())
        return;
    // The outcome decides what the history learns: the early exits report unchanged, and only the
    // path that wrote the store and rebuilt the snapshot reports a recorded step with its label.
    m_history->step(stepRow(u"setGroupDest"), [&]() -> CanvasStepOutcome {
        const std::optional<GroupRecord> group = m_editing->storedGroupForStep(groupId);
        if (!group)
            return CanvasStepOutcome::unchanged();
        // Setting the same directory still writes when its source is not the user: a destination
        // "/a" from another source, set again to "/a", becomes the user's choice. Clearing one
        // that is already empty is unchanged whatever its source.
        if (group->suggestedDest == directory && (!directory || group->destSource == Source::User))
            return CanvasStepOutcome::unchanged();
        try {
            m_sessionStore->setGroupDest(groupId, directory, directory ? std::optional(Source::User) : std::nullopt,
                                         m_sessionId);
        } catch (const std::exception &error) {
            logError(error);
            return CanvasStepOutcome::unchanged();
        }
        rebuildSnapshot(RebuildReason::PositionOnly);
        return CanvasStepOutcome::recorded(TimelineLocalization::setGroupDestination(group->name, !directory),
                                           CanvasOperationKind::SetGroupDest);
    });
}


// Compare ----------------------------------------------------------------------------------------------------------

void SessionCoordinator::requestCompare(const QStringList &cardIds)
{
    assertGuiThread();
    // An open compare turns this into a close request whatever cards are passed; comparing others
    // takes a second call.
    if (!m_compareRefs.isEmpty()) {
        closeCompare();
        return;
    }
    // The set drops repeated ids, and the loop below walks the snapshot, so the refs follow the
    // snapshot's card order and not the order of the request.
    const QSet<QString> wanted(cardIds.cbegin(), cardIds.cend());
    FileRefRecordList refs;
    for (const CardRecord &card : std::as_const(m_snapshot.cards)) {
        if (!wanted.contains(card.id))
            continue;
        // Two cards of one file compare the file with itself; a card without its reference does not count.
        if (const auto ref = m_snapshot.refsById.constFind(card.fileRefId); ref != m_snapshot.refsById.cend())
            refs.append(*ref);
    }
    if (refs.size() < 2)
        return;
    if (refs.size() > compareMaximum) {
        showCompareLimitHint();
        return;
    }
    if (m_compareLimitHintTask)
        m_compareLimitHintTask.cancel();
    setCompareLimitHintTask({});
    setCompareLimitHint(std::nullopt);
    setCompareRefs(refs);
}

void SessionCoordinator::showCompareLimitHint()
{
    assertGuiThread();
    const QString text = CanvasFeedbackLocalization::compareLimit(compareMaximum);
    setCompareLimitHint(text);
    if (m_compareLimitHintTask)
        m_compareLimitHintTask.cancel();
    // Every showing gets its own handle. If the hint is shown again before the first callback
    // runs, the first handle is cancelled and its callback leaves the renewed hint alone; the text
    // check could not tell the two apart, since both texts come from the same maximum.
    const TaskHandle task = TaskHandle::started();
    setCompareLimitHintTask(task);
    m_services.clock->schedule(compareHintDuration, [weak = m_self, task, text] {
        const auto self = weak.lock();
        if (self && !task.isCancelled() && self->m_compareLimitHint == text) {
            self->setCompareLimitHint(std::nullopt);
            self->setCompareLimitHintTask({});
        }
        // Reached on each path, also when the coordinator is gone or the handle was cancelled.
        task.finish();
    });
}

void SessionCoordinator::closeCompare()
{
    assertGuiThread();
    setCompareRefs({});
}

// Escape -----------------------------------------------------------------------------------------------------------

bool SessionCoordinator::canvasViewHandleEscape()
{
    assertGuiThread();
    // One press closes one layer, tested in the order compare, selection move, preview island;
    // with compare and the island both open, the first press goes to compare. False means none of
    // the three was there to close.
    if (!m_compareRefs.isEmpty()) {
        closeCompare();
        return true;
    }
    if (m_selectionMove) {
        closeAuditDock();
        return true;
    }
    if (m_previewIslandOpen) {
        closePreviewIsland();
        return true;
    }
    return false;
}

void SessionCoordinator::closeAuditDock()
{
    assertGuiThread();
    // The review and the selection move that led to it end together.
    setSelectionMove(std::nullopt);
    setApplyResultSummary(std::nullopt);
    setAuditSessionActive(false);
}

void SessionCoordinator::closePreviewIsland()
{
    assertGuiThread();
    setPreviewIslandOpen(false);
    // The tab goes back to Files only while a calendar panel can still be made from the snapshot
    // and the preferred group; otherwise it keeps its value.
    if (m_calendarPanelTab != CalendarPanelTab::Files
        && CalendarPanelState::make(m_snapshot, m_preferredCalendarPanelGroupId))
        setCalendarPanelTab(CalendarPanelTab::Files);
}

// The stack browse ---------------------------------------------------------------------------------------------------

void SessionCoordinator::canvasViewDidChangeStackBrowse(const CanvasViewPort *view,
                                                        const std::optional<StackBrowsePresentation> &presentation)
{
    assertGuiThread();
    // Null is refused on its own, since with no view attached it would equal the stored pointer
    // and pass the comparison. A report from a view other than the current one is dropped.
    if (!view || view != m_canvasView.data())
        return;
    setStackBrowsePresentation(presentation); // observers hear only of a real change
}

} // namespace zelvo
