#include "kit/canvas_view/canvas_view.h"

#include "kit/canvas_model/canvas_layout.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"
#include "tests/kit/canvas_view/thumbnail_fake_generator.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsItem>
#include <QGraphicsScene>
#include <QPaintEvent>
#include <QWheelEvent>

#include <limits>
#include <utility>

namespace zelvo {
namespace {

using testing_canvas_view::fileRef;
using testing_canvas_view::ManualDriver;
using Kind = CanvasView::TransitionKind;
using Transition = CanvasView::Transition;

CardRecord card(const QString &id, double x, double y, const QString &ref)
{
    CardRecord record;
    record.id = id;
    record.x = x;
    record.y = y;
    record.fileRefId = ref;
    return record;
}

struct Space
{
    CanvasSnapshot snapshot;

    Space &add(const QString &id, double x, double y,
               FileRefRecord::Status status = FileRefRecord::Status::Ok)
    {
        const QString ref = QStringLiteral("r-") + id;
        snapshot.cards.append(card(id, x, y, ref));
        snapshot.refsById.insert(ref, fileRef(ref, QStringLiteral("/tmp/") + id + QStringLiteral(".txt"),
                                              FileType::Doc, status));
        return *this;
    }
    Space &moveTo(const QString &id, double x, double y)
    {
        for (CardRecord &record : snapshot.cards) {
            if (record.id == id) {
                record.x = x;
                record.y = y;
            }
        }
        return *this;
    }
    Space &remove(const QString &id)
    {
        snapshot.cards.removeIf([&](const CardRecord &record) { return record.id == id; });
        return *this;
    }
};

class CanvasViewTest : public ::testing::Test
{
protected:
    CanvasViewTest()
    {
        view.resize(800, 600);
    }

    QSet<QString> ids(std::initializer_list<const char *> list)
    {
        QSet<QString> out;
        for (const char *id : list)
            out.insert(QString::fromLatin1(id));
        return out;
    }

    void settle()
    {
        manual.clock->advance(2);
        manual.driver.tick();
        view.updateCardLayerAttachments();
    }

