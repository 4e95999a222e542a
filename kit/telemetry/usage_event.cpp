/*
 * Turns a typed usage event into a signal name and a map of string parameters. Two visitors over
 * the variant in `value` choose both by the event's type, and the parameter visitor takes its
 * texts from the public raw-value functions. Those functions and their parsing counterparts read
 * the same tables, in which an enumerator's number is the index of its text.
 */
#include "kit/telemetry/usage_event.h"


namespace zelvo {

namespace {

// The raw values of one parameter enumeration, indexed by its cases in order.
template<typename Enum, std::size_t Count>
QString usageEventRawValue(const char *const (&names)[Count], Enum value)
{
    // The enumeration has to number its cases from zero without gaps, in table order. Callers must
    // pass a declared case, since the assertion below is the sole bounds check and exists just in
    // builds that keep assertions.
    const auto index = static_cast<std::size_t>(value);
    Q_ASSERT(index < Count);
    return QString::fromLatin1(names[index]);
}

// Compares exactly and with case: in the launch table "warm" gives index 1, while "Warm" or an
// empty text gives none. `Enum` appears only in the return type, so callers have to name it;
// `Count` is deduced from the table.
template<typename Enum, std::size_t Count>
std::optional<Enum> usageEventFromRawValue(const char *const (&names)[Count], QStringView text)
{
    for (std::size_t index = 0; index < Count; ++index) {
        if (text == QLatin1String(names[index]))
            return static_cast<Enum>(index);
    }
    return std::nullopt;
}

// Order matters in this table and the ones below. Moving or inserting a text without the same
// change to its enumeration still compiles, but events would then carry the wrong text.
const char *const usageEventLaunchKinds[] = {"cold", "warm"};
const char *const usageEventOnboardingActions[] = {"started", "skipped"};
const char *const usageEventPlanKinds[] = {"apply", "undo", "export"};
const char *const usageEventPlanOutcomes[] = {"applied", "partial", "rolled_back", "applying"};
const char *const usageEventRequestKinds[] = {"understanding", "organize", "rename",  "groupname",
                                              "relocate",      "summary",  "agent",   "unknown"};
const char *const usageEventRequestResults[] = {"success", "failure"};
// The labels adjoin without overlapping: 9 falls under "1-9", 10 under "10-99" and 100 under
// "100+".
const char *const usageEventCountBuckets[] = {"0", "1-9", "10-99", "100+"};

// `std::visit` needs a call operator that accepts each alternative of the variant, so an event
// type added there without one here does not compile. The same holds for the parameter visitor.
struct UsageEventNameVisitor
{
    QString operator()(const UsageEvent::AppLaunched &) const { return QStringLiteral("app_launched"); }
    QString operator()(const UsageEvent::OnboardingCompleted &) const { return QStringLiteral("onboarding_completed"); }
    QString operator()(const UsageEvent::PlanExecuted &) const { return QStringLiteral("plan_executed"); }
    QString operator()(const UsageEvent::AIRequestCompleted &) const { return QStringLiteral("ai_request_completed"); }
    QString operator()(const UsageEvent::SpaceCreated &) const { return QStringLiteral("space_created"); }
};

struct UsageEventParametersVisitor
{
    QMap<QString, QString> operator()(const UsageEvent::AppLaunched &event) const
    {
        return {{QStringLiteral("launch"), UsageEvent::launchKindRawValue(event.launch)}};
    }
    QMap<QString, QString> operator()(const UsageEvent::OnboardingCompleted &event) const
    {
        return {{QStringLiteral("action"), UsageEvent::onboardingActionRawValue(event.action)}};
    }
    QMap<QString, QString> operator()(const UsageEvent::PlanExecuted &event) const
    {
        // `QMap` orders by key, so iterating the result gives bucket, kind, status, whatever the
        // order written here.
        return {{QStringLiteral("kind"), UsageEvent::planKindRawValue(event.kind)},
                {QStringLiteral("bucket"), UsageEvent::countBucketRawValue(event.bucket)},
                {QStringLiteral("status"), UsageEvent::planOutcomeRawValue(event.status)}};
    }
    QMap<QString, QString> operator()(const UsageEvent::AIRequestCompleted &event) const
    {
        // The key "kind" also occurs in plan events with a different set of texts, so its value
        // has meaning only together with the signal name.
        return {{QStringLiteral("kind"), UsageEvent::aiRequestKindRawValue(event.kind)},
                {QStringLiteral("result"), UsageEvent::requestResultRawValue(event.result)}};
    }
    QMap<QString, QString> operator()(const UsageEvent::SpaceCreated &) const { return {}; }
};

} // namespace

QString UsageEvent::signalName() const
{
    return std::visit(UsageEventNameVisitor{}, value);
}

QMap<QString, QString> UsageEvent::parameters() const
{
    return std::visit(UsageEventParametersVisitor{}, value);
}

// Written out by hand rather than derived from the name visitor, so the compiler does not notice a
// missing entry: a new event's name has to be added in both places.
QStringList UsageEvent::allSignalNames()
{
    return {QStringLiteral("app_launched"), QStringLiteral("onboarding_completed"), QStringLiteral("space_created"),
            QStringLiteral("plan_executed"), QStringLiteral("ai_request_completed")};
}

// From here on, each pair of functions ties one enumeration to one table. No table repeats a text,
// so the two directions undo each other: the plan kind at index 1 gives "undo", and "undo" gives
// that kind back.
QString UsageEvent::launchKindRawValue(LaunchKind kind)
{
    return usageEventRawValue(usageEventLaunchKinds, kind);
}

std::optional<UsageEvent::LaunchKind> UsageEvent::launchKindFromRawValue(QStringView text)
{
    return usageEventFromRawValue<LaunchKind>(usageEventLaunchKinds, text);
}

QString UsageEvent::onboardingActionRawValue(OnboardingAction action)
{
    return usageEventRawValue(usageEventOnboardingActions, action);
}

std::optional<UsageEvent::OnboardingAction> UsageEvent::onboardingActionFromRawValue(QStringView text)
{
    return usageEventFromRawValue<OnboardingAction>(usageEventOnboardingActions, text);
}

QString UsageEvent::planKindRawValue(PlanKind kind)
{
    return usageEventRawValue(usageEventPlanKinds, kind);
}

std::optional<UsageEvent::PlanKind> UsageEvent::planKindFromRawValue(QStringView text)
{
    return usageEventFromRawValue<PlanKind>(usageEventPlanKinds, text);
}

QString UsageEvent::planOutcomeRawValue(PlanOutcome outcome)
{
    return usageEventRawValue(usageEventPlanOutcomes, outcome);
}

std::optional<UsageEvent::PlanOutcome> UsageEvent::planOutcomeFromRawValue(QStringView text)
{
    return usageEventFromRawValue<PlanOutcome>(usageEventPlanOutcomes, text);
}

QString UsageEvent::aiRequestKindRawValue(AIRequestKind kind)
{
    return usageEventRawValue(usageEventRequestKinds, kind);
}

// A text outside the table gives none, not the case whose text is "unknown"; a caller that wants
// that case as a fallback has to choose it itself.
std::optional<UsageEvent::AIRequestKind> UsageEvent::aiRequestKindFromRawValue(QStringView text)
{
    return usageEventFromRawValue<AIRequestKind>(usageEventRequestKinds, text);
}

QString UsageEvent::requestResultRawValue(RequestResult result)
{
    return usageEventRawValue(usageEventRequestResults, result);
}

std::optional<UsageEvent::RequestResult> UsageEvent::requestResultFromRawValue(QStringView text)
{
    return usageEventFromRawValue<RequestResult>(usageEventRequestResults, text);
}

// Takes a bucket already chosen, not a count; sorting a number into its range is left to whoever
// builds the event.
QString UsageEvent::countBucketRawValue(CountBucket bucket)
{
    return usageEventRawValue(usageEventCountBuckets, bucket);
}

std::optional<UsageEvent::CountBucket> UsageEvent::countBucketFromRawValue(QStringView text)
{
    return usageEventFromRawValue<CountBucket>(usageEventCountBuckets, text);
}

} // namespace zelvo
