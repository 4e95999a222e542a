// Flow slots: one current flow per slot, resumed only while its owner lives, it was not cancelled and nothing newer
// started; work left on a pool by a vanished owner ends without reaching it.

#include "kit/coordinator/core/flow_slot.h"

#include "kit/base/named_pools.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <atomic>
#include <semaphore>
#include <stdexcept>
#include <thread>

namespace zelvo::test {
namespace {

using Resume = FlowSlot::Resume;

/// A controller as the slot sees it: a QObject owned by a shared pointer, with a slot of its own.
class FlowOwner : public QObject
{
public:
    FlowSlot slot;
    QStringList heard;
};

/// A future the test finishes by hand.
struct HeldFuture
{
    HeldFuture() { promise.start(); }
    QFuture<int> future() { return promise.future(); }
    void finish(int value)
    {
        promise.addResult(value);
        promise.finish();
    }
    QPromise<int> promise;
};

/// What a flow body saw: each awaited value (or none), and whether it reached its end.
struct FlowTrace
{
    QList<std::optional<int>> awaited;
    bool ended = false;
};

class FlowSlotTest : public ::testing::Test
{
protected:
    void SetUp() override { owner->slot.setOwner(owner); }

    static void deliverQueued()
    {
        for (int turn = 0; turn < 5; ++turn)
            QCoreApplication::processEvents();
    }

    /// Starts a flow on the owner's slot that awaits `future` (with `when`) and, when it may go on, notes `name` on
    /// the owner it locked.
    TaskHandle startAwaiting(const QString &name, QFuture<int> future, std::shared_ptr<FlowTrace> trace,
                             Resume when = Resume::WhileCurrent)
    {
        return owner->slot.start([name, future, trace, when](FlowSlot::Flow flow) -> QCoro::Task<void> {
            auto awaited = flow.until(future, when);
            const std::optional<int> value = co_await awaited;
            trace->awaited.append(value);
            if (!value)
                co_return;
            if (const auto self = flow.owner<FlowOwner>())
                self->heard.append(name);
            trace->ended = true;
        });
    }

