/*
 * Checks how UsageTelemetry passes events on to the sink installed in it. The sink is shared
 * through static calls, so the fixture uninstalls it after each test to keep one test's sink out
 * of the next. CollectingSink copies what it receives under a mutex and can record one further
 * event from inside its own record(), which exercises re-entry.
 */
#include "kit/telemetry/usage_telemetry.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace zelvo {
namespace {

class CollectingSink final : public UsageEventSink
{
public:
    /// When set, the first event is followed by this one, recorded from inside the sink.
    std::optional<UsageEvent> echo;

    void record(const UsageEvent &event) override
    {
        std::optional<UsageEvent> inner;
        {
            std::lock_guard lock(m_mutex);
            m_events.push_back(event);
            // Taking the echo out empties it, so the nested record() finds none and the recursion
            // ends after one level.
            inner = std::exchange(echo, std::nullopt);
        }
        // Recorded after the lock is released: the nested call comes back into this sink, and
        // std::mutex cannot be locked twice by one thread.
        if (inner)
            UsageTelemetry::record(*inner);
    }
    std::vector<UsageEvent> events() const
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<UsageEvent> m_events;
};

class UsageTelemetryEntry : public ::testing::Test
{
protected:
    void TearDown() override { UsageTelemetry::install(nullptr); }
};

TEST_F(UsageTelemetryEntry, EventsWithoutASinkAreDroppedNotQueued)
{
    UsageTelemetry::install(nullptr);
    UsageTelemetry::record(UsageEvent::spaceCreated());
    auto sink = std::make_shared<CollectingSink>();
    UsageTelemetry::install(sink);
    // The event recorded before the sink was installed must not be delivered late.
    EXPECT_TRUE(sink->events().empty());
    UsageTelemetry::record(UsageEvent::appLaunched(UsageEvent::LaunchKind::Cold));
    EXPECT_EQ(sink->events(), std::vector<UsageEvent>{UsageEvent::appLaunched(UsageEvent::LaunchKind::Cold)});

    UsageTelemetry::install(nullptr);
    UsageTelemetry::record(UsageEvent::spaceCreated());
    EXPECT_EQ(sink->events().size(), 1u);
}

TEST_F(UsageTelemetryEntry, ASinkThatRecordsFromItsOwnRecordDoesNotDeadlock)
{
    auto sink = std::make_shared<CollectingSink>();
    sink->echo = UsageEvent::onboardingCompleted(UsageEvent::OnboardingAction::Skipped);
    UsageTelemetry::install(sink);
    UsageTelemetry::record(UsageEvent::spaceCreated());
    EXPECT_EQ(sink->events(),
              (std::vector<UsageEvent>{UsageEvent::spaceCreated(),
                                       UsageEvent::onboardingCompleted(UsageEvent::OnboardingAction::Skipped)}));
}

} // namespace
} // namespace zelvo
