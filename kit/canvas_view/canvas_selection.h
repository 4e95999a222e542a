#pragma once

#include "kit/canvas_view/card_layer.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

class CanvasView;
struct CanvasHitState;

/// The canvas's own selection: selected cards and selected groups side by side, the interaction state last applied
/// to each card, and the hovered card. Every change of the card selection goes through `setSelection`, which filters
/// the request to what may be selected, updates the visuals and tells the view's delegate.
class CanvasSelection
{
public:
    using InteractionState = CardLayer::InteractionState;

    /// `view` is who the delegate hears about (none: nobody is told); `state` holds the layers.
    CanvasSelection(CanvasHitState &state, CanvasView *view);

    const QSet<QString> &selection() const { return m_selection; }
    const QSet<QString> &selectedGroupIds() const { return m_selectedGroupIds; }
    const QHash<QString, InteractionState> &cardInteractionStates() const { return m_cardInteractionStates; }

    /// The one selected group when exactly one group and no card is selected.
    std::optional<QString> selectedGroupId() const;
    /// Makes `selectedGroupIds` exactly that id (or empty); no visual changes and nobody is told.
    void setSelectedGroupId(const std::optional<QString> &groupId);
    /// Replaces the group selection as it stands; the caller refreshes the visuals and notifies.
    void setSelectedGroupIds(const QSet<QString> &groupIds) { m_selectedGroupIds = groupIds; }

    /// The ids that may be selected now: those with a live card layer that no collapsed group, calendar block or
    /// stack hides (unless the calendar drawer or the open stack browser lists them).
    QSet<QString> acceptableSelection(const QSet<QString> &ids) const;
    /// Makes the acceptable part of `ids` the selection and returns it; a group selection is emptied first.
    QSet<QString> setSelection(const QSet<QString> &ids, bool notify);
    /// Clears the card selection without telling anyone and selects exactly that group (or none).
    void selectGroup(const std::optional<QString> &groupId);

    /// Tells the delegate the selection: a single group, the card set, or both sets.
    void notifyCanvasSelection();
    /// Shows the group selection on every group layer and both selections in the calendar drawer.
    void refreshGroupSelectionVisual();
    /// Applies a state to one card layer and records it (`Normal` drops the record).
    void setCardInteraction(CardLayer &layer, InteractionState state);
    /// Reduced motion: the view's override, else the desktop's setting.
    bool reducedMotion() const;

    /// Cards listed by the calendar drawer and by the open stack browser stay selectable although hidden.
    QSet<QString> calendarDrawerItemIds;
    QSet<QString> stackBrowseMemberIds;
    std::optional<QString> hoveredCardId;

    // What the selection shows beyond the card and group layers; unset hooks are skipped.
    /// Each drawer row is selected when its item id is in the given set.
    std::function<void(const QSet<QString> &selectedItemIds)> updateCalendarDrawerRows;
    std::function<void(const QSet<QString> &selection)> updateStackBrowseSelection;
    /// Which association edges are drawn depends on the selection.
    std::function<void()> refreshAssociationEdges;

private:
    void applyCardStates(const QSet<QString> &accepted);

    CanvasHitState &m_state;
    CanvasView *m_view;
    QSet<QString> m_selection;
    QSet<QString> m_selectedGroupIds;
    QHash<QString, InteractionState> m_cardInteractionStates;
};

} // namespace zelvo
