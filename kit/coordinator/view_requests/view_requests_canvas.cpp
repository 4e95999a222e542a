// The canvas view's requests that are more than one call: card removal one step per card, group prompts and
// destinations, the compare toggle and Escape.

#include "kit/coordinator/view_requests/view_requests.h"

#include "kit/base/clock.h"
#include "kit/coordinator/core/canvas_edit_rows.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/canvas_feedback_localization.h"
#include "kit/vocabulary/timeline_localization.h"

#include <algorithm>

namespace zelvo {

namespace {

constexpr Clock::Duration compareHintDuration{3000};

} // namespace

void ViewRequests::setCanvasDelegate(std::shared_ptr<CanvasViewDelegate> delegate)
{
    assertGuiThread();
    m_canvasDelegate = std::move(delegate);
}

// Cards and groups -------------------------------------------------------------------------------------------------

void ViewRequests::removeCards(const QStringList &cardIds)
{
    assertGuiThread();
    // One step per card, so each removal is undone on its own; the removal asks the gate and the snapshot anew
    // for every card.
    for (const QString &cardId : cardIds)
        m_host.removeCard(cardId);
}

void ViewRequests::requestTogglePreview(const QSet<QString> &cardIds)
{
    assertGuiThread();
    if (m_compareRefs.isEmpty())
        m_host.toggleCardPreview(cardIds);
}

bool ViewRequests::canvasViewAllowsOrderChanges() const
{
    assertGuiThread();
    return !m_gate.isArchived();
}

// Compare ----------------------------------------------------------------------------------------------------------

void ViewRequests::requestCompare(const QStringList &cardIds)
{
    assertGuiThread();
    if (!m_compareRefs.isEmpty()) {
        closeCompare();
        return;
    }
    const QSet<QString> wanted(cardIds.cbegin(), cardIds.cend());
    const CanvasSnapshot &snapshot = m_host.publishedSnapshot();
    FileRefRecordList refs;
    for (const CardRecord &card : std::as_const(snapshot.cards)) {
        if (!wanted.contains(card.id))
            continue;
        // Two cards of one file compare the file with itself; a card without its reference does not count.
        if (const auto ref = snapshot.refsById.constFind(card.fileRefId); ref != snapshot.refsById.cend())
            refs.append(*ref);
    }
    if (refs.size() < 2)
        return;
    if (refs.size() > compareMaximum) {
        showCompareLimitHint();
        return;
    }
    showCompareFiles(refs);
}

void ViewRequests::showCompareFiles(const FileRefRecordList &refs)
{
    assertGuiThread();
    if (m_compareLimitHintTask)
        m_compareLimitHintTask.cancel();
    setCompareLimitHintTask({});
    setCompareLimitHint(std::nullopt);
    setCompareRefs(refs);
}

void ViewRequests::showCompareLimitHint()
{
    assertGuiThread();
    const QString text = CanvasFeedbackLocalization::compareLimit(compareMaximum);
    setCompareLimitHint(text);
    if (m_compareLimitHintTask)
        m_compareLimitHintTask.cancel();
    const TaskHandle task = TaskHandle::started();
    setCompareLimitHintTask(task);
    m_space.services().clock->schedule(compareHintDuration, [weak = m_self, task, text] {
        const auto self = weak.lock();
        if (self && !task.isCancelled() && self->m_compareLimitHint == text) {
            self->setCompareLimitHint(std::nullopt);
            self->setCompareLimitHintTask({});
        }
        task.finish();
    });
}

void ViewRequests::closeCompare()
{
    assertGuiThread();
    setCompareRefs({});
}

// Escape -----------------------------------------------------------------------------------------------------------

bool ViewRequests::canvasViewHandleEscape()
{
    assertGuiThread();
    if (!m_compareRefs.isEmpty()) {
        closeCompare();
        return true;
    }
    if (m_host.hasSelectionMove()) {
        m_host.closeAuditDock();
        return true;
    }
    // An island asked for but hidden (the inspector closed, several cards selected) leaves Escape to the canvas.
    if (previewIslandVisible()) {
        closePreviewIsland();
        return true;
    }
    return false;
}

} // namespace zelvo
