/*
 * Exercises how a closing canvas's card layers are kept for a later visit and how a canvas is
 * prepared ahead of being opened. Layers travel from a fake view through the view link into a
 * shared lot, and come back out as a prepared canvas that a new coordinator can adopt. A recording
 * layer service notes which layers were drawn ahead, stripped of thumbnails or released. Releases
 * are deferred to the event loop, so the tests process events before they look at them. Each entry
 * belongs to one space of one database, and its snapshot counts only while the database is
 * unwritten, whereas its layers outlive a write.
 */
#include "attachment_fake_view.h"
#include "coordinator_fixture.h"
#include "view_link_testing.h"

#include "kit/coordinator/core/canvas_preparation.h"
#include "kit/coordinator/core/canvas_preparation_lot.h"

#include <qcoro/qcorotask.h>

namespace zelvo::test {
namespace {

/// Card layers stand in as opaque handles: the coordinator never looks inside one. Each aliases an owner whose
/// lifetime shows whether the layer was freed.
std::shared_ptr<CardLayer> fakeLayer()
{
    // The aliasing constructor shares ownership of the int while exposing its address as a layer.
    // Deletion therefore runs on the int, and no CardLayer is constructed or destroyed. The
    // address serves only as an identity, so it must not be dereferenced.
    auto owner = std::make_shared<int>(0);
    return std::shared_ptr<CardLayer>(owner, reinterpret_cast<CardLayer *>(owner.get()));
}

PreparedCardLayers fakeLayers(const QStringList &cardIds)
{
    PreparedCardLayers layers;
    for (const QString &id : cardIds)
        layers.insert(id, fakeLayer());
    return layers;
}

/// Records what the lot and the preparation ask of the canvas view library.
class FakeLayerService final : public CanvasLayerService
{
public:
    PreparedCardLayers prepareNewCardLayers(const CanvasSnapshot &snapshot,
                                            const std::optional<QRectF> &predrawRect) override
    {
        predrawRects.append(predrawRect);
        QStringList ids;
        for (const CardRecord &card : snapshot.cards)
            ids.append(card.id);
        PreparedCardLayers layers = fakeLayers(ids);
        // The hook runs when the layers exist but have not yet been handed back, which lets a test
        // cancel at exactly that point.
        if (onPrepared)
            onPrepared();
        return layers;
    }
    // Only the address is stored, for comparison with layers that an entry still holds.
    void forgetThumbnail(CardLayer &layer) override { forgotten.insert(&layer); }
    void releasePreparedLayers(PreparedCardLayers layers) override { released.append(layers.keys()); }

    QList<std::optional<QRectF>> predrawRects;
    QSet<const CardLayer *> forgotten;
    QStringList released;
    std::function<void()> onPrepared;
};

class ParkingTest : public CoordinatorFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because the two extra spaces are written through its queue.
        CoordinatorFixture::SetUp();
        otherSpace = SessionStore(queue).createSession("Other", {}, at(0)).id;
        thirdSpace = SessionStore(queue).createSession("Third", {}, at(0)).id;
    }

    /// Opens the space on a fake view that holds layers for the given cards, and parks it.
    void parkSpace(const QString &space, const QStringList &layerIds)
    {
        // Each call opens and drops its own coordinator, so what remains afterwards is held by the
        // lot alone.
        const auto coordinator = open({}, {}, space);
        FakeCanvasView view;
        view.layers = fakeLayers(layerIds);
        ViewLinkTesting::setCanvasView(coordinator->viewLink(), &view);
        coordinator->viewLink().park(*lot);
    }

    std::shared_ptr<FakeLayerService> service = std::make_shared<FakeLayerService>();
    // The lot has room for two entries, so parking a third space forces an eviction. It is
    // initialised from the service, which therefore has to be declared above it.
    std::shared_ptr<CanvasPreparationLot> lot = std::make_shared<CanvasPreparationLot>(2, service);
    QString otherSpace;
    QString thirdSpace;
};

TEST_F(ParkingTest, ViewWithoutLayersParksNothingAndKeepsTheOlderEntry)
{
    parkSpace(sessionId, {"A"});
    // The second parking offers an empty layer set. Had it replaced the entry, the layers of "A"
    // would have been lost for nothing.
    parkSpace(sessionId, {});
    ASSERT_EQ(lot->entries().size(), 1);
    EXPECT_EQ(lot->entries().first().layers.keys(), QStringList{"A"});

    const auto coordinator = open();
    coordinator->viewLink().park(*lot); // no view attached
    EXPECT_EQ(lot->entries().size(), 1);
}

