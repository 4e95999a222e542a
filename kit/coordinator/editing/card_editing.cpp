// The card editing part, the removal of one card reference, and the relocation request of new loose cards.

#include "kit/coordinator/editing/card_editing.h"

#include "kit/base/clock.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_row_cache.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/card_reference_localization.h"

#include <QPromise>

#include <algorithm>
#include <exception>
#include <tuple>

namespace zelvo {

CardEditing::CardEditing(EditingCore &core, QObject *parent)
    : QObject(parent), EditingPart(core, "CardEditing")
{
    assertGuiThread();
}

CardEditing::~CardEditing() = default;

void CardEditing::setSelf(std::weak_ptr<CardEditing> self)
{
    m_self = std::move(self);
}

// Removing one card reference -------------------------------------------------------------------------------------

void CardEditing::removeCard(const QString &cardId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    const auto found = std::find_if(m_snapshot.cards.cbegin(), m_snapshot.cards.cend(),
                                    [&](const CardRecord &card) { return card.id == cardId; });
    if (found == m_snapshot.cards.cend())
        return;
    const CardRecord card = *found;
    const bool wasSelected = m_core.host().selectedCardIds().contains(cardId);
    // The kept rows give the state the step records; the card's group is tidied on them and the edit publishes once.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    m_history->step(stepRow(CanvasStep::RemoveCards), before, [&] {
        EditingCore::HeldPublication held(m_core, EditingCore::HeldPublication::Change::LinksOrLeavingCards);
        return removeCardBody(card, wasSelected);
    });
}

CanvasStepOutcome CardEditing::removeCardBody(const CardRecord &card, bool wasSelected)
{
    m_sessionStore->removeCard(card.id, m_sessionId);
    if (card.groupId) {
        try {
            m_core.cleanupEmptyGroup(*card.groupId, true);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
        }
    }
    m_core.reshow(RebuildReason::SearchSetMayChange, true);

    if (wasSelected) {
        // The top-most, then left-most other card of the same file takes over the selection.
        std::optional<CardRecord> other;
        for (const CardRecord &candidate : m_core.shownSnapshot().cards) {
            if (candidate.fileRefId != card.fileRefId || candidate.id == card.id)
                continue;
            if (!other || std::tie(candidate.y, candidate.x, candidate.id) < std::tie(other->y, other->x, other->id))
                other = candidate;
        }
        if (other) {
            m_core.host().selectCards({other->id});
        } else {
            StringSet selected = m_core.host().selectedCardIds();
            selected.remove(card.id);
            m_core.host().selectCards(selected);
        }
    }

    // The placement lets the restore put the card row back as it was, whatever happened to its group.
    CanvasShelfTransition transition;
    transition.before.affectedCardIds = {card.id};
    transition.before.cards = {card};
    transition.after.affectedCardIds = {card.id};
    return CanvasStepOutcome::recorded(CardReferenceLocalization::remove(), CanvasOperationKind::RemoveCards,
                                       transition);
}

// Relocation of new loose cards -----------------------------------------------------------------------------------

void CardEditing::scheduleRelocate(const QStringList &newCardIds)
{
    assertGuiThread();
    if (newCardIds.isEmpty() || !m_relocationScheduler)
        return; // a pending request keeps running
    m_relocationScheduler(newCardIds);
}

void CardEditing::setRelocationScheduler(std::function<void(const QStringList &)> scheduler)
{
    assertGuiThread();
    m_relocationScheduler = std::move(scheduler);
}

} // namespace zelvo
