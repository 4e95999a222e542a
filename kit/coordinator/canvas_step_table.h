#pragma once

// Which coordinator operations run as recorded canvas steps, with their capture-failure policy, label, kind and
// transition. Kept as data so that every operation can be checked against its row.

#include "kit/coordinator/canvas_step.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace zelvo {

/// The area of the coordinator an operation belongs to.
enum class CanvasStepArea { Cards, Groups, Blocks, Associations, Destinations, Transfers, Materialisations, OutsideStep };

/// What a recorded step carries beyond the canvas.
enum class CanvasStepTransition { None, Shelf, CrossSpace, CreatedFile };

/// One row: one operation, or several that share one step body.
struct CanvasStepRow
{
    CanvasStepArea area = CanvasStepArea::Cards;
    /// The operations that run this step, the first being the one that owns the body.
    QStringList operations;
    CaptureFailureMode policy = CaptureFailureMode::Abort;
    /// What an aborted step returns ("none", "false" or a text); empty for the other policies.
    QString abortValue;
    /// The label function of `TimelineLocalization`, or the plain text, the step records under; empty: none.
    QString label;
    /// The kinds the step records with; empty when it never records.
    QList<CanvasOperationKind> kinds;
    CanvasStepTransition transition = CanvasStepTransition::None;
    /// False for operations that never add an entry (they only discard the redo region).
    bool records = true;
    /// Nested steps decide the outcome (the body reads `canvasStepDirty` or `canvasStepSnapshot`).
    bool compound = false;

    friend bool operator==(const CanvasStepRow &, const CanvasStepRow &) = default;
};

/// Every row, grouped by area in the order of `CanvasStepArea`.
const QList<CanvasStepRow> &canvasStepTable();
/// The row that names the operation (its base name, without the argument labels); null when none does.
const CanvasStepRow *canvasStepRow(QStringView operation);

} // namespace zelvo
