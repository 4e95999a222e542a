#include "kit/base/chunked_work.h"
#include "kit/base/log.h"
#include "tests/kit/base/log_capture.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <vector>

namespace zelvo {
namespace {

TEST(ChunkedWork, EveryItemIsWorkedOnceWhateverTheSizes)
{
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    const struct
    {
        std::size_t count;
        std::size_t chunk;
        int threads;
    } cases[] = {{0, 4, 4}, {1, 4, 4}, {7, 1, 4}, {255, 256, 4}, {257, 256, 4}, {1000, 16, 4}, {1000, 16, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.count);
        std::vector<std::atomic<int>> visits(c.count);
        ChunkedWork::run(pool, c.count, c.chunk, c.threads, [&](std::size_t begin, std::size_t end) {
            ASSERT_LE(end - begin, c.chunk);
            for (std::size_t i = begin; i < end; ++i)
                ++visits[i];
        });
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(visits[i].load(), 1) << i;
    }
}

TEST(ChunkedWork, TheLowestFailingRangeIsThrownAfterTheOthersRan)
{
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    const test::LogCapture log(lcChunkedWork());
    std::atomic<int> worked{0};
    try {
        ChunkedWork::run(pool, 95, 10, 4, [&](std::size_t begin, std::size_t) {
            ++worked;
            if (begin == 90 || begin == 30)
                throw std::runtime_error(std::to_string(begin));
        });
        FAIL() << "nothing thrown";
    } catch (const std::runtime_error &error) {
        EXPECT_STREQ(error.what(), "30");
    }
    EXPECT_EQ(worked.load(), 10);
    // Both failures are noted once, where they were caught: the one not thrown is not lost without a trace.
    QStringList lines = log.lines();
    lines.sort();
    EXPECT_EQ(lines, QStringList({QStringLiteral("[ChunkedWork] items [30, 40) failed: 30"),
                                  QStringLiteral("[ChunkedWork] items [90, 95) failed: 90")}));
}

// A pool with no idle thread (here: its only thread waits for the work to end) leaves all the work to the caller,
// which must not wait for that thread.
TEST(ChunkedWork, ABusyPoolLeavesTheWorkToTheCaller)
{
    QThreadPool pool;
    pool.setMaxThreadCount(1);
    std::latch release(1);
    std::latch started(1);
    pool.start([&] {
        started.count_down();
        release.wait();
    });
    started.wait();
    std::size_t done = 0;
    ChunkedWork::run(pool, 64, 8, 4, [&](std::size_t begin, std::size_t end) { done += end - begin; });
    EXPECT_EQ(done, 64u);
    release.count_down();
    pool.waitForDone();
}

} // namespace
} // namespace zelvo
