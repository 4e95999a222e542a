// Raising a group's island, and the links the user draws between files, each change of a link as one recorded step.

#include "kit/base/clock.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/group_hierarchy.h"
#include "kit/coordinator/coordinator_log.h"
#include "kit/coordinator/core/canvas_history.h"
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

namespace zelvo {

namespace {

const CardRecord *cardOf(const CanvasSnapshot &snapshot, const QString &cardId)
{
    for (const CardRecord &card : snapshot.cards) {
        if (card.id == cardId)
            return &card;
    }
    return nullptr;
}

} // namespace

// Raising a group's island ------------------------------------------------------------------------------------------

void CanvasEditing::raiseGroupIsland(const QString &groupId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return;
    try {
        if (m_sessionStore->isTopZIsland(groupId, m_sessionId))
            return;
    } catch (const std::exception &error) {
        logCoordinatorError(error);
        return;
    }
    m_history->step(stepRow(CanvasStep::RaiseGroup), [&]() -> CanvasStepOutcome {
        const QString label = TimelineLocalization::raiseGroup(canvasUndoGroupName(groupId));
        try {
            m_sessionStore->raiseZIslands({groupId}, {}, m_sessionId);
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return CanvasStepOutcome::unchanged();
        }
        rebuildSnapshot(RebuildReason::PositionOnly);
        return CanvasStepOutcome::recorded(label, CanvasOperationKind::MoveGroups);
    });
}

// Links ---------------------------------------------------------------------------------------------------------------

std::optional<AssociationCreateOutcome> CanvasEditing::createAssociation(const QString &fromCardId,
                                                                              const QString &toCardId)
{
    assertGuiThread();
    if (!m_gate.orderChangeAvailability().isAvailable())
        return std::nullopt;
    const CardRecord *from = cardOf(m_snapshot, fromCardId);
    const CardRecord *to = from ? cardOf(m_snapshot, toCardId) : nullptr;
    if (!from || !to || from->fileRefId == to->fileRefId)
        return std::nullopt; // a file is never linked to itself
    const QString fromRefId = from->fileRefId;
    const QString toRefId = to->fileRefId;
    const AssociationStore store(m_db);
    try {
        if (std::optional<AssociationRecord> existing = store.associationBetween(fromRefId, toRefId, m_sessionId))
            return AssociationCreateOutcome{AssociationCreateOutcome::Kind::Existing, *existing};
    } catch (const std::exception &error) {
        logCoordinatorError(error); // a failed look-up counts as not found; the store still refuses a duplicate
    }
    const QString label = TimelineLocalization::createAssociation(refDisplayName(fromRefId), refDisplayName(toRefId));
    using Result = std::optional<AssociationCreateOutcome>;
    return m_history->step(stepRow(CanvasStep::CreateAssociation), [&]() -> std::pair<Result, CanvasStepOutcome> {
        try {
            const AssociationRecord record =
                store.create(m_sessionId, fromRefId, toRefId, std::nullopt, AssociationRecord::Direction::None,
                             QStringLiteral("user"), m_services.clock->now());
            rebuildSnapshot(RebuildReason::PositionOnly);
            return {AssociationCreateOutcome{AssociationCreateOutcome::Kind::Created, record},
                    CanvasStepOutcome::recorded(label, CanvasOperationKind::CreateAssociation)};
        } catch (const AssociationStore::StoreError &error) {
            if (error.errorCase() != AssociationStore::StoreError::Case::DuplicatePair) {
                logCoordinatorError(error);
                return {std::nullopt, CanvasStepOutcome::unchanged()};
            }
            // Made in between: the link that is there now is the answer.
            try {
                if (std::optional<AssociationRecord> existing = store.association(error.existingId()))
                    return {AssociationCreateOutcome{AssociationCreateOutcome::Kind::Existing, *existing},
                            CanvasStepOutcome::unchanged()};
            } catch (const std::exception &readError) {
                logCoordinatorError(readError);
            }
            return {std::nullopt, CanvasStepOutcome::unchanged()};
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return {std::nullopt, CanvasStepOutcome::unchanged()};
        }
    });
}

void CanvasEditing::canvasViewDidRequestAssociate(const QString &fromCardId, const QString &toCardId)
{
    if (const std::optional<AssociationCreateOutcome> outcome = createAssociation(fromCardId, toCardId))
        m_host.selectAssociation(outcome->record.id);
}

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

bool CanvasEditing::editAssociation(const CanvasStepRow &row, const QString &stepLabel,
                                         const std::function<bool()> &write)
{
    return m_history->step(row, [&]() -> std::pair<bool, CanvasStepOutcome> {
        try {
            if (!write())
                return {false, CanvasStepOutcome::unchanged()};
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return {false, CanvasStepOutcome::unchanged()};
        }
        rebuildSnapshot(RebuildReason::PositionOnly);
        return {true, CanvasStepOutcome::recorded(stepLabel, CanvasOperationKind::EditAssociation)};
    });
}

bool CanvasEditing::deleteAssociation(const QString &associationId)
{
    assertGuiThread();
    const std::optional<AssociationRecord> record = editableAssociation(associationId);
    if (!record)
        return false;
    const QString label =
        TimelineLocalization::removeAssociation(refDisplayName(record->fromRefId), refDisplayName(record->toRefId));
    return m_history->step(stepRow(CanvasStep::DeleteAssociation), [&]() -> std::pair<bool, CanvasStepOutcome> {
        try {
            if (!AssociationStore(m_db).remove(associationId))
                return {false, CanvasStepOutcome::unchanged()};
        } catch (const std::exception &error) {
            logCoordinatorError(error);
            return {false, CanvasStepOutcome::unchanged()};
        }
        if (m_host.selectedAssociationId() == associationId)
            m_host.clearAssociationSelection();
        rebuildSnapshot(RebuildReason::PositionOnly);
        return {true, CanvasStepOutcome::recorded(label, CanvasOperationKind::RemoveAssociation)};
    });
}

bool CanvasEditing::setAssociationLabel(const QString &associationId, const std::optional<QString> &label)
{
    assertGuiThread();
    const std::optional<AssociationRecord> record = editableAssociation(associationId);
    if (!record)
        return false;
    const QString trimmed = label ? label->trimmed() : QString();
    const std::optional<QString> wanted = trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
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

QList<AssociationRecord> CanvasEditing::associationsTouchingCard(const QString &cardId) const
{
    assertGuiThread();
    const CardRecord *card = cardOf(m_snapshot, cardId);
    if (!card)
        return {};
    QList<AssociationRecord> touching;
    for (const AssociationRecord &association : m_snapshot.associations) {
        if (association.fromRefId == card->fileRefId || association.toRefId == card->fileRefId)
            touching.append(association);
    }
    return touching;
}

} // namespace zelvo
