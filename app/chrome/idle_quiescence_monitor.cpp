// The chrome's idle detection, the pointer-move lease of the windows and the fading of chrome views.

#include "app/chrome/idle_quiescence_monitor.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QWidget>

#include <map>

namespace zelvo {
namespace {

// The raw pointer key serves only for lookup; the QPointer beside it tells whether the window
// still exists.
struct IdleLeaseState
{
    int holders = 0;
    /// Each touched window's own mouse tracking, by window; windows that went away are skipped.
    std::map<QWidget *, std::pair<QPointer<QWidget>, bool>> originals;
};

IdleLeaseState &idleLeaseState()
{
    static IdleLeaseState state;
    return state;
}

bool idleReduceMotion = false;

} // namespace

// The lease -----------------------------------------------------------------------------------------------------

int MouseMovedDeliveryLease::holders()
{
    return idleLeaseState().holders;
}

void MouseMovedDeliveryLease::acquire()
{
    ++idleLeaseState().holders;
    refreshWindows();
}

void MouseMovedDeliveryLease::refreshWindows()
{
    IdleLeaseState &state = idleLeaseState();
    if (state.holders <= 0)
        return;
    // Windows that went away leave the map; a new window at a reused address is a new entry.
    for (auto it = state.originals.begin(); it != state.originals.end();)
        it = it->second.first ? std::next(it) : state.originals.erase(it);
    // A window already in the map is skipped, or a second pass would record the tracking the lease
    // itself switched on as the window's own setting.
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (state.originals.count(window))
            continue;
        state.originals.emplace(window, std::make_pair(QPointer<QWidget>(window), window->hasMouseTracking()));
        window->setMouseTracking(true);
    }
}

void MouseMovedDeliveryLease::release()
{
    IdleLeaseState &state = idleLeaseState();
    if (state.holders <= 0)
        return;
    // Tracking stays on while another holder is left: with two monitors running, the first release
    // only lowers the count from 2 to 1.
    if (--state.holders > 0)
        return;
    for (auto &[key, entry] : state.originals) {
        if (entry.first)
            entry.first->setMouseTracking(entry.second);
    }
    state.originals.clear();
}

int MouseMovedDeliveryLease::touchedWindows()
{
    int count = 0;
    for (const auto &[key, entry] : idleLeaseState().originals)
        count += entry.first ? 1 : 0;
    return count;
}

// The monitor ---------------------------------------------------------------------------------------------------

IdleQuiescenceMonitor::IdleQuiescenceMonitor(std::shared_ptr<Clock> clock, QObject *parent)
    : QObject(parent), m_clock(std::move(clock))
{
    Q_ASSERT(m_clock);
    pointerLocation = [] { return QPointF(QCursor::pos()); };
    pointerHeld = [] { return QGuiApplication::mouseButtons() != Qt::NoButton; };
}

IdleQuiescenceMonitor::~IdleQuiescenceMonitor()
{
    *m_alive = false;
    // Gives back the event filter, timers and lease without stop()'s signal, so no listener is
    // called from a monitor being destroyed.
    releaseResources();
}

void IdleQuiescenceMonitor::setQuiescent(bool quiescent)
{
    // Only a real change emits, so repeated activity while the chrome is shown costs its listeners
    // nothing.
    if (m_quiescent == quiescent)
        return;
    m_quiescent = quiescent;
    Q_EMIT quiescentChanged(quiescent);
}

void IdleQuiescenceMonitor::start()
{
    if (m_machine)
        return;
    m_machine.emplace(nowMs());
    m_lastPointerLocation = pointerLocation();
    m_lastObservedPointerHeld = pointerHeld();
    // A button already down at the start gets the poller too, so its release is noticed even when
    // no event reports it.
    if (m_lastObservedPointerHeld)
        startHeldWatchPolling();
    if (qApp) {
        qApp->installEventFilter(this);
        m_filterInstalled = true;
    }
    MouseMovedDeliveryLease::acquire();
    m_holdsLease = true;
    scheduleDeadline(Clock::Duration(IdleQuiescenceStateMachine::idleDelayMilliseconds));
}

