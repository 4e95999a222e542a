/*
 * Turns an executed plan's kind, status and item count into one usage event and records it.
 */
#include "kit/apply/apply_engine_private.h"

#include "kit/telemetry/usage_telemetry.h"

namespace zelvo {

void recordPlanExecuted(PlanRecord::Kind kind, int done, PlanRecord::Status status)
{
    UsageEvent::PlanKind planKind = UsageEvent::PlanKind::Apply;
    switch (kind) {
    case PlanRecord::Kind::Apply: planKind = UsageEvent::PlanKind::Apply; break;
    case PlanRecord::Kind::Undo: planKind = UsageEvent::PlanKind::Undo; break;
    case PlanRecord::Kind::Export: planKind = UsageEvent::PlanKind::Export; break;
    }
    // Stands unless a case below replaces it: a status without a case would be recorded as
    // Applying, just as a kind without one is recorded as Apply.
    UsageEvent::PlanOutcome outcome = UsageEvent::PlanOutcome::Applying;
    switch (status) {
    case PlanRecord::Status::Applying: outcome = UsageEvent::PlanOutcome::Applying; break;
    case PlanRecord::Status::Applied: outcome = UsageEvent::PlanOutcome::Applied; break;
    case PlanRecord::Status::Partial: outcome = UsageEvent::PlanOutcome::Partial; break;
    case PlanRecord::Status::RolledBack: outcome = UsageEvent::PlanOutcome::RolledBack; break;
    }
    // The exact count goes no further than this: the event gets only the bucket chosen for `done`.
    UsageTelemetry::record(UsageEvent::planExecuted(planKind, UsageEvent::bucketFor(done), outcome));
}

} // namespace zelvo
