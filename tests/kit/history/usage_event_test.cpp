/*
 * Checks that a raw count is reduced to a coarse range and that a plan event keeps the kind, range
 * and outcome it was given.
 */
#include "kit/telemetry/usage_event.h"

#include <gtest/gtest.h>

#include <limits>

namespace zelvo {
namespace {

using Bucket = UsageEvent::CountBucket;

TEST(UsageEvent, DoneCountsFallIntoTheirBuckets)
{
    // Both sides of the boundaries are listed, such as 9 and 10 or 99 and 100. Negative counts go
    // to Zero, down to the lowest qint64.
    const std::pair<qint64, Bucket> cases[] = {
        {std::numeric_limits<qint64>::min(), Bucket::Zero},
        {-1, Bucket::Zero},
        {0, Bucket::Zero},
        {1, Bucket::OneToNine},
        {9, Bucket::OneToNine},
        {10, Bucket::TenToNinetyNine},
        {99, Bucket::TenToNinetyNine},
        {100, Bucket::HundredPlus},
        {std::numeric_limits<qint64>::max(), Bucket::HundredPlus},
    };
    for (const auto &[count, bucket] : cases)
        EXPECT_EQ(UsageEvent::bucketFor(count), bucket) << count;
}

TEST(UsageEvent, PlanExecutedCarriesItsParameters)
{
    const auto event =
        UsageEvent::planExecuted(UsageEvent::PlanKind::Export, Bucket::TenToNinetyNine, UsageEvent::PlanOutcome::Partial);
    // get_if returns null when the variant holds another alternative, so the assertion must
    // precede the reads.
    const auto *executed = std::get_if<UsageEvent::PlanExecuted>(&event.value);
    ASSERT_NE(executed, nullptr);
    EXPECT_EQ(executed->kind, UsageEvent::PlanKind::Export);
    EXPECT_EQ(executed->bucket, Bucket::TenToNinetyNine);
    EXPECT_EQ(executed->status, UsageEvent::PlanOutcome::Partial);
    EXPECT_NE(event, UsageEvent::spaceCreated());
}

} // namespace
} // namespace zelvo
