/*
 * Checks a holding place for the layers of canvases, kept by session id and limited in depth, from
 * which a canvas can be taken back. Parking adds an entry as the newest, evicts the oldest beyond
 * the depth and makes older entries forget their thumbnails. Taking hands an entry to the caller;
 * entries evicted, replaced, dropped or left at destruction reach a release hook through a queued
 * call, so tests run the queue before they expect releases. The later suite uses a manual clock,
 * on which forgetting many layers is split into slices.
 */
#include "kit/canvas_model/basic_canvas_preparation_lot.h"

#include "kit/base/clock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace zelvo {
namespace {

// The generation rises with each forget, so a test can tell a layer that forgot once from one that
// was asked twice.
struct FakeLayer
{
    bool hasThumbnail = true;
    int thumbnailGeneration = 0;
};

struct FakeStamp
{
    qint64 changes = 0;
    qint64 dataVersion = 0;
};

using Lot = BasicCanvasPreparationLot<FakeLayer *, FakeStamp>;

class CanvasPreparationLotTest : public ::testing::Test
{
protected:
    /// Layers by name; they outlive the lot, which only hands them on.
    std::map<QString, FakeLayer> layers;
    /// Each release: the card ids it got, sorted.
    QList<QStringList> releases;

    // The first hook makes one layer forget its thumbnail, the second receives all layers of a
    // released entry. Sorting the ids makes the expected lists independent of the container's key
    // order.
    Lot makeLot(int depth)
    {
        return Lot(depth, {[](FakeLayer &layer) {
                               ++layer.thumbnailGeneration;
                               layer.hasThumbnail = false;
                           },
                           [this](Lot::Layers released) {
                               QStringList ids = released.keys();
                               ids.sort();
                               releases << ids;
                           }});
    }

    Lot::Layers layersOf(const QStringList &ids)
    {
        Lot::Layers result;
        // Indexing creates a missing layer with default values and finds the existing one for a
        // known id. The pointers stay valid while more layers are added, because std::map does not
        // move its elements; clearing the map ends them.
        for (const QString &id : ids)
            result.insert(id, &layers[id]);
        return result;
    }

    // Delivers posted events at once, without an event loop, which makes queued releases visible
    // to a test.
    static void runQueuedCalls() { QCoreApplication::sendPostedEvents(); }

