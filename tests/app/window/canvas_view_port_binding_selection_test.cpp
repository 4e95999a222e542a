// What the coordinator asks of a real view through its port besides snapshots: the card and group selection, the
// association edges' mode and reveals that scroll, with the view's controller and a coordinator on a temporary
// database wired as the host wires them.

#include "kit/canvas_view/canvas_view_port_binding.h"

#include "app/window/session_canvas_delegate.h"
#include "kit/canvas_view/animation_driver.h"
#include "kit/canvas_view/association_edge_board.h"
#include "kit/canvas_view/association_edge_layer.h"
#include "kit/canvas_view/canvas_controller.h"
#include "kit/canvas_view/canvas_selection.h"
#include "kit/canvas_view/canvas_view.h"
#include "kit/canvas_view/card_layer.h"
#include "kit/canvas_view/group_layer.h"
#include "kit/canvas_view/media_clock.h"
#include "kit/canvas_view/thumbnail_cache.h"
#include "kit/coordinator/editing/card_editing.h"
#include "kit/coordinator/editing/group_editing.h"
#include "tests/kit/coordinator/coordinator_fixture.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QGraphicsItem>
#include <QWidget>

namespace zelvo {
namespace {

// Drives a real view through the port the coordinator holds and compares both sides: the
// controller's selection, edges and layers in the view, and what the coordinator believes is
// selected. Tests fill the database first and then attach, because the view draws from the
// coordinator's snapshot; one test attaches by hand to try a different order. Time is manual, so
// an animation moves on only when the clock is advanced and the driver ticked, which lets a test
// stop in the middle of a flight.
class CanvasViewPortBindingSelectionTest : public test::CoordinatorFixture
{
protected:
    /// The host's order: the view sized, its controller made, then the coordinator attached to the view's port.
    std::shared_ptr<SessionCoordinator> attach()
    {
        // The expected positions below rest on this size: the centre is (400, 300), and a margin
        // of 81 leaves x from 81 to 719.
        view.resize(800, 600);
        controller = std::make_unique<CanvasController>(view);
        auto coordinator = open();
        // Set before attaching, so that what the view reports from then on, such as an accepted
        // selection, has a way to the coordinator.
        view.delegate = SessionCanvasDelegate::forCoordinator(*coordinator);
        // Tests look up layers right after this returns, without running events, so the first
        // snapshot has to reach the view within the call.
        coordinator->attach(view.port());
        return coordinator;
    }

    CanvasSelection &selection() { return controller->selection(); }
    bool groupShownSelected(const QString &groupId) const
    {
        // A group without a layer gives false, just like one that is not selected. Where the
        // difference matters, the tests check the layer itself as well.
        const GroupLayer *layer = view.groupLayer(groupId);
        return layer && layer->selectedForResize();
    }
    CardLayer::InteractionState cardLook(const QString &cardId) const
    {
        // The card must have a layer by now; the pointer is used without a check.
        return view.cardLayer(cardId)->currentInteraction();
    }
    static void undo(SessionCoordinator &coordinator)
    {
        // Waiting runs the event loop until the task has ended, so checks after the call see the
        // finished step. ASSERT macros need a function that returns void, so success cannot be
        // handed back to the caller.
        ASSERT_TRUE(QCoro::waitFor(coordinator.history().undoCanvasMutation()));
    }
    static void redo(SessionCoordinator &coordinator)
    {
        ASSERT_TRUE(QCoro::waitFor(coordinator.history().redoCanvasMutation()));
    }
    /// Runs the view's animations to their end.
    void settle()
    {
        // A step of 1 outlasts the view's animations, whereas the pan test uses 0.05 to stay
        // inside one. The clock moves first, because the tick works from its new time.
        mediaClock->advance(1);
        driver.tick();
    }