    ManualDriver manual;
    std::shared_ptr<test::FakeThumbnailGenerator> generator = std::make_shared<test::FakeThumbnailGenerator>();
    std::shared_ptr<ThumbnailCache> cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes,
                                                                             generator);
    CanvasView view{cache, &manual.driver};
};

TEST_F(CanvasViewTest, CoordinatesMapThroughScaleAndTranslation)
{
    view.setViewport(2, QPointF(100, 50));
    EXPECT_EQ(view.viewPoint(QPointF(10, 20)), QPointF(120, 90));
    EXPECT_EQ(view.canvasPoint(QPointF(120, 90)), QPointF(10, 20));
    EXPECT_EQ(view.visibleCanvasRect(), QRectF(-50, -25, 400, 300));
    EXPECT_TRUE(view.scene()->itemIndexMethod() == QGraphicsScene::NoIndex);
    EXPECT_TRUE(view.transform().isIdentity());
}

// A wheel notch scrolls the platform's lines of 20 points, a touchpad its pixels; with Ctrl a notch zooms a tenth.
TEST_F(CanvasViewTest, WheelEventsPanByScrollLinesAndZoomWithControl)
{
    struct Case
    {
        QPoint pixelDelta;
        QPoint angleDelta;
        Qt::KeyboardModifiers modifiers;
        int scrollLines;
        QPointF translation;
        double scale;
    };
    const Case cases[] = {
        {{}, {0, -120}, Qt::NoModifier, 3, QPointF(0, -60), 1},
        {{}, {0, 120}, Qt::NoModifier, 5, QPointF(0, 100), 1},
        {{}, {-120, 0}, Qt::NoModifier, 3, QPointF(-60, 0), 1},
        {{2, 9}, {0, 120}, Qt::NoModifier, 3, QPointF(2, 9), 1},
        {{}, {0, 120}, Qt::ControlModifier, 3, QPointF(-40, -30), 1.1},
    };
    const int lines = QApplication::wheelScrollLines();
    for (const Case &c : cases) {
        view.setViewport(1, QPointF());
        QApplication::setWheelScrollLines(c.scrollLines);
        const QPointF at(400, 300);
        QWheelEvent wheel(at, view.viewport()->mapToGlobal(at), c.pixelDelta, c.angleDelta, Qt::NoButton, c.modifiers,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &wheel);
        EXPECT_NEAR(view.translation().x(), c.translation.x(), 1e-9) << c.angleDelta.x() << "," << c.angleDelta.y();
        EXPECT_NEAR(view.translation().y(), c.translation.y(), 1e-9) << c.angleDelta.x() << "," << c.angleDelta.y();
        EXPECT_NEAR(view.viewportScale(), c.scale, 1e-9);
    }
    QApplication::setWheelScrollLines(lines);
}

TEST_F(CanvasViewTest, DamagedViewportValuesDoNotBlankTheCanvas)
{
    struct Case
    {
        double scale;
        QPointF translation;
        double expectedScale;
        QPointF expectedTranslation;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {nan, QPointF(5, 6), 1, QPointF(5, 6)},
        {inf, QPointF(nan, 3), 1, QPointF(0, 3)},
        {-inf, QPointF(4, -inf), 1, QPointF(4, 0)},
        {100, QPointF(0, 0), 4, QPointF(0, 0)},
        {0.01, QPointF(0, 0), 0.25, QPointF(0, 0)},
    };
    for (const Case &c : cases) {
        view.setViewport(1, QPointF());
        view.setViewport(c.scale, c.translation);
        EXPECT_EQ(view.viewportScale(), c.expectedScale) << c.scale;
        EXPECT_EQ(view.translation(), c.expectedTranslation) << c.scale;
    }
}

TEST_F(CanvasViewTest, TransitionLogRecordsEntersMovesAndExits)
{
    Space space;
    space.add("a", 0, 0).add("b", 200, 0).add("c", 400, 0);
    view.apply(space.snapshot, {}, {}, true);
    EXPECT_EQ(view.transitionLog(), (QList<Transition>{{"a", Kind::Enter}, {"b", Kind::Enter}, {"c", Kind::Enter}}));
    settle();

    space.moveTo("b", 200, 300).remove("c");
    view.apply(space.snapshot, {}, {}, true);
    EXPECT_EQ(view.transitionLog(), (QList<Transition>{{"a", Kind::Instant}, {"b", Kind::Move}, {"c", Kind::Exit}}));
    EXPECT_EQ(view.exitingCardIds(), ids({"c"}));
    EXPECT_EQ(view.cardLayer("c"), nullptr);
    // Midway the moved card is between its places; after the move it rests at its new origin.
    manual.clock->advance(0.15);
    manual.driver.tick();
    const QPointF midway = view.cardLayer("b")->presentationPosition();
    EXPECT_GT(midway.y(), 0);
    EXPECT_LT(midway.y(), 300);
    settle();
    EXPECT_EQ(view.cardLayer("b")->presentationPosition(), QPointF(200, 300));
    EXPECT_TRUE(view.exitingCardIds().isEmpty());
}

TEST_F(CanvasViewTest, WithoutAnimationEverythingIsInstantAndExitsEndAtOnce)
{
    Space space;
    space.add("a", 0, 0).add("b", 200, 0);
    view.apply(space.snapshot, {}, {}, true);
    space.moveTo("a", 50, 50).remove("b");
    view.apply(space.snapshot, {}, {}, false);
    EXPECT_EQ(view.transitionLog(), (QList<Transition>{{"a", Kind::Instant}, {"b", Kind::Instant}}));
    EXPECT_TRUE(view.exitingCardIds().isEmpty());
    EXPECT_EQ(view.cardLayer("a")->presentationPosition(), QPointF(50, 50));

    view.reduceMotionOverride = true;
    space.moveTo("a", 0, 0);
    view.apply(space.snapshot, {}, {}, true);
    EXPECT_EQ(view.transitionLog(), (QList<Transition>{{"a", Kind::Instant}}));
}

TEST_F(CanvasViewTest, EntriesAreStaggeredTopToBottom)
{
    Space space;
    // Snapshot order differs from reading order on purpose.
    space.add("low", 0, 400).add("top", 300, 0).add("mid", 0, 200).add("topLeft", 0, 0);
    view.apply(space.snapshot, {}, {}, true);
    const auto begin = [&](const char *id) {
        return view.cardLayer(QString::fromLatin1(id))->animation(QStringLiteral("scaleIn"))->beginTime;
    };
    const double step = 0.07; // min(0.5 / 4, 0.07)
    EXPECT_DOUBLE_EQ(begin("topLeft"), 0);
    EXPECT_DOUBLE_EQ(begin("top"), step);
    EXPECT_DOUBLE_EQ(begin("mid"), 2 * step);
    EXPECT_DOUBLE_EQ(begin("low"), 3 * step);
}

TEST_F(CanvasViewTest, OnlyCardsNearTheViewportAreInTheScene)
{
    Space space;
    // The view shows canvas x 0…800, y 0…600; padding is one card (162 × 146).
    space.add("in", 100, 100)
        .add("leftPad", -162 - 161, 100)  // right edge at -161: within the padding
        .add("farLeft", -162 - 170, 100)  // right edge at -170: beyond it
        .add("below", 100, 600 + 145)     // top inside the padding
        .add("farBelow", 100, 600 + 200);
    view.apply(space.snapshot, {}, {}, false);
    EXPECT_EQ(view.attachedCardIds(), ids({"in", "leftPad", "below"}));
    EXPECT_EQ(view.cardLayer("farLeft") != nullptr, true);

    view.setViewport(1, QPointF(-300, 0)); // pan right by 300: canvas x 300…1100
    EXPECT_EQ(view.attachedCardIds(), ids({"in", "below"}));
    view.setViewport(0.5, QPointF(0, 0)); // zoom out: canvas 0…1600 × 0…1200
    EXPECT_EQ(view.attachedCardIds(), ids({"in", "leftPad", "below", "farBelow"}));

    // Items in the scene are exactly those of the attached cards (plus the content root).
    int cardItems = 0;
    for (QGraphicsItem *item : view.scene()->items())
        cardItems += item->parentItem() == view.contentItem() && item != view.ghostLabel() ? 1 : 0;
    EXPECT_EQ(cardItems, 4);
}

TEST_F(CanvasViewTest, MovingCardStaysAttachedUntilItsAnimationEnds)
{
    Space space;
    space.add("a", 100, 100);
    view.apply(space.snapshot, {}, {}, false);
    space.moveTo("a", 5000, 5000);
    view.apply(space.snapshot, {}, {}, true);
    EXPECT_TRUE(view.attachedCardIds().contains("a"));
    settle();
    EXPECT_FALSE(view.attachedCardIds().contains("a"));
}

TEST_F(CanvasViewTest, ThumbnailsAreRequestedOnlyForAttachedCards)
{
    Space space;
    space.add("near", 0, 0).add("far", 3000, 0).add("gone", 10, 10, FileRefRecord::Status::Missing);
    view.apply(space.snapshot, {}, {}, false);
    EXPECT_EQ(view.thumbnailRequestLog(), QStringList{"r-near"});
    ASSERT_EQ(generator->calls.size(), 1u);
    // A missing file never reaches the cache, but its generation still advances.
    EXPECT_EQ(view.cardLayer("gone")->thumbnailGeneration, 1);

    // The parked request of the far card is issued once, when it scrolls in.
    view.setViewport(1, QPointF(-2800, 0));
    view.setViewport(1, QPointF(-2801, 0));
    EXPECT_EQ(view.thumbnailRequestLog(), (QStringList{"r-near", "r-far"}));
    EXPECT_FALSE(view.cardLayer("far")->hasPendingThumbnailRequest());
}

// A card out of view keeps only what its request needs; once it scrolls in, it asks for what it would have asked
// for at once: its file, at the size its picture's proportions give.
TEST_F(CanvasViewTest, AParkedThumbnailRequestAsksForWhatAnImmediateOneWould)
{
    Space space;
    space.add("near", 0, 0).add("far", 3000, 0);
    for (const char *ref : {"r-near", "r-far"})
        space.snapshot.refsById[QString::fromLatin1(ref)].aspectRatio = 0.5;
    view.apply(space.snapshot, {}, {}, false);
    ASSERT_EQ(generator->calls.size(), 1u);
    ASSERT_TRUE(view.cardLayer("far")->hasPendingThumbnailRequest());

    view.setViewport(1, QPointF(-2800, 0));
    ASSERT_EQ(generator->calls.size(), 2u);
    EXPECT_EQ(generator->calls[1].request.path, QStringLiteral("/tmp/far.txt"));
    EXPECT_EQ(generator->calls[1].request.size, generator->calls[0].request.size);
    EXPECT_EQ(generator->calls[1].request.size, CanvasLayout::thumbSize(0.5, CardRecord::DisplayMode::Normal));
}

TEST_F(CanvasViewTest, ViewWithoutSizeRequestsAtOnceUnlessDeferred)
{
    Space space;
    space.add("a", 0, 0).add("b", 5000, 5000);
    CanvasView unsized(cache, &manual.driver);
    unsized.resize(0, 0);
    unsized.apply(space.snapshot, {}, {}, false);
    EXPECT_TRUE(unsized.attachedCardIds().isEmpty());
    EXPECT_EQ(unsized.thumbnailRequestLog(), (QStringList{"r-a", "r-b"}));

    CanvasView deferred(cache, &manual.driver);
    deferred.resize(0, 0);
    deferred.defersThumbnailRequestsUntilMounted = true;
    deferred.apply(space.snapshot, {}, {}, false);
    EXPECT_TRUE(deferred.thumbnailRequestLog().isEmpty());
}

// Once the view is laid out, the thumbnails it deferred are asked for visible cards first, in reading order, then for
// the cards of the margin around the view.
TEST_F(CanvasViewTest, DeferredThumbnailsAreAskedForVisibleCardsFirst)
{
    Space space;
    QStringList visible;
    QStringList margin;
    for (const int y : {-200, 20, 220, 420, 620}) {
        for (const int x : {-300, 20, 220, 420, 620, 820}) {
            const QString id = QStringLiteral("c%1_%2").arg(y).arg(x);
            space.add(id, x, y);
            const bool outside = x == -300 || x == 820 || y == -200 || y == 620;
            (outside ? margin : visible).append(QStringLiteral("r-") + id);
        }
    }
    CanvasView deferred(cache, &manual.driver);
    deferred.resize(0, 0);
    deferred.defersThumbnailRequestsUntilMounted = true;
    deferred.apply(space.snapshot, {}, {}, false);
    ASSERT_TRUE(deferred.thumbnailRequestLog().isEmpty());
    deferred.resize(800, 600);
    deferred.updateCardLayerAttachments();
    ASSERT_EQ(deferred.attachedCardIds().size(), 30);
    EXPECT_EQ(deferred.thumbnailRequestLog(), visible + margin);
}

// The log of requests keeps the latest of them, bounded however long the view lives; the count keeps them all. A view
// that renders once (the snapshot renderer's) keeps the whole log, which it reports.
TEST_F(CanvasViewTest, ThumbnailRequestLogStaysBounded)
{
    Space space;
    space.add("in", 0, 0).add("edge", 810, 0);
    CanvasView whole(cache, &manual.driver);
    whole.resize(800, 600);
    whole.keepWholeThumbnailRequestLog();
    for (CanvasView *shown : {&view, &whole}) {
        SCOPED_TRACE(shown == &whole ? "whole" : "bounded");
        shown->apply(space.snapshot, {}, {}, false);
        // Each return from far away asks for both pictures again.
        const qsizetype returns = CanvasView::thumbnailRequestLogLimit + 10;
        for (qsizetype i = 0; i < returns; ++i) {
            shown->setViewport(1, QPointF(-5000, 0));
            shown->updateCardLayerAttachments();
            shown->setViewport(1, QPointF(i % 2 ? 0 : 1, 0));
            shown->updateCardLayerAttachments();
        }
        const qint64 requests = 2 * (returns + 1);
        EXPECT_EQ(shown->thumbnailRequestCount(), requests);
        const QStringList &log = shown->thumbnailRequestLog();
        if (shown == &whole) {
            EXPECT_EQ(log.size(), requests);
        } else {
            EXPECT_GE(log.size(), CanvasView::thumbnailRequestLogLimit);
            EXPECT_LT(log.size(), 2 * CanvasView::thumbnailRequestLogLimit);
        }
        EXPECT_EQ(log.mid(log.size() - 4), (QStringList{"r-in", "r-edge", "r-in", "r-edge"}));
    }
}

// With the viewport still, a waiting card that an edit moves into view moves its request up, and down again when an
// edit moves it back into the margin; the request carries on throughout.
TEST_F(CanvasViewTest, ThumbnailRequestsFollowCardsMovedUnderAStillViewport)
{
    Space space;
    space.add("in", 0, 0).add("edge", 810, 0);
    view.apply(space.snapshot, {}, {}, false);
    ASSERT_EQ(generator->calls.size(), 2u);
    ASSERT_EQ(generator->calls[1].request.currentPriority(), ThumbnailPriority::Near);
    for (const auto &[x, priority] : {std::pair{300.0, ThumbnailPriority::Visible},
                                      std::pair{810.0, ThumbnailPriority::Near},
                                      std::pair{500.0, ThumbnailPriority::Visible}}) {
        SCOPED_TRACE(x);
        space.snapshot.cards[1].x = x;
        view.apply(space.snapshot, {}, {}, false);
        ASSERT_EQ(generator->calls.size(), 2u);
        EXPECT_EQ(generator->calls[1].request.currentPriority(), priority);
        EXPECT_FALSE(generator->calls[1].request.isWithdrawn());
    }
}

// A visible card's picture is wanted before one in the margin; a card panned into view moves its request up, and
// a card panned out of the attached area withdraws it (the generator never makes it) and asks again on its return.
TEST_F(CanvasViewTest, ThumbnailRequestsFollowTheViewport)
{
    Space space;
    space.add("in", 0, 0).add("edge", 810, 0);
    view.apply(space.snapshot, {}, {}, false);
    ASSERT_EQ(view.thumbnailRequestLog(), (QStringList{"r-in", "r-edge"}));
    ASSERT_EQ(generator->calls.size(), 2u);
    EXPECT_EQ(generator->calls[0].request.currentPriority(), ThumbnailPriority::Visible);
    EXPECT_EQ(generator->calls[1].request.currentPriority(), ThumbnailPriority::Near);

    view.setViewport(1, QPointF(-100, 0));
    view.updateCardLayerAttachments();
    EXPECT_EQ(generator->calls[1].request.currentPriority(), ThumbnailPriority::Visible);
    EXPECT_FALSE(generator->calls[1].request.isWithdrawn());

    view.setViewport(1, QPointF(-5000, 0));
    view.updateCardLayerAttachments();
    ASSERT_TRUE(view.attachedCardIds().isEmpty());
    EXPECT_TRUE(generator->calls[0].request.isWithdrawn());
    EXPECT_TRUE(generator->calls[1].request.isWithdrawn());
    // A late answer of a withdrawn request shows nothing.
    generator->answer(0, test::picture(10, 10));
    test::deliverPending();
    EXPECT_FALSE(view.cardLayer("in")->hasThumbnail());

    view.setViewport(1, QPointF());
    view.updateCardLayerAttachments();
    EXPECT_EQ(view.thumbnailRequestLog(), (QStringList{"r-in", "r-edge", "r-in", "r-edge"}));
    ASSERT_EQ(generator->calls.size(), 4u);
    EXPECT_EQ(generator->calls[2].request.currentPriority(), ThumbnailPriority::Visible);
    generator->answer(2, test::picture(10, 10));
    test::deliverPending();
    EXPECT_TRUE(view.cardLayer("in")->hasThumbnail());

    // An answered card leaving and coming back asks for nothing: its picture stays on the layer.
    view.setViewport(1, QPointF(-5000, 0));
    view.updateCardLayerAttachments();
    view.setViewport(1, QPointF());
    view.updateCardLayerAttachments();
    EXPECT_EQ(generator->calls.size(), 5u) << "only the edge card, still unanswered, asks again";
    EXPECT_TRUE(view.cardLayer("in")->hasThumbnail());
}

TEST_F(CanvasViewTest, LateThumbnailAnswersAreVoided)
{
    Space space;
    space.add("a", 0, 0);
    view.apply(space.snapshot, {}, {}, false);
    ASSERT_EQ(generator->calls.size(), 1u);
    // The card switches to preview while the normal-size answer is still on its way.
    space.snapshot.cards[0].displayMode = CardRecord::DisplayMode::Preview;
    view.apply(space.snapshot, {}, {}, false);
    ASSERT_EQ(generator->calls.size(), 2u);
    EXPECT_EQ(view.thumbnailRequestLog(), (QStringList{"r-a", "r-a"}));

    generator->answer(0, test::picture(10, 10));
    test::deliverPending();
    EXPECT_FALSE(view.cardLayer("a")->hasThumbnail());
    EXPECT_FALSE(view.cardLayer("a")->appliedThumbnailKey().has_value());

    generator->answer(1, test::picture(10, 10, Qt::blue));
    test::deliverPending();
    EXPECT_TRUE(view.cardLayer("a")->hasThumbnail());
    EXPECT_EQ(view.cardLayer("a")->appliedThumbnailKey(), QStringLiteral("r-a@480x640"));

    // An answer for a card that has left the space touches nothing.
    space.add("b", 100, 0);
    view.apply(space.snapshot, {}, {}, false);
    const size_t call = generator->calls.size() - 1;
    space.remove("b");
    view.apply(space.snapshot, {}, {}, false);
    generator->answer(call, test::picture(10, 10));
    test::deliverPending();
    EXPECT_EQ(view.cardLayer("b"), nullptr);
}

TEST_F(CanvasViewTest, RetiredViewIgnoresSnapshots)
{
    Space space;
    space.add("a", 0, 0);
    view.apply(space.snapshot, {}, {}, false);
    view.retire();
    EXPECT_TRUE(view.attachedCardIds().isEmpty());
    space.add("b", 10, 10);
    view.apply(space.snapshot, {}, {}, false);
    EXPECT_EQ(view.cardLayer("b"), nullptr);
}

} // namespace
} // namespace zelvo

