/*
 * Tests how a canvas view gives up its card layers, how a later view takes them up again, and how
 * owners that are no longer needed are freed a slice at a time. The fixture puts the release
 * helper on a manual clock, so a test steps through a release with turn() and counts survivors
 * through weak pointers or QPointers. Some tests pass layers from view to view, directly or
 * through a CanvasParkingLot; others measure how much dies in one turn. Their snapshots come from
 * spaceOf(), and layers find their cards again by the ids it gives.
 */
#include "kit/canvas_view/canvas_parking.h"

#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QGraphicsScene>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <map>

namespace zelvo {
namespace {

using testing_canvas_view::fileRef;
using testing_canvas_view::ManualDriver;

/// A manual clock that runs one scheduled callback per turn, moving its time to the callback's due time; work may
/// move the time on in between (`spend`), as real work would.
class TurnClock final : public Clock
{
public:
    // Both readings come from m_ms, so wall time and monotonic time move together: at m_ms = 5
    // this is the base plus 5 ms.
    QDateTime now() const override { return QDateTime::fromMSecsSinceEpoch(1'700'000'000'000 + m_ms, Qt::UTC); }
    qint64 monotonicMilliseconds() const override { return m_ms; }
    // Runs nothing itself; the callback is only filed under its due time. A negative delay counts
    // as zero, so no entry is due before the current time. At m_ms = 10, a delay of 5 gives the
    // key {15, id}.
    TimerId schedule(Duration delay, Callback callback) override
    {
        const TimerId id = m_next++;
        // The id is the second half of the key, so callbacks due at the same millisecond run in
        // the order they were scheduled.
        m_pending.emplace(std::pair{m_ms + std::max<qint64>(0, delay.count()), id}, std::move(callback));
        return id;
    }
    void cancel(TimerId id) override
    {
        // The map is sorted by due time, not by id, so the whole map is searched. An id that has
        // already run or was never given matches nothing, and the call does nothing.
        std::erase_if(m_pending, [id](const auto &entry) { return entry.first.second == id; });
    }

    void spend(qint64 ms) { m_ms += ms; }
    int pendingCount() const { return int(m_pending.size()); }
    /// Runs the earliest callback, if any.
    void turn()
    {
        if (m_pending.empty())
            return;
        auto first = m_pending.begin();
        // Time must not run backwards: if work has spent the clock up to 12 and the callback was
        // due at 10, it stays at 12.
        m_ms = std::max(m_ms, first->first.first);
        // The callback is taken out and its entry erased before it runs, because it may schedule
        // or cancel on this same clock. Anything it schedules waits for a later turn.
        Callback callback = std::move(first->second);
        m_pending.erase(first);
        callback();
    }

private:
    qint64 m_ms = 0;
    TimerId m_next = 1;
    // Each id is handed out once, so no two keys are equal, and begin() is the entry that is due
    // first.
    std::multimap<std::pair<qint64, TimerId>, Callback> m_pending;
};

/// Releases run on a turn clock: one turn of the GUI thread runs at most one slice.
class CanvasParkingTest : public ::testing::Test
{
protected:
    // Set before the test body runs, so that a release started there waits for turn() instead of
    // for real time.
    void SetUp() override { setSlicedReleaseClock(clock); }
    void TearDown() override
    {
        // What a test left in flight is finished here, then the system clock serves again.
        QCoreApplication::sendPostedEvents();
        // Callbacks still filed in this clock would be lost once it is replaced, so it is drained
        // first. The limit of 1000 keeps a callback that reschedules itself without end from
        // hanging the suite.
        for (int i = 0; i < 1000 && clock->pendingCount() > 0; ++i)
            clock->turn();
        setSlicedReleaseClock(nullptr);
    }

    /// One turn: the queued calls (a lot hands its layers over in one), then at most one slice.
    void turn()
    {
        // Posted calls go first, so that a release started by one of them can already use this
        // turn's slice. The turn counts in the tests rest on this order.
        QCoreApplication::sendPostedEvents();
        clock->turn();
    }

