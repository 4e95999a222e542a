/*
 * Exercises the parking lot for prepared canvas layers with plain structs in place of real layers.
 * Each test parks layers under a database pointer and a session id, then looks at the parking
 * order, the thumbnails and the releases. Forgetting thumbnails takes effect during the park
 * itself, while releasing is queued, so a test sees releases only after it runs the posted events.
 * The fixture owns the layers and logs each release, which makes both what was released and in
 * which order checkable.
 */
#include "kit/coordinator/canvas_preparation_lot.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <map>

namespace zelvo {
namespace {

// Shows on itself what the lot's forget callback did, so tests can tell a layer that kept its
// thumbnail from one that lost it.
struct FakeLayer
{
    bool hasThumbnail = true;
    // Goes up by one per forget call, so a value of 1 also proves that the call was not repeated.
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

    // Both callbacks reach into test state: the first changes the layer in place, the second
    // captures the fixture and appends to its release log.
    Lot makeLot(int depth)
    {
        return Lot(depth, {[](FakeLayer &layer) {
                               ++layer.thumbnailGeneration;
                               layer.hasThumbnail = false;
                           },
                           [this](Lot::Layers released) {
                               QStringList ids = released.keys();
                               // Sorted so that expectations do not depend on the order in which
                               // the container lists its keys.
                               ids.sort();
                               releases << ids;
                           }});
    }

    Lot::Layers layersOf(const QStringList &ids)
    {
        Lot::Layers result;
        // Indexing creates a layer on first use. A std::map keeps its elements in place as it
        // grows, so pointers handed out earlier stay valid.
        for (const QString &id : ids)
            result.insert(id, &layers[id]);
        return result;
    }

    // Delivers the posted events at once, without an event loop, so a test can check the state
    // both before and after the releases.
    static void runQueuedCalls() { QCoreApplication::sendPostedEvents(); }

    // Releases still queued would reach a fixture that is gone.
    void TearDown() override { runQueuedCalls(); }
};

// Made-up addresses that serve only as two distinct identities; nothing here reads through them.
const void *const kDatabase = reinterpret_cast<const void *>(0x1);
const void *const kOtherDatabase = reinterpret_cast<const void *>(0x2);

// With depth 2, parking C pushes out A and parking D pushes out B, so two releases are logged in
// that order. Each park also takes the thumbnails from the entry that was newest until then.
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

// The second park of A removes the old entry first, so B is not evicted at depth 2, and A moves to
// the newest place. Parking B without layers then removes B and adds nothing.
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

// A take with another database's pointer finds nothing and leaves the entry parked. The matching
// take removes the entry and returns the snapshot, stamp and layer pointers as they were parked.
TEST_F(CanvasPreparationLotTest, TakeNeedsTheSameDatabaseAndHandsTheLayersOver)
{
    Lot lot = makeLot(2);
    CanvasSnapshot snapshot;
    snapshot.cards.resize(3);
    lot.park(kDatabase, QStringLiteral("A"), snapshot, FakeStamp{4, 2}, layersOf({QStringLiteral("a1")}));

    EXPECT_EQ(lot.take(kOtherDatabase, QStringLiteral("A")), std::nullopt);
    EXPECT_TRUE(lot.contains(QStringLiteral("A")));

    const auto entry = lot.take(kDatabase, QStringLiteral("A"));
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->snapshot.cards.size(), 3);
    EXPECT_EQ(entry->stamp->changes, 4);
    EXPECT_EQ(entry->layers.value(QStringLiteral("a1")), &layers[QStringLiteral("a1")]);
    // A is the newest entry, so no later park has made it give up its thumbnails.
    EXPECT_TRUE(entry->retainsThumbnails);
    EXPECT_FALSE(lot.contains(QStringLiteral("A")));
    // Running the queue first makes the empty log meaningful: a release queued by the take would
    // show up now.
    runQueuedCalls();
    EXPECT_TRUE(releases.isEmpty());
}

// Depth 3 holds all three spaces, so every release comes from a drop and none from eviction.
// Dropping goes by session id alone, which is why B goes although it was parked under the other
// database, and an unknown id changes nothing.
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

TEST_F(CanvasPreparationLotTest, WhatIsStillParkedIsReleasedLaterWhenTheLotGoes)
{
    {
        // The inner scope destroys the lot before the queue runs, so the release of A has to work
        // without the lot that queued it.
        Lot lot = makeLot(2);
        lot.park(kDatabase, QStringLiteral("A"), {}, std::nullopt, layersOf({QStringLiteral("a")}));
        lot.park(kDatabase, QStringLiteral("B"), {}, std::nullopt, layersOf({QStringLiteral("b")}));
        EXPECT_TRUE(lot.take(kDatabase, QStringLiteral("B")));
    }
    EXPECT_TRUE(releases.isEmpty());
    runQueuedCalls();
    EXPECT_EQ(releases, QList<QStringList>{{QStringLiteral("a")}}) << "a taken entry belongs to its taker";
}

// Depths 0 and -3 both act as 1: parking B evicts A, and the entry just parked is kept.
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

} // namespace
} // namespace zelvo