namespace zelvo {
namespace {

// Draws a small space in a shown window; with ZELVO_SCREENSHOT_DIR set (for example under xvfb-run with
// QT_QPA_PLATFORM=xcb) the picture is kept there for review.
TEST(CanvasViewWindowTest, ShownWindowDrawsTheAttachedCards)
{
    ManualDriver manual;
    auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes,
                                                  std::make_shared<test::FakeThumbnailGenerator>());
    CanvasView view(cache, &manual.driver);
    view.resize(640, 400);
    Space space;
    space.add("notes", 40, 40).add("report", 240, 40).add("far", 4000, 40);
    view.apply(space.snapshot, {}, {}, false);
    view.show();
    const QImage picture = view.grab().toImage();
    if (const QByteArray dir = qgetenv("ZELVO_SCREENSHOT_DIR"); !dir.isEmpty())
        picture.save(QString::fromLocal8Bit(dir) + QStringLiteral("/canvas_view.png"));

    const QColor background = picture.pixelColor(600, 380);
    // Inside a card the face differs from the canvas; the far card is not attached.
    EXPECT_NE(picture.pixelColor(view.viewPoint(QPointF(120, 100)).toPoint()), background);
    EXPECT_NE(picture.pixelColor(view.viewPoint(QPointF(320, 100)).toPoint()), background);
    EXPECT_EQ(view.attachedCardIds(), (QSet<QString>{"notes", "report"}));
}

/// The regions the view's viewport was asked to paint.
struct PaintedRegions : QObject
{
    QList<QRegion> regions;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            regions.append(static_cast<QPaintEvent *>(event)->region());
        return false;
    }
};

