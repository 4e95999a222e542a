#include "tests/kit/apply/apply_engine_fixture.h"

#include "kit/apply/apply_runner.h"
#include "tests/support/off_gui_thread.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <QtTest/QTest>

#include <atomic>
#include <numeric>
#include <vector>

namespace zelvo::test {
namespace {

class ApplyRunnerTest : public ApplyEngineFixture
{
protected:
    /// A frozen plan moving `count` new files named after `stem` into the folder "d".
    PlanRecord frozenMoves(int count, const QString &stem)
    {
        std::vector<PlanBuilder::DraftItem> items;
        for (int i = 0; i < count; ++i) {
            QString path;
            const QString refId = addFile(QStringLiteral("%1%2.txt").arg(stem).arg(i), "x", &path);
            items.push_back(item(refId, Op::Move, path, work.filePath(QStringLiteral("d/%1%2.txt").arg(stem).arg(i))));
        }
        return engine->freeze(draftOf(std::move(items)), spaceId, PlanRecord::Kind::Apply, at(1));
    }
};

TEST_F(ApplyRunnerTest, RunsOffTheGuiThreadAndReportsEachItemThenTheResult)
{
    QString a, b;
    const QString aRef = addFile(QStringLiteral("a.txt"), "a", &a);
    const QString bRef = addFile(QStringLiteral("b.txt"), "b", &b);
    const PlanRecord frozen = engine->freeze(
        draftOf({item(aRef, Op::Move, a, work.filePath(QStringLiteral("d/a.txt"))), item(bRef, Op::Trash, b, QString())}),
        spaceId, PlanRecord::Kind::Apply, at(1));

    // The runner lives on the GUI thread, as the coordinator's does; the engine runs on the runner's thread.
    onGuiThread([&] {
        std::shared_ptr<ApplyEngine> shared = std::move(engine);
        ApplyRunner runner(shared);
        std::vector<ApplyEngine::ItemProgress> progress;
        std::optional<ApplyEngine::ExecutionReport> report;
        QString error;
        bool finished = false;
        QThread *workerThread = nullptr;
        QPointer<QThread> firstWorker;
        QObject::connect(&runner, &ApplyRunner::itemFinished, [&](const ApplyEngine::ItemProgress &p) {
            EXPECT_EQ(QThread::currentThread(), qApp->thread());
            progress.push_back(p);
        });
        QObject::connect(&runner, &ApplyRunner::finished,
                         [&](const std::optional<ApplyEngine::ExecutionReport> &r, const QString &e) {
                             EXPECT_EQ(QThread::currentThread(), qApp->thread());
                             report = r;
                             error = e;
                             finished = true;
                         });

        ASSERT_TRUE(runner.start([&, id = frozen.id](ApplyEngine &e) {
            workerThread = QThread::currentThread();
            firstWorker = workerThread;
            return e.execute(id, std::nullopt, 0, at(2));
        }));
        EXPECT_TRUE(runner.isRunning());
        EXPECT_FALSE(runner.start([](ApplyEngine &e) { return e.rollback(QString(), at(3)); }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));

        EXPECT_NE(workerThread, qApp->thread());
        EXPECT_FALSE(runner.isRunning());
        ASSERT_TRUE(report);
        EXPECT_EQ(report->finalStatus, PlanStatus::Applied);
        EXPECT_TRUE(error.isEmpty());
        ASSERT_EQ(progress.size(), 2u);
        EXPECT_EQ(progress[0].position, 1);
        EXPECT_EQ(progress[1].position, 2);

        // The worker thread stays for the runner's next operation.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_TRUE(firstWorker);

        // An operation that throws ends with the error's text and no report.
        finished = false;
        QThread *secondWorker = nullptr;
        ASSERT_TRUE(runner.start([&](ApplyEngine &e) {
            secondWorker = QThread::currentThread();
            return e.retryFailed(QStringLiteral("NOPE"), 0, at(3));
        }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
        EXPECT_EQ(secondWorker, firstWorker.data());
        EXPECT_FALSE(report);
        EXPECT_EQ(error, QString::fromUtf8(ApplyEngine::EngineError::planNotFound(QStringLiteral("NOPE")).what()));
    });
}

// Items that finish while the GUI thread is busy reach it together, yet each is reported once, in the plan's order,
// and all of them before the result: to a receiver that runs an event loop of its own on the first item (as a dialog
// would) too, which gets the rest of the items, and the result, only once it returns.
TEST_F(ApplyRunnerTest, ItemsFinishedWhileTheGuiThreadIsBusyAreEachReportedInOrderBeforeTheResult)
{
    constexpr int kItems = 40;
    struct Case
    {
        const char *name;
        bool nestedLoop;
        PlanRecord frozen;
    };
    const Case cases[] = {
        {"a plain receiver", false, frozenMoves(kItems, QStringLiteral("f"))},
        {"a receiver running its own event loop", true, frozenMoves(kItems, QStringLiteral("n"))},
    };

    onGuiThread([&] {
        std::shared_ptr<ApplyEngine> shared = std::move(engine);
        ApplyRunner runner(shared);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            std::vector<int> positions;
            bool finished = false;
            bool reportedAfterTheEnd = false;
            // Set on the worker thread once the runner's operation, and all it posts, is done.
            std::atomic<bool> workerIdle{false};
            QObject context;
            QObject::connect(&runner, &ApplyRunner::itemFinished, &context, [&](const ApplyEngine::ItemProgress &p) {
                reportedAfterTheEnd = reportedAfterTheEnd || finished;
                positions.push_back(p.position);
                if (!c.nestedLoop || positions.size() != 1)
                    return;
                // A few turns of an event loop of its own, with the rest of the items and the result waiting, while
                // the rest of the application posts work of its own to the GUI thread.
                QEventLoop nested;
                int turns = 0;
                QTimer poll;
                poll.setInterval(0);
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    QMetaObject::invokeMethod(qApp, [] {}, Qt::QueuedConnection);
                    if (++turns > 3)
                        nested.quit();
                });
                poll.start();
                nested.exec();
            });
            QObject::connect(&runner, &ApplyRunner::finished, &context,
                             [&](const std::optional<ApplyEngine::ExecutionReport> &, const QString &) {
                                 finished = true;
                             });
            ASSERT_TRUE(runner.start([&, id = c.frozen.id](ApplyEngine &e) {
                const ApplyEngine::ExecutionReport report = e.execute(id, std::nullopt, 0, at(2));
                // Queued on this thread, behind what the runner does once the operation returns.
                auto *onWorker = new QObject;
                QMetaObject::invokeMethod(
                    onWorker,
                    [&workerIdle, onWorker] {
                        workerIdle = true;
                        onWorker->deleteLater();
                    },
                    Qt::QueuedConnection);
                return report;
            }));
            // The GUI thread takes nothing until the whole plan has run and the result is on its way.
            while (!workerIdle)
                QThread::yieldCurrentThread();
            ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));

            std::vector<int> expected(kItems);
            std::iota(expected.begin(), expected.end(), 1);
            EXPECT_EQ(positions, expected);
            EXPECT_FALSE(reportedAfterTheEnd);
            EXPECT_FALSE(runner.isRunning());
        }
    });
}

