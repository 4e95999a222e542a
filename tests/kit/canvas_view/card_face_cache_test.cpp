#include "kit/canvas_view/card_face_cache.h"

#include "kit/base/clock.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/canvas_parking.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/layer_item.h"
#include "kit/canvas_view/layer_transaction.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"
#include "tests/kit/canvas_view/canvas_view_frames.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPainter>
#include <QRegion>

#include <functional>

namespace zelvo {
namespace {

using testing_canvas_view::differingShare;
using testing_canvas_view::fileRef;
using testing_canvas_view::ManualDriver;

CardFaceCache::Face faceOf(int width, int height)
{
    CardFaceCache::Face face;
    face.pixmap = QPixmap(width, height);
    face.pixmap.fill(Qt::white);
    face.rect = QRectF(0, 0, width, height);
    return face;
}

TEST(CardFaceCacheTest, EvictsTheLeastRecentlyUsedFacesBeyondTheBudget)
{
    const qint64 one = CardFaceCache::bytesOf(faceOf(10, 10).pixmap);
    const auto cache = CardFaceCache::make(3 * one);
    CardFaceCache::Slot a, b, c, d;
    cache->store(a, faceOf(10, 10));
    cache->store(b, faceOf(10, 10));
    cache->store(c, faceOf(10, 10));
    ASSERT_NE(cache->face(a), nullptr); // a is now the most recently used, b the least
    cache->store(d, faceOf(10, 10));

    EXPECT_TRUE(a.hasFace());
    EXPECT_FALSE(b.hasFace());
    EXPECT_EQ(cache->face(b), nullptr);
    EXPECT_TRUE(c.hasFace());
    EXPECT_TRUE(d.hasFace());
    EXPECT_EQ(cache->usedBytes(), 3 * one);

    // A lower budget applies at once; what remains is the most recently used.
    cache->setBudgetBytes(one);
    EXPECT_EQ(cache->faceCount(), 1);
    EXPECT_TRUE(d.hasFace());
    EXPECT_LE(cache->usedBytes(), cache->budgetBytes());
}

TEST(CardFaceCacheTest, FacesLeaveWithTheirSlotsAndOnRelease)
{
    const auto cache = CardFaceCache::make(1 << 20);
    CardFaceCache::Slot kept;
    cache->store(kept, faceOf(20, 10));
    {
        CardFaceCache::Slot gone;
        cache->store(gone, faceOf(10, 10));
        EXPECT_EQ(cache->faceCount(), 2);
    }
    EXPECT_EQ(cache->faceCount(), 1);
    EXPECT_EQ(cache->usedBytes(), CardFaceCache::bytesOf(faceOf(20, 10).pixmap));
    // A new face replaces the slot's old one instead of adding to it.
    cache->store(kept, faceOf(10, 10));
    EXPECT_EQ(cache->usedBytes(), CardFaceCache::bytesOf(faceOf(10, 10).pixmap));
    kept.release();
    EXPECT_EQ(cache->usedBytes(), 0);
    EXPECT_FALSE(kept.hasFace());
}

TEST(CardFaceCacheTest, FaceLargerThanTheBudgetStaysUntilTheNextOne)
{
    const auto cache = CardFaceCache::make(100);
    CardFaceCache::Slot big, small;
    cache->store(big, faceOf(40, 40));
    EXPECT_TRUE(big.hasFace()); // what was just drawn is what shows now
    cache->store(small, faceOf(4, 4));
    EXPECT_FALSE(big.hasFace());
    EXPECT_LE(cache->usedBytes(), 100);
}

TEST(CardFaceCacheTest, ASlotMovesBetweenCachesAndOutlivesThem)
{
    CardFaceCache::Slot slot;
    const auto first = CardFaceCache::make(1 << 20);
    auto second = CardFaceCache::make(1 << 20);
    first->store(slot, faceOf(10, 10));
    second->store(slot, faceOf(10, 10));
    EXPECT_EQ(first->usedBytes(), 0);
    EXPECT_EQ(first->face(slot), nullptr);
    EXPECT_NE(second->face(slot), nullptr);
    second.reset();
    EXPECT_FALSE(slot.hasFace());
    slot.release(); // nothing left to release: no crash
}

TEST(CardFaceCacheTest, NewFacesOfAPacedFrameGetWhatTheFrameBeforeLeftOfTheTarget)
{
    constexpr qint64 ms = 1'000'000;
    const struct
    {
        qint64 paced;
        qint64 target;
        qint64 lastFrame;
        qint64 lastFaces;
        qint64 budget;
    } cases[] = {
        {4 * ms, 12 * ms, 0, 0, 4 * ms},              // nothing drawn yet: the whole paced budget
        {4 * ms, 12 * ms, 6 * ms, 2 * ms, 4 * ms},    // a light frame: never more than the paced budget
        {4 * ms, 12 * ms, 14 * ms, 4 * ms, 2 * ms},   // ten milliseconds of other work leave two
        {4 * ms, 12 * ms, 30 * ms, 1 * ms, 1 * ms},   // a frame past the target still draws a quarter
        {4 * ms, 12 * ms, 3 * ms, 5 * ms, 4 * ms},    // faces counted beyond the frame's time: no other work
        {4 * ms, 0, 30 * ms, 0, 4 * ms},              // no target: the paced budget as set
        {0, 12 * ms, 2 * ms, 0, 0},                   // no paced budget stays none
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lastFrame);
        EXPECT_EQ(CardFaceCache::adaptedFaceBudgetNs(c.paced, c.target, c.lastFrame, c.lastFaces), c.budget);
    }

