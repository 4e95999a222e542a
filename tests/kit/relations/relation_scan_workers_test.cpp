/*
 * Checks workers that run a callback over a range of indices on helper threads and on the thread
 * that calls finish. Callbacks run concurrently, so the counters they change are atomic. The tests
 * cover a complete run, a stop, a failure, and a run dropped without finish.
 */
#include "kit/relations/relation_scan_workers.h"

#include "kit/base/error.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zelvo::relation_scanner {
namespace {

struct ScanWorkersTestError : Error
{
    ScanWorkersTestError() : Error(std::string("unreadable")) {}
};

TEST(RelationScanWorkers, EveryIndexRunsOnceOnTheHelpersAndTheFinishingThread)
{
    // With 0 helpers the finishing thread has to do all the work itself.
    for (const int helpers : {0, 1, 3}) {
        SCOPED_TRACE(helpers);
        std::vector<std::atomic<int>> runs(500);
        ScanWorkers workers(runs.size(), helpers, [&](std::size_t index) { ++runs[index]; });
        EXPECT_TRUE(workers.finish([] { return true; }));
        for (const std::atomic<int> &count : runs)
            EXPECT_EQ(count.load(), 1);
    }
}

TEST(RelationScanWorkers, AStopOrAFailureEndsTheRunAndFinishSaysSo)
{
    // Stopped by the finishing thread's question: nothing starts after it.
    std::atomic<int> ran = 0;
    int asked = 0;
    ScanWorkers stopped(1000, 2, [&](std::size_t) {
        ++ran;
        // The pause makes 1000 indices last far longer than ten questions, so the stop arrives
        // while work remains.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    // The question returns true nine times and false on the tenth.
    EXPECT_FALSE(stopped.finish([&] { return ++asked < 10; }));
    EXPECT_LT(ran.load(), 1000);

    // The first failure is thrown by finish.
    ScanWorkers failing(100, 3, [](std::size_t index) {
        if (index == 40)
            throw ScanWorkersTestError();
    });
    EXPECT_THROW(failing.finish([] { return true; }), ScanWorkersTestError);
}

TEST(RelationScanWorkers, ARunLeftUnfinishedStopsAndWaitsForItsHelpers)
{
    std::atomic<int> running = 0;
    std::atomic<int> ran = 0;
    {
        ScanWorkers abandoned(100, 3, [&](std::size_t) {
            ++running;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            ++ran;
            --running;
        });
        // Three helpers need over 30 ms for 100 indices of 1 ms, so leaving the scope after about
        // 5 ms abandons the run midway.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Nothing runs once the run is gone, and it did not wait for every index.
    EXPECT_EQ(running.load(), 0);
    const int afterwards = ran.load();
    // A helper that outlived the run would raise the count during this wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ran.load(), afterwards);
    EXPECT_LT(afterwards, 100);
}

} // namespace
} // namespace zelvo::relation_scanner
