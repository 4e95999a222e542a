// Raising a group's island, and the links the user draws between files, each change of a link as one recorded step.

#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/core/canvas_history.h"
#include "kit/coordinator/core/coordinator_log.h"
#include "kit/coordinator/core/edit_gate.h"
#include "kit/coordinator/core/snapshot_publisher.h"
#include "kit/coordinator/core/space_context.h"
#include "kit/coordinator/core/view_link.h"
#include "kit/coordinator/editing/canvas_editing.h"
#include "kit/relations/association_store.h"
#include "kit/store/session_store.h"
#include "kit/vocabulary/timeline_localization.h"

#include <QDateTime>

#include <algorithm>
#include <optional>
#include <tuple>

namespace zelvo {

namespace {

// Raises a group's island and creates, relabels, redirects, removes and lists links between the
// files behind cards. The editing paths assert the GUI thread, ask the gate, and leave early when
// nothing would change. A write then runs inside a history step: an edit window on the kept rows
// supplies the state before, a HeldPublication spans the step body, the store is written, reshow
// follows, and the body reports a recorded or an unchanged outcome. Label and direction changes
// share editAssociation. Cards are looked up in the published snapshot, while a link to be edited
// is read from the store.
const CardRecord *cardOf(const CanvasSnapshot &snapshot, const QString &cardId)
{
    for (const CardRecord &card : snapshot.cards) {
        if (card.id == cardId)
            return &card;
    }
    return nullptr;
}

/// Whether the group's island (its top-level group) lies above every other island: the largest (z, island key) over
/// the top-level groups and the loose cards, where at equal z a card lies above a group and among one kind the larger
/// id lies higher, as the store stacks them. False for a group the rows do not hold.
bool isTopIsland(const CanvasUndoSnapshot &rows, const QString &groupId)
{
    const auto group = std::find_if(rows.groups.cbegin(), rows.groups.cend(),
                                    [&](const GroupRecord &row) { return row.id == groupId; });
    if (group == rows.groups.cend())
        return false;
    // One hop is enough to reach the root, as groups nest two levels deep at most; a group without
    // a parent is its own island.
    const QString root = group->parentId.value_or(group->id);
    // The field order carries the stacking rule, since tuples compare from the left and false
    // sorts before true. With group "b" at z 5, group "a" at z 5 and loose card "a" at z 5, the
    // card ends up on top; without the card it would be group "b".
    std::optional<std::tuple<qint64, bool, QString>> top;
    const auto consider = [&](qint64 z, bool isCard, const QString &id) {
        if (!top || std::tie(z, isCard, id) > std::tie(std::get<0>(*top), std::get<1>(*top), std::get<2>(*top)))
            top.emplace(z, isCard, id);
    };
    for (const GroupRecord &row : rows.groups) {
        // A nested group's z orders it inside its island and must not compete with other islands;
        // the same goes for cards inside a group below.
        if (!row.parentId)
            consider(row.zOrder, false, row.id);
    }
    for (const CardRecord &row : rows.cards) {
        if (!row.groupId)
            consider(row.zOrder, true, row.id);
    }
    // The card flag is tested before the id, so a loose card on top gives false whatever its id
    // is.
    return top && !std::get<1>(*top) && std::get<2>(*top) == root;
}

} // namespace

// Raising a group's island ------------------------------------------------------------------------------------------

void CanvasEditing::raiseGroupIsland(const QString &groupId)
{
    assertGuiThread();
    // Asked before the edit window is opened, so a refused raise touches neither the kept rows nor
    // the history.
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    // The kept rows tell whether the island is on top already and give the state the step records; the edit
    // publishes once, made from them.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = rowsBeforeEdit(rowsWindow, false);
    if (!before)
        return;
    // Without this exit, raising an island that is already on top would add an undo step that
    // changes nothing.
    if (isTopIsland(*before, groupId))
        return;
    m_history->step(stepRow(CanvasStep::RaiseGroup), before, [&]() -> CanvasStepOutcome {
        // Lives until the step body returns on either path, so it covers both the store write and
        // the reshow.
        HeldPublication held(*this);
        const QString label = TimelineLocalization::raiseGroup(canvasUndoGroupName(groupId));
        try {
            // The id goes in as the caller gave it, which may be a nested group; the root is
            // worked out above for the comparison alone.
            m_sessionStore->raiseZIslands({groupId}, {}, m_sessionId);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return CanvasStepOutcome::unchanged();
        }
        reshow(RebuildReason::PositionOnly, false);
        return CanvasStepOutcome::recorded(label, CanvasOperationKind::MoveGroups);
    });
}

// Links ---------------------------------------------------------------------------------------------------------------

std::optional<AssociationCreateOutcome> CanvasEditing::createAssociation(const QString &fromCardId,
                                                                              const QString &toCardId)
{
    // The result tells three cases apart: no value when the request is refused or fails, Existing
    // when the pair is already linked, and Created for a new link. Existing and Created both carry
    // the record.
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return std::nullopt;
    const CardRecord *from = cardOf(m_snapshot, fromCardId);
    // The second search is skipped when the first finds nothing, and the check below catches
    // either null pointer.
    const CardRecord *to = from ? cardOf(m_snapshot, toCardId) : nullptr;
    // Files are compared, not cards, so two different cards showing the same file are refused as
    // well.
    if (!from || !to || from->fileRefId == to->fileRefId)
        return std::nullopt; // a file is never linked to itself
    // Copied out of the snapshot, so that nothing in the step depends on pointers into m_snapshot
    // while the edit goes on.
    const QString fromRefId = from->fileRefId;
    const QString toRefId = to->fileRefId;
    const AssociationStore store(m_db);
    try {
        // Looked up before the edit window and the step are opened: an existing link is returned
        // without leaving a trace in the history.
        if (std::optional<AssociationRecord> existing = store.associationBetween(fromRefId, toRefId, m_sessionId))
            return AssociationCreateOutcome{AssociationCreateOutcome::Kind::Existing, *existing};
    } catch (const std::exception &error) {
        logCoordinatorError(error); // a failed look-up counts as not found; the store still refuses a duplicate
    }
    const QString label = TimelineLocalization::createAssociation(refDisplayName(fromRefId), refDisplayName(toRefId));
    using Result = std::optional<AssociationCreateOutcome>;
    // The kept rows give the state the step records, and the links the published snapshot shows.
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    // An empty state does not end the call here; the optional is handed to step as it is.
    // raiseGroupIsland has to stop, because it reads the rows itself.
    const std::optional<CanvasUndoSnapshot> before = rowsBeforeEdit(rowsWindow, false);
    // The first half of the pair becomes the result of step and so of this method; the second half
    // tells the history what to do.
    return m_history->step(stepRow(CanvasStep::CreateAssociation), before, [&]() -> std::pair<Result, CanvasStepOutcome> {
        HeldPublication held(*this, HeldPublication::Change::LinksOrLeavingCards);
        try {
            // A new link starts without a direction, and its time comes from the injected clock
            // rather than straight from the system.
            const AssociationRecord record =
                store.create(m_sessionId, fromRefId, toRefId, std::nullopt, AssociationRecord::Direction::None,
                             QStringLiteral("user"), m_services.clock->now());
            reshow(RebuildReason::PositionOnly, false);
            return {AssociationCreateOutcome{AssociationCreateOutcome::Kind::Created, record},
                    CanvasStepOutcome::recorded(label, CanvasOperationKind::CreateAssociation)};
        } catch (const AssociationStore::StoreError &error) {
            // A duplicate is the one store error that still has a useful answer; the others are
            // logged and end without a value.
            if (error.errorCase() != AssociationStore::StoreError::Case::DuplicatePair) {
                logCoordinatorError(error);
                return {std::nullopt, CanvasStepOutcome::unchanged()};
            }
            // Made in between: the link that is there now is the answer.
            try {
                // The error carries the id of the link already in place. Nothing was written by
                // this step, so the link is returned while the step stays unchanged.
                if (std::optional<AssociationRecord> existing = store.association(error.existingId()))
                    return {AssociationCreateOutcome{AssociationCreateOutcome::Kind::Existing, *existing},
                            CanvasStepOutcome::unchanged()};
            } catch (const std::exception &readError) {
                logCoordinatorError(readError);
            }
            // Reached when the link named by the error is gone again or could not be read.
            return {std::nullopt, CanvasStepOutcome::unchanged()};
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return {std::nullopt, CanvasStepOutcome::unchanged()};
        }
    });
}

// Selects the link in both good cases, so asking for a pair that is already linked leads the user
// to the existing link. Without a value the selection stays as it is.
void CanvasEditing::canvasViewDidRequestAssociate(const QString &fromCardId, const QString &toCardId)
{
    if (const std::optional<AssociationCreateOutcome> outcome = createAssociation(fromCardId, toCardId))
        m_host.selectAssociation(outcome->record.id);
}

// Common entrance check for deleting, labelling and directing a link. A closed gate, an unknown
// id, a link of another session and a failed read all come back as no value, and the callers turn
// that into false.
std::optional<AssociationRecord> CanvasEditing::editableAssociation(const QString &associationId) const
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

// Shared step for label and direction changes. It checks nothing itself: callers must have passed
// editableAssociation and ruled out a change to the same value, or an empty step would be
// recorded. The write callbacks capture by reference, which holds because the step's result is
// needed before this call returns.
bool CanvasEditing::editAssociation(const CanvasStepRow &row, const QString &stepLabel,
                                         const std::function<bool()> &write)
{
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = rowsBeforeEdit(rowsWindow, false);
    return m_history->step(row, before, [&]() -> std::pair<bool, CanvasStepOutcome> {
        HeldPublication held(*this, HeldPublication::Change::LinksOrLeavingCards);
        try {
            // False from the store means nothing was written, so there is no reshow and no
            // recorded step, just as after an exception but without a log entry.
            if (!write())
                return {false, CanvasStepOutcome::unchanged()};
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return {false, CanvasStepOutcome::unchanged()};
        }
        reshow(RebuildReason::PositionOnly, false);
        return {true, CanvasStepOutcome::recorded(stepLabel, CanvasOperationKind::EditAssociation)};
    });
}

bool CanvasEditing::deleteAssociation(const QString &associationId)
{
    assertGuiThread();
    const std::optional<AssociationRecord> record = editableAssociation(associationId);
    if (!record)
        return false;
    // Both names are taken from the record while it still exists; after the removal there is
    // nothing left to build the label from.
    const QString label =
        TimelineLocalization::removeAssociation(refDisplayName(record->fromRefId), refDisplayName(record->toRefId));
    CanvasRowCache::EditWindow rowsWindow(m_publisher.canvasRows());
    const std::optional<CanvasUndoSnapshot> before = rowsBeforeEdit(rowsWindow, false);
    return m_history->step(stepRow(CanvasStep::DeleteAssociation), before, [&]() -> std::pair<bool, CanvasStepOutcome> {
        HeldPublication held(*this, HeldPublication::Change::LinksOrLeavingCards);
        try {
            if (!AssociationStore(m_db).remove(associationId))
                return {false, CanvasStepOutcome::unchanged()};
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return {false, CanvasStepOutcome::unchanged()};
        }
        // Cleared after the removal has succeeded and before the reshow, so the view is not
        // refreshed with a selection pointing at a removed link. A selection of another link is
        // kept.
        if (m_host.selectedAssociationId() == associationId)
            m_host.clearAssociationSelection();
        reshow(RebuildReason::PositionOnly, false);
        return {true, CanvasStepOutcome::recorded(label, CanvasOperationKind::RemoveAssociation)};
    });
}

bool CanvasEditing::setAssociationLabel(const QString &associationId, const std::optional<QString> &label)
{
    assertGuiThread();
    const std::optional<AssociationRecord> record = editableAssociation(associationId);
    if (!record)
        return false;
    // A missing label, an empty one and one of blanks alone all mean "clear": "  draft " is stored
    // as "draft", while "   " becomes no value.
    const QString trimmed = label ? label->trimmed() : QString();
    const std::optional<QString> wanted = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
    // Already as wanted counts as success, but without a step, so retyping the same label adds
    // nothing to undo.
    if (wanted == record->label)
        return true;
    const QString stepLabel = wanted ? TimelineLocalization::setAssociationLabel(*wanted)
                                     : TimelineLocalization::clearAssociationLabel();
    return editAssociation(stepRow(CanvasStep::LabelAssociation), stepLabel,
                           [&] { return AssociationStore(m_db).setLabel(associationId, wanted); });
}

bool CanvasEditing::setAssociationDirection(const QString &associationId,
                                                 AssociationRecord::Direction direction)
{
    assertGuiThread();
    const std::optional<AssociationRecord> record = editableAssociation(associationId);
    if (!record)
        return false;
    if (record->direction == direction)
        return true;
    const QString fromName = refDisplayName(record->fromRefId);
    const QString toName = refDisplayName(record->toRefId);
    QString stepLabel;
    // The names are passed in the order the arrow points. For a link from A to B, Forward gives
    // (A, B) and Backward gives (B, A), though the stored ends stay where they are.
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

// Answers from the published snapshot, not the store, and needs no gate because it changes
// nothing. Links belong to files, so two cards of the same file get the same list; an unknown card
// gets an empty one.
QList<AssociationRecord> CanvasEditing::associationsTouchingCard(const QString &cardId) const
{
    assertGuiThread();
    const CardRecord *card = cardOf(m_snapshot, cardId);
    if (!card)
        return {};
    QList<AssociationRecord> touching;
    for (const AssociationRecord &association : m_snapshot.associations) {
        // One test for both ends, so a link is added at most once.
        if (association.fromRefId == card->fileRefId || association.toRefId == card->fileRefId)
            touching.append(association);
    }
    return touching;
}

} // namespace zelvo
