#pragma once

#include "kit/database/plan_record.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zelvo {

struct AuditLogRecord;

/// A plan run that changed files, as the operation history shows it: one finishing row of the audit log
/// ("apply_finished", "retry_finished", …) read back with its counts. Identified by `id`; equality compares every
/// field.
struct LandedTimelineStep
{
    /// What the row records. The plan's kind decides what a "retry_finished" or "rollback_finished" means.
    enum class Kind { Apply, Export, Undo, RetryApply, RetryExport, RetryUndo, RollbackApply, RollbackExport };

    /// The counts of the run. For a rollback `completed` counts the reverted items and `pending` is 0.
    struct Result
    {
        qint64 completed = 0;
        qint64 failed = 0;
        qint64 pending = 0;

        friend bool operator==(const Result &, const Result &) = default;
    };

    /// The audit row's identifier.
    qint64 id = 0;
    std::optional<QString> planId;
    Kind kind = Kind::Apply;
    /// The localized label of the kind.
    QString label;
    /// Absent when the row's detail cannot be read.
    std::optional<Result> result;
    /// One line of counts, or the localized text for an unreadable result.
    QString summary;
    /// The row's timestamp.
    QDateTime performedAt;

    /// The history step of an audit row, or nothing when the row is not a finishing event of a plan of a known
    /// kind, or has no identifier yet. `planKind` is the kind of the row's plan, absent when there is none.
    /// Texts come from the current localization.
    static std::optional<LandedTimelineStep> project(const AuditLogRecord &audit,
                                                     std::optional<PlanRecord::Kind> planKind);

    friend bool operator==(const LandedTimelineStep &, const LandedTimelineStep &) = default;
};

} // namespace zelvo
