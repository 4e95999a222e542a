// The view's own port as the coordinator uses it: reports that name the port, the stored viewport, parking and
// reveals, against a real view and a coordinator on a temporary database.

#include "kit/coordinator/core/stored_viewport_writes.h"
#include "kit/canvas_view/canvas_view_port_binding.h"

#include "app/window/session_canvas_delegate.h"
#include "kit/canvas_model/stack_browse_presentation.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_view_delegate.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/coordinator/core/canvas_preparation.h"
#include "kit/coordinator/core/canvas_preparation_lot.h"
#include "tests/kit/coordinator/coordinator_fixture.h"

#include <gtest/gtest.h>

#include <QWidget>

using namespace std::chrono_literals;

namespace zelvo {
namespace {

/// Keeps what the lot frees, so a test can tell parked layers from released ones.
class KeepingLayerService final : public CanvasLayerService
{
public:
    PreparedCardLayers prepareNewCardLayers(const CanvasSnapshot &, const std::optional<QRectF> &) override
    {
        return {};
    }
    void forgetThumbnail(CardLayer &) override {}
    void releasePreparedLayers(PreparedCardLayers layers) override { released.insert(layers); }

    PreparedCardLayers released;
};

class CanvasViewPortBindingTest : public test::CoordinatorFixture
{
protected:
    /// The coordinator opened and attached to the view's own port, the view reporting to the coordinator's delegate
    /// as a host wires it.
    std::shared_ptr<SessionCoordinator> attach()
    {
        auto coordinator = open();
        view.delegate = SessionCanvasDelegate::forCoordinator(*coordinator);
        coordinator->attach(view.port());
        return coordinator;
    }

    std::optional<CanvasViewport> storedViewport() const
    {
        StoredViewportWrites::waitForWrites();
        const std::optional<QString> text = SessionStore(queue).session(sessionId).canvasViewport;
        if (!text)
            return std::nullopt;
        return CanvasViewport::fromStoredJson(*text);
    }

    CanvasViewport shown() const { return view.viewportState().viewport(); }

    CanvasViewPortBinding &port() { return CanvasViewPortBinding::of(view); }

