#pragma once

// The links the user draws between the files of an open space, each change of a link one recorded step.

#include "kit/coordinator/core/canvas_edit_types.h"
#include "kit/coordinator/editing/editing_part.h"
#include "kit/database/association_record.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace zelvo {

struct CanvasStepRow;

/// Lives on the GUI thread with the other parts of editing, whose core (host, publication, tidying) it shares;
/// every entry point asserts the thread.
class AssociationEditing final : public EditingPart
{
public:
    explicit AssociationEditing(EditingCore &core);

    /// Links the two cards' files (or finds their link); none when refused, for one file, or on a failure.
    std::optional<AssociationCreateOutcome> createAssociation(const QString &fromCardId, const QString &toCardId);
    /// Creates or finds the link and selects it.
    void canvasViewDidRequestAssociate(const QString &fromCardId, const QString &toCardId);
    /// Whether the link was deleted.
    bool deleteAssociation(const QString &associationId);
    /// The label (trimmed; blank clears it); whether the label is now as asked.
    bool setAssociationLabel(const QString &associationId, const std::optional<QString> &label);
    /// Whether the direction is now as asked.
    bool setAssociationDirection(const QString &associationId, AssociationRecord::Direction direction);
    /// The links of the card's file, in snapshot order.
    QList<AssociationRecord> associationsTouchingCard(const QString &cardId) const;

private:
    /// One step of the operation whose row is `row` that writes a link's label or direction; whether a row changed.
    bool editAssociation(const CanvasStepRow &row, const QString &stepLabel, const std::function<bool()> &write);
    /// The link, when edits are allowed and it belongs to this space; none otherwise (a failed read is logged).
    std::optional<AssociationRecord> editableAssociation(const QString &associationId) const;

};

} // namespace zelvo