TEST_F(ParkingTest, SameSpaceTwiceKeepsOnlyTheNewerEntry)
{
    parkSpace(sessionId, {"A"});
    parkSpace(sessionId, {"B"});
    ASSERT_EQ(lot->parkedSessionIds(), QStringList{sessionId});
    EXPECT_EQ(lot->entries().first().layers.keys(), QStringList{"B"});
    // The replaced layers reach the service only once the event loop runs, so the check on "A"
    // needs this call.
    processEvents();
    EXPECT_EQ(service->released, QStringList{"A"});
}

TEST_F(ParkingTest, ThirdSpaceEvictsTheOldestAndOnlyTheNewestKeepsThumbnails)
{
    parkSpace(sessionId, {"A"});
    parkSpace(otherSpace, {"B"});
    parkSpace(thirdSpace, {"C"});

    // With room for two, parking A, B and C leaves B and C, oldest first. B loses its thumbnails
    // when C arrives, but its layers stay.
    EXPECT_EQ(lot->parkedSessionIds(), (QStringList{otherSpace, thirdSpace}));
    const CanvasPreparationLot::Entry &older = lot->entries().first();
    EXPECT_EQ(older.layers.keys(), QStringList{"B"});
    EXPECT_FALSE(older.retainsThumbnails);
    EXPECT_TRUE(service->forgotten.contains(older.layers.value("B").get()));
    EXPECT_TRUE(lot->entries().last().retainsThumbnails);
    EXPECT_FALSE(service->forgotten.contains(lot->entries().last().layers.value("C").get()));

    EXPECT_TRUE(service->released.isEmpty()); // never inside `park`
    processEvents();
    EXPECT_EQ(service->released, QStringList{"A"});
}

TEST_F(ParkingTest, EntryIsTakenOnlyForTheDatabaseItWasParkedFrom)
{
    parkSpace(sessionId, {"A"});
    // A second in-memory database stands for another writer. The session id is the same, so only
    // the queue can tell the two apart, and the refused take must leave the entry in place.
    const std::shared_ptr<DatabaseQueue> otherWriter = DatabaseQueue::openInMemory();
    EXPECT_FALSE(ViewLink::takeParkedCanvas(otherWriter, sessionId, *lot));
    EXPECT_EQ(lot->entries().size(), 1);

    const std::optional<PreparedWorkspaceCanvas> taken = ViewLink::takeParkedCanvas(queue, sessionId, *lot);
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->layers.keys(), QStringList{"A"});
    EXPECT_FALSE(taken->watch);
    // A successful take moves the entry out, so the same layers cannot be handed to two canvases.
    EXPECT_TRUE(lot->entries().isEmpty());
}

TEST_F(ParkingTest, ParkedSnapshotIsReusedWhileUnwrittenAndReloadedAfterAWriteWithItsLayersKept)
{
    const QString card = addCard(addRef("/files/a.txt"));
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "written since" : "unwritten");
        const auto coordinator = open();
        // The comparison with the database below depends on a stamp, so the case stops here if
        // opening left none.
        ASSERT_TRUE(coordinator->publisher().snapshotStamp());
        FakeCanvasView view;
        view.layers = fakeLayers({card});
        ViewLinkTesting::setCanvasView(coordinator->viewLink(), &view);
        coordinator->viewLink().park(*lot);
        // A parked snapshot that differs from the database tells a reuse from a reload.
        CanvasSnapshot &parked = const_cast<CanvasSnapshot &>(lot->entries().last().snapshot);
        // The database holds x = 0. Unwritten, the parked snapshot is reused and x reads 777.
        // After the update of y the snapshot is reloaded and x reads 0, although the write never
        // touched x.
        parked.cards.first().x = 777;
        if (written)
            execute("UPDATE cards SET y = 5 WHERE id = ?", {card});

        const std::optional<PreparedWorkspaceCanvas> prepared =
            QCoro::waitFor(ViewLink::prepareParkedCanvas(queue, sessionId, *lot, &SnapshotPublisher::loadSnapshot));
        ASSERT_TRUE(prepared);
        EXPECT_EQ(prepared->snapshot.cards.first().x, written ? 0 : 777);
        EXPECT_TRUE(prepared->stamp);
        EXPECT_EQ(prepared->layers.keys(), QStringList{card});
        // Preparing consumes the entry in both cases, which is why the call after the loop finds
        // nothing and answers empty.
        EXPECT_TRUE(lot->entries().isEmpty());
    }
    EXPECT_FALSE(
        QCoro::waitFor(ViewLink::prepareParkedCanvas(queue, sessionId, *lot, &SnapshotPublisher::loadSnapshot)));
}

