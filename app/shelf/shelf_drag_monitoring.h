#pragma once

#include <QPointF>

#include <chrono>
#include <functional>

class QTimer;

namespace zelvo {

/// The left-mouse events the global drag monitor reacts to.
enum class ShelfMouseEventType { LeftMouseDown, LeftMouseUp, LeftMouseDragged, Other };

/// A source of left-mouse events of the whole desktop, delivered on the GUI thread.
class ShelfMouseEventMonitoring
{
public:
    virtual ~ShelfMouseEventMonitoring() = default;
    /// Whether events are being watched.
    virtual bool isMonitoring() const = 0;
    /// Begins delivering events to `onEvent`; while already monitoring, nothing changes (the earlier callback stays).
    virtual void start(std::function<void(ShelfMouseEventType)> onEvent) = 0;
    /// Stops; deliveries already queued are dropped.
    virtual void stop() = 0;
};

/// The repeating timer that polls the drag selection during a gesture.
class ShelfDragPollingClock
{
public:
    virtual ~ShelfDragPollingClock() = default;
    virtual bool isRunning() const = 0;
    /// Repeats `action` on the GUI thread every `interval`; while running, nothing changes.
    virtual void start(std::chrono::milliseconds interval, std::function<void()> action) = 0;
    virtual void stop() = 0;
};

/// What the monitor tells the shelf: a file drag was recognised at a point in Qt's global coordinates, or it ended.
struct ShelfFileDragDetectionEffect
{
    enum class Kind { Reveal, EndReveal };
    Kind kind = Kind::EndReveal;
    /// The pointer when the file drag was recognised (reveal only).
    QPointF point;

    static ShelfFileDragDetectionEffect reveal(QPointF at) { return {Kind::Reveal, at}; }
    static ShelfFileDragDetectionEffect endReveal() { return {Kind::EndReveal, {}}; }
    friend bool operator==(const ShelfFileDragDetectionEffect &, const ShelfFileDragDetectionEffect &) = default;
};

/// The detection state of the global drag monitor.
struct ShelfFileDragDetection
{
    /// The drag selection's change count at the last mouse down or up, examined change or end of drag.
    qint64 lastPasteboardChangeCount = 0;
    /// A left-mouse drag event was seen since the last reset.
    bool mouseDragObserved = false;
    /// A reveal was emitted and its end is still due.
    bool revealActive = false;
    friend bool operator==(const ShelfFileDragDetection &, const ShelfFileDragDetection &) = default;
};

/// A polling clock over a `QTimer` of the GUI thread (which keeps firing while a drag is under way).
class QtShelfDragPollingClock final : public ShelfDragPollingClock
{
public:
    QtShelfDragPollingClock();
    ~QtShelfDragPollingClock() override;
    bool isRunning() const override;
    void start(std::chrono::milliseconds interval, std::function<void()> action) override;
    void stop() override;

private:
    QTimer *m_timer = nullptr;
};

} // namespace zelvo
