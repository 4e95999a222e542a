#include "app/widgets/first_use_warmup.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// The warm-up runs once per process, on the event loop's turns: one step per timer turn, so that input and paints go
// between its steps; it leaves no widget behind, and a second start does nothing.
TEST(FirstUseWarmupTest, RunsOneStepPerTurnOnceAndLeavesNoWidgetBehind)
{
    ASSERT_FALSE(FirstUseWarmup::isFinished());
    const qsizetype widgetsBefore = QApplication::allWidgets().size();
    const size_t stepCount = FirstUseWarmup::steps().size();
    ASSERT_GT(stepCount, size_t(2));

    FirstUseWarmup::start();
    ASSERT_NE(FirstUseWarmup::instance(), nullptr);
    FirstUseWarmup *const warmup = FirstUseWarmup::instance();
    QSignalSpy finished(warmup, &FirstUseWarmup::finished);
    FirstUseWarmup::start(); // already running: the same warm-up goes on
    EXPECT_EQ(FirstUseWarmup::instance(), warmup);
    EXPECT_FALSE(FirstUseWarmup::isFinished()) << "nothing runs before the event loop turns";

    // Count the loop's turns until it ends: every step is a turn of its own.
    int turns = 0;
    QElapsedTimer waited;
    waited.start();
    while (!FirstUseWarmup::isFinished() && waited.elapsed() < 60000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!FirstUseWarmup::isFinished())
            ++turns;
    }
    ASSERT_TRUE(FirstUseWarmup::isFinished());
    EXPECT_EQ(finished.count(), 1);
    EXPECT_GE(turns, int(stepCount) - 1);
    EXPECT_EQ(QApplication::allWidgets().size(), widgetsBefore);

    // Started again once finished, nothing runs.
    FirstUseWarmup::start();
    QCoreApplication::processEvents();
    EXPECT_EQ(finished.count(), 1);
}

} // namespace
} // namespace zelvo