TEST_F(ParkingTest, StalePreparedSnapshotIsReloadedButItsLayersAreAdopted)
{
    const QString card = addCard(addRef("/files/a.txt"));
    const std::optional<PreparedWorkspaceCanvas> prepared =
        QCoro::waitFor(ViewLink::prepareCanvasForBrowsing(queue, sessionId, service, &SnapshotPublisher::loadSnapshot));
    ASSERT_TRUE(prepared);
    ASSERT_TRUE(prepared->stamp);
    // The write comes after the preparation took its stamp, so the prepared snapshot is out of
    // date by the time the coordinator opens.
    execute("UPDATE cards SET x = 42 WHERE id = ?", {card});

    const auto coordinator = open(*prepared);
    EXPECT_EQ(coordinator->publisher().snapshot().cards.first().x, 42);
    // Layers are keyed by card id, and the moved card keeps its id, so its layer still fits.
    EXPECT_EQ(coordinator->viewLink().preparedAttachmentLayers().keys(), QStringList{card});
}

TEST_F(ParkingTest, BrowsingPreparationDrawsAheadAroundTheStoredViewport)
{
    execute("UPDATE sessions SET canvas_viewport = ? WHERE id = ?", {R"({"x": 0, "y": 0, "scale": 1})", sessionId});
    addCard(addRef("/files/a.txt"));
    const std::optional<PreparedWorkspaceCanvas> prepared =
        QCoro::waitFor(ViewLink::prepareCanvasForBrowsing(queue, sessionId, service, &SnapshotPublisher::loadSnapshot));
    ASSERT_TRUE(prepared);
    ASSERT_EQ(service->predrawRects.size(), 1);
    // The rectangle runs from -1280 to 3840 across and from -800 to 2400 down. It thus reaches
    // beyond the stored origin on every side.
    EXPECT_EQ(service->predrawRects.first(), QRectF(-1280, -800, 5120, 3200));
    EXPECT_EQ(prepared->layers.size(), 1);
    EXPECT_EQ(prepared->sessionId, sessionId);
}

TEST_F(ParkingTest, BrowseCancelledAfterTheLayersWereBuiltReturnsNothingAndReleasesThem)
{
    const QString card = addCard(addRef("/files/a.txt"));
    const TaskHandle cancel = TaskHandle::started();
    // Cancelling from the hook lands after the layers were built. The preparation must then answer
    // empty and still give the layers back, or nobody would release them.
    service->onPrepared = [cancel] { cancel.cancel(); };
    EXPECT_FALSE(QCoro::waitFor(
        ViewLink::prepareCanvasForBrowsing(queue, sessionId, service, &SnapshotPublisher::loadSnapshot, cancel)));
    processEvents();
    EXPECT_EQ(service->released, QStringList{card});
}

TEST_F(ParkingTest, LayersAreParkedBeforeTheHostRetiresTheView)
{
    const auto coordinator = open();
    coordinator->viewLink().setParkingLot(lot);
    auto view = std::make_unique<FakeCanvasView>();
    view->layers = fakeLayers({"A", "B"});
    coordinator->attach(view.get());

    // The signal is sent while the view is still alive, because parking reads the layers from it.
    // Resetting the view first would leave nothing to park.
    Q_EMIT view->aboutToRetire();
    view.reset();

    ASSERT_EQ(lot->parkedSessionIds(), QStringList{sessionId});
    QStringList parked = lot->entries().first().layers.keys();
    // The order of the keys is not part of the contract, so they are sorted before the comparison.
    parked.sort();
    EXPECT_EQ(parked, (QStringList{"A", "B"}));
    // The link must have let go of the view by now, since the pointer would otherwise refer to a
    // destroyed object.
    EXPECT_FALSE(coordinator->viewLink().canvasView());
}

} // namespace
} // namespace zelvo::test