void IdleQuiescenceMonitor::stop()
{
    releaseResources();
    // The machine goes before the signal: a slot that calls noteActivity then arms no new
    // deadline.
    m_machine.reset();
    setQuiescent(false);
}

void IdleQuiescenceMonitor::stopTimer(Clock::TimerId &timer)
{
    // 0 stands for no timer; the id is cleared as it is cancelled, so a second call does nothing.
    if (timer)
        m_clock->cancel(std::exchange(timer, 0));
}

void IdleQuiescenceMonitor::releaseResources()
{
    if (m_filterInstalled && qApp)
        qApp->removeEventFilter(this);
    m_filterInstalled = false;
    stopTimer(m_deadline);
    stopTimer(m_recoveryTimer);
    stopTimer(m_heldTimer);
    // The flag makes the monitor give back its one share once, even when stop() is followed by the
    // destructor.
    if (m_holdsLease) {
        MouseMovedDeliveryLease::release();
        m_holdsLease = false;
    }
}

void IdleQuiescenceMonitor::noteActivity()
{
    m_lastPointerLocation = pointerLocation();
    m_lastObservedPointerHeld = pointerHeld();
    if (m_machine)
        m_machine->noteActivity(nowMs());
    setQuiescent(false);
    stopTimer(m_recoveryTimer);
    if (m_lastObservedPointerHeld)
        startHeldWatchPolling();
    else
        stopTimer(m_heldTimer);
    // The armed deadline looks at the latest activity when it fires and waits on for the rest; arming it anew on
    // every pointer move would cost a timer per event.
    if (m_machine && !m_deadline)
        scheduleDeadline(Clock::Duration(IdleQuiescenceStateMachine::idleDelayMilliseconds));
}

void IdleQuiescenceMonitor::scheduleDeadline(Clock::Duration delay)
{
    stopTimer(m_deadline);
    // The weak pointer expires with the monitor, so a callback that still runs afterwards returns
    // before touching any member.
    m_deadline = m_clock->schedule(delay, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired())
            return;
        // Cleared before the handler runs, as noteActivity arms a new deadline only when this is
        // 0.
        m_deadline = 0;
        deadlineFired();
    });
}

void IdleQuiescenceMonitor::deadlineFired()
{
    if (!m_machine)
        return;
    const bool held = pointerHeld();
    // The old sample is kept for the test below: a button down at the last look and up now was
    // released unseen and counts as activity.
    const bool wasHeld = std::exchange(m_lastObservedPointerHeld, held);
    const QPointF location = pointerLocation();
    if (location != m_lastPointerLocation || held || (wasHeld && !held)) {
        // The pointer moved without delivering events, or a button is or was down.
        noteActivity();
        return;
    }
    // Armed at 0 ms with the last activity at 3000, it fires at 5000, finds 2000 idle and waits
    // 3000 more; at 8000 the chrome turns quiescent.
    const qint64 idle = m_machine->idleFor(nowMs());
    if (idle >= IdleQuiescenceStateMachine::idleDelayMilliseconds) {
        setQuiescent(true);
        startRecoveryPolling();
        return;
    }
    scheduleDeadline(Clock::Duration(IdleQuiescenceStateMachine::idleDelayMilliseconds - idle));
}

void IdleQuiescenceMonitor::startRecoveryPolling()
{
    stopTimer(m_recoveryTimer);
    m_recoveryTimer = m_clock->schedule(pollInterval, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired())
            return;
        m_recoveryTimer = 0;
        recoveryTick();
    });
}

// Wakes the chrome when the pointer moved or a button was used with no event delivered; otherwise
// it arms itself for the next 0.5 s. After noteActivity it must not arm again, as that call ended
// the polling.
void IdleQuiescenceMonitor::recoveryTick()
{
    const bool held = pointerHeld();
    const bool wasHeld = std::exchange(m_lastObservedPointerHeld, held);
    const QPointF location = pointerLocation();
    if (location != m_lastPointerLocation || held || (wasHeld && !held)) {
        noteActivity();
        return;
    }
    startRecoveryPolling();
}

