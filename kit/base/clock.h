#pragma once

#include <QDateTime>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace zelvo {

/// Time as the rest of the system sees it. Debounces and time-outs ask a `Clock` rather than sleeping, so that tests
/// drive them with a `ManualClock`.
class Clock
{
public:
    using Duration = std::chrono::milliseconds;
    using Callback = std::function<void()>;
    using TimerId = quint64;

    virtual ~Clock() = default;

    /// The current wall-clock time in UTC.
    virtual QDateTime now() const = 0;
    /// A monotonic time point in milliseconds, for measuring intervals.
    virtual qint64 monotonicMilliseconds() const = 0;
    /// Runs `callback` once after `delay`, on the thread that scheduled it. Returns an id for `cancel`.
    virtual TimerId schedule(Duration delay, Callback callback) = 0;
    /// Cancels a scheduled callback; unknown or already fired ids are ignored.
    virtual void cancel(TimerId id) = 0;

    /// The process-wide clock of the running application.
    static std::shared_ptr<Clock> system();
};

/// The real clock: wall time from the system, callbacks from Qt timers of the calling thread's event loop.
class SystemClock final : public Clock
{
public:
    SystemClock();
    ~SystemClock() override;

    QDateTime now() const override;
    qint64 monotonicMilliseconds() const override;
    TimerId schedule(Duration delay, Callback callback) override;
    void cancel(TimerId id) override;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

/// A clock that moves only when told to. Scheduled callbacks run from `advance` in order of their due time.
class ManualClock final : public Clock
{
public:
    explicit ManualClock(QDateTime start = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC));

    QDateTime now() const override;
    qint64 monotonicMilliseconds() const override;
    TimerId schedule(Duration delay, Callback callback) override;
    void cancel(TimerId id) override;

    /// Moves time forward, running every callback that falls due on the way (including ones they schedule).
    void advance(Duration by);
    /// Number of callbacks still waiting.
    int pendingCount() const;

private:
    mutable std::mutex m_mutex;
    qint64 m_elapsed = 0;
    QDateTime m_start;
    TimerId m_nextId = 1;
    std::multimap<std::pair<qint64, TimerId>, Callback> m_pending;
};

} // namespace zelvo
