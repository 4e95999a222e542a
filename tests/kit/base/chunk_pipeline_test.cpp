#include "kit/base/chunk_pipeline.h"
#include "kit/base/log.h"
#include "tests/kit/base/log_capture.h"

#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace zelvo {
namespace {

/// Consumes every chunk in order, as the pipeline's one consumer does.
std::vector<std::size_t> consumeAll(ChunkPipeline &pipeline, const std::function<void(std::size_t)> &consume = {})
{
    std::vector<std::size_t> order;
    for (std::size_t chunk = 0; chunk < pipeline.chunkCount(); ++chunk) {
        pipeline.waitFor(chunk);
        order.push_back(chunk);
        if (consume)
            consume(chunk);
    }
    return order;
}

TEST(ChunkPipeline, EveryItemIsMadeOnceAndChunksAreHandedOverInOrder)
{
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    const struct
    {
        std::size_t count;
        std::size_t chunk;
        int threads;
        bool consumerHelps;
    } cases[] = {{0, 4, 4, false}, {1, 4, 4, false},    {7, 1, 4, true},   {255, 256, 4, false},
                 {257, 256, 4, true}, {1000, 16, 4, false}, {1000, 16, 1, false}, {1000, 16, 4, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " items, chunks of " << c.chunk << ", " << c.threads
                                        << " threads, consumer helps " << c.consumerHelps);
        std::vector<std::atomic<int>> visits(c.count);
        ChunkPipeline pipeline(pool, c.count, c.chunk, c.threads, [&](std::size_t begin, std::size_t end) {
            ASSERT_LE(end - begin, c.chunk);
            for (std::size_t i = begin; i < end; ++i)
                ++visits[i];
        });
        if (c.consumerHelps) {
            while (pipeline.produceNext()) {
            }
        }
        std::size_t handed = 0;
        const std::vector<std::size_t> order = consumeAll(pipeline, [&](std::size_t chunk) {
            // Everything of a chunk handed over is made.
            for (std::size_t i = pipeline.chunkBegin(chunk); i < pipeline.chunkEnd(chunk); ++i)
                EXPECT_EQ(visits[i].load(), 1) << i;
            handed += pipeline.chunkEnd(chunk) - pipeline.chunkBegin(chunk);
        });
        EXPECT_EQ(handed, c.count);
        for (std::size_t i = 0; i < order.size(); ++i)
            EXPECT_EQ(order[i], i);
        pipeline.stop();
        EXPECT_EQ(pipeline.itemsProduced(), c.count);
        for (std::size_t i = 0; i < c.count; ++i)
            EXPECT_EQ(visits[i].load(), 1) << i;
    }
}

// The point of the pipeline: the consumer works on a chunk while the helpers make the ones after it. Chunk 1 is made
// only once chunk 0 was consumed; were the consumer to wait for all chunks first, this would never end.
TEST(ChunkPipeline, TheConsumerWorksWhileLaterChunksAreMade)
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    std::latch firstConsumed(1);
    std::atomic<bool> secondMadeAfterFirstConsumed{false};
    ChunkPipeline pipeline(pool, 3, 1, 3, [&](std::size_t begin, std::size_t) {
        if (begin == 1) {
            firstConsumed.wait();
            secondMadeAfterFirstConsumed = true;
        }
    });
    pipeline.waitFor(0);
    firstConsumed.count_down();
    pipeline.waitFor(1);
    EXPECT_TRUE(secondMadeAfterFirstConsumed.load());
    pipeline.waitFor(2);
}

TEST(ChunkPipeline, AChunkThatFailedThrowsWhenItsTurnComesAndTheRestStaysUsable)
{
    QThreadPool pool;
    pool.setMaxThreadCount(3);
    for (const bool consumerHelps : {false, true}) {
        SCOPED_TRACE(consumerHelps);
        const test::LogCapture log(lcChunkedWork());
        std::atomic<int> made{0};
        ChunkPipeline pipeline(pool, 100, 10, 4, [&](std::size_t begin, std::size_t) {
            ++made;
            if (begin == 30 || begin == 70)
                throw std::runtime_error(std::to_string(begin));
        });
        if (consumerHelps) {
            // A failure made on the consumer's own thread is kept for its turn too.
            while (pipeline.produceNext()) {
            }
        }
        for (std::size_t chunk = 0; chunk < 3; ++chunk)
            EXPECT_NO_THROW(pipeline.waitFor(chunk)) << chunk;
        try {
            pipeline.waitFor(3);
            FAIL() << "nothing thrown";
        } catch (const std::runtime_error &error) {
            EXPECT_STREQ(error.what(), "30");
        }
        EXPECT_NO_THROW(pipeline.waitFor(4));
        EXPECT_THROW(pipeline.waitFor(7), std::runtime_error);
        EXPECT_NO_THROW(pipeline.waitFor(9));
        // Every chunk is taken by now, but those no one waited for may still be running on a helper.
        pipeline.stop();
        EXPECT_EQ(made.load(), 10);
        // Each failure is noted once, where it was caught, with its chunk; the consumer decides what it means.
        QStringList lines = log.lines();
        lines.sort();
        EXPECT_EQ(lines, QStringList({QStringLiteral("[ChunkPipeline] chunk 3, items [30, 40), failed: 30"),
                                      QStringLiteral("[ChunkPipeline] chunk 7, items [70, 80), failed: 70")}));
    }
}

// A pool with no idle thread (its only thread waits for the work to end) leaves every chunk to the consumer, which
// must not wait for that thread.
TEST(ChunkPipeline, ABusyPoolLeavesTheWorkToTheConsumer)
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
    const std::thread::id consumer = std::this_thread::get_id();
    std::atomic<std::size_t> done{0};
    std::atomic<bool> elsewhere{false};
    {
        ChunkPipeline pipeline(pool, 64, 8, 4, [&](std::size_t begin, std::size_t end) {
            done += end - begin;
            if (std::this_thread::get_id() != consumer)
                elsewhere = true;
        });
        consumeAll(pipeline);
    }
    EXPECT_EQ(done.load(), 64u);
    EXPECT_FALSE(elsewhere.load());
    release.count_down();
    pool.waitForDone();
}

// Leaving early (the consumer failed): no chunk starts after the stop, and the stop returns only once the chunks
// running have ended, so that they never touch what the consumer frees next.
TEST(ChunkPipeline, StoppingWaitsForTheRunningChunksAndStartsNoOther)
{
    QThreadPool pool;
    pool.setMaxThreadCount(2);
    std::latch bothRunning(2);
    std::latch release(1);
    std::atomic<int> started{0};
    std::atomic<int> ended{0};
    auto pipeline = std::make_unique<ChunkPipeline>(pool, 40, 1, 3, [&](std::size_t, std::size_t) {
        if (++started <= 2) {
            bothRunning.count_down();
            release.wait();
        }
        ++ended;
    });
    bothRunning.wait();
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release.count_down();
    });
    pipeline.reset();
    EXPECT_EQ(ended.load(), started.load());
    EXPECT_EQ(started.load(), 2);
    releaser.join();
    pool.waitForDone();
    EXPECT_EQ(started.load(), 2);
}

} // namespace
} // namespace zelvo
