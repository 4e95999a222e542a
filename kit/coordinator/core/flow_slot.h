#pragma once

#include "kit/coordinator/core/later_turn.h"
#include "kit/coordinator/core/task_handle.h"
#include "kit/base/pooled_run.h"

#include <QFuture>
#include <QObject>
#include <QtConcurrent/QtConcurrentRun>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <concepts>
#include <coroutine>
#include <memory>
#include <optional>
#include <type_traits>

class QThreadPool;

namespace zelvo {

/// One kind of asynchronous flow of a controller (an ingest, a scan, a reconciliation), of which at most one is
/// current at a time. A flow is a QCoro coroutine started on the GUI thread by `start`, which cancels the flow before
/// it. The coroutine gets a `Flow`: it runs its work on a named pool through `Flow::run` and, after every suspension,
/// goes on only while the owner lives, the flow was not cancelled and no newer flow took its place (the awaited value
/// is empty otherwise, and the flow returns at once).
///
/// The slot holds its owner weakly, and a flow holds neither the slot nor the owner: a controller that goes while
/// its flow waits leaves the work to end on its pool, and the flow then ends without touching anything. A flow's body
/// never captures a raw `this`; it locks the owner with `Flow::resume` for the stretch between two suspensions. Work
/// handed to a pool is not stopped when the owner goes: what it writes is completed (flows that want it to stop early
/// give it `Flow::stopToken`, which `cancel` and the next `start` trip).
///
/// Every member runs on the GUI thread. Name what a flow awaits before the `co_await` (`auto read = flow.run(…);
/// co_await read;`): GCC 12 destroys the temporaries of a `co_await` expression twice.
class FlowSlot final
{
    struct State;

public:
    /// When a flow goes on after it awaited something.
    enum class Resume {
        /// Only while the owner lives, the flow was not cancelled and it is still the slot's current one.
        WhileCurrent,
        /// While the owner lives: for the stretch of a flow that is past the point where it can stop (say a
        /// placement written as a whole), which ends even when a newer flow took its place.
        WhileOwnerLives,
    };

    /// What awaiting work without a value yields (not `std::monostate`, which QCoro's own result variant uses).
    struct Done
    {
    };
    /// What a flow awaits yields: the value, or `Done` for work without one.
    template<typename T>
    using Awaited = std::conditional_t<std::is_void_v<T>, Done, T>;

    /// One started flow as its coroutine sees it; cheap to copy.
    class Flow
    {
    public:
        /// The owner while it lives; null once it is gone. Lock it for one stretch between suspensions.
        template<typename Owner>
        std::shared_ptr<Owner> owner() const
        {
            std::shared_ptr<QObject> locked = lockedOwner();
            Q_ASSERT(!locked || dynamic_cast<Owner *>(locked.get()));
            return std::static_pointer_cast<Owner>(std::move(locked));
        }
        /// The owner when the flow may go on (`mayResume`); null otherwise.
        template<typename Owner>
        std::shared_ptr<Owner> resume(Resume when = Resume::WhileCurrent) const
        {
            return mayResume(when) ? owner<Owner>() : nullptr;
        }

        bool ownerAlive() const;
        bool isCancelled() const;
        /// Not cancelled, and no newer flow started (nor was the slot's generation moved on) since this one.
        bool isCurrent() const;
        bool mayResume(Resume when = Resume::WhileCurrent) const;
        /// The slot's generation when this flow started.
        qint64 generation() const { return m_generation; }
        /// The flow's cancel flag and completion.
        const TaskHandle &task() const { return m_task; }
        /// Stops when the flow is cancelled: hand it to the work so that it can stop early.
        std::stop_token stopToken() const { return m_task.stopToken(); }

        /// Runs `work` on `pool` and awaits it. Yields its value when the flow may go on (see `Resume`), nothing
        /// otherwise. The work runs on a worker: it must not touch the owner, nor any other QObject it does not own.
        template<typename Work>
        auto run(QThreadPool &pool, Work work, Resume when = Resume::WhileCurrent) const
        {
            using Value = std::invoke_result_t<Work &>;
            QFuture<Value> future = runPooled(pool, std::move(work));
            // Nobody else holds this future: its value is moved out, never copied on the GUI thread.
            return awaitFuture(*this, std::move(future), when, Ownership::Only);
        }

        /// Awaits `future`. Yields its value when the flow may go on and the future was not cancelled (a promise
        /// dropped unfinished cancels its future), nothing otherwise.
        template<typename T>
        QCoro::Task<std::optional<Awaited<T>>> until(QFuture<T> future, Resume when = Resume::WhileCurrent) const
        {
            return awaitFuture(*this, std::move(future), when, Ownership::Shared);
        }

