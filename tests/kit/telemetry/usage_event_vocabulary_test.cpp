/*
 * Checks the closed vocabulary of usage events: which signal names exist, which parameters each
 * carries and which texts those may hold. The tests build events through the static factories,
 * read them back through signalName() and parameters(), and compare them with literal tables
 * written out here, so a changed text fails even where the type still agrees with itself. The enum
 * conversions are tested in both directions, and counts are tested at the edges of their buckets.
 * The tests share no state and can run in any order.
 */
#include "kit/telemetry/usage_event.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace zelvo {
namespace {

using Event = UsageEvent;
using Parameters = QMap<QString, QString>;

// The parameter maps are compared whole, so a missing, renamed or additional parameter fails just
// as a wrong value does. The table samples the kinds; the full product of values is walked in the
// next test.
TEST(UsageEventVocabulary, EachKindHasItsSignalNameAndExactlyItsParameters)
{
    struct Case
    {
        Event event;
        const char *name;
        Parameters parameters;
    };
    // Undo with OneToNine and Applying, for example, must give the three texts "undo", "1-9" and
    // "applying" under "kind", "bucket" and "status".
    const Case cases[] = {
        {Event::appLaunched(Event::LaunchKind::Cold), "app_launched", {{"launch", "cold"}}},
        {Event::appLaunched(Event::LaunchKind::Warm), "app_launched", {{"launch", "warm"}}},
        {Event::onboardingCompleted(Event::OnboardingAction::Started), "onboarding_completed", {{"action", "started"}}},
        {Event::onboardingCompleted(Event::OnboardingAction::Skipped), "onboarding_completed", {{"action", "skipped"}}},
        {Event::planExecuted(Event::PlanKind::Export, Event::CountBucket::HundredPlus, Event::PlanOutcome::RolledBack),
         "plan_executed",
         {{"kind", "export"}, {"bucket", "100+"}, {"status", "rolled_back"}}},
        {Event::planExecuted(Event::PlanKind::Undo, Event::CountBucket::OneToNine, Event::PlanOutcome::Applying),
         "plan_executed",
         {{"kind", "undo"}, {"bucket", "1-9"}, {"status", "applying"}}},
        {Event::aiRequestCompleted(Event::AIRequestKind::Groupname, Event::RequestResult::Failure),
         "ai_request_completed",
         {{"kind", "groupname"}, {"result", "failure"}}},
        {Event::spaceCreated(), "space_created", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.event.signalName(), QString::fromLatin1(c.name));
        EXPECT_EQ(c.event.parameters(), c.parameters);
        // A signal that can be built but is absent from the list would fail here.
        EXPECT_TRUE(Event::allSignalNames().contains(c.event.signalName()));
    }
}

// Builds the full product of the enum values and checks each event against the allowed texts. A
// new enum case has to be added to the vocabulary and to the expected count below.
TEST(UsageEventVocabulary, EveryEventCarriesOnlyValuesOfItsClosedVocabulary)
{
    // Every event the type can build, and the only texts each parameter may carry.
    std::vector<Event> events{Event::spaceCreated()};
    for (auto launch : {Event::LaunchKind::Cold, Event::LaunchKind::Warm})
        events.push_back(Event::appLaunched(launch));
    for (auto action : {Event::OnboardingAction::Started, Event::OnboardingAction::Skipped})
        events.push_back(Event::onboardingCompleted(action));
    // The inner loop counts from 0 up to Applying, so it relies on the outcomes being numbered
    // without gaps and on Applying being the last. An outcome declared after it would not be
    // visited.
    for (auto kind : {Event::PlanKind::Apply, Event::PlanKind::Undo, Event::PlanKind::Export})
        for (Event::CountBucket bucket : Event::allCountBuckets)
            for (int status = 0; status <= static_cast<int>(Event::PlanOutcome::Applying); ++status)
                events.push_back(Event::planExecuted(kind, bucket, static_cast<Event::PlanOutcome>(status)));
    // Unknown serves as the upper bound in the same way: a request kind declared after it would be
    // left out of the walk.
    for (int kind = 0; kind <= static_cast<int>(Event::AIRequestKind::Unknown); ++kind)
        for (auto result : {Event::RequestResult::Success, Event::RequestResult::Failure})
            events.push_back(Event::aiRequestCompleted(static_cast<Event::AIRequestKind>(kind), result));

    const QMap<QString, QMap<QString, QStringList>> vocabulary = {
        {"app_launched", {{"launch", {"cold", "warm"}}}},
        {"onboarding_completed", {{"action", {"started", "skipped"}}}},
        {"plan_executed",
         {{"kind", {"apply", "undo", "export"}},
          {"bucket", {"0", "1-9", "10-99", "100+"}},
          {"status", {"applied", "partial", "rolled_back", "applying"}}}},
        {"ai_request_completed",
         {{"kind", {"understanding", "organize", "rename", "groupname", "relocate", "summary", "agent", "unknown"}},
          {"result", {"success", "failure"}}}},
        {"space_created", {}},
    };
    // One space event, 2 launches, 2 onboarding actions, 3 kinds by 4 buckets by 4 outcomes (48)
    // and 8 request kinds by 2 results (16): 69 in all. A bucket or outcome added inside the
    // loops' range changes the product and fails here.
    EXPECT_EQ(events.size(), 1u + 2 + 2 + 3 * 4 * 4 + 8 * 2);
    for (const Event &event : events) {
        SCOPED_TRACE(event.signalName().toStdString());
        // Asserted rather than expected: value() would answer an empty map for an unknown name,
        // and the checks after it would then report misleading differences.
        ASSERT_TRUE(vocabulary.contains(event.signalName()));
        const QMap<QString, QStringList> allowed = vocabulary.value(event.signalName());
        const Parameters parameters = event.parameters();
        // QMap hands out its keys sorted, so the order in which the table lists the parameters
        // does not matter.
        EXPECT_EQ(parameters.keys(), allowed.keys());
        for (auto it = parameters.begin(); it != parameters.end(); ++it)
            EXPECT_TRUE(allowed.value(it.key()).contains(it.value())) << it.key().toStdString();
    }
}

// The lists are compared in order, so a reordering fails although the set of names stays the same.
TEST(UsageEventVocabulary, SignalNamesAreListedWithSpaceCreatedThird)
{
    EXPECT_EQ(Event::allSignalNames(), (QStringList{"app_launched", "onboarding_completed", "space_created",
                                                    "plan_executed", "ai_request_completed"}));
}

// The readers answer an optional. An optional without a value is unequal to any enum value, so an
// unreadable raw text fails the round trip too.
TEST(UsageEventVocabulary, RawValuesRoundTripAndOnlyExactTextsAreAccepted)
{
    // Every case's raw value reads back as that case.
    for (auto kind : {Event::LaunchKind::Cold, Event::LaunchKind::Warm})
        EXPECT_EQ(Event::launchKindFromRawValue(Event::launchKindRawValue(kind)), kind);
    for (auto action : {Event::OnboardingAction::Started, Event::OnboardingAction::Skipped})
        EXPECT_EQ(Event::onboardingActionFromRawValue(Event::onboardingActionRawValue(action)), action);
    for (auto kind : {Event::PlanKind::Apply, Event::PlanKind::Undo, Event::PlanKind::Export})
        EXPECT_EQ(Event::planKindFromRawValue(Event::planKindRawValue(kind)), kind);
    for (int index = 0; index <= static_cast<int>(Event::PlanOutcome::Applying); ++index) {
        const auto outcome = static_cast<Event::PlanOutcome>(index);
        EXPECT_EQ(Event::planOutcomeFromRawValue(Event::planOutcomeRawValue(outcome)), outcome);
    }
    for (int index = 0; index <= static_cast<int>(Event::AIRequestKind::Unknown); ++index) {
        const auto kind = static_cast<Event::AIRequestKind>(index);
        EXPECT_EQ(Event::aiRequestKindFromRawValue(Event::aiRequestKindRawValue(kind)), kind);
    }
    for (auto result : {Event::RequestResult::Success, Event::RequestResult::Failure})
        EXPECT_EQ(Event::requestResultFromRawValue(Event::requestResultRawValue(result)), result);

    // Fixed texts beside the round trips: if writer and reader changed to the same new spelling,
    // the loops above would still pass and these two lines would not.
    EXPECT_EQ(Event::planOutcomeFromRawValue(u"rolled_back"), Event::PlanOutcome::RolledBack);
    EXPECT_EQ(Event::aiRequestKindFromRawValue(u"groupname"), Event::AIRequestKind::Groupname);
    // Each reader is called while the table is built, and only whether it gave a value is kept.
    // The texts are near misses: camel case for snake case, a capital letter, a trailing space,
    // and a range that is no bucket.
    const struct
    {
        const char *label;
        bool accepted;
    } refused[] = {
        {"rolledBack", Event::planOutcomeFromRawValue(u"rolledBack").has_value()},
        {"groupName", Event::aiRequestKindFromRawValue(u"groupName").has_value()},
        {"Agent", Event::aiRequestKindFromRawValue(u"Agent").has_value()},
        {"Cold", Event::launchKindFromRawValue(u"Cold").has_value()},
        {"skipped ", Event::onboardingActionFromRawValue(u"skipped ").has_value()},
        {"empty", Event::requestResultFromRawValue(u"").has_value()},
        {"1-99", Event::countBucketFromRawValue(u"1-99").has_value()},
    };
    for (const auto &c : refused)
        EXPECT_FALSE(c.accepted) << c.label;
}

// Ties the order of allCountBuckets to the raw texts, then checks which bucket a count falls into.
TEST(UsageEventVocabulary, CountBucketsListInOrderWithTheirRawValues)
{
    QStringList raw;
    for (Event::CountBucket bucket : Event::allCountBuckets)
        raw << Event::countBucketRawValue(bucket);
    EXPECT_EQ(raw, (QStringList{"0", "1-9", "10-99", "100+"}));
    // Both sides of each boundary are listed: 9 and 10, 99 and 100. A negative count falls into
    // "0", and the largest qint64 still lands in the open-ended "100+".
    const std::pair<qint64, const char *> counts[] = {
        {0, "0"},    {-1, "0"},      {1, "1-9"},  {9, "1-9"}, {10, "10-99"},
        {99, "10-99"}, {100, "100+"}, {std::numeric_limits<qint64>::max(), "100+"},
    };
    for (const auto &[count, bucket] : counts)
        EXPECT_EQ(Event::countBucketRawValue(Event::bucketFor(count)), QString::fromLatin1(bucket)) << count;
}

// The pair a and b differs in the bucket alone, so equality has to look at each parameter and not
// only at the kind of event.
TEST(UsageEventVocabulary, EventsAreEqualOnlyWithTheSameKindAndValues)
{
    const auto a = Event::planExecuted(Event::PlanKind::Apply, Event::CountBucket::Zero, Event::PlanOutcome::Applied);
    const auto b =
        Event::planExecuted(Event::PlanKind::Apply, Event::CountBucket::OneToNine, Event::PlanOutcome::Applied);
    EXPECT_NE(a, b);
    EXPECT_EQ(a, Event::planExecuted(Event::PlanKind::Apply, Event::CountBucket::Zero, Event::PlanOutcome::Applied));
    EXPECT_NE(Event::appLaunched(Event::LaunchKind::Cold), Event::appLaunched(Event::LaunchKind::Warm));
    EXPECT_NE(Event::onboardingCompleted(Event::OnboardingAction::Started), Event::spaceCreated());
}

} // namespace
} // namespace zelvo