    // Shared with the release helper, while the tests keep using it to spend time and to count
    // waiting callbacks.
    std::shared_ptr<TurnClock> clock = std::make_shared<TurnClock>();
};

// Counts the objects that still exist. The check takes no strong reference, so counting cannot
// prolong a life.
template <class Pointers>
qsizetype aliveOf(const Pointers &watched)
{
    return std::count_if(watched.begin(), watched.end(), [](const auto &w) { return !w.expired(); });
}

// Lays out count cards in rows of four, each with its own file reference. Card 5 gets the id c5, x
// = 180, y = 160 and the reference r5 to /tmp/f5.txt. Equal counts give equal ids, which is why
// layers parked from one snapshot fit the cards of another.
CanvasSnapshot spaceOf(int count)
{
    CanvasSnapshot snapshot;
    for (int i = 0; i < count; ++i) {
        CardRecord card;
        card.id = QStringLiteral("c%1").arg(i);
        card.x = (i % 4) * 180;
        card.y = (i / 4) * 160;
        card.fileRefId = QStringLiteral("r%1").arg(i);
        snapshot.cards.append(card);
        snapshot.refsById.insert(card.fileRefId, fileRef(card.fileRefId, QStringLiteral("/tmp/f%1.txt").arg(i)));
    }
    return snapshot;
}

// Hands six loaded layers from one view to a second view on the same cache, then checks that they
// arrive with their images and at no cost to the generator.
TEST_F(CanvasParkingTest, ParkedLayersComeBackWithoutNewThumbnailRequests)
{
    ManualDriver manual;
    auto generator = std::make_shared<test::FakeThumbnailGenerator>();
    auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    const CanvasSnapshot snapshot = spaceOf(6);

    CanvasView first(cache, &manual.driver);
    first.resize(800, 600);
    first.apply(snapshot, {}, {}, false);
    // These six calls are the baseline: the number must be the same after the second view has
    // applied the space.
    ASSERT_EQ(generator->calls.size(), 6u);
    for (size_t i = 0; i < generator->calls.size(); ++i)
        generator->answer(i, test::picture(8, 8));
    // Done while the first view still has the layers, so that what gets parked already holds its
    // images.
    test::deliverPending();
    // A leftover state, set so that the check on the second view can show it goes back to Normal.
    first.cardLayer("c0")->setInteraction(CardLayer::InteractionState::Selected, true);

    const CanvasView::PreparedCardLayers parked = first.takeLayersForParking();
    EXPECT_EQ(parked.size(), 6);
    EXPECT_EQ(first.cardLayer("c0"), nullptr);
    EXPECT_TRUE(first.attachedCardIds().isEmpty());

    CanvasView second(cache, &manual.driver);
    second.resize(800, 600);
    second.apply(snapshot, {}, {}, false, parked);
    EXPECT_EQ(second.cardLayer("c0")->currentInteraction(), CardLayer::InteractionState::Normal);
    // Comparing addresses shows that the same layer object was taken up, not a new one with equal
    // content.
    EXPECT_EQ(second.cardLayer("c3"), parked.value("c3").get());
    // Checked at both ends: the second view logged no request, and the generator received no
    // further call.
    EXPECT_TRUE(second.thumbnailRequestLog().isEmpty());
    EXPECT_EQ(generator->calls.size(), 6u);
    EXPECT_TRUE(second.cardLayer("c3")->hasThumbnail());
    EXPECT_EQ(second.attachedCardIds().size(), 6);
}

// For each kind of leftover state, sets it on c1, parks the layers, checks that parking changed
// nothing, and then checks that a second view has cleared it.
TEST_F(CanvasParkingTest, WhatTheLastViewLeftOnALayerGoesWhenAViewTakesItUpNotWhileParking)
{
    // Each row pairs a setter with the reader that detects its effect. The overlay and port
    // readers test the pointer first, so a layer that has no such part counts as not set.
    const struct
    {
        const char *state;
        std::function<void(CardLayer &)> set;
        std::function<bool(const CardLayer &)> isSet;
    } cases[] = {
        {"selected", [](CardLayer &l) { l.setInteraction(CardLayer::InteractionState::Selected, true); },
         [](const CardLayer &l) { return l.currentInteraction() != CardLayer::InteractionState::Normal; }},
        {"dimmed by a search", [](CardLayer &l) { l.setSearchDimmed(true); },
         [](const CardLayer &l) { return l.searchDimmed(); }},
        {"an association peer", [](CardLayer &l) { l.setAssociationPeer(true); },
         [](const CardLayer &l) { return l.peerOverlay() && l.peerOverlay()->visible(); }},
        {"covered by the dock", [](CardLayer &l) { l.setAppDockCoverageEmphasis(true); },
         [](const CardLayer &l) { return l.dockCoverageOverlay() && l.dockCoverageOverlay()->visible(); }},
        {"showing its port", [](CardLayer &l) { l.setPortVisible(true); },
         [](const CardLayer &l) { return l.portLayer() && l.portLayer()->visible(); }},
    };
    const CanvasSnapshot snapshot = spaceOf(3);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.state);
        ManualDriver manual;
        auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes,
                                                      std::make_shared<test::FakeThumbnailGenerator>());
        CanvasView first(cache, &manual.driver);
        first.resize(800, 600);
        first.apply(snapshot, {}, {}, false);
        CardLayer &layer = *first.cardLayer("c1");
        c.set(layer);
        ASSERT_TRUE(c.isSet(layer));
        // Compared again after parking: an unchanged generation means that parking did not touch
        // the drawn content.
        const quint64 drawn = layer.contentGeneration();