    // In the cache: a gesture frame that spent eleven milliseconds besides its faces leaves the next one a single
    // millisecond of new faces (the first face of a frame is always drawn); a light frame gives the budget back.
    const auto cache = CardFaceCache::make();
    cache->setStaleFrameWindowMs(10 * 60 * 1000);
    cache->beginFrame(CardFaceCache::FramePace::Gesture);
    cache->addFrameRenderTime(3 * ms);
    cache->endFrame(14 * ms);
    cache->beginFrame(CardFaceCache::FramePace::Gesture);
    EXPECT_EQ(cache->pacedFaceBudgetNs(), 1 * ms);
    EXPECT_TRUE(cache->frameMayDrawNew());
    cache->addFrameRenderTime(ms * 6 / 5);
    EXPECT_FALSE(cache->frameMayDrawNew());
    cache->endFrame(5 * ms);
    cache->beginFrame(CardFaceCache::FramePace::CatchingUp);
    cache->addFrameRenderTime(ms * 6 / 5);
    EXPECT_TRUE(cache->frameMayDrawNew());
    EXPECT_TRUE(cache->frameMayRerender());
}

TEST(LayerItemFaceTest, RatioFollowsTheZoomInStepsOfTwo)
{
    const struct
    {
        qreal needed;
        qreal ratio;
    } cases[] = {{0.1, 0.25}, {0.25, 0.25}, {0.3, 0.5}, {1.0, 1.0}, {1.2, 2.0}, {2.0, 2.0}, {3.9, 4.0}, {4.5, 0}};
    for (const auto &c : cases)
        EXPECT_EQ(LayerItem::faceRatio(c.needed), c.ratio) << c.needed;
}

/// A view over a few cards that draws into an image the way a frame of the screen is drawn.
struct FacesView
{
    FacesView()
    {
        view.resize(400, 300);
        // Faces are counted per frame: a frame slowed down by a loaded machine must still count as one.
        faces->setStaleFrameWindowMs(10 * 60 * 1000);
        view.setFaceCache(faces);
        view.setGestureClock(gestureClock);
        add("a", 40, 40);
        add("b", 220, 40);
        apply();
    }

    void add(const QString &id, double x, double y)
    {
        CardRecord card;
        card.id = id;
        card.x = x;
        card.y = y;
        card.fileRefId = QStringLiteral("r-") + id;
        snapshot.cards.append(card);
        snapshot.refsById.insert(card.fileRefId,
                                 fileRef(card.fileRefId, QStringLiteral("/tmp/") + id + QStringLiteral(".txt")));
    }
    void apply(const QSet<QString> &pending = {}) { view.apply(snapshot, pending, {}, false); }

    QImage frame() { return testing_canvas_view::viewFrame(view); }
    /// The same frame painted directly, without faces.
    QImage directFrame() { return testing_canvas_view::directViewFrame(view); }
    int faceRenders(const QString &id) const { return view.cardItem(id)->faceRenderCount(); }
    int standIns(const QString &id) const { return view.cardItem(id)->standInCount(); }
    void settle() { gestureClock->advance(std::chrono::milliseconds(CanvasView::viewportSettleDelayMs)); }
    /// The card's rectangle on screen, with room for its shadow.
    QRect cardArea(const QString &id) const
    {
        const QRectF frame = view.cardLayer(id)->modelFrame();
        return QRectF(view.viewPoint(frame.topLeft()), view.viewPoint(frame.bottomRight()))
            .adjusted(-12, -12, 12, 12)
            .toAlignedRect();
    }