    // Releases still queued would reach a fixture that is gone.
    void TearDown() override { runQueuedCalls(); }
};

// Made-up addresses that only tell two databases apart; the tests do not read through them.
const void *const kDatabase = reinterpret_cast<const void *>(0x1);
const void *const kOtherDatabase = reinterpret_cast<const void *>(0x2);

// With a depth of 2, parking C evicts A and parking D evicts B, so the releases arrive in that
// order while C and D are still parked. Forgetting so few layers is finished when park returns;
// releasing waits for the queue.
TEST_F(CanvasPreparationLotTest, ThirdSpaceEvictsTheOldestAndOnlyTheNewestKeepsThumbnails)
{
    Lot lot = makeLot(2);
    lot.park(kDatabase, QStringLiteral("A"), {}, FakeStamp{1, 1}, layersOf({QStringLiteral("a1"), QStringLiteral("a2")}));
    lot.park(kDatabase, QStringLiteral("B"), {}, std::nullopt, layersOf({QStringLiteral("b1")}));
    EXPECT_FALSE(layers[QStringLiteral("a1")].hasThumbnail);
    EXPECT_EQ(layers[QStringLiteral("a1")].thumbnailGeneration, 1) << "deliveries in flight are voided";
    EXPECT_TRUE(layers[QStringLiteral("b1")].hasThumbnail);

    lot.park(kDatabase, QStringLiteral("C"), {}, std::nullopt, layersOf({QStringLiteral("c1")}));
    EXPECT_EQ(lot.parkedSessionIds(), (QStringList{QStringLiteral("B"), QStringLiteral("C")}));
    EXPECT_FALSE(layers[QStringLiteral("b1")].hasThumbnail);
    EXPECT_TRUE(layers[QStringLiteral("c1")].hasThumbnail);
    // B forgot its thumbnails once; a later park does not ask again.
    lot.park(kDatabase, QStringLiteral("D"), {}, std::nullopt, layersOf({QStringLiteral("d1")}));
    EXPECT_EQ(layers[QStringLiteral("c1")].thumbnailGeneration, 1);

    EXPECT_TRUE(releases.isEmpty()) << "releasing never happens inside park";
    runQueuedCalls();
    EXPECT_EQ(releases, (QList<QStringList>{{QStringLiteral("a1"), QStringLiteral("a2")}, {QStringLiteral("b1")}}));
}

// A session id has at most one entry. Parking A again releases the old layers and moves A to the
// newest end, so the order becomes B, A and nothing is evicted. Parking B without layers releases
// what it had and stores nothing.
TEST_F(CanvasPreparationLotTest, ParkingASpaceAgainReplacesItAndAnEmptyParkOnlyDrops)
{
    Lot lot = makeLot(2);
    lot.park(kDatabase, QStringLiteral("A"), {}, std::nullopt, layersOf({QStringLiteral("old")}));
    lot.park(kDatabase, QStringLiteral("B"), {}, std::nullopt, layersOf({QStringLiteral("b")}));
    lot.park(kDatabase, QStringLiteral("A"), {}, std::nullopt, layersOf({QStringLiteral("new")}));
    EXPECT_EQ(lot.parkedSessionIds(), (QStringList{QStringLiteral("B"), QStringLiteral("A")}));
    lot.park(kDatabase, QStringLiteral("B"), {}, std::nullopt, {});
    EXPECT_EQ(lot.parkedSessionIds(), QStringList{QStringLiteral("A")});
    runQueuedCalls();
    EXPECT_EQ(releases, (QList<QStringList>{{QStringLiteral("old")}, {QStringLiteral("b")}}));
}

TEST_F(CanvasPreparationLotTest, TakeNeedsTheSameDatabaseAndHandsTheLayersOver)
{
    Lot lot = makeLot(2);
    CanvasSnapshot snapshot;
    snapshot.cards.resize(3);
    lot.park(kDatabase, QStringLiteral("A"), snapshot, FakeStamp{4, 2}, layersOf({QStringLiteral("a1")}));

    // A take with another database returns nothing and leaves the entry parked for a take with the
    // right one.
    EXPECT_EQ(lot.take(kOtherDatabase, QStringLiteral("A")), std::nullopt);
    EXPECT_TRUE(lot.contains(QStringLiteral("A")));

    const auto entry = lot.take(kDatabase, QStringLiteral("A"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->snapshot.cards.size(), 3);
    EXPECT_EQ(entry->stamp->changes, 4);
    // The very same layer pointers come back. A was the newest entry, so its thumbnails were still
    // kept, and taking it queues no release.
    EXPECT_EQ(entry->layers.value(QStringLiteral("a1")), &layers[QStringLiteral("a1")]);
    EXPECT_TRUE(entry->retainsThumbnails);
    EXPECT_FALSE(lot.contains(QStringLiteral("A")));
    runQueuedCalls();
    EXPECT_TRUE(releases.isEmpty());
}

// Dropping goes by session id, whichever database the entry was parked with, and an unknown id is
// ignored. dropAll then releases the rest from oldest to newest.
TEST_F(CanvasPreparationLotTest, DropAndDropAllReleaseEveryEntryInOrder)
{
    Lot lot = makeLot(3);
    lot.park(kDatabase, QStringLiteral("A"), {}, std::nullopt, layersOf({QStringLiteral("a")}));
    lot.park(kOtherDatabase, QStringLiteral("B"), {}, std::nullopt, layersOf({QStringLiteral("b")}));
    lot.park(kDatabase, QStringLiteral("C"), {}, std::nullopt, layersOf({QStringLiteral("c")}));
    lot.drop(QStringLiteral("B"));
    lot.drop(QStringLiteral("unknown"));
    lot.dropAll();
    EXPECT_TRUE(lot.parkedSessionIds().isEmpty());
    runQueuedCalls();
    EXPECT_EQ(releases,
              (QList<QStringList>{{QStringLiteral("b")}, {QStringLiteral("a")}, {QStringLiteral("c")}}));
}

// The inner block ends the lot with A still parked. Destruction queues the release and does not
// run it, so the hook is called when the lot no longer exists and must not rely on it.
TEST_F(CanvasPreparationLotTest, WhatIsStillParkedIsReleasedLaterWhenTheLotGoes)
{
    {
        Lot lot = makeLot(2);
        lot.park(kDatabase, QStringLiteral("A"), {}, std::nullopt, layersOf({QStringLiteral("a")}));
        lot.park(kDatabase, QStringLiteral("B"), {}, std::nullopt, layersOf({QStringLiteral("b")}));
        EXPECT_TRUE(lot.take(kDatabase, QStringLiteral("B")));
    }
    EXPECT_TRUE(releases.isEmpty());
    runQueuedCalls();
    EXPECT_EQ(releases, QList<QStringList>{{QStringLiteral("a")}}) << "a taken entry belongs to its taker";
}

// Raised to 1, the lot still holds the newest entry, and parking B evicts A.
TEST_F(CanvasPreparationLotTest, DepthBelowOneCountsAsOne)
{
    for (const int depth : {0, -3}) {
        Lot lot = makeLot(depth);
        EXPECT_EQ(lot.depth(), 1);
        lot.park(kDatabase, QStringLiteral("A"), {}, std::nullopt, layersOf({QStringLiteral("a")}));
        lot.park(kDatabase, QStringLiteral("B"), {}, std::nullopt, layersOf({QStringLiteral("b")}));
        EXPECT_EQ(lot.parkedSessionIds(), QStringList{QStringLiteral("B")});
    }
}

/// A manual clock on which work can be made to take time without running what falls due meanwhile.
class WorkClock final : public Clock
{
public:
    QDateTime now() const override { return manual.now(); }
    // Only this reading includes the spent time. Code that measures elapsed milliseconds sees its
    // own work, while timers stay on the manual clock and do not fall due because of it.
    qint64 monotonicMilliseconds() const override { return manual.monotonicMilliseconds() + spentMs; }
    TimerId schedule(Duration delay, Callback callback) override { return manual.schedule(delay, std::move(callback)); }
    void cancel(TimerId id) override { manual.cancel(id); }
    void advance(Duration by) { manual.advance(by); }
    int pendingCount() const { return manual.pendingCount(); }

    ManualClock manual;
    // It only grows within a test, so the monotonic reading cannot go backwards.
    qint64 spentMs = 0;
};

/// A lot over many layers whose thumbnails are forgotten on a manual clock, each forget taking `forgetCostMs` of it.
class SlicedForgettingTest : public CanvasPreparationLotTest
{
protected:
    // The forget hook charges its cost to the clock, so the next reading includes it. With the
    // default of 0 no time passes during a slice, and the layer count is what ends it.
    std::unique_ptr<Lot> makeSlicedLot(qint64 forgetCostMs = 0)
    {
        auto lot = std::make_unique<Lot>(2, Lot::Hooks{[this, forgetCostMs](FakeLayer &layer) {
                        ++layer.thumbnailGeneration;
                        layer.hasThumbnail = false;
                        clock->spentMs += forgetCostMs;
                    },
                    [this](Lot::Layers released) { releases << released.keys(); }});
        // Set before anything is parked, so that the first slice is already timed on this clock.
        lot->setClock(clock);
        return lot;
    }

    QStringList idsOf(const QString &prefix, int count)
    {
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids << prefix + QString::number(i);
        return ids;
    }

    /// How many of the layers forgot their thumbnails; fails on any layer asked twice.
    int forgottenAmong(const QStringList &ids)
    {
        int forgotten = 0;
        for (const QString &id : ids) {
            EXPECT_LE(layers[id].thumbnailGeneration, 1) << id.toStdString();
            forgotten += layers[id].hasThumbnail ? 0 : 1;
        }
        return forgotten;
    }

    std::shared_ptr<WorkClock> clock = std::make_shared<WorkClock>();
};

TEST_F(SlicedForgettingTest, OlderSpaceForgetsInBoundedTurnsUntilEveryLayerForgot)
{
    // Per turn: the layer bound when forgetting costs nothing on the clock, the time bound when each costs 1 ms.
    struct Case
    {
        qint64 forgetCostMs;
        int perTurn;
    };
    for (const Case &c : {Case{0, Lot::forgetSliceLayers}, Case{1, int(Lot::forgetSliceBudgetMs)}}) {
        SCOPED_TRACE(c.forgetCostMs);
        // The previous round's lot is gone by now, but its releases are still queued and hold
        // pointers to the layers cleared here. This works because the release hook reads only the
        // keys.
        layers.clear();
        // Two full slices plus 100 layers need at least three turns when only the layer bound
        // applies.
        const int count = c.forgetCostMs ? 10 : 2 * Lot::forgetSliceLayers + 100;
        const QStringList older = idsOf(QStringLiteral("a"), count);
        auto lot = makeSlicedLot(c.forgetCostMs);
        lot->park(kDatabase, QStringLiteral("A"), {}, std::nullopt, layersOf(older));
        lot->park(kDatabase, QStringLiteral("B"), {}, std::nullopt, layersOf({QStringLiteral("b")}));
        // The flag turns false once forgetting has started, while later layers still have their
        // thumbnails.
        EXPECT_FALSE(lot->entries().first().retainsThumbnails);
        int turns = 1;
        EXPECT_EQ(forgottenAmong(older), c.perTurn) << "the first turn is the parking call's";
        // The limit of 100 turns ends the loop should forgetting stall.
        while (lot->pendingThumbnailForgets() > 0 && turns < 100) {
            const int before = forgottenAmong(older);
            clock->advance(Lot::forgetSlicePause);
            ++turns;
            // The last slice may be short, so this is an upper bound; the check after it demands
            // progress in each turn.
            EXPECT_LE(forgottenAmong(older) - before, c.perTurn);
            EXPECT_GT(forgottenAmong(older), before);
        }
        EXPECT_EQ(forgottenAmong(older), count);
        // Division rounded up: ten layers at, say, four per turn would give (10 + 4 - 1) / 4 = 3.
        EXPECT_EQ(turns, (count + c.perTurn - 1) / c.perTurn);
        EXPECT_TRUE(layers[QStringLiteral("b")].hasThumbnail);
        // With nothing left to forget, no timer may stay scheduled.
        EXPECT_EQ(clock->pendingCount(), 0);
    }
}

// Ten layers more than one slice leaves ten waiting when park returns. Both ways of removing the
// entry must cancel them, and after a take the layers belong to the caller, who may be showing
// them.
TEST_F(SlicedForgettingTest, SpaceTakenOrDroppedMidwayIsLeftAloneFromThen)
{
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken ? "taken up again" : "dropped");
        layers.clear();
        const QStringList older = idsOf(QStringLiteral("a"), Lot::forgetSliceLayers + 10);
        auto lot = makeSlicedLot();
        lot->park(kDatabase, QStringLiteral("A"), {}, std::nullopt, layersOf(older));
        lot->park(kDatabase, QStringLiteral("B"), {}, std::nullopt, layersOf({QStringLiteral("b")}));
        ASSERT_EQ(forgottenAmong(older), Lot::forgetSliceLayers);
        if (taken)
            EXPECT_TRUE(lot->take(kDatabase, QStringLiteral("A")));
        else
            lot->drop(QStringLiteral("A"));
        EXPECT_EQ(lot->pendingThumbnailForgets(), 0);
        clock->advance(std::chrono::milliseconds(50));
        EXPECT_EQ(forgottenAmong(older), Lot::forgetSliceLayers) << "its remaining layers keep their thumbnails";
    }
}

