/*
 * Keeps the canvas's card and group selection and pushes each change out to layers, hooks and the
 * view's delegate. A card request runs through one path: groups are emptied, the ids are filtered
 * against hidden cards and missing layers, looks are changed, the set is stored, then the hooks
 * and the delegate hear of it. Group changes are stored silently, so a caller follows them with
 * refreshGroupSelectionVisual and, where the delegate should know, notifyCanvasSelection. The
 * record of card states is what lets a later selection find the cards that must return to normal.
 */
#include "kit/canvas_view/canvas_selection.h"

#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/hit_test.h"

namespace zelvo {

CanvasSelection::CanvasSelection(CanvasHitState &state, CanvasView *view) : m_state(state), m_view(view) {}

std::optional<QString> CanvasSelection::selectedGroupId() const
{
    if (m_selectedGroupIds.size() == 1 && m_selection.isEmpty())
        return *m_selectedGroupIds.cbegin();
    return std::nullopt;
}

// Leaves the card selection alone, so selectedGroupId still returns nothing afterwards while cards
// are selected.
void CanvasSelection::setSelectedGroupId(const std::optional<QString> &groupId)
{
    m_selectedGroupIds.clear();
    if (groupId)
        m_selectedGroupIds.insert(*groupId);
}

bool CanvasSelection::reducedMotion() const
{
    // No desktop exposes a reduce-motion setting we can read reliably, so without an override motion stays on.
    return m_view && m_view->reduceMotionOverride.value_or(false);
}

QSet<QString> CanvasSelection::acceptableSelection(const QSet<QString> &ids) const
{
    // With a and b hidden and the drawer listing a, the excluded set shrinks to b, so a request
    // for a, b and c accepts a and c, provided both have a layer.
    QSet<QString> excluded = m_state.collapsedHiddenCardIds;
    excluded.subtract(calendarDrawerItemIds);
    excluded.subtract(stackBrowseMemberIds);
    QSet<QString> accepted;
    accepted.reserve(ids.size());
    for (const QString &id : ids) {
        if (!excluded.contains(id) && m_state.cardLayer(id))
            accepted.insert(id);
    }
    return accepted;
}

QSet<QString> CanvasSelection::setSelection(const QSet<QString> &ids, bool notify)
{
    const bool clearedGroups = !m_selectedGroupIds.isEmpty();
    // Groups are emptied before the cards are compared, so a request that leaves the cards as they
    // were still removes the group highlight.
    if (clearedGroups) {
        m_selectedGroupIds.clear();
        refreshGroupSelectionVisual();
    }
    const QSet<QString> accepted = acceptableSelection(ids);
    if (accepted == m_selection) {
        // The cards are unchanged, but the delegate last knew of selected groups, so it is told
        // once more; the card hooks are skipped.
        if (clearedGroups && notify && m_view) {
            if (const auto controller = m_view->delegate.lock())
                controller->didChangeSelection(*m_view, accepted);
        }
        return accepted;
    }
    // Card visuals change before the selection is stored, all within the caller's turn.
    applyCardStates(accepted);
    // Must precede the hooks below: they are passed the stored set, and the edge hook takes no
    // argument and depends on the current selection.
    m_selection = accepted;
    if (updateCalendarDrawerRows)
        updateCalendarDrawerRows(m_selection | m_selectedGroupIds);
    if (updateStackBrowseSelection)
        updateStackBrowseSelection(m_selection);
    if (refreshAssociationEdges)
        refreshAssociationEdges();
    if (notify && m_view) {
        if (const auto controller = m_view->delegate.lock())
            controller->didChangeSelection(*m_view, accepted);
    }
    return accepted;
}

void CanvasSelection::applyCardStates(const QSet<QString> &accepted)
{
    const bool reduce = reducedMotion();
    // A separate set of ids, because the loop below removes from and inserts into the recorded
    // states. It joins the newly accepted cards with those that still carry a hover, drag or
    // selected look and may need to lose it.
    QSet<QString> visit = accepted;
    for (auto it = m_cardInteractionStates.constBegin(); it != m_cardInteractionStates.constEnd(); ++it)
        visit.insert(it.key());
    // The cards whose look changes: when they fill most of the view, the frame repaints it whole.
    QList<QRectF> changed;
    for (const QString &id : std::as_const(visit)) {
        const InteractionState wanted = accepted.contains(id) ? InteractionState::Selected : InteractionState::Normal;
        const InteractionState current = m_cardInteractionStates.value(id, InteractionState::Normal);
        if (wanted == current)
            continue;
        CardLayer *layer = m_state.cardLayer(id);
        // The layer has gone since its state was recorded, so the stale record is dropped.
        if (!layer) {
            m_cardInteractionStates.remove(id);
            continue;
        }
        layer->setInteraction(wanted, reduce);
        if (!layer->isHidden())
            changed.append(layer->modelFrame());
        if (wanted == InteractionState::Normal)
            m_cardInteractionStates.remove(id);
        else
            m_cardInteractionStates.insert(id, wanted);
    }
    if (m_view)
        m_view->repaintWholeWhenMostlyCovered(changed);
}

void CanvasSelection::selectGroup(const std::optional<QString> &groupId)
{
    // Runs first because setSelection also empties the groups and would wipe an id stored before
    // it.
    setSelection({}, false);
    setSelectedGroupId(groupId);
    refreshGroupSelectionVisual();
}

void CanvasSelection::notifyCanvasSelection()
{
    if (!m_view)
        return;
    const std::shared_ptr<CanvasViewDelegate> controller = m_view->delegate.lock();
    if (!controller)
        return;
    // One group alone is reported as a group. With no group the card set is sent, even when empty,
    // and mixed or multiple groups send both sets.
    if (m_selectedGroupIds.size() == 1 && m_selection.isEmpty())
        controller->didSelectGroup(*m_view, *m_selectedGroupIds.cbegin());
    else if (m_selectedGroupIds.isEmpty())
        controller->didChangeSelection(*m_view, m_selection);
    else
        controller->didChangeSelection(*m_view, m_selection, m_selectedGroupIds);
}

void CanvasSelection::refreshGroupSelectionVisual()
{
    for (auto it = m_state.groupLayers.constBegin(); it != m_state.groupLayers.constEnd(); ++it) {
        if (it.value())
            it.value()->setSelected(m_selectedGroupIds.contains(it.key()));
    }
    if (updateCalendarDrawerRows)
        updateCalendarDrawerRows(m_selection | m_selectedGroupIds);
}

void CanvasSelection::setCardInteraction(CardLayer &layer, InteractionState state)
{
    layer.setInteraction(state, reducedMotion());
    if (state == InteractionState::Normal)
        m_cardInteractionStates.remove(layer.cardId());
    else
        m_cardInteractionStates.insert(layer.cardId(), state);
}

} // namespace zelvo