        // Parking leaves the layer as it was: nothing is redrawn for a space that may never come back.
        const CanvasView::PreparedCardLayers parked = first.takeLayersForParking();
        EXPECT_TRUE(c.isSet(*parked.value("c1")));
        EXPECT_EQ(parked.value("c1")->contentGeneration(), drawn);

        CanvasView second(cache, &manual.driver);
        second.resize(800, 600);
        second.apply(snapshot, {}, {}, false, parked);
        ASSERT_EQ(second.cardLayer("c1"), parked.value("c1").get());
        EXPECT_FALSE(c.isSet(*second.cardLayer("c1")));
        // c0 never had the state, so this shows that taking layers up does not switch it on for
        // the others either.
        EXPECT_FALSE(c.isSet(*second.cardLayer("c0")));
    }
}

// Covers two views with nothing to give: one to which no space was applied, and one whose two
// cards went with retire(). Both must return an empty map.
TEST_F(CanvasParkingTest, ParkingAnEmptyOrRetiredViewHandsNothingOver)
{
    ManualDriver manual;
    CanvasView view(std::make_shared<ThumbnailCache>(), &manual.driver);
    view.resize(400, 300);
    EXPECT_TRUE(view.takeLayersForParking().isEmpty());
    view.apply(spaceOf(2), {}, {}, false);
    view.retire();
    EXPECT_TRUE(view.takeLayersForParking().isEmpty());
}

// Sends three spaces through a lot with room for two. s1 is pushed out and freed, s2 stays without
// its images and s3 stays with them. Taking s3 and s2 back then shows the difference: no requests
// against three.
TEST_F(CanvasParkingTest, LotKeepsTwoSpacesAndOnlyTheNewestKeepsThumbnails)
{
    ManualDriver manual;
    auto generator = std::make_shared<test::FakeThumbnailGenerator>();
    auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes, generator);
    // The test uses only its address, and passes the same one to park() and take().
    const int database = 0;
    CanvasParkingLot lot(2);
    std::vector<std::weak_ptr<CardLayer>> firstSpace;

    // Three spaces shown one after another in one view, each parked when left.
    CanvasView view(cache, &manual.driver);
    view.resize(800, 600);
    for (const QString space : {QStringLiteral("s1"), QStringLiteral("s2"), QStringLiteral("s3")}) {
        // Marks where this round's calls begin, so that only new ones are answered. If the round
        // adds none, the loop does nothing.
        const size_t before = generator->calls.size();
        view.apply(spaceOf(3), {}, {}, false);
        for (size_t i = before; i < generator->calls.size(); ++i)
            generator->answer(i, test::picture(8, 8));
        test::deliverPending();
        CanvasView::PreparedCardLayers layers = view.takeLayersForParking();
        if (space == QLatin1String("s1")) {
            // Weak pointers, because a strong one would keep s1 alive and defeat the check. They
            // must be taken before the map is moved into the lot.
            for (const auto &layer : std::as_const(layers))
                firstSpace.push_back(layer);
        }
        lot.park(&database, space, spaceOf(3), quint64(1), std::move(layers));
    }
    EXPECT_EQ(lot.parkedSessionIds(), (QStringList{"s2", "s3"}));
    EXPECT_FALSE(lot.retainsThumbnails("s2"));
    EXPECT_TRUE(lot.retainsThumbnails("s3"));
    // The dropped space's layers go in the release, behind the parked spaces' left-behind items.
    for (int i = 0; i < 10 && pendingSlicedReleases() > 0; ++i)
        turn();
    // Expiry proves that neither the lot nor the view still owns a layer of s1.
    for (const auto &layer : firstSpace)
        EXPECT_TRUE(layer.expired());

    // The newest comes back with its layers and images: no new requests.
    std::optional<CanvasParkingLot::Parked> parked = lot.take(&database, "s3");
    ASSERT_TRUE(parked.has_value());
    CanvasView back(cache, &manual.driver);
    back.resize(800, 600);
    back.apply(parked->snapshot, {}, {}, false, parked->layers);
    EXPECT_EQ(back.cardLayer("c1"), parked->layers.value("c1").get());
    EXPECT_TRUE(back.thumbnailRequestLog().isEmpty());

    // The older one forgot its images: coming back asks again, and answers from before are void.
    std::optional<CanvasParkingLot::Parked> older = lot.take(&database, "s2");
    ASSERT_TRUE(older.has_value());
    // The image is gone before a view takes the layer up, so it was dropped while the space was in
    // the lot.
    EXPECT_FALSE(older->layers.value("c0")->hasThumbnail());
    CanvasView again(cache, &manual.driver);
    again.resize(800, 600);
    again.apply(older->snapshot, {}, {}, false, older->layers);
    EXPECT_EQ(again.cardLayer("c0"), older->layers.value("c0").get());
    // The layers are the same objects, yet each of the three cards needs a new request.
    EXPECT_EQ(again.thumbnailRequestLog().size(), 3);
}

