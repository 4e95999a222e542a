/*
 * Gives the coordinator's stored state type names that survive being passed to a macro. A bare
 * QHash<QString, TaskHandle> would be split at its comma into two arguments of ZELVO_FIELD, while
 * TaskHandleMap stays one. The optional aliases let a field say that there is no outcome, request
 * or edit at the moment, without a separate flag. Ownership differs between the pointer aliases:
 * the QPointer ones own nothing and turn null when their object is destroyed, while the watcher is
 * held by shared ownership.
 */
#pragma once

// The types of the coordinator's fields, each named by one token so that the field table can list them (the small
// ones in basic_field_types.h).

#include "kit/apply/apply_engine.h"
#include "kit/canvas_model/calendar_panel_state.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/card_layer_ref.h"
#include "kit/canvas_model/stack_browse_presentation.h"
#include "kit/coordinator/core/app_dock_presentation.h"
#include "kit/coordinator/core/app_dock_records.h"
#include "kit/coordinator/core/audit_outcome_records.h"
#include "kit/coordinator/core/basic_field_types.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/database/database_stamp.h"
#include "kit/coordinator/core/empty_file_creation.h"
#include "kit/skills/organize_proposal.h"
#include "kit/coordinator/core/reported_error.h"
#include "kit/coordinator/core/selection_move.h"
#include "kit/coordinator/session_coordinator_types.h"
#include "kit/coordinator/core/stored_viewport_read.h"
#include "kit/coordinator/core/task_handle.h"
#include "kit/coordinator/core/watch_preparation.h"
#include "kit/database/file_ref_record.h"
#include "kit/history/landed_timeline_step.h"

#include <QHash>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace zelvo {

// A declaration is enough here because std::shared_ptr can name an incomplete type, so users of
// this header do not pull in the watcher's own. Code that creates a SessionWatcher or calls into
// it has to include the full definition. The records wrapped in std::optional are different: a
// field of such a type needs the complete record, which is why their headers are included above.
class SessionWatcher;

using OptCanvasViewport = std::optional<CanvasViewport>;
/// A drag of cards is leaving (true) or re-entering the canvas, at a screen point when known.
using DragOutCallback = std::function<void(bool, std::optional<QPointF>)>;
/// The shelf panel's drop zone near a screen point, in screen coordinates.
using DropZoneCallback = std::function<QRectF(QPointF)>;
using CanvasViewPointer = QPointer<CanvasViewPort>;
using ObjectPointer = QPointer<QObject>;
using SessionWatcherPointer = std::shared_ptr<SessionWatcher>;
using TaskHandleMap = QHash<QString, TaskHandle>;
using OptDatabaseStamp = std::optional<DatabaseStamp>;
using OptWatchPreparation = std::optional<WatchPreparation>;
using OptStoredViewportRead = std::optional<StoredViewportRead>;
using OptFileMoveOutcome = std::optional<FileMoveOutcome>;
using OptIgnoreOutcome = std::optional<IgnoreOutcome>;
using OptPendingAppDockOpenRequest = std::optional<PendingAppDockOpenRequest>;
using OptAppDockDragSession = std::optional<AppDockDragSession>;
using OptGroupEdit = std::optional<GroupEdit>;
using OptRenameInput = std::optional<RenameInput>;
using CanvasUndoEntryList = QList<CanvasUndoEntry>;
using OptCanvasUndoSnapshot = std::optional<CanvasUndoSnapshot>;
using LandedTimelineStepList = QList<LandedTimelineStep>;
using OptRevertFailure = std::optional<RevertFailure>;
using OptStackBrowsePresentation = std::optional<StackBrowsePresentation>;
using FileRefRecordList = QList<FileRefRecord>;
using OptApplyResultSummary = std::optional<ApplyResultSummary>;
using OptSelectionMove = std::optional<SelectionMove>;
using OptExecutionReport = std::optional<ApplyEngine::ExecutionReport>;
using OptIngestProgress = std::optional<IngestProgress>;

} // namespace zelvo
