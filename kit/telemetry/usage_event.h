#pragma once

#include <QtGlobal>

#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <variant>

namespace zelvo {

/// One usage signal: the whole vocabulary of usage statistics the application can report. Each kind of signal is a
/// small struct of the variant carrying its own parameters, each of them one of a closed set of raw values, so that
/// no name, path, text or exact number can leave the machine this way.
struct UsageEvent
{
    /// How the application was started.
    enum class LaunchKind { Cold, Warm };
    /// How the user left the first-run welcome card.
    enum class OnboardingAction { Started, Skipped };
    /// The kind of plan that ran.
    enum class PlanKind { Apply, Undo, Export };
    /// The plan's status when its run ended.
    enum class PlanOutcome { Applied, Partial, RolledBack, Applying };
    /// The feature an AI call served; `Unknown` for a call without a feature.
    enum class AIRequestKind { Understanding, Organize, Rename, Groupname, Relocate, Summary, Agent, Unknown };
    /// How an AI call ended.
    enum class RequestResult { Success, Failure };
    /// The number of items a run completed, coarsened so that no exact count leaves the machine.
    enum class CountBucket { Zero, OneToNine, TenToNinetyNine, HundredPlus };

    /// "app_launched": the application has finished launching.
    struct AppLaunched
    {
        LaunchKind launch = LaunchKind::Cold;

        friend bool operator==(const AppLaunched &, const AppLaunched &) = default;
    };

    /// "onboarding_completed": the first-run consent prompt was answered after the welcome card.
    struct OnboardingCompleted
    {
        OnboardingAction action = OnboardingAction::Started;

        friend bool operator==(const OnboardingCompleted &, const OnboardingCompleted &) = default;
    };

    /// "plan_executed": a first run of a plan has finished (retries and rollbacks are not reported).
    struct PlanExecuted
    {
        PlanKind kind = PlanKind::Apply;
        CountBucket bucket = CountBucket::Zero;
        PlanOutcome status = PlanOutcome::Applying;

        friend bool operator==(const PlanExecuted &, const PlanExecuted &) = default;
    };

    /// "ai_request_completed": an AI call has finished.
    struct AIRequestCompleted
    {
        AIRequestKind kind = AIRequestKind::Unknown;
        RequestResult result = RequestResult::Success;

        friend bool operator==(const AIRequestCompleted &, const AIRequestCompleted &) = default;
    };

    /// "space_created": a space has been created and committed to the database. No parameters.
    struct SpaceCreated
    {
        friend bool operator==(const SpaceCreated &, const SpaceCreated &) = default;
    };

    using Value = std::variant<AppLaunched, OnboardingCompleted, PlanExecuted, AIRequestCompleted, SpaceCreated>;

    Value value;

    static UsageEvent appLaunched(LaunchKind launch) { return UsageEvent{AppLaunched{launch}}; }
    static UsageEvent onboardingCompleted(OnboardingAction action) { return UsageEvent{OnboardingCompleted{action}}; }
    static UsageEvent planExecuted(PlanKind kind, CountBucket bucket, PlanOutcome status)
    {
        return UsageEvent{PlanExecuted{kind, bucket, status}};
    }
    static UsageEvent aiRequestCompleted(AIRequestKind kind, RequestResult result)
    {
        return UsageEvent{AIRequestCompleted{kind, result}};
    }
    static UsageEvent spaceCreated() { return UsageEvent{SpaceCreated{}}; }

    /// The signal name of the event's kind ("app_launched", …).
    QString signalName() const;
    /// The event's parameters by name, built anew at each call: exactly the keys of its kind, none for a space.
    QMap<QString, QString> parameters() const;

    /// Every signal name, in the order the analytics side lists them (not the order of the kinds).
    static QStringList allSignalNames();

    // Raw values of the parameters, and the value whose raw value is exactly the given text (case-sensitive;
    // none for any other text).
    static QString launchKindRawValue(LaunchKind kind);
    static std::optional<LaunchKind> launchKindFromRawValue(QStringView text);
    static QString onboardingActionRawValue(OnboardingAction action);
    static std::optional<OnboardingAction> onboardingActionFromRawValue(QStringView text);
    static QString planKindRawValue(PlanKind kind);
    static std::optional<PlanKind> planKindFromRawValue(QStringView text);
    static QString planOutcomeRawValue(PlanOutcome outcome);
    static std::optional<PlanOutcome> planOutcomeFromRawValue(QStringView text);
    /// The case name of a kind ("understanding", …, "unknown").
    static QString aiRequestKindRawValue(AIRequestKind kind);
    static std::optional<AIRequestKind> aiRequestKindFromRawValue(QStringView text);
    static QString requestResultRawValue(RequestResult result);
    static std::optional<RequestResult> requestResultFromRawValue(QStringView text);
    /// "0", "1-9", "10-99" or "100+".
    static QString countBucketRawValue(CountBucket bucket);
    static std::optional<CountBucket> countBucketFromRawValue(QStringView text);

    /// The buckets in ascending order.
    static constexpr std::array<CountBucket, 4> allCountBuckets{CountBucket::Zero, CountBucket::OneToNine,
                                                                CountBucket::TenToNinetyNine, CountBucket::HundredPlus};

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
