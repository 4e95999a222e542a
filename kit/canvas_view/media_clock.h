#pragma once

#include <QElapsedTimer>

namespace zelvo {

/// The time animations run on, in seconds. The driver and every layer read one clock, so tests replace it with a
/// manual one and never sleep.
class MediaClock
{
public:
    virtual ~MediaClock() = default;
    virtual double now() const = 0;
};

/// Monotonic seconds since the clock was made.
class SystemMediaClock final : public MediaClock
{
public:
    SystemMediaClock() { m_timer.start(); }
    double now() const override { return double(m_timer.nsecsElapsed()) / 1e9; }

private:
    QElapsedTimer m_timer;
};

/// A clock that moves only when told to.
class ManualMediaClock final : public MediaClock
{
public:
    explicit ManualMediaClock(double start = 0) : m_now(start) {}
    double now() const override { return m_now; }
    void set(double seconds) { m_now = seconds; }
    void advance(double seconds) { m_now += seconds; }

private:
    double m_now;
};

} // namespace zelvo
