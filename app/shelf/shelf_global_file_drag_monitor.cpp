/*
 * Turns raw mouse events and a moving change count into reveal and end-of-reveal effects.
 * `refresh` follows the switch and installs or stops the event source; its events reach `handle`,
 * which starts the polling clock on a drag, and `poll` decides whether the drag carries something
 * to reveal for. `m_detection` holds the gesture's state: the last change count seen, whether a
 * drag was observed and whether a reveal is active. Two generation counters, one for watching and
 * one for polling, make callbacks left over from an earlier run do nothing.
 */
#include "app/shelf/shelf_global_file_drag_monitor.h"

#include "app/shelf/x11_shelf_drag_sources.h"

#include "kit/base/preferences.h"

#include <QPointer>

namespace zelvo {

namespace {

/// A source of no events: where the desktop's pointer cannot be watched.
class ShelfInertMouseEventMonitor final : public ShelfMouseEventMonitoring
{
public:
    bool isMonitoring() const override { return m_monitoring; }
    // The callback is dropped, so no event ever arrives. The flag is still kept, because
    // `installMonitoringIfNeeded` asks it whether watching has begun.
    void start(std::function<void(ShelfMouseEventType)>) override { m_monitoring = true; }
    void stop() override { m_monitoring = false; }

private:
    bool m_monitoring = false;
};

} // namespace

ShelfGlobalFileDragMonitor::ShelfGlobalFileDragMonitor(
    Preferences &defaults, Sources sources, std::function<void(bool)> onEnabledChanged,
    std::function<void(const ShelfFileDragDetectionEffect &)> onEffect, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_sources(std::move(sources))
    , m_onEnabledChanged(std::move(onEnabledChanged))
    , m_onEffect(std::move(onEffect))
{
    // These are called later without a check, so each must be set. The same holds for
    // `m_onEffect`; `m_onEnabledChanged` may be empty.
    Q_ASSERT(m_sources.pointerLocation && m_sources.leftMouseButtonIsPressed && m_sources.pasteboardChangeCount
             && m_sources.readFileURLCount && m_sources.eventMonitoring && m_sources.pollingClock);
    m_detection.lastPasteboardChangeCount = m_sources.pasteboardChangeCount();
}

std::unique_ptr<ShelfGlobalFileDragMonitor> ShelfGlobalFileDragMonitor::forPlatform(
    Preferences &defaults, std::function<void(bool)> onEnabledChanged,
    std::function<void(const ShelfFileDragDetectionEffect &)> onEffect)
{
    Sources sources;
    sources.pollingClock = std::make_unique<QtShelfDragPollingClock>();
    if (std::shared_ptr<X11ShelfDragSelection> selection = X11ShelfDragSelection::create()) {
        sources.pointerLocation = [] { return X11ShelfPointer::location(); };
        sources.leftMouseButtonIsPressed = [] { return X11ShelfPointer::leftButtonPressed(); };
        sources.pasteboardChangeCount = [selection] { return selection->changeCount(); };
        sources.readFileURLCount = [selection] { return selection->acceptableItemCount(); };
        sources.eventMonitoring = std::make_unique<X11ShelfMouseEventMonitor>();
    } else {
        sources.pointerLocation = [] { return QPointF(); };
        sources.leftMouseButtonIsPressed = [] { return false; };
        sources.pasteboardChangeCount = [] { return qint64(0); };
        sources.readFileURLCount = [] { return 0; };
        sources.eventMonitoring = std::make_unique<ShelfInertMouseEventMonitor>();
    }
    return std::make_unique<ShelfGlobalFileDragMonitor>(defaults, std::move(sources), std::move(onEnabledChanged),
                                                        std::move(onEffect));
}

ShelfGlobalFileDragMonitor::~ShelfGlobalFileDragMonitor()
{
    m_sources.pollingClock->stop();
    m_sources.eventMonitoring->stop();
}

bool ShelfGlobalFileDragMonitor::isEnabled() const
{
    // On when nothing is stored; otherwise the stored Boolean.
    const QString key = QString::fromLatin1(autoRevealKey);
    return !m_defaults.contains(key) || m_defaults.boolValue(key, true);
}

void ShelfGlobalFileDragMonitor::start()
{
    if (m_started)
        return;
    m_started = true;
    refresh();
}

void ShelfGlobalFileDragMonitor::stop()
{
    if (!m_started)
        return;
    m_started = false;
    // Events of the ended watch that still arrive carry the old number and are ignored, even after
    // a new `start`.
    ++m_monitoringGeneration;
    endCurrentDrag();
    m_sources.eventMonitoring->stop();
}

void ShelfGlobalFileDragMonitor::preferencesChanged()
{
    refresh();
}

void ShelfGlobalFileDragMonitor::refresh()
{
    if (!m_started)
        return;
    const bool enabled = isEnabled();
    if (m_onEnabledChanged)
        m_onEnabledChanged(enabled);
    // The callback may have stopped the monitor.
    if (!m_started)
        return;
    if (!enabled) {
        ++m_monitoringGeneration;
        endCurrentDrag();
        m_sources.eventMonitoring->stop();
        return;
    }
    installMonitoringIfNeeded();
}

void ShelfGlobalFileDragMonitor::installMonitoringIfNeeded()
{
    if (m_sources.eventMonitoring->isMonitoring())
        return;
    // The baseline is taken afresh, so a selection that changed while nothing was watched does not
    // pass for a new file drag.
    m_detection.lastPasteboardChangeCount = m_sources.pasteboardChangeCount();
    m_detection.mouseDragObserved = false;
    m_detection.revealActive = false;
    const quint64 generation = ++m_monitoringGeneration;
    m_sources.eventMonitoring->start([self = QPointer(this), generation](ShelfMouseEventType type) {
        // The generation tells a stopped and restarted watch from the current one, which
        // `m_started` alone cannot. The switch is read from the store for each event, so turning
        // it off takes effect even before `preferencesChanged` is called.
        if (self && self->m_started && self->m_monitoringGeneration == generation && self->isEnabled())
            self->handle(type);
    });
}

void ShelfGlobalFileDragMonitor::handle(ShelfMouseEventType type)
{
    switch (type) {
    case ShelfMouseEventType::LeftMouseDragged: {
        m_detection.mouseDragObserved = true;
        // The first drag event of a gesture starts the clock. Later ones leave it running and only
        // poll once more, so a reveal need not wait for the next tick.
        if (!m_sources.pollingClock->isRunning()) {
            const quint64 generation = ++m_pollingGeneration;
            m_sources.pollingClock->start(pollingInterval, [self = QPointer(this), generation] {
                if (self && self->m_started && self->m_pollingGeneration == generation && self->isEnabled())
                    self->poll();
            });
        }
        poll();
        break;
    }
    case ShelfMouseEventType::LeftMouseUp:
        endCurrentDrag();
        break;
    // A press also closes a gesture whose release was never reported, and the new gesture counts
    // changes from this moment.
    case ShelfMouseEventType::LeftMouseDown:
        endCurrentDrag();
        m_detection.lastPasteboardChangeCount = m_sources.pasteboardChangeCount();
        m_detection.mouseDragObserved = false;
        m_detection.revealActive = false;
        break;
    case ShelfMouseEventType::Other:
        break;
    }
}

void ShelfGlobalFileDragMonitor::poll()
{
    const qint64 changeCount = m_sources.pasteboardChangeCount();
    // Polling notices a release by itself, so a reveal ends even when no button-up event is
    // delivered.
    if (!m_sources.leftMouseButtonIsPressed()) {
        m_sources.pollingClock->stop();
        m_detection.lastPasteboardChangeCount = changeCount;
        m_detection.mouseDragObserved = false;
        if (m_detection.revealActive) {
            m_detection.revealActive = false;
            m_onEffect(ShelfFileDragDetectionEffect::endReveal());
        }
        return;
    }
    // The lambda reads `m_detection` by reference. Its second call therefore sees a gesture that
    // was ended, or a baseline that moved, while the item count and the pointer were being read,
    // and nothing is revealed for it.
    const auto unchanged = [&] {
        return !m_detection.mouseDragObserved || changeCount == m_detection.lastPasteboardChangeCount;
    };
    if (unchanged())
        return;
    const int itemCount = m_sources.readFileURLCount();
    const QPointF pointer = m_sources.pointerLocation();
    if (unchanged())
        return;
    // A change with nothing acceptable is examined once: only a further change can still reveal in this gesture.
    m_detection.lastPasteboardChangeCount = changeCount;
    // With a baseline of 7, a drag that moves the count to 8 and offers two items sets the
    // baseline to 8 and reveals once; the next poll finds 8 again and returns. A move to 9 during
    // the reveal updates the baseline but emits no second reveal.
    if (itemCount >= 1 && !m_detection.revealActive) {
        m_detection.revealActive = true;
        m_onEffect(ShelfFileDragDetectionEffect::reveal(pointer));
    }
}

void ShelfGlobalFileDragMonitor::endCurrentDrag()
{
    // A tick already on its way is made stale before the clock stops.
    ++m_pollingGeneration;
    m_sources.pollingClock->stop();
    m_detection.lastPasteboardChangeCount = m_sources.pasteboardChangeCount();
    m_detection.mouseDragObserved = false;
    if (m_detection.revealActive) {
        // The flag is cleared before the effect goes out, so a receiver that calls back into this
        // method does not cause a second end.
        m_detection.revealActive = false;
        m_onEffect(ShelfFileDragDetectionEffect::endReveal());
    }
}

} // namespace zelvo
