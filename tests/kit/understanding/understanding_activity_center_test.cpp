// The counts of running understanding per file: overlapping batches, ends without a begin, notifications, and
// begins and ends posted from worker threads.

#include "kit/understanding/understanding_activity_center.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

namespace zelvo {
namespace {

// Builds a string list from plain literals. The names pass through fromLatin1, so keep them ASCII:
// non-ASCII text in a UTF-8 source would come out as different characters.
QStringList ids(std::initializer_list<const char *> names)
{
    QStringList list;
    for (const char *name : names)
        list.append(QString::fromLatin1(name));
    return list;
}

// Runs each row of steps on a new centre and compares the final set of ids with the number of
// signals seen on the way. An id counts as active while it has more begins than ends, and surplus
// ends are ignored rather than stored as a debt.
TEST(UnderstandingActivityCenterTest, CountsFollowBeginsAndEnds)
{
    enum Step { Begin, End };
    const struct
    {
        const char *name;
        std::vector<std::pair<Step, QStringList>> steps;
        QSet<QString> active;
        // One signal per id occurrence that moves a count. Beginning a and b and then ending a
        // gives 2 + 1 = 3; an id unknown to the centre adds nothing.
        int activityChanges;
        // One signal per call that moved at least one id, even when the number of active files
        // stays the same. Beginning a twice and ending it once gives 2, although one file is
        // active after both calls.
        int countChanges;
    } cases[] = {
        {"an end without a begin changes nothing", {{End, ids({"a"})}}, {}, 0, 0},
        {"begin then end", {{Begin, ids({"a", "b"})}, {End, ids({"a"})}}, {QStringLiteral("b")}, 3, 2},
        {"an id twice in one begin needs two ends",
         {{Begin, ids({"a", "a"})}, {End, ids({"a"})}},
         {QStringLiteral("a")},
         3,
         2},
        {"the second end clears it", {{Begin, ids({"a", "a"})}, {End, ids({"a"})}, {End, ids({"a"})}}, {}, 4, 3},
        {"two overlapping batches", {{Begin, ids({"a", "b"})}, {Begin, ids({"b", "c"})}, {End, ids({"a", "b"})}},
         {QStringLiteral("b"), QStringLiteral("c")}, 6, 3},
        {"an empty begin tells nobody", {{Begin, {}}, {End, {}}}, {}, 0, 0},
        {"one end of a known and an unknown id", {{Begin, ids({"a"})}, {End, ids({"x", "a"})}}, {}, 2, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        UnderstandingActivityCenter center;
        // Both spies must be connected before the first step, since they record only what is
        // emitted from then on.
        QSignalSpy activity(&center, &UnderstandingActivityCenter::activityChanged);
        QSignalSpy counts(&center, &UnderstandingActivityCenter::activeFileCountChanged);
        for (const auto &[step, list] : c.steps) {
            if (step == Begin)
                center.begin(list);
            else
                center.end(list);
        }
        EXPECT_EQ(center.activeRefIds(), c.active);
        EXPECT_EQ(center.activeFileCount(), c.active.size());
        for (const QString &id : c.active)
            EXPECT_TRUE(center.isActive(id));
        EXPECT_EQ(activity.count(), c.activityChanges);
        EXPECT_EQ(counts.count(), c.countChanges);
        // An unchanged centre emits nothing, and last() must not be called on an empty list.
        // Otherwise the last signal has to carry the number of distinct active ids.
        if (!counts.isEmpty())
            EXPECT_EQ(counts.last().at(0).toInt(), c.active.size());
    }
}

// The worker posts four calls and finishes before this thread handles events, so the test can look
// at the centre both before and after delivery.
TEST(UnderstandingActivityCenterTest, QueuedCallsFromAWorkerArriveInOrderOnTheCentresThread)
{
    UnderstandingActivityCenter center;
    QSignalSpy counts(&center, &UnderstandingActivityCenter::activeFileCountChanged);
    QThread *worker = QThread::create([&center] {
        UnderstandingActivityCenter::beginQueued(&center, ids({"a", "b", "c"}));
        UnderstandingActivityCenter::endQueued(&center, ids({"a"}));
        UnderstandingActivityCenter::endQueued(&center, ids({"b", "c"}));
        UnderstandingActivityCenter::beginQueued(&center, ids({"d"}));
    });
    worker->start();
    // wait() blocks without running this thread's event loop, so the posted calls stay pending. It
    // also ends the worker's use of the captured centre before the test goes on.
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    // Nothing has run yet: the calls wait for this thread's event loop.
    EXPECT_EQ(center.activeFileCount(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(center.activeRefIds(), QSet<QString>{QStringLiteral("d")});
    // Four calls give four signals in posting order: 3 files, 2 after a ends, 0 after b and c end,
    // then 1 for d. Any reordering would change these numbers.
    ASSERT_EQ(counts.count(), 4);
    EXPECT_EQ(counts.at(0).at(0).toInt(), 3);
    EXPECT_EQ(counts.at(1).at(0).toInt(), 2);
    EXPECT_EQ(counts.at(2).at(0).toInt(), 0);

    // On the centre's own thread a call runs at once; a missing centre is no error.
    UnderstandingActivityCenter::endQueued(&center, ids({"d"}));
    EXPECT_EQ(center.activeFileCount(), 0);
    // There is nothing to check afterwards; the test passes if the call returns.
    UnderstandingActivityCenter::beginQueued(nullptr, ids({"a"}));
}

// The first request for the shared centre in this test comes from a worker. The centre must still
// belong to the application's thread, because queued calls are delivered by the event loop of the
// thread an object lives on.
TEST(UnderstandingActivityCenterTest, TheSharedCentreLivesOnTheApplicationsThreadWhoeverAsksFirst)
{
    UnderstandingActivityCenter *fromWorker = nullptr;
    QThread *worker = QThread::create([&fromWorker] {
        fromWorker = &UnderstandingActivityCenter::shared();
        UnderstandingActivityCenter::beginQueued(fromWorker, ids({"shared-a"}));
    });
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    ASSERT_EQ(fromWorker, &UnderstandingActivityCenter::shared());
    EXPECT_EQ(fromWorker->thread(), QCoreApplication::instance()->thread());
    QCoreApplication::processEvents();
    EXPECT_TRUE(UnderstandingActivityCenter::shared().isActive(QStringLiteral("shared-a")));
    // The shared centre outlives this test, so its id is ended here to leave the count at zero for
    // whatever runs later in the process.
    UnderstandingActivityCenter::shared().end(ids({"shared-a"}));
    EXPECT_EQ(UnderstandingActivityCenter::shared().activeFileCount(), 0);
}

// The order matters: the call is posted, the worker ends, the centre is deleted, and only then are
// events processed. The test has no expectation after that; it passes if delivery does not touch
// the deleted object.
TEST(UnderstandingActivityCenterTest, CallsQueuedForACentreThatIsGoneAreDropped)
{
    auto *center = new UnderstandingActivityCenter;
    QThread *worker = QThread::create([center] { UnderstandingActivityCenter::beginQueued(center, ids({"a"})); });
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    delete center;
    QCoreApplication::processEvents();
}

} // namespace
} // namespace zelvo