// While items keep finishing, the GUI thread is asked once and then looks again on its own timer: a run of many items
// asks it for its first item and for its end, however fast either thread goes, when the interval outlasts the run.
// Whatever the interval, every item reaches the receiver once, in order, before the result.
TEST_F(ApplyRunnerTest, ItemsFinishingTogetherAskTheGuiThreadOnceAndArriveInOrderBeforeTheResult)
{
    constexpr int kItems = 30;
    struct Case
    {
        const char *name;
        int intervalMs;
        /// The calls queued to the GUI thread's application object while the run goes; -1: not checked.
        int expectedAsks;
        PlanRecord frozen;
    };
    const Case cases[] = {
        {"an interval longer than the run", 3600 * 1000, 2, frozenMoves(kItems, QStringLiteral("l"))},
        {"the default interval", ApplyRunner::defaultProgressIntervalMs, -1, frozenMoves(kItems, QStringLiteral("m"))},
        {"no interval", 0, -1, frozenMoves(kItems, QStringLiteral("z"))},
    };

    // Counts the calls queued to the application object, which is how the worker asks the GUI thread.
    struct AskCounter : QObject
    {
        int asks = 0;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (watched == qApp && event->type() == QEvent::MetaCall)
                ++asks;
            return false;
        }
    };

    onGuiThread([&] {
        std::shared_ptr<ApplyEngine> shared = std::move(engine);
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            ApplyRunner runner(shared);
            runner.setProgressInterval(c.intervalMs);
            std::vector<int> positions;
            bool finished = false;
            bool reportedAfterTheEnd = false;
            QObject::connect(&runner, &ApplyRunner::itemFinished, [&](const ApplyEngine::ItemProgress &p) {
                reportedAfterTheEnd = reportedAfterTheEnd || finished;
                positions.push_back(p.position);
            });
            QObject::connect(&runner, &ApplyRunner::finished,
                             [&](const std::optional<ApplyEngine::ExecutionReport> &r, const QString &) {
                                 EXPECT_TRUE(r);
                                 finished = true;
                             });
            AskCounter counter;
            qApp->installEventFilter(&counter);
            ASSERT_TRUE(runner.start([id = c.frozen.id](ApplyEngine &e) { return e.execute(id, std::nullopt, 0, at(2)); }));
            ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 60000));
            qApp->removeEventFilter(&counter);

            std::vector<int> expected(kItems);
            std::iota(expected.begin(), expected.end(), 1);
            EXPECT_EQ(positions, expected);
            EXPECT_FALSE(reportedAfterTheEnd);
            if (c.expectedAsks >= 0)
                EXPECT_EQ(counter.asks, c.expectedAsks);
        }
    });
}

