// The chrome's idle machine on a manual clock with replaced samplers, the window lease and the fading of a view.

#include "app/chrome/idle_quiescence_monitor.h"
#include "tests/app/window/window_widget_support.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Drives the idle monitor by a hand-advanced clock, so five-second waits pass at once and are
// exact to the millisecond. The fixture replaces both samplers with lambdas over m_pointer and
// m_held, so a test moves the pointer or holds a button by setting a field and then advancing the
// clock. Key, wheel and mouse events go to plain widgets the monitor was not told about, so it has
// to see input across the application. start() and stop() also take and give back a share in
// MouseMovedDeliveryLease, whose holder count outlives a single test.
class IdleQuiescenceTest : public ::testing::Test
{
protected:
    IdleQuiescenceTest()
    {
        m_monitor.pointerLocation = [this] { return m_pointer; };
        m_monitor.pointerHeld = [this] { return m_held; };
    }
    // Giving the share back here keeps a test that ends early on a failed ASSERT from leaving the
    // holder count raised for the next one. A stop() after the test's own stop() changes nothing.
    ~IdleQuiescenceTest() override { m_monitor.stop(); }

    void advance(int ms) { m_clock->advance(Clock::Duration(ms)); }

    // Declared before m_monitor because members are built in declaration order and the monitor's
    // initializer takes this pointer.
    std::shared_ptr<ManualClock> m_clock = std::make_shared<ManualClock>();
    IdleQuiescenceMonitor m_monitor{m_clock};
    // Declared after m_monitor and so destroyed before it; the destructor body stops the monitor
    // while the sampled fields are still alive.
    QPointF m_pointer{100, 100};
    bool m_held = false;
};

TEST_F(IdleQuiescenceTest, FadesFiveSecondsAfterTheLastActivity)
{
    m_monitor.start();
    // The limit is tested from both sides: 4999 ms is still awake, 5000 ms is quiescent.
    advance(4999);
    EXPECT_FALSE(m_monitor.quiescent());
    advance(1);
    EXPECT_TRUE(m_monitor.quiescent());
    EXPECT_TRUE(m_monitor.isRecoveryPolling());

    // Any input brings it back at once; the next fade is five seconds after that input.
    QWidget target;
    struct Input
    {
        const char *name;
        std::function<void()> send;
    };
    const Input inputs[] = {
        {"key", [&target] {
             QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
             QCoreApplication::sendEvent(&target, &key);
         }},
        {"wheel", [&target] {
             QWheelEvent wheel(QPointF(1, 1), QPointF(1, 1), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                               Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(&target, &wheel);
         }},
        {"click", [&target] {
             QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton, Qt::LeftButton,
                               Qt::NoModifier);
             QCoreApplication::sendEvent(&target, &press);
         }},
    };
    for (const Input &input : inputs) {
        SCOPED_TRACE(input.name);
        // True at the start of a pass because the one before it ended with five quiet seconds; the
        // first pass relies on the fade above.
        ASSERT_TRUE(m_monitor.quiescent());
        // Two seconds spent faded show that the next deadline counts from the input: it falls 7000
        // ms after the previous fade.
        advance(2000);
        input.send();
        EXPECT_FALSE(m_monitor.quiescent());
        EXPECT_FALSE(m_monitor.isRecoveryPolling());
        advance(4999);
        EXPECT_FALSE(m_monitor.quiescent());
        advance(1);
        EXPECT_TRUE(m_monitor.quiescent());
    }
}

TEST_F(IdleQuiescenceTest, ARightButtonDragKeepsTheChromeUpAndItsReleaseCounts)
{
    m_monitor.start();
    QWidget target;
    advance(1000);
    // Set before the press goes out, so a sampler read while the event is handled already finds
    // the button down.
    m_held = true;
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::RightButton, Qt::RightButton,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &press);
    EXPECT_TRUE(m_monitor.isHeldWatching());
    // Right-button drags are no activity, but every deadline finds the button held.
    for (int second = 0; second < 20; ++second) {
        QMouseEvent drag(QEvent::MouseMove, QPointF(2, 2), QPointF(2, 2), Qt::NoButton, Qt::RightButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(&target, &drag);
        advance(1000);
        EXPECT_FALSE(m_monitor.quiescent());
    }
    // The release happens over another application: the poller notices it within 0.5 s, and the fade follows five
    // seconds later.
    m_held = false;
    // Nothing is sent for the release, so only sampling m_held can end the held watching.
    advance(500);
    EXPECT_FALSE(m_monitor.isHeldWatching());
    advance(4999);
    EXPECT_FALSE(m_monitor.quiescent());
    // The release is noticed at 500 ms, so the fade is due at 5500 ms. The check above stands at
    // 5499 ms and this step goes on to 6099 ms.
    advance(600);
    EXPECT_TRUE(m_monitor.quiescent());
}

