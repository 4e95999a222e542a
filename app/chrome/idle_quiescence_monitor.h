#pragma once

#include "kit/base/clock.h"

#include <QObject>
#include <QPointF>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;
class QWidget;

namespace zelvo {

/// The process-wide lease that makes the application's windows deliver pointer moves while an idle monitor runs:
/// the first holder turns mouse tracking on for every top-level window and remembers each one's own setting; the last
/// one to leave puts them back. GUI thread only.
class MouseMovedDeliveryLease final
{
public:
    MouseMovedDeliveryLease() = delete;

    static int holders();
    /// Takes one share and brings every current top-level window under the lease.
    static void acquire();
    /// Brings windows opened since under the lease; nothing while nobody holds it.
    static void refreshWindows();
    /// Gives one share back (never below 0); the last one restores every window's own setting.
    static void release();
    /// How many windows the lease has touched and still exist.
    static int touchedWindows();
};

/// The idle clock of the chrome: the latest activity, which only moves forward.
class IdleQuiescenceStateMachine final
{
public:
    static constexpr qint64 idleDelayMilliseconds = 5000;

    explicit IdleQuiescenceStateMachine(qint64 nowMilliseconds) : m_lastActivity(nowMilliseconds) {}

    qint64 lastActivity() const { return m_lastActivity; }
    void noteActivity(qint64 nowMilliseconds) { m_lastActivity = std::max(m_lastActivity, nowMilliseconds); }
    qint64 idleFor(qint64 nowMilliseconds) const { return nowMilliseconds - m_lastActivity; }
    bool isIdle(qint64 nowMilliseconds) const { return idleFor(nowMilliseconds) >= idleDelayMilliseconds; }

private:
    qint64 m_lastActivity;
};

/// Watches pointer and keyboard through an application event filter and tells the chrome to fade after 5 s without
/// activity. While faded it samples the pointer every 0.5 s (a pointer over another application delivers no
/// events); while a button is held it never fades, and the release counts as activity. The samplers and the clock
/// can be replaced before `start`.
class IdleQuiescenceMonitor final : public QObject
{
    Q_OBJECT
public:
    static constexpr Clock::Duration pollInterval{500};

    explicit IdleQuiescenceMonitor(std::shared_ptr<Clock> clock = Clock::system(), QObject *parent = nullptr);
    ~IdleQuiescenceMonitor() override;

    /// The pointer in global coordinates; `QCursor::pos()` unless replaced.
    std::function<QPointF()> pointerLocation;
    /// Whether a mouse button is down; `QGuiApplication::mouseButtons()` unless replaced.
    std::function<bool()> pointerHeld;

    bool quiescent() const { return m_quiescent; }
    bool isStarted() const { return m_machine.has_value(); }
    bool holdsLease() const { return m_holdsLease; }
    bool isRecoveryPolling() const { return m_recoveryTimer != 0; }
    bool isHeldWatching() const { return m_heldTimer != 0; }

    /// Starts watching; ignored while started.
    void start();
    /// Stops watching and shows the chrome.
    void stop();
    /// Records activity now.
    void noteActivity();
    /// The idle deadline's handler.
    void deadlineFired();
    /// One tick of the held-button poller.
    void heldWatchTick();

Q_SIGNALS:
    void quiescentChanged(bool quiescent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setQuiescent(bool quiescent);
    void scheduleDeadline(Clock::Duration delay);
    void startRecoveryPolling();
    void recoveryTick();
    void startHeldWatchPolling();
    void stopTimer(Clock::TimerId &timer);
    void releaseResources();
    qint64 nowMs() const { return m_clock->monotonicMilliseconds(); }

    std::shared_ptr<Clock> m_clock;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    bool m_quiescent = false;
    std::optional<IdleQuiescenceStateMachine> m_machine;
    bool m_filterInstalled = false;
    Clock::TimerId m_deadline = 0;
    Clock::TimerId m_recoveryTimer = 0;
    Clock::TimerId m_heldTimer = 0;
    QPointF m_lastPointerLocation;
    bool m_lastObservedPointerHeld = false;
    bool m_holdsLease = false;
};

/// Fades one chrome view while the monitor is quiescent, unless it is exempt at that moment: opacity 0.4, eased out
/// over 0.6 s when fading and 0.15 s when coming back (0.1 s both ways with reduced motion). The view stays
/// clickable. Owned by the view.
class ChromeQuiescence final : public QObject
{
    Q_OBJECT
public:
    static constexpr qreal fadedOpacity = 0.4;

    ChromeQuiescence(QWidget *view, IdleQuiescenceMonitor *monitor, std::function<bool()> exempt = {});

    /// Reads the monitor and the exemption again (call when the exemption may have changed).
    void update();
    bool faded() const { return m_faded; }
    /// The view's opacity now (1 without an effect).
    qreal opacity() const;
    /// Whether animations are shortened to 0.1 s; off unless set (the desktop publishes no such setting).
    static void setReduceMotion(bool reduce);

private:
    QPointer<QWidget> m_view;
    QPointer<IdleQuiescenceMonitor> m_monitor;
    std::function<bool()> m_exempt;
    QGraphicsOpacityEffect *m_effect = nullptr;
    QPropertyAnimation *m_animation = nullptr;
    bool m_faded = false;
};

} // namespace zelvo
