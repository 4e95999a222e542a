#pragma once

#include "app/shelf/shelf_drag_monitoring.h"

#include <QObject>
#include <QPointF>

#include <functional>
#include <memory>

namespace zelvo {

class Preferences;

/// Notices files being dragged anywhere on the desktop, so that the shelf can come up to take them.
///
/// It watches the left mouse button of the whole desktop. From the first drag event of a gesture until the gesture
/// ends it polls the drag selection every 0.1 s: when the selection's change count moves while the button is held and
/// the selection offers something the shelf can take, the drag is a file drag and the monitor emits a reveal at the
/// pointer; when the gesture ends it emits the end of the reveal. The switch "general.shelfAutoReveal" (on when
/// unset) turns the watching on and off. Everything runs on the GUI thread.
class ShelfGlobalFileDragMonitor final : public QObject
{
public:
    /// The low-level pieces the monitor reads; tests pass fakes.
    struct Sources
    {
        /// The pointer in Qt's global coordinates.
        std::function<QPointF()> pointerLocation;
        std::function<bool()> leftMouseButtonIsPressed;
        /// Moves whenever the drag selection changes hands.
        std::function<qint64()> pasteboardChangeCount;
        /// How many items of the drag selection the shelf can take (0 when none).
        std::function<int()> readFileURLCount;
        std::unique_ptr<ShelfMouseEventMonitoring> eventMonitoring;
        std::unique_ptr<ShelfDragPollingClock> pollingClock;
    };

    static constexpr std::chrono::milliseconds pollingInterval{100};
    static constexpr const char *autoRevealKey = "general.shelfAutoReveal";

    /// Not started. The change count is read once for the baseline. `defaults` must outlive the monitor.
    ShelfGlobalFileDragMonitor(Preferences &defaults, Sources sources, std::function<void(bool)> onEnabledChanged,
                               std::function<void(const ShelfFileDragDetectionEffect &)> onEffect,
                               QObject *parent = nullptr);
    /// The monitor of the running window system: XInput2 and XFixes under X11; under any other platform (Wayland
    /// among them) the events of other programs cannot be seen, and the monitor never reveals.
    static std::unique_ptr<ShelfGlobalFileDragMonitor> forPlatform(
        Preferences &defaults, std::function<void(bool)> onEnabledChanged,
        std::function<void(const ShelfFileDragDetectionEffect &)> onEffect);
    ~ShelfGlobalFileDragMonitor() override;

    /// Starts following the switch and, when it is on, watching the mouse. A second call does nothing.
    void start();
    /// Stops everything and ends a reveal in progress. Before `start()` it does nothing.
    void stop();
    /// Forgets the current gesture and ends a reveal in progress.
    void endCurrentDrag();
    /// Tells the monitor that the preferences changed (any key): while started it reads the switch again, tells
    /// `onEnabledChanged` its value and starts or stops watching.
    void preferencesChanged();

    const ShelfFileDragDetection &detection() const { return m_detection; }
    bool isStarted() const { return m_started; }

private:
    bool isEnabled() const;
    void refresh();
    void installMonitoringIfNeeded();
    void handle(ShelfMouseEventType type);
    void poll();

    Preferences &m_defaults;
    Sources m_sources;
    std::function<void(bool)> m_onEnabledChanged;
    std::function<void(const ShelfFileDragDetectionEffect &)> m_onEffect;
    ShelfFileDragDetection m_detection;
    bool m_started = false;
    quint64 m_monitoringGeneration = 0;
    quint64 m_pollingGeneration = 0;
};

} // namespace zelvo