// The first item after a quiet spell is delivered at once, not held for the interval nor for the run's end: here the
// run waits, before its second item's file moves, until the GUI thread has received the first.
TEST_F(ApplyRunnerTest, AnItemAfterAQuietSpellReachesTheGuiThreadWhileTheRunGoesOn)
{
    const PlanRecord frozen = frozenMoves(2, QStringLiteral("q"));
    const QString secondTarget = work.filePath(QStringLiteral("d/q1.txt"));
    std::atomic<int> received{0};
    std::atomic<bool> waitedInVain{false};
    faults->beforeCall = [&](Call call, const QString &path) {
        if (call != Call::RenameNoReplace || path != secondTarget)
            return;
        QDeadlineTimer deadline(60000);
        while (received.load() == 0 && !deadline.hasExpired())
            QThread::msleep(1);
        waitedInVain = received.load() == 0;
    };

    onGuiThread([&] {
        std::shared_ptr<ApplyEngine> shared = std::move(engine);
        ApplyRunner runner(shared);
        runner.setProgressInterval(3600 * 1000);
        bool finished = false;
        QObject::connect(&runner, &ApplyRunner::itemFinished, [&](const ApplyEngine::ItemProgress &) { ++received; });
        QObject::connect(&runner, &ApplyRunner::finished,
                         [&](const std::optional<ApplyEngine::ExecutionReport> &, const QString &) { finished = true; });
        ASSERT_TRUE(runner.start([id = frozen.id](ApplyEngine &e) { return e.execute(id, std::nullopt, 0, at(2)); }));
        ASSERT_TRUE(QTest::qWaitFor([&] { return finished; }, 120000));
        EXPECT_EQ(received.load(), 2);
    });
    faults->beforeCall = {};
    EXPECT_FALSE(waitedInVain.load());
}

} // namespace
} // namespace zelvo::test
