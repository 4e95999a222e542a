#pragma once

#include <QtGlobal>

#include <variant>

namespace zelvo {

/// One usage signal. Each kind of signal is a small struct of the variant, carrying its own parameters.
struct UsageEvent
{
    /// The kind of plan that ran.
    enum class PlanKind { Apply, Undo, Export };
    /// The number of items a run completed, coarsened so that no exact count leaves the machine.
    enum class CountBucket { Zero, OneToNine, TenToNinetyNine, HundredPlus };
    /// The plan's status when its run ended.
    enum class PlanOutcome { Applied, Partial, RolledBack, Applying };
    /// How the user left the first-run welcome card.
    enum class OnboardingAction { Started, Skipped };

    /// A space has been created and committed to the database. No parameters.
    struct SpaceCreated
    {
        friend bool operator==(const SpaceCreated &, const SpaceCreated &) = default;
    };

    /// A first run of a plan has finished (retries and rollbacks are not reported).
    struct PlanExecuted
    {
        PlanKind kind = PlanKind::Apply;
        CountBucket bucket = CountBucket::Zero;
        PlanOutcome status = PlanOutcome::Applying;

        friend bool operator==(const PlanExecuted &, const PlanExecuted &) = default;
    };

    using Value = std::variant<SpaceCreated, PlanExecuted>;

    Value value;

    static UsageEvent spaceCreated() { return UsageEvent{SpaceCreated{}}; }
    static UsageEvent planExecuted(PlanKind kind, CountBucket bucket, PlanOutcome status)
    {
        return UsageEvent{PlanExecuted{kind, bucket, status}};
    }

    /// The bucket of a done count; a count below zero counts as zero.
    static CountBucket bucketFor(qint64 doneCount)
    {
        if (doneCount <= 0)
            return CountBucket::Zero;
        if (doneCount < 10)
            return CountBucket::OneToNine;
        if (doneCount < 100)
            return CountBucket::TenToNinetyNine;
        return CountBucket::HundredPlus;
    }

    friend bool operator==(const UsageEvent &, const UsageEvent &) = default;
};

} // namespace zelvo