// Parking B starts the forgetting of A, and taking A ends it. Once A is parked again B is the
// older entry, so b forgets and A keeps what it has.
TEST_F(SlicedForgettingTest, SpaceParkedAgainMidwayStartsOverAsTheNewestAndKeepsItsThumbnails)
{
    const QStringList older = idsOf(QStringLiteral("a"), Lot::forgetSliceLayers + 10);
    auto lot = makeSlicedLot();
    lot->park(kDatabase, QStringLiteral("A"), {}, std::nullopt, layersOf(older));
    lot->park(kDatabase, QStringLiteral("B"), {}, std::nullopt, layersOf({QStringLiteral("b")}));
    std::optional<Lot::Entry> back = lot->take(kDatabase, QStringLiteral("A"));
    ASSERT_TRUE(back);
    for (const QString &id : older)
        layers[id] = FakeLayer{}; // the view that took them up drew their thumbnails again
    // The same pointers go back in, so a slice surviving from the first pass would strike these
    // layers and raise the count below above 0.
    lot->park(kDatabase, QStringLiteral("A"), {}, std::nullopt, std::move(back->layers));
    clock->advance(std::chrono::milliseconds(50));
    EXPECT_EQ(forgottenAmong(older), 0);
    EXPECT_FALSE(layers[QStringLiteral("b")].hasThumbnail);
}

// The lot ends with ten layers of A waiting. The clock outlives it, so a slice left scheduled
// there would run for a lot that no longer exists.
TEST_F(SlicedForgettingTest, LotGoneMidwayRunsNoMoreSlices)
{
    const QStringList older = idsOf(QStringLiteral("a"), Lot::forgetSliceLayers + 10);
    {
        auto lot = makeSlicedLot();
        lot->park(kDatabase, QStringLiteral("A"), {}, std::nullopt, layersOf(older));
        lot->park(kDatabase, QStringLiteral("B"), {}, std::nullopt, layersOf({QStringLiteral("b")}));
    }
    clock->advance(std::chrono::milliseconds(50));
    EXPECT_EQ(forgottenAmong(older), Lot::forgetSliceLayers);
    runQueuedCalls();
    // Both entries are released, including A, whose forgetting was cut short.
    EXPECT_EQ(releases.size(), 2);
}

} // namespace
} // namespace zelvo
