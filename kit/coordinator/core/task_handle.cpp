/*
 * Copies of a handle share one state, through which a flow is cancelled from outside and reports
 * its end to those waiting. Cancelling only raises the flag and the stop request; continuations
 * wait for `finish`.
 */
#include "kit/coordinator/core/task_handle.h"

#include <QList>

#include <atomic>

namespace zelvo {

struct TaskHandle::State
{
    std::atomic<bool> cancelled{false};
    std::stop_source stop;
    // Plain fields without a lock, unlike the atomic flag above: keep `finish`, `isFinished` and
    // `whenFinished` on one thread.
    bool finished = false;
    QList<std::function<void()>> continuations;
};

TaskHandle TaskHandle::started()
{
    TaskHandle handle;
    handle.m_state = std::make_shared<State>();
    return handle;
}

void TaskHandle::cancel() const
{
    if (!m_state)
        return;
    m_state->cancelled = true;
    m_state->stop.request_stop();
}

std::stop_token TaskHandle::stopToken() const { return m_state ? m_state->stop.get_token() : std::stop_token(); }

bool TaskHandle::isCancelled() const { return m_state && m_state->cancelled; }

bool TaskHandle::isFinished() const { return m_state && m_state->finished; }

void TaskHandle::finish() const
{
    if (!m_state || m_state->finished)
        return;
    m_state->finished = true;
    // Emptied before the calls, with `finished` already set: a continuation that calls
    // `whenFinished` runs its own at once instead of growing the list being walked.
    const QList<std::function<void()>> continuations = std::exchange(m_state->continuations, {});
    for (const auto &continuation : continuations)
        continuation();
}

void TaskHandle::whenFinished(std::function<void()> continuation) const
{
    if (!m_state)
        return;
    if (m_state->finished)
        continuation();
    else
        m_state->continuations.append(std::move(continuation));
}

} // namespace zelvo
