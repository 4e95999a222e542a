/*
 * Turns one audit log row into a step of the operation history. `project` first lets `descriptor`
 * decide from the event and the plan's kind whether the row makes a step, then parses the JSON
 * detail into counts, and finally words the label and summary through
 * OperationHistoryLocalization. The `rollback` flag found at the start decides both which JSON
 * members are read and how the summary is worded. An unreadable detail does not drop the row: the
 * step is kept without a result.
 */
#include "kit/history/landed_timeline_step.h"

#include "kit/database/audit_log_record.h"
#include "kit/history/operation_history_localization.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace zelvo {

namespace {

using Kind = LandedTimelineStep::Kind;

struct Descriptor
{
    Kind kind;
    bool rollback;
};

// Only the finishing events make a step, and only under a plan of a known kind. An undo plan has no rollback.
std::optional<Descriptor> descriptor(const QString &event, std::optional<PlanRecord::Kind> planKind)
{
    if (!planKind)
        return std::nullopt;
    // "retry_finished" occurs under all three kinds and "rollback_finished" under two, so the
    // event alone cannot name the step. An event that does not fit its plan's kind falls through
    // to the empty return.
    switch (*planKind) {
    case PlanRecord::Kind::Apply:
        if (event == u"apply_finished")
            return Descriptor{Kind::Apply, false};
        if (event == u"retry_finished")
            return Descriptor{Kind::RetryApply, false};
        if (event == u"rollback_finished")
            return Descriptor{Kind::RollbackApply, true};
        break;
    case PlanRecord::Kind::Undo:
        if (event == u"undo_finished")
            return Descriptor{Kind::Undo, false};
        if (event == u"retry_finished")
            return Descriptor{Kind::RetryUndo, false};
        break;
    case PlanRecord::Kind::Export:
        if (event == u"export_finished")
            return Descriptor{Kind::Export, false};
        if (event == u"retry_finished")
            return Descriptor{Kind::RetryExport, false};
        if (event == u"rollback_finished")
            return Descriptor{Kind::RollbackExport, true};
        break;
    }
    return std::nullopt;
}

// A count of the detail: a JSON integer that fits in 64 bits. Anything else makes the whole detail unreadable.
std::optional<qint64> integerMember(const nlohmann::json &object, const char *key)
{
    const auto found = object.find(key);
    if (found == object.end())
        return std::nullopt;
    // is_number_integer is also true for unsigned values, hence the exclusion. The parser stores 5
    // as unsigned and -5 as signed, so non-negative counts take the second branch, where the range
    // is checked before the cast.
    if (found->is_number_integer() && !found->is_number_unsigned())
        return found->get<std::int64_t>();
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(std::numeric_limits<qint64>::max()))
            return static_cast<qint64>(value);
    }
    return std::nullopt;
}

std::optional<nlohmann::json> parsedObject(const QString &detail)
{
    const QByteArray utf8 = detail.toUtf8();
    // The last argument turns exceptions off: malformed text comes back as a discarded value,
    // which is tested next along with valid JSON that is not an object.
    nlohmann::json value = nlohmann::json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

// Both members are required: {"reverted": 3, "revert_failed": 1} gives 3 completed, 1 failed, 0
// pending.
std::optional<LandedTimelineStep::Result> rollbackResult(const nlohmann::json &object)
{
    const auto reverted = integerMember(object, "reverted");
    const auto revertFailed = integerMember(object, "revert_failed");
    if (!reverted || !revertFailed)
        return std::nullopt;
    return LandedTimelineStep::Result{*reverted, *revertFailed, 0};
}

// Items the base run left unexecuted are added to the pending ones: done 5, failed 1, pending 2
// and not_executed_base 4 give 5, 1 and 6. The first three members are required.
std::optional<LandedTimelineStep::Result> executionResult(const nlohmann::json &object)
{
    const auto done = integerMember(object, "done");
    const auto failed = integerMember(object, "failed");
    const auto pending = integerMember(object, "pending");
    if (!done || !failed || !pending)
        return std::nullopt;

    // Absent and null both mean the plan had no items left unexecuted from its base run.
    qint64 notExecutedBase = 0;
    // Absence and null are sorted out here because integerMember returns nothing for a missing
    // member and a wrong type alike; only the wrong type may void the result.
    if (const auto found = object.find("not_executed_base"); found != object.end() && !found->is_null()) {
        const auto value = integerMember(object, "not_executed_base");
        if (!value)
            return std::nullopt;
        notExecutedBase = *value;
    }
    qint64 totalPending = 0;
    // Counts no run can produce must not wrap around into a plausible-looking figure.
    if (__builtin_add_overflow(*pending, notExecutedBase, &totalPending))
        return std::nullopt;
    return LandedTimelineStep::Result{*done, *failed, totalPending};
}

} // namespace

std::optional<LandedTimelineStep> LandedTimelineStep::project(const AuditLogRecord &audit,
                                                              std::optional<PlanRecord::Kind> planKind)
{
    if (!audit.id)
        return std::nullopt;
    const auto found = descriptor(audit.event, planKind);
    if (!found)
        return std::nullopt;

    // Taken once and passed on, so that label and summary are worded with the same context.
    const auto context = OperationHistoryLocalization::Context::current();
    LandedTimelineStep step;
    step.id = *audit.id;
    step.planId = audit.planId;
    step.kind = found->kind;
    step.label = OperationHistoryLocalization::label(found->kind, context);
    step.performedAt = audit.ts;

    // A row with no detail and one whose detail fails to parse both leave `result` empty, and the
    // summary below then says the result is unreadable.
    if (audit.detail) {
        if (const auto object = parsedObject(*audit.detail))
            step.result = found->rollback ? rollbackResult(*object) : executionResult(*object);
    }
    step.summary = step.result ? OperationHistoryLocalization::summary(*step.result, found->rollback, context)
                               : OperationHistoryLocalization::unreadableResult(context);
    return step;
}

} // namespace zelvo
