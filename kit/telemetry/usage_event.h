#pragma once

#include <QtGlobal>

#include <QString>

#include <optional>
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

    // AI calls: one signal per finished call that was not cancelled.
    /// The feature an AI call served; `Unknown` for a call without a feature.
    enum class AIRequestKind { Understanding, Organize, Rename, Groupname, Relocate, Summary, Agent, Unknown };
    /// How an AI call ended.
    enum class RequestResult { Success, Failure };

    /// "ai_request_completed": an AI call has finished.
    struct AIRequestCompleted
    {
        AIRequestKind kind = AIRequestKind::Unknown;
        RequestResult result = RequestResult::Success;

        friend bool operator==(const AIRequestCompleted &, const AIRequestCompleted &) = default;
    };

    using Value = std::variant<SpaceCreated, PlanExecuted, AIRequestCompleted>;

    Value value;

    static UsageEvent spaceCreated() { return UsageEvent{SpaceCreated{}}; }
    static UsageEvent planExecuted(PlanKind kind, CountBucket bucket, PlanOutcome status)
    {
        return UsageEvent{PlanExecuted{kind, bucket, status}};
    }

    static UsageEvent aiRequestCompleted(AIRequestKind kind, RequestResult result)
    {
        return UsageEvent{AIRequestCompleted{kind, result}};
    }

    /// The case name of a kind ("understanding", …, "unknown").
    static QString aiRequestKindRawValue(AIRequestKind kind)
    {
        static const char *const names[] = {"understanding", "organize", "rename", "groupname",
                                            "relocate",      "summary",  "agent",  "unknown"};
        return QString::fromLatin1(names[static_cast<int>(kind)]);
    }
    /// The kind whose case name is exactly `text`; none for any other text.
    static std::optional<AIRequestKind> aiRequestKindFromRawValue(QStringView text)
    {
        for (int index = 0; index <= static_cast<int>(AIRequestKind::Unknown); ++index) {
            const auto kind = static_cast<AIRequestKind>(index);
            if (text == aiRequestKindRawValue(kind))
                return kind;
        }
        return std::nullopt;
    }
    static QString requestResultRawValue(RequestResult result)
    {
        return result == RequestResult::Success ? QStringLiteral("success") : QStringLiteral("failure");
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
