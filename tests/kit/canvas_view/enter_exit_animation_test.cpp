/*
 * Checks the enter, exit and collapse animations of card layers against a clock set by hand, along
 * with the stagger step and the choice of thumbnails for a collapsed group. Enter and exit put the
 * final opacity in the layer's model at once, while the presentation values follow the clock. The
 * end of an animation is handled on a driver tick, so the tests that wait for it set the clock
 * first and tick second.
 */
#include "kit/canvas_view/enter_exit_animation.h"

#include "kit/canvas_model/canvas_snapshot.h"
#include "kit/canvas_view/card_layer.h"
#include "tests/kit/canvas_view/canvas_view_fixtures.h"

#include <gtest/gtest.h>

namespace zelvo {
namespace {

using testing_canvas_view::fileRef;
using testing_canvas_view::ManualDriver;
using MemberKind = EnterExitAnimation::CollapsedMemberKind;

TEST(EnterExitAnimationTest, StaggerStepSpreadsTheWaveOverTheBudget)
{
    // The step is 0.5 divided by the count, at most 0.07: 7 cards would give about 0.0714 and are
    // capped, 8 give 0.0625 and 20 give 0.025. With one card or none there is nothing to spread,
    // so it is 0.
    const std::pair<qsizetype, double> cases[] = {{0, 0}, {1, 0}, {2, 0.07}, {5, 0.07}, {7, 0.07},
                                                   {8, 0.0625}, {10, 0.05}, {20, 0.025}};
    for (const auto &[count, step] : cases)
        EXPECT_DOUBLE_EQ(EnterExitAnimation::staggerStep(count), step) << count;
}

TEST(EnterExitAnimationTest, EnterWaitsForItsTurnShowingTheStartValues)
{
    ManualDriver manual;
    CardLayer layer("a", "a.txt", &manual.driver);
    EnterExitAnimation::animateEnter(layer, 4, 0.07);
    // The model is the final state; before its turn the layer shows the start values.
    EXPECT_EQ(layer.opacity(), 1);
    EXPECT_EQ(layer.animationKeys(), (QStringList{"opacity", "scaleIn"}));
    // Four steps of 0.07 come before this card's turn: 4 × 0.07 = 0.28.
    EXPECT_DOUBLE_EQ(layer.animation("opacity")->beginTime, 0.28);
    manual.clock->set(0.2);
    EXPECT_DOUBLE_EQ(layer.presentationOpacity(), 0);
    EXPECT_DOUBLE_EQ(layer.presentationTransform().m11(), 0.95);
    manual.clock->set(0.28 + 0.25);
    EXPECT_DOUBLE_EQ(layer.presentationOpacity(), 1);
}

TEST(EnterExitAnimationTest, CollapseThenQuickExpandLeavesTheCardVisible)
{
    for (const bool reduceMotion : {false, true}) {
        ManualDriver manual;
        auto layer = std::make_shared<CardLayer>("a", "a.txt", &manual.driver);
        layer->setFrame(QRectF(100, 100, 162, 146));
        // The position is the top left corner of the shrunken 116.64 × 105.12 card, so the
        // collapse ends at 81 - 58.32 = 22.68 and 73 - 52.56 = 20.44.
        const EnterExitAnimation::CollapsedMemberTransition collapse{"g", MemberKind::Collapse, QPointF(81, 73)};
        EnterExitAnimation::animateCollapsedMember(layer, collapse, reduceMotion);
        EXPECT_EQ(layer->hasAnimation("scaleOut"), !reduceMotion);
        EXPECT_EQ(layer->hasAnimation("position"), !reduceMotion);
        if (!reduceMotion) {
            // Shrunk to 0.72 and centred on the box.
            EXPECT_EQ(std::get<QPointF>(layer->animation("position")->to),
                      QPointF(81 - 162 * 0.72 / 2, 73 - 146 * 0.72 / 2));
        }
        // The collapse is still running at this time, so the expand has to replace it midway.
        manual.clock->set(0.05);
        manual.driver.tick();
        layer->setOpacity(1); // what the card's next apply restores before an expand
        EnterExitAnimation::animateCollapsedMember(layer, {"g", MemberKind::Expand, QPointF(81, 73)}, reduceMotion);
        EXPECT_FALSE(layer->hasAnimation("scaleOut"));
        EXPECT_EQ(layer->hasAnimation("scaleIn"), !reduceMotion);
        // By now the replaced collapse would have ended too; if its completion still ran, it would
        // hide the card.
        manual.clock->set(1);
        manual.driver.tick();
        EXPECT_FALSE(layer->isHidden()) << reduceMotion;
    }
}

TEST(EnterExitAnimationTest, FinishedCollapseHidesTheCard)
{
    ManualDriver manual;
    auto layer = std::make_shared<CardLayer>("a", "a.txt", &manual.driver);
    EnterExitAnimation::animateCollapsedMember(layer, {"g", MemberKind::Collapse, QPointF()}, false);
    EXPECT_FALSE(layer->isHidden());
    // Starting the collapse leaves the card shown; it is hidden by the tick after the animation
    // has ended.
    manual.clock->set(0.31);
    manual.driver.tick();
    EXPECT_TRUE(layer->isHidden());
}

TEST(EnterExitAnimationTest, ExitRunsItsCompletionOnceTheFadeEnds)
{
    ManualDriver manual;
    CardLayer layer("a", "a.txt", &manual.driver);
    // Counting reveals a completion that runs twice in one tick, which a flag would not.
    int finished = 0;
    EnterExitAnimation::animateExit(layer, [&] { ++finished; });
    EXPECT_EQ(layer.opacity(), 0);
    EXPECT_EQ(layer.animationKeys(), (QStringList{"opacity", "scaleOut"}));
    manual.clock->set(0.2);
    manual.driver.tick();
    EXPECT_EQ(finished, 0);
    manual.clock->set(0.3);
    manual.driver.tick();
    EXPECT_EQ(finished, 1);
}

TEST(EnterExitAnimationTest, CollapsedPreviewTakesTheFourTopmostLeftmostMembersWithFiles)
{
    CanvasSnapshot snapshot;
    GroupRecord parent;
    parent.id = "g";
    GroupRecord child;
    child.id = "c";
    child.parentId = QStringLiteral("g");
    snapshot.groups = {parent, child};
    const auto add = [&](const QString &id, double x, double y, const QString &groupId, bool withRef = true) {
        CardRecord card;
        card.id = id;
        card.x = x;
        card.y = y;
        card.groupId = groupId;
        // The id is set even when no reference is inserted, so noRef is a card whose lookup in
        // refsById fails.
        card.fileRefId = "r-" + id;
        snapshot.cards.append(card);
        if (withRef)
            snapshot.refsById.insert(card.fileRefId, fileRef(card.fileRefId, "/f/" + id));
    };
    // Sorted by y and then x, the cards are a, b, noRef, d, e, late; a precedes b because both
    // have y 0 and its x is smaller. They are added in another order, so taking the first four as
    // inserted would fail.
    add("late", 0, 500, "g");
    add("b", 50, 0, "g");
    add("a", 0, 0, "c"); // a child group's card counts too
    add("noRef", 0, 10, "g", false);
    add("d", 0, 20, "g");
    add("e", 0, 30, "g");
    QStringList ids;
    for (const FileRefRecord &ref : EnterExitAnimation::collapsedThumbnailRefs("g", snapshot))
        ids.append(ref.id);
    // The first four cards are a, b, noRef and d; the one without a reference is skipped, not replaced.
    EXPECT_EQ(ids, (QStringList{"r-a", "r-b", "r-d"}));
    EXPECT_TRUE(EnterExitAnimation::collapsedThumbnailRefs("nobody", snapshot).isEmpty());
}

} // namespace
} // namespace zelvo
