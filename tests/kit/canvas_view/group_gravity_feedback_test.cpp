// The pull of group gravity on dragged layers: shown through an additive animation that never touches the model
// position, sprung for a window after a change of target or a jump, held otherwise, and removed or sprung back at
// the end.

#include "canvas_view_fixtures.h"

#include "kit/canvas_view/group_gravity_feedback.h"
#include "kit/canvas_view/layer.h"

#include <gtest/gtest.h>

#include <map>

namespace zelvo {
namespace {

using namespace testing_canvas_view;

// Two layers at (100, 100), a clock moved by hand, and the feedback under test, which finds layers
// by key through a lookup that answers null for a key not in the map. Members are destroyed in
// reverse order, so the feedback goes before the layers and the driver it works on.
class GroupGravityFeedbackTest : public ::testing::Test
{
protected:
    GroupGravityFeedbackTest()
    {
        for (const char *key : {"c:a", "c:b"}) {
            layers[key] = std::make_unique<Layer>(&manual.driver);
            layers[key]->setPosition(QPointF(100, 100));
        }
    }
    // Ticks every 0.02 s, so animations are stepped and ended along the way instead of in one
    // leap. The loop adds up a double, so the time passed can exceed the request by up to one
    // step.
    void advance(double seconds)
    {
        for (double t = 0; t < seconds; t += 0.02) {
            manual.clock->advance(0.02);
            manual.driver.tick();
        }
    }
    QPointF shown(const char *key) const { return layers.at(key)->presentationPosition() - layers.at(key)->position(); }
    const LayerAnimation *pull(const char *key) const
    {
        return layers.at(key)->animation(GroupGravityFeedback::animationKey);
    }

    ManualDriver manual;
    std::map<QString, std::unique_ptr<Layer>> layers;
    GroupGravityFeedback feedback{manual.driver, [this](const QString &key) -> Layer * {
                                      const auto it = layers.find(key);
                                      return it == layers.end() ? nullptr : it->second.get();
                                  }};
};

TEST_F(GroupGravityFeedbackTest, TheLayersShowTheOffsetWhileTheirModelMovesOn)
{
    feedback.setOffset(QPointF(10, 0), {"c:a", "c:b"}, true, false);
    ASSERT_TRUE(pull("c:a"));
    EXPECT_TRUE(pull("c:a")->additive);
    advance(1);
    EXPECT_EQ(layers["c:a"]->position(), QPointF(100, 100));
    EXPECT_NEAR(shown("c:a").x(), 10, 1e-6);
    EXPECT_NEAR(shown("c:b").x(), 10, 1e-6);
    // The drag moves the model; the pull stays on top of it.
    layers["c:a"]->setPosition(QPointF(300, 50));
    EXPECT_NEAR(shown("c:a").x(), 10, 1e-6);
    EXPECT_NEAR(layers["c:a"]->presentationPosition().x(), 310, 1e-6);
}

TEST_F(GroupGravityFeedbackTest, ChangesSpringInTheWindowOrOnAJumpAndAreHeldOtherwise)
{
    // A row first pulls to x = 10, waits, then changes the offset. Going to 11 is a change of 1
    // and springs only inside the window or with snap set; going to 18 is a change of 8, above the
    // limit of 6, and springs by itself. The waits of 0.1 s and 0.5 s lie on either side of the
    // window's end.
    struct Row
    {
        const char *name;
        double wait;
        QPointF next;
        bool snap;
        bool springs;
    };
    const QList<Row> rows = {
        {"inside the window", 0.1, QPointF(11, 0), false, true},
        {"a small change after the window", 0.5, QPointF(11, 0), false, false},
        {"a jump of more than 6 after the window", 0.5, QPointF(18, 0), false, true},
        {"a change of target after the window", 0.5, QPointF(11, 0), true, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Drops the pull left by the row before, so the next call starts a new pull with a new
        // window.
        feedback.reset();
        feedback.setOffset(QPointF(10, 0), {"c:a"}, true, false);
        advance(row.wait);
        feedback.setOffset(row.next, {"c:a"}, row.snap, false);
        ASSERT_TRUE(pull("c:a"));
        EXPECT_EQ(pull("c:a")->curve.isSpring(), row.springs);
        EXPECT_EQ(std::get<QPointF>(pull("c:a")->to), row.next);
        advance(1);
        EXPECT_NEAR(shown("c:a").x(), row.next.x(), 1e-6);
    }
}

TEST_F(GroupGravityFeedbackTest, ResetRemovesAtOnceFinishSpringsBackAndReduceMotionShowsNothing)
{
    feedback.setOffset(QPointF(0, 12), {"c:a", "c:b"}, true, false);
    advance(1);
    feedback.finish(false);
    // The feedback gives up its layers at once, while the spring back has only begun: no time has
    // passed, so the layer still shows the full 12.
    EXPECT_TRUE(feedback.layers().isEmpty());
    EXPECT_NEAR(shown("c:a").y(), 12, 1e-6);
    advance(1);
    EXPECT_FALSE(pull("c:a"));
    EXPECT_EQ(shown("c:a"), QPointF());

    feedback.setOffset(QPointF(0, 12), {"c:a"}, true, false);
    feedback.reset();
    EXPECT_FALSE(pull("c:a"));
    EXPECT_EQ(shown("c:a"), QPointF());

    feedback.setOffset(QPointF(0, 12), {"c:a"}, true, true);
    EXPECT_FALSE(pull("c:a"));
    EXPECT_TRUE(feedback.layers().isEmpty());
}

TEST_F(GroupGravityFeedbackTest, ALayerMovedByAnotherAnimationIsLeftAloneAndAGoneLayerIsSkipped)
{
    LayerAnimation move;
    move.property = LayerProperty::Position;
    move.from = QPointF(0, 0);
    move.to = QPointF(100, 100);
    move.duration = 1;
    layers["c:b"]->addAnimation(QStringLiteral("position"), move);
    // Only c:b is moving under its own position animation, yet c:a gets no pull either: the keys
    // are pulled together or not at all.
    feedback.setOffset(QPointF(5, 0), {"c:a", "c:b"}, true, false);
    EXPECT_FALSE(pull("c:a"));
    EXPECT_FALSE(pull("c:b"));

    layers["c:b"]->removeAllAnimations();
    feedback.setOffset(QPointF(5, 0), {"c:a", "c:b"}, true, false);
    // The layer goes away after the offset was set for both, and its key is still passed in. The
    // lookup now yields null for it; the change and the reset must get past that and still reach
    // c:a.
    layers.erase("c:b");
    feedback.setOffset(QPointF(20, 0), {"c:a", "c:b"}, false, false);
    feedback.reset();
    EXPECT_FALSE(pull("c:a"));
}

} // namespace
} // namespace zelvo