    /// A shown parent, so the view's resizes arrive as they happen.
    QWidget window;
    CanvasView view{std::make_shared<ThumbnailCache>(), nullptr, &window};
};

TEST_F(CanvasViewPortBindingTest, ReportsNamingTheViewsPortReachTheCoordinator)
{
    const auto coordinator = attach();
    ASSERT_EQ(coordinator->viewLink().canvasView().data(), view.port());

    const StackBrowsePresentation presentation{QStringLiteral("G"), QRectF(10, 20, 300, 200)};
    view.delegate.lock()->didChangeStackBrowse(view, presentation);
    EXPECT_EQ(coordinator->viewRequests().stackBrowsePresentation(), presentation);
    view.delegate.lock()->didChangeStackBrowse(view, std::nullopt);
    EXPECT_EQ(coordinator->viewRequests().stackBrowsePresentation(), std::nullopt);

    // Another view of the same space is not the attached one: its reports are ignored.
    CanvasView other(std::make_shared<ThumbnailCache>());
    view.delegate.lock()->didChangeStackBrowse(other, presentation);
    EXPECT_EQ(coordinator->viewRequests().stackBrowsePresentation(), std::nullopt);
}

TEST_F(CanvasViewPortBindingTest, TheStoredViewportComesBackSilentlyWhileManualOnesAreSaved)
{
    SessionStore(queue).setCanvasViewport(sessionId, CanvasViewport{3, 4, 2}.toStoredJson());
    const auto coordinator = attach();
    // Read on a worker as the space opened, and put back once it is in.
    ASSERT_TRUE(waitForStoredViewport(*coordinator));
    EXPECT_EQ(shown(), (CanvasViewport{3, 4, 2}));
    EXPECT_DOUBLE_EQ(coordinator->viewLink().canvasScale(), 2);
    EXPECT_FALSE(coordinator->viewLink().viewportSaveTask()) << "putting the stored viewport back saves nothing";

    struct Case
    {
        const char *name;
        CanvasViewport viewport;
        ViewportSource source;
        CanvasViewport shown;
        CanvasViewport stored;
    };
    const Case cases[] = {
        {"a manual viewport is reported and saved", {10, 20, 1.5}, ViewportSource::Manual, {10, 20, 1.5},
         {10, 20, 1.5}},
        {"a restored one shows but is not reported", {-7, 7, 1}, ViewportSource::Restore, {-7, 7, 1}, {10, 20, 1.5}},
        {"the delegate hears manual changes again after a restore", {0, 0, 9}, ViewportSource::Manual, {0, 0, 4},
         {0, 0, 4}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        port().setViewport(c.viewport, c.source);
        clock->advance(1s);
        EXPECT_EQ(shown(), c.shown);
        EXPECT_EQ(storedViewport(), c.stored);
    }
    EXPECT_DOUBLE_EQ(port().scale(), 4);
}

TEST_F(CanvasViewPortBindingTest, RetiringTheViewParksItsLayersThroughThePort)
{
    const QString group = addGroup(QStringLiteral("plain"), {}, QRectF(0, 0, 400, 300));
    const QString inGroup = addCard(addRef("/s/a.txt"), group, 20, 50);
    const QString loose = addCard(addRef("/s/b.txt"), {}, 600, 50);
    view.resize(800, 600);
    const auto service = std::make_shared<KeepingLayerService>();
    const auto lot = std::make_shared<CanvasPreparationLot>(2, service);
    const auto coordinator = attach();
    coordinator->viewLink().setParkingLot(lot);
    CardLayer *const drawn = view.cardLayer(inGroup);
    ASSERT_NE(drawn, nullptr);

    Q_EMIT view.port()->aboutToRetire();
    ASSERT_EQ(lot->parkedSessionIds(), QStringList{sessionId});
    const CanvasPreparationLot::Entry &entry = lot->entries().first();
    EXPECT_EQ(QSet<QString>(entry.layers.keyBegin(), entry.layers.keyEnd()), (QSet<QString>{inGroup, loose}));
    EXPECT_EQ(entry.layers.value(inGroup).get(), drawn) << "the drawn layer itself is parked, not a new one";
    EXPECT_TRUE(service->released.isEmpty());
    EXPECT_EQ(view.cardLayer(inGroup), nullptr);
    EXPECT_TRUE(view.attachedCardIds().isEmpty());
    EXPECT_NE(view.groupLayer(group), nullptr) << "group layers stay with the view";

    // A second retirement finds nothing to park and leaves the parked entry as it was.
    Q_EMIT view.port()->aboutToRetire();
    ASSERT_EQ(lot->entries().size(), 1);
    EXPECT_EQ(lot->entries().first().layers.size(), 2);
}

// Typed words dim every card but their hits, on the real view; a card that arrives while the search shows is
// dimmed as it is drawn, and clearing the search lights every card again.
TEST_F(CanvasViewPortBindingTest, TheSearchDimsEveryCardButItsHits)
{
    const QString alpha = addCard(addRef("/s/alpha.txt"), {}, 20, 50);
    const QString beta = addCard(addRef("/s/beta.txt"), {}, 300, 50);
    view.resize(800, 600);
    const auto coordinator = attach();
    const auto dimmed = [&](const QString &card) {
        CardLayer *layer = view.ensureCardLayer(card);
        EXPECT_NE(layer, nullptr) << card.toStdString();
        return layer && layer->searchDimmed();
    };
    ASSERT_FALSE(dimmed(alpha));

    coordinator->navigation().revealSearchHits({addRef("/s/missing.txt")});
    EXPECT_TRUE(dimmed(alpha));
    EXPECT_TRUE(dimmed(beta));
    const QString alphaRef = coordinator->publisher().snapshot().cards.front().fileRefId;
    coordinator->navigation().revealSearchHits({alphaRef});
    EXPECT_FALSE(dimmed(alpha));
    EXPECT_TRUE(dimmed(beta));

    // A card drawn later takes the search's look (a rebuild that keeps the search as it is).
    const QString gamma = addCard(addRef("/s/gamma.txt"), {}, 600, 50);
    coordinator->publisher().rebuild(RebuildReason::PositionOnly);
    processEvents();
    EXPECT_TRUE(dimmed(gamma));
    EXPECT_FALSE(dimmed(alpha));

    coordinator->navigation().clearSearch();
    EXPECT_FALSE(dimmed(alpha));
    EXPECT_FALSE(dimmed(beta));
    EXPECT_FALSE(dimmed(gamma));
}

TEST_F(CanvasViewPortBindingTest, ARevealWaitsForTheViewsFirstUsableSize)
{
    const QString ref = addRef("/s/a.txt");
    const QString card = addCard(ref, {}, 40, 60);
    window.show();
    view.resize(0, 0);
    const auto coordinator = attach();
    EXPECT_EQ(port().bounds(), QRectF());

    coordinator->viewRequests().revealFileOnCanvas(ref);
    EXPECT_EQ(coordinator->viewRequests().pendingFileReveal(), ref);
    EXPECT_TRUE(coordinator->selection().selectedCardIds().isEmpty());
    view.resize(0, 300); // still not usable
    EXPECT_EQ(coordinator->viewRequests().pendingFileReveal(), ref);

    view.resize(800, 600);
    EXPECT_EQ(port().bounds(), QRectF(0, 0, 800, 600));
    EXPECT_FALSE(coordinator->viewRequests().pendingFileReveal());
    EXPECT_EQ(coordinator->selection().selectedCardIds(), QSet<QString>{card});

    // Once laid out, a reveal runs at once and gives the view's own override back afterwards.
    port().setSearchRevealArea(QRectF(0, 100, 800, 900));
    port().setRevealAreaOverride(QRectF(1, 2, 3, 4));
    coordinator->selection().selectCards({});
    coordinator->viewRequests().revealFileOnCanvas(ref);
    EXPECT_EQ(coordinator->selection().selectedCardIds(), QSet<QString>{card});
    EXPECT_EQ(port().revealAreaOverride(), QRectF(1, 2, 3, 4));
}

// A file a search jumps to ends up in the room the search leaves free, never under the space capsule or the rail,
// even where it was already inside the view's bounds.
TEST_F(CanvasViewPortBindingTest, ASearchHitIsScrolledIntoTheRoomTheFloatingControlsLeaveFree)
{
    window.show();
    view.resize(1000, 800);
    struct Case
    {
        const char *name;
        QPointF card;
        bool moves;
    };
    const Case cases[] = {
        {"under the space capsule", {200, 100}, true},
        {"beside the rail", {120, 700}, true},
        {"already in the free room", {1000, 800}, false},
    };
    QStringList refs;
    for (const Case &c : cases) {
        refs.append(addRef(QStringLiteral("/s/%1.txt").arg(refs.size())));
        addCard(refs.last(), {}, c.card.x(), c.card.y());
    }
    const auto coordinator = attach();
    const QRectF freeRoom(74, 106, 780, 638);
    port().setSearchRevealArea(freeRoom);
    for (qsizetype i = 0; i < std::ssize(cases); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.name);
        // Zoomed out, so that the card's margin fits inside the bounds wherever it lies.
        view.setViewport(0.5, QPointF(0, 0));
        coordinator->viewRequests().revealFileOnCanvas(refs[i]);
        EXPECT_EQ(view.translation() != QPointF(0, 0), c.moves);
        const QPointF shownAt = view.viewPoint(c.card);
        EXPECT_TRUE(freeRoom.contains(shownAt)) << shownAt.x() << "," << shownAt.y();
        EXPECT_FALSE(port().revealAreaOverride()) << "the view's own override comes back";
    }
}

TEST_F(CanvasViewPortBindingTest, AUsableLayoutActionRunsOnceAndAnEmptyOneClearsIt)
{
    window.show();
    view.resize(0, 0);
    int runs = 0;
    port().setOnUsableLayout([&] { ++runs; });
    port().setOnUsableLayout({});
    view.resize(400, 300);
    EXPECT_EQ(runs, 0) << "the cleared action never runs";

    port().setOnUsableLayout([&] { ++runs; });
    EXPECT_EQ(runs, 1) << "a laid-out view runs it at once";
    view.resize(500, 300);
    EXPECT_EQ(runs, 1);

    // An action that sets another one is not undone by its own run; the view being usable, that one runs too.
    view.resize(0, 0);
    port().setOnUsableLayout([&] {
        ++runs;
        port().setOnUsableLayout([&] { runs += 10; });
    });
    view.resize(300, 300);
    EXPECT_EQ(runs, 12);
}

} // namespace
} // namespace zelvo
