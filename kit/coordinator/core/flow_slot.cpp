#include "kit/coordinator/core/flow_slot.h"

#include "kit/coordinator/core/coordinator_log.h"

#include <QCoreApplication>
#include <QPromise>
#include <QThread>

namespace zelvo {

namespace {

void assertFlowThread()
{
    Q_ASSERT_X(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread(),
               "FlowSlot", "flows start, resume and end on the GUI thread");
}

} // namespace

/// What the slot and its flows share; it outlives the slot while a flow still runs.
struct FlowSlot::State
{
    std::weak_ptr<QObject> owner;
    qint64 generation = 0;
    /// The flow the slot names: the running one, until it ends, is cancelled or is released.
    TaskHandle current;
    /// The coroutine of the flow named by `drivenTask`, kept until that flow ends (or the slot goes).
    QCoro::Task<void> driven;
    TaskHandle drivenTask;
};

// Flow -------------------------------------------------------------------------------------------------------------

std::shared_ptr<QObject> FlowSlot::Flow::lockedOwner() const { return m_state->owner.lock(); }

bool FlowSlot::Flow::ownerAlive() const { return !m_state->owner.expired(); }

bool FlowSlot::Flow::isCancelled() const { return m_task.isCancelled(); }

bool FlowSlot::Flow::isCurrent() const { return !m_task.isCancelled() && m_state->generation == m_generation; }

bool FlowSlot::Flow::mayResume(Resume when) const
{
    assertFlowThread();
    if (!ownerAlive())
        return false;
    return when == Resume::WhileOwnerLives || isCurrent();
}

// Slot -------------------------------------------------------------------------------------------------------------

FlowSlot::FlowSlot(std::weak_ptr<QObject> owner)
    : m_state(std::make_shared<State>())
{
    m_state->owner = std::move(owner);
}

// The running flow is not cancelled: its work completes what it writes, and the flow stops at its next resumption
// because its owner is gone. Its coroutine is let go: it frees itself when it ends.
FlowSlot::~FlowSlot()
{
    m_state->driven = QCoro::Task<void>();
    m_state->drivenTask = {};
}

void FlowSlot::setOwner(std::weak_ptr<QObject> owner)
{
    assertFlowThread();
    m_state->owner = std::move(owner);
}

FlowSlot::Flow FlowSlot::begin()
{
    assertFlowThread();
    Q_ASSERT_X(!m_state->owner.expired(), "FlowSlot::start", "a flow needs a living owner");
    m_state->current.cancel();
    const TaskHandle task = TaskHandle::started();
    m_state->current = task;
    return Flow(m_state, task, ++m_state->generation);
}

void FlowSlot::adopt(const Flow &flow, QCoro::Task<void> driven)
{
    // A flow that never suspended has ended already; its finished coroutine goes with `driven`. The coroutine kept
    // before is let go: it frees itself when it ends.
    if (m_state->current == flow.task()) {
        m_state->driven = std::move(driven);
        m_state->drivenTask = flow.task();
    }
}

void FlowSlot::end(const Flow &flow)
{
    assertFlowThread();
    State &state = *flow.m_state;
    if (state.current == flow.m_task)
        state.current = {};
    if (state.drivenTask == flow.m_task) {
        // The task of the coroutine that is ending: the coroutine frees its own frame once it has left it.
        state.driven = QCoro::Task<void>();
        state.drivenTask = {};
    }
    flow.m_task.finish();
}

void FlowSlot::logEscaped(std::exception_ptr error) { logCoordinatorError(error); }

void FlowSlot::cancel()
{
    assertFlowThread();
    m_state->current.cancel();
    m_state->current = {};
    ++m_state->generation;
}

void FlowSlot::supersede()
{
    assertFlowThread();
    ++m_state->generation;
}

void FlowSlot::release(const Flow &flow)
{
    assertFlowThread();
    if (m_state->current == flow.m_task)
        m_state->current = {};
}

TaskHandle FlowSlot::task() const { return m_state->current; }

bool FlowSlot::isRunning() const { return m_state->current && !m_state->current.isFinished(); }

qint64 FlowSlot::generation() const { return m_state->generation; }

QFuture<void> FlowSlot::finished() const { return finishedOf(isRunning() ? m_state->current : TaskHandle()); }

QFuture<void> FlowSlot::finishedOf(const TaskHandle &task)
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> ended = promise->future();
    if (!task || task.isFinished())
        promise->finish();
    else
        task.whenFinished([promise] { promise->finish(); });
    return ended;
}

void FlowSlot::whenFinished(std::function<void()> continuation) const
{
    assertFlowThread();
    if (!isRunning()) {
        continuation();
        return;
    }
    m_state->current.whenFinished(std::move(continuation));
}

} // namespace zelvo
