/*
 * Checks how a layer's presentation values, the ones on screen, follow its animations while the
 * model already holds the final value, and how transactions, timing curves, the driver and cached
 * faces join in. The fixture's tests share a manual clock, so time moves only when a test advances
 * it. Presentation values follow the clock at once, but an animation that has run out is removed,
 * and its transaction completed, at the next driver tick; hence the pairs of advance and tick.
 * Removing an animation or destroying its layer ends it without a tick.
 */
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/card_face_cache.h"
#include "kit/canvas_view/layer.h"
#include "kit/canvas_view/layer_transaction.h"
#include "kit/canvas_view/media_clock.h"

#include <QPixmap>

#include <gtest/gtest.h>

#include <memory>

namespace zelvo {
namespace {

class LayerTest : public ::testing::Test
{
protected:
    // Starts away from zero, so an animation that took its begin time as 0 instead of the time it
    // was added would already be over. Stands before the driver, whose initializer reads it.
    std::shared_ptr<ManualMediaClock> clock = std::make_shared<ManualMediaClock>(100);
    AnimationDriver driver{clock};

    // Sets no begin time, so the animation runs from the moment it is added, and keeps the default
    // curve, on which a quarter of the duration gives a quarter of the way.
    LayerAnimation linear(LayerProperty property, LayerValue from, LayerValue to, double duration)
    {
        LayerAnimation animation;
        animation.property = property;
        animation.from = std::move(from);
        animation.to = std::move(to);
        animation.duration = duration;
        return animation;
    }
};

TEST_F(LayerTest, PresentationFollowsTheAnimationWhileTheModelHoldsTheFinalValue)
{
    Layer layer(&driver);
    // The final place goes into the model before the animation is added; the animation changes
    // what is shown and never writes the model, so the layer would otherwise jump back at the end.
    layer.setFrame(QRectF(100, 0, 50, 50));
    layer.addAnimation(QStringLiteral("position"),
                       linear(LayerProperty::Position, QPointF(0, 0), QPointF(100, 0), 1.0));

    clock->advance(0.25);
    EXPECT_EQ(layer.modelFrame(), QRectF(100, 0, 50, 50));
    EXPECT_EQ(layer.presentationFrame(), QRectF(25, 0, 50, 50));
    clock->advance(0.5);
    EXPECT_DOUBLE_EQ(layer.presentationPosition().x(), 75);

    clock->advance(0.5);
    // Time is now 1.25, past the one-second duration, and this tick takes the layer off the
    // driver's active list.
    driver.tick();
    EXPECT_FALSE(layer.hasAnimations());
    EXPECT_EQ(layer.presentationFrame(), layer.modelFrame());
    EXPECT_EQ(driver.activeLayerCount(), 0);
}

// Before the begin time the layer shows the animation's start value, 0, if it fills backwards, and
// otherwise its model value, 1. Afterwards both cases agree: (0.4 - 0.2) / 0.4 is half way.
TEST_F(LayerTest, FillBackwardsShowsTheStartValueBeforeTheBeginTime)
{
    struct Case
    {
        bool fillBackwards;
        double expectedBefore;
    };
    for (const Case &c : {Case{true, 0.0}, Case{false, 1.0}}) {
        Layer layer(&driver);
        layer.setOpacity(1);
        LayerAnimation fade = linear(LayerProperty::Opacity, 0.0, 1.0, 0.4);
        fade.beginTime = clock->now() + 0.2;
        fade.fillBackwards = c.fillBackwards;
        layer.addAnimation(QStringLiteral("opacity"), fade);
        EXPECT_DOUBLE_EQ(layer.presentationOpacity(), c.expectedBefore) << c.fillBackwards;
        clock->advance(0.4); // 0.2 into the animation
        EXPECT_NEAR(layer.presentationOpacity(), 0.5, 1e-9);
        clock->advance(1);
    }
}

TEST_F(LayerTest, AnimationKeptAfterCompletionShowsItsEndUntilRemoved)
{
    Layer layer(&driver);
    LayerAnimation lift = linear(LayerProperty::Transform, QTransform(), QTransform::fromScale(1.025, 1.025), 0.15);
    // With the default the tick would remove the finished animation and the layer would fall back
    // to its model transform, which stays the identity here.
    lift.removedOnCompletion = false;
    layer.addAnimation(QStringLiteral("groupLift"), lift);
    clock->advance(1);
    driver.tick();
    EXPECT_EQ(layer.animationKeys(), QStringList{QStringLiteral("groupLift")});
    EXPECT_EQ(layer.presentationTransform(), QTransform::fromScale(1.025, 1.025));
    EXPECT_EQ(layer.transform(), QTransform());

    layer.removeAnimation(QStringLiteral("groupLift"));
    EXPECT_EQ(layer.presentationTransform(), QTransform());
    EXPECT_TRUE(layer.animationKeys().isEmpty());
}

// The replacement also moves to the end of the key order, behind "scaleIn". A quarter of the way
// from 1 to 0 it shows 0.75; the older animation would show 0.25.
TEST_F(LayerTest, AddingUnderAKeyInUseReplacesTheOlderAnimation)
{
    Layer layer(&driver);
    layer.addAnimation(QStringLiteral("opacity"), linear(LayerProperty::Opacity, 0.0, 1.0, 1));
    layer.addAnimation(QStringLiteral("scaleIn"), linear(LayerProperty::Transform, QTransform(), QTransform(), 1));
    layer.addAnimation(QStringLiteral("opacity"), linear(LayerProperty::Opacity, 1.0, 0.0, 1));
    EXPECT_EQ(layer.animationKeys(), (QStringList{QStringLiteral("scaleIn"), QStringLiteral("opacity")}));
    clock->advance(0.25);
    EXPECT_DOUBLE_EQ(layer.presentationOpacity(), 0.75);
}

// A transaction governs the writes made while it is in scope. One without a duration, or with
// actions disabled, lets a write through to the model without animating it.
TEST_F(LayerTest, ImplicitAnimationsOnlyUnderATransactionWithADuration)
{
    Layer layer(&driver);
    {
        LayerTransaction none;
        layer.setOpacity(0.5);
    }
    EXPECT_FALSE(layer.hasAnimations());
    {
        LayerTransaction disabled;
        disabled.setDuration(0.3);
        disabled.setDisableActions(true);
        layer.setOpacity(0.2);
    }
    EXPECT_FALSE(layer.hasAnimations());
    {
        LayerTransaction animated;
        animated.setDuration(0.4);
        // The last write left 0.2, so half way through the 0.4 seconds the opacity is 0.2 + 0.8 /
        // 2 = 0.6.
        layer.setOpacity(1.0);
        layer.setBorderWidth(2);
        layer.setPosition(QPointF(10, 10)); // the frame never animates implicitly
        layer.setOpacity(1.0);              // an unchanged write starts nothing
    }
    EXPECT_EQ(layer.animationKeys(), (QStringList{QStringLiteral("opacity"), QStringLiteral("borderWidth")}));
    clock->advance(0.2);
    EXPECT_NEAR(layer.presentationOpacity(), 0.6, 1e-9);
    EXPECT_NEAR(layer.presentationBorderWidth(), 1.0, 1e-9);
    EXPECT_EQ(layer.presentationPosition(), QPointF(10, 10));
}

// The second fade is started at half time, when the model already says 1 but the screen shows 0.5.
// It runs from 0.5 to 0, so half a second later it shows 0.25; starting from the model value would
// make the layer flash to 1.
TEST_F(LayerTest, ImplicitAnimationStartsFromTheValueOnScreen)
{
    Layer layer(&driver);
    layer.setOpacity(0);
    {
        LayerTransaction t;
        t.setDuration(1);
        layer.setOpacity(1);
    }
    clock->advance(0.5);
    {
        LayerTransaction t;
        t.setDuration(1);
        layer.setOpacity(0);
    }
    EXPECT_NEAR(layer.presentationOpacity(), 0.5, 1e-9);
    clock->advance(0.5);
    EXPECT_NEAR(layer.presentationOpacity(), 0.25, 1e-9);
}

TEST_F(LayerTest, TransactionCompletesOnceEveryAnimationInsideItEnded)
{
    Layer a(&driver);
    Layer b(&driver);
    int completions = 0;
    {
        LayerTransaction t;
        t.setDuration(0.3);
        t.setCompletion([&] { ++completions; });
        a.setOpacity(0.5);
        // An animation added by hand keeps its own 0.6 seconds inside a transaction of 0.3, and
        // the transaction waits for it as well as for the fade it started itself.
        b.addAnimation(QStringLiteral("position"), linear(LayerProperty::Position, QPointF(), QPointF(1, 1), 0.6));
    }
    EXPECT_EQ(completions, 0);
    clock->advance(0.35);
    driver.tick();
    EXPECT_EQ(completions, 0) << "one animation still runs";
    clock->advance(0.3);
    driver.tick();
    EXPECT_EQ(completions, 1);
    // Further ticks must not run the completion a second time.
    clock->advance(1);
    driver.tick();
    EXPECT_EQ(completions, 1);
}

TEST_F(LayerTest, TransactionCompletionRunsAtOnceWithoutAnimationsOrWhenTheyAreRemoved)
{
    Layer layer(&driver);
    int completions = 0;
    {
        LayerTransaction t;
        // Nothing is animated, so there is nothing to wait for and the completion runs by the time
        // the scope closes, without a tick.
        t.setDisableActions(true);
        t.setCompletion([&] { ++completions; });
        layer.setOpacity(0.3);
    }
    EXPECT_EQ(completions, 1);

    {
        LayerTransaction t;
        t.setCompletion([&] { ++completions; });
        layer.addAnimation(QStringLiteral("scaleOut"), linear(LayerProperty::Opacity, 1.0, 0.0, 5));
    }
    EXPECT_EQ(completions, 1);
    // Removal counts as an end: the completion runs though the clock has not moved in the
    // five-second animation.
    layer.removeAllAnimations();
    EXPECT_EQ(completions, 2);
}

// The outer transaction has no animation of its own and would complete as its scope closes if the
// nested one's fade did not count for it too.
TEST_F(LayerTest, NestedTransactionAnimationsHoldTheOuterCompletion)
{
    Layer layer(&driver);
    int outer = 0;
    int inner = 0;
    {
        LayerTransaction t;
        t.setCompletion([&] { ++outer; });
        {
            LayerTransaction nested;
            nested.setDuration(0.2);
            nested.setCompletion([&] { ++inner; });
            layer.setOpacity(0);
        }
    }
    EXPECT_EQ(outer + inner, 0);
    clock->advance(0.25);
    driver.tick();
    EXPECT_EQ(inner, 1);
    EXPECT_EQ(outer, 1);
}

// The layer goes while its animation still runs. Its transaction must hear of the end all the
// same, or the completion would never run, and the driver must not keep a layer that no longer
// exists.
TEST_F(LayerTest, DestroyingALayerEndsItsAnimationsForTheirTransactions)
{
    int completions = 0;
    auto layer = std::make_unique<Layer>(&driver);
    {
        LayerTransaction t;
        t.setCompletion([&] { ++completions; });
        layer->addAnimation(QStringLiteral("bounds"), linear(LayerProperty::Bounds, QSizeF(), QSizeF(9, 9), 1));
    }
    EXPECT_EQ(driver.activeLayerCount(), 1);
    layer.reset();
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(driver.activeLayerCount(), 0);
}

TEST_F(LayerTest, ObserverHearsModelChangesAndTicks)
{
    Layer layer(&driver);
    int notified = 0;
    layer.setPresentationObserver([&] { ++notified; });
    layer.setOpacity(0.5);
    // The same value again is no change, so the observer is not called.
    layer.setOpacity(0.5);
    EXPECT_EQ(notified, 1);
    layer.addAnimation(QStringLiteral("opacity"), linear(LayerProperty::Opacity, 0.0, 0.5, 1));
    // Counted here because the test leaves open whether adding an animation notifies; what it
    // fixes is one call for a tick with a running animation.
    const int afterAdd = notified;
    clock->advance(0.1);
    driver.tick();
    EXPECT_EQ(notified, afterAdd + 1);
}

// A custom animation drives no built-in property, so its value is asked for by key: 0.3 of the way
// from 0 to 10 is 3. A key without an animation gives an empty optional.
TEST_F(LayerTest, CustomValuesAreReadBackByKey)
{
    Layer layer(&driver);
    layer.addAnimation(QStringLiteral("path"), linear(LayerProperty::Custom, 0.0, 10.0, 1));
    EXPECT_FALSE(layer.presentationScalar(QStringLiteral("other")));
    clock->advance(0.3);
    EXPECT_NEAR(*layer.presentationScalar(QStringLiteral("path")), 3.0, 1e-9);
}

TEST(TimingCurveTest, EaseOutAndSpringShapes)
{
    const TimingCurve easeOut = TimingCurve::easeOut();
    EXPECT_DOUBLE_EQ(easeOut.progress(0, 1), 0);
    EXPECT_DOUBLE_EQ(easeOut.progress(1, 1), 1);
    EXPECT_GT(easeOut.progress(0.5, 1), 0.5) << "ease-out runs ahead of linear";
    EXPECT_DOUBLE_EQ(easeOut.progress(5, 0), 1) << "a zero duration ends at once";

    // Reading the arguments as stiffness and damping with unit mass, critical damping is twice the
    // root of the stiffness: about 35.8 for 320, so 10 overshoots, and exactly 20 for 100, so 20
    // does not and 40 is overdamped. The duration passed to a spring's progress is 0, since its
    // time comes from its own settling.
    const TimingCurve bouncy = TimingCurve::spring(320, 10);
    double peak = 0;
    for (double t = 0; t < 1; t += 0.005)
        peak = std::max(peak, bouncy.progress(t, 0));
    EXPECT_GT(peak, 1.0) << "an underdamped spring overshoots";
    // Progress is exactly 1 at the settling time, so an animation that ends there leaves no small
    // jump to the model value.
    EXPECT_DOUBLE_EQ(bouncy.progress(bouncy.settlingDuration(), 0), 1);

    const TimingCurve critical = TimingCurve::spring(100, 20);
    for (double t = 0; t < 2; t += 0.01)
        EXPECT_LE(critical.progress(t, 0), 1.0 + 1e-9);
    const TimingCurve overdamped = TimingCurve::spring(100, 40);
    EXPECT_GT(overdamped.settlingDuration(), critical.settlingDuration());
}

TEST_F(LayerTest, SpringAnimationEndsWhenSettled)
{
    Layer layer(&driver);
    // The zero duration does not end this one at once as it would with an easing curve: the spring
    // set next decides how long it runs.
    LayerAnimation pull = linear(LayerProperty::Position, QPointF(0, 0), QPointF(10, 0), 0);
    pull.curve = TimingCurve::spring(320, 20);
    layer.setPosition(QPointF(10, 0));
    layer.addAnimation(QStringLiteral("groupGravityPull"), pull);
    clock->advance(0.05);
    driver.tick();
    EXPECT_TRUE(layer.hasAnimations());
    EXPECT_GT(layer.presentationPosition().x(), 0);
    EXPECT_LT(layer.presentationPosition().x(), 10);
    // Added to the 0.05 already passed, so the clock stands beyond the settling time when the tick
    // comes.
    clock->advance(pull.curve.settlingDuration());
    driver.tick();
    EXPECT_FALSE(layer.hasAnimations());
}

/// A layer whose content and decorations change as a card's do.
class ChangingLayer final : public Layer
{
public:
    using Layer::Layer;
    void changeContent() { markContentChanged(); }
    void changeDecorations() { markDecorationsChanged(); }
};

// The ratio serves as a tag by which the test tells the two stored faces apart. QPixmap needs a
// QGuiApplication, so the test program has to have one running.
CardFaceCache::Face testFace(qreal ratio)
{
    CardFaceCache::Face face;
    face.pixmap = QPixmap(8, 8);
    face.rect = QRectF(0, 0, 8, 8);
    face.ratio = ratio;
    return face;
}

// A layer's cached faces and its item's observer are made with the first of them (a layer out of view has none), and
// then behave as members of the layer would: a change of content drops both faces, a change of decorations the
// body's alone; the observer hears every change until it is taken away; a layer that goes takes its faces out of
// the cache.
TEST_F(LayerTest, FacesAndTheObserverMadeOnFirstUseActAsTheLayersOwn)
{
    // Lives outside the layer's scope, so the counts can be read after the layer has gone.
    const std::shared_ptr<CardFaceCache> faces = CardFaceCache::make();
    int heard = 0;
    {
        ChangingLayer layer(&driver);
        // Changes and a removed observer before anything was made.
        layer.changeContent();
        layer.changeDecorations();
        layer.setPresentationObserver(nullptr);
        EXPECT_FALSE(layer.faceSlot().hasFace());
        EXPECT_FALSE(layer.bodyFaceSlot().hasFace());

        layer.setPresentationObserver([&heard] { ++heard; });
        faces->store(layer.faceSlot(), testFace(1));
        faces->store(layer.bodyFaceSlot(), testFace(2));
        ASSERT_NE(faces->face(layer.faceSlot()), nullptr);
        EXPECT_EQ(faces->face(layer.faceSlot())->ratio, 1);
        EXPECT_EQ(faces->face(layer.bodyFaceSlot())->ratio, 2);

        layer.changeDecorations();
        // One call, for the decoration change: storing the two faces was not reported.
        EXPECT_EQ(heard, 1);
        EXPECT_TRUE(layer.faceSlot().hasFace());
        EXPECT_FALSE(layer.bodyFaceSlot().hasFace());

        // Stored again because the decoration change dropped it; otherwise the check that a
        // content change drops the body's face would prove nothing.
        faces->store(layer.bodyFaceSlot(), testFace(2));
        layer.changeContent();
        EXPECT_EQ(heard, 2);
        EXPECT_FALSE(layer.faceSlot().hasFace());
        EXPECT_FALSE(layer.bodyFaceSlot().hasFace());
        EXPECT_EQ(faces->faceCount(), 0);

        layer.setPresentationObserver(nullptr);
        layer.changeContent();
        EXPECT_EQ(heard, 2);
        // Both slots are filled once more so that the layer is destroyed with faces in the cache,
        // and the zero count and zero bytes after the scope are due to its destruction.
        faces->store(layer.faceSlot(), testFace(1));
        faces->store(layer.bodyFaceSlot(), testFace(2));
        EXPECT_EQ(faces->faceCount(), 2);
    }
    EXPECT_EQ(faces->faceCount(), 0);
    EXPECT_EQ(faces->usedBytes(), 0);
}

} // namespace
} // namespace zelvo
