#pragma once

// The types of the audit controller's fields, each named by one token so that its field table can list them.

#include "kit/coordinator/core/audit_outcome_records.h"
#include "kit/coordinator/core/selection_move.h"
#include "kit/coordinator/session_coordinator_field_types.h"
#include "kit/database/plan_record.h"
#include "kit/fileref/file_ref_drift_reconciler.h"
#include "kit/plan/group_dest_resolver.h"
#include "kit/planner/plan_builder.h"
#include "kit/relations/relation_precheck.h"

#include <QHash>
#include <QList>

#include <optional>
#include <vector>

namespace zelvo {

using OptDirectoryMoveRequest = std::optional<DirectoryMoveRequest>;
using OptFlowMoveResolution = std::optional<GroupDestResolver::FlowMoveResolution>;
using OptSelectionMoveResolution = std::optional<SelectionMove::Resolution>;
using OptPlanDraft = std::optional<PlanBuilder::Draft>;
using OptFSProbe = std::optional<PlanBuilder::FSProbe>;
using ConflictPolicyMap = QHash<QString, PlanBuilder::ConflictPolicy>;
using OptRelationNotices = std::optional<RelationPrecheck::Notices>;
using ApplyFailureList = QList<ApplyFailure>;
using ApplyCompletionList = QList<ApplyCompletion>;
using PlanRecordStack = std::vector<PlanRecord>;

} // namespace zelvo