    private:
        friend class FlowSlot;
        Flow(std::shared_ptr<State> state, TaskHandle task, qint64 generation)
            : m_state(std::move(state))
            , m_task(std::move(task))
            , m_generation(generation)
        {
        }
        std::shared_ptr<QObject> lockedOwner() const;

        /// Whether the awaited future's value may be taken (no one else reads it) or must be copied.
        enum class Ownership { Only, Shared };

        // A static coroutine with its arguments by value: nothing it reads after a suspension lives outside its frame.
        template<typename T>
        static QCoro::Task<std::optional<Awaited<T>>> awaitFuture(Flow flow, QFuture<T> future, Resume when,
                                                                  Ownership ownership)
        {
            // Awaited as a future without a value: the value of a cancelled future must not be read.
            co_await Settled(QFuture<void>(future));
            using Yield = std::optional<Awaited<T>>;
            if (future.isCanceled() || !flow.mayResume(when))
                co_return Yield();
            if constexpr (std::is_void_v<T>)
                co_return Yield(Done{});
            else if (ownership == Ownership::Only)
                co_return Yield(future.takeResult());
            else
                co_return Yield(future.result());
        }

        /// Awaits a future and goes on from the event loop, also when the future has finished already: a flow never
        /// goes on inside the call that started it, which may still have work to do before the flow's next step.
        using Settled = LaterTurn;

        std::shared_ptr<State> m_state;
        TaskHandle m_task;
        qint64 m_generation = 0;
    };

    /// `owner` is the controller that owns the slot (see `setOwner`).
    explicit FlowSlot(std::weak_ptr<QObject> owner = {});
    ~FlowSlot();
    FlowSlot(const FlowSlot &) = delete;
    FlowSlot &operator=(const FlowSlot &) = delete;

    /// The controller whose flows these are; its flows resume only while it lives. Set once it is owned by a
    /// shared pointer, before the first flow starts.
    void setOwner(std::weak_ptr<QObject> owner);

    /// Cancels the current flow and starts `body(flow)`, a coroutine that returns `QCoro::Task<void>`. It runs at once,
    /// up to its first suspension. `body` is kept until the flow ends, so a lambda's captures outlive every
    /// suspension; it must not capture a raw `this`. Answers the new flow's cancel flag and completion.
    template<typename Body>
        requires std::invocable<Body &, Flow>
    TaskHandle start(Body body)
    {
        const Flow flow = begin();
        QCoro::Task<void> driven = drive(std::move(body), flow);
        adopt(flow, std::move(driven));
        return flow.task();
    }

    /// Cancels the current flow: its flag is set, the generation moves on and the slot no longer names it. The flow
    /// itself ends at its next resumption. Moves the generation on even when no flow runs.
    void cancel();
    /// Moves the generation on without cancelling: the current flow is no longer current, but it runs on to its
    /// end (through its `WhileOwnerLives` stretches) and stays the one `task` names and `whenFinished` waits for.
    void supersede();
    /// Forgets `flow` when it is the one the slot names, ahead of its end (which still runs `whenFinished`).
    void release(const Flow &flow);

    /// The current flow's cancel flag and completion; empty when none runs.
    TaskHandle task() const;
    /// Whether a flow is named and has not ended.
    bool isRunning() const;
    /// Moves on at every `start`, `cancel` and `supersede`.
    qint64 generation() const;

    /// Completes once the current flow has ended; at once when none runs. A flow awaits it (through `Flow::until`)
    /// to go on after the end of another.
    QFuture<void> finished() const;
    /// Runs `continuation` once the current flow has ended, at once when none runs.
    void whenFinished(std::function<void()> continuation) const;
    /// Completes once `task` has finished; at once for no task or a finished one.
    static QFuture<void> finishedOf(const TaskHandle &task);

private:
    Flow begin();
    void adopt(const Flow &flow, QCoro::Task<void> driven);
    /// Called by a flow once its body returned: forgets it when the slot still names it, then runs its waiters.
    static void end(const Flow &flow);
    static void logEscaped(std::exception_ptr error);

    template<typename Body>
    static QCoro::Task<void> drive(Body body, Flow flow)
    {
        try {
            QCoro::Task<void> running = body(flow);
            co_await running;
        } catch (...) {
            logEscaped(std::current_exception()); // the flow ends as if it had returned
        }
        end(flow);
    }

    std::shared_ptr<State> m_state;
};

} // namespace zelvo
