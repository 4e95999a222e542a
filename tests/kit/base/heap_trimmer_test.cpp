#include "kit/base/heap_trimmer.h"

#include "kit/base/named_pools.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zelvo {
namespace {

using namespace std::chrono_literals;

/// Counts the trims and the threads they ran on.
struct TrimRecord
{
    std::mutex mutex;
    std::vector<std::thread::id> threads;

    HeapTrimmer::Trim trim()
    {
        return [this] {
            std::lock_guard lock(mutex);
            threads.push_back(std::this_thread::get_id());
        };
    }
    size_t count()
    {
        NamedPools::drain();
        std::lock_guard lock(mutex);
        return threads.size();
    }
};

// Requests in a burst (a space left, then another within the delay) come to one trim, made the delay after the last
// request and never on the requesting thread; a request after that trim asks for another.
TEST(HeapTrimmerTest, ABurstOfRequestsComesToOneTrimOnAWorkerAfterTheLastRequest)
{
    const auto clock = std::make_shared<ManualClock>();
    TrimRecord record;
    HeapTrimmer trimmer(clock, 5000ms, record.trim());
    trimmer.requestSoon();
    clock->advance(4000ms);
    trimmer.requestSoon();
    clock->advance(4000ms);
    EXPECT_EQ(record.count(), 0u) << "the second request put the trim off";
    EXPECT_TRUE(trimmer.isPending());
    clock->advance(1000ms);
    ASSERT_EQ(record.count(), 1u);
    EXPECT_NE(record.threads[0], std::this_thread::get_id());
    EXPECT_FALSE(trimmer.isPending());
    clock->advance(60000ms);
    EXPECT_EQ(record.count(), 1u);

    trimmer.requestSoon();
    clock->advance(5000ms);
    EXPECT_EQ(record.count(), 2u);
}

TEST(HeapTrimmerTest, ATrimStillWaitingGoesWithItsTrimmer)
{
    const auto clock = std::make_shared<ManualClock>();
    TrimRecord record;
    {
        HeapTrimmer trimmer(clock, 5000ms, record.trim());
        trimmer.requestSoon();
    }
    EXPECT_EQ(clock->pendingCount(), 0);
    clock->advance(10000ms);
    EXPECT_EQ(record.count(), 0u);
}

} // namespace
} // namespace zelvo