// Releases owners of a known cost and notes how many go in each turn. A slice ends when its batch
// is full or its time is spent: 300 free owners go as 128, 128 and 44, while at 2 ms each a slice
// stops after two. An owner that costs 30 ms still goes, but alone, so the release makes progress
// in every turn.
TEST_F(CanvasParkingTest, ReleaseWaitsAPauseThenFreesOneSliceAtATime)
{
    struct Case
    {
        const char *name;
        int count;
        // What freeing one costs on the release clock.
        qint64 costMs;
        // Owners freed in each turn, in order. The numbers add up to count, as in 2 + 2 + 2 + 2 +
        // 1 = 9.
        QList<qsizetype> slices;
    };
    const Case cases[] = {
        {"cheap owners go by the batch", 300, 0, {128, 128, 44}},
        {"costly owners end a slice once its budget is spent", 9, 2, {2, 2, 2, 2, 1}},
        {"an owner costlier than the budget goes alone", 2, 30, {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Owners are held as const void, since the release needs only their ownership. The custom
        // deleter plays the part of a costly destructor.
        std::vector<std::weak_ptr<const void>> watched;
        std::vector<std::shared_ptr<const void>> owners;
        for (int i = 0; i < c.count; ++i) {
            // Freeing moves the clock on, as real work would; no slice of ours is waiting meanwhile.
            std::shared_ptr<const void> owner(new int(i), [clock = clock.get(), cost = c.costMs](const int *p) {
                delete p;
                clock->spend(cost);
            });
            // The weak pointer must be taken before the move, which leaves owner empty.
            watched.push_back(owner);
            owners.push_back(std::move(owner));
        }
        // Moving the vector leaves the release as the only strong holder, so each owner dies
        // exactly when its slice lets go of it.
        releaseInSlices(std::move(owners));
        EXPECT_EQ(aliveOf(watched), c.count) << "nothing inside the call";
        EXPECT_EQ(pendingSlicedReleases(), c.count);

        QList<qsizetype> slices;
        // The limit of 100 turns lets a stalled release fail the comparison below instead of
        // looping forever.
        for (int i = 0; i < 100 && aliveOf(watched) > 0; ++i) {
            const qsizetype before = aliveOf(watched);
            // The clock jumps to the due time of the callback, so the pause before the first slice
            // does not show up as a turn that frees nothing.
            turn();
            slices.append(before - aliveOf(watched));
        }
        EXPECT_EQ(slices, c.slices);
        EXPECT_EQ(pendingSlicedReleases(), 0);
        EXPECT_EQ(clock->pendingCount(), 0) << "the chain ends with the last owner";
    }
}

// Checks the limit per turn for both ways in which layers lose their owner: the view retires, or
// the lot drops the space it had parked.
TEST_F(CanvasParkingTest, RetiringAViewOrDroppingAParkedSpaceNeverFreesMoreThanOneSlicePerTurn)
{
    ManualDriver manual;
    // Two full batches and ten more, which is why the release takes three turns.
    const int cards = canvasReleaseBatchSize * 2 + 10;
    const CanvasSnapshot snapshot = spaceOf(cards);
    for (const bool retire : {true, false}) {
        SCOPED_TRACE(retire ? "retire" : "parked and dropped");
        CanvasView view(std::make_shared<ThumbnailCache>(), &manual.driver);
        view.resize(800, 600);
        // The view adopts layers made here, so the test can watch them go.
        std::vector<std::weak_ptr<CardLayer>> watched;
        {
            // Kept in an inner scope so that these strong references end before the release
            // starts. Otherwise no layer would die during the turns.
            CanvasView::PreparedCardLayers made;
            for (const CardRecord &card : snapshot.cards) {
                auto layer = std::make_shared<CardLayer>(card.id, QStringLiteral("t"), &manual.driver);
                watched.push_back(layer);
                made.insert(card.id, std::move(layer));
            }
            view.apply(snapshot, {}, {}, false, made);
        }
        // watched follows the order of the cards, so index 7 is c7. Equal addresses show that the
        // view adopted the given layer, which the counts below depend on.
        ASSERT_EQ(view.cardLayer(QStringLiteral("c7")), watched[7].lock().get());
        CanvasParkingLot lot(2);
        const int database = 0;
        if (retire) {
            view.retire();
        } else {
            lot.park(&database, QStringLiteral("s"), snapshot, std::nullopt, view.takeLayersForParking());
            // The items parking left behind go first, in a release of their own.
            for (int i = 0; i < 10 && pendingSlicedReleases() > 0; ++i)
                turn();
            // Dropped only after the items are gone, so that the turns counted below are spent on
            // layers alone.
            lot.drop(QStringLiteral("s"));
        }
        EXPECT_EQ(aliveOf(watched), cards) << "nothing inside the call";
        int turns = 0;
        for (; turns < 100 && aliveOf(watched) > 0; ++turns) {
            const qsizetype before = aliveOf(watched);
            turn();
            // Checked on every turn, because the total of three turns alone would not rule out one
            // oversized slice.
            EXPECT_LE(before - aliveOf(watched), canvasReleaseBatchSize);
        }
        EXPECT_EQ(aliveOf(watched), 0);
        EXPECT_EQ(turns, 3);
    }
}

// Releases all parked layers while three of them have a second holder, and gives those three to a
// new view before the release is done. Letting go of a layer in a slice drops one reference, so a
// layer with another owner must survive.
TEST_F(CanvasParkingTest, LayersTakenUpAgainMidReleaseStayWithTheirNewView)
{
    ManualDriver manual;
    auto cache = std::make_shared<ThumbnailCache>();
    // More than one slice of work, so that a single turn leaves the release unfinished.
    const int cards = canvasReleaseBatchSize * 2;
    const CanvasSnapshot snapshot = spaceOf(cards);
    CanvasView first(cache, &manual.driver);
    first.resize(800, 600);
    first.apply(snapshot, {}, {}, false);
    CanvasView::PreparedCardLayers parked = first.takeLayersForParking();

    // A few layers are still held elsewhere (a preparation that outlived its drop) when the rest is released.
    CanvasView::PreparedCardLayers adopted;
    for (const QString id : {QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("c5")})
        adopted.insert(id, parked.value(id));
    std::vector<std::weak_ptr<CardLayer>> watched;
    for (const auto &layer : std::as_const(parked))
        watched.push_back(layer);
    // After this move, adopted holds the only strong references the test itself still has.
    releaseCardLayersInBatches(std::move(parked));
    turn();
    ASSERT_GT(pendingSlicedReleases(), 0) << "the release is half-way";

    CanvasView second(cache, &manual.driver);
    second.resize(800, 600);
    second.apply(snapshot, {}, {}, false, adopted);
    // From here on the second view has to keep the three layers alive by itself.
    adopted.clear();
    for (int i = 0; i < 10 && pendingSlicedReleases() > 0; ++i)
        turn();
    EXPECT_EQ(pendingSlicedReleases(), 0);
    // Only the original layers are watched, so layers that the second view makes for its other
    // cards do not count.
    EXPECT_EQ(aliveOf(watched), 3) << "only the adopted layers live on";
    for (const QString id : {QStringLiteral("c0"), QStringLiteral("c1"), QStringLiteral("c5")}) {
        ASSERT_NE(second.cardLayer(id), nullptr);
        EXPECT_TRUE(second.attachedCardIds().contains(id));
    }
    EXPECT_FALSE(second.grab().isNull()) << "the adopted layers still draw";
}

// The counterpart of aliveOf for items: a QPointer becomes null when its QObject is destroyed.
template <class Items>
qsizetype itemsAlive(const Items &items)
{
    return std::count_if(items.begin(), items.end(), [](const auto &item) { return !item.isNull(); });
}

// Applies the limit per turn to the scene items instead of the layers. The items must leave the
// scene at once, yet be destroyed over three turns.
TEST_F(CanvasParkingTest, CardItemsOfARetiredOrParkedViewAreFreedOneSliceAtATime)
{
    ManualDriver manual;
    const int cards = canvasReleaseBatchSize * 2 + 10;
    const CanvasSnapshot snapshot = spaceOf(cards);
    for (const bool retire : {true, false}) {
        SCOPED_TRACE(retire ? "retire" : "park");
        CanvasView view(std::make_shared<ThumbnailCache>(), &manual.driver);
        view.resize(800, 600);
        view.apply(snapshot, {}, {}, false);
        // Layers of cards out of sight come in later slices; here every card has its item before the view goes.
        view.buildPendingCardLayers();
        ASSERT_FALSE(view.attachedCardIds().isEmpty());
        std::vector<QPointer<const LayerItem>> items;
        for (const CardRecord &card : snapshot.cards)
            items.emplace_back(view.cardItem(card.id));
        ASSERT_EQ(itemsAlive(items), cards);

        // Declared outside the branch so that parked layers stay owned through all the turns
        // below, and the layers are still there to inspect at the end.
        CanvasView::PreparedCardLayers parked;
        if (retire)
            view.retire();
        else
            parked = view.takeLayersForParking();
        EXPECT_EQ(itemsAlive(items), cards) << "nothing freed inside the call";
        EXPECT_TRUE(view.scene()->items().contains(view.contentItem()));
        // The card items are still alive at this point, so a scene of two items shows that they
        // were detached inside the call and not slice by slice.
        EXPECT_EQ(view.scene()->items().size(), 2) << "only the content root and the ghost label stay in the scene";
        int turns = 0;
        for (; turns < 100 && itemsAlive(items) > 0; ++turns) {
            const qsizetype before = itemsAlive(items);
            turn();
            EXPECT_LE(before - itemsAlive(items), canvasReleaseBatchSize);
        }
        EXPECT_EQ(turns, 3);
        if (!retire) {
            EXPECT_EQ(parked.size(), cards);
            EXPECT_EQ(parked.value(QStringLiteral("c9"))->title(), QStringLiteral("f9.txt"))
                << "parked layers outlive the items that showed them";
        }
    }
}

// Puts a space back into the same view while the items it had before are still being freed. For a
// while a layer may have both an old and a new item, and the end of the old one must not cut the
// layer off from the new one.
TEST_F(CanvasParkingTest, ASpaceShownAgainWhileItsOldItemsAreFreedKeepsItsLayersDrawn)
{
    ManualDriver manual;
    const int cards = canvasReleaseBatchSize * 2;
    const CanvasSnapshot snapshot = spaceOf(cards);
    CanvasView view(std::make_shared<ThumbnailCache>(), &manual.driver);
    view.resize(800, 600);
    view.apply(snapshot, {}, {}, false);
    CanvasView::PreparedCardLayers parked = view.takeLayersForParking();
    turn();
    ASSERT_GT(pendingSlicedReleases(), 0) << "the old items are half-way out";

    // The space comes straight back to the same view with its parked layers.
    view.apply(snapshot, {}, {}, false, parked);
    for (int i = 0; i < 10 && pendingSlicedReleases() > 0; ++i)
        turn();
    ASSERT_EQ(pendingSlicedReleases(), 0);

    // Every layer still drives its new item: a move shows, whichever old item went last.
    int following = 0;
    for (const CardRecord &card : snapshot.cards) {
        CardLayer *layer = view.cardLayer(card.id);
        ASSERT_EQ(layer, parked.value(card.id).get());
        const LayerItem *item = view.cardItem(card.id);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->layer(), layer);
        // The target always differs from the current position, so an item that no longer follows
        // its layer stays behind and is not counted.
        const QPointF moved = layer->position() + QPointF(3, 5);
        layer->setPosition(moved);
        // Counted instead of asserted per card, so that a failure tells how many items lost their
        // layer.
        following += item->pos() == moved ? 1 : 0;
    }
    EXPECT_EQ(following, cards);
    const QString shown = QStringLiteral("c1");
    EXPECT_TRUE(view.attachedCardIds().contains(shown));
    EXPECT_EQ(view.cardItem(shown)->scene(), view.scene());
    EXPECT_FALSE(view.grab().isNull());
}

} // namespace
} // namespace zelvo
