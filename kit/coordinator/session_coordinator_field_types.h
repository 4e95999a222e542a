#pragma once

// The types of the coordinator's fields, each named by one token so that the field table can list them.

#include "kit/apply/apply_engine.h"
#include "kit/canvas_model/calendar_panel_state.h"
#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_model/canvas_view_port.h"
#include "kit/canvas_model/card_layer_ref.h"
#include "kit/canvas_model/stack_browse_presentation.h"
#include "kit/coordinator/agent_context_draft.h"
#include "kit/coordinator/aggregation_suggestion.h"
#include "kit/coordinator/app_dock_presentation.h"
#include "kit/coordinator/app_dock_records.h"
#include "kit/coordinator/audit_outcome_records.h"
#include "kit/coordinator/builtin_quota_recovery_reason.h"
#include "kit/coordinator/core/field_table.h"
#include "kit/coordinator/command_bar_presentation_request.h"
#include "kit/coordinator/database_stamp.h"
#include "kit/coordinator/empty_file_creation.h"
#include "kit/coordinator/external_file_import_policy.h"
#include "kit/coordinator/group_summary_member.h"
#include "kit/coordinator/organize_proposal.h"
#include "kit/coordinator/relation_precheck_notices.h"
#include "kit/coordinator/rename_proposal.h"
#include "kit/coordinator/reported_error.h"
#include "kit/coordinator/router_decision.h"
#include "kit/coordinator/selection_move.h"
#include "kit/coordinator/session_coordinator_types.h"
#include "kit/coordinator/task_handle.h"
#include "kit/coordinator/watch_preparation.h"
#include "kit/database/file_ref_record.h"
#include "kit/history/landed_timeline_step.h"
#include "kit/plan/group_dest_resolver.h"
#include "kit/planner/plan_builder.h"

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

class SessionWatcher;

/// The natural-language search in force: the router's decision and the card set it was made for, if any.
struct ActiveSearchDecision
{
    RouterDecision decision;
    std::optional<QSet<QString>> selectionOverride;
    friend bool operator==(const ActiveSearchDecision &, const ActiveSearchDecision &) = default;
};

/// A natural-language search being resolved.
struct NlSearchFlight
{
    qint64 intentSeq = 0;
    std::optional<RouterDecision> decision;
    std::optional<QSet<QString>> selectionOverride;
    friend bool operator==(const NlSearchFlight &, const NlSearchFlight &) = default;
};

using OptString = std::optional<QString>;
using OptInt = std::optional<qint64>;
using OptUInt = std::optional<quint64>;
using StringSet = QSet<QString>;
using OptStringSet = std::optional<QSet<QString>>;
using OptStringList = std::optional<QStringList>;
using StringMap = QHash<QString, QString>;
using StringIntMap = QHash<QString, qint64>;
using IntList = QList<qint64>;
using UrlList = QList<QUrl>;
using OptUrl = std::optional<QUrl>;
using Callback = std::function<void()>;
/// A drag of cards is leaving (true) or re-entering the canvas, at a screen point when known.
using DragOutCallback = std::function<void(bool, std::optional<QPointF>)>;
/// The shelf panel's drop zone near a screen point, in screen coordinates.
using DropZoneCallback = std::function<QRectF(QPointF)>;
using VolumeLookup = std::function<std::optional<QString>(const QString &)>;
/// The folder that receives copies of imported files; throws when it cannot be found.
using ImportDirectoryLookup = std::function<QString()>;
using CanvasViewPointer = QPointer<CanvasViewPort>;
using ObjectPointer = QPointer<QObject>;
using SessionWatcherPointer = std::shared_ptr<SessionWatcher>;
using TaskHandleMap = QHash<QString, TaskHandle>;
using OptReportedError = std::optional<ReportedError>;
using ReportedErrorMap = QHash<QString, ReportedError>;
using OptDatabaseStamp = std::optional<DatabaseStamp>;
using OptWatchPreparation = std::optional<WatchPreparation>;
using OptFileMoveOutcome = std::optional<FileMoveOutcome>;
using OptIgnoreOutcome = std::optional<IgnoreOutcome>;
using OptPendingAppDockOpenRequest = std::optional<PendingAppDockOpenRequest>;
using OptAppDockDragSession = std::optional<AppDockDragSession>;
using OptAppDockContentInputs = std::optional<AppDockContentInputs>;
using AppDockResolvedApplicationMap = QHash<QString, AppDockResolvedApplication>;
using AppDockSealStateMap = QHash<QString, AppDockSealState>;
using OptAgentContextDraft = std::optional<AgentContextDraft>;
using OptGroupEdit = std::optional<GroupEdit>;
using OptCommandBarPresentationRequest = std::optional<CommandBarPresentationRequest>;
using OptSelectionAtProduce = std::optional<SelectionAtProduce>;
using OptNlBlockTargetFlight = std::optional<NlBlockTargetFlight>;
using CanvasUndoEntryList = QList<CanvasUndoEntry>;
using OptCanvasUndoSnapshot = std::optional<CanvasUndoSnapshot>;
using LandedTimelineStepList = QList<LandedTimelineStep>;
using OptRevertFailure = std::optional<RevertFailure>;
using OptStackBrowsePresentation = std::optional<StackBrowsePresentation>;
using FileRefRecordList = QList<FileRefRecord>;
using AggregationSuggestionList = QList<AggregationSuggestion>;
using OptBuiltinQuotaRecoveryReason = std::optional<BuiltinQuotaRecoveryReason>;
using OptOrganizeProgress = std::optional<OrganizeProgress>;
using OptOrganizeProposal = std::optional<OrganizeProposal>;
using OptOrganizeScopeTarget = std::optional<OrganizeScopeTarget>;
using OptRenameProposal = std::optional<RenameProposal>;
using RenameResolvedMap = QHash<QString, RenameResolved>;
using OptRenameInput = std::optional<RenameInput>;
using GroupSummaryMembersMap = QHash<QString, QList<GroupSummaryMember>>;
using OptActiveSearchDecision = std::optional<ActiveSearchDecision>;
using OptNlSearchFlight = std::optional<NlSearchFlight>;
using OptDraft = std::optional<PlanBuilder::Draft>;
using ConflictPolicyMap = QHash<QString, PlanBuilder::ConflictPolicy>;
using OptRelationPrecheckNotices = std::optional<RelationPrecheckNotices>;
using OptApplyResultSummary = std::optional<ApplyResultSummary>;
using ApplyFailureList = QList<ApplyFailure>;
using ApplyCompletionList = QList<ApplyCompletion>;
using OptFSProbe = std::optional<PlanBuilder::FSProbe>;
using OptDirectoryMoveRequest = std::optional<DirectoryMoveRequest>;
using OptFlowMoveResolution = std::optional<GroupDestResolver::FlowMoveResolution>;
using OptSelectionMove = std::optional<SelectionMove>;
using OptSelectionMoveResolution = std::optional<SelectionMove::Resolution>;
using OptExecutionReport = std::optional<ApplyEngine::ExecutionReport>;
using OptIngestProgress = std::optional<IngestProgress>;

/// The initial value of `volumeUUIDForPath`: the volume identity of the file system holding the path.
std::optional<QString> defaultVolumeUUIDForPath(const QString &path);
/// The initial value of `externalImportDirectory`: the stored import folder, else "Zelvo Imports" in Documents.
QString defaultExternalImportDirectory();

} // namespace zelvo
