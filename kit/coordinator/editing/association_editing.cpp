// The links the user draws between files, each change of a link as one recorded step.

#include "kit/coordinator/editing/association_editing.h"

#include "kit/base/clock.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/canvas_step_table.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/editing/editing_core.h"
#include "kit/relations/association_store.h"
#include "kit/vocabulary/timeline_localization.h"

namespace zelvo {

namespace {

// The result points into the snapshot's card list, so it is good only until that list changes.
// Null when no card has the id.
const CardRecord *associationCardOf(const CanvasSnapshot &snapshot, const QString &cardId)
{
    for (const CardRecord &card : snapshot.cards) {
        if (card.id == cardId)
            return &card;
    }
    return nullptr;
}

} // namespace

AssociationEditing::AssociationEditing(EditingCore &core)
    : EditingPart(core, "AssociationEditing")
{
}

// The user names two cards, but the link is stored between the files behind them. An empty result
// means the edit was refused or failed; otherwise the outcome tells whether the link was made now
// or was already there, and callers can use its record in both cases.
std::optional<AssociationCreateOutcome> AssociationEditing::createAssociation(const QString &fromCardId,
                                                                              const QString &toCardId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return std::nullopt;
    const CardRecord *from = associationCardOf(m_snapshot, fromCardId);
    const CardRecord *to = from ? associationCardOf(m_snapshot, toCardId) : nullptr;
    // Two different cards can show the same file: cards c1 and c2 that both carry file r1 are
    // refused here, although their ids differ.
    if (!from || !to || from->fileRefId == to->fileRefId)
        return std::nullopt; // a file is never linked to itself
    // Copied out of the cards because the pointers reach into the snapshot, while the step below
    // still needs both ids when it runs.
    const QString fromRefId = from->fileRefId;
    const QString toRefId = to->fileRefId;
    const AssociationStore store(m_db);
    try {
        // Answered before any step is opened, so drawing a link that is already there leaves the
        // history as it was.
        if (std::optional<AssociationRecord> existing = store.associationBetween(fromRefId, toRefId, m_sessionId))
            return AssociationCreateOutcome{AssociationCreateOutcome::Kind::Existing, *existing};
    } catch (const std::exception &error) {
        logCoordinatorError(error); // a failed look-up counts as not found; the store still refuses a duplicate
    }
    const QString label = TimelineLocalization::createAssociation(m_core.refDisplayName(fromRefId),
                                                                  m_core.refDisplayName(toRefId));
    using Result = std::optional<AssociationCreateOutcome>;
    // The kept rows give the state the step records, and the links the published snapshot shows.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    // Taken before the write, so the state kept for undo does not hold the new link. The window is
    // a local of the method and so stays open until the step has returned.
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    return m_history->step(stepRow(CanvasStep::CreateAssociation), before, [&]() -> std::pair<Result, CanvasStepOutcome> {
        // Lives until the lambda returns, so it spans both the store write and the reshow.
        EditingCore::HeldPublication held(m_core, EditingCore::HeldPublication::Change::LinksOrLeavingCards);
        try {
            // A new link starts without label or direction; setAssociationLabel and
            // setAssociationDirection add them later as steps of their own.
            const AssociationRecord record =
                store.create(m_sessionId, fromRefId, toRefId, std::nullopt, AssociationRecord::Direction::None,
                             QStringLiteral("user"), m_services.clock->now());
            m_core.reshow(RebuildReason::PositionOnly, false);
            return {AssociationCreateOutcome{AssociationCreateOutcome::Kind::Created, record},
                    CanvasStepOutcome::recorded(label, CanvasOperationKind::CreateAssociation)};
        } catch (const AssociationStore::StoreError &error) {
            // A duplicate pair is the one store error that can still give a useful answer. Any
            // other is logged and ends the step with nothing recorded.
            if (error.errorCase() != AssociationStore::StoreError::Case::DuplicatePair) {
                logCoordinatorError(error);
                return {std::nullopt, CanvasStepOutcome::unchanged()};
            }
            // Made in between: the link that is there now is the answer.
            try {
                // The caller gets a link, yet the step reports unchanged: this call wrote nothing,
                // so there is nothing to undo.
                if (std::optional<AssociationRecord> existing = store.association(error.existingId()))
                    return {AssociationCreateOutcome{AssociationCreateOutcome::Kind::Existing, *existing},
                            CanvasStepOutcome::unchanged()};
            } catch (const std::exception &readError) {
                logCoordinatorError(readError);
            }
            // Reached when the other link could not be read or is gone again by now.
            return {std::nullopt, CanvasStepOutcome::unchanged()};
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return {std::nullopt, CanvasStepOutcome::unchanged()};
        }
    });
}

void AssociationEditing::canvasViewDidRequestAssociate(const QString &fromCardId, const QString &toCardId)
{
    // Selects the link whether it was just made or existed before, so drawing over a linked pair
    // leads the user to the link already there.
    if (const std::optional<AssociationCreateOutcome> outcome = createAssociation(fromCardId, toCardId))
        m_core.host().selectAssociation(outcome->record.id);
}

// The common entry check of the delete, label and direction edits. It reads the store and not the
// snapshot, so callers compare against what is stored now. A closed gate, an unknown id, a link of
// another session and a failed read all give the same empty result.
std::optional<AssociationRecord> AssociationEditing::editableAssociation(const QString &associationId) const
{
    if (!m_gate.orderChangeAvailability().isAvailable())
        return std::nullopt;
    try {
        std::optional<AssociationRecord> record = AssociationStore(m_db).association(associationId);
        if (record && record->sessionId == m_sessionId)
            return record;
    } catch (const std::exception &error) {
        logCoordinatorError(error);
    }
    return std::nullopt;
}

// Runs one change of an existing link as a step. The write callback returns false when it changed
// nothing; that and an exception both end as unchanged, without a reshow, and the caller gets
// false. The callers' callbacks capture their locals by reference, so they must not be kept beyond
// this call.
bool AssociationEditing::editAssociation(const CanvasStepRow &row, const QString &stepLabel,
                                         const std::function<bool()> &write)
{
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    return m_history->step(row, before, [&]() -> std::pair<bool, CanvasStepOutcome> {
        EditingCore::HeldPublication held(m_core, EditingCore::HeldPublication::Change::LinksOrLeavingCards);
        try {
            if (!write())
                return {false, CanvasStepOutcome::unchanged()};
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return {false, CanvasStepOutcome::unchanged()};
        }
        m_core.reshow(RebuildReason::PositionOnly, false);
        return {true, CanvasStepOutcome::recorded(stepLabel, CanvasOperationKind::EditAssociation)};
    });
}

// Does not go through editAssociation, because the selection has to be dealt with between the
// write and the reshow, and the step is recorded as a removal and not as an edit.
bool AssociationEditing::deleteAssociation(const QString &associationId)
{
    assertGuiThread();
    const std::optional<AssociationRecord> record = editableAssociation(associationId);
    if (!record)
        return false;
    const QString label =
        TimelineLocalization::removeAssociation(m_core.refDisplayName(record->fromRefId),
                                                m_core.refDisplayName(record->toRefId));
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = m_core.rowsBeforeEdit(rowsWindow, false);
    return m_history->step(stepRow(CanvasStep::DeleteAssociation), before, [&]() -> std::pair<bool, CanvasStepOutcome> {
        EditingCore::HeldPublication held(m_core, EditingCore::HeldPublication::Change::LinksOrLeavingCards);
        try {
            if (!AssociationStore(m_db).remove(associationId))
                return {false, CanvasStepOutcome::unchanged()};
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return {false, CanvasStepOutcome::unchanged()};
        }
        // Cleared before the reshow, so the links are not shown again while the selection still
        // names the removed one. Another selected link stays selected.
        if (m_core.host().selectedAssociationId() == associationId)
            m_core.host().clearAssociationSelection();
        m_core.reshow(RebuildReason::PositionOnly, false);
        return {true, CanvasStepOutcome::recorded(label, CanvasOperationKind::RemoveAssociation)};
    });
}

// Returns true when the link carries the wanted label afterwards, even if nothing had to be
// written; false when it can't be edited or the write fails.
bool AssociationEditing::setAssociationLabel(const QString &associationId, const std::optional<QString> &label)
{
    assertGuiThread();
    const std::optional<AssociationRecord> record = editableAssociation(associationId);
    if (!record)
        return false;
    const QString trimmed = label ? label->trimmed() : QString();
    // No label, an empty one and one of blanks all clear the label, while "  see also " is stored
    // as "see also". Trimming comes before the comparison below, so added blanks alone don't make
    // a step.
    const std::optional<QString> wanted = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    if (wanted == record->label)
        return true;
    const QString stepLabel = wanted ? TimelineLocalization::setAssociationLabel(*wanted)
                                     : TimelineLocalization::clearAssociationLabel();
    return editAssociation(stepRow(CanvasStep::LabelAssociation), stepLabel,
                           [&] { return AssociationStore(m_db).setLabel(associationId, wanted); });
}

bool AssociationEditing::setAssociationDirection(const QString &associationId,
                                                 AssociationRecord::Direction direction)
{
    assertGuiThread();
    const std::optional<AssociationRecord> record = editableAssociation(associationId);
    if (!record)
        return false;
    // Already as wanted counts as success, without an empty step in the history.
    if (record->direction == direction)
        return true;
    const QString fromName = m_core.refDisplayName(record->fromRefId);
    const QString toName = m_core.refDisplayName(record->toRefId);
    QString stepLabel;
    // The direction is relative to the stored order of the two files, which never changes here.
    // For a link from a.txt to b.txt, Forward names the step with a.txt first and Backward with
    // b.txt first; the stored ends stay as they are.
    switch (direction) {
    case AssociationRecord::Direction::Forward:
        stepLabel = TimelineLocalization::setAssociationDirection(fromName, toName);
        break;
    case AssociationRecord::Direction::Backward:
        stepLabel = TimelineLocalization::setAssociationDirection(toName, fromName);
        break;
    case AssociationRecord::Direction::None:
        stepLabel = TimelineLocalization::clearAssociationDirection();
        break;
    }
    return editAssociation(stepRow(CanvasStep::DirectAssociation), stepLabel,
                           [&] { return AssociationStore(m_db).setDirection(associationId, direction); });
}

// Reads the snapshot and not the store, and does not ask the gate, so it also answers while edits
// are refused. Links belong to files: two cards of one file get the same list. An unknown card
// gives an empty one.
QList<AssociationRecord> AssociationEditing::associationsTouchingCard(const QString &cardId) const
{
    assertGuiThread();
    const CardRecord *card = associationCardOf(m_snapshot, cardId);
    if (!card)
        return {};
    QList<AssociationRecord> touching;
    for (const AssociationRecord &association : m_snapshot.associations) {
        // One test for both ends, so a link is added once at most, whichever end the file is on.
        if (association.fromRefId == card->fileRefId || association.toRefId == card->fileRefId)
            touching.append(association);
    }
    return touching;
}

} // namespace zelvo
