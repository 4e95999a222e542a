#pragma once

#include "kit/vocabulary/canvas_operation_kind.h"

#include <QDateTime>
#include <QString>

namespace zelvo {

/// One step of a space's canvas timeline, projected from the coordinator's undo stack: oldest first, one per entry.
/// Lists and animations identify a step by `id` alone; equality compares every field.
struct CanvasTimelineStep
{
    /// Unique within the open space's coordinator: 1 for its first step, growing in recording order, never reused.
    qint64 id = 0;
    /// The localized history label.
    QString label;
    CanvasOperationKind kind = CanvasOperationKind::CreateGroup;
    /// When the step's before-state was captured.
    QDateTime performedAt;

    friend bool operator==(const CanvasTimelineStep &, const CanvasTimelineStep &) = default;
};

} // namespace zelvo