    std::shared_ptr<ManualMediaClock> mediaClock = std::make_shared<ManualMediaClock>();
    AnimationDriver driver{mediaClock};
    QWidget window;
    // The view keeps a pointer to the driver and is a child of the window, so both are declared
    // before it and destroyed after it.
    CanvasView view{std::make_shared<ThumbnailCache>(), &driver, &window};
    // Built on the view, so it comes after it in the class and is destroyed first.
    std::unique_ptr<CanvasController> controller;
};

TEST_F(CanvasViewPortBindingSelectionTest, AGroupTheCoordinatorSelectsShowsOnItsLayerThroughEditsUndoAndRedo)
{
    const QString group = addGroup(QStringLiteral("plain"), {}, QRectF(0, 0, 400, 300));
    const QString inside = addCard(addRef("/s/a.txt"), group, 20, 50);
    const QString loose = addCard(addRef("/s/b.txt"), {}, 500, 50);
    const auto coordinator = attach();
    // The second argument reports the change to the coordinator. Starting with a selected card on
    // both sides gives the group selection something to displace.
    selection().setSelection({loose}, true);
    ASSERT_EQ(coordinator->selection().selectedCardIds(), QSet<QString>{loose});

    // The call is made on the coordinator alone; the layer and the controller can only learn of it
    // through the port.
    coordinator->selection().adoptGroupSelection(group);
    EXPECT_TRUE(groupShownSelected(group));
    EXPECT_EQ(selection().selectedGroupIds(), QSet<QString>{group});
    EXPECT_TRUE(selection().selection().isEmpty());
    EXPECT_EQ(cardLook(loose), CardLayer::InteractionState::Normal) << "the cards' selection gave way to the group";
    EXPECT_EQ(coordinator->selection().selectedGroupId(), group);
    EXPECT_TRUE(coordinator->selection().selectedCardIds().isEmpty());

    // A step that keeps the group, and its undo and redo, keep it drawn as selected.
    coordinator->groupEditing().moveGroup(group, QRectF(40, 40, 400, 300));
    EXPECT_TRUE(groupShownSelected(group));
    undo(*coordinator);
    EXPECT_TRUE(groupShownSelected(group));
    redo(*coordinator);
    EXPECT_TRUE(groupShownSelected(group));
    // The selection is not part of the undone step: the group was selected before the move and
    // remains so whichever way the move goes.
    EXPECT_EQ(coordinator->selection().selectedGroupId(), group);

    // A group that an undo takes away leaves no selection behind, on either side; its redo brings it back unselected.
    const std::optional<QString> made = coordinator->groupEditing().createGroupSelecting({loose});
    ASSERT_TRUE(made);
    coordinator->selection().adoptGroupSelection(*made);
    EXPECT_TRUE(groupShownSelected(*made));
    // The coordinator holds a single optional group id, so adopting the new group lets go of the
    // earlier one.
    EXPECT_FALSE(groupShownSelected(group));
    undo(*coordinator);
    // The undone step is the group's creation, so the layer itself must go, not just its selected
    // look.
    EXPECT_EQ(view.groupLayer(*made), nullptr);
    EXPECT_TRUE(selection().selectedGroupIds().isEmpty());
    EXPECT_EQ(coordinator->selection().selectedGroupId(), std::nullopt);
    redo(*coordinator);
    // Checked on its own, since the next line would also hold if the redo had brought no layer
    // back.
    ASSERT_NE(view.groupLayer(*made), nullptr);
    EXPECT_FALSE(groupShownSelected(*made));
    EXPECT_EQ(coordinator->selection().selectedGroupId(), std::nullopt);
    // This card only gives the group a member; no check looks at it.
    Q_UNUSED(inside);
}

TEST_F(CanvasViewPortBindingSelectionTest, CardsTheCoordinatorSelectsShowAndReachItOnlyWhenAskedTo)
{
    const QString group = addGroup(QStringLiteral("plain"), {}, QRectF(0, 0, 400, 300));
    const QString a = addCard(addRef("/s/a.txt"), group, 20, 50);
    const QString b = addCard(addRef("/s/b.txt"), {}, 500, 50);
    const QString c = addCard(addRef("/s/c.txt"), {}, 500, 300);
    const auto coordinator = attach();

    struct Case
    {
        const char *name;
        QSet<QString> asked;
        bool notify;
        QSet<QString> shown;
        // What the coordinator is left with, which differs from the shown set whenever the view
        // was changed silently.
        QSet<QString> coordinatorHas;
    };
    // The order matters, because nothing is reset between cases. The third reports {b}; the fourth
    // then shows {a} silently, so the coordinator must still have {b}.
    const Case cases[] = {
        {"silently: the view shows it, the coordinator keeps its own", {a, b}, false, {a, b}, {}},
        {"an unknown card is dropped", {c, "NO-SUCH-CARD"}, false, {c}, {}},
        {"reported: the coordinator hears what was accepted", {b, "NO-SUCH-CARD"}, true, {b}, {b}},
        {"silently again: no echo of the change", {a}, false, {a}, {b}},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // The return value is the accepted set, not the requested one: asking for c and an unknown
        // id gives back just c.
        EXPECT_EQ(view.port()->setSelection(test.asked, test.notify), test.shown);
        EXPECT_EQ(selection().selection(), test.shown);
        // Going through all three cards also catches one that keeps its selected look from the
        // case before.
        for (const QString &card : {a, b, c})
            EXPECT_EQ(cardLook(card), test.shown.contains(card) ? CardLayer::InteractionState::Selected
                                                                : CardLayer::InteractionState::Normal)
                << card.toStdString();
        EXPECT_EQ(coordinator->selection().selectedCardIds(), test.coordinatorHas);
    }

    // Selecting cards ends a group selection, on the group's layer too.
    coordinator->selection().adoptGroupSelection(group);
    ASSERT_TRUE(groupShownSelected(group));
    EXPECT_EQ(view.port()->setSelection({b}, false), QSet<QString>{b});
    EXPECT_FALSE(groupShownSelected(group));
    EXPECT_TRUE(selection().selectedGroupIds().isEmpty());
    // The two sides differ here: a call without notification clears the group in the view and
    // leaves the coordinator's id in place.
    EXPECT_EQ(coordinator->selection().selectedGroupId(), group) << "not told";

    // Cards a collapsed group hides cannot be selected.
    coordinator->cardEditing().toggleGroupCollapsed(group);
    ASSERT_TRUE(view.collapsedHiddenCardIds().contains(a));
    // Card a belongs to the collapsed group and b lies outside it, so only b is accepted although
    // both exist.
    EXPECT_EQ(view.port()->setSelection({a, b}, false), QSet<QString>{b});
}

TEST_F(CanvasViewPortBindingSelectionTest, ShowingAllAssociationsSwitchesTheEdgeLayers)
{
    const QString refA = addRef("/s/a.txt"), refB = addRef("/s/b.txt");
    const QString a = addCard(refA, {}, 20, 50);
    addCard(refB, {}, 500, 50);
    // The association joins two files, not two cards. Its id is also the key under which the edge
    // between their cards is found.
    const QString link = addAssociation(refA, refB);
    const auto coordinator = attach();
    // The pointer is fetched once and used through every toggle, so switching the mode has to hide
    // and show this layer rather than replace it.
    const AssociationEdgeLayer *edge = controller->edges().edgeLayer(link);
    ASSERT_NE(edge, nullptr);
    EXPECT_TRUE(edge->isHidden()) << "nothing selected: only focused links show";

    coordinator->selection().toggleShowAllAssociations();
    // The setting travels from the coordinator to the port and on to the controller's edge board,
    // so each stop is checked before the layer itself.
    EXPECT_TRUE(view.port()->showAllAssociations());
    EXPECT_TRUE(controller->edges().showAllAssociations());
    EXPECT_FALSE(edge->isHidden());

    coordinator->selection().toggleShowAllAssociations();
    EXPECT_FALSE(controller->edges().showAllAssociations());
    EXPECT_TRUE(edge->isHidden());

    // Focused links still follow the selection the coordinator sets.
    view.port()->setSelection({a}, false);
    // Card a is one end of the link, which is enough to show the edge while the show-all mode is
    // off.
    EXPECT_FALSE(edge->isHidden());

    // The related-files panel's preview outlines the previewed file's card, and ends with two empty sets.
    view.port()->setSelection({}, false);
    // The preview is given file references, while the highlight is read back as card ids: refA
    // comes out as card a.
    view.port()->setRelatedFilesPreview({refA}, {});
    EXPECT_EQ(controller->edges().peerHighlightedCardIds(), QSet<QString>{a});
    view.port()->setRelatedFilesPreview({}, {});
    EXPECT_TRUE(controller->edges().peerHighlightedCardIds().isEmpty());
}

TEST_F(CanvasViewPortBindingSelectionTest, AShowAllSettingMadeBeforeTheControllerHolds)
{
    const QString refA = addRef("/s/a.txt"), refB = addRef("/s/b.txt");
    addCard(refA, {}, 20, 50);
    addCard(refB, {}, 500, 50);
    const QString link = addAssociation(refA, refB);
    // The steps of attach() are written out here because the controller has to come last.
    view.resize(800, 600);
    const auto coordinator = open();
    // Toggled while the coordinator has no view, so the setting must be handed over when the view
    // is attached.
    coordinator->selection().toggleShowAllAssociations();
    coordinator->attach(view.port());
    EXPECT_TRUE(view.port()->showAllAssociations());

    controller = std::make_unique<CanvasController>(view);
    // The snapshot and the mode arrived before this controller existed, so it has to be brought up
    // to date with what the view already holds.
    controller->syncWithView();
    ASSERT_NE(controller->edges().edgeLayer(link), nullptr);
    EXPECT_FALSE(controller->edges().edgeLayer(link)->isHidden());
}

TEST_F(CanvasViewPortBindingSelectionTest, ARevealScrollsOnlyForACardOutOfView)
{
    const QString nearRef = addRef("/s/near.txt"), farRef = addRef("/s/far.txt");
    // At (100, 100) this card is inside the 800 by 600 view, while the next one at (3000, 2000) is
    // far outside.
    const QString nearCard = addCard(nearRef, {}, 100, 100);
    const QString farCard = addCard(farRef, {}, 3000, 2000);
    const auto coordinator = attach();
    const CanvasViewport start = view.viewportState().viewport();

    // A reveal takes a file reference and selects that file's card, whether or not the canvas has
    // to move.
    coordinator->viewRequests().revealFileOnCanvas(nearRef);
    EXPECT_EQ(view.viewportState().viewport(), start) << "a visible card does not move the canvas";
    EXPECT_TRUE(view.viewportTransitionLog().isEmpty());
    EXPECT_EQ(coordinator->selection().selectedCardIds(), QSet<QString>{nearCard});

    coordinator->viewRequests().revealFileOnCanvas(farRef);
    const std::optional<QRectF> frame = view.port()->renderedCardFrame(farCard, coordinator->publisher().snapshot());
    ASSERT_TRUE(frame);
    EXPECT_EQ(view.viewPoint(frame->topLeft()), QPointF(400, 300)) << "the card's origin centred, without a flight";
    // One entry for two reveals: the first, of the visible card, added nothing.
    EXPECT_EQ(view.viewportTransitionLog(), QList<ViewportTransitionKind>{ViewportTransitionKind::Instant});
    EXPECT_EQ(selection().selection(), QSet<QString>{farCard});
    EXPECT_EQ(cardLook(farCard), CardLayer::InteractionState::Selected);
    // The jump must also bring in the card's layer for the new area, or the canvas would arrive at
    // an empty spot.
    EXPECT_TRUE(view.attachedCardIds().contains(farCard));
    EXPECT_FALSE(coordinator->viewLink().viewportSaveTask()) << "a reveal is not the user's viewport";
    // The drawn transform and the viewport's own state have to agree at once, as no animation is
    // left to close a gap.
    EXPECT_EQ(view.contentItem()->transform(), view.viewportState().contentTransform());
}

TEST_F(CanvasViewPortBindingSelectionTest, APanDuringAnAnimatedCentringWinsOverTheFlight)
{
    const QString farRef = addRef("/s/far.txt");
    addCard(farRef, {}, 3000, 2000);
    const auto coordinator = attach();
    view.port()->centerOnIfOffscreen(QPointF(3000, 2000), 81, true);
    ASSERT_EQ(view.viewportTransitionLog(), QList<ViewportTransitionKind>{ViewportTransitionKind::Animated});

    // Far enough for the flight to have begun, but short of its end.
    mediaClock->advance(0.05);
    driver.tick();
    view.pan(QPointF(30, 0));
    mediaClock->advance(0.05);
    driver.tick();
    // A tick has passed since the pan, so a flight still running would have written its own
    // transform over the panned one by now.
    EXPECT_EQ(view.contentItem()->transform(), view.viewportState().contentTransform());
    // Running past the flight's full length shows that nothing of it takes effect later either.
    settle();
    EXPECT_EQ(view.contentItem()->transform(), view.viewportState().contentTransform());
    EXPECT_EQ(view.contentItem()->opacity(), 1);
}

TEST_F(CanvasViewPortBindingSelectionTest, CentringTakesTheMarginTheRevealAreaAndReducedMotionIntoAccount)
{
    const auto coordinator = attach();
    CanvasViewPort &port = *view.port();
    struct Case
    {
        const char *name;
        QPointF point;
        double margin;
        std::optional<QRectF> revealArea;
        bool moves;
    };
    // With a margin of 81 the right limit is 800 - 81 = 719, so x = 780 moves the canvas and x =
    // 718 does not. The reveal area in the last case has its centre at (600, 300) instead of (400,
    // 300).
    const Case cases[] = {
        {"well inside", {300, 200}, 81, {}, false},
        {"inside, but within the margin of the edge", {780, 300}, 81, {}, true},
        {"just inside the margin", {718, 300}, 81, {}, false},
        {"outside", {-10, 300}, 0, {}, true},
        {"centred in the reveal area rather than the bounds", {2000, 2000}, 81, QRectF(400, 0, 400, 600), true},
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        // At scale 1 without translation, canvas and view coordinates agree, so the points in the
        // table can be read as positions in the view.
        view.setViewport(1, QPointF(0, 0));
        port.setRevealAreaOverride(test.revealArea);
        port.centerOnIfOffscreen(test.point, test.margin, false);
        const QPointF centre = test.revealArea.value_or(QRectF(0, 0, 800, 600)).center();
        EXPECT_EQ(view.viewPoint(test.point) == centre, test.moves);
        // Not reaching the centre could still mean a partial move; this makes sure the cases that
        // should stay put do not shift at all.
        EXPECT_EQ(view.translation() != QPointF(0, 0), test.moves);
        if (test.moves)
            EXPECT_EQ(view.viewportTransitionLog(), QList<ViewportTransitionKind>{ViewportTransitionKind::Instant});
    }
    // The port keeps the override between calls, so the steps below would otherwise still centre
    // in the last case's area.
    port.setRevealAreaOverride(std::nullopt);

    // With reduced motion the content jumps and fades in instead of gliding.
    view.reduceMotionOverride = true;
    view.setViewport(1, QPointF(0, 0));
    port.centerOnIfOffscreen(QPointF(5000, 0), 81, true);
    EXPECT_EQ(view.viewportTransitionLog(), QList<ViewportTransitionKind>{ViewportTransitionKind::ReducedMotion});
    // The position is final before any tick; only the opacity is left to animate.
    EXPECT_EQ(view.contentItem()->transform(), view.viewportState().contentTransform());
    EXPECT_LT(view.contentItem()->opacity(), 1);
    settle();
    EXPECT_EQ(view.contentItem()->opacity(), 1);

    // A view not laid out yet always centres.
    view.resize(0, 0);
    view.setViewport(1, QPointF(0, 0));
    // A view of no size has its centre at (0, 0), where the point already is, so only the log can
    // show that centring took place. Reduced motion is still on, yet a call without animation is
    // logged as Instant.
    port.centerOnIfOffscreen(QPointF(0, 0), 81, false);
    EXPECT_EQ(view.viewportTransitionLog(), QList<ViewportTransitionKind>{ViewportTransitionKind::Instant});
}

TEST_F(CanvasViewPortBindingSelectionTest, TheDrawnFrameOfAnUnknownCardIsNone)
{
    const QString card = addCard(addRef("/s/a.txt"), {}, 30, 40);
    const auto coordinator = attach();
    const std::optional<QRectF> frame = view.port()->renderedCardFrame(card, coordinator->publisher().snapshot());
    ASSERT_TRUE(frame);
    // The frame is in canvas coordinates, so its corner is the position the card was stored with.
    EXPECT_EQ(frame->topLeft(), QPointF(30, 40));
    EXPECT_FALSE(frame->isEmpty());
    // An unknown card gives no value rather than an empty rectangle, so a caller cannot mistake it
    // for a place on the canvas.
    EXPECT_EQ(view.port()->renderedCardFrame(QStringLiteral("NO-SUCH-CARD"), coordinator->publisher().snapshot()),
              std::nullopt);
}

} // namespace
} // namespace zelvo