void IdleQuiescenceMonitor::startHeldWatchPolling()
{
    // Left running when already armed: noteActivity calls this for every move during a left-button
    // drag, and restarting would push the tick back each time.
    if (m_heldTimer)
        return;
    m_heldTimer = m_clock->schedule(pollInterval, [this, alive = std::weak_ptr<bool>(m_alive)] {
        if (alive.expired())
            return;
        m_heldTimer = 0;
        heldWatchTick();
    });
}

void IdleQuiescenceMonitor::heldWatchTick()
{
    if (pointerHeld()) {
        startHeldWatchPolling();
        return;
    }
    stopTimer(m_heldTimer);
    // The release counts as activity, so the full 5 s begin at this tick and not at the press.
    noteActivity();
}

bool IdleQuiescenceMonitor::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
    case QEvent::NativeGesture:
        noteActivity();
        break;
    case QEvent::MouseMove: {
        // Dragging with the right or middle button alone is not activity; the held-button poller keeps the chrome
        // up meanwhile.
        const Qt::MouseButtons buttons = static_cast<QMouseEvent *>(event)->buttons();
        // Moves without a button, or with the left one among those down, count; right plus left
        // passes, right alone does not.
        if (buttons == Qt::NoButton || buttons.testFlag(Qt::LeftButton))
            noteActivity();
        break;
    }
    case QEvent::ApplicationActivate:
    case QEvent::WindowActivate:
        noteActivity();
        // Windows opened since the last pass get mouse tracking here; without it they deliver
        // moves only while a button is down.
        MouseMovedDeliveryLease::refreshWindows();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Fading --------------------------------------------------------------------------------------------------------

void ChromeQuiescence::setReduceMotion(bool reduce)
{
    idleReduceMotion = reduce;
}

ChromeQuiescence::ChromeQuiescence(QWidget *view, IdleQuiescenceMonitor *monitor, std::function<bool()> exempt)
    : QObject(view), m_view(view), m_monitor(monitor), m_exempt(std::move(exempt))
{
    Q_ASSERT(view);
    if (monitor)
        connect(monitor, &IdleQuiescenceMonitor::quiescentChanged, this, &ChromeQuiescence::update);
    update();
}

qreal ChromeQuiescence::opacity() const
{
    return m_effect && m_effect->isEnabled() ? m_effect->opacity() : 1.0;
}

void ChromeQuiescence::update()
{
    if (!m_view)
        return;
    // A missing or destroyed monitor means shown; the exemption is asked only while the monitor is
    // quiescent.
    const bool faded = m_monitor && m_monitor->quiescent() && !(m_exempt && m_exempt());
    if (faded == m_faded)
        return;
    m_faded = faded;
    if (!m_effect) {
        m_effect = new QGraphicsOpacityEffect(m_view);
        m_effect->setOpacity(1.0);
        m_view->setGraphicsEffect(m_effect);
        m_animation = new QPropertyAnimation(m_effect, "opacity", this);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        // Fully shown, the view draws without the effect's offscreen pass.
        connect(m_animation, &QPropertyAnimation::finished, this, [this] {
            // After a fade out the effect must stay enabled, as it is what keeps the view at 0.4.
            if (!m_faded && m_effect)
                m_effect->setEnabled(false);
        });
    }
    m_animation->stop();
    m_effect->setEnabled(true);
    // Starting from the present opacity avoids a jump when the direction turns midway: activity at
    // 0.7 eases back from 0.7 to 1.
    m_animation->setStartValue(m_effect->opacity());
    m_animation->setEndValue(faded ? fadedOpacity : 1.0);
    m_animation->setDuration(idleReduceMotion ? 100 : (faded ? 600 : 150));
    m_animation->start();
}

} // namespace zelvo
