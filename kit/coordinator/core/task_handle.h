#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>
#include <stop_token>

namespace zelvo {

/// The handle of a running asynchronous flow of the coordinator: a shared cancel flag and a completion that other
/// flows can wait for. A default-constructed handle is "no task". Two handles are equal when they name the same task.
class TaskHandle
{
public:
    TaskHandle() = default;
    /// A handle of a new, running task.
    static TaskHandle started();

    explicit operator bool() const { return m_state != nullptr; }

    /// Asks the task to stop; the task checks `isCancelled()` after every suspension.
    void cancel() const;
    bool isCancelled() const;
    /// Stops when the task is cancelled; hand it to worker threads (an empty token for "no task").
    std::stop_token stopToken() const;
    bool isFinished() const;
    /// Marks the task finished and runs the waiting continuations once, in the order they were added.
    void finish() const;
    /// Runs `continuation` when the task finishes (at once when it already has). No effect on "no task".
    void whenFinished(std::function<void()> continuation) const;

    friend bool operator==(const TaskHandle &a, const TaskHandle &b) { return a.m_state == b.m_state; }

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace zelvo