    ManualDriver manual;
    std::shared_ptr<ThumbnailCache> thumbnails = std::make_shared<ThumbnailCache>(
        ThumbnailCache::defaultBudgetBytes, std::make_shared<test::FakeThumbnailGenerator>());
    std::shared_ptr<CardFaceCache> faces = CardFaceCache::make();
    std::shared_ptr<ManualClock> gestureClock = std::make_shared<ManualClock>();
    CanvasView view{thumbnails, &manual.driver};
    CanvasSnapshot snapshot;
};

class CardFacesInViewTest : public ::testing::Test, protected FacesView
{
};

TEST_F(CardFacesInViewTest, PanningDrawsTheSameFacesAgain)
{
    const QImage first = frame();
    ASSERT_EQ(faceRenders("a"), 1);
    ASSERT_EQ(faceRenders("b"), 1);
    for (const QPointF offset : {QPointF(-30, 0), QPointF(-60, 20), QPointF(15, -10)}) {
        view.setViewport(1, offset);
        const QImage panned = frame();
        EXPECT_LT(differingShare(panned, directFrame(), cardArea("a")), 0.01) << offset.x();
    }
    EXPECT_EQ(faceRenders("a"), 1);
    EXPECT_EQ(faceRenders("b"), 1);
    EXPECT_GT(faces->usedBytes(), 0);
}

TEST(CardFacesInViewTableTest, AFaceDrawnAfterAChangeShowsTheChange)
{
    const struct
    {
        const char *change;
        std::function<void(FacesView &)> make;
    } cases[] = {
        {"content: the file was renamed",
         [](FacesView &t) {
             t.snapshot.refsById[QStringLiteral("r-a")].currentPath = QStringLiteral("/tmp/WWWWWWWWWWWW.txt");
             t.apply();
         }},
        {"thumbnail",
         [](FacesView &t) { t.view.cardLayer("a")->setThumbnail(test::picture(162, 116, Qt::blue)); }},
        {"size: shown as a preview",
         [](FacesView &t) {
             t.snapshot.cards[0].displayMode = CardRecord::DisplayMode::Preview;
             t.apply();
         }},
        {"appearance",
         [](FacesView &t) {
             t.view.appearanceOverride = Appearance::Dark;
             t.view.refreshAppearance();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.change);
        FacesView fresh;
        const QImage before = fresh.frame();
        const int renders = fresh.faceRenders("a");
        const QRect areaBefore = fresh.cardArea("a");
        c.make(fresh);
        const QImage after = fresh.frame();
        const QRect area = areaBefore.united(fresh.cardArea("a"));
        EXPECT_GT(differingShare(before, after, area), 0.02);
        EXPECT_LT(differingShare(after, fresh.directFrame(), area), 0.01);
        EXPECT_EQ(fresh.faceRenders("a"), renders + 1);
    }
}

TEST_F(CardFacesInViewTest, ALiftDrawsItsShadowOverOneFaceOfTheBodyAndTheWholeFaceFollowsItsEnd)
{
    const QImage resting = frame();
    CardLayer &layer = *view.cardLayer("a");
    // A lift animates the shadow: a whole face would freeze it, so the shadow is drawn as it is on each tick, over a
    // face of the rest of the card made once for all the ticks.
    layer.setInteraction(CardLayer::InteractionState::Dragging, false);
    ASSERT_TRUE(layer.animatesContent());
    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        manual.clock->advance(0.03);
        manual.driver.tick();
        ASSERT_TRUE(layer.animatesContent());
        const QImage midway = frame();
        // Lifted, the card is drawn turned and scaled: its body face is resampled, as the whole face is at the end.
        EXPECT_LT(differingShare(midway, directFrame(), cardArea("a")), 0.03);
        EXPECT_EQ(faceRenders("a"), 2);
        EXPECT_TRUE(layer.bodyFaceSlot().hasFace());
    }

    manual.clock->advance(2);
    manual.driver.tick();
    ASSERT_FALSE(layer.animatesContent());
    const QImage lifted = frame();
    EXPECT_EQ(faceRenders("a"), 3);
    EXPECT_FALSE(layer.bodyFaceSlot().hasFace());
    // Once the turn stops changing, the whole face is drawn turned as the card shows, and copied pixel for pixel:
    // placed on whole pixels, it differs from the direct painting on a few edges only.
    ASSERT_NE(faces->face(layer.faceSlot()), nullptr);
    EXPECT_FALSE(faces->face(layer.faceSlot())->turned.isIdentity());
    const double fromDirect = differingShare(lifted, directFrame(), cardArea("a"));
    EXPECT_LT(fromDirect, 0.05);
    EXPECT_LT(fromDirect, differingShare(lifted, resting, cardArea("a")));
    // Carried across the canvas, at places between whole pixels, the same face shows the card as painting it does.
    for (const QPointF offset : {QPointF(-30.25, 0), QPointF(-60.5, 20.75), QPointF(15.4, -10.6)}) {
        SCOPED_TRACE(offset.x());
        layer.setPosition(layer.position() + offset);
        const QImage carried = frame();
        EXPECT_LT(differingShare(carried, directFrame(), cardArea("a")), 0.05);
    }
    EXPECT_EQ(faceRenders("a"), 3);
}

TEST(CardFacesSettleTest, DroppedCardsSettleOverOneBodyFaceEachAndEndOnTheirRestingFaces)
{
    using State = CardLayer::InteractionState;
    const struct
    {
        const char *name;
        QStringList dropped;
        State landed;
        double resampled; // the share of the card's pixels that resampling the turned face may change
        bool noPacedTime = false;
    } cases[] = {
        {"one card", {"a"}, State::Normal, 0.03},
        {"two cards", {"a", "b"}, State::Normal, 0.03},
        // The selection ring's edges are two pixels wide all round: resampled, they soften.
        {"two selected cards", {"a", "b"}, State::Selected, 0.07},
        // Paced like a flight's, the faces would wait while each card is painted whole on every frame.
        {"two cards, no time for paced faces", {"a", "b"}, State::Normal, 0.03, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        FacesView t;
        if (c.noPacedTime)
            t.faces->setPacedFaceBudgetNs(0);
        t.frame();
        for (const QString &id : c.dropped)
            t.view.cardLayer(id)->setInteraction(State::Dragging, false);
        t.manual.clock->advance(2);
        t.manual.driver.tick();
        t.frame();
        QHash<QString, int> lifted;
        for (const QString &id : c.dropped)
            lifted.insert(id, t.faceRenders(id));
        // The drop turns each card level while its shadow fades back: the shadow is drawn as it is on each tick,
        // over a face of the rest of the card drawn once for the settle and shown turned.
        for (const QString &id : c.dropped)
            t.view.cardLayer(id)->setInteraction(c.landed, false);
        for (int tick = 1; tick <= 4; ++tick) {
            SCOPED_TRACE(tick);
            t.manual.clock->advance(0.025);
            t.manual.driver.tick();
            const QImage midway = t.frame();
            for (const QString &id : c.dropped) {
                SCOPED_TRACE(id.toStdString());
                CardLayer &layer = *t.view.cardLayer(id);
                ASSERT_TRUE(layer.animatesContent());
                ASSERT_TRUE(layer.animatesTransform());
                EXPECT_EQ(t.faceRenders(id), lifted.value(id) + 1);
                EXPECT_TRUE(layer.bodyFaceSlot().hasFace());
                EXPECT_LT(differingShare(midway, t.directFrame(), t.cardArea(id)), c.resampled);
            }
        }
        t.manual.clock->advance(2);
        t.manual.driver.tick();
        const QImage settled = t.frame();
        for (const QString &id : c.dropped) {
            SCOPED_TRACE(id.toStdString());
            EXPECT_FALSE(t.view.cardLayer(id)->animatesContent());
            EXPECT_FALSE(t.view.cardLayer(id)->bodyFaceSlot().hasFace());
            EXPECT_EQ(t.faceRenders(id), lifted.value(id) + 2);
        }
        // Settled, each card shows its resting face pixel for pixel: the same as a face drawn anew.
        t.faces->clear();
        EXPECT_EQ(settled, t.frame());
    }
}

TEST_F(CardFacesInViewTest, ALiftedCardUnderAWindowsClipRegionShowsInsideItWhatItShowsUnclipped)
{
    frame();
    CardLayer &layer = *view.cardLayer("a");
    // The window's clip is a region wherever islands cut the canvas: here one that crosses the card both ways.
    const QRect card = cardArea("a");
    const QRegion region = QRegion(card.adjusted(0, 0, -card.width() / 2, 0))
                               .united(QRect(card.left(), card.center().y(), card.width(), card.height() / 3));
    const auto clippedFrame = [&] {
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setClipRegion(region);
        view.render(&painter, QRectF(image.rect()), image.rect());
        return image;
    };
    const auto expectSameInside = [&](const QImage &clipped, const QImage &whole) {
        int inside = 0;
        for (int y = card.top(); y <= card.bottom(); ++y) {
            for (int x = card.left(); x <= card.right(); ++x) {
                if (!region.contains(QPoint(x, y)))
                    continue;
                ++inside;
                ASSERT_EQ(clipped.pixel(x, y), whole.pixel(x, y)) << x << "," << y;
            }
        }
        EXPECT_GT(inside, card.width() * card.height() / 3);
    };
    // Mid-lift the shadow is copied from a turned image over the body's face; lifted, the whole turned face is.
    layer.setInteraction(CardLayer::InteractionState::Dragging, false);
    manual.clock->advance(0.03);
    manual.driver.tick();
    ASSERT_TRUE(layer.animatesContent());
    {
        SCOPED_TRACE("mid-lift");
        const QImage whole = frame();
        expectSameInside(clippedFrame(), whole);
    }
    manual.clock->advance(2);
    manual.driver.tick();
    ASSERT_FALSE(layer.animatesContent());
    {
        SCOPED_TRACE("lifted");
        const QImage whole = frame();
        ASSERT_FALSE(faces->face(layer.faceSlot())->turned.isIdentity());
        expectSameInside(clippedFrame(), whole);
    }
}

TEST_F(CardFacesInViewTest, AContentAnimationBeyondTheShadowPaintsDirectly)
{
    frame();
    CardLayer &layer = *view.cardLayer("a");
    // Lifted while another value of its painting animates too: neither face holds it.
    layer.setInteraction(CardLayer::InteractionState::Dragging, false);
    {
        LayerTransaction transaction;
        transaction.setDuration(0.3);
        layer.setBorderColor(Qt::red);
    }
    ASSERT_FALSE(layer.animatesShadowAtMost());
    manual.clock->advance(0.05);
    manual.driver.tick();
    const QImage midway = frame();
    EXPECT_EQ(faceRenders("a"), 1);
    EXPECT_FALSE(layer.bodyFaceSlot().hasFace());
    EXPECT_LT(differingShare(midway, directFrame(), cardArea("a")), 0.01);
}

TEST_F(CardFacesInViewTest, AScaleInFlightShowsTheRestingFaceScaledAndEndsOnItPixelForPixel)
{
    const QImage resting = frame();
    CardLayer &layer = *view.cardLayer("a");
    // As a card shown by an expanded group flies out of the group's box: from a third of its size to its own.
    {
        LayerTransaction still;
        still.setDisableActions(true);
        layer.setTransform(QTransform::fromScale(0.35, 0.35));
    }
    frame();
    const int before = faceRenders("a");
    {
        LayerTransaction flight;
        flight.setDuration(0.4);
        layer.setTransform(QTransform());
    }
    ASSERT_TRUE(layer.animatesTransform());
    for (int tick = 1; tick <= 6; ++tick) {
        SCOPED_TRACE(tick);
        manual.clock->advance(0.05);
        manual.driver.tick();
        ASSERT_TRUE(layer.animatesTransform());
        const QImage midway = frame();
        // The face the card rests with is drawn once, in the first frame of the flight, and shown scaled after.
        EXPECT_EQ(faceRenders("a"), before + 1);
        EXPECT_LT(differingShare(midway, directFrame(), cardArea("a")), 0.03);
    }
    manual.clock->advance(2);
    manual.driver.tick();
    ASSERT_FALSE(layer.animatesTransform());
    // Landed, the card shows exactly what it showed before it flew, from the face the flight drew.
    EXPECT_EQ(frame(), resting);
    EXPECT_EQ(faceRenders("a"), before + 1);
}

TEST_F(CardFacesInViewTest, ZoomSharpensFacesWithinTheFrameBudget)
{
    frame();
    ASSERT_EQ(faces->face(view.cardLayer("a")->faceSlot())->ratio, 1.0);
    // A frame that has spent its time shows the existing faces scaled.
    faces->setFrameRenderBudgetNs(0);
    view.setViewport(2, QPointF());
    frame();
    EXPECT_EQ(faces->face(view.cardLayer("a")->faceSlot())->ratio, 1.0);
    EXPECT_EQ(faceRenders("a"), 1);
    // With time left the next frame draws them at the new resolution.
    faces->setFrameRenderBudgetNs(CardFaceCache::defaultFrameRenderBudgetNs);
    frame();
    EXPECT_EQ(faces->face(view.cardLayer("a")->faceSlot())->ratio, 2.0);
    EXPECT_EQ(faceRenders("a"), 2);
}

TEST_F(CardFacesInViewTest, FacesStayWithinTheBudgetAndGoWithTheirLayers)
{
    for (int i = 0; i < 40; ++i)
        add(QStringLiteral("c%1").arg(i), (i % 10) * 180.0, 250 + (i / 10) * 170.0);
    apply();
    frame();
    const qint64 oneFace = faces->usedBytes() / faces->faceCount();
    faces->setBudgetBytes(6 * oneFace);
    for (int step = 0; step < 8; ++step) {
        view.setViewport(1, QPointF(-step * 120.0, -step * 60.0));
        frame();
        EXPECT_LE(faces->usedBytes(), faces->budgetBytes()) << step;
    }
    EXPECT_GT(faces->faceCount(), 0);

    // Once nobody holds the layers, their faces are gone.
    faces->setBudgetBytes(CardFaceCache::defaultBudgetBytes);
    view.setViewport(1, QPointF());
    frame();
    EXPECT_GT(faces->usedBytes(), 0);
    CanvasView::PreparedCardLayers parked = view.takeLayersForParking();
    parked.clear();
    // The items that showed them go in slices, and with them their last share of the layers.
    const QDeadlineTimer deadline(30000);
    while (pendingSlicedReleases() > 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(pendingSlicedReleases(), 0);
    EXPECT_EQ(faces->usedBytes(), 0);
    EXPECT_EQ(faces->faceCount(), 0);
}

/// Two cards well beyond the right edge (their shadows too) that a pan of 580 points brings to where "a" and "b"
/// were.
struct RevealingView : FacesView
{
    static constexpr double reveal = -580;

    RevealingView()
    {
        add("c", 620, 40);
        add("d", 800, 40);
        apply();
        frame();
    }
    int newFaces() const { return faceRenders("c") + faceRenders("d"); }
    int newStandIns() const { return standIns("c") + standIns("d"); }
    QRect revealedArea() const { return cardArea("c").united(cardArea("d")); }
};

TEST(CardFacesPacingTest, AtRestEveryFaceIsDrawnWhateverTheBudget)
{
    RevealingView t;
    ASSERT_EQ(t.newFaces(), 0);
    t.faces->setPacedFaceBudgetNs(0);
    t.view.setViewport(1, QPointF(RevealingView::reveal, 0)); // a restored viewport is no gesture
    t.frame();
    EXPECT_EQ(t.newFaces(), 2);
    EXPECT_EQ(t.newStandIns(), 0);
}

TEST(CardFacesPacingTest, APanDrawsNewFacesWithinTheBudgetAndUpgradesStandInsOnLaterFrames)
{
    RevealingView t;
    ASSERT_EQ(t.newFaces(), 0);
    // The smallest budget: the first new face of a frame is drawn, every other one shows its stand-in.
    t.faces->setPacedFaceBudgetNs(1);
    t.view.pan(QPointF(RevealingView::reveal, 0));
    ASSERT_FALSE(t.view.isViewportSettled());
    const QImage first = t.frame();
    EXPECT_EQ(t.newFaces(), 1);
    EXPECT_EQ(t.newStandIns(), 1);
    // The stand-in is an outline of the card, not its face; the next frame draws the face.
    const QRect outlined = t.faceRenders("c") == 0 ? t.cardArea("c") : t.cardArea("d");
    EXPECT_GT(differingShare(first, t.directFrame(), outlined), 0.02);
    const QImage second = t.frame();
    EXPECT_EQ(t.newFaces(), 2);
    EXPECT_EQ(t.newStandIns(), 1);
    EXPECT_LT(differingShare(second, t.directFrame(), t.revealedArea()), 0.01);
    // Settled, nothing is drawn again.
    t.settle();
    t.frame();
    EXPECT_EQ(t.newFaces(), 2);
}

TEST(CardFacesPacingTest, StandInsLeftByAGestureAreDrawnWithinTheBudgetAfterItSettles)
{
    RevealingView t;
    ASSERT_EQ(t.newFaces(), 0);
    t.faces->setPacedFaceBudgetNs(0);
    t.view.pan(QPointF(RevealingView::reveal, 0));
    t.frame();
    EXPECT_EQ(t.newFaces(), 0);
    EXPECT_EQ(t.newStandIns(), 2);
    t.settle();
    ASSERT_TRUE(t.view.isViewportSettled());
    // Settled, the frames still catch up at the paced budget rather than drawing every face at once.
    t.frame();
    EXPECT_EQ(t.newFaces(), 0);
    t.faces->setPacedFaceBudgetNs(1);
    t.frame();
    EXPECT_EQ(t.newFaces(), 1);
    t.frame();
    EXPECT_EQ(t.newFaces(), 2);
    EXPECT_LT(differingShare(t.frame(), t.directFrame(), t.revealedArea()), 0.01);
    // Two while moving, two in the settled frame without budget, one beside the first face drawn.
    EXPECT_EQ(t.newStandIns(), 5);
}

TEST(CardFacesPacingTest, AZoomGestureShowsFacesScaledAndSharpensThemOnceItSettles)
{
    // Mid-gesture the face follows the zoom in steps of two; once the viewport rests it is drawn at the zoom's own
    // resolution, on a step or between steps.
    for (const double scale : {2.0, 0.7, 1.3}) {
        SCOPED_TRACE(scale);
        FacesView t;
        t.frame();
        CardFaceCache::Slot &slot = t.view.cardLayer("a")->faceSlot();
        ASSERT_EQ(t.faces->face(slot)->ratio, 1.0);
        t.view.zoom(scale, QPointF());
        for (int step = 0; step < 2; ++step) {
            t.frame();
            EXPECT_EQ(t.faces->face(slot)->ratio, 1.0);
            EXPECT_EQ(t.faceRenders("a"), 1);
        }
        t.settle();
        t.frame();
        EXPECT_DOUBLE_EQ(t.faces->face(slot)->ratio, scale);
        EXPECT_EQ(t.faceRenders("a"), 2);
        EXPECT_EQ(t.standIns("a"), 0);
        t.frame();
        EXPECT_EQ(t.faceRenders("a"), 2) << "a face at the zoom's resolution is kept";
    }
}

TEST(CardFacesBlitTest, AFaceFirstDrawnAtAnyZoomShowsTheCardAsPaintingItDirectlyDoes)
{
    // Smaller than its points too: a painter ignores a pixel ratio under one, so such a face once showed the
    // corner of a card drawn at full size, stretched.
    for (const bool gesture : {false, true}) {
        for (const double scale : {0.3, 0.4, 0.8, 1.0, 1.37, 3.0}) {
            SCOPED_TRACE(QStringLiteral("scale %1%2").arg(scale).arg(gesture ? " mid-gesture" : "").toStdString());
            FacesView t;
            if (gesture) {
                t.view.zoom(scale, QPointF(3.3, 2.7));
            } else {
                t.view.setViewport(scale, QPointF(3.3, 2.7));
            }
            const QImage shown = t.frame();
            ASSERT_EQ(t.faceRenders("a"), 1);
            EXPECT_DOUBLE_EQ(t.faces->face(t.view.cardLayer("a")->faceSlot())->ratio, scale);
            // Placed on whole pixels, a face differs from the direct painting on a few edges; a broken one differed
            // in about a third of the card.
            EXPECT_LT(differingShare(shown, t.directFrame(), t.cardArea("a")), 0.08);
        }
    }
}

TEST(CardFacesBlitTest, AtRestAFaceIsDrawnAtTheZoomsResolutionAndCopiedPixelForPixel)
{
    struct Case
    {
        qreal deviceRatio;
        double scale;
        QPointF translation;
    };
    const Case cases[] = {{1, 1, QPointF(10.3, 7.6)}, {1, 1, QPointF(10.5, -7.5)}, {1, 1, QPointF(-12, 9)},
                          {2, 1, QPointF(10.3, 7.6)}, {1, 0.7, QPointF(10.3, 7.6)}, {1, 1.5, QPointF(-3.2, 4.4)},
                          {2, 0.8, QPointF(3.3, 1.1)},  {1, 0.3, QPointF(0.5, 0.5)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("ratio %1 scale %2").arg(c.deviceRatio).arg(c.scale).toStdString());
        FacesView t;
        t.snapshot.cards.removeLast(); // alone, so nothing else draws over or under its face
        t.apply();
        t.view.setViewport(c.scale, c.translation);
        t.view.cardLayer("a")->setOpacity(0.8); // a partly transparent card blends its face at less than full
        const auto render = [&t, &c] {
            QImage image(t.view.size() * c.deviceRatio, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(c.deviceRatio);
            image.fill(Qt::white);
            QPainter painter(&image);
            t.view.render(&painter, QRectF(QPointF(), QSizeF(t.view.size())), t.view.rect());
            return image;
        };
        render();
        const QImage shown = render();
        const CardFaceCache::Face *face = t.faces->face(t.view.cardLayer("a")->faceSlot());
        ASSERT_TRUE(face);
        EXPECT_DOUBLE_EQ(face->ratio, c.scale * c.deviceRatio);
        EXPECT_EQ(t.faceRenders("a"), 1);
        // The same frame with the card's item hidden, and the face's pixels copied over it where its corner falls.
        auto *item = const_cast<LayerItem *>(t.view.cardItem("a"));
        const QTransform placement = item->sceneTransform();
        const qreal opacity = item->effectiveOpacity();
        item->hide();
        const QImage under = render();
        item->show();
        QImage copied = under;
        copied.setDevicePixelRatio(1);
        QImage pixels = face->pixmap.toImage();
        pixels.setDevicePixelRatio(1);
        QPainter painter(&copied);
        painter.setOpacity(opacity);
        painter.drawImage((placement.map(face->rect.topLeft()) * c.deviceRatio).toPoint(), pixels);
        painter.end();
        copied.setDevicePixelRatio(c.deviceRatio);
        EXPECT_EQ(shown, copied);
        if (c.scale != 1)
            continue;
        // On a step of the zoom that is also what drawing the face the general way, filtered, gives.
        QImage general = under;
        painter.begin(&general);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.setTransform(placement);
        painter.setOpacity(opacity);
        painter.drawPixmap(face->rect.topLeft(), face->pixmap);
        painter.end();
        EXPECT_EQ(shown, general);
    }
}

TEST(CardFacesReductionTest, SmallFacesAreScaledDownFromLargerOnesEvenMidGesture)
{
    struct Case
    {
        double scale;
        bool gesture;
        qreal ratio;
        int reductions;
    } cases[] = {
        {0.5, false, 0.5, 1},
        {0.5, true, 0.5, 1}, // cheap enough to happen while the viewport moves
        {0.25, true, 0.25, 1},
        {0.7, true, 1.0, 0}, // mid-gesture, the same step: nothing to do
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.scale);
        FacesView t;
        t.frame();
        CardFaceCache::Slot &slot = t.view.cardLayer("a")->faceSlot();
        ASSERT_EQ(t.faces->face(slot)->ratio, 1.0);
        if (c.gesture)
            t.view.zoom(c.scale, QPointF());
        else
            t.view.setViewport(c.scale, QPointF());
        const QImage reduced = t.frame();
        EXPECT_EQ(t.faces->face(slot)->ratio, c.ratio);
        EXPECT_EQ(t.view.cardItem("a")->faceReductionCount(), c.reductions);
        EXPECT_EQ(t.faceRenders("a"), 1) << "never painted again";
        // The scaled-down face shows the card as painting it at that size does, but for text smudges.
        EXPECT_LT(differingShare(reduced, t.directFrame(), t.cardArea("a")), 0.1);
    }
}

TEST(CardFacesReductionTest, SettledReductionsWaitForTheFrameBudgetShowingTheLargerFaceMeanwhile)
{
    FacesView t;
    t.frame();
    CardFaceCache::Slot &slot = t.view.cardLayer("a")->faceSlot();
    t.view.zoom(0.25, QPointF());
    t.settle();
    ASSERT_TRUE(t.view.isViewportSettled());
    t.faces->setFrameRenderBudgetNs(0);
    const QImage waiting = t.frame();
    EXPECT_EQ(t.faces->face(slot)->ratio, 1.0);
    EXPECT_EQ(t.view.cardItem("a")->faceReductionCount(), 0);
    EXPECT_LT(differingShare(waiting, t.directFrame(), t.cardArea("a")), 0.15) << "the larger face shows scaled";
    t.faces->setFrameRenderBudgetNs(CardFaceCache::defaultFrameRenderBudgetNs);
    t.frame();
    EXPECT_EQ(t.faces->face(slot)->ratio, 0.25);
    EXPECT_EQ(t.view.cardItem("a")->faceReductionCount(), 1);
    EXPECT_EQ(t.faceRenders("a"), 1);
}

TEST(CardFacesReductionTest, AReducedFaceIsPaintedAgainWhenZoomedInOrChanged)
{
    FacesView t;
    t.frame();
    CardFaceCache::Slot &slot = t.view.cardLayer("a")->faceSlot();
    t.view.setViewport(0.5, QPointF());
    t.frame();
    ASSERT_EQ(t.view.cardItem("a")->faceReductionCount(), 1);
    // Back at full size the face is painted, never scaled up from the small one.
    t.view.setViewport(1, QPointF());
    t.frame();
    EXPECT_EQ(t.faces->face(slot)->ratio, 1.0);
    EXPECT_EQ(t.faceRenders("a"), 2);
    // A changed card is painted at the small size: the larger face shows the old content.
    t.view.setViewport(0.5, QPointF());
    t.view.cardLayer("a")->setThumbnail(test::picture(162, 116, Qt::blue));
    t.frame();
    EXPECT_EQ(t.faces->face(slot)->ratio, 0.5);
    EXPECT_EQ(t.faceRenders("a"), 3);
    EXPECT_EQ(t.view.cardItem("a")->faceReductionCount(), 1);
}

} // namespace
} // namespace zelvo