    std::shared_ptr<FlowOwner> owner = std::make_shared<FlowOwner>();
};

TEST_F(FlowSlotTest, AStartedFlowRunsToItsFirstSuspensionAndResumesWithTheValue)
{
    HeldFuture held;
    auto trace = std::make_shared<FlowTrace>();
    const TaskHandle task = startAwaiting("a", held.future(), trace);
    EXPECT_EQ(owner->slot.task(), task);
    EXPECT_TRUE(owner->slot.isRunning());
    EXPECT_EQ(owner->slot.generation(), 1);

    held.finish(7);
    deliverQueued();
    EXPECT_EQ(trace->awaited, (QList<std::optional<int>>{7}));
    EXPECT_TRUE(trace->ended);
    EXPECT_EQ(owner->heard, QStringList{"a"});
    EXPECT_TRUE(task.isFinished());
    EXPECT_FALSE(owner->slot.task());
    EXPECT_FALSE(owner->slot.isRunning());
}

TEST_F(FlowSlotTest, StartingAFlowCancelsTheOneBefore)
{
    HeldFuture first;
    HeldFuture second;
    auto firstTrace = std::make_shared<FlowTrace>();
    auto secondTrace = std::make_shared<FlowTrace>();
    const TaskHandle firstTask = startAwaiting("first", first.future(), firstTrace);
    const TaskHandle secondTask = startAwaiting("second", second.future(), secondTrace);
    EXPECT_TRUE(firstTask.isCancelled());
    EXPECT_FALSE(secondTask.isCancelled());
    EXPECT_EQ(owner->slot.task(), secondTask);
    EXPECT_EQ(owner->slot.generation(), 2);

    // The first one's value arrives: it does not go on, and ending it leaves the second one named.
    first.finish(1);
    deliverQueued();
    EXPECT_EQ(firstTrace->awaited, (QList<std::optional<int>>{std::nullopt}));
    EXPECT_TRUE(firstTask.isFinished());
    EXPECT_EQ(owner->slot.task(), secondTask);

    second.finish(2);
    deliverQueued();
    EXPECT_EQ(secondTrace->awaited, (QList<std::optional<int>>{2}));
    EXPECT_EQ(owner->heard, QStringList{"second"});
    EXPECT_FALSE(owner->slot.isRunning());
}

// Each way a flow stops being current or loses its owner, against both resume policies.
TEST_F(FlowSlotTest, AFlowGoesOnOnlyWhenItsPolicyAllows)
{
    struct Case
    {
        const char *name;
        std::function<void(std::shared_ptr<FlowOwner> &)> meanwhile;
        bool resumesWhileCurrent;
        bool resumesWhileOwnerLives;
        /// Whether the slot still names the flow afterwards (until it ends).
        bool stillNamed;
    };
    const Case cases[] = {
        {"nothing happens", [](auto &) {}, true, true, true},
        {"cancelled", [](auto &owner) { owner->slot.cancel(); }, false, true, false},
        {"superseded", [](auto &owner) { owner->slot.supersede(); }, false, true, true},
        {"owner gone", [](auto &owner) { owner.reset(); }, false, false, false},
    };
    for (const Case &c : cases) {
        for (const Resume when : {Resume::WhileCurrent, Resume::WhileOwnerLives}) {
            SCOPED_TRACE(std::string(c.name) + (when == Resume::WhileCurrent ? ", while current" : ", while alive"));
            owner = std::make_shared<FlowOwner>();
            owner->slot.setOwner(owner);
            HeldFuture held;
            auto trace = std::make_shared<FlowTrace>();
            const TaskHandle task = startAwaiting("flow", held.future(), trace, when);
            const qint64 generation = owner->slot.generation();
            c.meanwhile(owner);
            if (owner) {
                EXPECT_EQ(owner->slot.task() == task, c.stillNamed);
                EXPECT_EQ(owner->slot.generation(), generation + (std::string(c.name) == "nothing happens" ? 0 : 1));
            }
            held.finish(5);
            deliverQueued();
            const bool resumes = when == Resume::WhileCurrent ? c.resumesWhileCurrent : c.resumesWhileOwnerLives;
            EXPECT_EQ(trace->awaited, (QList<std::optional<int>>{resumes ? std::optional(5) : std::nullopt}));
            EXPECT_EQ(trace->ended, resumes);
            EXPECT_TRUE(task.isFinished());
            if (owner) {
                EXPECT_EQ(owner->heard, resumes ? QStringList{"flow"} : QStringList{});
                EXPECT_FALSE(owner->slot.task());
            }
        }
    }
}

TEST_F(FlowSlotTest, WorkStillRunningWhenTheOwnerGoesEndsWithoutReachingIt)
{
    QThreadPool &pool = NamedPools::create(QStringLiteral("test-flow-work"), QThread::InheritPriority, 1);
    auto gate = std::make_shared<std::binary_semaphore>(0);
    auto trace = std::make_shared<FlowTrace>();
    auto workEnded = std::make_shared<std::atomic<bool>>(false);
    const auto body = [&pool, gate, trace, workEnded](FlowSlot::Flow flow) -> QCoro::Task<void> {
        auto work = flow.run(pool, [gate, workEnded] {
            gate->acquire();
            workEnded->store(true);
            return 3;
        });
        const std::optional<int> value = co_await work;
        trace->awaited.append(value);
        if (const auto self = flow.resume<FlowOwner>())
            self->heard.append("reached");
    };
    const TaskHandle task = owner->slot.start(body);
    const std::weak_ptr<FlowOwner> watched = owner;
    owner.reset(); // the slot goes with its owner while the work runs
    EXPECT_TRUE(watched.expired());
    EXPECT_FALSE(task.isCancelled()); // the work completes what it writes

    gate->release();
    pool.waitForDone();
    deliverQueued();
    EXPECT_TRUE(workEnded->load());
    EXPECT_EQ(trace->awaited, (QList<std::optional<int>>{std::nullopt}));
    EXPECT_TRUE(task.isFinished());
}

TEST_F(FlowSlotTest, CancellingTripsTheStopTokenTheWorkWatches)
{
    QThreadPool &pool = NamedPools::create(QStringLiteral("test-flow-stop"), QThread::InheritPriority, 1);
    auto started = std::make_shared<std::binary_semaphore>(0);
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    auto trace = std::make_shared<FlowTrace>();
    const auto body = [&pool, started, stopped, trace](FlowSlot::Flow flow) -> QCoro::Task<void> {
        auto work = flow.run(pool, [started, stopped, stop = flow.stopToken()] {
            started->release();
            while (!stop.stop_requested()) {
                // A long job checks its token between steps.
                std::this_thread::yield();
            }
            stopped->store(true);
        });
        const std::optional<FlowSlot::Awaited<void>> done = co_await work;
        trace->awaited.append(done ? std::optional(1) : std::nullopt);
    };
    const TaskHandle task = owner->slot.start(body);
    started->acquire();
    owner->slot.cancel();
    pool.waitForDone();
    deliverQueued();
    EXPECT_TRUE(stopped->load());
    EXPECT_EQ(trace->awaited, (QList<std::optional<int>>{std::nullopt}));
    EXPECT_TRUE(task.isFinished());
}

/// A value that counts how often it was copied: a worker's result must reach the flow without a copy, since the
/// copy would be made on the GUI thread.
struct CopyCounted
{
    explicit CopyCounted(std::shared_ptr<std::atomic<int>> copies)
        : copies(std::move(copies))
    {
    }
    CopyCounted(const CopyCounted &other)
        : copies(other.copies)
    {
        ++*copies;
    }
    CopyCounted(CopyCounted &&) noexcept = default;
    CopyCounted &operator=(const CopyCounted &other)
    {
        copies = other.copies;
        ++*copies;
        return *this;
    }
    CopyCounted &operator=(CopyCounted &&) noexcept = default;
    std::shared_ptr<std::atomic<int>> copies;
};

TEST_F(FlowSlotTest, WorkOnAPoolHandsItsValueOverWithoutACopyWhileAnAwaitedFutureKeepsItsOwn)
{
    QThreadPool &pool = NamedPools::create(QStringLiteral("test-flow-value"), QThread::InheritPriority, 1);
    const auto copies = std::make_shared<std::atomic<int>>(0);
    auto reached = std::make_shared<bool>(false);
    owner->slot.start([&pool, copies, reached](FlowSlot::Flow flow) -> QCoro::Task<void> {
        auto work = flow.run(pool, [copies] { return CopyCounted(copies); });
        const std::optional<CopyCounted> value = co_await work;
        *reached = value.has_value();
    });
    pool.waitForDone();
    deliverQueued();
    EXPECT_TRUE(*reached);
    EXPECT_EQ(copies->load(), 0);

    // A future others hold too: awaiting it leaves its value readable to them.
    HeldFuture held;
    const QFuture<int> shared = held.future();
    auto trace = std::make_shared<FlowTrace>();
    startAwaiting("shared", shared, trace);
    held.finish(9);
    deliverQueued();
    EXPECT_EQ(trace->awaited, (QList<std::optional<int>>{9}));
    ASSERT_TRUE(shared.isValid());
    EXPECT_EQ(shared.result(), 9);
}

TEST_F(FlowSlotTest, AFlowAwaitsTheEndOfAnother)
{
    FlowSlot other(owner);
    HeldFuture held;
    auto otherTrace = std::make_shared<FlowTrace>();
    const auto otherBody = [future = held.future(), otherTrace](FlowSlot::Flow flow) -> QCoro::Task<void> {
        auto awaited = flow.until(future);
        otherTrace->awaited.append(co_await awaited);
    };
    const TaskHandle otherTask = other.start(otherBody);
    bool waiterRan = false;
    other.whenFinished([&] { waiterRan = true; });

    auto trace = std::make_shared<FlowTrace>();
    owner->slot.start([&other, trace](FlowSlot::Flow flow) -> QCoro::Task<void> {
        QFuture<void> otherEnded = other.finished();
        auto awaited = flow.until(otherEnded);
        const auto ended = co_await awaited;
        trace->awaited.append(ended ? std::optional(1) : std::nullopt);
        if (const auto self = flow.resume<FlowOwner>())
            self->heard.append("after the other");
    });
    deliverQueued();
    EXPECT_TRUE(trace->awaited.isEmpty());
    EXPECT_FALSE(waiterRan);

    held.finish(4);
    deliverQueued();
    EXPECT_TRUE(otherTask.isFinished());
    EXPECT_TRUE(waiterRan);
    EXPECT_EQ(trace->awaited, (QList<std::optional<int>>{1}));
    EXPECT_EQ(owner->heard, QStringList{"after the other"});

    // With none running the end is there at once.
    EXPECT_TRUE(other.finished().isFinished());
    bool ranAtOnce = false;
    other.whenFinished([&] { ranAtOnce = true; });
    EXPECT_TRUE(ranAtOnce);
}

TEST_F(FlowSlotTest, WorkThatFinishedAlreadyIsTakenUpFromTheEventLoopNotInsideStart)
{
    // Work that ends before the flow awaits it (a fast pool, a loaded machine) must not run the flow's next step
    // inside the call that started it: callers still have their own steps to take first.
    QPromise<int> promise;
    promise.start();
    promise.addResult(3);
    promise.finish();
    auto trace = std::make_shared<FlowTrace>();
    const TaskHandle task = startAwaiting("ready", promise.future(), trace);
    EXPECT_TRUE(trace->awaited.isEmpty());
    EXPECT_FALSE(task.isFinished());

    deliverQueued();
    EXPECT_EQ(trace->awaited, (QList<std::optional<int>>{3}));
    EXPECT_TRUE(task.isFinished());

    // Cancelled before the event loop took it up: nothing reaches the body's next step.
    QPromise<int> second;
    second.start();
    second.addResult(4);
    second.finish();
    auto cancelled = std::make_shared<FlowTrace>();
    startAwaiting("cancelled", second.future(), cancelled);
    owner->slot.cancel();
    deliverQueued();
    EXPECT_EQ(cancelled->awaited, (QList<std::optional<int>>{std::nullopt}));
    EXPECT_EQ(owner->heard, QStringList{"ready"});
}

TEST_F(FlowSlotTest, AFlowThatNeverSuspendsOrThrowsHasEndedWhenStartReturns)
{
    const TaskHandle quiet = owner->slot.start([](FlowSlot::Flow) -> QCoro::Task<void> { co_return; });
    EXPECT_TRUE(quiet.isFinished());
    EXPECT_FALSE(owner->slot.isRunning());

    // An exception that escapes a body is logged and ends the flow like a return.
    HeldFuture held;
    const TaskHandle throwing = owner->slot.start([future = held.future()](FlowSlot::Flow flow) -> QCoro::Task<void> {
        auto awaited = flow.until(future);
        co_await awaited;
        throw std::runtime_error("lost");
    });
    EXPECT_FALSE(throwing.isFinished());
    held.finish(0);
    deliverQueued();
    EXPECT_TRUE(throwing.isFinished());
    EXPECT_FALSE(owner->slot.isRunning());
}

TEST_F(FlowSlotTest, AReleasedFlowIsNoLongerNamedButItsWaitersStillWaitForItsEnd)
{
    HeldFuture first;
    HeldFuture second;
    bool waited = false;
    const TaskHandle task = owner->slot.start(
        [one = first.future(), two = second.future()](FlowSlot::Flow flow) -> QCoro::Task<void> {
            auto first = flow.until(one);
            co_await first;
            if (const auto self = flow.resume<FlowOwner>())
                self->slot.release(flow);
            auto second = flow.until(two, Resume::WhileOwnerLives);
            co_await second;
        });
    owner->slot.whenFinished([&] { waited = true; });
    first.finish(1);
    deliverQueued();
    EXPECT_FALSE(owner->slot.task());
    EXPECT_FALSE(owner->slot.isRunning());
    EXPECT_FALSE(task.isFinished());
    EXPECT_FALSE(waited);

    second.finish(2);
    deliverQueued();
    EXPECT_TRUE(task.isFinished());
    EXPECT_TRUE(waited);
}

} // namespace
} // namespace zelvo::test