TEST_F(IdleQuiescenceTest, APointerMovedElsewhereBringsTheChromeBackWithinHalfASecond)
{
    m_monitor.start();
    advance(5000);
    ASSERT_TRUE(m_monitor.quiescent());
    // A pointer that stays exactly still keeps it faded.
    advance(3000);
    EXPECT_TRUE(m_monitor.quiescent());
    // One point is enough, and no event is sent: the change can be found only by polling
    // pointerLocation.
    m_pointer = QPointF(101, 100);
    advance(500);
    EXPECT_FALSE(m_monitor.quiescent());
}

TEST_F(IdleQuiescenceTest, StopShowsTheChromeAndStartTwiceTakesOneShare)
{
    // A baseline, so the checks measure the one share this monitor adds rather than an absolute
    // count.
    const int before = MouseMovedDeliveryLease::holders();
    m_monitor.start();
    m_monitor.start();
    EXPECT_EQ(MouseMovedDeliveryLease::holders(), before + 1);
    advance(5000);
    ASSERT_TRUE(m_monitor.quiescent());
    m_monitor.stop();
    EXPECT_FALSE(m_monitor.quiescent());
    EXPECT_EQ(MouseMovedDeliveryLease::holders(), before);
    // Stopped: no deadline fades it, and a second stop does not take the count below zero.
    advance(10000);
    EXPECT_FALSE(m_monitor.quiescent());
    m_monitor.stop();
    EXPECT_EQ(MouseMovedDeliveryLease::holders(), before);
}

TEST_F(IdleQuiescenceTest, TheLeaseRestoresEachWindowWhenTheLastHolderLeaves)
{
    // One window has tracking on beforehand and the other has it off. That tells restoring the
    // former state apart from simply switching tracking off.
    QWidget tracked;
    tracked.setMouseTracking(true);
    QWidget untracked;
    tracked.show();
    untracked.show();
    IdleQuiescenceMonitor second(m_clock);
    second.pointerLocation = m_monitor.pointerLocation;
    second.pointerHeld = m_monitor.pointerHeld;
    m_monitor.start();
    second.start();
    // Absolute counts, unlike the baseline in the test above: they hold only if earlier tests have
    // given their shares back, which the fixture's destructor sees to.
    EXPECT_EQ(MouseMovedDeliveryLease::holders(), 2);
    EXPECT_TRUE(untracked.hasMouseTracking());
    // A window opened since comes under the lease at the next activation.
    QWidget later;
    later.show();
    QEvent activate(QEvent::ApplicationActivate);
    QCoreApplication::sendEvent(qApp, &activate);
    EXPECT_TRUE(later.hasMouseTracking());
    // One holder remains after this, so tracking must stay on; the stop() further down is the one
    // that restores.
    second.stop();
    EXPECT_TRUE(untracked.hasMouseTracking());
    m_monitor.stop();
    EXPECT_EQ(MouseMovedDeliveryLease::holders(), 0);
    EXPECT_TRUE(tracked.hasMouseTracking());
    EXPECT_FALSE(untracked.hasMouseTracking());
    EXPECT_FALSE(later.hasMouseTracking());
}

TEST_F(IdleQuiescenceTest, AViewFadesUnlessExempt)
{
    // A static switch that outlasts the test unless it is turned back at the end. The checks in
    // between are EXPECTs, which do not return early, so that reset is reached.
    ChromeQuiescence::setReduceMotion(true);
    QWidget faded;
    QWidget exempt;
    bool isExempt = true;
    auto *fader = new ChromeQuiescence(&faded, &m_monitor);
    auto *keeper = new ChromeQuiescence(&exempt, &m_monitor, [&isExempt] { return isExempt; });
    m_monitor.start();
    advance(5000);
    EXPECT_TRUE(fader->faded());
    EXPECT_FALSE(keeper->faded());
    // faded() is checked as soon as the clock has moved, while the opacity is waited for because
    // it may arrive later.
    EXPECT_TRUE(test::settleUntil([fader] { return qFuzzyCompare(fader->opacity(), ChromeQuiescence::fadedOpacity); }));
    EXPECT_EQ(keeper->opacity(), 1.0);
    isExempt = false;
    // Changing isExempt tells the view nothing, since it is read through a callback. update()
    // makes the view ask again while the monitor is still quiescent.
    keeper->update();
    EXPECT_TRUE(keeper->faded());
    m_monitor.noteActivity();
    EXPECT_FALSE(fader->faded());
    EXPECT_TRUE(test::settleUntil([fader] { return fader->opacity() == 1.0; }));
    ChromeQuiescence::setReduceMotion(false);
}

} // namespace
} // namespace zelvo