TEST(CanvasViewWindowTest, ASelectionChangeOverMostOfTheViewRepaintsItAsOneRectangle)
{
    ManualDriver manual;
    auto cache = std::make_shared<ThumbnailCache>(ThumbnailCache::defaultBudgetBytes,
                                                  std::make_shared<test::FakeThumbnailGenerator>());
    CanvasView view(cache, &manual.driver);
    view.resize(640, 400);
    view.reduceMotionOverride = true;
    // Cards 162 wide, 200 apart: at half zoom four rows of seven fill the view.
    Space space;
    QSet<QString> all;
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 7; ++column) {
            const QString id = QStringLiteral("c%1_%2").arg(row).arg(column);
            space.add(id, column * 200, row * 200);
            all.insert(id);
        }
    }
    view.apply(space.snapshot, {}, {}, false);
    CanvasController controller(view);
    view.setViewport(0.5, QPointF(10, 10));
    controller.syncWithView();
    view.show();
    QCoreApplication::processEvents();
    view.viewport()->repaint();
    PaintedRegions painted;
    view.viewport()->installEventFilter(&painted);
    const QRegion whole(view.viewport()->rect());
    const auto change = [&](const QSet<QString> &ids) {
        painted.regions.clear();
        controller.selection().setSelection(ids, false);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents();
        return painted.regions;
    };

    struct Case
    {
        const char *what;
        QSet<QString> ids;
        bool whole;
    };
    const std::vector<Case> cases = {
        {"one card selected", {"c1_1"}, false},
        {"every card selected", all, true},
        {"back to one card: the others lose their rings", {"c1_1"}, true},
        {"another card", {"c2_4"}, false},
        {"none", {}, false},
    };
    for (const Case &step : cases) {
        const QList<QRegion> regions = change(step.ids);
        ASSERT_EQ(regions.size(), 1) << step.what;
        if (step.whole) {
            EXPECT_EQ(regions.first(), whole) << step.what;
        } else {
            EXPECT_LT(regions.first().boundingRect().width() * regions.first().boundingRect().height(),
                      whole.boundingRect().width() * whole.boundingRect().height() / 2)
                << step.what;
        }
    }
    EXPECT_EQ(controller.selection().selection(), QSet<QString>());
}

} // namespace
} // namespace zelvo
